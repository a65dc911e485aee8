#include "meet/views/MeetPeopleRail.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "ui/KitAccessibility.h"
#include "ui/PlainToolTip.h"
#include "meet/MeetController.h"
#include "meet/MeetEngine.h"
#include "meet/views/MeetStyle.h"
#include "ui/AccentButton.h"
#include "ui/Avatar.h"
#include "ui/CallColors.h"
#include "ui/Chip.h"
#include "ui/ClearScrollArea.h"
#include "ui/PemmoButton.h"
#include "ui/SymbolIcon.h"
#include "ui/Tokens.h"
#include "ui/LiteralText.h"

namespace pemmo {

using namespace meetui;

struct MeetPeopleRail::RowModel {
    MeetParticipant participant;
    bool isMe = false;
    bool isHost = false;
    bool pinned = false;
    bool hasMenu = false;
    bool userIsHost = false;
    bool operator==(const RowModel&) const = default;
};

namespace {

bool handUp(const MeetParticipant& p) {
    return p.handRaisedAt && !p.handRaisedAt->isEmpty();
}

// The avatar with its speaking ring and, while muted, the small red badge at its corner.
class PersonFace final : public QWidget {
public:
    PersonFace(const MeetParticipant& p, QWidget* parent) : QWidget(parent), speaking_(p.speaking), muted_(p.muted) {
        setFixedSize(34, 34);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* avatar = new Avatar(p.name, p.profileImage, 30, this);
        avatar->setGeometry(0, 0, 30, 30);
        if (muted_) {
            auto* badge = new Plate(-1, fixed(Color::callRedColor()), {}, this);
            auto* b = new QHBoxLayout(badge);
            b->setContentsMargins(3, 3, 3, 3);
            auto* icon = new SymbolIcon(QStringLiteral("mic.slash.fill"), 8, FontWeight::Semibold, badge);
            icon->setForeground(Qt::white);
            b->addWidget(icon);
            const QSize s = badge->sizeHint();
            // On the avatar's bottom-trailing corner, moved 3 px right and down.
            badge->setGeometry(30 - s.width() + 3 + 1, 30 - s.height() + 3 + 1, s.width(), s.height());
            badge->setObjectName(QStringLiteral("mutedBadge"));
        }
    }

private:
    bool speaking_;
    bool muted_;
};

// The speaking ring, laid over the avatar.
class SpeakingRing final : public QWidget {
public:
    explicit SpeakingRing(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 30, 30);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Color::success().resolve(this), 2));
        p.drawEllipse(QRectF(1, 1, 28, 28));
    }
};

QWidget* symbolLabel(const QString& symbol, const QString& text, Ink ink, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    auto* icon = new SymbolIcon(symbol, 10, FontWeight::Regular, box);
    icon->setForeground(ink);
    row->addWidget(icon);
    if (!text.isEmpty()) row->addWidget(meetui::text(text, 11, FontWeight::Regular, ink, box));
    return box;
}

QWidget* railDivider(QWidget* parent) {
    auto* line = new Plate(0, tinted(), {}, parent);
    line->setFixedHeight(1);
    return line;
}

} // namespace

// ---- Decisions

QList<MeetParticipant> MeetPeopleRail::mainList(const MeetState& state) {
    QList<MeetParticipant> list;
    for (const MeetParticipant& p : state.participants)
        if (!handUp(p)) list << p;
    return list;
}

std::optional<QString> MeetPeopleRail::qualityText(const std::optional<QString>& quality) {
    if (!quality || *quality == QLatin1String("good")) return std::nullopt;
    if (*quality == QLatin1String("poor")) return L10n::tr("Poor connection");
    return L10n::tr("Fair connection");
}

bool MeetPeopleRail::showsMuteEveryone(const MeetState& state) {
    if (!state.isHost) return false;
    int peers = 0;
    for (const MeetParticipant& p : state.participants)
        if (!state.me || p.userId != *state.me) ++peers;
    return peers >= 2;
}

