#include "settings/SettingsView.h"
#include "ui/InkText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "foundation/LanguageService.h"
#include "notify/AlertPrefs.h"
#include "panelmodel/HUDPrefs.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"
#include "settings/blocks/MeetingPanelPreview.h"
#include "settings/blocks/SettingsBlocks.h"
#include "shell/HotKeys.h"
#include "shell/Permissions.h"
#include "ui/ClearScrollArea.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/PanelLayout.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/Symbols.h"
#include "ui/ViewEnvironment.h"
#include "workspace/WorkspaceGlass.h"

namespace pemmo {

namespace {

// A rebuild that removes the control with the keyboard focus lets go of the focus quietly first:
// hidden, the control would hand it on with a Tab's reason, and the next control (the sidebar's
// first row) would show the keyboard's ring while another tab is selected. The control that had it.
QWidget* letGoOfFocusIn(QWidget* leaving) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !leaving || !(leaving == focus || leaving->isAncestorOf(focus))) return nullptr;
    focus->clearFocus();
    return focus;
}

constexpr int kSidebarWidth = 184;
constexpr int kSidebarMargin = 10;

// One tab of the sidebar: its symbol and title on a rounded highlight while selected. The whole
// row takes clicks.
class SettingsTabRow final : public QAbstractButton {
public:
    SettingsTabRow(SettingsTab tab, bool selected, QWidget* parent) : QAbstractButton(parent), tab_(tab), selected_(selected) {
        setText(SettingsTabs::title(tab));
        KitAccessibility::setName(this, text());
        KitAccessibility::setRole(this, QAccessible::PageTab);
        KitAccessibility::setSelected(this, selected);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    bool isSelected() const { return selected_; }
    static int verticalPadding(const QWidget* widget) {
        return ViewEnvironment::of(widget).readingDensity() == ReadingDensity::Compact ? 5 : 9;
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(readingFont(this, 13, selected_ ? FontWeight::Medium : FontWeight::Regular));
        return {164, std::max(metrics.height(), 18) + 2 * verticalPadding(this)};
    }
    // The width the title needs on one line, selected (the wider weight): a title is one word or
    // two, and a long word ("Benachrichtigungen") cannot wrap into the row's one line.
    static int titleWidth(const QWidget* widget, SettingsTab tab) {
        const QFontMetrics metrics(readingFont(widget, 13, FontWeight::Medium));
        return 10 + 18 + 8 + metrics.horizontalAdvance(SettingsTabs::title(tab)) + 10 + 1;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ViewEnvironment& environment = ViewEnvironment::of(this);
        if (selected_) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(path, Color::hairline().resolve(environment));
        }
        const QColor foreground = selected_ ? Color::textPrimary().resolve(environment) : Color::labelSecondary().resolve(environment);
        const QColor symbolColor = selected_ ? Color::themeAccent().resolve(environment) : Color::labelSecondary().resolve(environment);
        const qreal mid = height() / 2.0;
        Symbols::paint(painter, QRectF(10 + 2, mid - 7, 14, 14), SettingsTabs::symbol(tab_), FontWeight::Regular, symbolColor);
        painter.setFont(readingFont(this, 13, selected_ ? FontWeight::Medium : FontWeight::Regular));
        painter.setPen(foreground);
        painter.drawText(QRectF(10 + 18 + 8, 0, width() - 36 - 10, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text());
    }

private:
    SettingsTab tab_;
    bool selected_;
};

// A search result: the tab's symbol, the entry's title over "<tab> · <scope>", and a chevron, on
// the card surface.
class SettingsResultRow final : public QAbstractButton {
public:
    SettingsResultRow(const SettingsSearchEntry& entry, QWidget* parent) : QAbstractButton(parent), entry_(entry) {
        subtitle_ = SettingsTabs::title(entry.section) + QStringLiteral(" · ") + entry.scope;
        setText(entry.title);
        KitAccessibility::setName(this, entry.title + QStringLiteral(", ") + subtitle_);
        setObjectName(entry.id());
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    const SettingsSearchEntry& entry() const { return entry_; }
    QSize sizeHint() const override {
        const QFontMetrics title(readingFont(this, 14, FontWeight::Medium));
        const QFontMetrics sub(readingFont(this, 12, FontWeight::Regular));
        return {300, 12 + title.height() + 4 + sub.height() + 12};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ViewEnvironment& environment = ViewEnvironment::of(this);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, SettingsColors::cardSurface().resolve(environment));
        const qreal mid = height() / 2.0;
        Symbols::paint(painter, QRectF(12 + 3, mid - 8, 16, 16), SettingsTabs::symbol(entry_.section), FontWeight::Regular,
                       Color::themeAccent().resolve(environment));
        const QFont titleFont = readingFont(this, 14, FontWeight::Medium);
        const QFont subFont = readingFont(this, 12, FontWeight::Regular);
        const qreal left = 12 + 22 + 12;
        const qreal textWidth = width() - left - 12 - 12 - 12;
        painter.setFont(titleFont);
        painter.setPen(Color::textPrimary().resolve(environment));
        const int titleHeight = QFontMetrics(titleFont).height();
        painter.drawText(QRectF(left, 12, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, text());
        painter.setFont(subFont);
        painter.setPen(Color::labelSecondary().resolve(environment));
        painter.drawText(QRectF(left, 12 + titleHeight + 4, textWidth, QFontMetrics(subFont).height()), Qt::AlignLeft | Qt::AlignVCenter,
                         subtitle_);
        Symbols::paint(painter, QRectF(width() - 12 - 12, mid - 6, 12, 12), QStringLiteral("chevron.right"), FontWeight::Medium,
                       Color::labelSecondary().resolve(environment));
    }

private:
    SettingsSearchEntry entry_;
    QString subtitle_;
};

// The clear button of the search field.
class SettingsClearButton final : public QAbstractButton {
public:
    explicit SettingsClearButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(painter, QRectF(rect()), QStringLiteral("xmark.circle"), FontWeight::Medium,
                       Color::labelSecondary().resolve(this));
    }
};

// The search field's rounded backing.
class SettingsSearchBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, Color::hairline().resolve(this));
    }
};

