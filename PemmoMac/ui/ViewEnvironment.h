#pragma once
// What views draw against: the appearance (light or dark), the accessibility preferences and the
// reading preferences. One environment serves the whole application; a widget may carry its own
// for its subtree (the gallery renders a view light and dark this way). Views re-read on changed().
#include <QObject>
#include <optional>

class QWidget;

namespace pemmo {

class DesktopSettings;

// The drawing appearance. Only Dark selects the dark side of an adaptive colour; Light and
// Unspecified (no match) select the light side.
enum class Appearance { Light, Dark, Unspecified };

enum class ReadingDensity { Comfortable, Compact };

class ViewEnvironment final : public QObject {
    Q_OBJECT

public:
    explicit ViewEnvironment(QObject* parent = nullptr);

    // The application-wide environment (created on first use, on the main thread).
    static ViewEnvironment& application();
    // The environment of `widget`: the nearest one set on it or an ancestor, else the
    // application's. A null widget gives the application's.
    static ViewEnvironment& of(const QWidget* widget);
    // Sets `environment` for `widget` and its subtree (null removes it). The environment must
    // outlive the widget or be removed first.
    static void setFor(QWidget* widget, ViewEnvironment* environment);

    Appearance appearance() const { return appearance_; }
    // What the desktop says, whatever the user chose for Pemmo's own windows (the panels and the
    // status area follow the desktop); Unspecified when it chose no scheme (drawn as light).
    Appearance desktopAppearance() const { return desktopAppearance_; }
    bool isDark() const { return appearance_ == Appearance::Dark; }
    bool reduceMotion() const { return reduceMotion_; }
    bool reduceTransparency() const { return reduceTransparency_; }
    bool increaseContrast() const { return increaseContrast_; }
    // What a resolved ink depends on (the appearance and the contrast setting) as one value: a view
    // that keeps resolved inks picks them again when this differs from the value it built with.
    int inkLook() const { return (isDark() ? 1 : 0) | (increaseContrast_ ? 2 : 0); }
    double readingScale() const { return readingScale_; }
    ReadingDensity readingDensity() const { return readingDensity_; }

    // The user's own light/dark choice; nullopt follows the desktop. This is the one setter for
    // the appearance: the desktop's value applies only while no choice is made.
    void setPreferredAppearance(std::optional<Appearance> appearance);
    std::optional<Appearance> preferredAppearance() const { return preferred_; }

    // What the desktop says (applied by followDesktop; tests and the gallery set it directly).
    void setDesktopAppearance(Appearance appearance);
    void setReduceMotion(bool on);
    void setReduceTransparency(bool on);
    void setIncreaseContrast(bool on);
    void setReadingScale(double scale);
    void setReadingDensity(ReadingDensity density);

    // Keeps this environment in step with the desktop's preferences.
    void followDesktop(DesktopSettings& desktop);

Q_SIGNALS:
    void changed();

private:
    // True when the effective appearance changed (and changed() was emitted).
    bool updateAppearance();

    Appearance desktopAppearance_ = Appearance::Light;
    std::optional<Appearance> preferred_;
    Appearance appearance_ = Appearance::Light;
    bool reduceMotion_ = false;
    bool reduceTransparency_ = false;
    bool increaseContrast_ = false;
    double readingScale_ = 1.0;
    ReadingDensity readingDensity_ = ReadingDensity::Comfortable;
};

} // namespace pemmo
