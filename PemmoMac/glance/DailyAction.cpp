#include "glance/DailyAction.h"

#include "foundation/Formatting.h"
#include "glance/GlanceJSON.h"
#include "tasks/model/DayDate.h"

namespace pemmo {

std::optional<DailyAction> DailyAction::parse(const JSONValue& value, const QTimeZone& zone) {
    if (!value.isObject()) return std::nullopt;
    const QString* id = value["id"].asString();
    const QString* title = value["title"].asString();
    if (!id || !title || title->isEmpty()) return std::nullopt;
    DailyAction action;
    action.id = *id;
    action.title = *title;
    if (const QString* kind = value["kind"].asString()) action.kind = *kind;
    if (const QString* state = value["state"].asString()) action.state = *state;
    action.reason = value["reason"].stringValue();
    action.context = value["context"].stringValue();
    action.url = value["url"].stringValue();
    action.sourceId = value["source_id"].stringValue();
    if (const QString* due = value["due_date"].asString()) {
        action.dueDate = parseISODate(*due);
        if (!action.dueDate) action.dueDate = parseDayDate(*due, zone);
    }
    action.canComplete = jsonTruth(value["can_complete"]);
    action.raw = value;
    return action;
}

QString DailyAction::symbol() const {
    static const std::pair<const char16_t*, const char16_t*> table[] = {
        {u"promise", u"checkmark.seal"},     {u"proposal", u"sparkles"}, {u"outreach", u"paperplane"},
        {u"reply", u"arrowshape.turn.up.left"}, {u"call", u"phone"},     {u"signal", u"bolt"},
        {u"lead", u"bolt"},                  {u"deal", u"target"},       {u"follow_up", u"arrow.uturn.forward"},
    };
    for (const auto& [name, symbol] : table) {
        if (kind == QStringView(name)) return QString::fromUtf16(symbol);
    }
    return QStringLiteral("checkmark.circle");
}

} // namespace pemmo
