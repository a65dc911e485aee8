#pragma once
// The machine's audio input devices: the sound server's sources that are not monitors of an
// output. A device's identifier is the source's name (stable across restarts, the value the user's
// microphone choice stores), its name is the source's description, its transport comes from the
// source's bus and form factor, and its device identifier is the source's index (new each time a
// device appears). Readers answer from the sound server's mirror and never raise: what cannot be
// read is left out, absent, 0 or `other`.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/audio/PulseContext.h"

namespace pemmo {

struct AudioInputDevice {
    enum class Transport { builtIn, usb, bluetooth, display, thunderbolt, continuity, aggregate, virtualDevice, other };

    QString id;   // the source's name, trimmed
    QString name; // the source's description, trimmed
    quint32 deviceID = 0;
    Transport transport = Transport::other;

    bool operator==(const AudioInputDevice&) const = default;
};

namespace AudioInputDevices {

enum class StringProperty { uid, name };

// Devices with at least one input channel and a non-blank identifier and name, in the server's
// order.
std::vector<AudioInputDevice> list();
std::vector<AudioInputDevice> list(const PulseServerState& state);

// The server's default source as a device; absent when there is none, it is a monitor, or its
// identifier or name is blank.
std::optional<AudioInputDevice> systemDefault();
std::optional<AudioInputDevice> systemDefault(const PulseServerState& state);

// The source's channel count, 0 when it is unknown or a monitor.
int inputChannelCount(quint32 deviceID);
int inputChannelCount(const PulseServerState& state, quint32 deviceID);

// The identifier or the name of a source, trimmed; absent when unknown or blank.
std::optional<QString> stringProperty(quint32 deviceID, StringProperty property);
std::optional<QString> stringProperty(const PulseServerState& state, quint32 deviceID, StringProperty property);

AudioInputDevice::Transport transport(quint32 deviceID);
// How a source is attached, from its properties ("device.class", "device.bus",
// "device.form_factor", "device.api", "media.class").
AudioInputDevice::Transport transportOf(const PulseSource& source);

// A subscription to changes of the device list or the default input device. While it is kept,
// its callback runs on the main thread (once per burst of changes) whenever either changed.
class ChangeToken : public QObject {
public:
    ChangeToken(PulseContext& context, std::function<void()> callback);
    ~ChangeToken() override;

private:
    void check();

    PulseContext& context_;
    std::function<void()> callback_;
    quint64 listener_ = 0;
    QString lastSignature_;
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

std::unique_ptr<ChangeToken> observe(std::function<void()> callback, PulseContext& context = PulseContext::shared());

} // namespace AudioInputDevices

} // namespace pemmo
