#include "companionviews/CompanionPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <memory>

#include "palette/PaletteRow.h"
#include "companion/WorkspaceCompanion.h"
#include "companionviews/CompanionPaneRules.h"
#include "companionviews/NotificationsInbox.h"
#include "companionviews/PromisesReview.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "tasks/model/DayDate.h"
#include "ui/Avatar.h"
#include "ui/ClearScrollArea.h"
#include "ui/ComposerField.h"
#include "ui/EmptyStateCard.h"
#include "ui/IconButton.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/Skeleton.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"
#include "ui/InkText.h"

namespace pemmo {

namespace {

using namespace std::chrono_literals;

QColor paneInk(const QWidget* widget, qreal alpha) {
    QColor color = Color::ink().resolve(widget);
    color.setAlphaF(alpha);
    return color;
}

QColor secondary(const QWidget* widget) {
    return paneInk(widget, ViewEnvironment::of(widget).increaseContrast() ? 0.9 : 0.76);
}

QLabel* paneLabel(const QString& text, qreal size, FontWeight weight, const QColor& color, QWidget* reference,
                  bool wrap = true) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(readingFont(reference, size, weight));
    label->setWordWrap(wrap);
    // A style sheet, so that no button or ancestor palette the label sits in overrides it.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    return label;
}

QLabel* sectionTitle(const QString& text, QWidget* reference) {
    QLabel* label = paneLabel(text.toUpper(), 10, FontWeight::Semibold, secondary(reference), reference, false);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    return label;
}

// A rounded card filled with the palette primary at a low opacity.
class TintedCard final : public QWidget {
public:
    TintedCard(qreal radius, qreal opacity) : radius_(radius), opacity_(opacity) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Color::fromHex(ThemePalette::current().primaryHex);
        fill.setAlphaF(opacity_);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

private:
    qreal radius_;
    qreal opacity_;
};

PemmoButton* plainRow(QWidget* content, std::function<void()> action) {
    auto* button = new PemmoButton(std::move(action), content);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return button;
}

PemmoButton* softButton(const QString& text, const QString& symbol, std::function<void()> action) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    if (!symbol.isEmpty()) row->addWidget(new SymbolIcon(symbol, 11, FontWeight::Medium));
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    auto* button = new PemmoButton(std::move(action), content);
    PemmoSoftButtonStyle style;
    style.compact = true;
    button->setButtonStyle(style);
    return button;
}

// Added while the pane may already show: shown now, not on a later turn.
void addShown(QLayout* layout, QWidget* widget) {
    layout->addWidget(widget);
    widget->show();
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

} // namespace

CompanionPane::CompanionPane(WorkspaceCompanion& companion, Callbacks callbacks, bool showsBack, QWidget* parent)
    : CompanionPane(companion, std::move(callbacks), showsBack, Clock::system(), parent) {}

