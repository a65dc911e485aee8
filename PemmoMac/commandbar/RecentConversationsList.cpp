#include "commandbar/RecentConversationsList.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "assistant/OruThread.h"
#include "commandbar/QuickCompanionUI.h"
#include "companion/WorkspaceCompanion.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "platform/Async.h"
#include "ui/ElidedLabel.h"
#include "ui/HUDCardAction.h"
#include "ui/HUDSectionLabel.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/PemmoConfirm.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace recentconversations {

RowTexts rowTexts(const CompanionRow& row, const QDateTime& now) {
    RowTexts texts;
    const QString* title = row.data["title"].asString();
    texts.title = title && !title->isEmpty() ? *title : L10n::string(QStringLiteral("New Conversation"));
    const QString* updated = row.data["updated_at"].asString();
    if (updated)
        if (const std::optional<QDateTime> date = parseISODate(*updated)) {
            QString subtitle = formatRelativeTime(*date, now);
            const QString* source = row.data["source"].asString();
            if (source && *source == QLatin1String("assistant_widget")) {
                const QString* label = row.data["context_label"].asString();
                subtitle += QStringLiteral(" · ") + (label ? *label : L10n::string(QStringLiteral("assistant")));
            }
            texts.subtitle = subtitle;
        }
    texts.favouriteLabel = L10n::string(WorkspaceCompanion::isFavoriteConversation(row) ? QStringLiteral("Remove from favorites")
                                                                                        : QStringLiteral("Add to favorites"));
    return texts;
}

QString renameStart(const CompanionRow& row) {
    const QString* title = row.data["title"].asString();
    return title ? *title : QString();
}

std::optional<QString> emptyText(bool hasRows, bool historyBusy, const QString& filter) {
    // While the first page loads, "No conversations yet." would flash before the rows arrive.
    if (hasRows || historyBusy) return std::nullopt;
    return L10n::string(filter.isEmpty() ? QStringLiteral("No conversations yet.") : QStringLiteral("No conversations found"));
}

PemmoConfirm deleteConfirmation(const CompanionRow& row, std::function<void()> remove) {
    const QString title = rowTexts(row, QDateTime::currentDateTimeUtc()).title;
    return PemmoConfirm(L10n::string(QStringLiteral("Delete this conversation?")),
                        L10n::format(L10n::string(QStringLiteral("“%@” and its messages are removed for good. This cannot be undone.")),
                                     {title}),
                        L10n::string(QStringLiteral("Delete")), L10n::string(QStringLiteral("Cancel")), QStringLiteral("trash"), true,
                        std::nullopt, nullptr, std::move(remove));
}

} // namespace recentconversations

namespace {

using namespace recentconversations;

QColor historyInk(const QWidget* w, qreal normal, qreal contrast) {
    const ViewEnvironment& env = ViewEnvironment::of(w);
    QColor c = Color::ink().resolve(env);
    c.setAlphaF(c.alphaF() * (env.increaseContrast() ? contrast : normal));
    return c;
}

QColor historyPrimary(qreal alpha = 1) {
    QColor c = Color::fromHex(ThemePalette::current().primaryHex);
    c.setAlphaF(alpha);
    return c;
}

// `elides`: a title from the service ends with an ellipsis where the row is narrower than it.
QLabel* historyLabel(const QString& text, const QFont& font, const QColor& color, bool elides = false) {
    auto* label = elides ? new ElidedLabel(text) : new QLabel(text);
    label->setTextFormat(Qt::PlainText); // titles come from the service
    label->setFont(font);
    label->setForegroundRole(QPalette::WindowText);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

QLabel* historySymbol(const QString& symbol, qreal size, FontWeight weight, const QColor& color, QSize frame = {}) {
    auto* label = new QLabel;
    QPixmap pixmap = QPixmap::fromImage(Symbols::image(symbol, size, weight, color, 2.0));
    pixmap.setDevicePixelRatio(2.0);
    label->setPixmap(pixmap);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(symbol);
    label->setFixedSize(frame.isValid() ? frame : QSize(int(std::ceil(size)), int(std::ceil(size))));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A rounded field box: faint ink fill with a hairline in the field-border ink.
class HistorySearchBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(historyInk(this, 0.18, 0.52), 1));
        p.setBrush(historyInk(this, 0.06, 0.06));
        p.drawRoundedRect(r, 8, 8);
    }
};

