#pragma once
// Rows that more than one settings page builds: the size choice of a floating panel (Standard,
// Spacious, and the current custom size while the stored size is neither) and an opacity slider
// with its percentage.
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <vector>

#include "ui/Binding.h"
#include "ui/PanelLayout.h"

class QLabel;
class QSlider;

namespace pemmo {

class SettingsChoiceBase;

namespace SettingsRows {

// Standard and Spacious, and Custom when `size` is custom.
std::vector<PanelLayout::Preset> panelSizeOptions(PanelLayout::Surface surface, const QSizeF& size);
// "Standard", "Spacious", "Custom · 442×340" (the size rounded to whole points).
QString panelSizeLabel(PanelLayout::Preset preset, const QSizeF& size);
// "Standard", "Spacious" or "Custom size".
QString panelSizeAccessibleValue(PanelLayout::Preset preset);
// "94%": the value as a whole percentage, halves away from zero.
QString percentText(double value);

} // namespace SettingsRows

// The size choice of one panel; it builds its choice again whenever the stored sizes change, so a
// size dragged on the panel itself shows up here as custom.
class PanelSizeChoice final : public QWidget {
    Q_OBJECT

public:
    PanelSizeChoice(const QString& title, PanelLayout::Surface surface, PanelLayoutPreferences& layout, QWidget* parent = nullptr);
    SettingsChoiceBase* choice() const { return choice_; }

private:
    void rebuild();

    QString title_;
    PanelLayout::Surface surface_;
    PanelLayoutPreferences& layout_;
    SettingsChoiceBase* choice_ = nullptr;
};

// The title (110 wide), a slider from `lowest` to 1 in steps of 0.01, and the percentage.
class OpacitySliderRow final : public QWidget {
    Q_OBJECT

public:
    OpacitySliderRow(const QString& title, Binding<double> value, double lowest, QWidget* parent = nullptr);

    QSlider* slider() const { return slider_; }
    QLabel* percentLabel() const { return percent_; }
    double lowest() const { return lowest_; }
    // Re-reads the bound value.
    void refresh();

private:
    Binding<double> value_;
    double lowest_;
    QSlider* slider_;
    QLabel* percent_;
};

} // namespace pemmo
