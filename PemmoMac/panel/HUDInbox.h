#pragma once
// The meeting panel's queue of cues: team whispers, battle cards, the assistant's nudges, team
// heads-ups and the recording notice. At most one item is active (the cue on show); the rest wait
// in arrival order. A plain value held whole by the panel's view model, which edits it in place
// and publishes one change per edit.
//
// `seen` remembers every id added since the inbox was last emptied, so that a cue the user dealt
// with never comes back within one recording; `deferred` holds the ids put off with "Later",
// which the choice of a new active item skips.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

#include "insights/BattleCard.h"
#include "live/AssistItems.h"
#include "live/SessionMessages.h"
#include "records/RecordingSessionResponse.h"

namespace pemmo {

struct HUDInbox {
    // The cue itself: one of five sources. Battle-card triggers compare by card id, keyword, quote
    // and time (BattleCardTrigger's own equality); the other payloads by their full equality.
    class Content {
    public:
        enum class Kind { whisper, battleCard, nudge, flare, notice };

        Content(HostPrompt prompt) : value_(std::move(prompt)) {}
        Content(BattleCardTrigger trigger) : value_(std::move(trigger)) {}
        Content(Nudge nudge) : value_(std::move(nudge)) {}
        Content(Flare flare) : value_(std::move(flare)) {}
        Content(RecordingNotice notice) : value_(std::move(notice)) {}

        Kind kind() const { return Kind(value_.index()); }
        const HostPrompt* whisper() const { return std::get_if<HostPrompt>(&value_); }
        const BattleCardTrigger* battleCard() const { return std::get_if<BattleCardTrigger>(&value_); }
        const Nudge* nudge() const { return std::get_if<Nudge>(&value_); }
        const Flare* flare() const { return std::get_if<Flare>(&value_); }
        const RecordingNotice* notice() const { return std::get_if<RecordingNotice>(&value_); }

        bool operator==(const Content&) const = default;

    private:
        std::variant<HostPrompt, BattleCardTrigger, Nudge, Flare, RecordingNotice> value_;
    };

    struct Item {
        QString id; // "whisper:", "card:", "nudge:", "flare:" or "notice:" + the source's id
        Content content;
        bool important = false; // announced, and may call for attention

        // What the cue card and the undo row name it, and the words under that.
        QString title() const;
        QString text() const;

        bool operator==(const Item&) const = default;
    };

    // More than this after an add drops the oldest waiting item.
    static constexpr qsizetype kLimit = 50;

    QList<Item> items;
    std::optional<QString> activeID;
    QSet<QString> seen;
    QSet<QString> deferred;

    // Appends an item never seen since the inbox was emptied; it becomes active only when nothing
    // is. False when refused.
    bool add(const Item& item);
    // Removes the superseded ids, then adds the item; it takes over when it replaced the active one.
    bool addSuperseding(const Item& item, const QStringList& superseded);
    // Makes an item active (and no longer deferred); nothing for an unknown id.
    void activate(const QString& id);
    // "Later": puts the active item off and activates the first item not put off.
    void deferActive();
    // Removes an item; the id stays seen. Removing the active item activates the next available.
    void remove(const QString& id);
    // Puts an item back at the front as the active one (an undone dismissal); no limit applies.
    void restore(const Item& item);
    std::optional<Item> activeItem() const;
    // Empties all four fields.
    void clear();

    bool operator==(const HUDInbox&) const = default;

private:
    void activateFirstAvailable();
};

} // namespace pemmo
