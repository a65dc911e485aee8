#pragma once
// The three preferences the popover keeps in the user defaults: the inbox mode, the welcome
// card's and the notifications prompt's dismissals. (Its two view states, the sample tour and the
// expanded day, belong to the Meetings column, which starts them false whenever it is made.)
//
// The stored values are read from the defaults each time, so a change written by anyone under the
// same key is seen at once; changed() follows a change of any of the three. Main thread only; the
// defaults outlive the state.
#include <QObject>
#include <QString>

namespace pemmo {

class UserDefaults;

class MenuBarState final : public QObject {
    Q_OBJECT

public:
    static constexpr auto kInboxModeKey = "pemmo.inbox.mode";
    static constexpr auto kWelcomeDismissedKey = "pemmo.menuBarWelcomeDismissed";
    static constexpr auto kNotificationsPromptDismissedKey = "pemmo.notificationsPrompt.dismissed";
    static constexpr auto kScreenAskedKey = "pemmo.permissions.screenAsked";
    static constexpr auto kInboxModeDefault = "updates";

    explicit MenuBarState(UserDefaults& defaults, QObject* parent = nullptr);

    // "updates" (notifications) or "work" (the work queue); any other stored text is kept and
    // reads as written, which shows the notifications.
    QString inboxMode() const;
    void setInboxMode(const QString& mode);
    bool welcomeDismissed() const;
    void setWelcomeDismissed(bool dismissed);
    bool notificationsPromptDismissed() const;
    void setNotificationsPromptDismissed(bool dismissed);

    UserDefaults& defaults() const { return defaults_; }

Q_SIGNALS:
    void changed();

private:
    UserDefaults& defaults_;
};

} // namespace pemmo