// One conversation: tinted and bordered in the palette's primary while it is the open one.
class HistoryRow final : public QWidget {
public:
    HistoryRow(bool active, std::function<void(const QPoint&)> menu) : active_(active), menu_(std::move(menu)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!active_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(historyPrimary(0.28), 1));
        p.setBrush(historyPrimary(0.1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (menu_) menu_(event->globalPos());
        event->accept();
    }

private:
    bool active_;
    std::function<void(const QPoint&)> menu_;
};

// The rename field: Return and Escape are its own, never the bar's.
class HistoryRenameField final : public QLineEdit {
public:
    std::function<void()> onCommit;
    std::function<void()> onCancel;

    HistoryRenameField() {
        setProperty("ownsKeys", true);
        setFrame(false);
        setObjectName(QStringLiteral("renameField"));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (onCommit) onCommit();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            if (onCancel) onCancel();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

void setHistoryPlaceholderColor(QLineEdit* field, const QColor& text, const QColor& placeholder) {
    QPalette p = field->palette();
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, placeholder);
    p.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(p);
}

} // namespace

RecentConversationsList::RecentConversationsList(WorkspaceCompanion& service, QuickCompanionUI& ui, ViewState& state,
                                                 QWidget* status, QWidget* parent)
    : QWidget(parent), service_(service), ui_(ui), state_(state) {
    setObjectName(QStringLiteral("recentConversations"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(buildHeader());
    column->addWidget(buildSearch());
    rows_ = new QWidget;
    rows_->setObjectName(QStringLiteral("conversationRows"));
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(4);
    column->addWidget(rows_);
    if (status) column->addWidget(status);
    rebuildRows();
    connect(&service_, &WorkspaceCompanion::changed, this, [this] { rebuildRows(false); });
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        setHistoryPlaceholderColor(search_, Color::textPrimary().resolve(this), historyInk(this, 0.65, 0.82));
        rebuildRows();
    });
}

RecentConversationsList::~RecentConversationsList() = default;

QWidget* RecentConversationsList::buildHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 6);
    row->addWidget(new HUDSectionLabel(L10n::string(QStringLiteral("Recent conversations")),
                                       QStringLiteral("clock.arrow.circlepath"), historyPrimary()));
    row->addStretch(1);
    auto* close = new PemmoButton([this] { ui_.setHistory(false); },
                                  historyLabel(L10n::string(QStringLiteral("Close")), readingFont(this, 13, FontWeight::Regular),
                                               historyInk(this, 0.76, 0.9)));
    close->setObjectName(QStringLiteral("closeHistory"));
    row->addWidget(close);
    return header;
}

QWidget* RecentConversationsList::buildSearch() {
    auto* outer = new QWidget;
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(0, 0, 0, 6);
    auto* box = new HistorySearchBox;
    box->setObjectName(QStringLiteral("historySearch"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(9, 6, 9, 6);
    row->setSpacing(6);
    row->addWidget(historySymbol(QStringLiteral("magnifyingglass"), 11, FontWeight::Medium, historyInk(this, 0.65, 0.82)));
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("historyFilter"));
    search_->setFrame(false);
    search_->setPlaceholderText(L10n::string(QStringLiteral("Search conversations…")));
    KitAccessibility::setName(search_, L10n::string(QStringLiteral("Search conversations")));
    search_->setFont(readingFont(this, 13, FontWeight::Regular));
    setHistoryPlaceholderColor(search_, Color::textPrimary().resolve(this), historyInk(this, 0.65, 0.82));
    search_->setText(state_.filter);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { setFilter(text); });
    row->addWidget(search_, 1);
    auto* clear = new HUDCardAction(QStringLiteral("xmark"), L10n::string(QStringLiteral("Clear search")),
                                    Color::ink().opacity(ViewEnvironment::of(this).increaseContrast() ? 0.9 : 0.76),
                                    [this] { setFilter(QString()); });
    clear->setObjectName(QStringLiteral("clearSearch"));
    clear_ = clear;
    clear_->setVisible(!state_.filter.isEmpty());
    row->addWidget(clear_);
    outerLayout->addWidget(box);
    return outer;
}

QWidget* RecentConversationsList::caption(const QString& text, int top) {
    auto* label = historyLabel(text.toUpper(), readingFont(this, 10, FontWeight::Semibold), historyInk(this, 0.65, 0.82));
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    label->setContentsMargins(10, top, 10, 2);
    label->setObjectName(QStringLiteral("sectionCaption"));
    label->setProperty("caption", text);
    return label;
}

