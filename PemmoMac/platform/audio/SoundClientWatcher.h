#pragma once
// Tells when the programs connected to the sound server change: a client that names a process
// came or went. A meeting application joining a call connects to play and record, so where no
// window list is there to watch (Wayland) this is the cheap event that a meeting may have started.
// It reads the connection's mirror only, which the server keeps current through its subscription:
// no request is made and nothing is read from the process table.
//
// onChange runs on the thread that started the watcher, once per change of the set of client
// processes (changes of volumes, streams or devices do not count); never after the watcher is gone.
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

#include <QtGlobal>

namespace pemmo {

class PulseContext;

class SoundClientWatcher final : public QObject {
    Q_OBJECT

public:
    // Watching `context`'s clients until the object goes.
    static std::unique_ptr<SoundClientWatcher> start(PulseContext& context, std::function<void()> onChange);
    ~SoundClientWatcher() override;

private:
    SoundClientWatcher(PulseContext& context, std::function<void()> onChange);

    PulseContext& context_;
    std::function<void()> onChange_;
    quint64 listener_ = 0;
    // The client processes last seen, in order; touched on the server thread only.
    std::vector<qint64> processes_;
    bool seen_ = false;
};

} // namespace pemmo
