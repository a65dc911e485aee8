#include "capture/AudioInputDevices.h"

#include <QMetaObject>
#include <mutex>

namespace pemmo {

namespace AudioInputDevices {

namespace {

std::optional<AudioInputDevice> deviceOf(const PulseSource& source) {
    if (source.isMonitor() || source.channels < 1) return std::nullopt;
    const QString id = source.name.trimmed();
    const QString name = source.description.trimmed();
    if (id.isEmpty() || name.isEmpty()) return std::nullopt;
    return AudioInputDevice{id, name, source.index, transportOf(source)};
}

} // namespace

std::vector<AudioInputDevice> list(const PulseServerState& state) {
    std::vector<AudioInputDevice> out;
    for (const auto& source : state.sources)
        if (auto device = deviceOf(source)) out.push_back(std::move(*device));
    return out;
}

std::vector<AudioInputDevice> list() { return list(*PulseContext::shared().state()); }

std::optional<AudioInputDevice> systemDefault(const PulseServerState& state) {
    if (state.defaultSource.isEmpty()) return std::nullopt;
    const PulseSource* source = state.sourceNamed(state.defaultSource);
    if (!source) return std::nullopt;
    return deviceOf(*source);
}

std::optional<AudioInputDevice> systemDefault() { return systemDefault(*PulseContext::shared().state()); }

int inputChannelCount(const PulseServerState& state, quint32 deviceID) {
    const PulseSource* source = state.source(deviceID);
    if (!source || source->isMonitor()) return 0;
    return source->channels;
}

int inputChannelCount(quint32 deviceID) { return inputChannelCount(*PulseContext::shared().state(), deviceID); }

std::optional<QString> stringProperty(const PulseServerState& state, quint32 deviceID, StringProperty property) {
    const PulseSource* source = state.source(deviceID);
    if (!source) return std::nullopt;
    const QString value = (property == StringProperty::uid ? source->name : source->description).trimmed();
    if (value.isEmpty()) return std::nullopt;
    return value;
}

std::optional<QString> stringProperty(quint32 deviceID, StringProperty property) {
    return stringProperty(*PulseContext::shared().state(), deviceID, property);
}

AudioInputDevice::Transport transportOf(const PulseSource& source) {
    using T = AudioInputDevice::Transport;
    const auto prop = [&](const char* key) { return source.properties.value(QString::fromLatin1(key)).toLower(); };
    const QString deviceClass = prop("device.class");
    const QString mediaClass = prop("media.class");
    // Made by the server itself (null and sine sources, virtual sources) or built from other
    // devices (echo cancelling, remapping).
    if (deviceClass == u"abstract" || mediaClass.endsWith(u"/virtual")) return T::virtualDevice;
    if (deviceClass == u"filter") return T::aggregate;

    const QString bus = prop("device.bus");
    const QString formFactor = prop("device.form_factor");
    if (formFactor == u"internal") return T::builtIn;
    if (formFactor == u"tv" || bus == u"hdmi" || bus == u"displayport") return T::display;
    if (bus == u"usb") return T::usb;
    if (bus == u"bluetooth" || prop("device.api") == u"bluez") return T::bluetooth;
    if (bus == u"firewire" || bus == u"thunderbolt") return T::thunderbolt;
    // A sound chip on the main board: on a laptop that is the built-in microphone.
    if (bus == u"pci" || bus == u"platform" || bus == u"isa") return T::builtIn;
    return T::other;
}

AudioInputDevice::Transport transport(quint32 deviceID) {
    const auto state = PulseContext::shared().state();
    const PulseSource* source = state->source(deviceID);
    return source ? transportOf(*source) : AudioInputDevice::Transport::other;
}

struct ChangeToken::Shared {
    std::mutex mutex;
    ChangeToken* anchor = nullptr;
    bool pending = false;
};

namespace {
QString signatureOf(const PulseServerState& state) {
    QString out;
    for (const auto& d : list(state))
        out += d.id + u'\x1f' + d.name + u'\x1f' + QString::number(d.deviceID) + u'\x1f' +
               QString::number(int(d.transport)) + u'\x1e';
    if (auto d = systemDefault(state)) out += QStringLiteral("default:") + d->id;
    return out;
}
} // namespace

ChangeToken::ChangeToken(PulseContext& context, std::function<void()> callback)
    : context_(context), callback_(std::move(callback)), shared_(std::make_shared<Shared>()) {
    lastSignature_ = signatureOf(*context_.state());
    shared_->anchor = this;
    listener_ = context_.addListener([shared = shared_](const PulseContext::State&) {
        std::lock_guard lock(shared->mutex);
        if (!shared->anchor || shared->pending) return;
        shared->pending = true;
        ChangeToken* token = shared->anchor;
        QMetaObject::invokeMethod(token, [token] { token->check(); }, Qt::QueuedConnection);
    });
}

ChangeToken::~ChangeToken() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->anchor = nullptr;
    }
    context_.removeListener(listener_);
}

void ChangeToken::check() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->pending = false;
    }
    const QString signature = signatureOf(*context_.state());
    if (signature == lastSignature_) return;
    lastSignature_ = signature;
    if (callback_) callback_();
}

std::unique_ptr<ChangeToken> observe(std::function<void()> callback, PulseContext& context) {
    return std::make_unique<ChangeToken>(context, std::move(callback));
}

} // namespace AudioInputDevices

} // namespace pemmo
