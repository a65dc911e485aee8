#include "insights/CoachingNotice.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include "foundation/Formatting.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "insights/DecimalText.h"

namespace pemmo {

namespace {

bool noticeIsLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Trims spaces and tabs (horizontal white space), keeping line breaks.
QString noticeTrimHorizontal(const QString& text) {
    qsizetype start = 0, end = text.size();
    auto horizontal = [](QChar c) { return c.isSpace() && !noticeIsLineBreak(c); };
    while (start < end && horizontal(text[start])) ++start;
    while (end > start && horizontal(text[end - 1])) --end;
    return text.mid(start, end - start);
}

std::optional<QString> noticeNonEmptyText(const JSONValue& value) {
    auto text = value.stringValue();
    if (!text || text->isEmpty()) return std::nullopt;
    return text;
}

// An optional sign and digits only, within 64 bits.
std::optional<qint64> noticeDecimalInteger(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    QString digits = text;
    if (digits.startsWith(u'+')) digits.remove(0, 1);
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

QString noticeActor(const QString& name) {
    return name.isEmpty() ? L10n::string(QStringLiteral("A teammate")) : name;
}

} // namespace

const QSet<QString>& CoachingNotice::notificationTypes() {
    static const QSet<QString> types{QStringLiteral("call_review"), QStringLiteral("call_feedback_request")};
    return types;
}

const QSet<QString>& CoachingNotice::linkSections() {
    static const QSet<QString> sections{QStringLiteral("scorecard"), QStringLiteral("comments")};
    return sections;
}

std::optional<CoachingNotice> CoachingNotice::fromNotification(const JSONValue& payload) {
    if (!payload.isObject()) return std::nullopt;
    const JSONValue& metadata = payload["metadata"];
    const QString* type = payload["type"].asString();
    if (!type) return std::nullopt;
    CoachingNotice notice;
    if (*type == u"call_review") {
        notice.kind = Kind::callScored;
    } else if (*type == u"call_feedback_request") {
        const QString* status = metadata["status"].asString();
        notice.kind = status && *status == u"fulfilled" ? Kind::feedbackGiven : Kind::feedbackRequested;
    } else {
        return std::nullopt;
    }
    notice.actorName = noticeTrimHorizontal(payload["actor_name"].stringValue().value_or(QString()));
    std::tie(notice.callTitle, notice.quote) = splitDescription(payload["description"].stringValue().value_or(QString()));
    if (notice.kind == Kind::callScored && metadata.isObject()) {
        const JSONValue& average = metadata["average"];
        if (auto number = average.asNumber()) notice.score = *number;
        else if (const QString* text = average.asString()) notice.score = readDecimalNumber(*text);
    }
    if (metadata.isObject()) {
        notice.requestId = noticeNonEmptyText(metadata["request_id"]);
        notice.recordingId = noticeNonEmptyText(metadata["recording_id"]);
        notice.eventId = noticeNonEmptyText(metadata["event_id"]);
    }
    const QUrl url(payload["action_url"].stringValue().value_or(QString()), QUrl::StrictMode);
    if (url.isValid()) {
        notice.isPhoneCall = url.path() == u"/calls";
        const QUrlQuery query(url);
        if (query.hasQueryItem(QStringLiteral("t"))) {
            if (auto t = noticeDecimalInteger(query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded)); t && *t >= 0)
                notice.moment = *t;
        }
    }
    return notice;
}

std::pair<QString, QString> CoachingNotice::splitDescription(const QString& description) {
    const QString text = description.trimmed();
    if (text == u"Open the call to read it.") return {};
    if (!text.endsWith(u'\u201D')) return {text, QString()};
    const QString marker = QStringLiteral(": \u201C");
    const qsizetype at = text.indexOf(marker);
    if (at < 0) return {text, QString()};
    QString quote = text.mid(at + marker.size());
    quote.chop(1);
    return {text.left(at), quote.trimmed()};
}

QHash<QString, QString> CoachingNotice::requestStatuses(const JSONValue& body) {
    QHash<QString, QString> statuses;
    for (const JSONValue& item : body["items"].arrayValue()) {
        if (!item.isObject()) continue;
        const QString* reason = item["reason"].asString();
        const QString* requestId = item["request_id"].asString();
        const QString* status = item["request_status"].asString();
        if (!reason || *reason != u"feedback_request" || !requestId || !status) continue;
        statuses.insert(*requestId, *status);
    }
    return statuses;
}

std::optional<QMap<QString, QString>> CoachingNotice::calendarLinkQuery(const QUrl& url) {
    if (url.path() != u"/calendar" || !url.isValid() || !url.hasQuery()) return std::nullopt;
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    if (items.isEmpty()) return std::nullopt;
    QMap<QString, QString> all;
    for (const auto& [name, value] : items) all.insert(name, value);
    const QString event = all.value(QStringLiteral("event"));
    const QString section = all.value(QStringLiteral("section"));
    if (event.isEmpty() || !linkSections().contains(section)) return std::nullopt;
    return QMap<QString, QString>{{QStringLiteral("event"), event}, {QStringLiteral("section"), section}};
}

QString CoachingNotice::title() const {
    QString format;
    switch (kind) {
    case Kind::feedbackRequested: format = L10n::string(QStringLiteral("%@ asked for your feedback")); break;
    case Kind::feedbackGiven: format = L10n::string(QStringLiteral("%@ gave the feedback you asked for")); break;
    case Kind::callScored: format = L10n::string(QStringLiteral("%@ scored your call")); break;
    }
    return L10n::format(format, {noticeActor(actorName)});
}

QString CoachingNotice::detail() const {
    QString base = callTitle;
    if (base.isEmpty()) base = L10n::string(isPhoneCall ? QStringLiteral("Phone call") : QStringLiteral("A call"));
    if (!moment) return base;
    return base + QStringLiteral(" \u00B7 ") + L10n::format(L10n::string(QStringLiteral("at %@")), {formatDuration(*moment)});
}

std::optional<QString> CoachingNotice::scoreText() const {
    if (!score) return std::nullopt;
    return L10n::format(L10n::string(QStringLiteral("%@ / 10")), {QString::number(*score, 'f', 1)});
}

QString CoachingNotice::actionTitle(bool answered) const {
    switch (kind) {
    case Kind::feedbackRequested:
        return L10n::string(answered ? QStringLiteral("Open call") : QStringLiteral("Give feedback"));
    case Kind::feedbackGiven: return L10n::string(QStringLiteral("Read feedback"));
    case Kind::callScored: return L10n::string(QStringLiteral("Open scorecard"));
    }
    return {};
}

bool CoachingNotice::isAnswered(const QHash<QString, QString>& statuses) const {
    if (kind != Kind::feedbackRequested || !requestId || statuses.isEmpty()) return false;
    return statuses.value(*requestId) == u"fulfilled";
}

} // namespace pemmo
