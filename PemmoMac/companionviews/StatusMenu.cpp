#include "companionviews/StatusMenu.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimeZone>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "glance/DayService.h"
#include "notify/UserChatClient.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "ui/DotView.h"
#include "ui/AccentButton.h"
#include "ui/ComposerField.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace {

QColor secondaryInk(const QWidget* widget) {
    QColor color = Color::ink().resolve(widget);
    color.setAlphaF(ViewEnvironment::of(widget).increaseContrast() ? 0.9 : 0.76);
    return color;
}

QColor tertiaryInk(const QWidget* widget) {
    QColor color = Color::ink().resolve(widget);
    color.setAlphaF(0.5);
    return color;
}

QIcon symbolIcon(const QString& symbol, const QColor& color) {
    QImage image = Symbols::image(symbol, 14, FontWeight::Regular, color, 2);
    image.setDevicePixelRatio(2);
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

StatusMenu::StatusMenu(UserChatClient& chat, QWidget* parent) : StatusMenu(chat, Clock::system(), parent) {}

StatusMenu::StatusMenu(UserChatClient& chat, Clock& clock, QWidget* parent) : QWidget(parent), chat_(chat), clock_(clock) {
    setObjectName(QStringLiteral("statusMenu"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* label = new QWidget;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    dot_ = new DotView(8, QColor(), label);
    row->addWidget(dot_);
    text_ = new QLabel(label);
    text_->setObjectName(QStringLiteral("statusMenuText"));
    text_->setTextFormat(Qt::PlainText);
    row->addWidget(text_);
    auto* chevron = new SymbolIcon(QStringLiteral("chevron.down"), 8, FontWeight::Semibold, label);
    chevron->setObjectName(QStringLiteral("statusMenuChevron"));
    row->addWidget(chevron);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("statusMenuItems"));
    connect(menu_, &QMenu::aboutToShow, this, &StatusMenu::rebuildMenu);
    button_ = new PemmoButton(
        [this] {
            rebuildMenu();
            menu_->popup(button_->mapToGlobal(QPoint(0, button_->height())));
        },
        label, this);
    button_->setObjectName(QStringLiteral("statusMenuButton"));
    layout->addWidget(button_);

    // The custom-status editor: a popup under the button.
    editor_ = new QWidget(this, Qt::Popup);
    editor_->setObjectName(QStringLiteral("statusEditor"));
    editor_->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(editor_);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    editorTitle_ = new QLabel(L10n::string(QStringLiteral("What's your status?")), editor_);
    editorTitle_->setFont(readingFont(this, 12, FontWeight::Medium));
    column->addWidget(editorTitle_);
    field_ = new ComposerField(L10n::string(QStringLiteral("In a workshop until 3")), ComposerField::LineLimits{1, 1}, 12,
                               FontWeight::Regular, ComposerField::Chrome::native, QString(), editor_);
    field_->setFixedWidth(240);
    field_->onSubmit = [this] { saveCustomText(); };
    connect(field_, &ComposerField::textChanged, this, [this](const QString& text) {
        customText_ = text;
        refreshSave();
    });
    column->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_ = new PemmoButton([this] { closeEditor(); }, QStringLiteral("Cancel"), editor_);
    PemmoSoftButtonStyle soft;
    soft.compact = true;
    soft.minHeight = 36;
    cancel_->setButtonStyle(soft);
    buttons->addWidget(cancel_);
    save_ = new AccentButton(L10n::string(QStringLiteral("Save")), std::nullopt, false, true, false, false,
                             [this] { saveCustomText(); }, editor_);
    buttons->addWidget(save_);
    column->addLayout(buttons);
    editor_->installEventFilter(this);

    connect(&chat_, &UserChatClient::changed, this, &StatusMenu::refresh);
    refresh();
    refreshSave();
}

StatusMenu::~StatusMenu() = default;

bool StatusMenu::dndOn(const ChatStatus& status) {
    return status.dndActive || status.presence == QLatin1String("dnd");
}

StatusMenu::Dot StatusMenu::dot(const ChatStatus& status, bool connected) {
    if (dndOn(status)) return Dot::red;
    if (status.presence == QLatin1String("away")) return Dot::amber;
    return connected ? Dot::green : Dot::secondary;
}

QString StatusMenu::label(const ChatStatus& status) {
    if (status.customText && !status.customText->isEmpty()) return *status.customText;
    return UserChatClient::statusLabel(status);
}

QDateTime StatusMenu::eveningEnd(const QDateTime& now) {
    return eveningEnd(now, QTimeZone::systemTimeZone());
}

QDateTime StatusMenu::eveningEnd(const QDateTime& now, const QTimeZone& zone) {
    const QDate today = now.toTimeZone(zone).date();
    const QTime six(18, 0);
    // The first minute from 18:00 on that the day really has (a skipped hour moves it forward).
    QDateTime evening;
    for (int minute = 0; minute <= 24 * 60; ++minute) {
        const QTime time = six.addSecs(minute * 60);
        const QDateTime candidate(today, time, zone);
        if (candidate.isValid() && candidate.toTimeZone(zone).time() == time && candidate.toTimeZone(zone).date() == today) {
            evening = candidate;
            break;
        }
        if (time == QTime(23, 59)) break;
    }
    // Of a repeated time, the first.
    if (evening.isValid()) {
        const QDateTime hourEarlier = evening.addSecs(-3600);
        if (hourEarlier.toTimeZone(zone).time() == evening.toTimeZone(zone).time()) evening = hourEarlier;
    }
    if (evening.isValid() && evening > now) return evening.toUTC();
    return now.addSecs(14400).toUTC();
}

QString StatusMenu::trimmedHorizontally(const QString& text) {
    const auto blank = [](QChar c) { return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r') &&
                                            c != QChar(0x2028) && c != QChar(0x2029) && c != QChar(0x0B) &&
                                            c != QChar(0x0C) && c != QChar(0x85); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start))) ++start;
    while (end > start && blank(text.at(end - 1))) --end;
    return text.mid(start, end - start);
}

