#include "popover/MenuBarCommandRow.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "companion/WorkspaceCompanion.h"
#include "popover/MenuBarContext.h"
#include "popover/MenuBarKit.h"
#include "popover/MenuBarRules.h"
#include "foundation/L10n.h"
#include "notify/UserChatClient.h"
#include "shell/HotKeys.h"
#include "ui/IconButton.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/SignalIcon.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

// The notice's plate: the palette's primary at 11 %.
class ShortcutNoticePlate final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor fill = Color::fromHex(ThemePalette::current().primaryHex);
        fill.setAlphaF(0.11);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// A row of an optional symbol and a text in the accent, as a plain button's label.
QWidget* commandLabel(const QString& symbol, PopoverLabel* text) {
    auto* label = new QWidget;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    if (!symbol.isEmpty()) {
        auto* icon = new SymbolIcon(symbol, 12, FontWeight::Medium);
        icon->setObjectName(QStringLiteral("commandMark"));
        icon->setForeground(Color::themeAccent());
        row->addWidget(icon);
    }
    row->addWidget(text);
    return label;
}

} // namespace

MenuBarCommandRow::MenuBarCommandRow(MenuBarContext& context, std::function<void()> dismissNotice, QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("commandRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 6, 16, 6);
    column->setSpacing(8);

    // ---- The notice.
    notice_ = new ShortcutNoticePlate(this);
    notice_->setObjectName(QStringLiteral("shortcutNotice"));
    auto* noticeRow = new QHBoxLayout(notice_);
    noticeRow->setContentsMargins(12, 0, 4, 0);
    noticeRow->setSpacing(8);
    auto* keyboard = new SymbolIcon(QStringLiteral("keyboard"), 13, FontWeight::Medium, notice_);
    keyboard->setForeground(Color::themeAccent());
    auto* keyboardColumn = new QVBoxLayout;
    keyboardColumn->setContentsMargins(0, 8, 0, 0);
    keyboardColumn->addWidget(keyboard);
    keyboardColumn->addStretch(1);
    noticeRow->addLayout(keyboardColumn);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 8, 0, 8);
    texts->setSpacing(4);
    noticeText_ = new PopoverLabel(QString(), 12, FontWeight::Regular, Color::textPrimary(), notice_);
    noticeText_->setWordWrap(true);
    texts->addWidget(noticeText_);
    auto* settingsText = new PopoverLabel(L10n::string(QStringLiteral("Change in Settings")), 12, FontWeight::Medium, Color::themeAccent());
    settings_ = new PemmoButton([this] { call(context_.actions.openSettings, std::optional<QString>(QStringLiteral("general"))); },
                                settingsText, notice_);
    settings_->setObjectName(QStringLiteral("changeInSettings"));
    texts->addWidget(settings_, 0, Qt::AlignLeft);
    noticeRow->addLayout(texts, 1);
    dismiss_ = new IconButton(QStringLiteral("xmark"), Color::labelSecondary(), std::nullopt, 28,
                              L10n::string(QStringLiteral("Dismiss")), std::move(dismissNotice), notice_);
    auto* dismissColumn = new QVBoxLayout;
    dismissColumn->addWidget(dismiss_);
    dismissColumn->addStretch(1);
    noticeRow->addLayout(dismissColumn);
    column->addWidget(notice_);

    // ---- The row.
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* askLabel = new QWidget;
    auto* askRow = new QHBoxLayout(askLabel);
    askRow->setContentsMargins(0, 0, 0, 0);
    askRow->setSpacing(6);
    auto* signal = new SignalIcon(12, false, false);
    signal->setForeground(Color::themeAccent().resolve(this));
    askRow->addWidget(signal);
    askRow->addWidget(new PopoverLabel(L10n::string(QStringLiteral("Ask Oru")), 12, FontWeight::Medium, Color::themeAccent()));
    askShortcut_ = new PopoverLabel(QString(), 11, FontWeight::Medium, Color::labelSecondary());
    askShortcut_->setObjectName(QStringLiteral("askShortcut"));
    askRow->addWidget(askShortcut_);
    ask_ = new PemmoButton([this] { call(context_.actions.showCommandBar, false, false); }, askLabel, this);
    ask_->setObjectName(QStringLiteral("askOru"));
    ask_->setToolTip(L10n::string(QStringLiteral("Ask Oru, add a task, open a page or find a record")));
    row->addWidget(ask_);
    const QString searchTitle = L10n::string(QStringLiteral("Search Pemmo"));
    searchText_ = new PopoverLabel(searchTitle, 12, FontWeight::Medium, Color::themeAccent());
    search_ = new PemmoButton([this] { call(context_.actions.showCommandBar, true, false); },
                              commandLabel(QStringLiteral("magnifyingglass"), searchText_), this);
    search_->setObjectName(QStringLiteral("search"));
    search_->setAccessibleName(searchTitle);
    search_->setToolTip(searchTitle + QStringLiteral(" (Ctrl+K)"));
    row->addWidget(search_);
    row->addStretch(1);
    chipText_ = new PopoverLabel(QString(), 12, FontWeight::Medium, Color::themeAccent());
    chip_ = new PemmoButton([this] { call(context_.actions.openPage, QStringLiteral("/chat"), MenuBarActions::Context{}); },
                            commandLabel(QStringLiteral("bubble.left"), chipText_), this);
    chip_->setObjectName(QStringLiteral("chatChip"));
    chip_->setToolTip(L10n::string(QStringLiteral("Open chat")));
    row->addWidget(chip_);
    column->addLayout(row);

    MenuBarServices& s = context_.services;
    connect(&s.shortcut, &CompanionShortcut::changed, this, &MenuBarCommandRow::refresh);
    connect(&s.workspace, &WorkspaceCompanion::changed, this, &MenuBarCommandRow::refresh);
    connect(&s.chat, &UserChatClient::changed, this, &MenuBarCommandRow::refresh);
    // The drawn marks take the accent of the appearance in use.
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this, keyboard, signal] {
        const QColor accent = Color::themeAccent().resolve(this);
        keyboard->setForeground(accent);
        signal->setForeground(accent);
        for (SymbolIcon* icon : findChildren<SymbolIcon*>(QStringLiteral("commandMark"))) icon->setForeground(accent);
    });
    refresh();
}

