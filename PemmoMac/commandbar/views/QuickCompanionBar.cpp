#include "commandbar/views/QuickCompanionBar.h"

#include <QCursor>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "assistant/OruAttachment.h"
#include "assistant/OruAttachmentChip.h"
#include "assistant/OruAttachmentStore.h"
#include "assistant/OruPersona.h"
#include "assistant/OruThread.h"
#include "assistant/views/OruMessageRow.h"
#include "assistant/views/OruPersonaMenuItems.h"
#include "assistant/views/OruReadingScroll.h"
#include "assistant/views/OruStarterRows.h"
#include "assistant/views/OruThreadActions.h"
#include "assistant/voice/OruDictation.h"
#include "commandbar/CommandPalette.h"
#include "commandbar/views/QuickComposerActionChip.h"
#include "commandbar/views/QuickCompanionUI.h"
#include "commandbar/views/QuickResultList.h"
#include "companion/WorkspaceCompanion.h"
#include "foundation/L10n.h"
#include "foundation/APIClient.h"
#include "panel/model/HUDPrefs.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "pulse/PulseService.h"
#include "tasks/TaskService.h"
#include "ui/ComposerField.h"
#include "ui/Glass.h"
#include "ui/HUDCardAction.h"
#include "ui/IconButton.h"
#include "ui/OruOrbView.h"
#include "ui/OruThinking.h"
#include "ui/PanelLayout.h"
#include "ui/PanelResizeHandle.h"
#include "ui/PemmoConfirm.h"
#include "ui/PemmoButton.h"
#include "ui/PinToggle.h"
#include "ui/PulseDot.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

using namespace quickbar;

namespace {

constexpr auto kOpacityKey = "pemmo.oru.opacity";
constexpr double kDefaultBarOpacity = 0.94;

QColor barInk(const QWidget* w, qreal opacity, qreal contrastOpacity) {
    const ViewEnvironment& env = ViewEnvironment::of(w);
    QColor c = Color::ink().resolve(env);
    c.setAlphaF(c.alphaF() * (env.increaseContrast() ? contrastOpacity : opacity));
    return c;
}

QLabel* barLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setProperty("inkAlpha", color.alphaF());
    // Inside a button a label would take the button's text role; it keeps its own colour.
    label->setForegroundRole(QPalette::WindowText);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

void setLabelColor(QLabel* label, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

QLabel* symbolLabel(const QString& symbol, qreal size, FontWeight weight, const QColor& color, QWidget* parent = nullptr) {
    auto* label = new QLabel(parent);
    const qreal dpr = parent ? parent->devicePixelRatioF() : 2.0;
    QImage image = Symbols::image(symbol, size, weight, color, std::max<qreal>(dpr, 2.0));
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(std::max<qreal>(dpr, 2.0));
    label->setPixmap(pixmap);
    label->setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    label->setObjectName(symbol);
    label->setProperty("symbolSize", size);
    label->setProperty("symbolWeight", int(weight));
    label->setProperty("inkAlpha", color.alphaF());
    label->setProperty("symbolColor", color);
    return label;
}

void setSymbol(QLabel* label, const QString& symbol, qreal size, FontWeight weight, const QColor& color) {
    QImage image = Symbols::image(symbol, size, weight, color, 2.0);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(2.0);
    label->setPixmap(pixmap);
    label->setObjectName(symbol);
}

QWidget* hline(QWidget* owner) {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("divider"));
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, barInk(owner, 0.10, 0.36));
    line->setPalette(p);
    line->setProperty("lineInk", QPointF(0.10, 0.36));
    return line;
}

QString elideMiddle(const QString& text, const QFont& font, int width) {
    return QFontMetrics(font).elidedText(text, Qt::ElideMiddle, width);
}

// The small turning arc of work in progress. Still under Reduce Motion.
class MiniSpinner final : public QWidget {
public:
    explicit MiniSpinner(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(12, 12);
        timer_.setInterval(80);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override {
        if (!ViewEnvironment::of(this).reduceMotion()) timer_.start();
    }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(barInk(this, 0.65, 0.82), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), -angle_ * 16, 270 * 16);
    }

private:
    QTimer timer_;
    int angle_ = 0;
};

// The round send, run and stop buttons: a 38 × 38 circle with one glyph.
class RoundGlyphButton final : public QWidget {
public:
    RoundGlyphButton(bool stop, std::function<void()> action, std::function<void(bool)> onHover)
        : stop_(stop), action_(std::move(action)), onHover_(std::move(onHover)) {
        setFixedSize(38, 38);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setObjectName(stop ? QStringLiteral("stopButton") : QStringLiteral("sendButton"));
        if (stop) setLabels(QStringLiteral("stop.fill"), L10n::string(QStringLiteral("Stop")));
    }
    void setLabels(const QString& symbol, const QString& label) {
        if (symbol_ == symbol && label_ == label) return;
        symbol_ = symbol;
        label_ = label;
        setToolTip(label);
        setAccessibleName(label);
        update();
    }
    const QString& symbol() const { return symbol_; }
    void click() {
        if ((isEnabled() || stop_) && action_) action_();
    }

protected:
    void enterEvent(QEnterEvent*) override {
        hover_ = true;
        if (onHover_) onHover_(true);
        update();
    }
    void leaveEvent(QEvent*) override {
        hover_ = false;
        if (onHover_) onHover_(false);
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ViewEnvironment& env = ViewEnvironment::of(this);
        const bool enabled = isEnabled() || stop_;
        QColor circle;
        QColor glyph;
        if (enabled) {
            circle = (hover_ ? Color::accentFill() : Color::accentInk()).resolve(env);
            // Readable on the circle as drawn (the accent's ink is darker than the accent itself).
            glyph = Color::fromHex(contrastingTextHex(circle.rgb() & 0xFFFFFF));
        } else {
            circle = barInk(this, 0.08, 0.08);
            glyph = barInk(this, 0.65, 0.82);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(circle);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        const qreal size = stop_ ? 13 : 15;
        const QImage icon = Symbols::image(symbol_, size, FontWeight::Semibold, glyph, devicePixelRatioF());
        p.drawImage(QRectF((width() - size) / 2, (height() - size) / 2, size, size), icon);
    }

private:
    bool stop_;
    std::function<void()> action_;
    std::function<void(bool)> onHover_;
    QString symbol_;
    QString label_;
    bool hover_ = false;
};

// A rounded box tinted with the accent: the captured selection.
class AccentBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor accent = Color::fromHex(ThemePalette::current().primaryHex);
        QColor fill = accent;
        fill.setAlphaF(0.08);
        QColor border = accent;
        border.setAlphaF(0.22);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// A capsule of faint ink with a hairline: the meeting chip.
class CapsuleBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(barInk(this, 0.10, 0.36), 1));
        p.setBrush(barInk(this, 0.05, 0.05));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

// The outline shown while files are dragged over the bar. Never takes the pointer.
class DropOverlay final : public QWidget {
public:
    explicit DropOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("dropOverlay"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ViewEnvironment& env = ViewEnvironment::of(this);
        const QColor accent = Color::fromHex(ThemePalette::current().primaryHex);
        p.setPen(QPen(accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 20, 20);
        const QString text = L10n::string(QStringLiteral("Drop files to attach"));
        const QFont font = readingFont(this, 13, FontWeight::Semibold);
        const QFontMetricsF metrics(font);
        const QSizeF size(metrics.horizontalAdvance(text) + 28, metrics.height() + 28);
        const QRectF capsule(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        p.setPen(Qt::NoPen);
        p.setBrush(Color::canvas().resolve(env));
        p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        p.setFont(font);
        p.setPen(Color::textPrimary().resolve(env));
        p.drawText(capsule, Qt::AlignCenter, text);
    }
};

QWidget* noticeBanner(bool success, const QString& text, std::function<void()> dismiss, QWidget* owner) {
    auto* banner = new QWidget;
    banner->setObjectName(QStringLiteral("noticeBanner"));
    banner->setProperty("success", success);
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const ViewEnvironment& env = ViewEnvironment::of(owner);
    auto* mark = symbolLabel(success ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"),
                             14, FontWeight::Medium, (success ? Color::success() : Color::warning()).resolve(env));
    mark->setFixedWidth(22);
    mark->setAlignment(Qt::AlignCenter);
    row->addWidget(mark);
    auto* label = barLabel(text, readingFont(owner, 13, FontWeight::Regular), Color::textPrimary().resolve(env));
    label->setWordWrap(true);
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * 3 + 2);
    label->setObjectName(QStringLiteral("noticeText"));
    row->addWidget(label, 1);
    auto* close = new HUDCardAction(QStringLiteral("xmark"), L10n::string(QStringLiteral("Dismiss")),
                                    Color::ink().opacity(env.increaseContrast() ? 0.9 : 0.76), std::move(dismiss));
    close->setObjectName(QStringLiteral("dismissNotice"));
    row->addWidget(close);
    return banner;
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        else if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

// A row of widgets that falls back to a column when the width is too small.
QWidget* chipsRow(const QList<QWidget*>& chips, int available) {
    int needed = 0;
    for (QWidget* chip : chips) needed += chip->sizeHint().width() + 6;
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("exampleChips"));
    QBoxLayout* layout = needed - 6 <= available ? static_cast<QBoxLayout*>(new QHBoxLayout(holder))
                                                 : static_cast<QBoxLayout*>(new QVBoxLayout(holder));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (QWidget* chip : chips) layout->addWidget(chip, 0, Qt::AlignLeft);
    layout->addStretch(1);
    return holder;
}

OruDictation::Phase phaseOf(const WorkspaceCompanion& service) {
    return const_cast<WorkspaceCompanion&>(service).dictation().phase();
}

DictationPhase dictationPhase(OruDictation::Phase phase) {
    switch (phase) {
    case OruDictation::Phase::idle: return DictationPhase::idle;
    case OruDictation::Phase::authorizing: return DictationPhase::authorizing;
    case OruDictation::Phase::listening: return DictationPhase::listening;
    case OruDictation::Phase::finishing: return DictationPhase::finishing;
    }
    return DictationPhase::idle;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

QuickCompanionBar::QuickCompanionBar(Models models, Hooks hooks, QWidget* parent)
    : QWidget(parent), service_(models.service), palette_(models.palette), ui_(models.ui), layout_(models.layout),
      prefs_(models.prefs), defaults_(models.defaults), clock_(models.clock), pulse_(models.pulse),
      tasks_(models.tasks), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("quickCompanionBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAcceptDrops(true);
    focusSeen_ = ui_.focusToken();
    pulseSeen_ = ui_.pulse();
    questionSeen_ = service_.question();
    recentsSeen_ = int(palette_.recents().size());
    dictationIdleSeen_ = phaseOf(service_) == OruDictation::Phase::idle;
    build();

    connect(&service_, &WorkspaceCompanion::changed, this, [this] {
        followThread();
        questionChanged();
        refresh();
    });
    connect(&palette_, &CommandPalette::changed, this, &QuickCompanionBar::paletteChanged);
    connect(&ui_, &QuickCompanionUI::changed, this, &QuickCompanionBar::uiChanged);
    connect(&service_.attachments(), &OruAttachmentStore::changed, this, &QuickCompanionBar::refresh);
    connect(&service_.dictation(), &OruDictation::changed, this, [this] {
        const bool idle = phaseOf(service_) == OruDictation::Phase::idle;
        if (idle && !dictationIdleSeen_) {
            typing_ = true;
            focusComposer();
        }
        dictationIdleSeen_ = idle;
        refresh();
    });
    connect(&layout_, &PanelLayoutPreferences::changed, this, &QuickCompanionBar::refresh);
    if (pulse_) connect(pulse_, &PulseService::changed, this, &QuickCompanionBar::refresh);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        restyle();
        update();
    });

