#include "shell/SettingsPlaceholderView.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <utility>

#include "foundation/L10n.h"
#include "ui/EmptyStateCard.h"
#include "ui/KitDrawing.h"
#include "ui/ReadingPreferences.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

SettingsPlaceholderView::SettingsPlaceholderView(std::function<void()> onSignOut, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 28);
    layout->setSpacing(16);
    heading_ = new QLabel(this);
    heading_->setTextFormat(Qt::PlainText);
    heading_->setAccessibleName(QStringLiteral("section"));
    layout->addWidget(heading_);
    auto* card = new EmptyStateCard(QStringLiteral("gearshape"), L10n::string(QStringLiteral("Settings are on their way")),
                                    L10n::string(QStringLiteral("This section's controls arrive in a coming version.")),
                                    L10n::string(QStringLiteral("Sign out")), std::move(onSignOut), this);
    layout->addWidget(card);
    layout->addStretch(1);
    setSection(QStringLiteral("general"));
    applyEnvironment();
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &SettingsPlaceholderView::applyEnvironment);
}

void SettingsPlaceholderView::applyEnvironment() {
    heading_->setFont(readingFont(this, 20, FontWeight::Semibold));
    QPalette palette = heading_->palette();
    palette.setColor(QPalette::WindowText, Color::labelPrimary().resolve(ViewEnvironment::of(this)));
    heading_->setPalette(palette);
}

QString SettingsPlaceholderView::sectionTitle(const QString& section) {
    if (section.isEmpty()) return section;
    return section.left(1).toUpper() + section.mid(1);
}

void SettingsPlaceholderView::setSection(const QString& section) {
    heading_->setText(sectionTitle(section));
}

} // namespace pemmo