CompanionPane::CompanionPane(WorkspaceCompanion& companion, Callbacks callbacks, bool showsBack, Clock& clock,
                             QWidget* parent)
    : QWidget(parent), companion_(companion), callbacks_(std::move(callbacks)), showsBack_(showsBack), clock_(clock) {
    setObjectName(QStringLiteral("companionPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    header_ = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* backContent = new QWidget;
    auto* backRow = new QHBoxLayout(backContent);
    backRow->setContentsMargins(0, 0, 0, 0);
    backRow->setSpacing(4);
    auto* chevron = new SymbolIcon(QStringLiteral("chevron.left"), 12, FontWeight::Medium);
    chevron->setForeground(Color::themeAccent());
    backRow->addWidget(chevron);
    backRow->addWidget(paneLabel(L10n::string(QStringLiteral("Back")), 12, FontWeight::Medium,
                                 Color::themeAccent().resolve(this), this, false));
    back_ = new PemmoButton([this] { goBack(); }, backContent, header_);
    back_->setObjectName(QStringLiteral("paneBack"));
    back_->setMinimumHeight(28);
    headerRow->addWidget(back_);
    headerRow->addStretch(1);
    title_ = paneLabel(QString(), 13, FontWeight::Medium, Color::textPrimary().resolve(this), this, false);
    title_->setObjectName(QStringLiteral("paneTitle"));
    headerRow->addWidget(title_);
    column->addWidget(header_);

    tabs_ = new QStackedWidget(this);
    column->addWidget(tabs_, 1);

    // Search tab.
    searchTab_ = new QWidget;
    auto* searchColumn = new QVBoxLayout(searchTab_);
    searchColumn->setContentsMargins(0, 0, 0, 0);
    searchColumn->setSpacing(10);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(4);
    field_ = new ComposerField(L10n::string(QStringLiteral("Search your workspace…")), ComposerField::LineLimits{1, 1}, 13,
                               FontWeight::Regular, ComposerField::Chrome::native,
                               L10n::string(QStringLiteral("Search your workspace")));
    field_->setObjectName(QStringLiteral("paneSearchField"));
    // A host that gives the pane the keyboard gives it to the query.
    setFocusProxy(field_);
    // Return is not gated here: the companion ignores a short query or a second search.
    field_->onSubmit = [this] { search(false); };
    connect(field_, &ComposerField::textChanged, this, [this](const QString& text) {
        if (text != companion_.query()) companion_.setQuery(text);
    });
    fieldRow->addWidget(field_, 1);
    searchButton_ = new IconButton(QStringLiteral("magnifyingglass"), Color::textPrimary(), std::nullopt, 28,
                                   L10n::string(QStringLiteral("Search")), [this] { search(false); });
    searchButton_->setObjectName(QStringLiteral("paneSearch"));
    fieldRow->addWidget(searchButton_);
    searchColumn->addLayout(fieldRow);
    searchColumn->addWidget(paneLabel(L10n::string(QStringLiteral("Accounts, contacts, deals, tasks, meetings & files")), 11,
                                FontWeight::Regular, secondary(this), this));
    answerButton_ = new PemmoButton([this] { search(true); }, L10n::string(QStringLiteral("Answer with sources")));
    answerButton_->setObjectName(QStringLiteral("paneAnswer"));
    PemmoSoftButtonStyle soft;
    soft.compact = true;
    answerButton_->setButtonStyle(soft);
    auto* answerRow = new QHBoxLayout;
    answerRow->addWidget(answerButton_);
    answerRow->addStretch(1);
    searchColumn->addLayout(answerRow);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(12);
    if (callbacks_.statusLine) {
        status_ = callbacks_.statusLine({QStringLiteral("search"), QStringLiteral("customer"), QStringLiteral("evidence"),
                                         QStringLiteral("note")});
        if (status_) bodyColumn->addWidget(status_);
    }
    recordSlot_ = new QWidget;
    auto* recordLayout = new QVBoxLayout(recordSlot_);
    recordLayout->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(recordSlot_);
    results_ = new QWidget;
    results_->setObjectName(QStringLiteral("paneResults"));
    resultsLayout_ = new QVBoxLayout(results_);
    resultsLayout_->setContentsMargins(0, 0, 0, 0);
    resultsLayout_->setSpacing(12);
    bodyColumn->addWidget(results_);
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    scroll->setObjectName(QStringLiteral("paneScroll"));
    body->setObjectName(QStringLiteral("paneBody"));
    clearBackground(*scroll);
    searchColumn->addWidget(scroll, 1);
    tabs_->addWidget(searchTab_);

    for (QWidget** slot : {&inboxSlot_, &promisesSlot_}) {
        *slot = new QWidget;
        auto* layout = new QVBoxLayout(*slot);
        layout->setContentsMargins(0, 0, 0, 0);
        tabs_->addWidget(*slot);
    }
    // Each tab scrolls on its own; the inbox finds its scroll area to bring the reply panel into
    // view.
    const auto scrolled = [](QWidget* content, const QString& name) {
        auto* area = new QScrollArea;
        // Tab goes to the controls inside (each scrolled into view as it takes the focus), not to the area.
        area->setFocusPolicy(Qt::NoFocus);
        area->setObjectName(name);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setWidget(content);
        clearBackground(*area);
        return area;
    };
    auto* inbox = new NotificationsInbox(companion_, clock_, callbacks_.openURL);
    inbox_ = inbox;
    setInboxContent(scrolled(inbox, QStringLiteral("paneInboxScroll")));
    auto* promises = new PromisesReview(companion_, clock_, callbacks_.openURL);
    promises_ = promises;
    setPromisesContent(scrolled(promises, QStringLiteral("panePromisesScroll")));

    connect(&companion_, &WorkspaceCompanion::changed, this, &CompanionPane::refresh);
    refresh();
}

CompanionPane::~CompanionPane() = default;

NotificationsInbox* CompanionPane::inbox() const {
    return qobject_cast<NotificationsInbox*>(inbox_.data());
}

PromisesReview* CompanionPane::promises() const {
    return qobject_cast<PromisesReview*>(promises_.data());
}

void CompanionPane::setInboxContent(QWidget* content) {
    clearLayout(inboxSlot_->layout());
    if (content) addShown(inboxSlot_->layout(), content);
}

void CompanionPane::setPromisesContent(QWidget* content) {
    clearLayout(promisesSlot_->layout());
    if (content) addShown(promisesSlot_->layout(), content);
}

void CompanionPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Colours follow an environment set on an ancestor after the pane was made.
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(Color::textPrimary().resolve(this).name(QColor::HexArgb)));
    if (auto* back = back_->findChild<QLabel*>())
        back->setStyleSheet(QStringLiteral("color: %1;").arg(Color::themeAccent().resolve(this).name(QColor::HexArgb)));
    resultsKey_.clear();
    recordKey_.clear();
    refresh();
    if (companion_.pane() == QStringLiteral("inbox") && inbox()) inbox()->load();
    if (promises()) promises()->resetForm();
    field_->setFocused(companion_.pane() == QStringLiteral("search"));
}

