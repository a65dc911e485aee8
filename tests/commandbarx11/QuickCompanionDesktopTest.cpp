// The command bar on a real X server with openbox, over another client's window: it takes the
// focus and the typed text, steps back and closes with Escape and gives the focus back, closes
// when the focus goes elsewhere unless something holds it open, toggles with the shortcut, reads
// another program's selection (xclip) and takes files and images from the clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QAbstractButton>
#include <QMessageBox>
#include <QMimeData>
#include <QMoveEvent>
#include <QPointer>
#include <QProcess>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>
#include <xcb/xcb.h>

#include "../assistant/AttachmentFiles.h"
#include "assistant/OruAttachmentChip.h"
#include "assistant/OruAttachmentStore.h"
#include "commandbar/QuickCompanionRig.h"
#include "commandbar/QuickCompanionBar.h"
#include "commandbar/QuickCompanionPanel.h"
#include "commandbar/QuickResultList.h"
#include "ui/ComposerField.h"
#include "platform/x11/FloatingWindows.h"
#include "platform/x11/PrimarySelection.h"
#include "platform/x11/X11Connection.h"
#include "x11/X11TestSupport.h"

namespace pemmo::test {
namespace {

bool xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Tells `id` it stands at `rect`, as a window manager does after moving a window: the toolkit
// takes the place in such a notice as it is, whatever the server holds.
void sendPlaceNotice(quint32 id, const QRect& rect) {
    xcb_connection_t* c = x11ApplicationConnection();
    xcb_configure_notify_event_t event{};
    event.response_type = XCB_CONFIGURE_NOTIFY;
    event.event = id;
    event.window = id;
    event.x = static_cast<int16_t>(rect.x());
    event.y = static_cast<int16_t>(rect.y());
    event.width = static_cast<uint16_t>(rect.width());
    event.height = static_cast<uint16_t>(rect.height());
    xcb_send_event(c, 0, id, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// Counts the moves the toolkit reports for a widget to a place whose left edge is `x`.
class MovesTo : public QObject {
public:
    MovesTo(QWidget* widget, int x) : x_(x) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move && static_cast<QMoveEvent*>(event)->pos().x() == x_) ++count;
        return false;
    }

private:
    int x_;
};

// xclip serving `bytes` as `target` of `selection` until the object goes.
class ClipServer {
public:
    ClipServer(const char* selection, const char* target, const QByteArray& bytes) {
        process_.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                 QString::fromLatin1(selection), QStringLiteral("-t"),
                                                 QString::fromLatin1(target)});
        process_.waitForStarted();
        process_.write(bytes);
        process_.closeWriteChannel();
    }
    ~ClipServer() {
        process_.kill();
        process_.waitForFinished();
    }

private:
    QProcess process_;
};

class QuickCompanionDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        wm = new WindowManager();
    }
    static void TearDownTestSuite() {
        delete wm;
        wm = nullptr;
    }
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
        ASSERT_TRUE(wm && wm->isRunning());
        other = std::make_unique<TestWindows>(QStringLiteral("notes-app"), QList<TestWindow>{{QStringLiteral("Notes")}});
        ASSERT_TRUE(other->isReady());
        otherId = other->windowIds().first();
        ASSERT_TRUE(windowIsManaged(otherId, std::chrono::seconds(5)));
        activateWindowId(otherId);
        // Whatever the window manager still owed the previous case (focus given back, a window
        // gone) is done before this one starts.
        ASSERT_TRUE(focusSettlesOn(otherId));
    }

    quint32 panelId() const { return static_cast<quint32>(rig.bar->panel()->winId()); }
    // Shows the bar over the other window and waits until the desktop has settled on it.
    void showBar() {
        rig.bar->show(false, false);
        ASSERT_TRUE(rig.bar->panel());
        ASSERT_TRUE(barSettled());
        // The focus may come and go while the window manager maps the bar: that is no user's
        // choice of another window, and the bar must not have begun closing for it.
        ASSERT_FALSE(rig.bar->dismissing()) << focusReport();
    }
    // The bar, or a window it opened over itself (the file chooser while attachments are being
    // chosen), holds the focus, and the window manager owes nothing more that could move it.
    bool barSettled() {
        QWidget* panel = rig.bar->panel();
        const auto ours = [panel]() -> QWidget* {
            QWindow* focus = QGuiApplication::focusWindow();
            QWidget* widget = focus ? QWidget::find(focus->winId()) : nullptr;
            for (QWidget* up = widget; up; up = up->parentWidget())
                if (up == panel) return widget;
            return nullptr;
        };
        return focusSettles([&] {
            QWidget* widget = ours();
            return widget ? static_cast<quint32>(widget->winId()) : 0u;
        });
    }
    // Where the keyboard focus stands, for a failure's message: which window Qt and the desktop
    // name active, and which widget holds (or would get back) the focus.
    std::string focusReport() const {
        const auto name = [](const QObject* o) -> std::string {
            if (!o) return "none";
            const QString object = o->objectName();
            return std::string(o->metaObject()->className()) + (object.isEmpty() ? "" : " " + object.toStdString());
        };
        QWidget* panel = rig.bar->panel();
        const std::optional<quint32> active = activeWindowId();
        return "focus widget: " + name(QApplication::focusWidget()) + ", active window: " +
               name(QApplication::activeWindow()) + ", bar is key: " + (panel->isVisible() && panel->isActiveWindow() ? "yes" : "no") +
               ", desktop names the bar: " + (active && *active == static_cast<quint32>(panel->winId()) ? "yes" : "no") +
               ", the bar's focus child: " + name(panel->focusWidget()) +
               ", dismissing: " + (rig.bar->dismissing() ? "yes" : "no");
    }
    bool closed() {
        rig.finishFade();
        return !rig.bar->panel()->isVisible();
    }

    static inline WindowManager* wm = nullptr;
    std::unique_ptr<TestWindows> other;
    quint32 otherId = 0;
    QuickCompanionRig rig;
};

TEST_F(QuickCompanionDesktop, TypingEscapeAndTheFocusGivenBack) {
    showBar();
    EXPECT_EQ(rig.bar->sourceWindow(), otherId);
    EXPECT_TRUE(windowStateNames(panelId()).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
    // Centred on the pointer's screen, its top 28 % down. The window manager places the window
    // after it maps, so the test waits for the place the X server and the window report.
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const auto centred = [&](const QRect& r) { return std::abs(r.center().x() - visible.center().x()) <= 1; };
    EXPECT_TRUE(waitUntil([&] {
        const std::optional<QRect> onScreen = windowRectOnScreen(panelId());
        return onScreen && centred(*onScreen) && centred(rig.bar->panel()->geometry());
    })) << "the bar at " << rig.bar->panel()->geometry().x() << ", screen centre " << visible.center().x();

    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), QStringLiteral("hello")}));
    ASSERT_TRUE(waitUntil([&] { return rig.companion->question() == QLatin1String("hello"); }));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitUntil([&] { return rig.companion->question().isEmpty(); }));
    EXPECT_TRUE(rig.bar->panel()->isVisible());
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitUntil([&] { return rig.bar->dismissing() || !rig.bar->panel()->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return activeWindowId() == otherId; }));
    ASSERT_TRUE(closed());
    EXPECT_FALSE(rig.bar->sourceWindow());
}

