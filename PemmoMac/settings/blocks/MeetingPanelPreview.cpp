#include "settings/blocks/MeetingPanelPreview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/L10n.h"
#include "settings/blocks/SettingsBlocks.h"
#include "ui/DotView.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/PanelLayout.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

// The stage behind the sample: the accent at 12 % fading into a tinted canvas.
class PreviewStage final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const quint32 primary = ThemePalette::current().primaryHex;
        const HueSaturation hs = tintHue(primary);
        const QColor second = ViewEnvironment::of(this).isDark() ? Color::fromHex(hexFromHSL(hs.hue, 0.17 * hs.saturation, 0.165))
                                                                 : Color::fromHex(mixHex(0xF6F6F3, primary, 0.03));
        const QRectF r(rect());
        QLinearGradient gradient(r.topLeft(), r.bottomRight());
        gradient.setColorAt(0, Kit::withOpacity(Color::fromHex(primary), 0.12));
        gradient.setColorAt(1, second);
        QPainterPath path;
        path.addRoundedRect(r, 12, 12);
        painter.fillPath(path, gradient);
    }
};

// The sample panel: the canvas at the panel's opacity with a thin ink border.
class PreviewPanel final : public QWidget {
public:
    PreviewPanel(HUDPrefs& preferences, QWidget* parent) : QWidget(parent), preferences_(preferences) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ViewEnvironment& environment = ViewEnvironment::of(this);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, 16, 16);
        painter.fillPath(path, Kit::withOpacity(Color::canvas().resolve(environment), preferences_.opacity()));
        painter.setPen(QPen(Color::ink().opacity(environment.increaseContrast() ? 0.52 : 0.18).resolve(environment), 1));
        painter.drawPath(path);
    }

private:
    HUDPrefs& preferences_;
};

} // namespace

MeetingPanelPreview::MeetingPanelPreview(HUDPrefs& preferences, PanelLayoutPreferences& layout, QWidget* parent)
    : QWidget(parent), preferences_(preferences), layout_(layout) {
    KitAccessibility::setName(this, L10n::string(QStringLiteral("Panel preview")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->addWidget(SettingsText::label(L10n::string(QStringLiteral("Panel preview")), 12, FontWeight::Medium, SettingsText::Tone::primary, this));
    header->addStretch(1);
    header->addWidget(SettingsText::label(L10n::string(QStringLiteral("Sample · no recording")), 11, FontWeight::Regular,
                                          SettingsText::Tone::secondary, this));
    column->addLayout(header);

    auto* stage = new PreviewStage(this);
    stage->setMinimumHeight(120);
    auto* stageColumn = new QVBoxLayout(stage);
    stageColumn->setContentsMargins(18, 18, 18, 18);
    stageColumn->setSpacing(12);
    stageColumn->addStretch(1);

    panel_ = new PreviewPanel(preferences_, stage);
    auto* row = new QHBoxLayout(panel_);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(8);
    row->addWidget(new DotView(6, Color::liveRed(), panel_), 0, Qt::AlignVCenter);
    time_ = SettingsText::label(QStringLiteral("12:34"), 14, FontWeight::Regular, SettingsText::Tone::primary, panel_);
    time_->setWordWrap(false);
    row->addWidget(time_, 0, Qt::AlignVCenter);
    sample_ = SettingsText::label(QString(), 14, FontWeight::Regular, SettingsText::Tone::primary, panel_);
    row->addWidget(sample_, 1, Qt::AlignVCenter);
    auto* chevron = new SymbolIcon(QStringLiteral("chevron.down"), 12, FontWeight::Medium, panel_);
    chevron->setForeground(Color::labelSecondary());
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    stageColumn->addWidget(panel_, 0, Qt::AlignHCenter);

    caption_ = SettingsText::label(QString(), 11, FontWeight::Regular, SettingsText::Tone::secondary, stage);
    caption_->setAlignment(Qt::AlignHCenter);
    stageColumn->addWidget(caption_);
    stageColumn->addStretch(1);
    column->addWidget(stage);

    refresh();
    connect(&preferences_, &HUDPrefs::changed, this, &MeetingPanelPreview::refresh);
    connect(&layout_, &PanelLayoutPreferences::changed, this, &MeetingPanelPreview::refresh);
}

int MeetingPanelPreview::sampleFontSize(HUDPrefs::Size size) {
    double base = 14.0;
    switch (size) {
    case HUDPrefs::Size::compact: base = 11.48; break;
    case HUDPrefs::Size::regular: base = 14.0; break;
    case HUDPrefs::Size::large: base = 18.9; break;
    }
    return std::max(12, int(std::round(base)));
}

int MeetingPanelPreview::panelMaximumWidth(double storedPanelWidth) {
    return storedPanelWidth > 440 ? QWIDGETSIZE_MAX : 380;
}

QString MeetingPanelPreview::sampleLine(HUDPrefs::GlanceMode mode) {
    return mode == HUDPrefs::GlanceMode::captions ? L10n::string(QStringLiteral("Niko: Let’s agree on the next step."))
                                                  : L10n::string(QStringLiteral("Confirm the owner and due date."));
}

QString MeetingPanelPreview::sizeName(HUDPrefs::Size size) {
    switch (size) {
    case HUDPrefs::Size::compact: return L10n::string(QStringLiteral("Compact"));
    case HUDPrefs::Size::regular: return L10n::string(QStringLiteral("Regular"));
    case HUDPrefs::Size::large: return L10n::string(QStringLiteral("Large"));
    }
    return QString();
}

QString MeetingPanelPreview::caption(HUDPrefs::Placement placement, HUDPrefs::Size size) {
    return HUDPrefs::label(placement) + QStringLiteral(" · ") + sizeName(size);
}

void MeetingPanelPreview::refresh() {
    const int points = sampleFontSize(preferences_.size());
    const QFont font = readingFont(this, points, FontWeight::Regular);
    time_->setFont(font);
    sample_->setFont(font);
    sample_->setText(sampleLine(preferences_.glanceMode()));
    // At most two lines of the sample. The panel sits centred in its stage, where a layout asks
    // only for its one-line size: at its fixed width it is given the lines its text takes.
    const int twoLines = QFontMetrics(font).lineSpacing() * 2 + 2;
    sample_->setMaximumHeight(twoLines);
    // 380 wide (the window's narrowest page still has room for it), or the whole stage.
    const int widest = panelMaximumWidth(layout_.hud().width());
    const bool fills = widest == QWIDGETSIZE_MAX;
    panel_->setMinimumWidth(fills ? 0 : widest);
    panel_->setMaximumWidth(widest);
    panel_->setSizePolicy(fills ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Preferred);
    if (auto* stageLayout = panel_->parentWidget()->layout()) stageLayout->setAlignment(panel_, fills ? Qt::Alignment() : Qt::AlignHCenter);
    int lines = 0;
    if (!fills) {
        const QMargins margins = panel_->layout()->contentsMargins();
        const int spacing = panel_->layout()->spacing();
        const int beside = 6 + time_->sizeHint().width() + 12 + 3 * spacing;
        lines = std::min(twoLines, sample_->heightForWidth(widest - margins.left() - margins.right() - beside));
    }
    sample_->setMinimumHeight(std::max(0, lines));
    caption_->setText(caption(preferences_.placement(), preferences_.size()));
    panel_->update();
}

} // namespace pemmo
