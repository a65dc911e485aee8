#include "voice/PushToTalkMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <algorithm>

#include "foundation/L10n.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/x11/GlobalHotKeys.h"
#include "platform/x11/RawInputReader.h"

namespace pemmo {

namespace {

constexpr quint32 kPttAltR = 0xffea;
constexpr quint32 kPttLevel3Shift = 0xfe03;
// Right Alt's keycode on the usual evdev keymap: the hold key when no keymap can be read.
constexpr quint32 kPttDefaultRightAltKeycode = 108;
constexpr quint32 kPttInterruptingFlags = RawModifierShift | RawModifierControl | RawModifierSuper;

// In a Wayland session the portal carries the key and an X server's raw input (the session's own
// X server) would hear only the programs on it: it is not asked at all.
RawInputReader* pttApplicationReader(GlobalHotKeys& hotKeys) {
    return hotKeys.throughPortal() ? nullptr : &RawInputReader::shared();
}

// Pemmo's own key events (the window filter): the modifier class of a Qt key, and whether it is a
// modifier or lock key at all.
std::optional<quint32> pttModifierOfQtKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
        return RawModifierShift;
    case Qt::Key_Control:
        return RawModifierControl;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return RawModifierAlt;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return RawModifierSuper;
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return 0;
    default:
        return std::nullopt;
    }
}

QCoro::Task<void> pttArmAfterDelay(QPointer<PushToTalkMonitor> monitor, Clock* clock, CancellationToken token,
                                   std::function<void()> arm) {
    co_await clock->sleep(PushToTalkMonitor::kHoldDelay, token);
    // A release or an interruption cancels the token; a late wake-up after that does nothing.
    if (!monitor || token.isCancelled()) co_return;
    arm();
}

} // namespace

PushToTalkMonitor::PushToTalkMonitor(UserDefaults& defaults, QObject* parent)
    : PushToTalkMonitor(defaults, pttApplicationReader(GlobalHotKeys::shared()), Clock::system(), &GlobalHotKeys::shared(),
                        parent) {}

PushToTalkMonitor::PushToTalkMonitor(UserDefaults& defaults, RawInputReader* reader, Clock& clock, GlobalHotKeys* hotKeys,
                                     QObject* parent)
    : QObject(parent), defaults_(defaults), reader_(reader), clock_(clock) {
    if (hotKeys && hotKeys->throughPortal()) {
        hotKeys_ = hotKeys;
        reader_ = nullptr;
        hotKeyHandler_ = hotKeys->addHandler([this](quint32 id) {
            if (id != kHotKeyId) return false;
            portalKey(true);
            return true;
        });
        connect(hotKeys, &GlobalHotKeys::released, this, [this](quint32 id) {
            if (id == kHotKeyId) portalKey(false);
        });
        // The portal's first answer says whether the key can be bound (with the application's
        // other shortcuts, in the same turn); what it bound says whether it is heard everywhere.
        connect(hotKeys, &GlobalHotKeys::availabilityChanged, this, &PushToTalkMonitor::installMonitors);
        connect(hotKeys, &GlobalHotKeys::changed, this, &PushToTalkMonitor::refreshTrust);
    }
    trusted_ = readTrust();
    enabled_ = savedEnabled(defaults_);
    readHoldKeycodes();
    if (reader_) {
        connect(reader_, &RawInputReader::mappingChanged, this, [this] { readHoldKeycodes(); });
    }
    installMonitors();
}

PushToTalkMonitor::~PushToTalkMonitor() {
    hold_.cancel();
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
    if (hotKeys_) {
        hotKeys_->removeHandler(hotKeyHandler_);
        hotKeys_->release(kHotKeyId);
    }
}

bool PushToTalkMonitor::readTrust() const {
    if (hotKeys_) return hotKeys_->isGrabbed(kHotKeyId);
    return reader_ && reader_->available();
}

bool PushToTalkMonitor::savedEnabled(const UserDefaults& defaults) {
    return defaults.boolean(kEnabledKey).value_or(true);
}

void PushToTalkMonitor::setEnabled(bool enabled) {
    defaults_.set(kEnabledKey, enabled);
    const bool was = enabled_;
    enabled_ = enabled;
    installMonitors();
    if (was != enabled) Q_EMIT changed();
}

QString PushToTalkMonitor::assignedTrigger() const {
    // Named as the other shortcuts are; the right Alt key has no words of its own here.
    return hotKeys_ && enabled_ ? hotKeys_->boundLabel(kHotKeyId, QString()) : QString();
}

bool PushToTalkMonitor::refusedByDesktop() const {
    return hotKeys_ && enabled_ && hotKeys_->refusedByDesktop(kHotKeyId);
}

void PushToTalkMonitor::refreshTrust() {
    const bool trusted = readTrust();
    if (trusted == trusted_) return;
    trusted_ = trusted;
    installMonitors();
    Q_EMIT changed();
}

void PushToTalkMonitor::readHoldKeycodes() {
    holdKeycodes_.clear();
    if (reader_ && reader_->available()) {
        holdKeycodes_ = reader_->keycodesOf(kPttAltR);
        // Where right Alt is AltGr, the key carries ISO_Level3_Shift instead of Alt_R.
        if (holdKeycodes_.empty()) holdKeycodes_ = reader_->keycodesOf(kPttLevel3Shift);
    }
    if (holdKeycodes_.empty()) holdKeycodes_.push_back(kPttDefaultRightAltKeycode);
}

