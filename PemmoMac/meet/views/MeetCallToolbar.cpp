#include "meet/views/MeetCallToolbar.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

#include "meet/MeetController.h"
#include "meet/MeetEngine.h"
#include "meet/views/MeetDeviceMenu.h"
#include "meet/views/MeetNotesControl.h"
#include "meet/views/MeetReactions.h"
#include "meet/views/MeetStyle.h"
#include "ui/CallColors.h"
#include "ui/KitAccessibility.h"
#include "ui/RoundControl.h"
#include "ui/SymbolIcon.h"
#include "ui/Tokens.h"

namespace pemmo {

using namespace meetui;

namespace {

constexpr qreal kControl = 44;

// More's face: the ellipsis in a faint disc with the accent wash as its edge.
class MoreFace final : public QWidget {
public:
    explicit MoreFace(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(44, 44);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        icon_ = new SymbolIcon(QStringLiteral("ellipsis"), 17, FontWeight::Medium, this);
        const QSize s = icon_->sizeHint();
        icon_->setGeometry(QRect(QPoint((44 - s.width()) / 2, (44 - s.height()) / 2), s));
    }

    QSize sizeHint() const override { return QSize(44, 44); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(Color::ink().opacity(0.08).resolve(this));
        p.setPen(QPen(Color::callWashColor().resolve(this), 1));
        p.drawEllipse(disc);
        icon_->setForeground(Ink::primary);
    }

private:
    SymbolIcon* icon_;
};

// Leave's face: the receiver and "Leave" in white on the call red.
class LeaveFace final : public QWidget {
public:
    explicit LeaveFace(QWidget* parent = nullptr) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(18, 0, 18, 0);
        row->setSpacing(7);
        auto* icon = new SymbolIcon(QStringLiteral("phone.down.fill"), 14, FontWeight::Semibold, this);
        icon->setForeground(Qt::white);
        row->addWidget(icon);
        row->addWidget(meetui::text(L10n::tr("Leave"), 14, FontWeight::Medium, Ink::white, this));
        setFixedHeight(44);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 22, 22);
        p.fillPath(path, Color::callRedColor());
    }
};

void setHelp(RoundControl* control, const QString& help, const QString& keys) {
    control->setToolTip(RoundControl::tooltipFor(help, keys));
    KitAccessibility::setName(control, help);
}

} // namespace

bool MeetCallView::screenShareDisabled(const MeetState& state) {
    // Someone else presents; an absent `me` counts as someone else.
    return state.presenterUserId && (!state.me || *state.me != *state.presenterUserId);
}

QString MeetCallToolbar::keysText(int key) {
    return QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key(key))).toString(QKeySequence::NativeText);
}

MeetCallToolbar::MeetCallToolbar(MeetController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("callToolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const auto state = [this]() -> const MeetState& { return controller_.engine().state(); };
    const auto group = [&](RoundControl* control, MeetDeviceMenu* menu) {
        auto* box = new QWidget(this);
        auto* g = new QHBoxLayout(box);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(2);
        control->setParent(box);
        menu->setParent(box);
        g->addWidget(control);
        g->addWidget(menu);
        row->addWidget(box);
    };
    const auto sender = [this](const QString& action, const QVariantMap& args) { send(action, args); };

    mic_ = new RoundControl(QStringLiteral("mic.fill"), L10n::tr("Mute"), {}, kControl, keysText(Qt::Key_M),
                            [this, state] { send(QStringLiteral("mute"), {{QStringLiteral("value"), !state().muted}}); });
    mic_->setObjectName(QStringLiteral("mic"));
    micMenu_ = new MeetDeviceMenu(QStringLiteral("set_mic"), L10n::tr("Choose a microphone"), sender);
    group(mic_, micMenu_);
    camera_ = new RoundControl(QStringLiteral("video.slash.fill"), L10n::tr("Turn camera on"), {}, kControl, keysText(Qt::Key_E),
                               [this, state] { send(QStringLiteral("camera"), {{QStringLiteral("value"), !state().cameraOn}}); });
    camera_->setObjectName(QStringLiteral("camera"));
    cameraMenu_ = new MeetDeviceMenu(QStringLiteral("set_camera"), L10n::tr("Choose a camera"), sender);
    group(camera_, cameraMenu_);
    screen_ = new RoundControl(QStringLiteral("rectangle.on.rectangle"), L10n::tr("Share your screen"), {}, kControl,
                               keysText(Qt::Key_S),
                               [this, state] { send(QStringLiteral("screen"), {{QStringLiteral("value"), !state().screenOn}}); }, this);
    screen_->setObjectName(QStringLiteral("screen"));
    row->addWidget(screen_);
    hand_ = new RoundControl(QStringLiteral("hand.raised.fill"), L10n::tr("Raise hand"), {}, kControl, QString(),
                             [this] { send(QStringLiteral("hand")); }, this);
    hand_->setObjectName(QStringLiteral("hand"));
    row->addWidget(hand_);
    react_ = new RoundControl(QStringLiteral("face.smiling"), L10n::tr("React"), {}, kControl, QString(), [this] {
        if (onToggleReactions) onToggleReactions();
    }, this);
    react_->setObjectName(QStringLiteral("react"));
    row->addWidget(react_);
    captions_ = new RoundControl(QStringLiteral("captions.bubble"), L10n::tr("Show captions"), {}, kControl, QString(), [this] {
        if (onToggleCaptions) onToggleCaptions();
    }, this);
    captions_->setObjectName(QStringLiteral("captions"));
    row->addWidget(captions_);
    notes_ = new MeetNotesControl([this](const QVariantMap& args) { send(QStringLiteral("notes"), args); }, this);
    row->addWidget(notes_);
    more_ = new PemmoButton([] {}, new MoreFace(), this);
    more_->setObjectName(QStringLiteral("more"));
    more_->setToolTip(L10n::tr("More"));
    KitAccessibility::setName(more_, L10n::tr("More"));
    more_->action = [this] {
        if (openMore_) openMore_->close();
        QMenu* menu = makeMoreMenu(this);
        openMore_ = menu;
        connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
        menu->popup(more_->mapToGlobal(QPoint(0, -menu->sizeHint().height())));
    };
    row->addWidget(more_);
    row->addStretch(1);
    row->addSpacing(4);
    leave_ = new PemmoButton([this] { controller_.confirmLeave(false, [] {}); }, new LeaveFace(), this);
    leave_->setObjectName(QStringLiteral("leave"));
    leave_->setToolTip(L10n::tr("Leave the Meet") + QStringLiteral(" (") + keysText(Qt::Key_L) + u')');
    KitAccessibility::setName(leave_, L10n::tr("Leave the Meet"));
    row->addWidget(leave_);

    // Meet-window shortcuts: each acts as a click, which a disabled control ignores.
    const auto shortcut = [this](int key, PemmoButton* button) {
        auto* s = new QShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key(key))), this);
        s->setContext(Qt::WindowShortcut);
        s->setObjectName(QStringLiteral("shortcut-") + QKeySequence(key).toString());
        connect(s, &QShortcut::activated, button, [button] {
            if (button->isEnabled() && button->isVisible()) button->click();
        });
    };
    shortcut(Qt::Key_M, mic_);
    shortcut(Qt::Key_E, camera_);
    shortcut(Qt::Key_S, screen_);
    shortcut(Qt::Key_L, leave_);
    restyle(this);
}

