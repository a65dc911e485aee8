#include "ui/ViewEnvironment.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "platform/DesktopSettings.h"

namespace pemmo {

namespace {
// The dynamic property that carries a subtree's environment.
constexpr const char* kViewEnvironmentProperty = "pemmo.viewEnvironment";
} // namespace

ViewEnvironment::ViewEnvironment(QObject* parent) : QObject(parent) {}

ViewEnvironment& ViewEnvironment::application() {
    static ViewEnvironment* environment = new ViewEnvironment();
    return *environment;
}

ViewEnvironment& ViewEnvironment::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kViewEnvironmentProperty);
        if (!v.isValid()) continue;
        if (auto* env = qobject_cast<ViewEnvironment*>(v.value<QObject*>())) return *env;
    }
    return application();
}

void ViewEnvironment::setFor(QWidget* widget, ViewEnvironment* environment) {
    if (!widget) return;
    widget->setProperty(kViewEnvironmentProperty,
                        environment ? QVariant::fromValue(static_cast<QObject*>(environment)) : QVariant());
}

void ViewEnvironment::setPreferredAppearance(std::optional<Appearance> appearance) {
    preferred_ = appearance;
    updateAppearance();
}

void ViewEnvironment::setDesktopAppearance(Appearance appearance) {
    desktopAppearance_ = appearance;
    updateAppearance();
}

void ViewEnvironment::updateAppearance() {
    const Appearance next = preferred_.value_or(desktopAppearance_);
    if (next == appearance_) return;
    appearance_ = next;
    Q_EMIT changed();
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
        setDesktopAppearance(p.dark ? Appearance::Dark : Appearance::Light);
        setReduceMotion(p.reduceMotion);
        setReduceTransparency(p.reduceTransparency);
        setIncreaseContrast(p.increaseContrast);
    };
    connect(&desktop, &DesktopSettings::changed, this, apply);
    apply();
}

} // namespace pemmo