    auto* search = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    search->setContext(Qt::WidgetWithChildrenShortcut);
    connect(search, &QShortcut::activated, this, [this] {
        const bool open = service_.pane() == QStringLiteral("search");
        service_.setPane(open ? std::nullopt : std::optional<QString>(QStringLiteral("search")));
    });
    auto* send = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    send->setContext(Qt::WidgetWithChildrenShortcut);
    connect(send, &QShortcut::activated, this, [this] { submit(); });

    followThread();
    messageCountSeen_ = int(activeThread().messages().size());
    noticeSeen_ = activeThread().notice();
    refresh();
    scheduleNoticeClear();
}

QuickCompanionBar::~QuickCompanionBar() {
    if (keyboardHelpPopup_) delete keyboardHelpPopup_;
}

OruThread& QuickCompanionBar::activeThread() const {
    if (hooks_.activeThread)
        if (OruThread* thread = hooks_.activeThread()) return *thread;
    return service_.thread();
}

quickbar::QuickBarState QuickCompanionBar::barState() const {
    QuickBarState s;
    s.signedIn = !hooks_.isSignedIn || hooks_.isSignedIn();
    s.student = service_.student();
    s.chatBusy = service_.chatBusy() || activeThread().busy();
    s.pulse = ui_.pulse();
    s.history = ui_.history();
    s.closing = ui_.closing();
    s.confirm = ui_.confirm().has_value();
    s.pane = service_.pane();
    s.question = service_.question();
    s.messageCount = int(activeThread().messages().size());
    OruAttachmentStore& store = service_.attachments();
    s.attachmentItems = int(store.items().size());
    s.attachmentsLoading = store.isLoading();
    s.dictationIdle = phaseOf(service_) == OruDictation::Phase::idle;
    const QList<PaletteRow>& rows = palette_.rows();
    s.rowCount = int(rows.size());
    s.highlighted = palette_.highlighted();
    if (s.highlighted >= 0 && s.highlighted < s.rowCount) s.highlightedKind = rows[s.highlighted].kind;
    return s;
}

bool QuickCompanionBar::hasThread() const {
    return quickbar::hasThread(int(activeThread().messages().size()), service_.chatBusy() || activeThread().busy());
}

QString QuickCompanionBar::conversationTitle() const {
    const bool bound = hooks_.meetingBinding && hooks_.meetingBinding().has_value();
    return quickbar::conversationTitle(bound, activeThread().conversationID(), service_.conversations(), hasThread());
}

bool QuickCompanionBar::isSuccessNotice(const QString& text) const {
    QStringList templates;
    for (const QString& key : successNoticeTemplates()) templates << L10n::string(key);
    const auto& last = palette_.lastNotice();
    return quickbar::isSuccessNotice(text, activeThread().noticeSucceeded(),
                                     last ? std::optional<QString>(last->text) : std::nullopt, last && last->failed,
                                     templates);
}

void QuickCompanionBar::build() {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->setSizeConstraint(QLayout::SetMinAndMaxSize);

    // ---- Top section.
    section_ = new QWidget;
    section_->setObjectName(QStringLiteral("section"));
    auto* sectionColumn = new QVBoxLayout(section_);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    sectionColumn->setSpacing(0);

    signInSlot_ = new QWidget;
    signInSlot_->setObjectName(QStringLiteral("signIn"));
    auto* signInLayout = new QVBoxLayout(signInSlot_);
    signInLayout->setContentsMargins(0, 8, 0, 8);
    if (hooks_.signInView)
        if (QWidget* view = hooks_.signInView()) signInLayout->addWidget(view);
    sectionColumn->addWidget(signInSlot_);

    const std::optional<double> opacity = defaults_.number(QString::fromLatin1(kOpacityKey)).value_or(kDefaultBarOpacity);
    auto soft = [](QWidget* button) {
        if (auto* b = qobject_cast<PemmoButton*>(button)) {
            PemmoSoftButtonStyle style;
            style.compact = true;
            b->setButtonStyle(style);
        }
    };

    // Pulse header.
    {
        auto* inner = new QWidget;
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(12);
        row->addWidget(new OruOrbView(pulse_ ? pulse_->state() : PulseState::calm, 35, false));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(barLabel(L10n::string(QStringLiteral("Oru Pulse")), readingFont(this, 13, FontWeight::Semibold),
                                  Color::textPrimary().resolve(this)));
        texts->addWidget(barLabel(L10n::string(QStringLiteral("Your work, in motion")),
                                  readingFont(this, 11, FontWeight::Regular), barInk(this, 0.65, 0.82)));
        row->addLayout(texts);
        row->addStretch(1);
        auto* ask = new PemmoButton(
            [this] {
                ui_.setPulse(false);
                ui_.setPinned(false);
                typing_ = true;
                focusComposer();
            },
            L10n::string(QStringLiteral("Ask Oru")));
        ask->setObjectName(QStringLiteral("pulseAskOru"));
        soft(ask);
        row->addWidget(ask);
        pulseHeader_ = new GlassPlate(inner, 20, 0, opacity, prefs_);
        pulseHeader_->setObjectName(QStringLiteral("pulseHeader"));
        sectionColumn->addWidget(pulseHeader_);
    }
    // Search header.
    {
        auto* inner = new QWidget;
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(10);
        row->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), 16, FontWeight::Medium,
                                   Color::themeAccent().resolve(this)));
        row->addWidget(barLabel(L10n::string(QStringLiteral("Search Pemmo")), readingFont(this, 17, FontWeight::Medium),
                                Color::textPrimary().resolve(this)));
        row->addStretch(1);
        auto* ask = new PemmoButton(
            [this] {
                service_.setPane(std::nullopt);
                typing_ = true;
                focusComposer();
            },
            L10n::string(QStringLiteral("Ask Oru")));
        ask->setObjectName(QStringLiteral("searchAskOru"));
        soft(ask);
        row->addWidget(ask);
        searchHeader_ = new GlassPlate(inner, 20, 0, opacity, prefs_);
        searchHeader_->setObjectName(QStringLiteral("searchHeader"));
        sectionColumn->addWidget(searchHeader_);
    }

    // Ask section.
    ask_ = new QWidget;
    ask_->setObjectName(QStringLiteral("askSection"));
    auto* askColumn = new QVBoxLayout(ask_);
    askColumn->setContentsMargins(0, 0, 0, 0);
    askColumn->setSpacing(0);
    auto* composerPlate = new GlassPlate(buildComposer(), 20, 0, opacity, prefs_);
    composerPlate->setObjectName(QStringLiteral("composerPlate"));
    askColumn->addWidget(composerPlate);

    {
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(10, 10, 10, 10);
        col->setSpacing(8);
        attachmentChips_ = new QWidget;
        auto* chipsLayout = new QHBoxLayout(attachmentChips_);
        chipsLayout->setContentsMargins(0, 0, 0, 0);
        chipsLayout->setSpacing(8);
        auto* scroller = new QScrollArea;
        scroller->setObjectName(QStringLiteral("attachmentsScroller"));
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidgetResizable(true);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->viewport()->setAutoFillBackground(false);
        scroller->setWidget(attachmentChips_);
        attachmentChips_->setAutoFillBackground(false);
        col->addWidget(scroller);
        attachmentError_ = barLabel(QString(), readingFont(this, 12, FontWeight::Regular), Color::warning().resolve(this));
        attachmentError_->setObjectName(QStringLiteral("attachmentError"));
        attachmentError_->setWordWrap(true);
        col->addWidget(attachmentError_);
        attachmentsPlate_ = new GlassPlate(inner, 16, 0, opacity, prefs_);
        attachmentsPlate_->setObjectName(QStringLiteral("attachmentsStrip"));
        auto* wrap = new QWidget;
        auto* wrapLayout = new QVBoxLayout(wrap);
        wrapLayout->setContentsMargins(18, 0, 18, 10);
        wrapLayout->addWidget(attachmentsPlate_);
        askColumn->addWidget(wrap);
        attachmentsPlate_->setProperty("holder", QVariant::fromValue<QObject*>(wrap));
    }

    if (hooks_.companionStatus)
        if (QWidget* status = hooks_.companionStatus({QStringLiteral("setup")})) {
            setupStatus_ = new QWidget;
            auto* l = new QVBoxLayout(setupStatus_);
            l->setContentsMargins(18, 0, 18, 0);
            l->addWidget(status);
            askColumn->addWidget(setupStatus_);
        }

    // Selection chip.
    {
        selectionChip_ = new QWidget;
        selectionChip_->setObjectName(QStringLiteral("selectionChip"));
        auto* outer = new QVBoxLayout(selectionChip_);
        outer->setContentsMargins(18, 0, 18, 12);
        auto* box = new AccentBox;
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(8);
        auto* quote = symbolLabel(QStringLiteral("text.quote"), 11, FontWeight::Medium, Color::themeAccent().resolve(this));
        row->addWidget(quote, 0, Qt::AlignTop);
        selectionText_ = barLabel(QString(), readingFont(this, 12, FontWeight::Regular), barInk(this, 0.76, 0.90));
        selectionText_->setWordWrap(true);
        selectionText_->setMaximumHeight(QFontMetrics(selectionText_->font()).lineSpacing() * 3 + 2);
        row->addWidget(selectionText_, 1, Qt::AlignTop);
        auto* remove = new HUDCardAction(QStringLiteral("xmark"), L10n::string(QStringLiteral("Remove context")),
                                         Color::ink().opacity(0.76), [this] { service_.setSelection(QString()); });
        remove->setObjectName(QStringLiteral("removeSelection"));
        row->addWidget(remove, 0, Qt::AlignTop);
        outer->addWidget(box);
        askColumn->addWidget(selectionChip_);
    }

    noticeHolder_ = new QWidget;
    noticeHolder_->setObjectName(QStringLiteral("sectionNotice"));
    auto* noticeLayout = new QVBoxLayout(noticeHolder_);
    noticeLayout->setContentsMargins(18, 0, 18, 10);
    askColumn->addWidget(noticeHolder_);

    suggestions_ = new QWidget;
    suggestions_->setObjectName(QStringLiteral("suggestions"));
    auto* suggestionsColumn = new QVBoxLayout(suggestions_);
    suggestionsColumn->setContentsMargins(0, 0, 0, 0);
    suggestionsColumn->setSpacing(0);
    whisperSlot_ = new QWidget;
    auto* whisperLayout = new QVBoxLayout(whisperSlot_);
    whisperLayout->setContentsMargins(18, 0, 18, 10);
    if (hooks_.pulseWhisper) {
        QPointer<QuickCompanionBar> self(this);
        if (QWidget* whisper = hooks_.pulseWhisper([self] {
                if (!self) return;
                if (self->pulse_) {
                    self->pulse_->closeWork();
                    self->pulse_->setShowsUpdates(true);
                }
                if (self->hooks_.openOru) self->hooks_.openOru();
            }))
            whisperLayout->addWidget(whisper);
    }
    whisperSlot_->setVisible(whisperLayout->count() > 0);
    suggestionsColumn->addWidget(whisperSlot_);
    startersSlot_ = new QWidget;
    startersSlot_->setObjectName(QStringLiteral("starters"));
    auto* startersLayout = new QVBoxLayout(startersSlot_);
    startersLayout->setContentsMargins(10, 0, 10, 8);
    suggestionsColumn->addWidget(startersSlot_);
    askColumn->addWidget(suggestions_);

    paletteDivider_ = hline(this);
    askColumn->addWidget(paletteDivider_);
    results_ = new QuickResultList;
    results_->onChoose = [this](const PaletteRow& row) { chooseRow(row); };
    results_->onHover = [this](int index) { hoverRow(index, QCursor::pos()); };
    resultPlate_ = new GlassPlate(results_, 10, 0, opacity, prefs_);
    resultPlate_->setObjectName(QStringLiteral("resultList"));
    askColumn->addWidget(resultPlate_);

    {
        retryButton_ = new QWidget;
        retryButton_->setObjectName(QStringLiteral("retryHolder"));
        auto* l = new QHBoxLayout(retryButton_);
        l->setContentsMargins(18, 0, 18, 10);
        auto* retry = new PemmoButton(
            [this] {
                if (!palette_.recordTerm().isEmpty()) palette_.update(palette_.rawQuery(), palette_.hasThread());
            },
            L10n::string(QStringLiteral("Retry record search")));
        retry->setObjectName(QStringLiteral("retrySearch"));
        soft(retry);
        l->addWidget(retry);
        l->addStretch(1);
        askColumn->addWidget(retryButton_);
    }
    sectionColumn->addWidget(ask_);
    column_->addWidget(section_);

    // ---- Content area.
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("contentArea"));
    auto* contentColumn = new QVBoxLayout(content_);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    column_->addWidget(content_);

    // ---- Divider and footer.
    column_->addWidget(hline(this));
    footer_ = buildFooter();
    column_->addWidget(footer_);

    dropOverlay_ = new DropOverlay(this);
    dropOverlay_->hide();
}

