#pragma once
// The screen-frame uploads of the development service: snapshots of the meeting window with a
// thumbnail, as multipart/form-data.
//
//   POST "/calendar/events/{event}/screen-frames" parts "file" and "thumb" (JPEG files: the
//        markers walked from start of image to a baseline or progressive frame header),
//        "captured_at_ms" (digits), "phash" (64 lower-case hexadecimal digits), "live_session_id"
//        (may be empty), "source", "blur" ("smart" or "full"), "width" and "height" (the main
//        image's size) → 201 {"frame_id"}; 422 naming what is wrong; 401 without a bearer token.
//
// Refusals (403 {"detail": "disabled_by_admin"} or {"detail": {"reason": "disabled_by_admin"}},
// another 403, 409, 429) come from the service's faults on kPattern; disabledByAdmin() builds the
// first two.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>

#include "devservice/Fault.h"

namespace pemmo::dev {

class DevService;

class ScreenFrames : public QObject {
    Q_OBJECT

public:
    static inline const QString kPattern = QStringLiteral("/calendar/events/{event}/screen-frames");

    struct Frame {
        QString id;
        QString eventId;
        QMap<QString, QString> fields; // the text parts
        QByteArray jpeg;
        QByteArray thumb;
        QSize size;      // of the main JPEG, from its frame header
        QSize thumbSize; // of the thumbnail
        QString filename;
        QString thumbFilename;
    };

    explicit ScreenFrames(DevService& service);
    static ScreenFrames* of(DevService& service);

    // 403 with "detail" "disabled_by_admin", as a text or (objectForm) as {"reason": …}.
    static Fault disabledByAdmin(bool objectForm);

    // ---- Inspection: every accepted frame, in order.
    const QList<Frame>& frames() const { return frames_; }

private:
    DevService& service_;
    QList<Frame> frames_;
};

void registerScreenFrames(DevService& service);

} // namespace pemmo::dev
