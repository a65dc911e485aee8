#include "meet/views/CopyButton.h"

#include <QHBoxLayout>
#include <QLabel>

#include "meet/views/MeetStyle.h"
#include "platform/Clock.h"
#include "ui/SymbolIcon.h"

namespace pemmo {

using namespace meetui;

CopyButton::CopyButton(const QString& title, std::function<bool()> copyAction, Clock& clock, QWidget* parent)
    : PemmoButton([] {}, new Plate(-1, inkAt(0.08), tinted()), parent), title_(title),
      copyAction_(std::move(copyAction)), clock_(clock) {
    setObjectName(QStringLiteral("CopyButton"));
    action = [this] { copy(); };
    auto* layout = new QHBoxLayout(label());
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(4);
    link_ = new SymbolIcon(QStringLiteral("link"), 12, FontWeight::Medium, label());
    check_ = new SymbolIcon(QStringLiteral("checkmark"), 12, FontWeight::Medium, label());
    text_ = meetui::text(title_, 12, FontWeight::Medium, Ink::primary, label());
    layout->addWidget(link_);
    layout->addWidget(check_);
    layout->addWidget(text_);
    followEnvironment(this);
    setCopied(false);
}

QString CopyButton::shownText() const {
    return text_->text();
}

void CopyButton::copy() {
    if (!copyAction_ || !copyAction_()) return;
    setCopied(true);
    fireAfter(this, clock_, kConfirmation, CancellationToken::none(), [this] { setCopied(false); }, "copy confirmation");
}

void CopyButton::setCopied(bool copied) {
    copied_ = copied;
    link_->setVisible(!copied);
    check_->setVisible(copied);
    text_->setText(copied ? L10n::tr("Copied") : title_);
    setInk(text_, copied ? Ink::accent : Ink::primary);
    // The ink, not its colour now: the marks follow a change of appearance.
    link_->setForeground(copied ? Ink::accent : Ink::primary);
    check_->setForeground(copied ? Ink::accent : Ink::primary);
    updateGeometry();
}

} // namespace pemmo
