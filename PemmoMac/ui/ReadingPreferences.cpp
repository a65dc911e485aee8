#include "ui/ReadingPreferences.h"

#include <QPointer>

#include "platform/UserDefaults.h"

namespace pemmo {

ReadingPreferences::ReadingPreferences(UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {
    textSize_ = textSizeFrom(defaults_.string(QString::fromLatin1(kTextSizeKey)).value_or(QString()));
    density_ = densityFrom(defaults_.string(QString::fromLatin1(kDensityKey)).value_or(QString()));
}

ReadingPreferences& ReadingPreferences::shared() {
    static ReadingPreferences* preferences = new ReadingPreferences(UserDefaults::standard());
    return *preferences;
}

void ReadingPreferences::setTextSize(TextSize size) {
    textSize_ = size;
    defaults_.set(QString::fromLatin1(kTextSizeKey), rawValue(size));
    Q_EMIT changed();
}

void ReadingPreferences::setDensity(Density density) {
    density_ = density;
    defaults_.set(QString::fromLatin1(kDensityKey), rawValue(density));
    Q_EMIT changed();
}

QString ReadingPreferences::rawValue(TextSize size) {
    switch (size) {
    case TextSize::Larger: return QStringLiteral("larger");
    case TextSize::Largest: return QStringLiteral("largest");
    case TextSize::Standard: break;
    }
    return QStringLiteral("standard");
}

QString ReadingPreferences::rawValue(Density density) {
    return density == Density::Compact ? QStringLiteral("compact") : QStringLiteral("comfortable");
}

ReadingPreferences::TextSize ReadingPreferences::textSizeFrom(const QString& raw) {
    if (raw == QLatin1String("larger")) return TextSize::Larger;
    if (raw == QLatin1String("largest")) return TextSize::Largest;
    return TextSize::Standard;
}

ReadingPreferences::Density ReadingPreferences::densityFrom(const QString& raw) {
    return raw == QLatin1String("compact") ? Density::Compact : Density::Comfortable;
}

double ReadingPreferences::scaleFactor(TextSize size) {
    switch (size) {
    case TextSize::Larger: return 1.12;
    case TextSize::Largest: return 1.25;
    case TextSize::Standard: break;
    }
    return 1.0;
}

void ReadingPreferences::applyTo(ViewEnvironment& environment) {
    QPointer<ViewEnvironment> target(&environment);
    auto apply = [this, target] {
        if (!target) return;
        target->setReadingScale(scaleFactor(textSize_));
        target->setReadingDensity(density_);
    };
    connect(this, &ReadingPreferences::changed, &environment, apply);
    apply();
}

QFont readingFont(const QWidget* widget, qreal size, FontWeight weight) {
    return Font::brand(size * ViewEnvironment::of(widget).readingScale(), weight);
}

} // namespace pemmo
