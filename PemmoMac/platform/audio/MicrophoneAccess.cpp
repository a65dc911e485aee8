#include "platform/audio/MicrophoneAccess.h"

#include <QFile>
#include <QString>
#include <cerrno>
#include <unistd.h>

#include "platform/audio/PulseContext.h"

namespace pemmo {

namespace {

// The sound server's socket as libpulse finds it: PULSE_SERVER's unix path, else the runtime
// folder's "pulse/native".
QString microphonePulseSocketPath() {
    const QString server = qEnvironmentVariable("PULSE_SERVER");
    if (server.startsWith(QLatin1String("unix:"))) return server.mid(5);
    if (server.startsWith(u'/')) return server;
    if (!server.isEmpty()) return {};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/pulse/native");
}

bool microphonePulseSocketRefused() {
    const QString path = microphonePulseSocketPath();
    if (path.isEmpty()) return false;
    const QByteArray native = QFile::encodeName(path);
    return ::access(native.constData(), R_OK | W_OK) != 0 && errno == EACCES;
}

} // namespace

QCoro::Task<MicrophoneAccess> pulseMicrophoneAccess(PulseContext& context, std::chrono::milliseconds wait) {
    const bool synced = co_await context.waitUntilSynced(wait);
    if (!synced) co_return microphonePulseSocketRefused() ? MicrophoneAccess::denied : MicrophoneAccess::notDetermined;
    const auto state = context.state();
    for (const PulseSource& source : state->sources)
        if (!source.isMonitor()) co_return MicrophoneAccess::granted;
    co_return MicrophoneAccess::notDetermined;
}

} // namespace pemmo
