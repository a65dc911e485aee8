#include "popover/NotificationsPromptCard.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>

#include "foundation/L10n.h"
#include "platform/Async.h"
#include "platform/SettingsPages.h"
#include "ui/IconButton.h"
#include "ui/InkText.h"
#include "ui/KitDrawing.h"
#include "ui/SymbolIcon.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {
constexpr int kRowSpacing = 12;
constexpr int kColumnSpacing = 6;

QString promptText(const char* key) {
    return L10n::string(QString::fromUtf8(key));
}
} // namespace

NotificationsPromptCard::NotificationsPromptCard(Permissions::Status status, std::function<void()> onRequest,
                                                 std::function<void()> onOpenSettings, std::function<void()> onDismiss,
                                                 QWidget* parent)
    : PopoverCardSurface(Kind::Prompt, parent), status_(status) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(contentMargins(QMargins(12, 12, 12, 12)));
    row->setSpacing(10);

    bell_ = new SymbolIcon(QStringLiteral("bell.badge.fill"), 16, FontWeight::Regular, this);
    bell_->setFixedWidth(18);
    bell_->setContentsMargins(0, 1, 0, 0);
    row->addWidget(bell_, 0, Qt::AlignTop);

    texts_ = new QWidget(this);
    // The column takes the width the row leaves it; its controls then fit themselves to it, so
    // their side-by-side width never holds the card wide.
    texts_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts_->installEventFilter(this);
    auto* column = new QVBoxLayout(texts_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel* title = inktext::label(promptText("Turn on notifications"), 13, FontWeight::Medium, inktext::Ink::primary,
                                   inktext::Face::reading, texts_);
    // A narrow card, or a longer language, gives the title a second line rather than cutting it.
    title->setWordWrap(true);
    column->addWidget(title);
    message_ = inktext::label(QString(), 12, FontWeight::Regular, inktext::Ink::secondary, inktext::Face::reading, texts_);
    message_->setWordWrap(true);
    column->addWidget(message_);

    // The request does not wait for the desktop's answer: the card follows the status it gets.
    request_ = new PemmoButton(std::move(onRequest), QString(), texts_);
    PemmoSoftButtonStyle style;
    style.compact = true;
    request_->setButtonStyle(style);
    request_->setObjectName(QStringLiteral("onRequest"));
    settings_ = new PemmoButton(std::move(onOpenSettings),
                                inktext::label(L10n::string(QStringLiteral("Notification settings")), 12, FontWeight::Medium,
                                               inktext::Ink::accent, inktext::Face::reading),
                                texts_);
    settings_->setText(L10n::string(QStringLiteral("Notification settings")));
    settings_->setCursor(Qt::PointingHandCursor);
    settings_->setObjectName(QStringLiteral("onOpenSettings"));
    controls_ = new QBoxLayout(QBoxLayout::LeftToRight);
    controls_->setContentsMargins(0, 2, 0, 0);
    controls_->addWidget(request_);
    controls_->addWidget(settings_);
    controls_->addStretch(1);
    column->addLayout(controls_);
    row->addWidget(texts_, 1);

    if (onDismiss) {
        dismiss_ = new IconButton(QStringLiteral("xmark"), Color::labelSecondary(), std::nullopt, 24,
                                  promptText("Not now"), std::move(onDismiss), this);
        dismiss_->setObjectName(QStringLiteral("onDismiss"));
        row->addWidget(dismiss_, 0, Qt::AlignTop);
    }

    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &NotificationsPromptCard::restyle);
    applyStatus();
    restyle();
    fitControls();
}

NotificationsPromptCard::NotificationsPromptCard(Permissions& permissions, std::function<void()> onOpenSettings,
                                                 std::function<void()> onDismiss, QWidget* parent)
    : NotificationsPromptCard(
          permissions.notifications(), {}, std::move(onOpenSettings), std::move(onDismiss), parent) {
    request_->action = [this, &permissions] {
        spawn(this, permissions.requestNotifications(), "notifications request");
    };
    connect(&permissions, &Permissions::changed, this, [this, &permissions] { setStatus(permissions.notifications()); });
}

void NotificationsPromptCard::setStatus(Permissions::Status status) {
    if (status == status_) return;
    status_ = status;
    applyStatus();
    fitControls();
}

void NotificationsPromptCard::applyStatus() {
    // Refused, a desktop with a notifications page (GNOME, KDE) is sent there, as the
    // permissions card does. Elsewhere a refusal means that no notification service answered
    // (the desktop runs none, or it stopped): no settings page turns that on, so the card says so
    // and asks again.
    const bool denied = status_ == Permissions::Status::Denied;
    const bool page = canOpenSettingsPage(SettingsPage::notifications);
    if (!denied) {
        message_->setText(promptText("So Pemmo can tell you when a meeting starts and remind you before the next one."));
        request_->setText(promptText("Allow"));
    } else if (page) {
        message_->setText(promptText("They are off for Pemmo in System Settings, so it cannot tell you when a meeting starts."));
        request_->setText(promptText("Open System Settings"));
    } else {
        message_->setText(promptText("No notification service answered, so Pemmo cannot tell you when a meeting starts."));
        request_->setText(promptText("Try again"));
    }
    request_->updateGeometry();
}

void NotificationsPromptCard::restyle() {
    inktext::restyle(this);
    bell_->setForeground(Color::themeAccent());
    fitControls();
}

QString NotificationsPromptCard::messageText() const {
    return message_->text();
}

bool NotificationsPromptCard::controlsStacked() const {
    return controls_->direction() == QBoxLayout::TopToBottom;
}

void NotificationsPromptCard::fitControls() {
    // Side by side when both fit the column's width, else under each other.
    const int needed = request_->sizeHint().width() + kRowSpacing + settings_->sizeHint().width();
    const int room = texts_->width() > 0 ? texts_->width() : texts_->sizeHint().width();
    const bool row = needed <= room;
    controls_->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    controls_->setSpacing(row ? kRowSpacing : kColumnSpacing);
    const Qt::Alignment align = row ? Qt::AlignVCenter : Qt::AlignLeft;
    controls_->setAlignment(request_, align);
    controls_->setAlignment(settings_, align);
}

bool NotificationsPromptCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == texts_ && event->type() == QEvent::Resize) fitControls();
    return PopoverCardSurface::eventFilter(watched, event);
}

} // namespace pemmo