QString MeetPeopleRail::departuresLine(const QList<QString>& left) {
    QStringList parts;
    for (const QString& name : left) parts << L10n::format(L10n::tr("%@ left"), {name});
    return parts.join(QStringLiteral(" · "));
}

QString MeetPeopleRail::declinedLine(const QList<QString>& declined) {
    QStringList parts;
    for (const QString& name : declined) parts << L10n::format(L10n::tr("%@ can't join right now"), {name});
    return parts.join(QStringLiteral(" · "));
}

// ---- View

MeetPeopleRail::MeetPeopleRail(MeetController& controller, std::function<void()> onInvite, std::function<void()> onClose,
                               QWidget* parent)
    : MeetRailCard(parent), controller_(controller), onInvite_(std::move(onInvite)) {
    setObjectName(QStringLiteral("peopleRail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new MeetRailHeader(QString(), std::move(onClose), this);
    column->addWidget(header_);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("railContent"));
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);

    // Waiting room.
    waiting_ = new Plate(12, [](const QWidget* w) { return Color::warning().opacity(0.08).resolve(w); }, {}, content);
    waiting_->setObjectName(QStringLiteral("waitingRoom"));
    auto* wl = new QVBoxLayout(waiting_);
    wl->setContentsMargins(10, 10, 10, 10);
    wl->setSpacing(6);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(4);
    auto* door = new SymbolIcon(QStringLiteral("door.left.hand.open"), 11, FontWeight::Medium, waiting_);
    door->setForeground(Ink::warning);
    titleRow->addWidget(door);
    waitingTitle_ = meetui::text(QString(), 11, FontWeight::Medium, Ink::warning, waiting_);
    titleRow->addWidget(waitingTitle_);
    titleRow->addStretch(1);
    admitAll_ = new PemmoButton([this] { admitAll(); }, meetui::text(L10n::tr("Admit all"), 11, FontWeight::Medium, Ink::warning),
                                waiting_);
    admitAll_->setObjectName(QStringLiteral("admitAll"));
    titleRow->addWidget(admitAll_);
    wl->addLayout(titleRow);
    waitingRows_ = new QVBoxLayout();
    waitingRows_->setSpacing(6);
    wl->addLayout(waitingRows_);
    stack->addWidget(waiting_);

    handsTitle_ = meetui::text(L10n::tr("Hands up").toUpper(), 11, FontWeight::Medium, Ink::warning, content);
    handsTitle_->setObjectName(QStringLiteral("handsUp"));
    stack->addWidget(handsTitle_);
    handsBox_ = new QVBoxLayout();
    handsBox_->setSpacing(8);
    stack->addLayout(handsBox_);
    handsDivider_ = railDivider(content);
    stack->addWidget(handsDivider_);
    mainBox_ = new QVBoxLayout();
    mainBox_->setSpacing(8);
    stack->addLayout(mainBox_);

    departures_ = meetui::text(QString(), 11, FontWeight::Regular, Ink::muted, content);
    departures_->setObjectName(QStringLiteral("departures"));
    departures_->setWordWrap(true);
    stack->addWidget(departures_);
    declined_ = meetui::text(QString(), 11, FontWeight::Regular, Ink::warning, content);
    declined_->setObjectName(QStringLiteral("declined"));
    declined_->setWordWrap(true);
    stack->addWidget(declined_);

    auto* inviteLabel = new QWidget();
    auto* il = new QHBoxLayout(inviteLabel);
    il->setContentsMargins(0, 0, 0, 0);
    il->setSpacing(5);
    auto* plus = new SymbolIcon(QStringLiteral("person.badge.plus"), 12, FontWeight::Medium, inviteLabel);
    plus->setForeground(Ink::accent);
    il->addWidget(plus);
    il->addWidget(meetui::text(L10n::tr("Invite teammates"), 12, FontWeight::Medium, Ink::accent, inviteLabel));
    il->addStretch(1);
    stack->addSpacing(6);
    invite_ = new PemmoButton([this] {
        if (onInvite_) onInvite_();
    }, inviteLabel, content);
    invite_->setObjectName(QStringLiteral("inviteTeammates"));
    stack->addWidget(invite_, 0, Qt::AlignLeft);
    muteAll_ = new PemmoButton([this] { controller_.confirmMuteEveryone(); },
                               meetui::text(L10n::tr("Mute everyone"), 12, FontWeight::Regular, Ink::secondary), content);
    muteAll_->setObjectName(QStringLiteral("muteEveryone"));
    stack->addWidget(muteAll_, 0, Qt::AlignLeft);
    stack->addStretch(1);

    scroll_->setWidget(content);
    // Transparent over the card.
    clearBackground(*scroll_);
    column->addWidget(scroll_, 1);
    restyle(this);
    rebuildWaiting({});
    apply(controller_.engine().state());
}

