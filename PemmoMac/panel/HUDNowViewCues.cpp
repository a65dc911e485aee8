// The Now tab's cues: the focused level (one card at a time, the banner that brings an important
// cue forward, the link to every insight), the cue card of the active item with its per-kind
// body and actions, and the list of cues waiting.
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>

#include "insights/BattleCardMatcher.h"
#include "foundation/L10n.h"
#include "panel/HUDNowView.h"
#include "panel/HUDNowViewParts.h"
#include "panel/NowTabRules.h"
#include "panel/PanelStyle.h"
#include "ui/AccentButton.h"
#include "ui/Glass.h"
#include "ui/HUDAccentCard.h"
#include "ui/HUDCardAction.h"
#include "ui/HUDSectionLabel.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SignalIcon.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

using namespace nowui;
using Entry = HUDNowView::Entry;

namespace {

using CueKind = HUDInbox::Content::Kind;

std::optional<QString> nwcKindSymbol(CueKind kind) {
    switch (kind) {
    case CueKind::whisper: return QStringLiteral("bubble.left");
    case CueKind::battleCard: return QStringLiteral("shield.lefthalf.filled");
    case CueKind::nudge: return std::nullopt;
    case CueKind::flare: return QStringLiteral("flag");
    case CueKind::notice: return QStringLiteral("megaphone");
    }
    return std::nullopt;
}

QString nwcAcknowledgement(CueKind kind) {
    switch (kind) {
    case CueKind::whisper:
    case CueKind::flare: return loc("Got it");
    case CueKind::battleCard: return loc("Used it");
    case CueKind::nudge: return loc("Useful");
    case CueKind::notice: return loc("I said it");
    }
    return loc("Got it");
}

QString nwcItemKey(const HUDInbox::Item& item) {
    return item.id + QChar(0x1f) + item.title() + QChar(0x1f) + item.text() + QChar(0x1f) +
           (item.important ? QStringLiteral("!") : QString());
}

} // namespace

// ---- The focused level.

void HUDNowView::addFocusArea(QList<Entry>& out) {
    const QStringList focusable = now::focusableIds(facts_.active, facts_.visibleMoves, facts_.visibleCommitments);
    const std::optional<QString> focus = now::effectiveFocus(focusedID_, focusable);
    focusedID_ = focus;

    addUndoRows(out, facts_.undo, QStringLiteral("undo:"));
    if (const std::optional<HUDInbox::Item> banner = now::bannerCue(facts_.active, focus, facts_.waiting))
        out.append(bannerEntry(*banner));

    bool placed = false;
    if (facts_.active && focus == QStringLiteral("cue:") + facts_.active->id) {
        out.append(cueCardEntry(*facts_.active));
        placed = true;
    }
    for (qsizetype i = 0; !placed && i < facts_.visibleMoves.size(); ++i)
        if (focus == QStringLiteral("move:") + facts_.visibleMoves[i].id) {
            out.append(moveCardEntry(facts_.visibleMoves[i], QStringLiteral("focus")));
            placed = true;
        }
    for (qsizetype i = 0; !placed && i < facts_.visibleCommitments.size(); ++i)
        if (focus == QStringLiteral("commitment:") + facts_.visibleCommitments[i].id) {
            out.append(commitmentCardEntry(facts_.visibleCommitments[i], QStringLiteral("focus")));
            placed = true;
        }
    if (!placed) out.append(readyEntry());

    if (focusable.size() > 1 || !facts_.facts.empty() || !facts_.waiting.isEmpty()) {
        Entry e;
        e.name = QStringLiteral("seeAll");
        e.make = [this] {
            auto* b = new PemmoButton([this] { setDetail(HUDPrefs::Detail::detailed); },
                                      label(this, L10n::string(QStringLiteral("See all insights")), px(14, 12), FontWeight::Regular,
                                            PanelStyle::themeAccent(ViewEnvironment::of(this)), false));
            static_cast<QLabel*>(b->label())->setAlignment(Qt::AlignCenter);
            b->setMinimumHeight(36);
            return b;
        };
        out.append(e);
    }
    addSteering(out);
}

