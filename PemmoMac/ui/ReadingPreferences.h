#pragma once
// The user's reading text size and list density, stored in user defaults under
// "pemmo.reading.textSize" and "pemmo.reading.density" and passed to views through the view
// environment (reading scale and density).
#include <QFont>
#include <QObject>
#include <QString>

#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

class QWidget;

namespace pemmo {

class UserDefaults;

class ReadingPreferences final : public QObject {
    Q_OBJECT

public:
    enum class TextSize { Standard, Larger, Largest };
    using Density = ReadingDensity;

    static constexpr auto kTextSizeKey = "pemmo.reading.textSize";
    static constexpr auto kDensityKey = "pemmo.reading.density";

    // Reads both choices (nothing is written while loading).
    explicit ReadingPreferences(UserDefaults& defaults, QObject* parent = nullptr);
    // The instance on the standard user defaults.
    static ReadingPreferences& shared();

    TextSize textSize() const { return textSize_; }
    Density density() const { return density_; }
    // Every assignment is stored, the value already held included.
    void setTextSize(TextSize size);
    void setDensity(Density density);

    static QString rawValue(TextSize size);
    static QString rawValue(Density density);
    // "larger" and "largest" exactly; anything else is Standard.
    static TextSize textSizeFrom(const QString& raw);
    // "compact" exactly; anything else is Comfortable.
    static Density densityFrom(const QString& raw);
    // 1.0, 1.12, 1.25.
    static double scaleFactor(TextSize size);

    // Keeps `environment`'s reading scale and density equal to these choices.
    void applyTo(ViewEnvironment& environment);

Q_SIGNALS:
    void changed();

private:
    UserDefaults& defaults_;
    TextSize textSize_ = TextSize::Standard;
    Density density_ = Density::Comfortable;
};

// The brand face at `size` times the reading scale of `widget`'s environment.
QFont readingFont(const QWidget* widget, qreal size, FontWeight weight);

} // namespace pemmo
