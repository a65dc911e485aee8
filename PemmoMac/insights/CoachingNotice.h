#pragma once
// Inbox notifications about call coaching, read as notices: a teammate asked for the user's
// feedback on a call ("call_feedback_request"), gave the feedback the user asked for (the same
// type, fulfilled), or scored one of the user's calls ("call_review"). Pure functions of a JSON
// value, a URL or a notice: nothing here keeps state, touches the network or fails.
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>

namespace pemmo {

class JSONValue;

struct CoachingNotice {
    enum class Kind { feedbackRequested, feedbackGiven, callScored };

    Kind kind = Kind::feedbackRequested;
    QString actorName;
    QString callTitle;
    QString quote; // without its quotation marks
    std::optional<double> score;
    std::optional<QString> requestId;   // never empty when present
    std::optional<QString> recordingId; // never empty when present
    std::optional<QString> eventId;     // never empty when present
    std::optional<qint64> moment;       // seconds into the call, never negative
    bool isPhoneCall = false;

    bool operator==(const CoachingNotice&) const = default;

    // "call_review" and "call_feedback_request".
    static const QSet<QString>& notificationTypes();
    // The deep-link sections "scorecard" and "comments".
    static const QSet<QString>& linkSections();

    // The notice of an inbox notification; absent when it is not about coaching.
    static std::optional<CoachingNotice> fromNotification(const JSONValue& payload);
    // "Title: “quote”" → (title, quote); anything else is all title.
    static std::pair<QString, QString> splitDescription(const QString& description);
    // Feedback-request statuses of a collaboration inbox body, by request identifier.
    static QHash<QString, QString> requestStatuses(const JSONValue& body);
    // The event and section of a "/calendar" link to a call's scorecard or comments; absent for
    // any other link. Only those two items are kept: a link can come from any page, and the rest
    // of its query is not ours to hand on to the signed-in web application.
    static std::optional<QMap<QString, QString>> calendarLinkQuery(const QUrl& url);

    // "Ada asked for your feedback" and the like.
    QString title() const;
    // "Discovery · at 12:05".
    QString detail() const;
    // "7.5 / 10" for a scored call.
    std::optional<QString> scoreText() const;
    // The label of the main action ("Give feedback", "Open call", "Read feedback", "Open scorecard").
    QString actionTitle(bool answered) const;
    // A feedback request whose request the statuses say is fulfilled.
    bool isAnswered(const QHash<QString, QString>& statuses) const;
};

} // namespace pemmo