MeetPeopleRail::~MeetPeopleRail() = default;

void MeetPeopleRail::send(const QString& action, const QVariant& value) {
    controller_.engine().send(action, QVariantMap{{QStringLiteral("value"), value}});
}

void MeetPeopleRail::admitAll() {
    for (const MeetWaiting& guest : state_.waiting) send(QStringLiteral("admit"), guest.guestId);
}

void MeetPeopleRail::togglePin(const MeetParticipant& participant) {
    const bool pinned = state_.pinnedUserId && *state_.pinnedUserId == participant.userId;
    send(QStringLiteral("pin"), pinned ? QVariant::fromValue(nullptr) : QVariant(participant.userId));
}

void MeetPeopleRail::apply(const MeetState& state) {
    state_ = state;
    header_->setTitle(L10n::format(L10n::tr("People · %lld"), {QString::number(state.participants.size())}));
    if (state.waiting != shownWaiting_) rebuildWaiting(state.waiting);

    const QList<MeetParticipant> hands = state.raisedHands();
    const QList<MeetParticipant> rest = mainList(state);
    handsTitle_->setVisible(!hands.isEmpty());
    handsDivider_->setVisible(!hands.isEmpty());

    // Rows whose person and standing did not change are kept as they are.
    const auto modelFor = [&](const MeetParticipant& p) {
        RowModel m;
        m.participant = p;
        m.isMe = state.me && *state.me == p.userId;
        m.isHost = state.hostUserId && *state.hostUserId == p.userId;
        m.pinned = state.pinnedUserId && *state.pinnedUserId == p.userId;
        m.hasMenu = !m.isMe;
        m.userIsHost = state.isHost;
        return m;
    };
    const auto take = [](QVBoxLayout* box) {
        while (QLayoutItem* item = box->takeAt(0)) delete item;
    };
    take(handsBox_);
    take(mainBox_);
    QHash<QString, QWidget*> kept;
    QHash<QString, std::shared_ptr<RowModel>> keptModels;
    const auto place = [&](const MeetParticipant& p, QVBoxLayout* box) {
        if (kept.contains(p.userId)) return; // a repeated id is listed once
        RowModel model = modelFor(p);
        QWidget* row = rows_.take(p.userId);
        std::shared_ptr<RowModel> old = models_.take(p.userId);
        if (!row || !old || !(*old == model)) {
            delete row;
            row = makeRow(model);
            old = std::make_shared<RowModel>(model);
        }
        box->addWidget(row);
        row->show();
        kept.insert(p.userId, row);
        keptModels.insert(p.userId, old);
    };
    for (const MeetParticipant& p : hands) place(p, handsBox_);
    for (const MeetParticipant& p : rest) place(p, mainBox_);
    qDeleteAll(rows_);
    rows_ = kept;
    models_ = keptModels;

    const QString gone = departuresLine(state.left);
    departures_->setVisible(!gone.isEmpty());
    departures_->setText(gone);
    const QString refused = declinedLine(state.declined);
    declined_->setVisible(!refused.isEmpty());
    declined_->setText(refused);
    muteAll_->setVisible(showsMuteEveryone(state));
}