QWidget* QuickCompanionBar::buildComposer() {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("composer"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(18, 12, 18, 10);
    column->setSpacing(6);

    auto* first = new QHBoxLayout;
    first->setSpacing(12);
    composer_ = new ComposerField(L10n::string(QStringLiteral("Ask Oru…")), {1, 6}, 19, FontWeight::Regular,
                                  ComposerField::Chrome::bare, L10n::string(QStringLiteral("Question for Oru")));
    composer_->setText(service_.question());
    composer_->onSubmit = [this] { submit(); };
    connect(composer_, &ComposerField::textChanged, this, [this](const QString& text) {
        if (text != service_.question()) service_.setQuestion(text);
    });
    connect(composer_, &ComposerField::focusChanged, this, [this](bool focused) { typing_ = focused; });
    first->addWidget(composer_, 1);

    trailing_ = new QWidget;
    trailing_->setObjectName(QStringLiteral("trailingControls"));
    auto* controls = new QHBoxLayout(trailing_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(4);
    attachButton_ = new IconButton(QStringLiteral("paperclip"), Color::textPrimary(), std::nullopt, 32,
                                   L10n::string(QStringLiteral("Attach images, PDF, CSV, Excel, or PowerPoint")),
                                   [this] { chooseAttachments(); });
    attachButton_->setObjectName(QStringLiteral("attachButton"));
    controls->addWidget(attachButton_);
    dictateButton_ = new IconButton(QStringLiteral("mic"), Color::ink().opacity(0.76), std::nullopt, 32,
                                    L10n::string(QStringLiteral("Dictate text")), [this] { toggleDictation(); });
    dictateButton_->setObjectName(QStringLiteral("dictateButton"));
    controls->addWidget(dictateButton_);
    controlsDivider_ = new QWidget;
    controlsDivider_->setFixedSize(9, 18);
    controlsDivider_->setObjectName(QStringLiteral("controlsDivider"));
    {
        auto* l = new QHBoxLayout(controlsDivider_);
        l->setContentsMargins(4, 0, 4, 0);
        auto* line = new QWidget;
        line->setFixedSize(1, 18);
        line->setProperty("lineInk", QPointF(0.18, 0.52));
        line->setAutoFillBackground(true);
        QPalette p = line->palette();
        p.setColor(QPalette::Window, barInk(this, 0.18, 0.52));
        line->setPalette(p);
        l->addWidget(line);
    }
    controls->addWidget(controlsDivider_);
    sendButton_ = new RoundGlyphButton(false, [this] { submit(); }, [](bool) {});
    controls->addWidget(sendButton_);
    stopButton_ = new RoundGlyphButton(true, [this] { stopAnswer(); }, [](bool) {});
    controls->addWidget(stopButton_);
    first->addWidget(trailing_, 0, Qt::AlignVCenter);
    column->addLayout(first);

    statusRow_ = new QWidget;
    statusRow_->setObjectName(QStringLiteral("statusLine"));
    statusRow_->setMinimumHeight(32);
    statusRow_->setMaximumWidth(340);
    auto* status = new QHBoxLayout(statusRow_);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(7);
    statusSpinner_ = new MiniSpinner;
    status->addWidget(statusSpinner_);
    statusSymbol_ = new QLabel;
    statusSymbol_->setFixedSize(12, 12);
    status->addWidget(statusSymbol_);
    statusLabel_ = barLabel(QString(), readingFont(this, 12, FontWeight::Regular), barInk(this, 0.76, 0.90));
    statusLabel_->setObjectName(QStringLiteral("statusText"));
    status->addWidget(statusLabel_, 1);
    column->addWidget(statusRow_);

    chips_ = new QWidget;
    chips_->setObjectName(QStringLiteral("chipsHolder"));
    // Keeps the chips at their own height when the section has room to spare (a student's bar has
    // no context row below them).
    chips_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* chipsLayout = new QVBoxLayout(chips_);
    chipsLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(chips_);

    contextRow_ = buildContextRow();
    column->addWidget(contextRow_);
    return holder;
}

QWidget* QuickCompanionBar::buildContextRow() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("contextRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* selectedLabel = new QWidget;
    auto* selectedRow = new QHBoxLayout(selectedLabel);
    selectedRow->setContentsMargins(0, 0, 0, 0);
    selectedRow->setSpacing(5);
    selectedRow->addWidget(symbolLabel(QStringLiteral("text.cursor"), 13, FontWeight::Regular, barInk(this, 0.76, 0.90)));
    selectedTextLabel_ = barLabel(L10n::string(QStringLiteral("Use selected text")),
                                  readingFont(this, 12, FontWeight::Regular), barInk(this, 0.76, 0.90));
    selectedRow->addWidget(selectedTextLabel_);
    auto* selected = new PemmoButton(
        [this] {
            if (hooks_.captureSelectedText) hooks_.captureSelectedText();
        },
        selectedLabel);
    selected->setObjectName(QStringLiteral("useSelectedText"));
    selected->setToolTip(L10n::string(QStringLiteral("Use selected text")));
    selected->setAccessibleName(L10n::string(QStringLiteral("Use selected text")));
    selected->setMinimumSize(30, 32);
    selectedTextButton_ = selected;
    layout->addWidget(selected);

    auto* divider = new QWidget;
    divider->setFixedSize(1, 14);
    divider->setProperty("lineInk", QPointF(0.10, 0.36));
    divider->setAutoFillBackground(true);
    QPalette p = divider->palette();
    p.setColor(QPalette::Window, barInk(this, 0.10, 0.36));
    divider->setPalette(p);
    layout->addWidget(divider);

    meetingSlot_ = new QWidget;
    meetingSlot_->setObjectName(QStringLiteral("meetingSlot"));
    auto* meetingLayout = new QHBoxLayout(meetingSlot_);
    meetingLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(meetingSlot_);

    conversationsButton_ = new QToolButton;
    conversationsButton_->setObjectName(QStringLiteral("conversationsMenu"));
    conversationsButton_->setAutoRaise(true);
    conversationsButton_->setPopupMode(QToolButton::InstantPopup);
    conversationsButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    conversationsButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    conversationsButton_->setToolTip(L10n::string(QStringLiteral("Conversations")));
    conversationsButton_->setFont(readingFont(this, 12, FontWeight::Regular));
    conversationsButton_->setMinimumHeight(32);
    conversationsMenu_ = new QMenu(conversationsButton_);
    conversationsButton_->setMenu(conversationsMenu_);
    connect(conversationsMenu_, &QMenu::aboutToShow, this, [this] {
        conversationsMenu_->clear();
        for (QObject* child : conversationsMenu_->children())
            if (child->objectName() == QLatin1String("personaItems")) child->deleteLater();
        const bool busy = service_.chatBusy() || activeThread().busy();
        QAction* newChat = conversationsMenu_->addAction(QStringLiteral("New chat"), this, [this] {
            if (service_.chatBusy() || activeThread().busy()) return;
            if (hooks_.openConversation) hooks_.openConversation(std::nullopt);
            ui_.setHistory(false);
            focusComposer();
        });
        newChat->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
        newChat->setEnabled(!busy);
        conversationsMenu_->addAction(QStringLiteral("Recent conversations…"), this, [this] {
            const bool open = !ui_.history();
            ui_.setHistory(open);
            if (open && hooks_.loadConversations) hooks_.loadConversations();
        });
        conversationsMenu_->addSeparator();
        auto* items = new OruPersonaMenuItems(conversationsMenu_, &activeThread());
        items->setObjectName(QStringLiteral("personaItems"));
        conversationsMenu_->addSeparator();
        QAction* search = conversationsMenu_->addAction(QStringLiteral("Search Pemmo"), this, [this] {
            const bool open = service_.pane() == QStringLiteral("search");
            service_.setPane(open ? std::nullopt : std::optional<QString>(QStringLiteral("search")));
        });
        search->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        conversationsMenu_->addAction(QStringLiteral("Open in browser"), this, [this] {
            APIClient::Query query;
            if (const auto& id = activeThread().conversationID()) query.insert(QStringLiteral("conversation"), *id);
            const QUrl url = service_.webURL(QStringLiteral("/oru-chat"), query);
            if (url.isValid() && !url.isEmpty()) openOruURL(url);
            if (hooks_.dismiss) hooks_.dismiss();
        });
    });
    layout->addWidget(conversationsButton_);
    layout->addStretch(1);
    return row;
}

QWidget* QuickCompanionBar::buildFooter() {
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(4);

    oruLabel_ = barLabel(QStringLiteral("Oru"), readingFont(this, 11, FontWeight::Medium), barInk(this, 0.65, 0.82));
    oruLabel_->setObjectName(QStringLiteral("oruLabel"));
    row->addWidget(oruLabel_);

    auto* helpLabel = new QWidget;
    auto* helpRow = new QHBoxLayout(helpLabel);
    helpRow->setContentsMargins(0, 0, 0, 0);
    helpRow->setSpacing(8);
    helpRow->addWidget(symbolLabel(QStringLiteral("keyboard"), 13, FontWeight::Regular, barInk(this, 0.65, 0.82)));
    keyHintLabel_ = barLabel(QString(), readingFont(this, 11, FontWeight::Regular), barInk(this, 0.65, 0.82));
    keyHintLabel_->setObjectName(QStringLiteral("keyHint"));
    helpRow->addWidget(keyHintLabel_);
    auto* help = new PemmoButton([this] { ui_.setShowingKeyboardHelp(!ui_.showingKeyboardHelp()); }, helpLabel);
    help->setObjectName(QStringLiteral("keyboardHelp"));
    help->setFixedHeight(32);
    keyHelpButton_ = help;
    row->addWidget(help);
    busySpinner_ = new QWidget;
    {
        auto* l = new QHBoxLayout(busySpinner_);
        l->setContentsMargins(4, 0, 0, 0);
        auto* spinner = new MiniSpinner;
        spinner->setAccessibleName(L10n::string(QStringLiteral("Oru is thinking…")));
        l->addWidget(spinner);
    }
    busySpinner_->setObjectName(QStringLiteral("paletteBusy"));
    row->addWidget(busySpinner_);
    row->addStretch(1);

    detachButton_ = new IconButton(QStringLiteral("rectangle.portrait.and.arrow.right"), Color::textPrimary(), std::nullopt,
                                   24, L10n::string(QStringLiteral("Detach from notch")), [this] {
                                       if (ui_.onDetach) ui_.onDetach();
                                   });
    detachButton_->setObjectName(QStringLiteral("detach"));
    row->addWidget(detachButton_);
    auto* pin = new PinToggle(ui_.pinned(), 24, QString(), [this] { ui_.setPinned(!ui_.pinned()); });
    pin->setObjectName(QStringLiteral("pin"));
    pinToggle_ = pin;
    row->addWidget(pin);
    expandButton_ = new IconButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), Color::textPrimary(), std::nullopt,
                                   24, L10n::string(QStringLiteral("Expand window")),
                                   [this] { layout_.toggleSize(PanelLayout::Surface::Oru); });
    expandButton_->setObjectName(QStringLiteral("expand"));
    row->addWidget(expandButton_);
    auto* close = new IconButton(QStringLiteral("xmark"), Color::textPrimary(), std::nullopt, 24,
                                 L10n::string(QStringLiteral("Close")), [this] {
                                     if (hooks_.dismiss) hooks_.dismiss();
                                 });
    close->setObjectName(QStringLiteral("close"));
    row->addWidget(close);
    auto* grip = new PanelResizeHandle;
    grip->setFixedSize(24, 24);
    grip->setToolTip(L10n::string(QStringLiteral("Drag to resize")));
    grip->onResize = [this](QSizeF delta) {
        if (ui_.onResize) ui_.onResize(delta);
    };
    grip->onEnd = [this] {
        if (ui_.onResizeEnd) ui_.onResizeEnd();
    };
    row->addWidget(grip);

    auto* plate = new GlassPlate(inner, 16, 0, defaults_.number(QString::fromLatin1(kOpacityKey)).value_or(kDefaultBarOpacity),
                                 prefs_);
    plate->setObjectName(QStringLiteral("footer"));
    plate->setFixedHeight(36);
    return plate;
}

