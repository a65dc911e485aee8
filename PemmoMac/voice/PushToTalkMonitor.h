#pragma once
// Holding the right Alt key alone becomes the push-to-talk gesture for private questions to Oru.
// A hold arms after 300 ms and calls `onBegin`; releasing an armed hold calls `onEnd`. Any other
// key, modifier or click during the hold cancels it: an armed hold announces that with
// `holdCancelled()` (the question is abandoned, never asked), and no new hold starts until every
// Alt key is up. The monitor decides nothing about meetings or speech.
//
// Where the keys come from: with raw input available (X11 with XInput 2, `trusted`) the keys and
// clicks of every window. A Wayland session shows no program the keys of another, so there the
// key is bound as a global shortcut through the desktop portal, in the session that holds the
// application's other shortcuts; once the portal bound it (`trusted`), its pressed and released
// signals are the key going down and up, wherever the focus is. The desktop says nothing of the
// other keys and clicks, so there only a release ends a hold. Where the portal has no global
// shortcuts (or has not bound the key), an event filter on Pemmo's own windows hears the key, which
// then works only while Pemmo is in front. Only one of them is listened to at a time: a key seen by
// both would read as pressed twice. The hold key is Alt_R's keycodes (ISO_Level3_Shift where right
// Alt is AltGr), looked up again when the keyboard map changes. Wheel turns do not interrupt.
//
// Main thread only; lives as long as the application.
#include <QObject>
#include <QPointer>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <map>
#include <vector>

#include "platform/Async.h"

namespace pemmo {

class Clock;
class GlobalHotKeys;
class RawInputReader;
class UserDefaults;

class PushToTalkMonitor final : public QObject {
    Q_OBJECT

public:
    static constexpr auto kHoldDelay = std::chrono::milliseconds(300);
    static inline const QString kEnabledKey = QStringLiteral("pemmo.whisper.holdOption");
    // The key's identifier among the application's global hot keys (the shell's take 1 to 3).
    static constexpr quint32 kHotKeyId = 4;

    // Listens to the application's raw input reader when it is available; in a Wayland session to
    // the application's global hot keys (through the portal) instead.
    explicit PushToTalkMonitor(UserDefaults& defaults, QObject* parent = nullptr);
    // `reader` null: no raw input (the window filter only). `hotKeys` through the portal: the key
    // is bound there, and raw input is not used. For tests: their reader, clock and hot keys.
    PushToTalkMonitor(UserDefaults& defaults, RawInputReader* reader, Clock& clock, GlobalHotKeys* hotKeys = nullptr,
                      QObject* parent = nullptr);
    ~PushToTalkMonitor() override;

    // The stored setting: absent, or not a flag, counts as on.
    static bool savedEnabled(const UserDefaults& defaults);

    bool enabled() const { return enabled_; }
    // Stores the value and starts (or stops) listening at once; a hold in progress is dropped.
    void setEnabled(bool enabled);
    // The key is heard whichever window has the focus (raw input is available, or the portal bound
    // the key).
    bool trusted() const { return trusted_; }
    // Reads the source's availability again; listening is rebuilt when it changed.
    void refreshTrust();
    // Through the portal: the desktop's words for the keys it assigned to the hold, which the
    // person may have changed from right Alt; empty where it named none, and outside the portal.
    QString assignedTrigger() const;
    // Through the portal: the desktop answered and left the key unbound (it then works only while
    // Pemmo is in front, and the settings say how to have it bound).
    bool refusedByDesktop() const;
    // Drops a hold in progress (nothing reported) and listens again by the current settings.
    void installMonitors();

    std::function<void()> onBegin;
    std::function<void()> onEnd;

    // One key or click, as the sources report it (public for the sources and tests).
    // `modifiers`: RawModifier flags after the change. `modifierKey`: a modifier or lock key.
    void handleKey(quint32 keycode, bool pressed, quint32 modifiers, bool modifierKey);
    void handleButton(quint32 button);
    // The keycodes that count as the hold key.
    const std::vector<quint32>& holdKeycodes() const { return holdKeycodes_; }

Q_SIGNALS:
    void changed();
    // An armed hold was interrupted (a key, a modifier or a click): the question is abandoned.
    void holdCancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleFlags(quint32 modifiers, quint32 keycode);
    // The hold key went down alone / went up (or Alt is no longer down).
    void startHold();
    void releaseHold();
    bool readTrust() const;
    // The portal's signals for the bound key.
    void portalKey(bool pressed);
    void interrupt();
    void reset();
    void readHoldKeycodes();
    bool isHoldKey(quint32 keycode) const;

    UserDefaults& defaults_;
    QPointer<RawInputReader> reader_;
    Clock& clock_;
    // Set in a Wayland session: the key goes through the portal.
    QPointer<GlobalHotKeys> hotKeys_;
    quint64 hotKeyHandler_ = 0;
    bool enabled_ = true;
    bool trusted_ = false;
    bool listening_ = false;
    // Listening to the portal's signals (not to raw input nor the window filter).
    bool portalListening_ = false;
    std::optional<std::chrono::milliseconds> holdDownAt_;
    bool armed_ = false;
    bool blocked_ = false;
    CancellationToken hold_ = CancellationToken::none();
    std::vector<quint32> holdKeycodes_;
    std::vector<QMetaObject::Connection> readerConnections_;
    // The window filter's own view of the keys that are down (keycode → modifier class).
    std::map<quint32, quint32> filterKeysDown_;
};

} // namespace pemmo
