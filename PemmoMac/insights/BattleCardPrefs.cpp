#include "insights/BattleCardPrefs.h"

#include <QMetaType>
#include <QVariant>
#include <algorithm>

#include "platform/UserDefaults.h"

namespace pemmo {

QVariantMap BattleCardPrefs::entries() const {
    const QVariant stored = defaults_->value(QString::fromLatin1(kKey));
    if (stored.typeId() != QMetaType::QVariantMap) return {};
    const QVariantMap map = stored.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() != QMetaType::Bool) return {};
    }
    return map;
}

QStringList BattleCardPrefs::order() const {
    const QVariantMap map = entries();
    // Entries the order does not know (written before it was kept) count as the oldest, in text
    // order; names in the order without an entry are dropped.
    QStringList known;
    for (const QString& id : defaults_->stringList(QString::fromLatin1(kOrderKey))) {
        if (map.contains(id) && !known.contains(id)) known.append(id);
    }
    QStringList result;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!known.contains(it.key())) result.append(it.key());
    }
    std::sort(result.begin(), result.end());
    result.append(known);
    return result;
}

std::optional<bool> BattleCardPrefs::muted(const QString& eventId) const {
    if (eventId.isEmpty()) return std::nullopt;
    const QVariantMap map = entries();
    const auto it = map.constFind(eventId);
    if (it == map.cend()) return std::nullopt;
    return it.value().toBool();
}

void BattleCardPrefs::setMuted(bool muted, const QString& eventId) {
    if (eventId.isEmpty()) return;
    QVariantMap map = entries();
    QStringList used = order();
    map.remove(eventId);
    used.removeAll(eventId);
    while (map.size() >= kCapacity && !used.isEmpty()) map.remove(used.takeFirst());
    map.insert(eventId, muted);
    used.append(eventId);
    write(map, used);
}

void BattleCardPrefs::touch(const QString& eventId) {
    if (eventId.isEmpty()) return;
    const QVariantMap map = entries();
    if (!map.contains(eventId)) return;
    QStringList used = order();
    if (!used.isEmpty() && used.last() == eventId) return;
    used.removeAll(eventId);
    used.append(eventId);
    write(map, used);
}

void BattleCardPrefs::write(const QVariantMap& entries, const QStringList& order) {
    defaults_->set(QString::fromLatin1(kKey), entries);
    defaults_->set(QString::fromLatin1(kOrderKey), order);
}

} // namespace pemmo