void clearLayout(QLayout* layout) {
    inktext::detachLayout(layout);
}

} // namespace

SettingsView::SettingsView(SettingsContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), alerts_(context_.alerts ? *context_.alerts : AlertPrefs::shared()),
      hud_(context_.hud ? *context_.hud : HUDPrefs::shared()),
      layout_(context_.layout ? *context_.layout : PanelLayoutPreferences::shared()),
      reading_(context_.reading ? *context_.reading : ReadingPreferences::shared()),
      glass_(context_.glass ? *context_.glass : WorkspaceGlass::shared()) {
    if (!context_.defaults) context_.defaults = &UserDefaults::standard();
    if (!context_.launchAtLoginEnabled) context_.launchAtLoginEnabled = [] { return LoginItem::isEnabled(); };
    if (!context_.setLaunchAtLogin) {
        context_.setLaunchAtLogin = [](bool on) { return LoginItem::setEnabled(on, QCoreApplication::applicationFilePath()); };
    }
    if (!context_.signedInEmail && context_.auth) {
        AuthService* auth = context_.auth;
        context_.signedInEmail = [auth]() -> std::optional<QString> {
            if (!auth->session()) return std::nullopt;
            return auth->session()->user.email;
        };
    }
    launchAtLogin_ = context_.launchAtLoginEnabled();
    shownSection_ = context_.section ? context_.section() : QStringLiteral("general");

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar());

    scroll_ = new QScrollArea(this);
    // Tab goes to the controls inside (each scrolled into view as it takes the focus), not to the area.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The column is sized here from its height for the viewport's width: wrapped texts need their
    // height for a given width, which a resizable scroll area does not ask for.
    scroll_->setWidgetResizable(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* host = new QWidget;
    auto* centring = new QHBoxLayout(host);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(host);
    column->setMaximumWidth(620);
    columnLayout_ = new QVBoxLayout(column);
    columnLayout_->setContentsMargins(16, 14, 16, 20);
    columnLayout_->setSpacing(0);
    centring->addStretch(0);
    centring->addWidget(column, 1);
    centring->addStretch(0);
    scroll_->setWidget(host);
    // The window's background shows through.
    clearBackground(*scroll_);
    host->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);
    row->addWidget(scroll_, 1);
    setMinimumSize(560, 480);

    styleSearchField();
    watchServices();
    rebuildPage(false);

    if (context_.auth) connect(context_.auth, &AuthService::changed, this, [this] { rebuildPage(true); });
    if (context_.languages) connect(context_.languages, &LanguageService::changed, this, [this] { rebuildAll(); });
    if (context_.shortcut) connect(context_.shortcut, &CompanionShortcut::changed, this, [this] {
        if (currentTab() == SettingsTab::general) rebuildPage(true);
    });
    // The Notifications page starts with its "Permission" card only while notifications are not granted.
    if (context_.permissions) connect(context_.permissions, &Permissions::changed, this, [this] {
        if (currentTab() == SettingsTab::notifications && search_.trimmed().isEmpty()) rebuildPage(true);
    });
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { rebuildAll(); });
    connect(&reading_, &ReadingPreferences::changed, this, [this] { rebuildAll(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) refreshPermissions();
    });
}