void RecentConversationsList::setNow(std::function<QDateTime()> clock) {
    now_ = std::move(clock);
    rebuildRows();
}

void RecentConversationsList::setFilter(const QString& filter) {
    if (state_.filter == filter) return;
    state_.filter = filter;
    if (search_->text() != filter) search_->setText(filter);
    clear_->setVisible(!filter.isEmpty()); // spaces count: the clear button shows for them too
    rebuildRows();
}

void RecentConversationsList::rebuildRows(bool force) {
    if (rebuilding_) return;
    std::vector<CompanionRow> matching = service_.matchingConversations(state_.filter);
    const std::optional<QString>& open = service_.activeThread().conversationID();
    const QString key = open.value_or(QString()) + u'|' + QString::number(service_.chatBusy()) +
                        QString::number(service_.busy().contains(QStringLiteral("history"))) +
                        QString::number(service_.conversationsHaveMore());
    if (!force && key == shownKey_ && matching == shownRows_) return;
    shownKey_ = key;
    shownRows_ = matching;
    rebuilding_ = true;
    // The rename field is recreated with the rows: keep its focus and cursor.
    QLineEdit* oldField = renameField();
    const bool refocus = oldField && oldField->hasFocus();
    const int cursor = oldField ? oldField->cursorPosition() : -1;
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    std::vector<CompanionRow> starred;
    std::vector<CompanionRow> recents;
    for (const CompanionRow& row : matching) (WorkspaceCompanion::isFavoriteConversation(row) ? starred : recents).push_back(row);
    if (!starred.empty()) {
        rowsLayout_->addWidget(caption(L10n::string(QStringLiteral("Starred")), 0));
        for (const CompanionRow& row : starred) rowsLayout_->addWidget(buildRow(row));
    }
    if (!recents.empty()) {
        if (!starred.empty()) rowsLayout_->addWidget(caption(L10n::string(QStringLiteral("Recents")), 6));
        for (const CompanionRow& row : recents) rowsLayout_->addWidget(buildRow(row));
    }
    const bool historyBusy = service_.busy().contains(QStringLiteral("history"));
    if (const std::optional<QString> empty = emptyText(!matching.empty(), historyBusy, state_.filter)) {
        auto* label = historyLabel(*empty, readingFont(this, 13, FontWeight::Regular), historyInk(this, 0.76, 0.9));
        label->setContentsMargins(0, 8, 0, 8);
        label->setObjectName(QStringLiteral("emptyText"));
        rowsLayout_->addWidget(label);
    }
    if (service_.conversationsHaveMore()) {
        auto* more = new PemmoButton([this] { loadMore(); },
                                     historyLabel(L10n::string(QStringLiteral("Load more")), readingFont(this, 12, FontWeight::Regular),
                                                  Color::themeAccent().resolve(this)));
        more->setObjectName(QStringLiteral("loadMore"));
        auto* holder = new QWidget;
        auto* l = new QHBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(more);
        l->addStretch(1);
        rowsLayout_->addWidget(holder);
    }
    if (QLineEdit* field = renameField()) {
        if (refocus) field->setFocus();
        if (cursor >= 0) field->setCursorPosition(std::min<int>(cursor, int(field->text().size())));
    }
    rebuilding_ = false;
}

