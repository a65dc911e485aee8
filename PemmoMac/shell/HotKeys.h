#pragma once
// The application's system-wide keyboard shortcuts: the assistant bar's (CompanionShortcut, which
// the user can change or switch off) and the two that act on a live recording (CaptureHotKeys,
// pause or resume and bookmark, switched on and off together). Each registers its keys at once and
// again on every change of its setting; a combination another application holds is tried again
// after 0.5, 1, 2, 4, 4, 4, 4 and 4 s before the failure is shown in error(). On a session without
// X11 nothing can be grabbed and error() says so at once.
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "platform/Async.h"

namespace pemmo {

class Clock;
class GlobalHotKeys;
class UserDefaults;

// The identifiers of the three hot keys (the push-to-talk key, bound through the portal in a
// Wayland session, is 4: PushToTalkMonitor::kHotKeyId).
inline constexpr quint32 kHotKeyAssistantBar = 1;
inline constexpr quint32 kHotKeyPause = 2;
inline constexpr quint32 kHotKeyBookmark = 3;

// The attempts after the first failure before the error shows, and the delay before attempt n + 1.
inline constexpr int kHotKeyLastRetriedAttempt = 7;
std::chrono::milliseconds hotKeyRetryDelay(int attempt);

// The text shown when no global shortcut can be registered in this session.
QString hotKeysNeedX11Text();
// The text shown where the desktop's portal answered but left the keys `labels` unbound (a desktop
// binds only for a program it knows, which it does when the program is started from its menu).
QString hotKeysNotBoundText(const QStringList& labels);
// Whether a shortcut can be heard while another program is in front: in an X11 session, and in a
// Wayland session whose desktop portal has global shortcuts (a Wayland session gives keys to the
// focused window alone, also to programs on its X server).
bool sessionHasGlobalShortcuts();

// What both shortcut objects share: the published error, and the retry of a failed registration
// on the injected clock (a new registration cancels a pending one).
class HotKeyRegistration : public QObject {
    Q_OBJECT

public:
    const QString& error() const { return error_; }

Q_SIGNALS:
    void changed();

protected:
    // `ids`: the hot keys this object owns; a press of one of them reaches fired() in a later turn
    // of the main loop, so that the key event is answered first.
    HotKeyRegistration(QList<quint32> ids, GlobalHotKeys& hotKeys, UserDefaults& defaults, Clock& clock, QObject* parent);
    ~HotKeyRegistration() override;

    virtual void fired(quint32 id) = 0;
    // The keys asked for hot key `id`, as a text names them.
    virtual QString preferredLabel(quint32 id) const = 0;
    // The one way a text names owned hot key `id`: empty while it does not work in this session
    // (through the portal: until the desktop's answer lists it), else the keys it works with.
    QString boundLabel(quint32 id) const;
    // Lets go of every owned hot key.
    void releaseAll();
    // The start of every registration: the pending retry cancelled, the keys let go, the error
    // cleared. True when keys are wanted and can be grabbed in this session (otherwise the error
    // says why not, when they are wanted).
    bool startRegistration(bool wanted);

    // Registers again; `attempt` counts from 0 for a new registration.
    virtual void registerFrom(int attempt) = 0;
    // Whether a retry that woke up still has work to do.
    virtual bool retryWanted() const = 0;
    // After a failed attempt: the error once the attempts are used up, otherwise a retry later.
    // True when a retry was scheduled.
    bool scheduleRetry(int attempt, const QString& finalError);
    void cancelRetry();
    void setError(const QString& error);
    // Through the portal: the error follows the desktop's answer (the keys it left unbound).
    void readDesktopAnswer();

    GlobalHotKeys& hotKeys_;
    UserDefaults& defaults_;

private:
    QCoro::Task<void> retryAfter(int attempt, CancellationToken token);

    QList<quint32> ids_;
    Clock& clock_;
    QString error_;
    std::optional<CancellationToken> retry_;
    quint64 handler_ = 0;
};

class CompanionShortcut final : public HotKeyRegistration {
    Q_OBJECT

public:
    static constexpr auto kChoiceKey = "pemmo.oru.shortcut";
    static constexpr auto kMovedNoticeKey = "pemmo.oru.shortcut.movedNotice";
    static constexpr auto kDefaultChoice = "controlOptionV";

    CompanionShortcut(GlobalHotKeys& hotKeys, UserDefaults& defaults, Clock& clock, QObject* parent = nullptr);
    ~CompanionShortcut() override;

    // A first run (no "pemmo." key yet) marks the moved notice as seen, so that it never shows:
    // there is nothing to unlearn. The constructor decides the same way, but the application's
    // other services write their own keys first; the application calls this before any of them.
    static void settleFirstRun(UserDefaults& defaults);

    // The label of a choice ("Ctrl+Alt+V", "Alt+Space", "Super+Alt+Space", "" for "off", and
    // "Super+Shift+V" for any text not known).
    static QString label(const QString& choice);
    // The label of the stored choice where the session lets it work ("" elsewhere), for the views
    // that name the shortcut as a tip; through the portal the keys the desktop assigned, where it
    // named them.
    static QString currentLabel(UserDefaults& defaults);
    // The same for this object's choice and hot keys.
    QString shownLabel() const;

    const QString& choice() const { return choice_; }
    // Stores the choice and registers again at once.
    void setChoice(const QString& choice);
    // Whether the popover shows its one-time notice that the bar's shortcut changed.
    bool movedNotice() const { return movedNotice_; }
    // Turns the notice off for good: it is not raised again at the next start.
    void dismissMovedNotice();
    bool isRegistered() const;
    // Whether "from any app" holds: in an X11 session as the design has it; through the portal
    // once the desktop bound the bar's keys.
    bool worksFromAnyApp() const;

    // Opens the assistant bar; run on the main thread after the shortcut fired.
    std::function<void()> onOpen;

private:
    void registerFrom(int attempt) override;
    bool retryWanted() const override { return !isRegistered(); }
    void fired(quint32 id) override;
    QString preferredLabel(quint32) const override { return label(choice_); }

    QString choice_;
    bool movedNotice_ = false;
};

class CaptureHotKeys final : public HotKeyRegistration {
    Q_OBJECT

public:
    static constexpr auto kEnabledKey = "pemmo.hotkeys.capture";

    CaptureHotKeys(GlobalHotKeys& hotKeys, UserDefaults& defaults, Clock& clock, QObject* parent = nullptr);
    ~CaptureHotKeys() override;

    bool enabled() const { return enabled_; }
    // Stores the setting and registers again at once.
    void setEnabled(bool enabled);
    bool isPauseRegistered() const;
    bool isBookmarkRegistered() const;
    // "Ctrl+Alt+P · Ctrl+Alt+B", each through the portal named by the keys the desktop assigned,
    // where it named them; through the portal only those the desktop bound.
    QString shownLabel() const;
    // The settings switch's title, naming the keys that work (in an X11 session the design's own).
    QString settingTitle() const;

    // Run on the main thread after Ctrl+Alt+P and Ctrl+Alt+B.
    std::function<void()> onPause;
    std::function<void()> onBookmark;

private:
    void registerFrom(int attempt) override;
    bool retryWanted() const override { return enabled_; }
    void fired(quint32 id) override;
    QString preferredLabel(quint32 id) const override;

    bool enabled_ = true;
};

} // namespace pemmo