void MeetPeopleRail::rebuildWaiting(const QList<MeetWaiting>& waiting) {
    shownWaiting_ = waiting;
    clearLayout(waitingRows_);
    waiting_->setVisible(!waiting.isEmpty());
    waitingTitle_->setText(L10n::format(L10n::tr("Waiting room · %lld"), {QString::number(waiting.size())}).toUpper());
    admitAll_->setVisible(waiting.size() >= 2);
    for (const MeetWaiting& guest : waiting) {
        auto* row = new QWidget(waiting_);
        row->setObjectName(QStringLiteral("waitingGuest"));
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(8);
        r->addWidget(new Avatar(guest.name, std::nullopt, 26, row));
        auto* names = new QVBoxLayout();
        names->setSpacing(1);
        QLabel* name = meetui::text(guest.name, 13, FontWeight::Medium, Ink::primary, row);
        name->setObjectName(QStringLiteral("guestName"));
        names->addWidget(name);
        names->addWidget(meetui::text(L10n::tr("wants to join"), 11, FontWeight::Regular, Ink::secondary, row));
        r->addLayout(names);
        r->addStretch(1);
        auto* admit = new AccentButton(L10n::tr("Admit"), std::nullopt, false, true, false, false,
                                       [this, id = guest.guestId] { send(QStringLiteral("admit"), id); }, row);
        admit->setObjectName(QStringLiteral("admit"));
        r->addWidget(admit);
        auto* deny = new PemmoButton([this, id = guest.guestId] { send(QStringLiteral("deny"), id); },
                                     meetui::text(L10n::tr("Deny"), 12, FontWeight::Medium, Ink::secondary), row);
        deny->setObjectName(QStringLiteral("deny"));
        r->addWidget(deny);
        waitingRows_->addWidget(row);
    }
    waitingRows_->addWidget(railDivider(waiting_));
    restyle(waiting_);
}

QList<PemmoButton*> MeetPeopleRail::admitButtons() const {
    return waiting_->findChildren<PemmoButton*>(QStringLiteral("admit"));
}

QList<PemmoButton*> MeetPeopleRail::denyButtons() const {
    return waiting_->findChildren<PemmoButton*>(QStringLiteral("deny"));
}

QStringList MeetPeopleRail::rowOrder() const {
    QStringList order;
    for (QVBoxLayout* box : {handsBox_, mainBox_})
        for (int i = 0; i < box->count(); ++i)
            if (QWidget* w = box->itemAt(i)->widget()) order << w->property("userId").toString();
    return order;
}

