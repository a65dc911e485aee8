#include "meet/views/MeetSharePopover.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "meet/MeetController.h"
#include "meet/MeetLinks.h"
#include "meet/views/CopyButton.h"
#include "meet/views/MeetRecipientChips.h"
#include "meet/views/MeetStyle.h"
#include "platform/Async.h"
#include "ui/AccentButton.h"
#include "ui/PemmoButton.h"
#include "ui/SymbolIcon.h"
#include "ui/Tokens.h"

namespace pemmo {

using namespace meetui;

bool MeetSharePopover::canSend(const QString& emails, bool busy) {
    if (busy) return false;
    const GuestEmails parsed = parseGuestEmails(splitGuestEmails(emails));
    return !parsed.valid.isEmpty() && parsed.invalid.isEmpty();
}

MeetSharePopover::MeetSharePopover(MeetController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("share"));
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(meetui::text(L10n::tr("Share the join link"), 14, FontWeight::Medium, Ink::primary, this));

    link_ = meetui::mono(QString(), 12, FontWeight::Regular, Ink::secondary, this);
    link_->setObjectName(QStringLiteral("link"));
    link_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    link_->setWordWrap(true);
    link_->setMaximumHeight(link_->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(link_);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    copyLink_ = new CopyButton(L10n::tr("Copy link"), [this] { return copyLink(); }, controller_.clock(), this);
    copyLink_->setObjectName(QStringLiteral("copyLink"));
    actions->addWidget(copyLink_);
    copyCode_ = new CopyButton(L10n::tr("Copy code"), [this] { return controller_.copyCode(); }, controller_.clock(), this);
    copyCode_->setObjectName(QStringLiteral("copyCode"));
    actions->addWidget(copyCode_);
    auto* shareLabel = new Plate(-1, inkAt(0.08), tinted());
    auto* sl = new QHBoxLayout(shareLabel);
    sl->setContentsMargins(10, 6, 10, 6);
    sl->setSpacing(5);
    auto* shareIcon = new SymbolIcon(QStringLiteral("square.and.arrow.up"), 12, FontWeight::Medium, shareLabel);
    shareIcon->setForeground(Ink::primary);
    sl->addWidget(shareIcon);
    sl->addWidget(meetui::text(L10n::tr("Share…"), 12, FontWeight::Medium, Ink::primary, shareLabel));
    share_ = new PemmoButton([] {}, shareLabel, this);
    share_->setObjectName(QStringLiteral("shareLink"));
    // The button is its own anchor: the share menu opens under it.
    share_->action = [this] { controller_.shareLink(share_); };
    actions->addWidget(share_);
    actions->addStretch(1);
    column->addLayout(actions);

    auto* rule = new Plate(0, tinted(), {}, this);
    rule->setFixedHeight(1);
    column->addWidget(rule);
    column->addWidget(meetui::text(L10n::tr("Email the link to guests"), 12, FontWeight::Medium, Ink::primary, this));
    // A rounded field drawn by its plate, in the window's inks.
    auto* field = new Plate(8, inkAt(0.05), tinted(), this);
    auto* fl = new QHBoxLayout(field);
    fl->setContentsMargins(8, 4, 8, 4);
    emails_ = new QLineEdit(field);
    emails_->setObjectName(QStringLiteral("emails"));
    emails_->setFrame(false);
    emails_->setProperty("meetBare", true);
    fl->addWidget(emails_);
    emails_->setPlaceholderText(L10n::tr("Guest emails, comma separated"));
    QFont fieldFont = emails_->font();
    fieldFont.setPixelSize(12);
    emails_->setFont(fieldFont);
    markField(emails_);
    column->addWidget(field);
    chips_ = new MeetRecipientChips(this);
    chips_->onTextChanged = [this](const QString& text) { emails_->setText(text); };
    column->addWidget(chips_);
    connect(emails_, &QLineEdit::textChanged, this, [this](const QString& text) {
        chips_->setText(text);
        refresh();
    });

    auto* sendRow = new QHBoxLayout();
    sendRow->setSpacing(8);
    send_ = new AccentButton(L10n::tr("Send invites"), QStringLiteral("paperplane.fill"), false, true, false, false,
                             [this] { send(); }, this);
    send_->setObjectName(QStringLiteral("send"));
    sendRow->addWidget(send_);
    resultLabel_ = meetui::text(QString(), 12, FontWeight::Regular, Ink::secondary, this);
    resultLabel_->setObjectName(QStringLiteral("result"));
    resultLabel_->setWordWrap(true);
    sendRow->addWidget(resultLabel_, 1);
    column->addLayout(sendRow);
    QLabel* waiting = meetui::text(L10n::tr("Guests wait in the waiting room until you admit them."), 11, FontWeight::Regular,
                                   Ink::secondary, this);
    waiting->setWordWrap(true); // a longer language takes a second line
    column->addWidget(waiting);

    connect(&controller_, &MeetController::changed, this, &MeetSharePopover::refresh);
    followEnvironment(this);
    refresh();
}

bool MeetSharePopover::copyLink() {
    const auto url = controller_.shareURL();
    if (!url) return false;
    if (controller_.copyText) controller_.copyText(url->toString(QUrl::FullyEncoded));
    return true;
}

void MeetSharePopover::refresh() {
    const auto url = controller_.shareURL();
    link_->setVisible(url.has_value());
    if (url) link_->setText(url->toString());
    const auto& busy = controller_.busy();
    send_->setTitle(busy == QStringLiteral("invite") ? L10n::tr("Sending…") : L10n::tr("Send invites"));
    send_->setEnabled(canSend(emails_->text(), busy.has_value()));
    resultLabel_->setVisible(result_.has_value());
    if (result_) resultLabel_->setText(*result_);
    QPalette background = palette();
    background.setColor(QPalette::Window, meetCanvas(this));
    setPalette(background);
}

void MeetSharePopover::send() {
    if (!canSend(emails_->text(), controller_.busy().has_value())) return;
    // The raw pieces: the controller sorts and checks them itself.
    QList<QString> pieces = splitGuestEmails(emails_->text());
    // Tied to the controller: closing the popover does not cancel a send.
    spawn(&controller_, [](QPointer<MeetSharePopover> self, MeetController* controller, QList<QString> pieces) -> QCoro::Task<void> {
        const MeetController::InviteResult outcome = co_await controller->sendInvites(std::move(pieces), std::nullopt);
        if (self) self->sendFinished(outcome.sent, outcome.failed);
    }(QPointer<MeetSharePopover>(this), &controller_, std::move(pieces)), "share popover invites");
}

void MeetSharePopover::sendFinished(int sent, const QList<QString>& failed) {
    if (failed.isEmpty())
        result_ = L10n::format(L10n::tr("%lld invite sent"), {QString::number(sent)});
    else
        result_ = L10n::format(L10n::tr("Couldn't email %@. Share the link instead."), {failed.join(QStringLiteral(", "))});
    // The failed addresses stay for correction; a full success empties the field.
    emails_->setText(failed.join(QStringLiteral(", ")));
    refresh();
}

} // namespace pemmo