QWidget* RecentConversationsList::buildRow(const CompanionRow& row) {
    const RowTexts texts = rowTexts(row, now_ ? now_() : QDateTime::currentDateTimeUtc());
    const bool favourite = WorkspaceCompanion::isFavoriteConversation(row);
    const std::optional<QString>& openID = service_.activeThread().conversationID();
    const bool active = openID && *openID == row.id;
    const bool renaming = state_.renaming && state_.renaming->id == row.id;
    QPointer<RecentConversationsList> self(this);

    auto* view = new HistoryRow(active, [self, row](const QPoint& at) {
        if (!self) return;
        QMenu menu(self.data());
        menu.addAction(literalText(L10n::string(QStringLiteral("Rename"))), self.data(), [self, row] {
            if (self) self->startRename(row);
        });
        menu.addAction(literalText(L10n::string(QStringLiteral("Delete conversation"))), self.data(), [self, row] {
            if (self) self->askDelete(row);
        });
        menu.exec(at);
    });
    view->setObjectName(QStringLiteral("conversationRow"));
    view->setProperty("conversationID", row.id);
    view->setProperty("active", active);
    auto* line = new QHBoxLayout(view);
    line->setContentsMargins(8, 4, 8, 4);
    line->setSpacing(8);

    const QColor muted = historyInk(this, 0.65, 0.82);
    auto* star = new PemmoButton(
        [self, row] {
            if (self) self->toggleFavorite(row);
        },
        historySymbol(favourite ? QStringLiteral("star.fill") : QStringLiteral("star"), 11, FontWeight::Regular,
                      favourite ? Color::caution().resolve(this) : muted, QSize(28, 28)));
    star->setObjectName(QStringLiteral("starButton"));
    star->setFixedSize(28, 28);
    star->setToolTip(texts.favouriteLabel);
    KitAccessibility::setName(star, texts.favouriteLabel);
    star->setProperty("favourite", favourite);
    line->addWidget(star);

    if (renaming) {
        auto* field = new HistoryRenameField;
        field->setText(state_.renameTitle);
        KitAccessibility::setName(field, L10n::string(QStringLiteral("Conversation title")));
        field->setFont(readingFont(this, 13, FontWeight::Regular));
        setHistoryPlaceholderColor(field, Color::textPrimary().resolve(this), muted);
        connect(field, &QLineEdit::textChanged, this, [self](const QString& text) {
            if (self) self->state_.renameTitle = text;
        });
        field->onCommit = [self] {
            if (self) self->commitRename();
        };
        field->onCancel = [self] {
            if (self) self->cancelRename();
        };
        line->addWidget(field, 1);
        const AdaptiveColor tint = Color::ink().opacity(ViewEnvironment::of(this).increaseContrast() ? 0.9 : 0.76);
        auto* save = new HUDCardAction(QStringLiteral("checkmark"), L10n::string(QStringLiteral("Save")), tint, [self] {
            if (self) self->commitRename();
        });
        save->setObjectName(QStringLiteral("saveRename"));
        line->addWidget(save);
        auto* cancel = new HUDCardAction(QStringLiteral("xmark"), L10n::string(QStringLiteral("Cancel")), tint, [self] {
            if (self) self->cancelRename();
        });
        cancel->setObjectName(QStringLiteral("cancelRename"));
        line->addWidget(cancel);
        return view;
    }

    auto* label = new QWidget;
    auto* stack = new QVBoxLayout(label);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    auto* title = historyLabel(texts.title, readingFont(this, 13, FontWeight::Regular), Color::textPrimary().resolve(this), true);
    title->setObjectName(QStringLiteral("rowTitle"));
    title->setMinimumWidth(0);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stack->addWidget(title);
    if (texts.subtitle) {
        auto* subtitle = historyLabel(*texts.subtitle, readingFont(this, 11, FontWeight::Regular), muted, true);
        subtitle->setObjectName(QStringLiteral("rowSubtitle"));
        subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        stack->addWidget(subtitle);
    }
    auto* open = new PemmoButton(
        [self, row] {
            if (self) self->open(row);
        },
        label);
    open->setObjectName(QStringLiteral("openButton"));
    open->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    open->setEnabled(!service_.chatBusy());
    line->addWidget(open, 1);
    if (active)
        line->addWidget(historySymbol(QStringLiteral("checkmark"), 11, FontWeight::Medium, Color::themeAccent().resolve(this)));

    auto* menuButton = new QToolButton;
    menuButton->setObjectName(QStringLiteral("rowMenu"));
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; } "
                                             "QToolButton::menu-indicator { image: none; width: 0; }"));
    menuButton->setFixedSize(28, 28);
    QPixmap dots = QPixmap::fromImage(Symbols::image(QStringLiteral("ellipsis"), 11, FontWeight::Medium, muted, 2.0));
    dots.setDevicePixelRatio(2.0);
    menuButton->setIcon(QIcon(dots));
    menuButton->setIconSize(QSize(11, 11));
    menuButton->setToolTip(L10n::string(QStringLiteral("Conversation options")));
    KitAccessibility::setName(menuButton, L10n::string(QStringLiteral("Conversation options")));
    auto* menu = new QMenu(menuButton);
    menu->addAction(literalText(L10n::string(QStringLiteral("Rename"))), this, [self, row] {
        if (self) self->startRename(row);
    });
    menu->addAction(literalText(texts.favouriteLabel), this, [self, row] {
        if (self) self->toggleFavorite(row);
    });
    menu->addSeparator();
    menu->addAction(literalText(L10n::string(QStringLiteral("Delete conversation"))), this, [self, row] {
        if (self) self->askDelete(row);
    });
    menuButton->setMenu(menu);
    line->addWidget(menuButton);
    return view;
}

