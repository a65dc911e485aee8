#pragma once
// The user's light, dark or system appearance for the whole application, and whether the
// application and the hosted workspace pages follow each other's appearance. Read from user
// defaults once, when created; every setter publishes and writes its key at once. The mode is
// applied to the view environment at creation and after every change of the mode.
#include <QObject>
#include <QString>
#include <optional>

namespace pemmo {

class UserDefaults;
class ViewEnvironment;

class AppearancePreferences final : public QObject {
    Q_OBJECT

public:
    enum class Mode { system, light, dark };

    static constexpr auto kModeKey = "pemmo.appearance";
    static constexpr auto kMatchWorkspaceKey = "pemmo.appearance.matchWorkspace";

    AppearancePreferences(UserDefaults& defaults, ViewEnvironment& environment, QObject* parent = nullptr);

    static QString rawValue(Mode mode);
    // "light" and "dark" exactly; any other text is system.
    static Mode modeFromRaw(const std::optional<QString>& raw);

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    bool matchWorkspace() const { return matchWorkspace_; }
    void setMatchWorkspace(bool match);

    // Sets the environment's appearance from the mode; system leaves it to the desktop.
    void apply();
    // What the workspace pages are told: absent while matching is off, else "light" or "dark"
    // (for system, the appearance in effect).
    std::optional<QString> resolvedMode() const;

Q_SIGNALS:
    void changed();

private:
    UserDefaults& defaults_;
    ViewEnvironment& environment_;
    bool matchWorkspace_ = true;
    Mode mode_ = Mode::system;
};

} // namespace pemmo
