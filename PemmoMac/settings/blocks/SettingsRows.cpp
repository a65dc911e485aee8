#include "settings/blocks/SettingsRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/L10n.h"
#include "settings/blocks/SettingsBlocks.h"
#include "ui/KitAccessibility.h"

namespace pemmo {

namespace SettingsRows {

std::vector<PanelLayout::Preset> panelSizeOptions(PanelLayout::Surface surface, const QSizeF& size) {
    std::vector<PanelLayout::Preset> options{PanelLayout::Preset::Standard, PanelLayout::Preset::Spacious};
    if (PanelLayout::preset(surface, size) == PanelLayout::Preset::Custom) options.push_back(PanelLayout::Preset::Custom);
    return options;
}

QString panelSizeLabel(PanelLayout::Preset preset, const QSizeF& size) {
    switch (preset) {
    case PanelLayout::Preset::Standard: return L10n::string(QStringLiteral("Standard"));
    case PanelLayout::Preset::Spacious: return L10n::string(QStringLiteral("Spacious"));
    case PanelLayout::Preset::Custom: break;
    }
    const QString dimensions = QString::number(std::llround(size.width())) + QStringLiteral("×") + QString::number(std::llround(size.height()));
    return L10n::format(L10n::string(QStringLiteral("Custom · %@")), {dimensions});
}

QString panelSizeAccessibleValue(PanelLayout::Preset preset) {
    switch (preset) {
    case PanelLayout::Preset::Standard: return L10n::string(QStringLiteral("Standard"));
    case PanelLayout::Preset::Spacious: return L10n::string(QStringLiteral("Spacious"));
    case PanelLayout::Preset::Custom: break;
    }
    return L10n::string(QStringLiteral("Custom size"));
}

QString percentText(double value) {
    return L10n::format(L10n::string(QStringLiteral("%lld%")), {QString::number(std::llround(value * 100))});
}

} // namespace SettingsRows

// ---- PanelSizeChoice

PanelSizeChoice::PanelSizeChoice(const QString& title, PanelLayout::Surface surface, PanelLayoutPreferences& layout, QWidget* parent)
    : QWidget(parent), title_(title), surface_(surface), layout_(layout) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    rebuild();
    connect(&layout_, &PanelLayoutPreferences::changed, this, &PanelSizeChoice::rebuild);
}

void PanelSizeChoice::rebuild() {
    if (choice_) {
        choice_->hide();
        choice_->setParent(nullptr);
        choice_->deleteLater();
    }
    const QSizeF size = layout_.size(surface_);
    const PanelLayout::Preset current = PanelLayout::preset(surface_, size);
    const PanelLayout::Surface surface = surface_;
    PanelLayoutPreferences* layout = &layout_;
    Binding<PanelLayout::Preset> selection{
        [layout, surface] { return PanelLayout::preset(surface, layout->size(surface)); },
        [layout, surface](const PanelLayout::Preset& preset) {
            if (preset == PanelLayout::Preset::Standard) layout->setSize(surface, PanelLayout::standardSize(surface));
            else if (preset == PanelLayout::Preset::Spacious) layout->setSize(surface, PanelLayout::spaciousSize(surface));
        }};
    auto* choice = new SettingsChoice<PanelLayout::Preset>(
        title_, SettingsRows::panelSizeOptions(surface_, size), selection, true,
        [size](const PanelLayout::Preset& preset) { return SettingsRows::panelSizeLabel(preset, size); });
    KitAccessibility::setDescription(choice, SettingsRows::panelSizeAccessibleValue(current));
    choice_ = choice;
    QWidget::layout()->addWidget(choice_);
    // Built again while showing: shown now rather than on the layout's next turn.
    if (isVisible()) choice_->setVisible(true);
}

// ---- OpacitySliderRow

OpacitySliderRow::OpacitySliderRow(const QString& title, Binding<double> value, double lowest, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), lowest_(std::min(lowest, 1.0)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    QLabel* name = SettingsText::label(title, 13, FontWeight::Regular, SettingsText::Tone::primary, this);
    name->setFixedWidth(110);
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(name, 0, Qt::AlignVCenter);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(int(std::lround(lowest_ * 100)), 100);
    slider_->setSingleStep(1);
    slider_->setPageStep(5);
    KitAccessibility::setName(slider_, title);
    row->addWidget(slider_, 1, Qt::AlignVCenter);
    percent_ = SettingsText::label(QString(), 13, FontWeight::Regular, SettingsText::Tone::secondary, this);
    percent_->setWordWrap(false);
    percent_->setFixedWidth(40);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(percent_, 0, Qt::AlignVCenter);
    refresh();
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        const double chosen = std::clamp(position / 100.0, lowest_, 1.0);
        if (std::abs(value_.get() - chosen) > 1e-9) value_.set(chosen);
        percent_->setText(SettingsRows::percentText(chosen));
    });
}

void OpacitySliderRow::refresh() {
    const double value = std::clamp(value_.get(), lowest_, 1.0);
    const int position = int(std::lround(value * 100));
    if (slider_->value() != position) {
        const QSignalBlocker blocker(slider_);
        slider_->setValue(position);
    }
    percent_->setText(SettingsRows::percentText(value));
}

} // namespace pemmo
