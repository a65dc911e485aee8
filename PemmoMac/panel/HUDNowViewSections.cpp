// The Now tab's list of every insight: facts on screen, goals, suggested moves and commitments
// with their undo rows, CRM updates, notes and catch-up, themes held back, and the steering box
// with the backup signal; and what their controls call.
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "live/LiveSessionClient.h"
#include "foundation/L10n.h"
#include "live/LiveSessionCommands.h"
#include "panel/HUDNowView.h"
#include "panel/HUDNowViewParts.h"
#include "panel/HUDView.h"
#include "panel/NowTabRules.h"
#include "panel/PanelStyle.h"
#include "platform/Clock.h"
#include "ui/AccentButton.h"
#include "ui/ComposerField.h"
#include "ui/FlowLayout.h"
#include "ui/FrameClock.h"
#include "ui/Glass.h"
#include "ui/HUDAccentCard.h"
#include "ui/HUDCardAction.h"
#include "ui/HUDKindBadge.h"
#include "ui/HUDSectionLabel.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SignalIcon.h"
#include "ui/ViewEnvironment.h"
#include "ui/InkText.h"

namespace pemmo {

using namespace nowui;
using Entry = HUDNowView::Entry;

namespace {

QString nwsFlag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

QColor nwsAlpha(QColor color, qreal alpha) {
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

QWidget* nwsFlow(const QList<QWidget*>& items, qreal spacing) {
    auto* holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto* flow = new FlowLayout(spacing, holder);
    for (QWidget* item : items) flow->addWidget(item);
    return holder;
}

QString nwsCrmStateKey(const std::optional<RecordingCoordinator::CrmUpdateState>& state) {
    return state ? QString::number(int(*state)) : QStringLiteral("-");
}

} // namespace

// ---- The list of every insight, in its order.

void HUDNowView::addSections(QList<Entry>& out) {
    const Facts& f = facts_;
    if (f.battleCardsAutoMuted) out.append(battleCardsOffEntry());
    addUndoRows(out, f.cueUndo, QStringLiteral("cueUndo:"));
    if (f.active) out.append(cueCardEntry(*f.active));
    if (!f.waiting.isEmpty()) out.append(waitingEntry());
    if (!f.facts.empty()) out.append(f.factsHidden ? hiddenFactsEntry() : factsEntry());
    if (!f.moves.isEmpty()) out.append(movesEntry());
    if (!f.commitments.isEmpty()) out.append(commitmentsEntry());
    if (f.canApplyCrm && !f.crmUpdates.isEmpty()) out.append(crmEntry());
    if (!f.tunings.isEmpty()) out.append(holdingBackEntry());
    const bool live = f.phase == PhaseKind::live;
    const bool hasSummary = f.summary && !f.summary->isEmpty();
    if (live && (hasSummary || f.catchUp)) out.append(notesEntry());
    if (!f.goals.isEmpty()) out.append(goalsEntry());
    addSteering(out);
    if (!f.active && f.moves.isEmpty() && f.commitments.isEmpty() && f.facts.empty() && f.crmUpdates.isEmpty() &&
        !hasSummary)
        out.append(readyEntry());
}

void HUDNowView::addUndoRows(QList<Entry>& out, const QList<std::pair<QString, QString>>& rows, const QString& prefix) {
    for (const auto& [id, title] : rows) out.append(undoEntry(id, title, prefix + id));
}

// ---- Facts on screen.

Entry HUDNowView::factsEntry() {
    std::optional<ScreenFrame> frame;
    const QString newest = facts_.facts.front().frameId.value_or(QString());
    for (const ScreenFrame& candidate : facts_.frames)
        if (!newest.isEmpty() && candidate.frameId == newest) frame = candidate;
    if (!frame) frame = facts_.currentScreen;
    Entry e;
    e.name = QStringLiteral("facts");
    for (const ScreenFact& fact : facts_.facts) e.key += fact.id() + QChar(0x1e) + fact.atLabel + QChar(0x1e);
    e.key += frame ? frame->frameId : QStringLiteral("\x01");
    e.key += copiedId_.value_or(QString());
    e.make = [this, frame, facts = facts_.facts] {
        const ViewEnvironment& env = ViewEnvironment::of(this);
        const AdaptiveColor secondary = AdaptiveColor::fixed(PanelStyle::secondaryText(env));
        QList<QWidget*> header{new HUDSectionLabel(loc("Facts on screen"), QStringLiteral("viewfinder"), PanelStyle::accent()),
                               nullptr};
        if (frame)
            header.append(new HUDCardAction(QStringLiteral("sparkles"), loc("Ask Oru about this screen"), secondary,
                                            [this, fr = *frame] { askAboutScreen(fr); }));
        header.append(new HUDCardAction(QStringLiteral("xmark"), loc("Hide facts for this meeting"), secondary,
                                        [this] { setFactsHidden(true); }));
        QList<QWidget*> chips;
        const int textSize = px(12, 11);
        for (const ScreenFact& fact : facts) {
            const bool copied = copiedId_ == fact.id();
            QLabel* text = label(this, fact.text, textSize, FontWeight::Regular, PanelStyle::primaryText(env), false);
            // The chip is at most 300 wide: 20 of padding, 6 of spacing and the mark leave the text the rest.
            elide(text, 300 - 20 - 6 - 12);
            QWidget* mark = copied ? symbol(QStringLiteral("checkmark"), 10, FontWeight::Semibold, PanelStyle::themeAccent(env))
                                   : symbol(QStringLiteral("doc.on.doc"), 10, FontWeight::Semibold, PanelStyle::tertiaryText(env));
            mark->setObjectName(copied ? QStringLiteral("now_copied") : QString());
            QWidget* capsule = filled(row({text, mark}, 6), QMargins(10, 6, 10, 6), 14,
                                      nwsAlpha(Color::ink().resolve(env), 0.08), nwsAlpha(Color::ink().resolve(env), 0.10));
            capsule->setMinimumHeight(28);
            auto* chip = new PemmoButton([this, fact] { copyFact(fact); }, glassPlate(capsule, 16, 0));
            chip->setMaximumWidth(300);
            chip->setToolTip(fact.atLabel.isEmpty() ? loc("Copy") : format("Seen on screen at %@ · click to copy", {fact.atLabel}));
            chip->setObjectName(QStringLiteral("now_fact_") + fact.id());
            chips.append(chip);
        }
        return column({row(header, 6), nwsFlow(chips, 6)}, 8);
    };
    return e;
}

Entry HUDNowView::hiddenFactsEntry() {
    const int count = int(facts_.facts.size());
    Entry e;
    e.name = QStringLiteral("factsHidden");
    e.key = QString::number(count);
    e.make = [this, count] {
        const ViewEnvironment& env = ViewEnvironment::of(this);
        const QColor secondary = PanelStyle::secondaryText(env);
        const QString text = count == 1 ? loc("1 fact on screen is hidden")
                                        : format("%lld facts on screen are hidden", {QString::number(count)});
        QWidget* content = row({symbol(QStringLiteral("viewfinder"), 11, FontWeight::Medium, secondary),
                                label(this, text, px(13, 11), FontWeight::Regular, secondary, false), nullptr,
                                softButton(L10n::string(QStringLiteral("Show facts")), [this] { setFactsHidden(false); })},
                               8);
        return glassPlate(filled(content, QMargins(10, 5, 10, 5), 8, PanelStyle::wash(env), std::nullopt), 8, 0);
    };
    return e;
}

// ---- Goals.

Entry HUDNowView::goalsEntry() {
    Entry e;
    e.name = QStringLiteral("goals");
    e.key = facts_.goals.join(QChar(0x1e));
    for (int i = 0; i < facts_.goals.size(); ++i) e.key += nwsFlag(HUDView::isGoalAddressed(facts_.progress, i));
    e.make = [this, goals = facts_.goals, progress = facts_.progress] {
        const ViewEnvironment& env = ViewEnvironment::of(this);
        const QColor secondary = PanelStyle::secondaryText(env);
        const int addressed = now::addressedGoalCount(goals, progress);
        QLabel* count = label(this, format("%lld/%lld", {QString::number(addressed), QString::number(goals.size())}),
                              px(11, 11), FontWeight::Medium, secondary, false);
        count->setObjectName(QStringLiteral("now_goalsCount"));
        QList<QWidget*> parts{
            row({new HUDSectionLabel(loc("Meeting goals"), QStringLiteral("scope"), PanelStyle::accent()), nullptr, count}, 6)};
        const int textSize = std::max(px(14, 12) - 1, 1);
        for (int i = 0; i < goals.size(); ++i) {
            const bool done = HUDView::isGoalAddressed(progress, i);
            QWidget* mark = done ? symbol(QStringLiteral("checkmark.circle.fill"), 12, FontWeight::Regular, PanelStyle::accent())
                                 : symbol(QStringLiteral("circle"), 12, FontWeight::Regular, secondary);
            KitAccessibility::setName(mark, done ? loc("Addressed") : loc("Not yet addressed"));
            mark->setContentsMargins(0, 2, 0, 0);
            QLabel* text = label(this, goals[i], textSize, FontWeight::Regular, done ? secondary : PanelStyle::primaryText(env));
            if (done) {
                QFont font = text->font();
                font.setStrikeOut(true);
                text->setFont(font);
            }
            QWidget* goalRow = row({mark, text}, 8, Qt::AlignTop);
            goalRow->setObjectName(QStringLiteral("now_goal_%1").arg(i));
            goalRow->setProperty("addressed", done);
            parts.append(goalRow);
        }
        return glassPlate(column(parts, 6), 10, 10);
    };
    return e;
}

// ---- Suggested moves, commitments and their undo rows.

Entry HUDNowView::movesEntry() {
    Entry e;
    e.name = QStringLiteral("moves");
    e.nested = true;
    e.spacing = 8;
    Entry title;
    title.name = QStringLiteral("movesLabel");
    title.make = [] { return new HUDSectionLabel(loc("Suggested moves"), std::nullopt, PanelStyle::accent()); };
    e.children.append(title);
    for (const Suggestion& move : facts_.moves) {
        const QString id = QStringLiteral("move:") + move.id;
        const auto pending = std::find_if(facts_.undo.cbegin(), facts_.undo.cend(), [&](const auto& d) { return d.first == id; });
        e.children.append(pending != facts_.undo.cend() ? undoEntry(id, pending->second, id) : moveCardEntry(move, id));
    }
    return e;
}

Entry HUDNowView::commitmentsEntry() {
    Entry e;
    e.name = QStringLiteral("commitments");
    e.nested = true;
    e.spacing = 8;
    Entry heading;
    heading.name = QStringLiteral("commitmentsLabel");
    heading.key = QString::number(facts_.confirmedCount);
    heading.make = [this, confirmed = facts_.confirmedCount] {
        QList<QWidget*> parts{new HUDSectionLabel(loc("Confirm capture"), QStringLiteral("checkmark.circle"), PanelStyle::accent()),
                              nullptr};
        if (confirmed >= 1)
            parts.append(label(this, format("%lld captured", {QString::number(confirmed)}), px(11, 11), FontWeight::Medium,
                               PanelStyle::secondaryText(ViewEnvironment::of(this)), false));
        return row(parts, 6);
    };
    e.children.append(heading);
    for (const Commitment& commitment : facts_.commitments) {
        const QString id = QStringLiteral("commitment:") + commitment.id;
        const auto pending = std::find_if(facts_.undo.cbegin(), facts_.undo.cend(), [&](const auto& d) { return d.first == id; });
        e.children.append(pending != facts_.undo.cend() ? undoEntry(id, pending->second, id)
                                                        : commitmentCardEntry(commitment, id));
    }
    return e;
}

Entry HUDNowView::moveCardEntry(const Suggestion& move, const QString& name) {
    const auto claim = facts_.claims.find(move.id);
    Entry e;
    e.name = name;
    e.key = keyOf({QStringLiteral("move"), move.id, move.kind, move.text,
                   claim != facts_.claims.end() ? claim->second : QStringLiteral("\x01"), nwsFlag(facts_.hasViewer),
                   nwsFlag(copiedId_ == move.id)});
    e.make = [this, move] { return makeMoveCard(move); };
    return e;
}

QWidget* HUDNowView::makeMoveCard(const Suggestion& move) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const QColor secondary = PanelStyle::secondaryText(env);
    const int textSize = px(14, 12);
    QWidget* headline = row({new HUDKindBadge(move.kindLabel(), PanelStyle::accent()),
                             label(this, move.text, textSize, FontWeight::Regular, PanelStyle::primaryText(env))},
                            8, Qt::AlignTop);
    QList<QWidget*> actions;
    const auto claim = facts_.claims.find(move.id);
    if (claim != facts_.claims.end()) {
        const QColor info = Color::info().resolve(env);
        actions.append(row({symbol(QStringLiteral("hand.raised"), px(13, 11), FontWeight::Regular, info),
                            label(this, format("%@ has this", {claim->second}), px(13, 11), FontWeight::Regular, info, false)},
                           4));
    } else if (facts_.hasViewer) {
        actions.append(new HUDCardAction(QStringLiteral("hand.raised"), loc("I'll take this"), AdaptiveColor::fixed(secondary),
                                         [this, move] { sendMoveAction(move, QStringLiteral("claim")); }));
    }
    const bool copied = copiedId_ == move.id;
    actions.append(new HUDCardAction(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), loc("Copy suggestion"),
                                     AdaptiveColor::fixed(copied ? PanelStyle::themeAccent(env) : secondary),
                                     [this, move] { copyText(move.text, move.id); }));
    actions.append(nullptr);
    PemmoButton* dismiss = softButton(L10n::string(QStringLiteral("Dismiss")), [this, move] { model_.dismissMove(move); });
    dismiss->setToolTip(loc("Dismiss — don't suggest this again"));
    actions.append(dismiss);
    actions.append(new AccentButton(loc("Handled"), QStringLiteral("checkmark"), false, true, false, false,
                                    [this, move] { sendMoveAction(move, QStringLiteral("handled")); }));
    return new HUDAccentCard(AdaptiveColor::fixed(PanelStyle::accent()), column({headline, row(actions, 6)}, 6));
}