// ---------------------------------------------------------------------------------------------
// Reactions

void QuickCompanionBar::followThread() {
    OruThread* thread = &activeThread();
    if (thread_ == thread) return;
    if (thread_) disconnect(thread_, nullptr, this, nullptr);
    thread_ = thread;
    connect(thread, &OruThread::changed, this, &QuickCompanionBar::threadChanged);
    messageCountSeen_ = int(thread->messages().size());
    shownPane_ = ContentPane::none; // the conversation pane follows the new thread
    if (contentPane_) {
        contentPane_->deleteLater();
        contentPane_ = nullptr;
    }
    noticeSeen_ = thread->notice();
    scheduleNoticeClear();
}

void QuickCompanionBar::threadChanged() {
    const int count = int(activeThread().messages().size());
    if (count != messageCountSeen_) {
        messageCountSeen_ = count;
        refreshPalette();
        checkUnfinishedQuestion();
    }
    if (activeThread().notice() != noticeSeen_) {
        noticeSeen_ = activeThread().notice();
        scheduleNoticeClear();
    }
    refresh();
}

void QuickCompanionBar::questionChanged() {
    if (service_.question() == questionSeen_) return;
    questionSeen_ = service_.question();
    if (composer_->text() != questionSeen_) composer_->setText(questionSeen_);
    resetPointer();
    palette_.update(questionSeen_, hasThread());
}

void QuickCompanionBar::paletteChanged() {
    const int recents = int(palette_.recents().size());
    if (recents != recentsSeen_) {
        recentsSeen_ = recents;
        if (service_.question().trimmed().isEmpty()) palette_.rebuild(hasThread());
    }
    const bool rebuilt = results_->setRows(palette_.rows());
    const bool moved = results_->highlighted() != palette_.highlighted();
    results_->setHighlighted(palette_.highlighted());
    refresh();
    if (rebuilt) scrollToHighlighted(false);
    else if (moved) scrollToHighlighted(true);
}