Entry HUDNowView::bannerEntry(const HUDInbox::Item& item) {
    Entry e;
    e.name = QStringLiteral("banner");
    e.key = nwcItemKey(item);
    e.make = [this, item] {
        const ViewEnvironment& env = ViewEnvironment::of(this);
        const QColor warning = PanelStyle::important(env);
        const int textSize = px(12, 11);
        QLabel* title = label(this, item.title(), textSize, FontWeight::Semibold, warning, false);
        QLabel* text = label(this, item.text().simplified(), textSize, FontWeight::Regular, PanelStyle::secondaryText(env), false);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QWidget* content = row({symbol(QStringLiteral("exclamationmark.circle.fill"), 12, FontWeight::Medium, warning), title,
                                text, symbol(QStringLiteral("chevron.right"), 10, FontWeight::Semibold, warning)},
                               8);
        // The one-line text takes the room left and is cut; the chevron stays at the trailing edge.
        static_cast<QHBoxLayout*>(content->layout())->setStretchFactor(text, 1);
        QColor fill = warning;
        fill.setAlphaF(0.10);
        QColor stroke = warning;
        stroke.setAlphaF(0.35);
        QWidget* box = filled(content, QMargins(10, 0, 10, 0), 8, fill, stroke);
        box->setMinimumHeight(32);
        auto* button = new PemmoButton([this, id = item.id] { focusBannerCue(id); }, glassPlate(box, 8, 0));
        button->setToolTip(loc("Read this cue now"));
        return button;
    };
    return e;
}

// ---- The cue card.

Entry HUDNowView::cueCardEntry(const HUDInbox::Item& item) {
    const bool live = facts_.phase == PhaseKind::live;
    Entry e;
    e.name = QStringLiteral("cue");
    // Another item replaces the card; the nudge's "Fewer like this" follows the phase.
    e.key = nwcItemKey(item) + (item.content.kind() == CueKind::nudge && live ? QStringLiteral("live") : QString());
    e.make = [this, item] { return makeCueCard(item); };
    return e;
}

QWidget* HUDNowView::makeCueCard(const HUDInbox::Item& item) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const QColor tint = item.important ? PanelStyle::important(env) : PanelStyle::accent();
    const QColor primary = PanelStyle::primaryText(env);
    const QColor secondary = PanelStyle::secondaryText(env);
    const HUDInbox::Content& content = item.content;
    const int bodySize = px(14, 12) + 2;
    auto body = [&](const QString& text) { return label(this, text, bodySize, FontWeight::Regular, primary); };

    QList<QWidget*> parts{new HUDSectionLabel(item.title(), nwcKindSymbol(content.kind()), tint)};
    switch (content.kind()) {
    case CueKind::whisper: parts.append(body(content.whisper()->text)); break;
    case CueKind::battleCard: {
        const BattleCardTrigger& trigger = *content.battleCard();
        for (qsizetype i = 0; i < std::min<qsizetype>(2, trigger.card.positioning.size()); ++i)
            parts.append(body(trigger.card.positioning[i]));
        if (!trigger.card.objectionResponses.isEmpty()) parts.append(body(trigger.card.objectionResponses.first()));
        parts.append(label(this, format("Heard: “%@”", {trigger.quote}), px(13, 11), FontWeight::Regular, secondary));
        break;
    }
    case CueKind::nudge: parts.append(body(content.nudge()->text)); break;
    case CueKind::flare: {
        const Flare& flare = *content.flare();
        if (!flare.note.isEmpty()) parts.append(body(flare.note));
        for (qsizetype i = 0; i < std::min<qsizetype>(3, flare.lines.size()); ++i)
            parts.append(body(flare.lines[i].speaker + QStringLiteral(": ") + flare.lines[i].text));
        break;
    }
    case CueKind::notice:
        parts.append(label(this,
                           loc("Nobody else on the call can see that Pemmo is listening. Say this, or paste it into the "
                              "meeting chat."),
                           px(13, 11), FontWeight::Regular, secondary));
        parts.append(body(QStringLiteral("“") + content.notice()->script + QStringLiteral("”")));
        break;
    }

    const AdaptiveColor secondaryTint = AdaptiveColor::fixed(secondary);
    QList<QWidget*> actions{softButton(L10n::string(QStringLiteral("Later")), [this] { deferCue(); })};
    if (content.kind() == CueKind::battleCard)
        actions.append(new HUDCardAction(QStringLiteral("shield.slash"), loc("Turn battle cards off for this meeting"),
                                         secondaryTint, [this] { turnBattleCardsOff(); }));
    if (content.kind() == CueKind::nudge && facts_.phase == PhaseKind::live)
        actions.append(new HUDCardAction(QStringLiteral("hand.thumbsdown"), loc("Fewer like this"), secondaryTint,
                                         [this, nudge = *content.nudge()] { fewerLikeThis(nudge); }));
    if (content.kind() == CueKind::notice)
        actions.append(new HUDCardAction(QStringLiteral("doc.on.doc"), loc("Copy for the meeting chat"), secondaryTint,
                                         [this, notice = *content.notice()] { copyNoticeScript(notice); }));
    actions.append(nullptr);
    PemmoButton* dismiss = softButton(L10n::string(QStringLiteral("Dismiss")), [this] { dismissCue(); });
    dismiss->setToolTip(loc("Dismiss this cue. Undo stays for a few seconds."));
    actions.append(dismiss);
    actions.append(new AccentButton(nwcAcknowledgement(content.kind()), QStringLiteral("checkmark"), false, true, false,
                                    false, [this] { acknowledgeCue(); }));
    parts.append(row(actions, 6));
    return new HUDAccentCard(AdaptiveColor::fixed(tint), column(parts, 8));
}