Entry HUDNowView::commitmentCardEntry(const Commitment& commitment, const QString& name) {
    Entry e;
    e.name = name;
    e.key = keyOf({QStringLiteral("commitment"), commitment.id, commitment.kind, commitment.text, commitment.quote});
    e.make = [this, commitment] { return makeCommitmentCard(commitment); };
    return e;
}

QWidget* HUDNowView::makeCommitmentCard(const Commitment& commitment) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    QList<QWidget*> texts{label(this, commitment.text, px(14, 12), FontWeight::Regular, PanelStyle::primaryText(env))};
    if (!commitment.quote.isEmpty()) {
        QLabel* quote = label(this, QStringLiteral("“") + commitment.quote + QStringLiteral("”"), px(13, 11),
                              FontWeight::Regular, PanelStyle::secondaryText(env));
        QFont font = quote->font();
        font.setItalic(true);
        quote->setFont(font);
        // Two whole lines at most, the second ending in an ellipsis (a capped height cut lines in half).
        inktext::keepToLines(quote, QStringLiteral("“") + commitment.quote + QStringLiteral("”"), 2);
        texts.append(quote);
    }
    QWidget* headline = row({new HUDKindBadge(commitment.kindLabel(), PanelStyle::accent()), column(texts, 3)}, 8, Qt::AlignTop);
    static_cast<QHBoxLayout*>(headline->layout())->setStretch(1, 1);
    PemmoButton* dismiss = softButton(L10n::string(QStringLiteral("Dismiss")), [this, commitment] { model_.dismissCommitment(commitment); });
    dismiss->setToolTip(loc("Dismiss — Oru misheard or it doesn't matter"));
    QWidget* actions = row({nullptr, dismiss,
                            new AccentButton(loc("Confirm"), QStringLiteral("checkmark"), false, true, false, false,
                                             [this, commitment] { confirmCommitment(commitment); })},
                           6);
    return new HUDAccentCard(AdaptiveColor::fixed(PanelStyle::accent()), column({headline, actions}, 6));
}