SettingsView::~SettingsView() = default;

QWidget* SettingsView::buildSidebar() {
    auto* sidebar = new QWidget(this);
    sidebar->setFixedWidth(kSidebarWidth);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(kSidebarMargin, 14, kSidebarMargin, 14);
    column->setSpacing(2);

    auto* box = new SettingsSearchBox(sidebar);
    auto* field = new QHBoxLayout(box);
    field->setContentsMargins(9, 9, 9, 9);
    field->setSpacing(6);
    auto* glass = new SymbolIcon(QStringLiteral("magnifyingglass"), 12, FontWeight::Regular, box);
    glass->setForeground(Color::labelSecondary());
    field->addWidget(glass);
    searchField_ = new QLineEdit(box);
    searchField_->setFrame(false);
    searchField_->setPlaceholderText(L10n::string(QStringLiteral("Search settings")));
    KitAccessibility::setName(searchField_, L10n::string(QStringLiteral("Search settings")));
    field->addWidget(searchField_, 1);
    clearButton_ = new SettingsClearButton(box);
    clearButton_->setToolTip(L10n::string(QStringLiteral("Clear search")));
    KitAccessibility::setName(clearButton_, L10n::string(QStringLiteral("Clear search")));
    clearButton_->setVisible(false);
    field->addWidget(clearButton_);
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) { setSearch(text); });
    connect(clearButton_, &QAbstractButton::clicked, this, [this] { clearSearch(); });
    column->addWidget(box);
    column->addSpacing(12);

    tabsHost_ = new QWidget(sidebar);
    tabsLayout_ = new QVBoxLayout(tabsHost_);
    tabsLayout_->setContentsMargins(0, 0, 0, 0);
    tabsLayout_->setSpacing(2);
    column->addWidget(tabsHost_, 1);
    rebuildTabs();
    return sidebar;
}