bool PushToTalkMonitor::isHoldKey(quint32 keycode) const {
    return std::ranges::find(holdKeycodes_, keycode) != holdKeycodes_.end();
}

void PushToTalkMonitor::reset() {
    hold_.cancel();
    holdDownAt_.reset();
    armed_ = false;
    blocked_ = false;
}

void PushToTalkMonitor::installMonitors() {
    for (const auto& connection : readerConnections_) disconnect(connection);
    readerConnections_.clear();
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
    filterKeysDown_.clear();
    listening_ = false;
    portalListening_ = false;
    // A hold in progress is dropped without a word: no end, no cancellation notice.
    reset();
    if (hotKeys_) {
        // Asking again for the key the portal holds binds nothing anew.
        if (!enabled_) hotKeys_->release(kHotKeyId);
        else if (hotKeys_->isAvailable())
            (void)hotKeys_->grab(kHotKeyId, {kPttAltR, 0}, L10n::string(QStringLiteral("Hold to ask Oru privately")));
    }
    if (!enabled_) return;
    listening_ = true;
    if (trusted_ && hotKeys_) {
        portalListening_ = true;
    } else if (trusted_ && reader_) {
        readerConnections_.push_back(connect(reader_, &RawInputReader::keyPressed, this,
            [this](quint32 keycode, quint32 modifiers) {
                handleKey(keycode, true, modifiers, reader_ && reader_->isModifierKey(keycode));
            }));
        readerConnections_.push_back(connect(reader_, &RawInputReader::keyReleased, this,
            [this](quint32 keycode, quint32 modifiers) {
                handleKey(keycode, false, modifiers, reader_ && reader_->isModifierKey(keycode));
            }));
        readerConnections_.push_back(connect(reader_, &RawInputReader::buttonPressed, this,
            [this](quint32 button, quint32) { handleButton(button); }));
    } else if (auto* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

bool PushToTalkMonitor::eventFilter(QObject* watched, QEvent* event) {
    // The application sees each event once per receiving object as it travels up the parents;
    // only the first delivery (to a window) counts.
    if (!watched->isWindowType()) return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat()) return false;
        const bool pressed = event->type() == QEvent::KeyPress;
        const std::optional<quint32> modifierClass = pttModifierOfQtKey(key->key());
        const quint32 keycode = key->nativeScanCode();
        if (pressed) filterKeysDown_[keycode] = modifierClass.value_or(0);
        else filterKeysDown_.erase(keycode);
        quint32 modifiers = 0;
        for (const auto& [code, flags] : filterKeysDown_) modifiers |= flags;
        handleKey(keycode, pressed, modifiers, modifierClass.has_value());
        break;
    }
    case QEvent::MouseButtonPress:
        handleButton(1);
        break;
    default:
        break;
    }
    return false;
}

void PushToTalkMonitor::portalKey(bool pressed) {
    if (!portalListening_) return;
    if (pressed) {
        // A second press without a release in between is the same hold.
        if (!holdDownAt_) startHold();
    } else if (holdDownAt_) {
        releaseHold();
    }
}

void PushToTalkMonitor::handleKey(quint32 keycode, bool pressed, quint32 modifiers, bool modifierKey) {
    if (!listening_ || portalListening_) return;
    if (modifierKey) {
        handleFlags(modifiers, keycode);
    } else if (pressed) {
        interrupt(); // a letter or any other key during a hold
    }
}

void PushToTalkMonitor::handleButton(quint32 button) {
    if (!listening_ || portalListening_) return;
    // Buttons 4 to 7 are the wheel: scrolling while holding the key is no interruption.
    if (button >= 4 && button <= 7) return;
    interrupt();
}

void PushToTalkMonitor::handleFlags(quint32 modifiers, quint32 keycode) {
    const bool alt = modifiers & RawModifierAlt;
    if (blocked_) {
        if (!alt) blocked_ = false;
        return;
    }
    if (!holdDownAt_) {
        // Right Alt alone: with Shift, Control or Super already down, or the left Alt key, no hold.
        if (!isHoldKey(keycode) || modifiers != RawModifierAlt) return;
        startHold();
        return;
    }
    if (modifiers & kPttInterruptingFlags) {
        interrupt();
        return;
    }
    // The left Alt key changed while the right one is still down.
    if (alt && !isHoldKey(keycode)) return;
    // The right Alt key was released (or no Alt is down any more).
    releaseHold();
}

void PushToTalkMonitor::startHold() {
    holdDownAt_ = clock_.monotonic();
    armed_ = false;
    hold_ = CancellationToken();
    spawn(this, pttArmAfterDelay(this, &clock_, hold_, [this] {
        if (!holdDownAt_ || armed_) return;
        armed_ = true;
        if (onBegin) onBegin();
    }), "push-to-talk hold");
}

void PushToTalkMonitor::releaseHold() {
    hold_.cancel();
    holdDownAt_.reset();
    if (armed_) {
        armed_ = false;
        if (onEnd) onEnd();
    }
}

void PushToTalkMonitor::interrupt() {
    if (!holdDownAt_) return;
    hold_.cancel();
    holdDownAt_.reset();
    blocked_ = true;
    if (armed_) {
        armed_ = false;
        Q_EMIT holdCancelled();
    }
}

} // namespace pemmo