Entry HUDNowView::undoEntry(const QString& id, const QString& title, const QString& name) {
    Entry e;
    e.name = name;
    e.key = keyOf({QStringLiteral("undo"), id, title});
    e.make = [this, id, title] { return makeUndoRow(id, title); };
    return e;
}

QWidget* HUDNowView::makeUndoRow(const QString& id, const QString& title) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const QColor secondary = PanelStyle::secondaryText(env);
    QLabel* name = label(this, title, px(13, 11), FontWeight::Regular, PanelStyle::tertiaryText(env), false);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QWidget* top = row({symbol(QStringLiteral("arrow.uturn.backward"), 11, FontWeight::Medium, secondary),
                        label(this, loc("Dismissed"), px(13, 11), FontWeight::Semibold, secondary, false), name,
                        softButton(L10n::string(QStringLiteral("Undo")), [this, id] { model_.undoDismiss(id); })},
                       8);
    static_cast<QHBoxLayout*>(top->layout())->setStretchFactor(name, 1);
    top->setContentsMargins(10, 5, 10, 4);
    auto* bar = new UndoCountdown(kUndoDrain, reduceMotion(), nwsAlpha(PanelStyle::accent(), 0.55));
    bar->setObjectName(QStringLiteral("now_undoBar"));
    auto* barHolder = new QWidget;
    auto* barLayout = new QVBoxLayout(barHolder);
    barLayout->setContentsMargins(10, 0, 10, 4);
    barLayout->addWidget(bar);
    QWidget* content = column({top, barHolder}, 0);
    return glassPlate(filled(content, QMargins(), 8, PanelStyle::wash(env), std::nullopt), 8, 0);
}