// Typed on the desktop, a task command adds its rows: the bar's window grows to hold them and
// its result list shows them all without scrolling. Each keystroke refreshes the palette and lays
// the bar out again, which on a busy machine takes its time: the typing gets the full safety net.
TEST_F(QuickCompanionDesktop, ATypedTaskCommandGrowsTheBarToItsRows) {
    showBar();
    QWidget* panel = rig.bar->panel();
    QuickCompanionBar* bar = rig.bar->bar();
    ASSERT_TRUE(bar);
    const int fresh = panel->height();
    // The keys go to the focus widget: this case is about the rows the command adds, so it puts the
    // focus in the composer itself rather than depend on where the bar's show left it.
    bar->composer()->setFocused(true);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == panel; }))
        << focusReport();
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"),
                         QStringLiteral("task call Acme tomorrow !high")}));
    ASSERT_TRUE(waitUntil([&] { return rig.companion->question() == QLatin1String("task call Acme tomorrow !high"); }))
        << rig.companion->question().toStdString();
    QuickResultList* list = bar->resultList();
    ASSERT_TRUE(waitUntil([&] { return list->isVisibleTo(bar) && list->contentHeight() > 0; }));
    ASSERT_TRUE(windowManagerRoundTrip());
    // The window follows the bar's content, whatever the order of the reports.
    ASSERT_TRUE(waitUntil([&] {
        const int wanted = bar->layout()->hasHeightForWidth() ? bar->layout()->totalHeightForWidth(bar->width())
                                                              : bar->layout()->totalSizeHint().height();
        return panel->height() >= wanted && list->height() >= int(list->contentHeight()) &&
               !list->verticalScrollBar()->isVisible();
    })) << "panel " << panel->height() << " (was " << fresh << "), list " << list->height() << " of "
        << list->contentHeight() << (list->verticalScrollBar()->isVisible() ? ", scrolling" : "");
    // The window manager follows the window's new size.
    std::optional<QRect> onScreen;
    EXPECT_TRUE(waitUntil([&] {
        onScreen = windowRectOnScreen(panelId());
        return onScreen && onScreen->height() == panel->height();
    })) << (onScreen ? onScreen->height() : -1) << " on the screen for " << panel->height();
    if (!qEnvironmentVariableIsEmpty("PEMMO_TEST_SHOTS"))
        panel->grab().save(qEnvironmentVariable("PEMMO_TEST_SHOTS") + QStringLiteral("/bar-x11.png"));
}

TEST_F(QuickCompanionDesktop, TheShortcutOpensAndCloses) {
    std::function<void()> slot;
    rig.bar->installShortcutToggle(slot);
    slot();
    ASSERT_TRUE(waitUntil([&] { return rig.bar->panel() != nullptr; }));
    ASSERT_TRUE(barSettled());
    // The second press closes only a bar that is the key window; under load the application
    // may learn that a moment after the desktop's focus settled.
    ASSERT_TRUE(waitUntil([&] { return rig.bar->panel()->isKey(); }));
    ASSERT_FALSE(rig.bar->dismissing()) << focusReport();
    slot();
    EXPECT_TRUE(rig.bar->dismissing());
    ASSERT_TRUE(closed());
    ASSERT_TRUE(waitUntil([&] { return activeWindowId() == otherId; }));
}

TEST_F(QuickCompanionDesktop, FocusElsewhereClosesUnlessSomethingHoldsItOpen) {
    const auto focusOther = [&] {
        activateWindowId(otherId);
        return focusSettlesOn(otherId, [&] { return !rig.bar->panel()->isActiveWindow(); });
    };
    // Each hold is in place before the bar shows, so that no focus change while it maps counts.
    const auto stillOpen = [&] {
        QCoreApplication::processEvents();
        rig.finishFade();
        return rig.bar->panel()->isVisible() && !rig.bar->dismissing();
    };
    rig.bar->show(false, true); // the Pulse pane opens pinned
    ASSERT_TRUE(barSettled());
    ASSERT_TRUE(focusOther());
    EXPECT_TRUE(stillOpen());
    rig.bar->dismiss(false, false);

    rig.bar->ui().setChoosingAttachments(true);
    showBar();
    ASSERT_TRUE(focusOther());
    EXPECT_TRUE(stillOpen());
    rig.bar->ui().setChoosingAttachments(false);
    rig.bar->dismiss(false, false);

    // The keyboard help holds it open too; once the help closes without the bar having the
    // focus, the bar closes.
    rig.bar->ui().setShowingKeyboardHelp(true);
    showBar();
    ASSERT_TRUE(focusOther());
    EXPECT_TRUE(stillOpen());
    rig.bar->ui().setShowingKeyboardHelp(false);
    ASSERT_TRUE(waitUntil([&] { return rig.bar->dismissing() || !rig.bar->panel()->isVisible(); }));
    ASSERT_TRUE(closed());

    showBar();
    ASSERT_TRUE(focusOther());
    ASSERT_TRUE(waitUntil([&] { return rig.bar->dismissing() || !rig.bar->panel()->isVisible(); }));
    ASSERT_TRUE(closed());
    // Not given back: the user chose the other window.
    EXPECT_EQ(activeWindowId(), otherId);
}

