#include "ui/LocalizedRoot.h"

#include <QLocale>
#include <QPalette>
#include <QVBoxLayout>

#include "foundation/LanguageService.h"
#include "ui/ReadingPreferences.h"
#include "ui/ThemeStore.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

LocalizedRoot::LocalizedRoot(LanguageService& languages, ThemeStore& theme, ReadingPreferences& reading,
                             ContentFactory content, QWidget* parent)
    : QWidget(parent), languages_(&languages), theme_(&theme), factory_(std::move(content)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ViewEnvironment& environment = ViewEnvironment::of(this);
    reading.applyTo(environment);
    connect(&languages, &LanguageService::changed, this, &LocalizedRoot::applyLanguage);
    connect(&theme, &ThemeStore::changed, this, &LocalizedRoot::applyTheme);
    connect(&environment, &ViewEnvironment::changed, this, &LocalizedRoot::repaintContent);

    applyLanguage();
    applyAccent();
    identity_ = identityText(theme.palette());
    rebuild();
}

QString LocalizedRoot::identityText(const ThemePalette& palette) {
    return QStringLiteral("%1-%2")
        .arg(palette.primaryHex, 6, 16, QLatin1Char('0'))
        .arg(palette.secondaryHex, 6, 16, QLatin1Char('0'))
        .toUpper();
}

void LocalizedRoot::applyLanguage() {
    if (!languages_) return;
    // QWidget::setLocale reaches every child that has not chosen its own locale.
    const QLocale locale(languages_->preferences().uiLanguage);
    if (locale != this->locale()) setLocale(locale);
}

void LocalizedRoot::applyAccent() {
    // The accent of controls, fully opaque, from the palette views draw with now.
    QPalette pal = palette();
    pal.setColor(QPalette::Highlight, Color::fromHex(ThemePalette::current().primaryHex));
    setPalette(pal);
}

void LocalizedRoot::applyTheme() {
    if (!theme_) return;
    applyAccent();
    const QString next = identityText(theme_->palette());
    if (next == identity_) return;
    identity_ = next;
    rebuild();
}

void LocalizedRoot::rebuild() {
    if (content_) {
        content_->hide();
        delete content_.data();
    }
    content_ = factory_ ? factory_() : nullptr;
    if (content_) {
        layout()->addWidget(content_);
        if (isVisible()) content_->show();
    }
    Q_EMIT rebuilt();
}

void LocalizedRoot::repaintContent() {
    // Views re-read the environment while they paint; widgets drawn with the palette need a repaint.
    update();
    for (QWidget* child : findChildren<QWidget*>()) child->update();
}

} // namespace pemmo