void SettingsView::rebuildTabs() {
    const bool hadFocus = letGoOfFocusIn(tabsHost_) != nullptr;
    clearLayout(tabsLayout_);
    const SettingsTab current = currentTab();
    // The sidebar keeps its width unless a title in this language or text size needs more.
    int widest = 0;
    for (SettingsTab tab : SettingsTabs::all()) widest = std::max(widest, SettingsTabRow::titleWidth(tabsHost_, tab));
    // So does the search field's placeholder, beside the glass (12), its gap (6), the box's
    // margins (2 × 9) and the line's own (2 × 2 and its cursor).
    if (searchField_)
        widest = std::max(widest, QFontMetrics(searchField_->font()).horizontalAdvance(searchField_->placeholderText()) + 12 + 6 + 18 + 8);
    if (QWidget* sidebar = tabsHost_->parentWidget()) sidebar->setFixedWidth(std::max(kSidebarWidth, widest + 2 * kSidebarMargin));
    for (SettingsTab tab : SettingsTabs::all()) {
        auto* row = new SettingsTabRow(tab, tab == current, tabsHost_);
        row->setObjectName(SettingsTabs::rawValue(tab));
        connect(row, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
        tabsLayout_->addWidget(row);
    }
    tabsLayout_->addStretch(1);
    auto* divider = new QFrame(tabsHost_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    // A rule between the tabs and what follows, not a frame of its own, to a reader.
    KitAccessibility::setRole(divider, QAccessible::Separator);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Color::hairline().resolve(this).name(QColor::HexArgb)));
    tabsLayout_->addSpacing(8);
    tabsLayout_->addWidget(divider);
    tabsLayout_->addSpacing(8);

    auto* label = new QWidget;
    auto* labelRow = new QHBoxLayout(label);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(4);
    QLabel* text = SettingsText::label(L10n::string(QStringLiteral("Account & workspace")), 12, FontWeight::Regular,
                                       SettingsText::Tone::secondary, this);
    labelRow->addWidget(text, 1);
    auto* arrow = new SymbolIcon(QStringLiteral("arrow.up.right"), 11, FontWeight::Regular, label);
    arrow->setForeground(Color::labelSecondary());
    labelRow->addWidget(arrow, 0, Qt::AlignVCenter);
    label->setContentsMargins(8, 8, 8, 8);
    auto* account = new PemmoButton(
        [this] {
            if (context_.openPage) context_.openPage(QStringLiteral("/settings"), {});
        },
        label, tabsHost_);
    account->setObjectName(QStringLiteral("accountAndWorkspace"));
    KitAccessibility::setName(account, L10n::string(QStringLiteral("Account & workspace")));
    tabsLayout_->addWidget(account);
    for (int i = 0; i < tabsLayout_->count(); ++i) {
        if (QWidget* widget = tabsLayout_->itemAt(i)->widget()) widget->setVisible(true);
    }
    // The keyboard stays in the sidebar, on the tab now selected (ringed when a key chose it).
    if (hadFocus)
        if (QAbstractButton* row = tabRow(current)) row->setFocus(Qt::OtherFocusReason);
}

QAbstractButton* SettingsView::tabRow(SettingsTab tab) const {
    return tabsHost_->findChild<QAbstractButton*>(SettingsTabs::rawValue(tab), Qt::FindDirectChildrenOnly);
}

int SettingsView::tabRowPadding() const {
    return SettingsTabRow::verticalPadding(this);
}

SettingsTab SettingsView::currentTab() const {
    const QString raw = context_.section ? context_.section() : QStringLiteral("general");
    return SettingsTabs::fromRaw(raw).value_or(SettingsTab::general);
}

QString SettingsView::storedEnvironment() const {
    return context_.defaults->string(QString::fromLatin1(kEnvironmentKey)).value_or(QStringLiteral("production"));
}

// ---- Navigation

void SettingsView::selectTab(SettingsTab tab) {
    searchTarget_.reset();
    setSearch(QString());
    const QString raw = SettingsTabs::rawValue(tab);
    if (context_.section && context_.section() == raw) return;
    if (context_.setSection) context_.setSection(raw);
    sectionChanged();
}

void SettingsView::setSearch(const QString& text) {
    if (searchField_->text() != text) {
        // The field's own signal comes back here with the same text.
        searchField_->setText(text);
        return;
    }
    if (search_ == text) return;
    search_ = text;
    clearButton_->setVisible(!search_.isEmpty());
    rebuildPage(false);
    if (search_.isEmpty()) scheduleScroll();
}

void SettingsView::clearSearch() {
    setSearch(QString());
}

void SettingsView::openResult(const SettingsSearchEntry& entry) {
    searchTarget_ = entry.anchor;
    const QString raw = SettingsTabs::rawValue(entry.section);
    if (!context_.section || context_.section() != raw) {
        if (context_.setSection) context_.setSection(raw);
        sectionChanged();
    }
    setSearch(QString());
}

