#include "commandbar/views/QuickCompanionStandIn.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "commandbar/CommandPalette.h"
#include "commandbar/views/QuickCompanionUI.h"
#include "companion/WorkspaceCompanion.h"
#include "foundation/L10n.h"
#include "ui/ComposerField.h"

namespace pemmo {

QuickCompanionStandIn::QuickCompanionStandIn(WorkspaceCompanion& companion, CommandPalette& palette,
                                             QuickCompanionUI& ui, QWidget* parent)
    : QWidget(parent), companion_(companion), palette_(palette), ui_(ui) {
    setObjectName(QStringLiteral("quickCompanionStandIn"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(6);
    composer_ = new ComposerField(L10n::string(QStringLiteral("Ask Oru or type a command…")), {1, 5}, 15,
                                  FontWeight::Regular, ComposerField::Chrome::glass);
    composer_->setText(companion_.question());
    layout->addWidget(composer_);
    rows_ = new QVBoxLayout();
    rows_->setSpacing(2);
    layout->addLayout(rows_);

    connect(composer_, &ComposerField::textChanged, this, [this](const QString& text) {
        companion_.setQuestion(text);
        palette_.update(text, false);
    });
    composer_->onSubmit = [this] {
        if (onSubmit) onSubmit();
    };
    connect(&companion_, &WorkspaceCompanion::changed, this, &QuickCompanionStandIn::companionChanged);
    connect(&palette_, &CommandPalette::changed, this, &QuickCompanionStandIn::paletteChanged);
    connect(&ui_, &QuickCompanionUI::changed, this, &QuickCompanionStandIn::uiChanged);
    focusSeen_ = ui_.focusToken();
    if (auto* parentLayout = parent ? parent->layout() : nullptr) parentLayout->addWidget(this);
    else if (parent) {
        auto* host = new QVBoxLayout(parent);
        host->setContentsMargins(0, 0, 0, 0);
        host->addWidget(this);
    }
    paletteChanged();
}

QuickCompanionStandIn::~QuickCompanionStandIn() = default;

QStringList QuickCompanionStandIn::shownRows() const {
    QStringList titles;
    for (const QLabel* label : rowLabels_)
        if (!label->isHidden()) titles << label->text();
    return titles;
}

void QuickCompanionStandIn::companionChanged() {
    if (composer_->text() != companion_.question()) composer_->setText(companion_.question());
}

void QuickCompanionStandIn::paletteChanged() {
    const QList<PaletteRow>& rows = palette_.rows();
    const int shown = std::min<int>(static_cast<int>(rows.size()), kMostRows);
    while (rowLabels_.size() < shown) {
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        rows_->addWidget(label);
        rowLabels_ << label;
    }
    for (int i = 0; i < rowLabels_.size(); ++i) {
        QLabel* label = rowLabels_[i];
        if (i >= shown) {
            label->hide();
            continue;
        }
        const bool highlighted = i == palette_.highlighted();
        label->setText((highlighted ? QStringLiteral("› ") : QStringLiteral("  ")) + rows[i].title);
        label->setStyleSheet(highlighted ? QStringLiteral("QLabel { padding: 3px 8px; background: rgba(127, 127, 127, 50); "
                                                          "border-radius: 6px; }")
                                         : QStringLiteral("QLabel { padding: 3px 8px; }"));
        label->show();
    }
    reportHeight();
}

void QuickCompanionStandIn::uiChanged() {
    if (ui_.focusToken() == focusSeen_) return;
    focusSeen_ = ui_.focusToken();
    composer_->setFocused(true);
}

void QuickCompanionStandIn::reportHeight() {
    if (layout()) layout()->activate();
    if (onHeight) onHeight(sizeHint().height());
}

void QuickCompanionStandIn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlpha(245);
    painter.fillPath(plate, fill);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(plate);
}

} // namespace pemmo
