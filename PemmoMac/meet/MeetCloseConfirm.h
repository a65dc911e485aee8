#pragma once
// The holder of the one confirmation offered over the Meet window (leave, end for everyone,
// remove, mute everyone). The controller fills it, the window's overlay shows it and clears it
// when the user answers; the window also clears it when the Meet ends under it. Main thread.
#include <QObject>
#include <optional>

#include "ui/PemmoConfirm.h"

namespace pemmo {

class MeetCloseConfirm final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const std::optional<PemmoConfirm>& request() const { return request_; }
    // Replaces what is on screen (absent: none); changed() after.
    void setRequest(std::optional<PemmoConfirm> request) {
        request_ = std::move(request);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    std::optional<PemmoConfirm> request_;
};

} // namespace pemmo