void SettingsView::sectionChanged() {
    const QString now = context_.section ? context_.section() : QStringLiteral("general");
    if (now == shownSection_) return;
    shownSection_ = now;
    rebuildTabs();
    rebuildPage(false);
    scheduleScroll();
}

void SettingsView::scheduleScroll() {
    QPointer<SettingsView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->scrollToTarget();
    });
}

QWidget* SettingsView::pageView(const QString& id) const {
    if (!page_) return nullptr;
    const auto views = page_->findChildren<QWidget*>();
    for (QWidget* view : views) {
        const QVariant value = view->property("settingsId");
        if (value.isValid() && value.toString() == id) return view;
    }
    return nullptr;
}

QStringList SettingsView::pageIds() const {
    QStringList ids;
    if (!page_) return ids;
    const auto views = page_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* view : views) {
        const QVariant value = view->property("settingsId");
        if (value.isValid()) ids << value.toString();
    }
    return ids;
}

void SettingsView::scrollToTarget() {
    QWidget* view = pageView(searchTarget_.value_or(QString::fromLatin1(kSettingsTopAnchor)));
    if (!view) return;
    if (QWidget* host = scroll_->widget()) {
        fitColumn();
        // The page's top is the column's top, above the header's margin.
        const int y = searchTarget_ ? view->mapTo(host, QPoint(0, 0)).y() : 0;
        scroll_->verticalScrollBar()->setValue(y);
    }
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == scroll_->viewport() && event->type() == QEvent::Resize) ||
        (watched == scroll_->widget() && event->type() == QEvent::LayoutRequest)) {
        fitColumn();
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsView::fitColumn() {
    QWidget* host = scroll_->widget();
    if (!host || !host->layout()) return;
    const int width = scroll_->viewport()->width();
    QLayout* layout = host->layout();
    layout->activate();
    int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    height = std::max(height, scroll_->viewport()->height());
    if (host->size() != QSize(width, height)) host->resize(width, height);
}

// ---- Building

void SettingsView::styleSearchField() {
    searchField_->setFont(readingFont(this, 12, FontWeight::Regular));
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    QPalette palette = searchField_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Color::textPrimary().resolve(environment));
    palette.setColor(QPalette::PlaceholderText, Color::labelSecondary().resolve(environment));
    searchField_->setPalette(palette);
}

void SettingsView::rebuildAll() {
    styleSearchField();
    searchField_->setPlaceholderText(L10n::string(QStringLiteral("Search settings")));
    rebuildTabs();
    rebuildPage(true);
    update();
}

void SettingsView::rebuildPage(bool keepScroll) {
    const int scrolled = scroll_->verticalScrollBar()->value();
    const QWidget* hadFocus = letGoOfFocusIn(page_);
    const QString focusedName = hadFocus ? hadFocus->objectName() : QString();
    refreshers_.clear();
    if (page_) {
        columnLayout_->removeWidget(page_);
        page_->hide();
        page_->setParent(nullptr);
        page_->deleteLater();
    }
    page_ = new QWidget;
    auto* column = new QVBoxLayout(page_);
    column->setContentsMargins(0, 0, 0, 0);
    if (!search_.trimmed().isEmpty()) {
        column->setSpacing(12);
        column->addWidget(searchResults());
        const auto entries = SettingsSearchEntry::search(search_);
        for (const SettingsSearchEntry& entry : entries) {
            auto* row = new SettingsResultRow(entry, page_);
            connect(row, &QAbstractButton::clicked, this, [this, entry] { openResult(entry); });
            column->addWidget(row);
        }
    } else {
        column->setSpacing(18);
        const SettingsTab tab = currentTab();
        column->addWidget(pageHeader(tab));
        addTabContent(column, tab);
        // Once every card is placed: a widget shown before it has a parent would be a window.
        refreshPage();
    }
    column->addStretch(1);
    columnLayout_->addWidget(page_);
    // Shown now rather than on the layout's queued show, so the column is measured with it.
    page_->setVisible(true);
    fitColumn();
    if (keepScroll) scroll_->verticalScrollBar()->setValue(scrolled);
    if (!hadFocus) return;
    // The same control on the new page takes the keyboard back; else the selected tab keeps it.
    if (!focusedName.isEmpty())
        for (QWidget* widget : page_->findChildren<QWidget*>(focusedName))
            if (widget->isVisibleTo(page_) && widget->focusPolicy() != Qt::NoFocus) {
                widget->setFocus(Qt::OtherFocusReason);
                return;
            }
    if (QAbstractButton* row = tabRow(currentTab())) row->setFocus(Qt::OtherFocusReason);
}