// ---- CRM updates.

Entry HUDNowView::crmEntry() {
    Entry e;
    e.name = QStringLiteral("crm");
    e.nested = true;
    e.spacing = 8;
    Entry title;
    title.name = QStringLiteral("crmLabel");
    title.make = [] { return new HUDSectionLabel(loc("CRM updates"), QStringLiteral("building.2"), PanelStyle::accent()); };
    e.children.append(title);
    for (const CrmUpdate& update : facts_.crmUpdates) {
        const auto state = facts_.crmStates.constFind(update.id);
        const std::optional<RecordingCoordinator::CrmUpdateState> s =
            state == facts_.crmStates.cend() ? std::nullopt : std::optional(*state);
        Entry rowEntry;
        rowEntry.name = QStringLiteral("crm:") + update.id;
        rowEntry.key = keyOf({update.field, update.value, update.quote, update.source, update.evidenceTitle.value_or(QString()),
                              update.evidenceAtLabel.value_or(QString()), update.displayText(facts_.deal), nwsCrmStateKey(s)});
        rowEntry.make = [this, update] { return makeCrmRow(update); };
        e.children.append(rowEntry);
    }
    return e;
}

QWidget* HUDNowView::makeCrmRow(const CrmUpdate& update) {
    using State = RecordingCoordinator::CrmUpdateState;
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const QColor primary = PanelStyle::primaryText(env);
    const QColor secondary = PanelStyle::secondaryText(env);
    const QColor accent = PanelStyle::themeAccent(env);
    const auto found = facts_.crmStates.constFind(update.id);
    const std::optional<State> state = found == facts_.crmStates.cend() ? std::nullopt : std::optional(*found);

    // The field label in semibold, the change in the line's regular weight: one wrapping line.
    QLabel* change = label(this, QString(), px(14, 12), FontWeight::Regular, primary);
    change->setTextFormat(Qt::RichText);
    change->setText(QStringLiteral("<b>%1: </b>%2").arg(update.fieldLabel().toHtmlEscaped(),
                                                          update.displayText(facts_.deal).toHtmlEscaped()));
    change->setObjectName(QStringLiteral("now_crmChange"));
    QList<QWidget*> description{change};
    if (!update.quote.isEmpty()) {
        QLabel* quote = label(this, QStringLiteral("“") + update.quote + QStringLiteral("”"), px(13, 11), FontWeight::Regular,
                              secondary);
        QFont font = quote->font();
        font.setItalic(true);
        quote->setFont(font);
        inktext::keepToLines(quote, QStringLiteral("“") + update.quote + QStringLiteral("”"), 2);
        description.append(quote);
    }
    if (update.source == u"screen" && update.evidenceAtLabel) {
        const QString text = update.evidenceTitle
                                 ? format("Seen on %@ at %@", {*update.evidenceTitle, *update.evidenceAtLabel})
                                 : format("Seen on screen at %@", {*update.evidenceAtLabel});
        description.append(row({symbol(QStringLiteral("viewfinder"), px(11, 11), FontWeight::Medium, accent),
                                label(this, text, px(11, 11), FontWeight::Medium, accent, false), nullptr},
                               4));
    }
    QList<QWidget*> actions;
    if (state == State::error) {
        const QColor failure = PanelStyle::failure(env);
        actions.append(row({symbol(QStringLiteral("exclamationmark.circle.fill"), px(13, 12), FontWeight::Regular, failure),
                            label(this, loc("Couldn't write it to the deal."), px(13, 12), FontWeight::Regular, failure, false)},
                           4));
    }
    actions.append(nullptr);
    if (state == State::applying) {
        actions.append(new MiniSpinner(secondary));
        actions.append(label(this, loc("Writing…"), px(13, 11), FontWeight::Regular, secondary, false));
    } else if (state == State::applied) {
        actions.append(symbol(QStringLiteral("checkmark"), px(13, 11), FontWeight::Semibold, accent));
        actions.append(label(this, loc("Applied"), px(13, 11), FontWeight::Semibold, accent, false));
    } else {
        actions.append(new HUDCardAction(QStringLiteral("xmark"), loc("Skip — don't update the deal"),
                                         AdaptiveColor::fixed(secondary), [this, update] { skipCrmUpdate(update); }));
        auto* apply = new AccentButton(state == State::error ? loc("Retry") : loc("Apply"), QStringLiteral("checkmark"), false,
                                       true, false, false, [this, update] { applyCrmUpdate(update); });
        apply->setToolTip(loc("Write this to the deal"));
        actions.append(apply);
    }
    return new HUDAccentCard(AdaptiveColor::fixed(PanelStyle::accent()), column({column(description, 3), row(actions, 6)}, 6));
}

