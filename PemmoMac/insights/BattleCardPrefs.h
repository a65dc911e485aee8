#pragma once
// This computer's per-meeting battle-card choices: under "pemmo.battleCards.muted" a dictionary
// from the normalised event identifier to a bool (true: battle cards are off for that meeting),
// at most 100 entries. When full, the least recently used entry goes: the order of use is kept
// beside the dictionary under "pemmo.battleCards.mutedOrder" (oldest first), so the dictionary
// itself keeps its key and shape.
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace pemmo {

class UserDefaults;

class BattleCardPrefs {
public:
    static constexpr qsizetype kCapacity = 100;
    static constexpr auto kKey = "pemmo.battleCards.muted";
    static constexpr auto kOrderKey = "pemmo.battleCards.mutedOrder";

    explicit BattleCardPrefs(UserDefaults& defaults) : defaults_(&defaults) {}

    // The stored choice; absent for an empty identifier or one never stored.
    std::optional<bool> muted(const QString& eventId) const;
    // Stores the choice and makes the entry the most recently used; nothing for an empty identifier.
    void setMuted(bool muted, const QString& eventId);
    // Makes an existing entry the most recently used (a meeting decided by it was prepared).
    void touch(const QString& eventId);

    // The whole dictionary (empty when the stored value is not a dictionary of bools).
    QVariantMap entries() const;
    // Identifiers from least to most recently used.
    QStringList order() const;

    UserDefaults& defaults() const { return *defaults_; }

private:
    void write(const QVariantMap& entries, const QStringList& order);

    UserDefaults* defaults_;
};

} // namespace pemmo
