#include "meet/views/MeetCallTools.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "meet/views/MeetStyle.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/SymbolIcon.h"
#include "ui/Tokens.h"
#include "ui/LiteralText.h"

namespace pemmo {

using namespace meetui;

namespace {

// A symbol in a fixed frame on a capsule: accent-filled when on, else a faint fill (a toggle also
// keeps a thin edge while off). Coloured at paint time, so it follows the appearance.
class ToolFace final : public QWidget {
public:
    ToolFace(const QString& symbol, QSize size, bool edged, QWidget* parent = nullptr) : QWidget(parent), edged_(edged) {
        setFixedSize(size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        icon_ = new SymbolIcon(symbol, 12, FontWeight::Medium, this);
        const QSize s = icon_->sizeHint();
        icon_->setGeometry(QRect(QPoint((size.width() - s.width()) / 2, (size.height() - s.height()) / 2), s));
    }
    QSize sizeHint() const override { return minimumSize(); }
    void setOn(bool on) {
        if (on_ == on) return;
        on_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        if (on_) {
            p.fillPath(path, accentPrimary());
        } else if (edged_) {
            p.fillPath(path, Color::ink().opacity(0.08).resolve(this));
            p.setPen(QPen(tinted()(this), 1));
            p.drawPath(path);
        }
        // A segment writes in the secondary ink when off, a toggle in the primary one.
        icon_->setForeground(on_ ? onAccent() : inkColor(edged_ ? Ink::primary : Ink::secondary, this));
    }

private:
    SymbolIcon* icon_;
    bool edged_;
    bool on_ = false;
};

ToolFace* faceOf(PemmoButton* button) {
    return static_cast<ToolFace*>(button->label());
}

} // namespace

MeetCallTools::MeetCallTools(Send send, std::function<const MeetState&()> state, QWidget* parent)
    : QWidget(parent), send_(std::move(send)), state_(std::move(state)) {
    setObjectName(QStringLiteral("meetingTools"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);

    wide_ = new QWidget(this);
    auto* row = new QHBoxLayout(wide_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* segments = new Plate(-1, inkAt(0.08), {}, wide_);
    auto* seg = new QHBoxLayout(segments);
    seg->setContentsMargins(0, 0, 0, 0);
    seg->setSpacing(0);
    const auto segment = [&](const char* symbol, const char* help, const char* mode) {
        auto* button = new PemmoButton([this, mode] { send_(QStringLiteral("view_mode"), {{QStringLiteral("value"), QString::fromUtf8(mode)}}); },
                                       new ToolFace(QString::fromUtf8(symbol), QSize(30, 28), false), segments);
        button->setObjectName(QString::fromUtf8(mode));
        button->setFixedSize(30, 28);
        button->setToolTip(L10n::tr(help));
        KitAccessibility::setName(button, L10n::tr(help));
        seg->addWidget(button);
        return button;
    };
    grid_ = segment("square.grid.2x2", "Grid view", "grid");
    speaker_ = segment("person.crop.rectangle", "Speaker view", "speaker");
    row->addWidget(segments);
    const auto toggleButton = [&](const char* symbol, const char* name, const QString& action, bool MeetState::*field) {
        auto* button = new PemmoButton([this, action, field] { toggle(action, field); },
                                       new ToolFace(QString::fromUtf8(symbol), QSize(32, 28), true), wide_);
        button->setObjectName(QString::fromUtf8(name));
        button->setFixedSize(32, 28);
        row->addWidget(button);
        return button;
    };
    insights_ = toggleButton("waveform", "insights", QStringLiteral("insights"), &MeetState::insightsOpen);
    chat_ = toggleButton("bubble.left.and.bubble.right", "chat", QStringLiteral("chat"), &MeetState::chatOpen);
    whiteboard_ = toggleButton("pencil.and.outline", "whiteboard", QStringLiteral("whiteboard"), &MeetState::whiteboardOpen);
    outer->addWidget(wide_);

    auto* menuLabel = new QWidget();
    auto* ml = new QHBoxLayout(menuLabel);
    ml->setContentsMargins(4, 2, 4, 2);
    ml->setSpacing(5);
    auto* menuIcon = new SymbolIcon(QStringLiteral("square.grid.2x2"), 12, FontWeight::Medium, menuLabel);
    ml->addWidget(menuIcon);
    ml->addWidget(meetui::text(L10n::tr("Meeting tools"), 12, FontWeight::Medium, Ink::primary, menuLabel));
    menuButton_ = new PemmoButton([] {}, menuLabel, this);
    menuButton_->setObjectName(QStringLiteral("toolsMenu"));
    menuButton_->action = [this] {
        if (open_) open_->close();
        QMenu* menu = makeMenu(this);
        open_ = menu;
        connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
        menu->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
    };
    outer->addWidget(menuButton_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    restyle(this);
    apply(MeetState(), false);
}

void MeetCallTools::toggle(const QString& action, bool MeetState::*field) {
    // The state of the moment, not the one drawn: a press always asks for the opposite of the
    // last report.
    send_(action, {{QStringLiteral("value"), !(state_().*field)}});
}

void MeetCallTools::apply(const MeetState& state, bool compact) {
    compact_ = compact;
    wide_->setVisible(!compact);
    menuButton_->setVisible(compact);
    const bool speaker = state.viewMode == QLatin1String("speaker");
    faceOf(grid_)->setOn(!speaker);
    faceOf(speaker_)->setOn(speaker);
    grid_->setProperty("selected", !speaker);
    speaker_->setProperty("selected", speaker);
    const auto setToggle = [](PemmoButton* button, bool on, const char* offHelp, const char* onHelp) {
        faceOf(button)->setOn(on);
        button->setProperty("selected", on);
        const QString help = L10n::tr(on ? onHelp : offHelp);
        button->setToolTip(help);
        KitAccessibility::setName(button, help);
    };
    setToggle(insights_, state.insightsOpen, "Oru insights", "Hide Oru insights");
    setToggle(chat_, state.chatOpen, "Chat in the Meet", "Hide chat");
    setToggle(whiteboard_, state.whiteboardOpen, "Whiteboard", "Hide whiteboard");
}

void MeetCallTools::fillMenu(QMenu& menu, const MeetState& state, const Send& send) {
    const auto item = [&](const QString& title, const QString& action, QVariant value) {
        QObject::connect(menu.addAction(literalText(title)), &QAction::triggered, &menu,
                         [send, action, value] { send(action, {{QStringLiteral("value"), value}}); });
    };
    item(L10n::tr("Grid view"), QStringLiteral("view_mode"), QStringLiteral("grid"));
    item(L10n::tr("Speaker view"), QStringLiteral("view_mode"), QStringLiteral("speaker"));
    menu.addSeparator();
    item(state.insightsOpen ? L10n::tr("Hide Oru insights") : L10n::tr("Show Oru insights"), QStringLiteral("insights"),
         !state.insightsOpen);
    item(state.chatOpen ? L10n::tr("Hide chat") : L10n::tr("Open chat"), QStringLiteral("chat"), !state.chatOpen);
    item(state.whiteboardOpen ? L10n::tr("Hide whiteboard") : L10n::tr("Open whiteboard"), QStringLiteral("whiteboard"),
         !state.whiteboardOpen);
}

QMenu* MeetCallTools::makeMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("toolsMenuItems"));
    fillMenu(*menu, state_(), send_);
    return menu;
}

} // namespace pemmo