// ---- Notes so far and the catch-up.

Entry HUDNowView::notesEntry() {
    Entry e;
    e.name = QStringLiteral("notes");
    const std::optional<LiveCatchUp>& c = facts_.catchUp;
    e.key = keyOf({facts_.countsText, facts_.summary.value_or(QString()), c ? nwsFlag(c->pending) : QStringLiteral("-"),
                   c ? c->bullets.join(QChar(0x1e)) : QString(), c ? c->now.value_or(QString()) : QString()});
    e.make = [this, summary = facts_.summary, counts = facts_.countsText, catchUp = facts_.catchUp] {
        const ViewEnvironment& env = ViewEnvironment::of(this);
        const QColor primary = PanelStyle::primaryText(env);
        const QColor secondary = PanelStyle::secondaryText(env);
        const QColor accent = PanelStyle::themeAccent(env);
        QList<QWidget*> header{new HUDSectionLabel(loc("Notes so far"), QStringLiteral("doc.text"), PanelStyle::accent())};
        if (!counts.isEmpty()) header.append(label(this, counts, px(11, 11), FontWeight::Medium, secondary, false));
        header.append(nullptr);
        QList<QWidget*> parts{row(header, 6)};
        const int smallText = std::max(px(14, 12) - 1, 1);
        if (summary && !summary->isEmpty()) {
            QLabel* text = label(this, *summary, smallText, FontWeight::Regular, primary);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            text->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            parts.append(text);
        }
        if (catchUp) {
            auto* signal = new SignalIcon(11, catchUp->pending, false);
            signal->setForeground(accent);
            QList<QWidget*> card{row({signal,
                                      label(this, catchUp->pending ? loc("Catching you up…") : loc("Catch-up"), px(13, 11),
                                            FontWeight::Semibold, accent, false),
                                      nullptr,
                                      new HUDCardAction(QStringLiteral("xmark"), loc("Close the catch-up"),
                                                        AdaptiveColor::fixed(secondary), [this] { closeCatchUp(); })},
                                     6)};
            for (const QString& bullet : catchUp->bullets) {
                auto* dot = new QWidget;
                dot->setFixedSize(5, 12);
                QWidget* dotShape = filled(new QWidget, QMargins(), 2.5, PanelStyle::accent(), std::nullopt);
                dotShape->setFixedSize(5, 5);
                auto* dotLayout = new QVBoxLayout(dot);
                dotLayout->setContentsMargins(0, 7, 0, 0);
                dotLayout->addWidget(dotShape);
                dot->setFixedSize(5, 12);
                card.append(row({dot, label(this, bullet, smallText, FontWeight::Regular, primary)}, 8, Qt::AlignTop));
            }
            if (!catchUp->pending && catchUp->now && !catchUp->now->isEmpty())
                card.append(label(this, format("Right now: %@", {*catchUp->now}), px(13, 11), FontWeight::Regular, secondary));
            parts.append(filled(column(card, 6), QMargins(10, 10, 10, 10), 12, nwsAlpha(PanelStyle::accent(), 0.07),
                                nwsAlpha(PanelStyle::accent(), 0.22)));
        }
        auto* signal = new SignalIcon(12, false, false);
        signal->setForeground(accent);
        auto* ask = new PemmoButton([this] { requestCatchUp(); },
                                    row({signal, label(this, loc("Catch me up"), px(13, 11), FontWeight::Semibold, accent, false)},
                                        5));
        ask->setMinimumHeight(28);
        ask->setToolTip(loc("Three or four bullets on what you missed, and what is being discussed right now"));
        ask->setEnabled(!(catchUp && catchUp->pending));
        parts.append(row({nullptr, ask}, 0));
        return glassPlate(column(parts, 8), 10, 10);
    };
    return e;
}

