#pragma once
// The failures of the meeting-window video: capture, preparation and upload. The descriptions are
// short fixed texts; the upload also uses them as the reason it reports when it gives up.
#include <QString>

#include "platform/Failure.h"

namespace pemmo {

class VideoError : public Failure {
public:
    enum class Kind { Refused, Storage, GaveUp, WriterFailed, RemuxFailed, EmptyCapture, TooLarge, Cancelled };

    // The service or the storage said no; `reason` is a short code ("signed_out", "storage_400").
    static VideoError refused(QString reason) { return VideoError(Kind::Refused, std::move(reason)); }
    // The storage answered a part with an HTTP status outside 200 to 299.
    static VideoError storage(int status) { return VideoError(Kind::Storage, {}, status); }
    // Retrying did not get through ("network_unavailable").
    static VideoError gaveUp(QString reason) { return VideoError(Kind::GaveUp, std::move(reason)); }
    static VideoError writerFailed() { return VideoError(Kind::WriterFailed); }
    static VideoError remuxFailed() { return VideoError(Kind::RemuxFailed); }
    static VideoError emptyCapture() { return VideoError(Kind::EmptyCapture); }
    static VideoError tooLarge() { return VideoError(Kind::TooLarge); }
    static VideoError cancelled() { return VideoError(Kind::Cancelled); }

    Kind kind() const { return kind_; }
    // Refused and GaveUp: the reason; empty otherwise.
    const QString& text() const { return text_; }
    // Storage: the status; 0 otherwise.
    int status() const { return status_; }

    QString errorDescription() const;
    QString localizedDescription() const override { return errorDescription(); }

    bool operator==(const VideoError& other) const {
        return kind_ == other.kind_ && text_ == other.text_ && status_ == other.status_;
    }

private:
    explicit VideoError(Kind kind, QString text = {}, int status = 0)
        : kind_(kind), text_(std::move(text)), status_(status) {}

    Kind kind_;
    QString text_;
    int status_ = 0;
};

} // namespace pemmo
