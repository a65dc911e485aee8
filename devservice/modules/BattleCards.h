#pragma once
// Battle cards and per-meeting cockpit settings on the development service (all want a bearer
// token the sign-in module honours):
//
//   GET  "/battle-cards"                           → the state's "battle_cards" as it is (any JSON
//                                                    value), or a few default cards when absent
//   POST "/battle-cards/{id}/used"                 → {}
//   GET  "/calendar/events/{id}/cockpit-settings"  → {"settings": state "cockpit_settings" → id},
//                                                    404 when the meeting has none
//   PUT  "/calendar/events/{id}/cockpit-settings"  → stores the body there; answers it back
//
// The user's defaults are "/users/settings" (the Settings module). Tests read reports and saves
// from the request log.
#include <QJsonArray>

namespace pemmo::dev {

// The cards served when the state holds none.
QJsonArray defaultBattleCards();

} // namespace pemmo::dev