void RecentConversationsList::open(const CompanionRow& row) {
    if (service_.chatBusy()) return;
    service_.openConversation(row);
    ui_.setHistory(false);
    if (onOpened) onOpened();
}

void RecentConversationsList::toggleFavorite(const CompanionRow& row) {
    spawn(&service_, service_.toggleFavorite(row), "conversation star");
}

void RecentConversationsList::startRename(const CompanionRow& row) {
    state_.renameTitle = renameStart(row);
    state_.renaming = row;
    rebuildRows();
    if (QLineEdit* field = renameField()) {
        field->setFocus();
        field->selectAll();
    }
}

bool RecentConversationsList::commitRename() {
    if (!state_.renaming) return false;
    // A running history job would drop the rename: keep the editor and its text instead.
    if (service_.busy().contains(QStringLiteral("history"))) return false;
    const CompanionRow row = *state_.renaming;
    const QString title = state_.renameTitle;
    endRename();
    spawn(&service_, service_.renameConversation(row, title), "conversation rename");
    return true;
}

void RecentConversationsList::cancelRename() {
    if (!state_.renaming) return;
    endRename();
}

void RecentConversationsList::endRename() {
    QLineEdit* field = renameField();
    const bool typing = field && field->hasFocus();
    state_.renaming.reset();
    if (typing && onRenameEnded) onRenameEnded();
    rebuildRows();
}

void RecentConversationsList::askDelete(const CompanionRow& row) {
    QPointer<WorkspaceCompanion> service(&service_);
    const QString id = row.id;
    ui_.setConfirm(deleteConfirmation(row, [service, id] {
        if (service) spawn(service.data(), service->deleteConversation(id), "conversation delete");
    }));
}

void RecentConversationsList::loadMore() {
    spawn(&service_, service_.loadConversations(true), "conversation page");
}

QLineEdit* RecentConversationsList::renameField() const {
    // Rows being replaced are still children until deleted: look only at the rows laid out now.
    for (int i = 0; i < rowsLayout_->count(); ++i)
        if (QWidget* w = rowsLayout_->itemAt(i)->widget())
            if (auto* field = w->findChild<QLineEdit*>(QStringLiteral("renameField"))) return field;
    return nullptr;
}

QWidget* RecentConversationsList::rowFor(const QString& id) const {
    for (int i = 0; i < rowsLayout_->count(); ++i)
        if (QWidget* w = rowsLayout_->itemAt(i)->widget())
            if (w->objectName() == QLatin1String("conversationRow") && w->property("conversationID").toString() == id) return w;
    return nullptr;
}

QStringList RecentConversationsList::visibleCaptions() const {
    QStringList captions;
    for (int i = 0; i < rowsLayout_->count(); ++i)
        if (QWidget* w = rowsLayout_->itemAt(i)->widget())
            if (w->objectName() == QLatin1String("sectionCaption")) captions << w->property("caption").toString();
    return captions;
}

QStringList RecentConversationsList::shownIDs() const {
    QStringList ids;
    for (int i = 0; i < rowsLayout_->count(); ++i)
        if (QWidget* w = rowsLayout_->itemAt(i)->widget())
            if (w->objectName() == QLatin1String("conversationRow")) ids << w->property("conversationID").toString();
    return ids;
}

std::optional<QString> RecentConversationsList::shownEmptyText() const {
    for (int i = 0; i < rowsLayout_->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(rowsLayout_->itemAt(i)->widget()))
            if (label->objectName() == QLatin1String("emptyText")) return label->text();
    return std::nullopt;
}

bool RecentConversationsList::showsLoadMore() const {
    for (int i = 0; i < rowsLayout_->count(); ++i)
        if (QWidget* w = rowsLayout_->itemAt(i)->widget())
            if (w->findChild<QWidget*>(QStringLiteral("loadMore"))) return true;
    return false;
}

bool RecentConversationsList::showsClearButton() const {
    return clear_ && !clear_->isHidden();
}

void RecentConversationsList::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) rebuildRows();
}

} // namespace pemmo