TEST_F(QuickCompanionDesktop, AFloatingBarIsDraggedAndShowsWhereItWasLeft) {
    showBar();
    // The press lands where the server has the bar, once our own idea of its place agrees.
    ASSERT_TRUE(waitUntil([&] { return windowRectOnScreen(panelId()) == rig.bar->panel()->geometry(); }));
    const QRect before = rig.bar->panel()->geometry();
    const QPoint grip = before.topLeft() + QPoint(6, 5); // the plate's margin, beside the field
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(grip.x()), QString::number(grip.y()),
                         QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(grip.x() + 60), QString::number(grip.y() + 50)}));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(grip.x() + 120), QString::number(grip.y() + 100),
                         QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return rig.bar->panel()->geometry().topLeft() != before.topLeft(); }));
    ASSERT_TRUE(waitUntil([&] { return rig.bar->panel()->geometry().top() > before.top() + 50; }));
    QCoreApplication::processEvents();
    const QPoint moved = rig.bar->panel()->geometry().topLeft();
    rig.bar->dismiss(false, false);
    rig.bar->show(false, false);
    EXPECT_EQ(rig.bar->panel()->geometry().topLeft(), moved);
}

// While the window manager maps the bar, the toolkit may read the bar's place when the window
// stands at the screen's origin for a moment, and nothing corrects it later. A place the server
// does not hold never becomes the bar's; one the window manager really moved it to does, and
// the next showing opens there.
TEST_F(QuickCompanionDesktop, TheBarKeepsItsPlaceUnlessTheWindowManagerReallyMovesIt) {
    // Held open (as while a file is being chosen): the focus that wanders while the bar hides and
    // shows again closes nothing here, so only the places decide.
    rig.bar->ui().setChoosingAttachments(true);
    showBar();
    QWidget* panel = rig.bar->panel();
    const auto agreeAt = [&](const QPoint& at) {
        return waitUntil([&] {
            const std::optional<QRect> onScreen = windowRectOnScreen(panelId());
            return onScreen && onScreen->topLeft() == at && panel->geometry().topLeft() == at;
        });
    };
    const QPoint placed = panel->geometry().topLeft();
    ASSERT_TRUE(agreeAt(placed));
    ASSERT_GT(placed.x(), 0);

    // The toolkit keeps only the last of the configure events queued for a window: the notice
    // goes again until the bar has seen one.
    MovesTo stale(panel, 0);
    ASSERT_TRUE(waitUntil([&] {
        if (stale.count == 0) sendPlaceNotice(panelId(), QRect(QPoint(0, placed.y()), panel->size()));
        return stale.count > 0;
    }));
    EXPECT_TRUE(agreeAt(placed)) << "the bar at " << panel->geometry().x() << ", put at " << placed.x();
    rig.bar->dismiss(false, false);
    showBar();
    EXPECT_TRUE(agreeAt(placed)) << "shown again at " << panel->geometry().x() << ", put at " << placed.x();

    const QPoint moved = placed + QPoint(-120, 40);
    ASSERT_TRUE(xdotool({QStringLiteral("windowmove"), QString::number(panelId()), QString::number(moved.x()),
                         QString::number(moved.y())}));
    ASSERT_TRUE(agreeAt(moved)) << "the bar at " << panel->geometry().x() << ", moved to " << moved.x();
    EXPECT_FALSE(rig.bar->dismissing());
    rig.bar->dismiss(false, false);
    showBar();
    EXPECT_TRUE(agreeAt(moved)) << "shown again at " << panel->geometry().x() << ", moved to " << moved.x();
    rig.bar->ui().setChoosingAttachments(false);
}

