#pragma once
// A meeting's prep brief, debrief, next steps and call analysis on the development service (all
// want a bearer token the sign-in module honours):
//
//   GET  "/calendar/events/{id}/prep-brief"     → state "prep_briefs" → id, else
//                                                 {"generation_status":"not_generated"}
//   POST "/calendar/events/{id}/prep-brief"     → {"generation_status":"generating"}; so do the next
//                                                 state "generating_polls" GETs (default 2); a
//                                                 brief is written for the event when it has none
//   GET  "/calendar/events/{id}/debrief"        → state "debriefs" → id, else 404
//   PUT  "/calendar/events/{id}/action-items/{item}" {"status"}
//                                               → stores the status in that debrief's entry
//                                                 (404 for an unknown event or item)
//   GET  "/calendar/events/{id}/recordings/{rec}/conversation-intelligence"
//                                               → state "analyses" → rec, else 404
//
// A state without "debriefs" (or "analyses") gets a sample for the calendar's "dev-event-zoom"
// and its recording "dev-rec-zoom", so that a development run shows a review with statistics.
#include <QJsonObject>

namespace pemmo::dev {

QJsonObject sampleZoomDebrief();
QJsonObject sampleZoomAnalysis();

} // namespace pemmo::dev
