#pragma once
// The files a composer gathers for its next question: up to five attachments, at most 20 MB
// together. Files come as locations (file chooser, drop) or as bytes with a name (a paste); each
// is read and prepared on the shared background queue "app.pemmo.mac.attachments", one file at a
// time, and the result comes back to the main thread. The store publishes its attachments, whether
// a load runs, and the text of the last failure.
//
// Late results are dropped by revision: clear() moves the store to a new revision, and a load
// that finds its revision gone when it resumes changes nothing more. Callers that act for the
// user later (a drop, the chooser's answer, a paste) read revision() when the user acts and pass
// it as the expected revision, so a request that arrives after the composer was cleared is
// ignored. Nothing is locked and nothing is cancelled.
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QCoroTask>
#include <optional>

#include "assistant/OruAttachment.h"

namespace pemmo {

class SerialQueue;

class OruAttachmentStore final : public QObject {
    Q_OBJECT

public:
    explicit OruAttachmentStore(QObject* parent = nullptr);

    const QList<OruAttachment>& items() const { return items_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<QString>& error() const { return error_; }
    const QUuid& revision() const { return revision_; }
    // True when there is something to send, or something on its way: a line without text is then
    // still a question.
    bool hasContent() const { return !items_.isEmpty() || isLoading_; }

    // Loads `locations` one after the other. Ignored while a load runs, and when
    // `expectedRevision` is given and no longer current.
    QCoro::Task<void> add(QList<QUrl> locations, std::optional<QUuid> expectedRevision = std::nullopt);
    // Prepares one attachment from `bytes` named `name` (a pasted image comes as "Screenshot.png").
    QCoro::Task<void> addData(QByteArray bytes, QString name, std::optional<QUuid> expectedRevision = std::nullopt);
    // The dropped locations (the drop's URL list, in order) with the revision read at drop time:
    // the first six are taken, anything that is not a local file gives nothing, and the rest goes
    // to add(), even when nothing is left (which only empties the error).
    QCoro::Task<void> drop(QList<QUrl> urls, QUuid expectedRevision);

    // Removes the attachment with `id`; the others keep their order.
    void remove(const QUuid& id);
    // A new revision, no attachments, not loading, no error.
    void clear();
    // Publishes a failure that happened outside the store (the file chooser's).
    void setError(std::optional<QString> text);

    // The queue every store prepares files on.
    static SerialQueue& workQueue();
    // A presentation's preview as PNG, at most 416 × 240 pixels: the larger of the picture the file
    // carries and a valid entry of the desktop's thumbnail cache for it (`cacheHome`: the folder
    // holding "thumbnails"; an entry is valid when it names the file's address and modification
    // time). Links are never followed. Nothing when neither gives a picture. Blocking: run on
    // workQueue().
    static std::optional<QByteArray> presentationPreview(const QString& path, const QByteArray& bytes,
                                                         const QString& cacheHome);
    static constexpr int kDropProviderLimit = 6;

Q_SIGNALS:
    // Emitted after items(), isLoading() or error() changed.
    void changed();

private:
    // Appends when the limits allow, else sets the matching error.
    void accept(const OruAttachment& attachment);
    bool begin(const std::optional<QUuid>& expectedRevision);
    void finish(const QUuid& loadRevision);

    QList<OruAttachment> items_;
    bool isLoading_ = false;
    std::optional<QString> error_;
    QUuid revision_;
};

} // namespace pemmo