// ---- Holding back.

Entry HUDNowView::holdingBackEntry() {
    Entry e;
    e.name = QStringLiteral("holding");
    for (const Tuning& t : facts_.tunings)
        e.key += keyOf({t.id, t.scope, t.theme, t.text, nwsFlag(t.pending)}) + QChar(0x1e);
    e.make = [this, tunings = facts_.tunings] {
        const ViewEnvironment& env = ViewEnvironment::of(this);
        const QColor accent = PanelStyle::themeAccent(env);
        QList<QWidget*> chips;
        for (const Tuning& t : tunings) {
            const QColor tone = nwsAlpha(accent, t.pending ? 0.8 : 1.0);
            QLabel* theme = label(this, t.theme.isEmpty() ? t.text : t.theme, px(12, 11), FontWeight::Medium, tone, false);
            elide(theme, 170);
            QLabel* kind = label(this, (t.scope == u"nudge" ? loc("nudges") : loc("moves")).toUpper(), 10, FontWeight::Semibold,
                                 nwsAlpha(tone, 0.6), false);
            auto* remove = new PemmoButton([this, t] { removeTuning(t); },
                                           symbol(QStringLiteral("xmark"), 10, FontWeight::Semibold, tone));
            remove->setFixedSize(28, 28);
            remove->setToolTip(loc("Let Oru suggest this again"));
            KitAccessibility::setName(remove, loc("Let Oru suggest this again"));
            QWidget* capsule = filled(row({symbol(QStringLiteral("hand.thumbsdown"), 10, FontWeight::Semibold, tone), theme, kind,
                                           remove},
                                          5),
                                      QMargins(9, 0, 0, 0), 14, nwsAlpha(PanelStyle::accent(), 0.09),
                                      nwsAlpha(PanelStyle::accent(), 0.28));
            capsule->setToolTip(t.text.isEmpty() ? t.theme : t.text);
            capsule->setMaximumWidth(260);
            capsule->setObjectName(QStringLiteral("now_tuning_") + t.id);
            chips.append(glassPlate(capsule, 16, 0));
        }
        QList<QWidget*> header{new HUDSectionLabel(loc("Oru is holding back"), QStringLiteral("slider.horizontal.3"),
                                                   PanelStyle::secondaryText(env)),
                               nullptr,
                               label(this, QString::number(tunings.size()), px(11, 11), FontWeight::Medium,
                                     PanelStyle::tertiaryText(env), false)};
        QWidget* card = filled(column({row(header, 6), nwsFlow(chips, 6)}, 6), QMargins(10, 10, 10, 10), 12, Qt::transparent,
                               nwsAlpha(PanelStyle::accent(), 0.18), true);
        card->setToolTip(loc("Themes Oru keeps off for the rest of this call. Remove one to hear about it again."));
        return card;
    };
    return e;
}