void CompanionPane::goBack() {
    if (companion_.pane() == QStringLiteral("promises") && companion_.selectedPromise()) companion_.closePromise();
    else companion_.setPane(std::nullopt);
}

void CompanionPane::search(bool answer) {
    spawn(this, companion_.search(answer), "pane.search");
}

void CompanionPane::openEvidence(const JSONValue& item) {
    QPointer<CompanionPane> self(this);
    WorkspaceCompanion* companion = &companion_;
    auto found = std::make_shared<std::optional<QUrl>>();
    WorkspaceCompanion::Work work = [companion, item, found]() -> QCoro::Task<void> {
        *found = co_await companion->evidenceURL(item);
    };
    auto run = [](QPointer<CompanionPane> self, WorkspaceCompanion* companion, WorkspaceCompanion::Work work,
                  std::shared_ptr<std::optional<QUrl>> found) -> QCoro::Task<void> {
        co_await companion->perform(QStringLiteral("evidence"), std::move(work));
        // Only a link the companion resolved opens; a failure left its text under "evidence".
        if (self && *found && self->callbacks_.openURL) self->callbacks_.openURL(**found);
    };
    spawn(this, run(self, companion, std::move(work), found), "pane.evidence");
}

void CompanionPane::saveNote() {
    const QString text = note_;
    auto run = [](QPointer<CompanionPane> self, WorkspaceCompanion* companion, QString text) -> QCoro::Task<void> {
        const bool saved = co_await companion->logNote(text);
        if (!self || !saved) co_return;
        self->note_.clear();
        if (self->noteField_) self->noteField_->setText(QString());
        self->noteSaved_ = true;
        self->rebuildRecord();
        CancellationToken token;
        fireAfter(self, self->clock_, std::chrono::milliseconds(kSavedMs), token, [self] {
            if (!self) return;
            self->noteSaved_ = false;
            self->rebuildRecord();
        }, "pane.saved");
    };
    spawn(this, run(QPointer<CompanionPane>(this), &companion_, text), "pane.note");
}