void QuickCompanionBar::uiChanged() {
    if (ui_.focusToken() != focusSeen_) {
        focusSeen_ = ui_.focusToken();
        typing_ = true;
        ui_.setHistory(false);
        resetPointer();
        refreshPalette();
        focusComposer();
    }
    if (ui_.pulse() != pulseSeen_) {
        pulseSeen_ = ui_.pulse();
        if (pulseSeen_) service_.dictation().cancel();
    }
    if (ui_.choosingAttachments()) openChooser();
    else if (auto* chooser = findChild<QFileDialog*>(QStringLiteral("attachmentChooser")); chooser && chooser->isVisible())
        chooser->reject(); // the bar closed or the choice was withdrawn
    if (keyboardHelpPopup_ && !ui_.showingKeyboardHelp()) keyboardHelpPopup_->hide();
    if (ui_.showingKeyboardHelp() && isVisible()) {
        if (!keyboardHelpPopup_) {
            // Shown beside the bar without taking the focus from the composer; the help button,
            // Escape or closing the bar hides it.
            keyboardHelpPopup_ = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                       Qt::WindowDoesNotAcceptFocus);
            keyboardHelpPopup_->setAttribute(Qt::WA_ShowWithoutActivating);
            keyboardHelpPopup_->setObjectName(QStringLiteral("keyboardHelpPopup"));
            buildKeyboardHelp(keyboardHelpPopup_);
            keyboardHelpPopup_->installEventFilter(this);
            connect(keyboardHelpPopup_, &QObject::destroyed, this, [this] { keyboardHelpPopup_ = nullptr; });
        }
        if (!keyboardHelpPopup_->isVisible()) {
            QPalette background = keyboardHelpPopup_->palette();
            background.setColor(QPalette::Window, Color::canvas().resolve(this));
            keyboardHelpPopup_->setPalette(background);
            keyboardHelpPopup_->adjustSize();
            const QPoint anchor = keyHelpButton_->mapToGlobal(QPoint(0, 0));
            keyboardHelpPopup_->move(anchor.x(), anchor.y() - keyboardHelpPopup_->height() - 4);
            keyboardHelpPopup_->show();
        }
    }
    // The confirmation asked over the bar; answering it clears the shared request.
    const std::optional<PemmoConfirm>& confirm = ui_.confirm();
    if (confirm || confirmOverlay_) {
        if (!confirmOverlay_) {
            confirmOverlay_ = confirmOverlay(this);
            confirmOverlay_->installEventFilter(this);
        }
        const auto& shown = confirmOverlay_->request();
        if ((shown ? std::optional<QUuid>(shown->id) : std::nullopt) != (confirm ? std::optional<QUuid>(confirm->id) : std::nullopt))
            confirmOverlay_->setRequest(confirm);
    }
    if (width() != int(ui_.width())) setFixedWidth(int(ui_.width()));
    setEnabled(!ui_.closing());
    refresh();
}

void QuickCompanionBar::resetPointer() {
    restingPointer_ = QCursor::pos();
    hoveredRow_ = -1;
}

void QuickCompanionBar::refreshPalette() {
    palette_.update(service_.question(), hasThread());
}

void QuickCompanionBar::checkUnfinishedQuestion() {
    if (!ui_.revealed() || ui_.pulse() || !service_.question().isEmpty()) return;
    const auto& messages = activeThread().messages();
    if (messages.empty()) return;
    const OruMessage& newest = messages.back();
    const qint64 age = newest.timestamp.msecsTo(clock_.now());
    if (age >= kUnfinishedQuestionMs) return;
    if (const std::optional<QString> question = activeThread().restorableQuestion(newest)) {
        service_.setQuestion(*question);
        typing_ = true;
        focusComposer();
    }
}

void QuickCompanionBar::scheduleNoticeClear() {
    const quint64 generation = ++noticeGeneration_;
    const std::optional<QString> notice = activeThread().notice();
    if (!notice || !isSuccessNotice(*notice)) return;
    QPointer<OruThread> thread(&activeThread());
    fireAfter(
        this, clock_, std::chrono::milliseconds(kNoticeClearMs), CancellationToken::none(),
        [this, generation, notice, thread] {
            if (generation != noticeGeneration_ || !thread) return;
            if (thread->notice() == notice) thread->clearNotice();
        },
        "success notice");
}

void QuickCompanionBar::focusComposer() {
    typing_ = true;
    if (composer_->isEnabled()) composer_->setFocused(true);
}

// ---------------------------------------------------------------------------------------------
// Refresh

// Colours resolved when a piece was made follow a later change of appearance or contrast: plain
// labels keep their alpha over the new ink or primary colour, symbols are drawn again.
void QuickCompanionBar::restyle() {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const int look = (env.isDark() ? 1 : 0) | (env.increaseContrast() ? 2 : 0);
    if (look == styledLook_) return;
    styledLook_ = look;
    const QColor ink = Color::ink().resolve(env);
    const QColor primary = Color::textPrimary().resolve(env);
    for (QLabel* label : findChildren<QLabel*>()) {
        if (!label->property("inkAlpha").isValid() || label == statusLabel_) continue;
        const qreal alpha = label->property("inkAlpha").toReal();
        QColor color = alpha >= 0.999 ? primary : ink;
        if (alpha < 0.999) color.setAlphaF(ink.alphaF() * alpha);
        if (label->property("symbolSize").isValid()) {
            const QColor old = label->property("symbolColor").value<QColor>();
            // Accent and status colours keep their hue; ink-drawn symbols follow the ink.
            if (old.alphaF() < 0.999 || old == Color::ink().light() || old == Color::ink().dark()) {
                setSymbol(label, label->objectName(), label->property("symbolSize").toReal(),
                          FontWeight(label->property("symbolWeight").toInt()), color);
                label->setProperty("symbolColor", color);
            }
        } else if (label->palette().color(QPalette::WindowText).alphaF() < 0.999 ||
                   label->palette().color(QPalette::WindowText) == Color::textPrimary().light() ||
                   label->palette().color(QPalette::WindowText) == Color::textPrimary().dark()) {
            setLabelColor(label, color);
        }
    }
    for (QWidget* line : findChildren<QWidget*>()) {
        const QVariant lineInk = line->property("lineInk");
        if (!lineInk.isValid()) continue;
        const QPointF o = lineInk.toPointF();
        QPalette p = line->palette();
        p.setColor(QPalette::Window, barInk(this, o.x(), o.y()));
        line->setPalette(p);
    }
}

void QuickCompanionBar::refresh() {
    if (refreshing_) return;
    refreshing_ = true;
    restyle();
    const QuickBarState s = barState();
    refreshSection(s);
    refreshContent(s);
    refreshFooter(s);
    const bool overlay = showsDropOverlay(dropActive_, s);
    dropOverlay_->setVisible(overlay);
    if (overlay) {
        dropOverlay_->setGeometry(rect());
        dropOverlay_->raise();
    }
    refreshing_ = false;
    QPointer<QuickCompanionBar> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->reportHeights();
    });
}

void QuickCompanionBar::refreshSection(const QuickBarState& s) {
    const SectionForm form = sectionForm(s);
    signInSlot_->setVisible(form == SectionForm::signIn);
    pulseHeader_->setVisible(form == SectionForm::pulse);
    searchHeader_->setVisible(form == SectionForm::search);
    ask_->setVisible(form == SectionForm::ask);
    if (form == SectionForm::pulse && pulse_)
        if (auto* orb = pulseHeader_->findChild<OruOrbView*>()) orb->setState(pulse_->state());
    if (form != SectionForm::ask) return;

    refreshComposer(s);
    OruAttachmentStore& store = service_.attachments();
    const bool hasError = store.error().has_value() || service_.dictation().error().has_value();
    const std::optional<QString>& notice = activeThread().notice();
    const bool hasStarters = !service_.visibleStarters().empty();
    const AskPieces pieces = askPieces(s, hasError, !service_.selection().isEmpty(), notice.has_value(), hasStarters,
                                       palette_.searchError().has_value());
    if (auto* holder = qobject_cast<QWidget*>(attachmentsPlate_->property("holder").value<QObject*>()))
        holder->setVisible(pieces.attachmentsStrip);
    if (pieces.attachmentsStrip) refreshAttachments();
    selectionChip_->setVisible(pieces.selectionChip);
    if (selectionText_->text() != service_.selection()) selectionText_->setText(service_.selection());

    // Notice banner above an empty conversation.
    const QString noticeKey = pieces.noticeBanner ? *notice + (isSuccessNotice(*notice) ? u'1' : u'0') : QString();
    if (noticeHolder_->property("key").toString() != noticeKey) {
        noticeHolder_->setProperty("key", noticeKey);
        clearLayout(noticeHolder_->layout());
        if (pieces.noticeBanner) {
            QPointer<QuickCompanionBar> self(this);
            noticeHolder_->layout()->addWidget(noticeBanner(isSuccessNotice(*notice), *notice, [self] {
                if (self) self->activeThread().clearNotice();
            }, this));
        }
    }
    noticeHolder_->setVisible(pieces.noticeBanner);
    refreshSuggestions(s, pieces.suggestions, pieces.starters);
    paletteDivider_->setVisible(pieces.resultList);
    resultPlate_->setVisible(pieces.resultList);
    if (pieces.resultList) {
        results_->setRows(palette_.rows());
        results_->setHighlighted(palette_.highlighted());
        const int height = int(std::ceil(resultListHeight(results_->contentHeight())));
        if (results_->height() != height) results_->setFixedHeight(height);
    }
    retryButton_->setVisible(pieces.retry);
}