// ---- Steering and the backup signal.

namespace {

// Built once and updated in place, so the field keeps its text, cursor and focus.
class NwsSteerBox final : public QWidget {
public:
    ComposerField* field = nullptr;
    AccentButton* steer = nullptr;
    QVBoxLayout* backupHolder = nullptr;
    QVBoxLayout* confirmHolder = nullptr;
    QString backupKey;
    std::optional<QString> confirmShown;
};

} // namespace

void HUDNowView::addSteering(QList<Entry>& out) {
    if (facts_.phase != PhaseKind::live) return;
    Entry e;
    e.name = QStringLiteral("steer");
    e.make = [this] { return makeSteeringBox(); };
    e.update = [this](QWidget* box) { syncSteeringBox(box); };
    out.append(e);
}

QWidget* HUDNowView::makeSteeringBox() {
    auto* box = new NwsSteerBox;
    box->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    box->field = new ComposerField(loc("Steer Oru — e.g. focus on pricing"), {1, 3}, px(13, 12), FontWeight::Regular,
                                   ComposerField::Chrome::glass, loc("Steer Oru"));
    box->field->setText(model_.steerDraft());
    box->field->onSubmit = [this] { sendSteer(); };
    connect(box->field, &ComposerField::textChanged, this, [this](const QString& text) {
        if (text != model_.steerDraft()) model_.setSteerDraft(text);
    });
    steerField_ = box->field;
    box->steer = new AccentButton(loc("Steer"), QStringLiteral("paperplane"), false, true, false, false, [this] { sendSteer(); });
    layout->addWidget(row({box->field, box->steer}, 8, Qt::AlignBottom));
    static_cast<QHBoxLayout*>(layout->itemAt(0)->widget()->layout())->setStretch(0, 1);
    auto* backup = new QWidget;
    box->backupHolder = new QVBoxLayout(backup);
    box->backupHolder->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(backup);
    auto* confirm = new QWidget;
    box->confirmHolder = new QVBoxLayout(confirm);
    box->confirmHolder->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(confirm);
    box->backupKey = QStringLiteral("\x01");
    return box;
}