// ---- The waiting list.

Entry HUDNowView::waitingEntry() {
    const int n = int(facts_.waiting.size());
    const now::WaitingRows rows = now::waitingRows(n);
    const QList<HUDInbox::Item> shown = facts_.waiting.mid(rows.first);
    Entry e;
    e.name = QStringLiteral("waiting");
    for (const HUDInbox::Item& item : shown) e.key += nwcItemKey(item) + QChar(0x1e);
    e.key += QString::number(rows.more);
    e.make = [this, shown, rows] {
        const ViewEnvironment& env = ViewEnvironment::of(this);
        const int textSize = px(12, 11);
        QList<QWidget*> parts{new HUDSectionLabel(loc("Also waiting"), QStringLiteral("tray"), PanelStyle::accent())};
        for (const HUDInbox::Item& item : shown) {
            const QColor tone = item.important ? PanelStyle::important(env) : PanelStyle::primaryText(env);
            QWidget* icon = nullptr;
            if (item.content.kind() == CueKind::nudge) {
                auto* signal = new SignalIcon(11, false, false);
                signal->setForeground(tone);
                signal->setAttribute(Qt::WA_TransparentForMouseEvents);
                icon = signal;
            } else {
                icon = symbol(nwcKindSymbol(item.content.kind()).value_or(QString()), 11, FontWeight::Medium, tone);
            }
            QLabel* text = label(this, item.text().simplified(), textSize, FontWeight::Regular, PanelStyle::secondaryText(env), false);
            text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            QWidget* content = row({icon, label(this, item.title(), textSize, FontWeight::Medium, tone, false), text,
                                    symbol(QStringLiteral("chevron.right"), 10, FontWeight::Semibold,
                                           PanelStyle::tertiaryText(env))},
                                   8);
            static_cast<QHBoxLayout*>(content->layout())->setStretchFactor(text, 1);
            QWidget* box = filled(content, QMargins(8, 6, 8, 6), 8, PanelStyle::wash(env), std::nullopt);
            box->setMinimumHeight(28);
            auto* button = new PemmoButton([this, id = item.id] { openWaitingCue(id); }, glassPlate(box, 8, 0));
            button->setObjectName(QStringLiteral("now_waiting_") + item.id);
            parts.append(button);
        }
        if (rows.more > 0)
            parts.append(label(this, format("%lld more cues", {QString::number(rows.more)}), px(13, 11),
                               FontWeight::Regular, PanelStyle::tertiaryText(env)));
        return column(parts, 4);
    };
    return e;
}

// ---- What the cue controls call.

void HUDNowView::focusBannerCue(const QString& itemId) {
    focusedID_ = QStringLiteral("cue:") + itemId;
    model_.activateCue(itemId);
    model_.setSection(HUDViewModel::Section::now);
    if (model_.onExpand) model_.onExpand();
    refresh();
}

void HUDNowView::openWaitingCue(const QString& itemId) {
    model_.activateCue(itemId);
    model_.setSection(HUDViewModel::Section::now);
    if (model_.onExpand) model_.onExpand();
}

void HUDNowView::deferCue() { model_.deferActiveCue(); }

void HUDNowView::dismissCue() { model_.resolveActiveCue(false); }

void HUDNowView::acknowledgeCue() { model_.resolveActiveCue(true); }

void HUDNowView::turnBattleCardsOff() { model_.recorder().battleCards().toggleForMeeting(); }

void HUDNowView::fewerLikeThis(const Nudge& nudge) { model_.fewerLikeThis(nudge); }

void HUDNowView::copyNoticeScript(const RecordingNotice& notice) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(notice.script);
    }
    model_.recorder().acknowledgeNotice(QStringLiteral("chat"));
}

} // namespace pemmo