TEST_F(QuickCompanionDesktop, SelectedTextOfAnotherProgram) {
    showBar();
    const QString text = QStringLiteral("Quarterly numbers — Müller 👩‍💻");
    {
        ClipServer server("primary", "UTF8_STRING", text.toUtf8());
        ASSERT_TRUE(waitUntil([&] { return readPrimarySelection(std::chrono::seconds(1)) == text; }));
        rig.bar->captureSelectedText();
        EXPECT_EQ(rig.companion->selection(), text);
        EXPECT_FALSE(rig.bar->alert());

        // 12,000 characters are kept, the emoji counting once.
        QString longText = QString(11999, u'x') + QStringLiteral("👩‍💻") + QString(500, u'y');
        ClipServer longServer("primary", "UTF8_STRING", longText.toUtf8());
        ASSERT_TRUE(waitUntil([&] { return readPrimarySelection(std::chrono::seconds(1)).value_or(QString()).size() == longText.size(); }));
        rig.bar->captureSelectedText();
        EXPECT_EQ(rig.companion->selection(), longText.left(11999 + 5));
    }
    // Our own selection (or none, once xclip is gone) gives the alert, and the earlier selection
    // stays. While the alert is up, the bar keeps open.
    rig.companion->setSelection(QStringLiteral("earlier"));
    QGuiApplication::clipboard()->setText(QStringLiteral("ours"), QClipboard::Selection);
    rig.bar->captureSelectedText();
    ASSERT_TRUE(rig.bar->alert());
    EXPECT_EQ(rig.bar->alert()->text(), QStringLiteral("No selected text available"));
    EXPECT_EQ(rig.companion->selection(), QStringLiteral("earlier"));
    const QPointer<QMessageBox> alert = rig.bar->alert();
    ASSERT_TRUE(focusSettlesOn(static_cast<quint32>(alert->winId()), [&] { return alert && alert->isActiveWindow(); }));
    // Its OK button draws no focus frame.
    EXPECT_FALSE(alert->button(QMessageBox::Ok)->hasFocus());
    EXPECT_TRUE(rig.bar->panel()->isVisible());
    EXPECT_FALSE(rig.bar->dismissing());
    rig.bar->alert()->accept();
}

TEST_F(QuickCompanionDesktop, ControlVAttachesFilesAndImagesAndLeavesText) {
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("notes.csv"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a,b\n1,2\n");
    file.close();
    showBar();
    // Typed keys go to the focus widget. This case is about what Ctrl+V does in the composer, so it
    // puts the focus there itself rather than depend on where the bar's show left it.
    ASSERT_TRUE(rig.bar->bar());
    rig.bar->bar()->composer()->setFocused(true);
    ASSERT_TRUE(waitUntil([&] { return rig.bar->bar()->composer()->isFocused(); })) << focusReport();
    OruAttachmentStore& store = rig.companion->attachments();
    const auto paste = [&] { return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}); };
    {
        ClipServer server("clipboard", "text/plain", "plain words");
        ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == QLatin1String("plain words"); }));
        ASSERT_TRUE(paste());
        ASSERT_TRUE(waitUntil([&] { return rig.companion->question() == QLatin1String("plain words"); }));
        EXPECT_FALSE(store.hasContent());
    }
    {
        ClipServer server("clipboard", "text/uri-list", QUrl::fromLocalFile(csv).toEncoded() + "\r\n");
        ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->mimeData()->hasUrls(); }));
        ASSERT_TRUE(paste());
        ASSERT_TRUE(waitUntil([&] { return store.items().size() == 1 && !store.isLoading(); }));
        EXPECT_EQ(store.items().first().name, QStringLiteral("notes.csv"));
    }
    {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        ClipServer server("clipboard", "image/png", png);
        ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->mimeData()->hasImage(); }));
        ASSERT_TRUE(paste());
        ASSERT_TRUE(waitUntil([&] { return store.items().size() == 2 && !store.isLoading(); }));
        EXPECT_EQ(store.items().last().name, QStringLiteral("Screenshot.png"));
    }
    EXPECT_EQ(rig.companion->question(), QStringLiteral("plain words")); // nothing more pasted as text
}