StatusMenu::Dot StatusMenu::currentDot() const {
    return dot(chat_.status(), chat_.isConnected());
}

void StatusMenu::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) refresh();
}

void StatusMenu::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh(); // an environment set on an ancestor after the menu was made
}

bool StatusMenu::eventFilter(QObject* watched, QEvent* event) {
    // A click outside closes the popup: the editor is closed then too, its text kept.
    if (watched == editor_ && event->type() == QEvent::Hide) editing_ = false;
    return QWidget::eventFilter(watched, event);
}

void StatusMenu::refresh() {
    const ChatStatus& status = chat_.status();
    QColor color;
    switch (currentDot()) {
    case Dot::red: color = Color::liveRed(); break;
    case Dot::amber: color = Color::warning().resolve(this); break;
    case Dot::green: color = Color::success().resolve(this); break;
    case Dot::secondary: color = secondaryInk(this); break;
    }
    static_cast<DotView*>(dot_)->setColor(color);
    text_->setText(label(status));
    text_->setFont(readingFont(this, 11, FontWeight::Regular));
    // A style sheet, so that the button the label sits in does not override it.
    text_->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryInk(this).name(QColor::HexArgb)));
    QPalette titlePalette = editorTitle_->palette();
    titlePalette.setColor(QPalette::WindowText, Color::textPrimary().resolve(this));
    editorTitle_->setPalette(titlePalette);
    if (auto* chevron = findChild<SymbolIcon*>(QStringLiteral("statusMenuChevron"))) chevron->setForeground(tertiaryInk(this));
    const QString tip = chat_.isConnected() ? L10n::string(QStringLiteral("Your chat status"))
                                            : L10n::string(QStringLiteral("Reconnecting to Pemmo…"));
    button_->setToolTip(tip);
    KitAccessibility::setName(button_, tip);
    KitAccessibility::setDescription(button_, label(status));
    if (menu_->isVisible()) rebuildMenu();
}

