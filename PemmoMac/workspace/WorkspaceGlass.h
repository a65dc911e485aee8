#pragma once
// The workspace windows' glass: how opaque the workspace window is ("pemmo.workspace.opacity",
// 1 when nothing usable is stored, kept within 0.7 and 1 when read and when set), and the text of
// the page script that tells a hosted page whether its canvas is translucent and by how much.
// One shared instance on the standard user defaults; changed() after every assignment.
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace pemmo {

class UserDefaults;

class WorkspaceGlass final : public QObject {
    Q_OBJECT

public:
    static constexpr auto kOpacityKey = "pemmo.workspace.opacity";
    static constexpr double kMinOpacity = 0.7;
    static constexpr double kMaxOpacity = 1.0;

    explicit WorkspaceGlass(UserDefaults& defaults, QObject* parent = nullptr);
    static WorkspaceGlass& shared();

    double opacity() const { return opacity_; }
    // Stores the value kept within range (a value that is not finite counts as 1).
    void setOpacity(double opacity);
    static double clampOpacity(double value);
    // The opacity as the user reads it: "100%" for a value that is not finite, "70%" below 0.7,
    // else the value (at most 1) in whole percent, halves rounded away from zero.
    static QString percentText(double value);

    // The glass page script (without its marker): with `none` it removes the page's
    // "data-mac-glass" attribute and "--mac-canvas-alpha" property, else it sets them, the
    // opacity written with three decimals ("0.850").
    static QString pageScript(double opacity, bool none);

    // The opacity menu's presets, in order: "Solid" 1, "Frosted" 0.85, "See-through" 0.7 (titles
    // are localized-text keys).
    struct Preset {
        QString title;
        double opacity;
        bool operator==(const Preset&) const = default;
    };
    static const QList<Preset>& presets();
    // The preset within 0.005 of the clamped value, if any.
    static std::optional<Preset> preset(double opacity);

    // How a window looks at an opacity: solid without blur behind the window, with Reduce
    // Transparency, or from 0.995 up; otherwise the tints at the clamped opacity with blur 30.
    struct Look {
        bool solid = true;
        double alpha = 0;     // the page's canvas alpha (0 when solid)
        double tintAlpha = 1; // the window's own tints
        int blurRadius = 0;
        bool operator==(const Look&) const = default;
    };
    static Look look(double opacity, bool blurAvailable, bool reduceTransparency);

Q_SIGNALS:
    void changed();

private:
    UserDefaults& defaults_;
    double opacity_ = 1.0;
};

} // namespace pemmo