// A presentation attached in the composer shows, in its chip, the picture the file carries, light
// and dark. The bar's pictures are saved in the build folder (commandbar-presentation-*.png).
TEST_F(QuickCompanionDesktop, AnAttachedPresentationShowsItsPreviewInTheComposer) {
    AttachmentFiles files;
    QImage slide(640, 360, QImage::Format_RGB32);
    slide.fill(QColor(235, 110, 20));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(slide.save(&buffer, "JPEG"));
    const QString deck = files.presentation(QStringLiteral("Q3 Review.pptx"), jpeg);
    ASSERT_FALSE(deck.isEmpty());
    showBar();
    ASSERT_TRUE(rig.bar->bar());
    // Chosen as the file chooser hands it over (pasting a file is the case above).
    OruAttachmentStore& store = rig.companion->attachments();
    runTask(store.add({QUrl::fromLocalFile(deck)}));
    ASSERT_EQ(store.items().size(), 1) << store.error().value_or(QString()).toStdString();
    ASSERT_TRUE(store.items().first().thumbnail);
    OruAttachmentChip* chip = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        chip = rig.bar->panel()->findChild<OruAttachmentChip*>();
        return chip && chip->isVisible();
    }));
    EXPECT_TRUE(chip->showsThumbnail());
    // The window has grown to hold the chip's row, and the chip shows whole.
    QuickCompanionBar* bar = rig.bar->bar();
    const auto laidOut = [&] {
        const int wanted = bar->layout()->hasHeightForWidth() ? bar->layout()->totalHeightForWidth(bar->width())
                                                              : bar->layout()->totalSizeHint().height();
        return rig.bar->panel()->height() >= wanted && chip->visibleRegion().boundingRect() == chip->rect();
    };
    // The bar's own environment and the application's both switch, as the desktop's switch does.
    const auto setDark = [&](bool dark) {
        for (ViewEnvironment* view : {&rig.view, &ViewEnvironment::application()})
            view->setDesktopAppearance(dark ? Appearance::Dark : Appearance::Light);
    };
    const auto light = qScopeGuard([&] { setDark(false); });
    for (const bool dark : {false, true}) {
        setDark(dark);
        flushPosted();
        ASSERT_TRUE(windowManagerRoundTrip());
        ASSERT_TRUE(waitUntil(laidOut)) << "panel " << rig.bar->panel()->height() << ", chip shows "
                                        << chip->visibleRegion().boundingRect().height() << " of " << chip->height() << "; "
                                        << focusReport();
        // The slide's own colour fills the chip's leading frame.
        const QImage picture = chip->grab().toImage();
        const QPointF centre(OruAttachmentChip::kMargin + chip->leadingSize().width() / 2, chip->height() / 2.0);
        const QColor ink = picture.pixelColor(int(centre.x() * picture.devicePixelRatio()), int(centre.y() * picture.devicePixelRatio()));
        EXPECT_TRUE(ink.red() > 200 && ink.green() > 80 && ink.green() < 140 && ink.blue() < 60)
            << (dark ? "dark: " : "light: ") << ink.name().toStdString();
        rig.bar->panel()->grab().save(QDir(binaryDir()).filePath(
            QStringLiteral("commandbar-presentation-%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }
}

} // namespace
} // namespace pemmo::test
