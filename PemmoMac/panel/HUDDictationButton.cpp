#include "panel/HUDDictationButton.h"

#include <QHBoxLayout>

#include "foundation/L10n.h"
#include "platform/Async.h"
#include "ui/IconButton.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr qreal kDictationButtonSize = 30;
constexpr quint32 kDictationAccent = 0x84CC16;
constexpr quint32 kDictationAccentBright = 0xBEF264;

} // namespace

HUDDictationButton::HUDDictationButton(OruDictation* dictation, std::function<QString()> text,
                                       std::function<void(const QString&)> setText, std::function<QLocale()> locale,
                                       bool disabled, QWidget* parent)
    : QWidget(parent), dictation_(dictation), text_(std::move(text)), setText_(std::move(setText)),
      locale_(std::move(locale)), hostDisabled_(disabled) {
    setObjectName(QStringLiteral("hudDictationButton"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    idle_ = new IconButton(QStringLiteral("mic"), Color::ink().opacity(0.76), std::nullopt, kDictationButtonSize,
                           L10n::string(QStringLiteral("Dictate text")), [this] { activate(); });
    QColor fill = Color::fromHex(kDictationAccent);
    fill.setAlphaF(0.16);
    active_ = new IconButton(QStringLiteral("stop.fill"), Color::themeAccent(kDictationAccent, kDictationAccentBright),
                             AdaptiveColor::fixed(fill), kDictationButtonSize,
                             L10n::string(QStringLiteral("Stop dictation")), [this] { activate(); });
    layout->addWidget(idle_);
    layout->addWidget(active_);
    if (dictation_) {
        phase_ = dictation_->phase();
        connect(dictation_, &OruDictation::changed, this, [this] {
            if (dictation_) setPhase(dictation_->phase());
        });
    }
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, &HUDDictationButton::refresh);
    refresh();
}

void HUDDictationButton::setHostDisabled(bool disabled) {
    if (hostDisabled_ == disabled) return;
    hostDisabled_ = disabled;
    refresh();
}

void HUDDictationButton::setPhase(Phase phase) {
    if (phase_ == phase) return;
    phase_ = phase;
    refresh();
}

IconButton* HUDDictationButton::button() const {
    return isActive() ? active_ : idle_;
}

QString HUDDictationButton::symbol() const {
    return isActive() ? QStringLiteral("stop.fill") : QStringLiteral("mic");
}

QString HUDDictationButton::help() const {
    return button()->toolTip();
}

void HUDDictationButton::activate() {
    if (!dictation_) return;
    if (dictation_->phase() != Phase::idle) {
        dictation_->finish();
        return;
    }
    if (hostDisabled_) return;
    const QString draft = text_ ? text_() : QString();
    const QLocale locale = locale_ ? locale_() : QLocale::system();
    QPointer<HUDDictationButton> self(this);
    auto write = [self](const QString& text) {
        if (self && self->setText_) self->setText_(text);
    };
    // The dictation keeps the run; stopping is the next click's finish().
    spawn(dictation_.data(), dictation_->start(draft, locale, std::move(write)), "panel dictation");
}

void HUDDictationButton::refresh() {
    const bool contrast = ViewEnvironment::of(this).increaseContrast();
    idle_->setTint(Color::ink().opacity(contrast ? 0.9 : 0.76));
    idle_->setVisible(!isActive());
    active_->setVisible(isActive());
    idle_->setEnabled(!hostDisabled_);
    active_->setEnabled(true);
}

} // namespace pemmo
