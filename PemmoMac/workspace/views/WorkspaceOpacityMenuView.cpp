#include "workspace/views/WorkspaceOpacityMenuView.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <cmath>

#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"
#include "workspace/WorkspaceGlass.h"

namespace pemmo {

namespace {

// The slider works in thousandths so that a drag can land between the two-decimal steps.
constexpr int kSliderScale = 1000;

QFont rowFont(const QWidget* widget, QFont::Weight weight) {
    QFont font = widget->font();
    font.setPixelSize(12);
    font.setWeight(weight);
    return font;
}

} // namespace

WorkspaceOpacityMenuView::WorkspaceOpacityMenuView(const QString& title, QWidget* parent)
    : QWidget(parent), slider_(new QSlider(Qt::Horizontal, this)), title_(new QLabel(title, this)),
      percent_(new QLabel(this)) {
    setFixedSize(252, 62);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(rowFont(this, QFont::Medium));
    percent_->setFont(rowFont(this, QFont::Normal));
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    slider_->setRange(static_cast<int>(WorkspaceGlass::kMinOpacity * kSliderScale), kSliderScale);
    slider_->setValue(kSliderScale);
    KitAccessibility::setName(slider_, title);
    slider_->setTracking(true);
    connect(slider_, &QSlider::valueChanged, this, &WorkspaceOpacityMenuView::changed);

    auto* low = new SymbolIcon(QStringLiteral("circle.dotted"), 10, FontWeight::Medium, this);
    auto* high = new SymbolIcon(QStringLiteral("circle.fill"), 10, FontWeight::Medium, this);
    for (SymbolIcon* icon : {low, high}) KitAccessibility::setName(icon, QString());
    const auto recolour = [this, low, high] {
        const QColor secondary = Color::labelSecondary().resolve(this);
        low->setForeground(secondary);
        high->setForeground(secondary);
        QPalette palette = percent_->palette();
        palette.setColor(QPalette::WindowText, secondary);
        percent_->setPalette(palette);
        palette = title_->palette();
        palette.setColor(QPalette::WindowText, Color::labelPrimary().resolve(this));
        title_->setPalette(palette);
    };
    recolour();
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, recolour);

    // Title 16 from the leading edge and 10 from the top, the percentage on its baseline 16 from
    // the trailing edge; the slider 8 below the title between the two circles.
    const int titleHeight = title_->sizeHint().height();
    title_->setGeometry(16, 10, 252 - 32 - 48, titleHeight);
    percent_->setGeometry(252 - 16 - 48, 10, 48, titleHeight);
    const int sliderTop = 10 + titleHeight + 8;
    const int sliderHeight = std::max(16, slider_->sizeHint().height());
    low->setGeometry(16, sliderTop + (sliderHeight - 14) / 2, 14, 14);
    high->setGeometry(252 - 16 - 14, sliderTop + (sliderHeight - 14) / 2, 14, 14);
    slider_->setGeometry(16 + 14 + 8, sliderTop, 252 - 2 * (16 + 14 + 8), sliderHeight);
}

QSize WorkspaceOpacityMenuView::sizeHint() const {
    return {252, 62};
}

double WorkspaceOpacityMenuView::sliderValue() const {
    return static_cast<double>(slider_->value()) / kSliderScale;
}

QString WorkspaceOpacityMenuView::percentText() const {
    return percent_->text();
}

void WorkspaceOpacityMenuView::changed() {
    // Two decimals, halves away from zero.
    const double value = std::round(sliderValue() * 100) / 100;
    percent_->setText(WorkspaceGlass::percentText(value));
    if (onChange) onChange(value);
}

void WorkspaceOpacityMenuView::update(double opacity) {
    const double a = WorkspaceGlass::clampOpacity(opacity);
    // Compared as the drag reports it (two decimals): the echo of a drag's own value never moves it.
    if (std::abs(std::round(sliderValue() * 100) / 100 - a) > 0.0005) {
        const QSignalBlocker quiet(slider_);
        slider_->setValue(static_cast<int>(std::lround(a * kSliderScale)));
    }
    const QString text = WorkspaceGlass::percentText(a);
    percent_->setText(text);
    KitAccessibility::setDescription(slider_, text);
}

} // namespace pemmo