void StatusMenu::send(std::optional<QString> presence, std::optional<std::optional<QString>> customText,
                      std::optional<std::optional<QDateTime>> dndUntil) {
    spawn(this, chat_.setStatus(std::move(presence), std::move(customText), std::move(dndUntil)), "statusMenu.setStatus");
}

void StatusMenu::rebuildMenu() {
    menu_->clear();
    const ChatStatus status = chat_.status();
    const bool dnd = dndOn(status);
    const QColor ink = Color::textPrimary().resolve(this);
    const auto add = [&](const QString& text, const QString& symbol, std::function<void()> run) {
        QAction* action = menu_->addAction(literalText(text));
        if (!symbol.isEmpty()) action->setIcon(symbolIcon(symbol, ink));
        connect(action, &QAction::triggered, this, std::move(run));
        return action;
    };
    using Chat = UserChatClient;

    menu_->addSection(L10n::string(QStringLiteral("Status")));
    add(L10n::string(QStringLiteral("Active")),
        status.presence == QLatin1String("active") && !dnd ? QStringLiteral("checkmark") : QStringLiteral("circle.fill"),
        [this] { send(QStringLiteral("active"), std::nullopt, Chat::cleared<QDateTime>()); });
    add(L10n::string(QStringLiteral("Away")),
        status.presence == QLatin1String("away") && !dnd ? QStringLiteral("checkmark") : QStringLiteral("moon"),
        [this] { send(QStringLiteral("away"), std::nullopt, Chat::cleared<QDateTime>()); });

    menu_->addSection(L10n::string(QStringLiteral("Do not disturb")));
    add(L10n::string(QStringLiteral("For 1 hour")), QStringLiteral("bell.slash"), [this] {
        send(QStringLiteral("dnd"), std::nullopt, Chat::changedTo(clock_.now().addSecs(3600)));
    });
    add(L10n::string(QStringLiteral("Until this evening")), QStringLiteral("bell.slash"), [this] {
        send(QStringLiteral("dnd"), std::nullopt, Chat::changedTo(eveningEnd(clock_.now())));
    });
    add(L10n::string(QStringLiteral("Until tomorrow")), QStringLiteral("bell.slash"), [this] {
        send(QStringLiteral("dnd"), std::nullopt,
             Chat::changedTo(DayService::tomorrowMorning(clock_.now(), QTimeZone::systemTimeZone()).toUTC()));
    });
    if (dnd) {
        add(L10n::string(QStringLiteral("Turn off")), QStringLiteral("bell"),
            [this] { send(QStringLiteral("active"), std::nullopt, Chat::cleared<QDateTime>()); });
    }
    menu_->addSeparator();
    if (status.customText && !status.customText->isEmpty()) {
        add(L10n::format(L10n::string(QStringLiteral("Clear “%@”")), {*status.customText}), QStringLiteral("xmark"),
            [this] { send(std::nullopt, Chat::cleared<QString>(), std::nullopt); });
    }
    add(L10n::string(QStringLiteral("Set a status…")), QString(), [this] { openEditor(); });
}

void StatusMenu::openEditor() {
    editing_ = true;
    // The editor shows what was typed last, not the current custom text.
    if (field_->text() != customText_) field_->setText(customText_);
    refreshSave();
    editor_->adjustSize();
    editor_->move(button_->mapToGlobal(QPoint(0, button_->height())));
    editor_->show();
    field_->setFocused(true);
}

void StatusMenu::closeEditor() {
    editing_ = false;
    editor_->hide();
}

void StatusMenu::saveCustomText() {
    const QString trimmed = trimmedHorizontally(customText_);
    if (trimmed.isEmpty()) return;
    closeEditor();
    customText_.clear();
    field_->setText(QString());
    send(std::nullopt, UserChatClient::changedTo(trimmed), std::nullopt);
}

void StatusMenu::refreshSave() {
    save_->setEnabled(!trimmedHorizontally(customText_).isEmpty());
}

} // namespace pemmo
