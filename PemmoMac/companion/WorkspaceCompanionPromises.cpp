// The companion's promises: the open list, the promise the user opened with its follow-up, the
// review actions, and the follow-up draft (generated on the service, copied to the clipboard).
#include "companion/WorkspaceCompanion.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QSet>

#include "foundation/APIError.h"
#include "foundation/PathSegment.h"
#include "platform/Clock.h"

namespace pemmo {

namespace {

constexpr int kPromisePageLimit = 50;
constexpr std::chrono::seconds kDraftTimeout{95};

const QString kPromisesPath = QStringLiteral("/oru-memory/commitments");

QString promisePath(const QString& id) {
    return kPromisesPath + u'/' + pathSegment(id);
}

bool promiseListed(const CompanionRow& row) {
    const QString status = row.data["status"].stringValue().value_or(QString());
    return status != u"done" && status != u"archived";
}

// A member of an object, null for anything else.
JSONValue promiseMember(const JSONValue& value, const char* key) {
    return value.isObject() ? value[key] : JSONValue();
}

} // namespace

QString formatDayDate(const QDate& day) {
    return QLocale::c().toString(day, QStringLiteral("yyyy-MM-dd"));
}

QString formatDayDate(const QDateTime& moment) {
    return formatDayDate(moment.toLocalTime().date());
}

QDate WorkspaceCompanion::tomorrow() const {
    return clock_.now().toLocalTime().date().addDays(1);
}

QCoro::Task<void> WorkspaceCompanion::loadPromises() {
    auto guard = guardOf(this);
    std::vector<CompanionRow> collected;
    QSet<QString> seenCursors;
    APIClient::Query query;
    try {
        for (int page = 0;; ++page) {
            // A service that keeps inventing cursors would page forever.
            if (page == kPromisePageLimit) throw APIError::invalidResponse();
            QCoro::Task<JSONValue> request = getJSON(kPromisesPath, query);
            const JSONValue reply = co_await std::move(request);
            if (!guard) throw Cancelled();
            // A proxy's page or an empty body is no empty list: keep what is shown.
            if (!reply.isObject()) throw APIError::invalidResponse();
            if (const JSONValue::Array* items = reply["items"].asArray()) {
                for (const JSONValue& item : *items)
                    if (std::optional<CompanionRow> row = CompanionRow::fromJson(item)) collected.push_back(std::move(*row));
            }
            const std::optional<QString> cursor = reply["next_cursor"].stringValue();
            if (!cursor) break;
            if (seenCursors.contains(*cursor)) throw APIError::invalidResponse();
            seenCursors.insert(*cursor);
            query = APIClient::Query{{QStringLiteral("cursor"), *cursor}};
        }
    } catch (const APIError& error) {
        if (!error.isHttp(403) && !error.isHttp(404)) throw;
        if (!guard) throw Cancelled();
        promises_.clear();
        selectedPromise_.reset();
        followup_ = JSONValue();
        Q_EMIT changed();
        co_return;
    }
    std::vector<CompanionRow> kept;
    for (CompanionRow& row : collected)
        if (promiseListed(row)) kept.push_back(std::move(row));
    promises_ = std::move(kept);
    if (selectedPromise_) {
        std::optional<CompanionRow> fresh;
        for (const CompanionRow& row : promises_) {
            if (row.id == selectedPromise_->id) {
                fresh = row;
                break;
            }
        }
        selectedPromise_ = fresh;
        if (!selectedPromise_) followup_ = JSONValue();
    }
    Q_EMIT changed();
}

QCoro::Task<JSONValue> WorkspaceCompanion::fetchFollowup(QString id) {
    QCoro::Task<JSONValue> request = getJSON(promisePath(id) + QStringLiteral("/followup"));
    co_return co_await std::move(request);
}

QCoro::Task<void> WorkspaceCompanion::openPromise(CompanionRow row) {
    if (busy_.contains(QStringLiteral("followup"))) co_return;
    auto guard = guardOf(this);
    const quint64 revision = promiseRevision_ = newRevision();
    selectedPromise_ = row;
    followup_ = JSONValue();
    pane_ = QStringLiteral("promises");
    Q_EMIT changed();
    if (row.data["status"].stringValue() == QStringLiteral("review")) co_return;
    QPointer<WorkspaceCompanion> self(this);
    Work work = [self, row, revision]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        QCoro::Task<JSONValue> request = self->fetchFollowup(row.id);
        const JSONValue record = co_await std::move(request);
        if (!self || self->promiseRevision_ != revision) co_return;
        self->followup_ = record;
        self->selectedPromise_ = CompanionRow::fromJson(record["promise"]).value_or(row);
        Q_EMIT self->changed();
    };
    QCoro::Task<void> job = perform(QStringLiteral("followup"), std::move(work));
    co_await std::move(job);
}

