#include "ui/ViewEnvironment.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "platform/DesktopSettings.h"

namespace pemmo {

namespace {
// The widgets that carry a subtree's environment. Every paint of nearly every view looks its
// environment up the parent chain; a hash lookup per level costs far less than a named property
// (a search of the class's properties, then of the dynamic ones). Main thread only; never freed,
// so a widget destroyed during exit can still take itself out. Each entry also tracks its widget:
// a widget destroyed with its signals blocked never says so, and a new widget at the same address
// must not inherit its environment.
struct Carried {
    QPointer<const QWidget> widget;
    QPointer<ViewEnvironment> environment;
};
QHash<const QWidget*, Carried>& carriers() {
    static auto* carriers = new QHash<const QWidget*, Carried>();
    return *carriers;
}
} // namespace

ViewEnvironment::ViewEnvironment(QObject* parent) : QObject(parent) {}

ViewEnvironment& ViewEnvironment::application() {
    static ViewEnvironment* environment = new ViewEnvironment();
    return *environment;
}

ViewEnvironment& ViewEnvironment::of(const QWidget* widget) {
    const auto& carried = carriers();
    if (!carried.isEmpty()) {
        for (const QWidget* w = widget; w; w = w->parentWidget()) {
            const auto found = carried.constFind(w);
            if (found != carried.cend() && found->widget == w && found->environment) return *found->environment;
        }
    }
    return application();
}

void ViewEnvironment::setFor(QWidget* widget, ViewEnvironment* environment) {
    if (!widget) return;
    auto& carried = carriers();
    if (!environment) {
        carried.remove(widget);
        return;
    }
    const auto found = carried.constFind(widget);
    const bool fresh = found == carried.cend() || found->widget != widget;
    carried.insert(widget, Carried{widget, environment});
    if (fresh) QObject::connect(widget, &QObject::destroyed, [widget] { carriers().remove(widget); });
}

void ViewEnvironment::setPreferredAppearance(std::optional<Appearance> appearance) {
    preferred_ = appearance;
    updateAppearance();
}

void ViewEnvironment::setDesktopAppearance(Appearance appearance) {
    if (appearance == desktopAppearance_) return;
    desktopAppearance_ = appearance;
    // What follows the desktop whatever Pemmo's own choice (the status item) hears of it too.
    if (!updateAppearance()) Q_EMIT changed();
}

bool ViewEnvironment::updateAppearance() {
    const Appearance desktop = desktopAppearance_ == Appearance::Dark ? Appearance::Dark : Appearance::Light;
    const Appearance next = preferred_.value_or(desktop);
    if (next == appearance_) return false;
    appearance_ = next;
    Q_EMIT changed();
    return true;
}

void ViewEnvironment::setReduceMotion(bool on) {
    if (on == reduceMotion_) return;
    reduceMotion_ = on;
    Q_EMIT changed();
}

void ViewEnvironment::setReduceTransparency(bool on) {
    if (on == reduceTransparency_) return;
    reduceTransparency_ = on;
    Q_EMIT changed();
}

void ViewEnvironment::setIncreaseContrast(bool on) {
    if (on == increaseContrast_) return;
    increaseContrast_ = on;
    Q_EMIT changed();
}

void ViewEnvironment::setReadingScale(double scale) {
    if (scale == readingScale_) return;
    readingScale_ = scale;
    Q_EMIT changed();
}

void ViewEnvironment::setReadingDensity(ReadingDensity density) {
    if (density == readingDensity_) return;
    readingDensity_ = density;
    Q_EMIT changed();
}

void ViewEnvironment::followDesktop(DesktopSettings& desktop) {
    QPointer<DesktopSettings> source(&desktop);
    auto apply = [this, source] {
        if (!source) return;
        const DesktopPreferences& p = source->preferences();
        setDesktopAppearance(p.dark ? Appearance::Dark : p.schemeChosen ? Appearance::Light : Appearance::Unspecified);
        setReduceMotion(p.reduceMotion);
        setReduceTransparency(p.reduceTransparency);
        setIncreaseContrast(p.increaseContrast);
    };
    connect(&desktop, &DesktopSettings::changed, this, apply);
    apply();
}

} // namespace pemmo