QWidget* SettingsView::pageHeader(SettingsTab tab) {
    auto* header = new QWidget;
    header->setProperty("settingsId", QString::fromLatin1(kSettingsTopAnchor));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* title = SettingsText::label(SettingsTabs::title(tab), 24, FontWeight::Semibold, SettingsText::Tone::primary, this);
    title->setObjectName(QStringLiteral("pageTitle"));
    KitAccessibility::setRole(title, QAccessible::Heading);
    row->addWidget(title, 0, Qt::AlignBottom);
    row->addStretch(1);
    QLabel* subtitle = SettingsText::label(SettingsTabs::subtitle(tab), 12, FontWeight::Regular, SettingsText::Tone::secondary, this);
    subtitle->setWordWrap(false);
    row->addWidget(subtitle, 0, Qt::AlignBottom);
    return header;
}

QWidget* SettingsView::searchResults() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel* title = SettingsText::label(L10n::string(QStringLiteral("Settings results")), 24, FontWeight::Semibold,
                                        SettingsText::Tone::primary, this);
    title->setObjectName(QStringLiteral("resultsTitle"));
    column->addWidget(title);
    if (SettingsSearchEntry::search(search_).isEmpty()) {
        auto* note = new SettingsNote(L10n::string(QStringLiteral("No matching settings. Try microphone, language, text size, or notifications.")));
        note->setObjectName(QStringLiteral("noResults"));
        column->addWidget(note);
    }
    return box;
}

void SettingsView::addTabContent(QVBoxLayout* column, SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        column->addWidget(accountCard());
        column->addWidget(languageCard());
        column->addWidget(shortcutCard());
        column->addWidget(generalCard());
        break;
    case SettingsTab::recording:
        column->addWidget(captureCard());
        if (QWidget* video = videoCard()) column->addWidget(video);
        column->addWidget(meetingStartCard());
        column->addWidget(audioCard());
        column->addWidget(languagesCard());
        break;
    case SettingsTab::panel:
        column->addWidget(new MeetingPanelPreview(hud_, layout_));
        column->addWidget(layoutCard());
        column->addWidget(transparencyCard());
        column->addWidget(panelContentCard());
        column->addWidget(oruInMeetingCard());
        break;
    case SettingsTab::textOru:
        if (context_.textOruView) {
            if (QWidget* view = context_.textOruView()) column->addWidget(view);
        }
        break;
    case SettingsTab::notifications:
        if (!context_.permissions || context_.permissions->notifications() != Permissions::Status::Granted) column->addWidget(notificationsOffCard());
        column->addWidget(alertsCard());
        column->addWidget(presenceCard());
        column->addWidget(phoneCard());
        break;
    case SettingsTab::privacy:
        column->addWidget(screenContextCard());
        column->addWidget(screenSharingCard());
        column->addWidget(permissionsCard());
        break;
    case SettingsTab::appearance:
        column->addWidget(readingCard());
        column->addWidget(appearanceCard());
        column->addWidget(windowTransparencyCard());
        column->addWidget(windowLayoutCard());
        break;
    }
}

// ---- Window

void SettingsView::refreshPermissions() {
    if (context_.permissions) context_.permissions->refresh();
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every child is visible by now: measure the column again.
    fitColumn();
    refreshPermissions();
}

void SettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) rebuildAll();
}

void SettingsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), SettingsColors::windowBackground().resolve(this));
}

} // namespace pemmo