void MenuBarCommandRow::refresh() {
    MenuBarServices& s = context_.services;
    // A tip names the shortcut only where it works; without a label the notice stays away too.
    const QString label = s.shortcut.shownLabel();
    const bool notice = MenuBarRules::showsShortcutNotice(s.shortcut.movedNotice(), label);
    notice_->setVisible(notice);
    if (notice) noticeText_->setText(MenuBarRules::shortcutNoticeText(label));
    ask_->setVisible(!s.workspace.student());
    askShortcut_->setText(label);
    const std::optional<QString> chip = MenuBarRules::chatChipText(s.chat.unreadMessages());
    chip_->setVisible(chip.has_value());
    chipText_->setText(chip.value_or(QString()));
    fitRow();
}

void MenuBarCommandRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitRow();
}

void MenuBarCommandRow::fitRow() {
    const QMargins margins = layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    const auto needed = [this] {
        int total = 0;
        int shown = 0;
        for (QWidget* item : {static_cast<QWidget*>(ask_), static_cast<QWidget*>(search_), static_cast<QWidget*>(chip_)}) {
            if (item->isHidden()) continue;
            if (QLayout* inner = item->layout()) inner->invalidate();
            total += item->sizeHint().width();
            ++shown;
        }
        return total + std::max(0, shown - 1) * 12;
    };
    const bool hint = !askShortcut_->text().isEmpty();
    askShortcut_->setVisible(hint);
    searchText_->setVisible(true);
    if (needed() > room && hint) askShortcut_->setVisible(false);
    if (needed() > room) searchText_->setVisible(false);
}

} // namespace pemmo