void HUDNowView::syncSteeringBox(QWidget* widget) {
    auto* box = static_cast<NwsSteerBox*>(widget);
    if (box->field->text() != model_.steerDraft()) box->field->setText(model_.steerDraft());
    box->steer->setEnabled(!model_.steerDraft().trimmed().isEmpty());

    const QString backupKey = facts_.liveIsHost ? nwsFlag(facts_.flareRecent) : QString();
    if (backupKey != box->backupKey) {
        box->backupKey = backupKey;
        while (QLayoutItem* item = box->backupHolder->takeAt(0)) {
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        box->backupHolder->parentWidget()->setVisible(facts_.liveIsHost);
        if (facts_.liveIsHost) {
            const ViewEnvironment& env = ViewEnvironment::of(this);
            const bool recent = facts_.flareRecent;
            const QColor tone = recent ? PanelStyle::themeAccent(env) : PanelStyle::important(env);
            const QColor frame = recent ? PanelStyle::accent() : PanelStyle::important(env);
            QWidget* content = row({symbol(recent ? QStringLiteral("checkmark") : QStringLiteral("flag"), px(13, 11),
                                           FontWeight::Semibold, tone),
                                    label(this, recent ? loc("Signaled") : loc("Help me here"), px(13, 11),
                                          FontWeight::Semibold, tone, false)},
                                   6);
            QWidget* shape = filled(content, QMargins(10, 0, 10, 0), 8, nwsAlpha(frame, 0.10), nwsAlpha(frame, 0.35));
            shape->setMinimumHeight(30);
            auto* button = new PemmoButton([this] { sendBackupSignal(); }, shape);
            button->setToolTip(recent ? loc("The room has been signaled") : loc("Signal the room that you need backup right now"));
            button->setEnabled(!recent);
            button->setObjectName(QStringLiteral("now_backup"));
            box->backupHolder->addWidget(row({nullptr, button}, 0));
        }
    }

    if (box->confirmShown != steered_) {
        box->confirmShown = steered_;
        while (QLayoutItem* item = box->confirmHolder->takeAt(0)) {
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        box->confirmHolder->parentWidget()->setVisible(steered_.has_value());
        if (steered_) {
            const QColor accent = PanelStyle::themeAccent(ViewEnvironment::of(this));
            QWidget* confirmation = row({symbol(QStringLiteral("scope"), px(13, 11), FontWeight::Regular, accent),
                                         label(this, format("Oru will focus on: %@", {*steered_}), px(13, 11),
                                               FontWeight::Regular, accent)},
                                        5);
            confirmation->setObjectName(QStringLiteral("now_steered"));
            box->confirmHolder->addWidget(confirmation);
            if (!reduceMotion() && isVisible() && !FrameClock::isFixed()) fadeIn(confirmation);
        }
    }
}

// ---- What the sections' controls call.

void HUDNowView::sendMoveAction(const Suggestion& move, const QString& action) {
    model_.recorder().live().commands().sendSuggestionAction(move, action);
}

void HUDNowView::confirmCommitment(const Commitment& commitment) {
    model_.recorder().live().commands().resolveCommitment(commitment, LiveSessionCommands::CommitmentResolution::confirm);
}

void HUDNowView::closeCatchUp() { model_.recorder().live().closeCatchUp(); }

void HUDNowView::requestCatchUp() { model_.recorder().live().commands().requestCatchUp(); }

void HUDNowView::skipCrmUpdate(const CrmUpdate& update) {
    model_.recorder().forgetCrmUpdateState(update.id);
    model_.recorder().live().commands().resolveCrmUpdate(update.id, LiveSessionCommands::CrmResolution::dismissed);
}

void HUDNowView::applyCrmUpdate(const CrmUpdate& update) { model_.recorder().applyCrmUpdate(update); }

void HUDNowView::removeTuning(const Tuning& tuning) { model_.recorder().live().commands().sendTuning(tuning.id); }

void HUDNowView::sendSteer() {
    const QString text = model_.steerDraft().trimmed();
    if (text.isEmpty()) return;
    LiveSessionClient& live = model_.recorder().live();
    // A directive without a socket would be dropped: keep the draft and confirm nothing.
    if (!live.hasSocket()) return;
    live.commands().sendDirective(text);
    model_.setSteerDraft(QString());
    confirmSteer(text);
}

void HUDNowView::confirmSteer(const QString& text) {
    steered_ = text;
    refresh();
    QPointer<HUDNowView> self(this);
    fireAfter(this, model_.clock(), kSteeredFor, CancellationToken(), [self, text] {
        if (!self || self->steered_ != text) return;
        self->steered_.reset();
        self->refresh();
    }, "steer confirmation");
}

void HUDNowView::sendBackupSignal() { model_.recorder().sendFlare(); }

} // namespace pemmo