void QuickCompanionBar::refreshComposer(const QuickBarState& s) {
    const QString placeholder = s.student ? L10n::string(QStringLiteral("Search, open a page or add a task…"))
                                : hasThread() ? L10n::string(QStringLiteral("Ask a follow-up…"))
                                              : L10n::string(QStringLiteral("Ask Oru…"));
    if (composer_->editor()->placeholderText() != placeholder) composer_->editor()->setPlaceholderText(placeholder);
    if (composer_->text() != s.question) composer_->setText(s.question);
    const OruDictation::Phase phase = phaseOf(service_);
    composer_->setEnabled(phase == OruDictation::Phase::idle);

    attachButton_->setVisible(!s.student);
    dictateButton_->setVisible(!s.student);
    controlsDivider_->setVisible(!s.student);
    attachButton_->setEnabled(!s.chatBusy && !s.attachmentsLoading && s.dictationIdle);
    dictateButton_->setEnabled(!s.chatBusy && !s.attachmentsLoading);
    const bool dictating = phase != OruDictation::Phase::idle;
    dictateButton_->setSymbol(dictating ? QStringLiteral("stop.fill") : QStringLiteral("mic"));
    const QString dictateLabel = L10n::string(dictating ? QStringLiteral("Stop dictation") : QStringLiteral("Dictate text"));
    dictateButton_->setToolTip(dictateLabel);
    dictateButton_->setAccessibleName(dictateLabel);
    dictateButton_->setProperty("active", dictating);
    const bool contrast = ViewEnvironment::of(this).increaseContrast();
    dictateButton_->setTint(dictating ? Color::danger() : Color::ink().opacity(contrast ? 0.9 : 0.76));

    sendButton_->setVisible(!s.chatBusy);
    stopButton_->setVisible(s.chatBusy);
    sendButton_->setEnabled(quickbar::canSubmit(s));
    const bool oru = sendsToOru(s);
    static_cast<RoundGlyphButton*>(sendButton_)
        ->setLabels(oru ? QStringLiteral("arrow.up") : QStringLiteral("return"),
                    L10n::string(oru ? QStringLiteral("Send to Oru") : QStringLiteral("Run")));

    // Status line.
    const StatusCase status = statusCase(s, dictationPhase(phase));
    QString text;
    QString symbol;
    bool spinner = false;
    QString help;
    switch (status) {
    case StatusCase::authorizing:
        spinner = true;
        text = L10n::string(QStringLiteral("Allow microphone and speech access to dictate."));
        break;
    case StatusCase::listening:
        symbol = QStringLiteral("waveform");
        text = L10n::string(QStringLiteral("Dictating… Stop to edit and send."));
        break;
    case StatusCase::finishing:
        spinner = true;
        text = L10n::string(QStringLiteral("Finishing dictation…"));
        break;
    case StatusCase::preparing:
        spinner = true;
        text = L10n::string(QStringLiteral("Preparing attachments…"));
        break;
    case StatusCase::attachments:
        symbol = QStringLiteral("paperclip");
        text = L10n::string(QStringLiteral("Send to Oru"));
        help = L10n::string(QStringLiteral("Send these files to Oru with an optional message."));
        break;
    case StatusCase::reply:
        symbol = QStringLiteral("bubble.left");
        text = L10n::string(QStringLiteral("Return sends your reply to Oru"));
        break;
    case StatusCase::hint: symbol = QStringLiteral("info.circle"); text = palette_.rows()[s.highlighted].title; break;
    case StatusCase::run:
        symbol = QStringLiteral("return");
        text = L10n::format(L10n::string(QStringLiteral("Return · %@")), {palette_.rows()[s.highlighted].actionLabel()});
        break;
    case StatusCase::chips:
    case StatusCase::none: break;
    }
    const bool line = status != StatusCase::none && status != StatusCase::chips;
    statusRow_->setVisible(line);
    if (line) {
        const QColor color = status == StatusCase::listening ? Color::danger().resolve(this) : barInk(this, 0.76, 0.90);
        statusSpinner_->setVisible(spinner);
        statusSymbol_->setVisible(!symbol.isEmpty());
        if (!symbol.isEmpty()) setSymbol(statusSymbol_, symbol, 12, FontWeight::Regular, color);
        setLabelColor(statusLabel_, color);
        statusLabel_->setText(QFontMetrics(statusLabel_->font()).elidedText(text, Qt::ElideRight, 340 - 19));
        statusLabel_->setProperty("fullText", text);
        statusRow_->setToolTip(help.isEmpty() ? text : text + u'\n' + help);
    }
    const bool showChips = status == StatusCase::chips;
    if (showChips && chips_->layout()->count() == 0) {
        QList<QWidget*> chips;
        const struct {
            const char* title;
            const char* symbol;
            const char* fill;
        } examples[] = {{"Create task", "checkmark.circle", "task "},
                        {"Search Pemmo", "magnifyingglass", "search "},
                        {"Focus", "timer", "focus 25"}};
        for (const auto& example : examples) {
            const QString fill = QString::fromLatin1(example.fill);
            chips << new QuickComposerActionChip(L10n::string(QString::fromLatin1(example.title)),
                                                 QString::fromLatin1(example.symbol), [this, fill] { fillComposer(fill); });
        }
        chips_->layout()->addWidget(chipsRow(chips, int(ui_.width()) - 36));
    }
    chips_->setVisible(showChips);
    contextRow_->setVisible(!s.student);
    if (!s.student) refreshContextRow();
}

void QuickCompanionBar::refreshContextRow() {
    const bool compact = ui_.width() < kCompactWidth;
    if (selectedTextLabel_->isVisibleTo(selectedTextButton_) == compact) {
        selectedTextLabel_->setVisible(!compact);
        if (QWidget* label = selectedTextLabel_->parentWidget()) label->adjustSize();
        selectedTextButton_->updateGeometry();
    }
    const std::optional<MeetingBinding> binding = hooks_.meetingBinding ? hooks_.meetingBinding() : std::nullopt;
    const std::optional<CalendarEvent> detached =
        !binding && hooks_.detachedLiveMeeting ? hooks_.detachedLiveMeeting() : std::nullopt;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(binding ? (binding->live ? u'L' : u'U') : u'-')
                            .arg(binding ? binding->event.title : QString())
                            .arg(detached ? detached->title : QString())
                            .arg(compact)
                            .arg(ViewEnvironment::of(this).isDark());
    if (key != contextKey_) {
        contextKey_ = key;
        clearLayout(meetingSlot_->layout());
        const QColor ink = barInk(this, 0.76, 0.90);
        if (binding) {
            auto* chip = new CapsuleBox;
            chip->setObjectName(binding->live ? QStringLiteral("liveChip") : QStringLiteral("upNextChip"));
            auto* row = new QHBoxLayout(chip);
            row->setContentsMargins(8, 0, 0, 0);
            row->setSpacing(2);
            auto* group = new QWidget;
            auto* g = new QHBoxLayout(group);
            g->setContentsMargins(0, 0, 0, 0);
            g->setSpacing(5);
            if (binding->live) g->addWidget(new PulseDot(AdaptiveColor::fixed(Color::liveRed()), 6, true));
            else
                g->addWidget(symbolLabel(QStringLiteral("calendar"), 10, FontWeight::Semibold,
                                         Color::themeAccent().resolve(this)));
            const QString title = L10n::format(
                L10n::string(binding->live ? QStringLiteral("Live · %@") : QStringLiteral("Up next · %@")),
                {binding->event.title});
            const QFont font = readingFont(this, 11, FontWeight::Medium);
            auto* label = barLabel(elideMiddle(title, font, compact ? 140 : 200), font, Color::textPrimary().resolve(this));
            label->setObjectName(QStringLiteral("meetingTitle"));
            label->setAccessibleName(title);
            g->addWidget(label);
            group->setToolTip(L10n::string(
                binding->live ? QStringLiteral("Oru hears this meeting. Questions here continue the companion's conversation.")
                              : QStringLiteral("Oru has this meeting's details and CRM context.")));
            row->addWidget(group);
            auto* close = new IconButton(QStringLiteral("xmark"), Color::ink().opacity(0.76), std::nullopt, 28,
                                         L10n::string(QStringLiteral("Ask about something else")), [this] {
                                             if (hooks_.dismissMeetingBinding) hooks_.dismissMeetingBinding();
                                             focusComposer();
                                         });
            close->setObjectName(QStringLiteral("dismissMeeting"));
            row->addWidget(close);
            meetingSlot_->layout()->addWidget(chip);
        } else if (detached) {
            auto* labelRow = new QWidget;
            auto* l = new QHBoxLayout(labelRow);
            l->setContentsMargins(0, 0, 0, 0);
            l->setSpacing(5);
            l->addWidget(new PulseDot(AdaptiveColor::fixed(Color::liveRed()), 6, true));
            const QString title = L10n::format(L10n::string(QStringLiteral("Back to %@")), {detached->title});
            const QFont font = readingFont(this, 11, FontWeight::Regular);
            l->addWidget(barLabel(elideMiddle(title, font, 160), font, ink));
            auto* back = new PemmoButton(
                [this] {
                    service_.setDetachedMeetingId(std::nullopt);
                    focusComposer();
                },
                labelRow);
            back->setObjectName(QStringLiteral("backToMeeting"));
            back->setAccessibleName(title);
            back->setToolTip(L10n::string(QStringLiteral("Return to the live meeting's conversation")));
            back->setFixedHeight(32);
            meetingSlot_->layout()->addWidget(back);
        }
        meetingSlot_->setVisible(binding || detached);
    }

    // The Conversations menu's label: mode chip, title, chevron.
    const OruThread& thread = activeThread();
    const bool showsMode = thread.persona().value() != OruPersona::general || thread.pinnedMode().has_value();
    const OruPersona mode = thread.pinnedMode().value_or(thread.persona());
    if (showsMode) {
        QImage icon = Symbols::image(modeSymbol(mode), 10, FontWeight::Semibold, mode.tint().resolve(this), 2.0);
        QPixmap pixmap = QPixmap::fromImage(icon);
        pixmap.setDevicePixelRatio(2.0);
        conversationsButton_->setIcon(QIcon(pixmap));
        conversationsButton_->setIconSize(QSize(10, 10));
        conversationsButton_->setProperty("modeSymbol", modeSymbol(mode));
        conversationsButton_->setProperty(
            "modeHelp", L10n::format(L10n::string(thread.pinnedMode() ? QStringLiteral("%@ mode · pinned")
                                                                      : QStringLiteral("%@ mode")),
                                     {mode.title()}));
    } else {
        conversationsButton_->setIcon(QIcon());
        conversationsButton_->setProperty("modeSymbol", QString());
        conversationsButton_->setProperty("modeHelp", QString());
    }
    const QString title = conversationTitle();
    const QString shown = elideMiddle(title, conversationsButton_->font(), compact ? 120 : 160) + QStringLiteral("  ⌄");
    if (conversationsButton_->text() != shown) conversationsButton_->setText(shown);
    conversationsButton_->setProperty("conversationTitle", title);
    const QString help = conversationsButton_->property("modeHelp").toString();
    conversationsButton_->setToolTip(help.isEmpty() ? L10n::string(QStringLiteral("Conversations"))
                                                    : L10n::string(QStringLiteral("Conversations")) + u'\n' + help);
    QPalette p = conversationsButton_->palette();
    p.setColor(QPalette::ButtonText, barInk(this, 0.76, 0.90));
    conversationsButton_->setPalette(p);
}

