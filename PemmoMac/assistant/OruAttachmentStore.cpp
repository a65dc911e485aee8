#include "assistant/OruAttachmentStore.h"

#include <functional>
#include <memory>
#include <utility>

#include "foundation/L10n.h"
#include "platform/Async.h"
#include "platform/SerialQueue.h"

namespace pemmo {

namespace {

// Runs `work` on the attachments queue and resumes the caller on the main thread with its result.
// Callers pass a named std::function: g++ 12 destroys a lambda temporary of a co_await twice.
template <typename R>
QCoro::Task<R> attachmentsOnQueue(std::function<R()> work) {
    struct Hop {
        AsyncEvent done;
        std::optional<R> result;
    };
    auto hop = std::make_shared<Hop>();
    OruAttachmentStore::workQueue().async([work = std::move(work), hop] {
        R value = work();
        postToMain([hop, value = std::move(value)]() mutable {
            hop->result.emplace(std::move(value));
            hop->done.set();
        });
    });
    co_await hop->done;
    co_return std::move(*hop->result);
}

QString attachmentStoreText(const char* key) { return L10n::string(QString::fromUtf8(key)); }

} // namespace

OruAttachmentStore::OruAttachmentStore(QObject* parent) : QObject(parent), revision_(QUuid::createUuid()) {}

SerialQueue& OruAttachmentStore::workQueue() {
    // Lives for the whole process: a load that outlives its store still finishes harmlessly.
    static SerialQueue* queue = new SerialQueue(QStringLiteral("app.pemmo.mac.attachments"));
    return *queue;
}

void OruAttachmentStore::setError(std::optional<QString> text) {
    error_ = std::move(text);
    Q_EMIT changed();
}

bool OruAttachmentStore::begin(const std::optional<QUuid>& expectedRevision) {
    if (isLoading_) return false;
    if (expectedRevision && *expectedRevision != revision_) return false;
    isLoading_ = true;
    error_.reset();
    Q_EMIT changed();
    return true;
}

void OruAttachmentStore::finish(const QUuid& loadRevision) {
    // After a clear the loading flag belongs to the new revision.
    if (revision_ != loadRevision) return;
    isLoading_ = false;
    Q_EMIT changed();
}

void OruAttachmentStore::accept(const OruAttachment& attachment) {
    if (items_.size() >= OruAttachment::kMaxFiles) {
        setError(attachmentStoreText("You can attach up to 5 files per message."));
        return;
    }
    qint64 total = attachment.size;
    for (const OruAttachment& item : std::as_const(items_)) total += item.size;
    if (total > OruAttachment::kMaxTotalBytes) {
        setError(attachmentStoreText("Attachments must be under 20 MB total."));
        return;
    }
    items_.append(attachment);
    Q_EMIT changed();
}

QCoro::Task<void> OruAttachmentStore::add(QList<QUrl> locations, std::optional<QUuid> expectedRevision) {
    if (!begin(expectedRevision)) co_return;
    const auto guard = guardOf(this);
    const QUuid load = revision_;
    for (const QUrl& location : std::as_const(locations)) {
        if (revision_ != load) break;
        if (items_.size() >= OruAttachment::kMaxFiles) {
            setError(attachmentStoreText("You can attach up to 5 files per message."));
            break;
        }
        std::function<std::expected<OruAttachment, OruAttachment::FileProblem>()> work = [location] {
            return OruAttachment::fromFile(location);
        };
        const auto result = co_await attachmentsOnQueue(std::move(work));
        if (!guard || revision_ != load) co_return;
        if (!result) {
            setError(OruAttachment::describe(result.error()));
            continue;
        }
        // Presentations get no preview here: a plain Linux desktop has no thumbnail service.
        accept(*result);
    }
    finish(load);
}

QCoro::Task<void> OruAttachmentStore::addData(QByteArray bytes, QString name, std::optional<QUuid> expectedRevision) {
    if (!begin(expectedRevision)) co_return;
    const auto guard = guardOf(this);
    const QUuid load = revision_;
    std::function<std::expected<OruAttachment, OruAttachment::Invalid>()> work = [bytes = std::move(bytes), name] {
        return OruAttachment::fromData(name, bytes);
    };
    const auto result = co_await attachmentsOnQueue(std::move(work));
    if (!guard || revision_ != load) co_return;
    isLoading_ = false;
    if (result) {
        accept(*result);
    } else {
        error_ = result.error().message;
    }
    Q_EMIT changed();
}

QCoro::Task<void> OruAttachmentStore::drop(QList<QUrl> urls, QUuid expectedRevision) {
    if (revision_ != expectedRevision) co_return;
    QList<QUrl> locations;
    for (const QUrl& url : urls.mid(0, kDropProviderLimit))
        if (url.isLocalFile()) locations.append(url);
    co_await add(std::move(locations), expectedRevision);
}

void OruAttachmentStore::remove(const QUuid& id) {
    const qsizetype removed = items_.removeIf([&](const OruAttachment& item) { return item.id == id; });
    if (removed > 0) Q_EMIT changed();
}

void OruAttachmentStore::clear() {
    revision_ = QUuid::createUuid();
    items_.clear();
    isLoading_ = false;
    error_.reset();
    Q_EMIT changed();
}

} // namespace pemmo