void CompanionPane::refresh() {
    const std::optional<QString> pane = companion_.pane();
    header_->setVisible(PaneRules::showsHeader(showsBack_, pane, companion_.selectedPromise().has_value()));
    title_->setText(PaneRules::title(pane));
    if (pane == QStringLiteral("search")) tabs_->setCurrentWidget(searchTab_);
    else if (pane == QStringLiteral("inbox")) tabs_->setCurrentWidget(inboxSlot_);
    else tabs_->setCurrentWidget(promisesSlot_);
    if (!paneSeenSet_ || pane != paneSeen_) {
        paneSeenSet_ = true;
        paneSeen_ = pane;
        field_->setFocused(pane == QStringLiteral("search"));
        if (pane == QStringLiteral("inbox") && inbox() && isVisible()) inbox()->load();
    }

    if (field_->text() != companion_.query()) field_->setText(companion_.query());
    const bool allowed = PaneRules::searchAllowed(companion_.query(), companion_.busy());
    searchButton_->setEnabled(allowed);
    answerButton_->setEnabled(allowed);
    rebuildRecord();
    rebuildResults();
}

QWidget* CompanionPane::sourceCard(const JSONValue& item) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(5);
    auto* icon = new SymbolIcon(QStringLiteral("doc.text.magnifyingglass"), 12, FontWeight::Medium);
    icon->setForeground(Color::themeAccent());
    head->addWidget(icon);
    const QString title = item["title"].stringValue().value_or(L10n::string(QStringLiteral("Source")));
    head->addWidget(paneLabel(title, 12, FontWeight::Medium, Color::themeAccent().resolve(this), this), 1);
    column->addLayout(head);
    const QString quote = item["quote"].stringValue().value_or(item["text"].stringValue().value_or(QString()));
    if (!quote.isEmpty()) {
        QLabel* label = paneLabel(quote, 12, FontWeight::Regular, secondary(this), this);
        inktext::keepToLines(label, quote, 4);
        column->addWidget(label);
    }
    PemmoButton* button = plainRow(content, [this, item] { openEvidence(item); });
    button->setObjectName(QStringLiteral("paneSource"));
    return button;
}

void CompanionPane::rebuildResults() {
    const JSONValue sources = companion_.sources();
    const std::vector<CompanionRow>& rows = companion_.results();
    const bool skeleton = PaneRules::showsSkeleton(companion_.busy(), !rows.empty());
    // Rebuilt only when what it shows changed.
    QString key = QString::number(skeleton) + QLatin1Char('|') + QString::fromUtf8(writeJSON(sources)) + QLatin1Char('|');
    for (const CompanionRow& row : rows) key += row.id + QLatin1Char(',') + QString::fromUtf8(writeJSON(row.data));
    if (key == resultsKey_) return;
    resultsKey_ = key;
    clearLayout(resultsLayout_);

    if (skeleton) {
        auto* skeletonRows = new SkeletonRows(3, L10n::string(QStringLiteral("Searching…")));
        skeletonRows->setObjectName(QStringLiteral("paneSkeleton"));
        addShown(resultsLayout_, skeletonRows);
    }
    for (const CompanionRow& row : rows) {
        auto* content = new QWidget;
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(6, 6, 6, 6);
        line->setSpacing(6);
        auto* icon = new SymbolIcon(recordTypeSymbol(row.data["type"].stringValue()), 12, FontWeight::Medium);
        icon->setForeground(Color::themeAccent());
        icon->setFixedWidth(20);
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(paneLabel(row.data["title"].stringValue().value_or(QString()), 12, FontWeight::Medium,
                                   Color::textPrimary().resolve(this), this));
        texts->addWidget(paneLabel(row.data["subtitle"].stringValue().value_or(QString()), 11, FontWeight::Regular,
                                   secondary(this), this));
        line->addLayout(texts, 1);
        auto* chevron = new SymbolIcon(QStringLiteral("chevron.right"), 9, FontWeight::Semibold);
        chevron->setForeground(paneInk(this, 0.5));
        line->addWidget(chevron);
        PemmoButton* button = plainRow(content, [this, row] {
            if (callbacks_.openRecord) callbacks_.openRecord(row);
        });
        button->setObjectName(QStringLiteral("paneResult"));
        addShown(resultsLayout_, button);
    }
    for (const JSONValue& claim : sources["claims"].arrayValue()) {
        auto* card = new TintedCard(12, 0.06);
        card->setObjectName(QStringLiteral("paneClaim"));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(6);
        QLabel* text = paneLabel(claim["text"].stringValue().value_or(QString()), 13, FontWeight::Regular,
                                 Color::textPrimary().resolve(this), this);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text);
        for (const JSONValue& citation : claim["citations"].arrayValue()) column->addWidget(sourceCard(citation));
        addShown(resultsLayout_, card);
    }
    for (const JSONValue& passage : sources["passages"].arrayValue()) addShown(resultsLayout_, sourceCard(passage));
    if (PaneRules::showsEmptyState(sources, !rows.empty())) {
        auto* empty = new EmptyStateCard(QStringLiteral("magnifyingglass"), L10n::string(QStringLiteral("No matching sources")),
                                         L10n::string(QStringLiteral("Try a different phrase.")));
        empty->setObjectName(QStringLiteral("paneEmpty"));
        addShown(resultsLayout_, empty);
    }
}