QCoro::Task<void> WorkspaceCompanion::reviewPromise(QString action, std::optional<QDate> due, std::optional<QString> party) {
    if (!selectedPromise_) co_return;
    const CompanionRow row = *selectedPromise_;
    const std::optional<QString> revision = promiseMember(row.data, "revision").stringValue();
    QPointer<WorkspaceCompanion> self(this);
    Work work = [self, row, revision, action, due, party]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        // Without the server's version the service cannot tell a stale review: send nothing, but
        // say so rather than do nothing.
        if (!revision) throw APIError::invalidResponse();
        JSONObject body{{QStringLiteral("revision"), *revision}, {QStringLiteral("action"), action}};
        if (due) body.insert(QStringLiteral("due_date"), formatDayDate(*due));
        if (party) body.insert(QStringLiteral("party"), *party);
        QCoro::Task<JSONValue> request = self->sendJSON(promisePath(row.id), QStringLiteral("PATCH"), {}, std::move(body));
        co_await std::move(request);
        if (!self) throw Cancelled();
        self->selectedPromise_.reset();
        self->followup_ = JSONValue();
        Q_EMIT self->changed();
        if (self->student_) co_return;
        Work reload = [self]() -> QCoro::Task<void> {
            if (!self) throw Cancelled();
            co_await self->loadPromises();
        };
        QCoro::Task<void> job = self->perform(QStringLiteral("promises"), std::move(reload));
        co_await std::move(job);
    };
    QCoro::Task<void> job = perform(QStringLiteral("review"), std::move(work));
    co_await std::move(job);
}

QCoro::Task<void> WorkspaceCompanion::generateDraft() {
    if (!selectedPromise_) co_return;
    const CompanionRow row = *selectedPromise_;
    const quint64 revision = promiseRevision_;
    QPointer<WorkspaceCompanion> self(this);
    Work work = [self, row, revision]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        QCoro::Task<JSONValue> request = self->fetchFollowup(row.id);
        const JSONValue fresh = co_await std::move(request);
        if (!self || self->promiseRevision_ != revision) co_return;
        JSONObject body{{QStringLiteral("revision"), promiseMember(promiseMember(fresh, "draft"), "revision")},
                        {QStringLiteral("task_revision"), promiseMember(promiseMember(fresh, "promise"), "revision")}};
        QCoro::Task<JSONValue> post = self->sendJSON(promisePath(row.id) + QStringLiteral("/followup/draft"),
                                                     QStringLiteral("POST"), {}, std::move(body), kDraftTimeout);
        const JSONValue draft = co_await std::move(post);
        if (!self || self->promiseRevision_ != revision) co_return;
        JSONObject record = fresh.isObject() ? fresh.objectValue() : JSONObject();
        record.insert(QStringLiteral("draft"), draft);
        self->followup_ = JSONValue(std::move(record));
        Q_EMIT self->changed();
    };
    QCoro::Task<void> job = perform(QStringLiteral("draft"), std::move(work));
    co_await std::move(job);
}

QCoro::Task<void> WorkspaceCompanion::copyDraft() {
    if (!selectedPromise_) co_return;
    const JSONValue seen = promiseMember(followup_, "draft");
    const CompanionRow row = *selectedPromise_;
    const quint64 revision = promiseRevision_;
    QPointer<WorkspaceCompanion> self(this);
    Work work = [self, row, revision, seen]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        QCoro::Task<JSONValue> request = self->fetchFollowup(row.id);
        const JSONValue fresh = co_await std::move(request);
        if (!self || self->promiseRevision_ != revision) co_return;
        self->followup_ = fresh;
        Q_EMIT self->changed();
        const JSONValue draft = promiseMember(fresh, "draft");
        if (draft.isObject() && draft["stale"].boolValue().value_or(false)) throw APIError::invalidResponse();
        // Only the draft the user read goes out, never one the service rewrote meanwhile.
        if (!fresh.isObject() || !(promiseMember(draft, "revision") == promiseMember(seen, "revision")))
            throw APIError::invalidResponse();
        const std::optional<QString> body = promiseMember(draft, "body").stringValue();
        if (!body) throw APIError::invalidResponse();
        const QString subject = promiseMember(draft, "subject").stringValue().value_or(QString());
        if (self->copyText) self->copyText(subject + QStringLiteral("\n\n") + *body);
    };
    QCoro::Task<void> job = perform(QStringLiteral("draft"), std::move(work));
    co_await std::move(job);
}

void WorkspaceCompanion::closePromise() {
    promiseRevision_ = newRevision();
    selectedPromise_.reset();
    followup_ = JSONValue();
    Q_EMIT changed();
}

} // namespace pemmo