void MeetCallToolbar::send(const QString& action, const QVariantMap& args) {
    controller_.engine().send(action, args);
}

void MeetCallToolbar::apply(const MeetState& state, std::optional<MeetCallView::Rail> rail, bool showReactions, bool compact) {
    compact_ = compact;
    if (auto* row = qobject_cast<QHBoxLayout*>(layout())) row->setSpacing(compact ? 8 : 10);

    mic_->setSymbol(state.muted ? QStringLiteral("mic.slash.fill") : QStringLiteral("mic.fill"));
    setHelp(mic_, state.muted ? L10n::tr("Unmute") : L10n::tr("Mute"), keysText(Qt::Key_M));
    mic_->setFlags({.off = state.muted});
    micMenu_->apply(state.mics, state.selectedMic);

    camera_->setSymbol(state.cameraOn ? QStringLiteral("video.fill") : QStringLiteral("video.slash.fill"));
    setHelp(camera_, state.cameraOn ? L10n::tr("Turn camera off") : L10n::tr("Turn camera on"), keysText(Qt::Key_E));
    // With video not allowed the camera can still be turned off, never on.
    camera_->setFlags({.off = !state.cameraOn, .disabled = !state.videoAllowed && !state.cameraOn});
    cameraMenu_->apply(state.cameras, state.selectedCamera);

    screen_->setSymbol(state.screenOn ? QStringLiteral("rectangle.on.rectangle.slash") : QStringLiteral("rectangle.on.rectangle"));
    setHelp(screen_, state.screenOn ? L10n::tr("Stop sharing") : L10n::tr("Share your screen"), keysText(Qt::Key_S));
    screen_->setFlags({.on = state.screenOn, .disabled = MeetCallView::screenShareDisabled(state)});

    hand_->setVisible(!compact);
    setHelp(hand_, state.handRaised ? L10n::tr("Lower hand") : L10n::tr("Raise hand"), QString());
    hand_->setFlags({.warn = state.handRaised});
    react_->setVisible(!compact);
    react_->setFlags({.on = showReactions});

    const bool captionsOpen = rail == MeetCallView::Rail::captions;
    setHelp(captions_, captionsOpen ? L10n::tr("Hide captions") : L10n::tr("Show captions"), QString());
    captions_->setFlags({.on = captionsOpen});

    notes_->apply(state.notes);
}

QMenu* MeetCallToolbar::makeMoreMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("moreMenu"));
    MeetMoreMenu::Hooks hooks;
    hooks.send = [this](const QString& action, const QVariantMap& args) { controller_.engine().send(action, args); };
    hooks.openChat = controller_.onOpenChat;
    hooks.openURL = [this](const QUrl& url) {
        if (controller_.engine().openURL) controller_.engine().openURL(url);
    };
    MeetMoreMenu::fill(*menu, controller_.engine().state(), controller_.shareURL(), compact_, hooks);
    return menu;
}

} // namespace pemmo