void QuickCompanionBar::refreshAttachments() {
    OruAttachmentStore& store = service_.attachments();
    QString key;
    for (const OruAttachment& item : store.items()) key += item.id.toString();
    if (key != attachmentsKey_) {
        attachmentsKey_ = key;
        clearLayout(attachmentChips_->layout());
        for (const OruAttachment& item : store.items()) {
            const QUuid id = item.id;
            QPointer<OruAttachmentStore> owner(&store);
            attachmentChips_->layout()->addWidget(new OruAttachmentChip(item, [owner, id] {
                if (owner) owner->remove(id);
            }));
        }
        static_cast<QHBoxLayout*>(attachmentChips_->layout())->addStretch(1);
    }
    if (auto* scroller = attachmentsPlate_->findChild<QScrollArea*>(QStringLiteral("attachmentsScroller"))) {
        scroller->setVisible(!store.items().isEmpty());
        scroller->setFixedHeight(store.items().isEmpty() ? 0 : attachmentChips_->sizeHint().height());
    }
    const std::optional<QString> error = store.error() ? store.error() : service_.dictation().error();
    attachmentError_->setVisible(error.has_value());
    if (error) attachmentError_->setText(QStringLiteral("⚠ ") + *error);
}

void QuickCompanionBar::refreshSuggestions(const QuickBarState& s, bool show, bool starters) {
    suggestions_->setVisible(show);
    if (!show) return;
    startersSlot_->setVisible(starters);
    if (!starters) return;
    QString key = QString::number(s.chatBusy) + QString::number(service_.starters().size());
    const std::vector<OruStarter> visible = service_.visibleStarters();
    for (const OruStarter& starter : visible) key += starter.label + u'\x1f';
    if (key == startersKey_) return;
    startersKey_ = key;
    clearLayout(startersSlot_->layout());
    QPointer<QuickCompanionBar> self(this);
    startersSlot_->layout()->addWidget(new OruStarterRows(
        visible, 13, service_.starters().size() > 3, s.chatBusy,
        [self](const OruStarter& starter) {
            if (self && self->hooks_.ask) self->hooks_.ask(starter.message);
        },
        [self] {
            if (self) self->service_.rotateStarters();
        },
        14));
}

void QuickCompanionBar::refreshContent(const QuickBarState& s) {
    const ContentPane pane = contentPane(s);
    const QString paneKey = s.pane.value_or(QString());
    const bool same = pane == shownPane_ && contentPane_ && contentPane_->property("paneKey").toString() == paneKey;
    if (!same) {
        clearLayout(content_->layout());
        contentPane_ = nullptr;
        shownPane_ = pane;
        const std::optional<double> opacity = defaults_.number(QString::fromLatin1(kOpacityKey)).value_or(kDefaultBarOpacity);
        QWidget* inner = nullptr;
        switch (pane) {
        case ContentPane::none: break;
        case ContentPane::pulse:
            inner = hooks_.pulseWorkspace ? hooks_.pulseWorkspace() : nullptr;
            break;
        case ContentPane::companion:
            inner = hooks_.companionPane ? hooks_.companionPane(paneKey != QLatin1String("search")) : nullptr;
            break;
        case ContentPane::history: {
            const std::vector<CompanionRow> all =
                hooks_.matchingConversations ? hooks_.matchingConversations(historyFilter_) : service_.conversations();
            std::vector<CompanionRow> favourites;
            std::vector<CompanionRow> others;
            for (const CompanionRow& row : all) (isFavorite(row) ? favourites : others).push_back(row);
            QWidget* list = hooks_.historyList ? hooks_.historyList(favourites, others, all) : nullptr;
            auto* panel = new QWidget;
            auto* col = new QVBoxLayout(panel);
            col->setContentsMargins(18, 12, 18, 12);
            col->setSpacing(4);
            if (list) col->addWidget(list);
            col->addStretch(1);
            auto* scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->viewport()->setAutoFillBackground(false);
            scroll->setWidget(panel);
            panel->setAutoFillBackground(false);
            scroll->setObjectName(QStringLiteral("historyPane"));
            inner = scroll;
            break;
        }
        case ContentPane::conversation: {
            QPointer<QuickCompanionBar> self(this);
            auto* reading = new OruReadingScroll(
                14, QMargins(6, 14, 6, 14), nullptr,
                [self](const OruMessage& message) -> QWidget* { return self ? self->conversationRow(message) : nullptr; },
                [self]() -> QWidget* { return self ? self->conversationTrailer() : nullptr; });
            reading->setObjectName(QStringLiteral("conversationPane"));
            reading->follow(&activeThread());
            inner = reading;
            break;
        }
        }
        if (pane != ContentPane::none) {
            auto* holder = new QWidget;
            holder->setProperty("paneKey", paneKey);
            auto* col = new QVBoxLayout(holder);
            col->setContentsMargins(0, 0, 0, 0);
            col->setSpacing(0);
            if (pane != ContentPane::pulse) col->addWidget(hline(this));
            auto* plate = new GlassPlate(inner ? inner : new QWidget, 10, 0, opacity, prefs_);
            plate->setObjectName(QStringLiteral("pane"));
            col->addWidget(plate, 1);
            content_->layout()->addWidget(holder);
            contentPane_ = holder;
        }
    }
    content_->setVisible(s.signedIn && pane != ContentPane::none);
    if (contentPane_) {
        const int height = int(std::round(ui_.readingHeight())) + (shownPane_ == ContentPane::pulse ? 0 : 1);
        if (contentPane_->height() != height) contentPane_->setFixedHeight(height);
    }
}

QWidget* QuickCompanionBar::conversationRow(const OruMessage& message) {
    OruThreadActions actions;
    actions.tasks = tasks_;
    QPointer<QuickCompanionBar> self(this);
    actions.openPath = [self](const QString& path) {
        if (self) self->openLink(path);
    };
    auto* row = new OruMessageRow(&activeThread(), message, 14, actions, 15);
    auto* padded = new QWidget;
    auto* l = new QVBoxLayout(padded);
    l->setContentsMargins(15, 12, 15, 12);
    l->addWidget(row);
    return new GlassPlate(padded, 10, 0, defaults_.number(QString::fromLatin1(kOpacityKey)).value_or(kDefaultBarOpacity),
                          HUDPrefs::shared());
}

QWidget* QuickCompanionBar::conversationTrailer() {
    auto* trailer = new QWidget;
    trailer->setObjectName(QStringLiteral("conversationTrailer"));
    auto* col = new QVBoxLayout(trailer);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    OruThinking::Style style;
    style.size = 16;
    style.font = Font::brand(13, FontWeight::Regular);
    style.tint = Color::themeAccent().resolve(this);
    style.textColor = barInk(this, 0.76, 0.90);
    style.spacing = 15;
    auto* thinkingHolder = new QWidget;
    auto* th = new QHBoxLayout(thinkingHolder);
    th->setContentsMargins(15, 0, 15, 0);
    auto* thinking = new OruThinking(activeThread().activity(), activeThread().activityForm(), style);
    thinking->setObjectName(QStringLiteral("thinking"));
    th->addWidget(thinking);
    th->addStretch(1);
    col->addWidget(thinkingHolder);
    auto* noticeHolder = new QWidget;
    noticeHolder->setObjectName(QStringLiteral("trailerNotice"));
    auto* nh = new QVBoxLayout(noticeHolder);
    nh->setContentsMargins(12, 0, 12, 0);
    col->addWidget(noticeHolder);
    if (hooks_.companionStatus)
        if (QWidget* status = hooks_.companionStatus({QStringLiteral("setup"), QStringLiteral("chat")})) {
            auto* holder = new QWidget;
            auto* l = new QVBoxLayout(holder);
            l->setContentsMargins(15, 0, 15, 0);
            l->addWidget(status);
            col->addWidget(holder);
        }
    QPointer<QuickCompanionBar> self(this);
    QPointer<OruThread> thread(&activeThread());
    auto update = [self, thread, thinkingHolder, thinking, noticeHolder, nh] {
        if (!self || !thread) return;
        const bool thinks = thread->busy() && !thread->streamingReply();
        thinkingHolder->setVisible(thinks);
        thinking->setLabel(thread->activity());
        const std::optional<QString>& notice = thread->notice();
        const QString key = notice ? *notice + (self->isSuccessNotice(*notice) ? u'1' : u'0') : QString();
        if (noticeHolder->property("key").toString() != key) {
            noticeHolder->setProperty("key", key);
            clearLayout(nh);
            if (notice)
                nh->addWidget(noticeBanner(self->isSuccessNotice(*notice), *notice, [thread] {
                    if (thread) thread->clearNotice();
                }, self));
        }
        noticeHolder->setVisible(notice.has_value());
    };
    connect(&activeThread(), &OruThread::changed, trailer, update);
    update();
    return trailer;
}

void QuickCompanionBar::refreshFooter(const QuickBarState& s) {
    const bool label = !s.signedIn || s.pulse;
    oruLabel_->setVisible(label);
    keyHelpButton_->setVisible(!label);
    busySpinner_->setVisible(!label && palette_.busy());
    const QString hint = keyHint();
    if (keyHintLabel_->text() != hint) keyHintLabel_->setText(hint);
    keyHelpButton_->setToolTip(L10n::string(s.pane == QStringLiteral("search")
                                                ? QStringLiteral("Return searches. Esc goes back.")
                                                : QStringLiteral("Return sends. Shift+Return starts a new line.")));
    detachButton_->setVisible(ui_.cameraWidth().has_value());
    auto* pin = static_cast<PinToggle*>(pinToggle_);
    pin->setVisible(s.pulse);
    pin->setOn(ui_.pinned());
    pin->setToolTip(L10n::string(ui_.pinned() ? QStringLiteral("Pinned. Click to let this close when you click elsewhere.")
                                              : QStringLiteral("Keep this work visible when you click elsewhere")));
    const bool expanded = isExpanded(layout_.oru());
    expandButton_->setSymbol(expanded ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                      : QStringLiteral("arrow.up.left.and.arrow.down.right"));
    const QString help = L10n::string(expanded ? QStringLiteral("Restore window size") : QStringLiteral("Expand window"));
    expandButton_->setToolTip(help);
    expandButton_->setAccessibleName(help);
}

