#include "panel/HUDInbox.h"

#include "foundation/L10n.h"

namespace pemmo {

namespace {

QString inboxText(const char* key) { return L10n::string(QString::fromUtf8(key)); }

} // namespace

QString HUDInbox::Item::title() const {
    switch (content.kind()) {
    case Content::Kind::whisper: {
        const HostPrompt& prompt = *content.whisper();
        if (prompt.by) return L10n::format(inboxText("Whisper · %@"), {prompt.by->name});
        return inboxText("Team whisper");
    }
    case Content::Kind::battleCard:
        return content.battleCard()->card.name;
    case Content::Kind::nudge:
        return content.nudge()->theme.value_or(inboxText("Oru suggests"));
    case Content::Kind::flare:
        return inboxText("Team heads up");
    case Content::Kind::notice:
        return inboxText("Tell the room you’re recording");
    }
    return {};
}

QString HUDInbox::Item::text() const {
    switch (content.kind()) {
    case Content::Kind::whisper:
        return content.whisper()->text;
    case Content::Kind::battleCard:
        return content.battleCard()->quote;
    case Content::Kind::nudge:
        return content.nudge()->text;
    case Content::Kind::flare: {
        const Flare& flare = *content.flare();
        if (!flare.note.isEmpty()) return flare.note;
        if (!flare.lines.isEmpty()) return flare.lines.first().text;
        return inboxText("Review the last moment");
    }
    case Content::Kind::notice:
        return content.notice()->script;
    }
    return {};
}

void HUDInbox::activateFirstAvailable() {
    for (const Item& item : items) {
        if (deferred.contains(item.id)) continue;
        activeID = item.id;
        return;
    }
    activeID.reset();
}

bool HUDInbox::add(const Item& item) {
    if (seen.contains(item.id)) return false;
    seen.insert(item.id);
    const bool full = items.size() >= kLimit;
    items.append(item);
    if (full) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (activeID && items[i].id == *activeID) continue;
            items.removeAt(i);
            break;
        }
    }
    if (!activeID) activeID = item.id;
    return true;
}

bool HUDInbox::addSuperseding(const Item& item, const QStringList& superseded) {
    if (superseded.isEmpty()) return add(item);
    const bool replacesActive = activeID && superseded.contains(*activeID);
    for (const QString& id : superseded) remove(id);
    const bool added = add(item);
    if (replacesActive && added) activate(item.id);
    return added;
}

void HUDInbox::activate(const QString& id) {
    for (const Item& item : items) {
        if (item.id != id) continue;
        activeID = id;
        deferred.remove(id);
        return;
    }
}

void HUDInbox::deferActive() {
    if (activeID) deferred.insert(*activeID);
    activateFirstAvailable();
}

void HUDInbox::remove(const QString& id) {
    items.removeIf([&](const Item& item) { return item.id == id; });
    deferred.remove(id);
    if (activeID && *activeID == id) activateFirstAvailable();
}

void HUDInbox::restore(const Item& item) {
    seen.insert(item.id);
    items.removeIf([&](const Item& existing) { return existing.id == item.id; });
    items.prepend(item);
    deferred.remove(item.id);
    activeID = item.id;
}

std::optional<HUDInbox::Item> HUDInbox::activeItem() const {
    if (!activeID) return std::nullopt;
    for (const Item& item : items)
        if (item.id == *activeID) return item;
    return std::nullopt;
}

void HUDInbox::clear() {
    items.clear();
    activeID.reset();
    seen.clear();
    deferred.clear();
}

} // namespace pemmo