QWidget* MeetPeopleRail::makeRow(const RowModel& model) {
    const MeetParticipant& p = model.participant;
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("participant"));
    row->setProperty("userId", p.userId);
    auto* r = new QHBoxLayout(row);
    r->setContentsMargins(0, 3, 0, 3);
    r->setSpacing(9);
    auto* face = new PersonFace(p, row);
    if (p.speaking) new SpeakingRing(face);
    r->addWidget(face, 0, Qt::AlignVCenter);

    auto* lines = new QVBoxLayout();
    lines->setSpacing(1);
    auto* nameLine = new QHBoxLayout();
    nameLine->setSpacing(5);
    QLabel* name = meetui::text(model.isMe ? L10n::tr("You") : p.name, 13, FontWeight::Medium, Ink::primary, row);
    name->setObjectName(QStringLiteral("name"));
    nameLine->addWidget(name);
    if (model.isHost) {
        auto* chip = new Chip(L10n::tr("Host"), Color::info(), std::nullopt, row);
        chip->setObjectName(QStringLiteral("hostChip"));
        nameLine->addWidget(chip);
    }
    if (p.guest) {
        auto* chip = new Chip(L10n::tr("Guest"), Color::warning(), std::nullopt, row);
        chip->setObjectName(QStringLiteral("guestChip"));
        nameLine->addWidget(chip);
    }
    nameLine->addStretch(1);
    lines->addLayout(nameLine);

    auto* status = new QHBoxLayout();
    status->setSpacing(6);
    bool anyStatus = false;
    if (handUp(p)) {
        auto* hand = symbolLabel(QStringLiteral("hand.raised.fill"), L10n::tr("Hand up"), Ink::warning, row);
        hand->setObjectName(QStringLiteral("handUp"));
        status->addWidget(hand);
        anyStatus = true;
    }
    if (p.video) status->addWidget(symbolLabel(QStringLiteral("video.fill"), QString(), Ink::secondary, row)), anyStatus = true;
    if (p.screen) status->addWidget(symbolLabel(QStringLiteral("rectangle.on.rectangle"), QString(), Ink::secondary, row)), anyStatus = true;
    if (p.reconnecting) {
        status->addWidget(meetui::text(L10n::tr("Reconnecting…"), 11, FontWeight::Regular, Ink::warning, row));
        anyStatus = true;
    }
    if (const auto quality = qualityText(p.quality)) {
        QLabel* q = meetui::text(*quality, 11, FontWeight::Regular, Ink::secondary, row);
        q->setObjectName(QStringLiteral("quality"));
        status->addWidget(q);
        anyStatus = true;
    }
    status->addStretch(1);
    if (anyStatus) lines->addLayout(status);
    else delete status;
    r->addLayout(lines, 1);

    if (model.hasMenu) {
        auto* dots = new QWidget();
        dots->setFixedSize(28, 28);
        auto* icon = new SymbolIcon(QStringLiteral("ellipsis"), 12, FontWeight::Medium, dots);
        icon->setForeground(Ink::secondary);
        const QSize s = icon->sizeHint();
        icon->setGeometry((28 - s.width()) / 2, (28 - s.height()) / 2, s.width(), s.height());
        auto* menu = new PemmoButton([] {}, dots, row);
        menu->setObjectName(QStringLiteral("actions"));
        const QString help = L10n::format(L10n::tr("Actions for %@"), {p.name});
        setPlainToolTip(menu, help);
        KitAccessibility::setName(menu, help);
        menu->action = [this, menu, id = p.userId] {
            if (openMenu_) openMenu_->close();
            QMenu* m = makeActionsMenu(id, this);
            if (!m) return;
            openMenu_ = m;
            connect(m, &QMenu::aboutToHide, m, &QObject::deleteLater);
            m->popup(menu->mapToGlobal(QPoint(0, menu->height())));
        };
        r->addWidget(menu, 0, Qt::AlignVCenter);
    }
    restyle(row);
    return row;
}

QMenu* MeetPeopleRail::makeActionsMenu(const QString& userId, QWidget* parent) {
    const auto model = models_.value(userId);
    if (!model || !model->hasMenu) return nullptr;
    const MeetParticipant p = model->participant;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("participantActions"));
    QObject::connect(menu->addAction(literalText(model->pinned ? L10n::tr("Unpin") : L10n::tr("Pin"))), &QAction::triggered, menu,
                     [this, p] { togglePin(p); });
    if (!p.guest)
        QObject::connect(menu->addAction(literalText(L10n::tr("Ask to mute"))), &QAction::triggered, menu,
                         [this, id = p.userId] { send(QStringLiteral("mute_participant"), id); });
    if (handUp(p))
        QObject::connect(menu->addAction(literalText(L10n::tr("Lower hand"))), &QAction::triggered, menu,
                         [this, id = p.userId] { send(QStringLiteral("lower_hands"), id); });
    if (model->userIsHost) {
        menu->addSeparator();
        QObject::connect(menu->addAction(literalText(L10n::tr("Remove from the Meet"))), &QAction::triggered, menu,
                         [this, p] { controller_.confirmRemove(p); });
    }
    return menu;
}

} // namespace pemmo