void CompanionPane::rebuildRecord() {
    const std::optional<CompanionRow>& row = companion_.customerRecord();
    QString key;
    if (row) {
        key = row->id + QLatin1Char('|') + QString::fromUtf8(writeJSON(row->data)) + QLatin1Char('|') + QString::fromUtf8(writeJSON(companion_.customer())) +
              QLatin1Char('|') + QString::number(companion_.busy().contains(QStringLiteral("customer"))) +
              QString::number(noteSaved_);
    }
    if (key == recordKey_) {
        if (saveButton_) {
            saveButton_->setEnabled(!note_.trimmed().isEmpty() && !companion_.busy().contains(QStringLiteral("note")));
        }
        return;
    }
    recordKey_ = key;
    clearLayout(recordSlot_->layout());
    record_ = nullptr;
    noteField_ = nullptr;
    saveButton_ = nullptr;
    if (!row) return;
    record_ = makeRecordDetail();
    addShown(recordSlot_->layout(), record_);
}

QWidget* CompanionPane::makeRecordDetail() {
    const CompanionRow row = *companion_.customerRecord();
    const JSONValue customer = companion_.customer();
    const JSONValue record = customer["record"];
    const bool account = PaneRules::isAccount(row);
    const QString name = row.data["title"].stringValue().value_or(QString());
    const QColor accent = Color::themeAccent().resolve(this);
    const QColor primary = Color::textPrimary().resolve(this);
    const QDateTime now = clock_.now();
    const auto open = [this](const QString& path, const APIClient::Query& query) {
        const QUrl url = companion_.webURL(path, query);
        if (url.isValid() && !url.isEmpty() && callbacks_.openURL) callbacks_.openURL(url);
    };

    auto* card = new TintedCard(16, 0.07);
    card->setObjectName(QStringLiteral("paneRecord"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(9);

    // Header.
    auto* header = new QHBoxLayout;
    header->addWidget(new Avatar(name, PaneRules::avatarURL(record, row), 32), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(paneLabel(name, 13, FontWeight::Semibold, primary, this));
    QLabel* detail = paneLabel(PaneRules::detailLine(record), 11, FontWeight::Regular, secondary(this), this, false);
    detail->setObjectName(QStringLiteral("recordDetailLine"));
    names->addWidget(detail);
    header->addLayout(names, 1);
    auto* close = new IconButton(QStringLiteral("xmark"), Color::ink().opacity(ViewEnvironment::of(this).increaseContrast() ? 0.9 : 0.76),
                                 std::nullopt, 28, L10n::string(QStringLiteral("Close")), [this] { companion_.closeCustomer(); });
    close->setObjectName(QStringLiteral("recordClose"));
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    // Actions.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    const QString number = PaneRules::phone(record);
    if (!number.isEmpty()) {
        const QVariantMap context = PaneRules::callContext(row, record, account);
        PemmoButton* call = softButton(L10n::string(QStringLiteral("Call (verb)")), QStringLiteral("phone"), [this, number, name, context] {
            if (callbacks_.onCall) callbacks_.onCall(number, name, context);
        });
        call->setObjectName(QStringLiteral("recordCall"));
        actions->addWidget(call);
    }
    if (PaneRules::showsEmail(record, account)) {
        PemmoButton* email = softButton(L10n::string(QStringLiteral("Email")), QStringLiteral("envelope"), [open, row] {
            open(QStringLiteral("/contacts"), {{QStringLiteral("id"), row.id}, {QStringLiteral("compose_contact"), row.id}});
        });
        email->setObjectName(QStringLiteral("recordEmail"));
        actions->addWidget(email);
    }
    PemmoButton* task = softButton(L10n::string(QStringLiteral("Task")), QStringLiteral("checkmark.circle"), [this, row] {
        if (callbacks_.onNewTask) callbacks_.onNewTask(row);
    });
    task->setObjectName(QStringLiteral("recordTask"));
    actions->addWidget(task);
    actions->addStretch(1);
    auto* openInApp = new IconButton(QStringLiteral("arrow.up.right"), Color::ink().opacity(0.76), std::nullopt, 28,
                                     L10n::string(QStringLiteral("Open in Pemmo")), [open, row, account] {
                                         open(account ? QStringLiteral("/accounts") : QStringLiteral("/contacts"),
                                              {{QStringLiteral("id"), row.id}});
                                     });
    openInApp->setObjectName(QStringLiteral("recordOpen"));
    actions->addWidget(openInApp);
    column->addLayout(actions);

    // Loading.
    if (companion_.busy().contains(QStringLiteral("customer"))) {
        auto* loading = new QWidget;
        loading->setObjectName(QStringLiteral("recordLoading"));
        KitAccessibility::setName(loading, L10n::string(QStringLiteral("Loading…")));
        auto* bars = new QVBoxLayout(loading);
        bars->setContentsMargins(0, 0, 0, 0);
        bars->setSpacing(6);
        bars->addWidget(new Skeleton(110, 8, 5));
        bars->addWidget(new Skeleton(std::nullopt, 10, 5));
        bars->addWidget(new Skeleton(170, 10, 5));
        column->addWidget(loading);
    }

    // Summary.
    if (const std::optional<QString> latest = customer["relationship"]["latest_interaction"]["title"].stringValue()) {
        column->addWidget(sectionTitle(L10n::string(QStringLiteral("Latest interaction")), this));
        column->addWidget(paneLabel(*latest, 12, FontWeight::Regular, primary, this));
    }
    const JSONValue& meeting = customer["meetings"]["upcoming"][0];
    if (const std::optional<QString> title = meeting["title"].stringValue()) {
        column->addWidget(sectionTitle(L10n::string(QStringLiteral("Next meeting")), this));
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        auto* icon = new SymbolIcon(QStringLiteral("calendar"), 12, FontWeight::Regular);
        icon->setForeground(accent);
        line->addWidget(icon);
        line->addWidget(paneLabel(*title, 12, FontWeight::Regular, primary, this, false), 1);
        if (const std::optional<QDateTime> start = parseISODate(meeting["start_time"].stringValue()))
            line->addWidget(paneLabel(formatRelativeTime(*start, now), 11, FontWeight::Regular, secondary(this), this, false));
        column->addLayout(line);
    }
    const std::vector<PaneRules::Deal> deals = PaneRules::openDeals(customer);
    if (!deals.empty()) {
        column->addWidget(sectionTitle(L10n::string(QStringLiteral("Open deals")), this));
        for (const PaneRules::Deal& deal : deals) {
            auto* content = new QWidget;
            auto* line = new QHBoxLayout(content);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            auto* icon = new SymbolIcon(QStringLiteral("target"), 12, FontWeight::Regular);
            icon->setForeground(accent);
            line->addWidget(icon);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(paneLabel(deal.name, 12, FontWeight::Regular, primary, this, false));
            if (!deal.stage.isEmpty()) texts->addWidget(paneLabel(deal.stage, 11, FontWeight::Regular, secondary(this), this, false));
            line->addLayout(texts, 1);
            if (deal.amount) {
                QLabel* money = paneLabel(formatCurrency(*deal.amount, deal.currency, true), 11, FontWeight::Regular,
                                          secondary(this), this, false);
                money->setFont(Font::brand(11, FontWeight::Regular));
                money->setObjectName(QStringLiteral("recordDealAmount"));
                line->addWidget(money);
            }
            const QString id = deal.id;
            PemmoButton* button = plainRow(content, [open, id] { open(QStringLiteral("/sales-pipeline"), {{QStringLiteral("id"), id}}); });
            button->setObjectName(QStringLiteral("recordDeal"));
            column->addWidget(button);
        }
    }
    if (const std::optional<PaneRules::NextStep> step = PaneRules::nextStep(customer)) {
        column->addWidget(sectionTitle(L10n::string(QStringLiteral("Next step")), this));
        auto* content = new QWidget;
        auto* texts = new QVBoxLayout(content);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(3);
        texts->addWidget(paneLabel(step->title, 12, FontWeight::Regular, primary, this));
        const QString due = step->due ? relativeDayLabel(*step->due, now) : L10n::string(QStringLiteral("No due date"));
        texts->addWidget(paneLabel(due, 11, FontWeight::Regular, secondary(this), this, false));
        const QString id = step->id;
        PemmoButton* button = plainRow(content, [open, id] { open(QStringLiteral("/tasks"), {{QStringLiteral("task_id"), id}}); });
        button->setObjectName(QStringLiteral("recordNextStep"));
        column->addWidget(button);
    }
    const QString description = record["description"].stringValue().value_or(QString()).isEmpty()
                                    ? record["notes"].stringValue().value_or(QString())
                                    : *record["description"].stringValue();
    if (!description.isEmpty()) {
        QLabel* label = paneLabel(description, 12, FontWeight::Regular, primary, this);
        inktext::keepToLines(label, description, 4);
        column->addWidget(label);
    }

    // Log a note.
    column->addWidget(sectionTitle(L10n::string(QStringLiteral("Log a note")), this));
    auto* noteRow = new QHBoxLayout;
    noteRow->setSpacing(6);
    noteField_ = new ComposerField(L10n::string(QStringLiteral("What happened?")), ComposerField::LineLimits{1, 5}, 12,
                                   FontWeight::Regular, ComposerField::Chrome::native);
    noteField_->setObjectName(QStringLiteral("recordNote"));
    noteField_->setText(note_);
    connect(noteField_, &ComposerField::textChanged, this, [this](const QString& text) {
        note_ = text;
        if (saveButton_)
            saveButton_->setEnabled(!note_.trimmed().isEmpty() && !companion_.busy().contains(QStringLiteral("note")));
    });
    noteRow->addWidget(noteField_, 1, Qt::AlignBottom);
    saveButton_ = new PemmoButton([this] { saveNote(); },
                                  noteSaved_ ? L10n::string(QStringLiteral("Saved")) : L10n::string(QStringLiteral("Save")));
    saveButton_->setObjectName(QStringLiteral("recordSave"));
    PemmoSoftButtonStyle soft;
    soft.compact = true;
    saveButton_->setButtonStyle(soft);
    saveButton_->setEnabled(!note_.trimmed().isEmpty() && !companion_.busy().contains(QStringLiteral("note")));
    noteRow->addWidget(saveButton_, 0, Qt::AlignBottom);
    column->addLayout(noteRow);

    // Timeline.
    const JSONValue::Array& events = customer["timeline"]["events"].arrayValue();
    for (size_t i = 0; i < std::min<size_t>(events.size(), 5); ++i) {
        const JSONValue& event = events[i];
        auto* item = new QWidget;
        item->setObjectName(QStringLiteral("recordEvent"));
        auto* texts = new QVBoxLayout(item);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        texts->addWidget(paneLabel(event["title"].stringValue().value_or(QString()), 12, FontWeight::Regular, primary, this));
        const std::optional<QDateTime> at = parseISODate(event["created_at"].stringValue());
        texts->addWidget(paneLabel(at ? formatRelativeTime(*at, now) : QString(), 11, FontWeight::Regular, secondary(this), this, false));
        column->addWidget(item);
    }
    return card;
}

} // namespace pemmo