void QuickCompanionBar::reportHeights() {
    if (layout()) layout()->activate();
    const qreal whole = sizeHint().height();
    const qreal chrome = quickbar::chromeHeight(section_->isVisible() ? section_->sizeHint().height() : 0, ui_.cameraWidth());
    if (whole != heightSent_) {
        heightSent_ = whole;
        if (onHeight) onHeight(whole);
    }
    if (chrome != chromeHeight_) {
        chromeHeight_ = chrome;
        if (onChromeHeight) onChromeHeight(chrome);
    }
}

QSize QuickCompanionBar::sizeHint() const {
    return QSize(int(ui_.width()), layout() ? layout()->sizeHint().height() : 0);
}

// ---------------------------------------------------------------------------------------------
// Actions

void QuickCompanionBar::submit() {
    const QuickBarState s = barState();
    if (!quickbar::canSubmit(s)) return;
    if (s.closing || s.confirm) return;
    if (submitsToPalette(s)) {
        if (!s.attachmentsHaveContent() && s.hasHighlightedRow()) {
            const PaletteRow& row = palette_.rows()[s.highlighted];
            if (row.fill) {
                fillComposer(*row.fill);
                return;
            }
        }
        ui_.setHistory(false);
        if (hooks_.submitCommandBar) hooks_.submitCommandBar();
        return;
    }
    if (s.student) return;
    ui_.setHistory(false);
    service_.setPane(std::nullopt);
    if (hooks_.ask) hooks_.ask(std::nullopt);
}

void QuickCompanionBar::stopAnswer() {
    activeThread().stop();
    service_.thread().stop();
    focusComposer();
}

void QuickCompanionBar::chooseAttachments() {
    pickerRevision_ = service_.attachments().revision();
    ui_.setChoosingAttachments(true);
}

void QuickCompanionBar::openChooser() {
    if (findChild<QFileDialog*>(QStringLiteral("attachmentChooser"))) return;
    auto* dialog = new QFileDialog(window(), L10n::string(QStringLiteral("Attach images, PDF, CSV, Excel, or PowerPoint")));
    dialog->setObjectName(QStringLiteral("attachmentChooser"));
    dialog->setParent(this, dialog->windowFlags());
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(OruAttachment::allowedNameFilters());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
        const QList<QUrl> files = result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>{};
        ui_.setChoosingAttachments(false);
        chooserFinished(files, std::nullopt);
    });
    dialog->open();
}

void QuickCompanionBar::chooserFinished(const QList<QUrl>& files, const std::optional<QString>& failure) {
    OruAttachmentStore& store = service_.attachments();
    if (ui_.choosingAttachments()) ui_.setChoosingAttachments(false);
    if (pickerRevision_ != store.revision()) return;
    if (failure) store.setError(*failure);
    else if (!files.isEmpty()) spawn(&store, store.add(files, pickerRevision_), "chosen attachments");
    typing_ = true;
    focusComposer();
}

void QuickCompanionBar::buildKeyboardHelp(QWidget* parent) {
    // The canvas of the bar's own look (the window palette is the desktop's, light in dark mode).
    parent->setAutoFillBackground(true);
    QPalette background = parent->palette();
    background.setColor(QPalette::Window, Color::canvas().resolve(parent));
    parent->setPalette(background);
    parent->setFixedWidth(340);
    auto* col = new QVBoxLayout(parent);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(10);
    auto* first = barLabel(L10n::string(QStringLiteral("Return sends. Shift+Return starts a new line.")),
                           readingFont(parent, 12, FontWeight::Medium), Color::textPrimary().resolve(parent));
    first->setWordWrap(true);
    col->addWidget(first);
    for (const char* key : {"Try “task Call Acme tomorrow !high”, “msg #design shipping today”, “focus 45”, "
                            "“open pipeline”, “/find pricing”",
                            "⌘N starts a new chat. ⌘. stops an answer. Esc steps back one level, then closes."}) {
        auto* line = barLabel(L10n::string(QString::fromUtf8(key)), readingFont(parent, 12, FontWeight::Regular),
                              barInk(parent, 0.65, 0.82));
        line->setWordWrap(true);
        col->addWidget(line);
    }
}

void QuickCompanionBar::toggleDictation() {
    OruDictation& dictation = service_.dictation();
    if (dictation.phase() != OruDictation::Phase::idle) {
        dictation.finish();
        return;
    }
    const QUuid revision = service_.attachments().revision();
    const QString draft = service_.question();
    const QLocale locale(hooks_.spokenLanguage ? hooks_.spokenLanguage() : QLocale().name());
    QPointer<WorkspaceCompanion> companion(&service_);
    QTimer::singleShot(0, this, [companion, revision, draft, locale] {
        if (!companion || companion->attachments().revision() != revision) return;
        spawn(companion, companion->dictation().start(draft, locale, [companion](const QString& text) {
            if (companion) companion->setQuestion(text);
        }), "dictation");
    });
}

void QuickCompanionBar::fillComposer(const QString& text) {
    service_.setQuestion(text);
    focusComposer();
}

void QuickCompanionBar::chooseRow(const PaletteRow& row) {
    if (row.kind == PaletteRow::Kind::Hint) return;
    if (row.fill) {
        fillComposer(*row.fill);
        return;
    }
    if (hooks_.runPaletteRow) hooks_.runPaletteRow(row);
}

void QuickCompanionBar::openLink(const QString& link) {
    if (const std::optional<QUrl> app = service_.appURL(link)) {
        if (hooks_.openDeepLink) hooks_.openDeepLink(*app);
        return;
    }
    const QUrl url(link, QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
        link.startsWith(url.scheme() + u':'))
        openOruURL(url);
}

void QuickCompanionBar::hoverRow(int index, const QPoint& screenPointer) {
    if (screenPointer == restingPointer_) return;
    if (index < 0 || index >= palette_.rows().size()) return;
    hoveredRow_ = index;
    if (palette_.highlighted() != index) palette_.setHighlighted(index);
}

void QuickCompanionBar::scrollToHighlighted(bool skipWhenHovered) {
    const int index = palette_.highlighted();
    if (index < 0 || index >= palette_.rows().size()) return;
    if (skipWhenHovered && index == hoveredRow_) return;
    hoveredRow_ = -1;
    // Once the list has its new rows and height laid out.
    QPointer<QuickResultList> list(results_);
    QTimer::singleShot(0, results_, [list, index] {
        if (list) list->reveal(index);
    });
}

bool QuickCompanionBar::dropFiles(const QList<QUrl>& urls) {
    if (refusesDrop(barState())) return false;
    OruAttachmentStore& store = service_.attachments();
    spawn(&store, store.drop(urls, store.revision()), "dropped attachments");
    return true;
}

void QuickCompanionBar::escape() {
    if (ui_.onEscape) ui_.onEscape();
    else if (hooks_.dismiss) hooks_.dismiss();
}

void QuickCompanionBar::setDropActive(bool active) {
    if (dropActive_ == active) return;
    dropActive_ = active;
    refresh();
}

QString QuickCompanionBar::statusText() const {
    return statusRow_->isVisibleTo(this) ? statusLabel_->property("fullText").toString() : QString();
}

QStringList QuickCompanionBar::exampleChipTitles() const {
    QStringList titles;
    if (!chips_->isVisibleTo(this)) return titles;
    for (auto* chip : chips_->findChildren<QuickComposerActionChip*>()) titles << chip->title();
    return titles;
}

QWidget* QuickCompanionBar::findPiece(const QString& name) const {
    return findChild<QWidget*>(name);
}

// ---------------------------------------------------------------------------------------------
// Events

void QuickCompanionBar::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    setDropActive(true);
}

void QuickCompanionBar::dragLeaveEvent(QDragLeaveEvent*) {
    setDropActive(false);
}

void QuickCompanionBar::dropEvent(QDropEvent* event) {
    setDropActive(false);
    QList<QUrl> files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url;
    if (!files.isEmpty() && dropFiles(files)) event->acceptProposedAction();
    else event->ignore();
}

void QuickCompanionBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restyle();
    typing_ = true;
    resetPointer();
    refreshPalette();
    focusComposer();
}

void QuickCompanionBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (dropOverlay_->isVisible()) dropOverlay_->setGeometry(rect());
}

void QuickCompanionBar::paintEvent(QPaintEvent*) {
    restyle(); // an environment set on an ancestor after the bar was made
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    QColor fill = Color::canvas().resolve(this);
    fill.setAlphaF(glassDrawsOpaque(this) ? 1.0 : defaults_.number(QString::fromLatin1(kOpacityKey)).value_or(kDefaultBarOpacity));
    painter.fillPath(plate, fill);
    painter.setPen(QPen(barInk(this, 0.10, 0.36), 1));
    painter.drawPath(plate);
}

bool QuickCompanionBar::eventFilter(QObject* watched, QEvent* event) {
    // The help closed by the window system: the shared flag follows.
    if (watched == keyboardHelpPopup_ && event->type() == QEvent::Close && ui_.showingKeyboardHelp())
        ui_.setShowingKeyboardHelp(false);
    if (watched == confirmOverlay_ && event->type() == QEvent::ChildRemoved && !confirmOverlay_->request() &&
        ui_.confirm())
        ui_.setConfirm(std::nullopt);
    return QWidget::eventFilter(watched, event);
}

} // namespace pemmo
