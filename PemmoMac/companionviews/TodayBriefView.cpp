#include "companionviews/TodayBriefView.h"
#include "ui/InkText.h"
#include "ui/KitAccessibility.h"
#include "ui/PlainToolTip.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "companion/WorkspaceCompanion.h"
#include "companionviews/CompanionSectionParts.h"
#include "foundation/Announcer.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "tasks/TaskService.h"
#include "tasks/model/DayDate.h"
#include "ui/ComposerField.h"
#include "ui/IconButton.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/Skeleton.h"
#include "ui/SymbolIcon.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace {

QDate briefLocalDay(const QDateTime& moment) {
    return moment.toTimeZone(QTimeZone::systemTimeZone()).date();
}

QString briefNumber(qint64 n) {
    return QLocale(L10n::language()).toString(n);
}

void clearBriefLayout(QLayout* layout) {
    inktext::detachLayout(layout); // out of the tree at once: finds see only what shows
}

QWidget* briefRow(QWidget* parent, int spacing, QHBoxLayout** out) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    *out = row;
    return box;
}

// The running session: a ring that fills clockwise from twelve o'clock, the time left in
// monospaced digits, and the end button, on an accent-tinted capsule.
class FocusPill final : public QWidget {
public:
    FocusPill(DayService& day, Clock& clock, QWidget* parent) : QWidget(parent), day_(day), clock_(clock) {
        setObjectName(QStringLiteral("focusPill"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10 + 12 + 6, 0, 0, 0);
        row->setSpacing(6);
        time_ = new QWidget(this);
        time_->setFixedSize(44, 20);
        row->addWidget(time_);
        end_ = new IconButton(QStringLiteral("xmark"), Color::themeAccent(), std::nullopt, 28,
                              L10n::string(QStringLiteral("End focus session")), [this] { day_.finishFocus(false); }, this);
        end_->setObjectName(QStringLiteral("endFocus"));
        row->addWidget(end_);
        update();
    }
    QString timeText() const {
        const std::optional<DayService::FocusSession>& s = day_.focus();
        return s ? formatDuration(TodayBriefView::focusRemaining(*s, clock_.now())) : QString();
    }
    void sync() {
        const std::optional<DayService::FocusSession>& s = day_.focus();
        const QString name = s && s->title ? *s->title : L10n::string(QStringLiteral("Focus session"));
        setPlainToolTip(this, name);
        KitAccessibility::setName(this, name);
        KitAccessibility::setDescription(this, timeText());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const std::optional<DayService::FocusSession>& s = day_.focus();
        if (!s) return;
        const ViewEnvironment& environment = ViewEnvironment::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Color::fromHex(ThemePalette::current().primaryHex);
        fill.setAlphaF(0.14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const QColor accent = Color::themeAccent().resolve(environment);
        const QRectF ring(10 + 1, height() / 2.0 - 5, 10, 10);
        QPen pen(accent, 2, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const double fraction = TodayBriefView::ringFraction(*s, clock_.now());
        painter.drawArc(ring, 90 * 16, -int(std::lround(fraction * 360 * 16)));
        const QFont font = Font::brand(12, FontWeight::Medium);
        painter.setPen(accent);
        const QFontMetricsF metrics(font);
        const QPointF baseline(time_->x(), time_->y() + (time_->height() + metrics.ascent() - metrics.descent()) / 2);
        drawNumericText(painter, baseline, timeText(), font);
    }

private:
    DayService& day_;
    Clock& clock_;
    QWidget* time_;
    IconButton* end_;
};

} // namespace

std::vector<PemmoTask> TodayBriefView::overdueTasks(const std::vector<PemmoTask>& tasks, std::optional<QString> userID,
                                                    const QDateTime& now) {
    std::vector<PemmoTask> out;
    if (!userID) return out;
    const QDate today = briefLocalDay(now);
    for (const PemmoTask& task : tasks) {
        const QString assignee = task.string(QStringLiteral("assignee")).value_or(QString());
        const bool own = assignee.isEmpty() ? task.string(QStringLiteral("created_by")) == *userID : assignee == *userID;
        if (!own || task.status() == u"done") continue;
        const std::optional<QDateTime> due = parseDayDate(task.string(QStringLiteral("due_date")));
        if (!due || briefLocalDay(*due) >= today) continue;
        out.push_back(task);
    }
    return out;
}

QString TodayBriefView::overdueLabel(const PemmoTask& task, const QDateTime& now) {
    const std::optional<QDateTime> due = parseDayDate(task.string(QStringLiteral("due_date")));
    const qint64 days = due ? briefLocalDay(*due).daysTo(briefLocalDay(now)) : 0;
    if (days < 2) return L10n::string(QStringLiteral("1 day overdue"));
    return L10n::format(L10n::string(QStringLiteral("%lld days overdue")), {briefNumber(days)});
}

QList<DailyAction> TodayBriefView::nextUp(const QList<DailyAction>& actions) {
    QList<DailyAction> out;
    for (const DailyAction& action : actions) {
        if (action.kind == u"task" && action.canComplete) continue;
        out.append(action);
        if (out.size() == 3) break;
    }
    return out;
}

QString TodayBriefView::actionDetail(const DailyAction& action) {
    QStringList parts;
    if (action.reason && !action.reason->isEmpty()) parts << *action.reason;
    if (action.context && !action.context->isEmpty()) parts << *action.context;
    return parts.join(QStringLiteral(" · "));
}

std::vector<TodayBriefView::BriefSection> TodayBriefView::briefSections(const JSONValue& brief) {
    std::vector<BriefSection> out;
    if (!brief.isObject()) return out;
    const JSONValue::Array* sections = brief["sections"].asArray();
    if (!sections) return out;
    for (const JSONValue& section : *sections) {
        if (section["id"].stringValue() == QStringLiteral("meetings")) continue;
        BriefSection shown;
        shown.title = section["title"].stringValue().value_or(QString());
        if (const JSONValue::Array* items = section["items"].asArray()) {
            for (size_t i = 0; i < items->size() && i < 2; ++i) {
                const JSONValue& item = (*items)[i];
                shown.items.push_back({item["title"].stringValue().value_or(QString()),
                                       item["detail"].stringValue().value_or(QString()),
                                       item["url"].stringValue().value_or(QString())});
            }
        }
        out.push_back(std::move(shown));
    }
    return out;
}

QString TodayBriefView::briefNotice(const JSONValue& brief) {
    return brief.isObject() ? brief["notice"].stringValue().value_or(QString()) : QString();
}

qint64 TodayBriefView::focusRemaining(const DayService::FocusSession& session, const QDateTime& now) {
    const double seconds = double(now.msecsTo(session.endsAt)) / 1000.0;
    const qint64 rounded = qint64(std::round(seconds));
    return rounded < 1 ? 0 : rounded;
}

double TodayBriefView::ringFraction(const DayService::FocusSession& session, const QDateTime& now) {
    return std::max(session.progress(now), 0.02);
}

int TodayBriefView::againMinutes(const DayService::FocusSession& session) {
    const qint64 seconds = session.startedAt.secsTo(session.endsAt);
    return seconds < 60 ? 1 : int(seconds / 60);
}

TodayBriefView::TodayBriefView(WorkspaceCompanion& service, TaskService& tasks, DayService& day, Clock& clock,
                               Callbacks callbacks, QWidget* parent)
    : CompanionCard(12, 20, parent), service_(service), tasks_(tasks), day_(day), clock_(clock),
      callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("todayBrief"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(contentMargins());
    column_->setSpacing(10);

    // Header: title, focus control, refresh.
    QHBoxLayout* header = nullptr;
    QWidget* headerBox = briefRow(this, 4, &header);
    header->addWidget(makeSymbolLabel(QStringLiteral("sun.max"), L10n::string(QStringLiteral("Your day at a glance")), 13,
                                      FontWeight::Medium, Color::labelPrimary(), headerBox));
    header->addStretch(1);
    header->addSpacing(4);
    focusMenu_ = new QToolButton(headerBox);
    focusMenu_->setObjectName(QStringLiteral("focusMenu"));
    focusMenu_->setText(L10n::string(QStringLiteral("Focus")));
    focusMenu_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const auto styleFocusMenu = [this] {
        const QColor ink = Color::labelPrimary().resolve(this);
        focusMenu_->setIcon(QIcon(QPixmap::fromImage(Symbols::image(QStringLiteral("timer"), 12, FontWeight::Medium, ink, 2))));
        focusMenu_->setFont(readingFont(this, 12, FontWeight::Medium));
        QPalette p = focusMenu_->palette();
        p.setColor(QPalette::ButtonText, ink);
        p.setColor(QPalette::WindowText, ink);
        focusMenu_->setPalette(p);
    };
    styleFocusMenu();
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, focusMenu_, styleFocusMenu);
    focusMenu_->setAutoRaise(true);
    focusMenu_->setPopupMode(QToolButton::InstantPopup);
    focusMenu_->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent}"
                                             "QToolButton::menu-indicator{image:none;width:0}"));
    focusMenu_->setToolTip(L10n::string(QStringLiteral("Start a focus session")));
    auto* menu = new QMenu(focusMenu_);
    for (const int minutes : {25, 45, 60}) {
        QAction* item = menu->addAction(literalText(L10n::format(L10n::string(QStringLiteral("Focus for %lld minutes")), {briefNumber(minutes)})));
        item->setData(minutes);
        connect(item, &QAction::triggered, this, [this, minutes] { day_.startFocus(minutes, std::nullopt); });
    }
    QAction* titled = menu->addAction(literalText(L10n::string(QStringLiteral("Focus on something…"))));
    connect(titled, &QAction::triggered, this, [this] { openComposer(); });
    focusMenu_->setMenu(menu);
    header->addWidget(focusMenu_);
    pill_ = new FocusPill(day_, clock_, headerBox);
    header->addWidget(pill_);
    header->addWidget(new IconButton(QStringLiteral("arrow.clockwise"), mutedInk(this), std::nullopt, 28,
                                     L10n::string(QStringLiteral("Refresh")), [this] { refreshAll(); }, headerBox));
    column_->addWidget(headerBox);

    // The composer keeps its widget (and caret) across redraws.
    QHBoxLayout* composerLayout = nullptr;
    composerRow_ = briefRow(this, 6, &composerLayout);
    composerRow_->setObjectName(QStringLiteral("focusComposer"));
    composer_ = new ComposerField(L10n::string(QStringLiteral("What are you focusing on?")), {1, 1}, 12, FontWeight::Regular,
                                  ComposerField::Chrome::native, QString(), composerRow_);
    composer_->onSubmit = [this] { startComposedFocus(); };
    connect(composer_, &ComposerField::textChanged, this, [this](const QString& text) { focusTitle_ = text; });
    composerLayout->addWidget(composer_, 1);
    auto* start = new PemmoButton([this] { startComposedFocus(); }, QStringLiteral("45 min"), composerRow_);
    start->setObjectName(QStringLiteral("focusStart"));
    start->setButtonStyle(PemmoSoftButtonStyle{true, std::nullopt, false, std::nullopt});
    composerLayout->addWidget(start);
    auto* cancel = new IconButton(QStringLiteral("xmark"), mutedInk(this), std::nullopt, 28, L10n::string(QStringLiteral("Cancel")),
                                  [this] { cancelComposer(); }, composerRow_);
    cancel->setObjectName(QStringLiteral("focusCancel"));
    composerLayout->addWidget(cancel);
    composerRow_->hide();
    column_->addWidget(composerRow_);

    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("briefBody"));
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(10);
    column_->addWidget(body_);

    connect(&service_, &WorkspaceCompanion::changed, this, &TodayBriefView::refresh);
    connect(&tasks_, &TaskService::changed, this, &TodayBriefView::refresh);
    connect(&day_, &DayService::changed, this, &TodayBriefView::refresh);
    refresh();
}

void TodayBriefView::refreshAll() {
    QPointer<WorkspaceCompanion> service(&service_);
    QPointer<DayService> day(&day_);
    auto run = [](QPointer<WorkspaceCompanion> service, QPointer<DayService> day) -> QCoro::Task<void> {
        if (!service) co_return;
        if (!service->chatbotID()) {
            WorkspaceCompanion::Work setup = [service]() -> QCoro::Task<void> {
                if (!service) throw Cancelled();
                co_await service->setup();
            };
            QCoro::Task<void> job = service->perform(QStringLiteral("setup"), std::move(setup));
            co_await std::move(job);
            if (!service) co_return;
            co_await service->loadStarters();
        }
        if (!service) co_return;
        co_await service->refresh();
        if (!day) co_return;
        co_await day->refresh();
    };
    spawn(&service_, run(service, day), "brief refresh");
}

void TodayBriefView::openComposer() {
    showFocus_ = true;
    composerRow_->show();
    composer_->setFocused(true);
}

void TodayBriefView::cancelComposer() {
    // The typed text stays for the next time the composer opens.
    showFocus_ = false;
    composerRow_->hide();
}

void TodayBriefView::startComposedFocus() {
    const std::optional<QString> title = focusTitle_.isEmpty() ? std::nullopt : std::optional<QString>(focusTitle_);
    day_.startFocus(45, title);
    showFocus_ = false;
    composerRow_->hide();
    focusTitle_.clear();
    composer_->setText(QString());
}

void TodayBriefView::complete(const PemmoTask& task) {
    // A menu opened before the change started still offers the item: a second change now would go
    // out with the old version and meet a false conflict.
    if (tasks_.updating().contains(task.id)) return;
    completedHere_ = task.id;
    QPointer<TaskService> tasks(&tasks_);
    auto run = [](QPointer<TaskService> tasks, PemmoTask task) -> QCoro::Task<void> {
        if (!tasks) co_return;
        const bool done = co_await tasks->setStatus(task, QStringLiteral("done"));
        if (done) announce(L10n::string(QStringLiteral("Task completed.")), false);
    };
    spawn(&tasks_, run(tasks, task), "complete task");
    refresh();
}

void TodayBriefView::snoozeAction(const DailyAction& action) {
    spawn(&day_, day_.snooze(action, std::nullopt), "snooze action");
}

std::optional<QUrl> TodayBriefView::actionLink(const DailyAction& action) const {
    if (!action.url || action.url->isEmpty()) return std::nullopt;
    return service_.appURL(action.url);
}

QMenu* TodayBriefView::overdueMenu(const PemmoTask& task, QWidget* parent) {
    auto* menu = new QMenu(parent);
    if (task.canEdit()) {
        QAction* complete = menu->addAction(literalText(L10n::string(QStringLiteral("Complete task"))));
        complete->setData(QStringLiteral("Complete task"));
        // A second change while one is in flight would go out with the old version and meet a
        // false conflict: the item waits, as the button does.
        complete->setEnabled(!tasks_.updating().contains(task.id));
        connect(complete, &QAction::triggered, this, [this, task] { this->complete(task); });
    }
    QAction* open = menu->addAction(literalText(L10n::string(QStringLiteral("Open task"))));
    open->setData(QStringLiteral("Open task"));
    const QString id = task.id;
    connect(open, &QAction::triggered, this, [this, id] {
        if (callbacks_.openTask) callbacks_.openTask(id);
    });
    menu->addSeparator();
    const QUrl url = tasks_.webURL(task.id);
    QAction* copy = menu->addAction(literalText(L10n::string(QStringLiteral("Copy link"))));
    copy->setData(QStringLiteral("Copy link"));
    connect(copy, &QAction::triggered, this, [url] { copyPlainText(url.toString(QUrl::FullyEncoded)); });
    QAction* browse = menu->addAction(literalText(L10n::string(QStringLiteral("Open in browser"))));
    browse->setData(QStringLiteral("Open in browser"));
    connect(browse, &QAction::triggered, this, [url] { openInBrowser(url); });
    return menu;
}

QMenu* TodayBriefView::actionMenu(const DailyAction& action, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const std::optional<QUrl> link = actionLink(action);
    if (link) {
        QAction* open = menu->addAction(literalText(L10n::string(QStringLiteral("Open in Pemmo"))));
        open->setData(QStringLiteral("Open in Pemmo"));
        connect(open, &QAction::triggered, this, [this, url = *link] {
            if (callbacks_.openURL) callbacks_.openURL(url);
        });
    }
    QAction* snooze = menu->addAction(literalText(L10n::string(QStringLiteral("Snooze until tomorrow morning"))));
    snooze->setData(QStringLiteral("Snooze until tomorrow morning"));
    connect(snooze, &QAction::triggered, this, [this, action] { snoozeAction(action); });
    if (link) {
        menu->addSeparator();
        QAction* copy = menu->addAction(literalText(L10n::string(QStringLiteral("Copy link"))));
        copy->setData(QStringLiteral("Copy link"));
        connect(copy, &QAction::triggered, this, [url = *link] { copyPlainText(url.toString(QUrl::FullyEncoded)); });
        QAction* browse = menu->addAction(literalText(L10n::string(QStringLiteral("Open in browser"))));
        browse->setData(QStringLiteral("Open in browser"));
        connect(browse, &QAction::triggered, this, [url = *link] { openInBrowser(url); });
    }
    return menu;
}

void TodayBriefView::refresh() {
    const QDateTime now = clock_.now();
    const bool running = day_.focus().has_value();
    focusMenu_->setVisible(!running);
    pill_->setVisible(running);
    if (running) static_cast<FocusPill*>(pill_)->sync();
    const QString key = bodyKey(now);
    if (key == shownKey_) return;
    shownKey_ = key;
    rebuildBody(now);
}

QString TodayBriefView::bodyKey(const QDateTime& now) const {
    QString key;
    const auto add = [&key](const QString& part) { key += part + u'\x1f'; };
    if (const auto& f = day_.finishedFocus()) add(f->title.value_or(QString()) + f->startedAt.toString(Qt::ISODate) + f->endsAt.toString(Qt::ISODate));
    add(completedHere_.value_or(QString()));
    add(tasks_.actionError().value_or(QString()));
    if (tasks_.undo()) add(tasks_.undo()->id + tasks_.undo()->status);
    for (const PemmoTask& task : overdueTasks(tasks_.tasks(), tasks_.userID(), now))
        add(task.id + task.title + overdueLabel(task, now) + (task.canEdit() ? u'e' : u'-') +
            (tasks_.updating().contains(task.id) ? u'u' : u'-'));
    add(QStringLiteral("actions"));
    for (const DailyAction& action : nextUp(day_.actions()))
        add(action.id + action.title + action.state + actionDetail(action) + action.symbol() + action.url.value_or(QString()) +
            (day_.busy().contains(QStringLiteral("snooze-") + action.id) ? u'b' : u'-'));
    add(QString::fromUtf8(writeJSON(service_.brief())));
    add(QString::number(service_.briefLoaded()) + QString::number(service_.busy().contains(QStringLiteral("brief"))));
    add(QString::number(service_.promises().size()) + QString::number(day_.recapAvailable()));
    for (const char* k : {"brief", "promises"}) {
        const QString name = QString::fromLatin1(k);
        add(name + service_.errors().value(name) + (service_.busy().contains(name) ? u'1' : u'0'));
    }
    add(day_.error().value_or(QString()));
    return key;
}

void TodayBriefView::rebuildBody(const QDateTime& now) {
    auto* layout = static_cast<QVBoxLayout*>(body_->layout());
    clearBriefLayout(layout);

    // The end card of a session that ran out.
    if (const std::optional<DayService::FocusSession>& finished = day_.finishedFocus()) {
        const DayService::FocusSession session = *finished;
        layout->addWidget(makeFocusEndCard(
            session, [this, session] { day_.startFocus(againMinutes(session), session.title); },
            [this] { day_.clearFinishedFocus(); }, body_));
    }
    addOverdue(layout, now);
    addNextUp(layout);
    addBrief(layout);

    // Promises and recap.
    const bool promises = !service_.promises().empty();
    if (promises || day_.recapAvailable()) {
        QHBoxLayout* row = nullptr;
        QWidget* box = briefRow(body_, 14, &row);
        if (promises) {
            auto* review = new PemmoButton(
                [this] { service_.setPane(QStringLiteral("promises")); },
                makeSymbolLabel(QStringLiteral("checkmark.seal"),
                                L10n::format(L10n::string(QStringLiteral("Review promises · %lld")),
                                             {briefNumber(qint64(service_.promises().size()))}),
                                12, FontWeight::Medium, Color::themeAccent(), nullptr),
                box);
            review->setObjectName(QStringLiteral("reviewPromises"));
            row->addWidget(review);
        }
        if (day_.recapAvailable()) {
            auto* recap = new PemmoButton(
                [this] {
                    if (callbacks_.openPage) callbacks_.openPage(QStringLiteral("/dashboard?recap=1"));
                },
                makeSymbolLabel(QStringLiteral("moon.stars"), L10n::string(QStringLiteral("Day recap")), 12, FontWeight::Medium,
                                Color::themeAccent(), nullptr),
                box);
            recap->setObjectName(QStringLiteral("dayRecap"));
            row->addWidget(recap);
        }
        row->addStretch(1);
        layout->addWidget(box);
    }

    if (service_.errors().contains(QStringLiteral("brief")) || service_.errors().contains(QStringLiteral("promises")))
        layout->addWidget(makeCompanionStatus(service_, {QStringLiteral("brief"), QStringLiteral("promises")}, body_));
    if (const std::optional<QString>& error = day_.error()) {
        QWidget* line = makeSymbolLabel(QStringLiteral("exclamationmark.circle"), *error, 12, FontWeight::Regular,
                                        Color::warning(), body_, true);
        line->setObjectName(QStringLiteral("dayError"));
        layout->addWidget(line);
    }
    body_->setVisible(layout->count() > 0);
}

void TodayBriefView::addOverdue(QVBoxLayout* layout, const QDateTime& now) {
    const std::vector<PemmoTask> overdue = overdueTasks(tasks_.tasks(), tasks_.userID(), now);
    if (completedHere_) {
        const QString id = *completedHere_;
        const bool stillOverdue =
            std::any_of(overdue.begin(), overdue.end(), [&](const PemmoTask& task) { return task.id == id; });
        if (tasks_.actionError() && stillOverdue) {
            QWidget* line = makeSymbolLabel(QStringLiteral("exclamationmark.circle"), *tasks_.actionError(), 12,
                                            FontWeight::Regular, Color::warning(), body_, true);
            line->setObjectName(QStringLiteral("completionError"));
            layout->addWidget(line);
        } else if (tasks_.undo() && tasks_.undo()->id == id) {
            QWidget* notice = makeCompanionNotice(
                L10n::string(QStringLiteral("Task completed.")), QStringLiteral("checkmark.circle.fill"),
                [this] {
                    completedHere_.reset();
                    spawn(&tasks_, tasks_.undoLastChange(), "undo task change");
                    refresh();
                },
                [this] {
                    completedHere_.reset();
                    refresh();
                },
                body_);
            layout->addWidget(notice);
        }
    }
    for (size_t i = 0; i < overdue.size() && i < 3; ++i) {
        const PemmoTask task = overdue[i];
        QHBoxLayout* row = nullptr;
        QWidget* box = briefRow(body_, 4, &row);
        box->setObjectName(QStringLiteral("overdue:") + task.id);
        auto* circle = new SymbolIcon(QStringLiteral("circle"), 17, FontWeight::Light);
        circle->setForeground(Color::labelSecondary());
        auto* completeButton = new PemmoButton([this, task] { complete(task); }, circle, box);
        completeButton->setObjectName(QStringLiteral("completeTask"));
        completeButton->setFixedSize(28, 28);
        completeButton->setEnabled(!tasks_.updating().contains(task.id) && task.canEdit());
        completeButton->setToolTip(L10n::string(QStringLiteral("Complete task")));
        KitAccessibility::setName(completeButton, L10n::format(L10n::string(QStringLiteral("Complete %@")), {task.title}));
        row->addWidget(completeButton, 0, Qt::AlignTop);
        QHBoxLayout* line = nullptr;
        QWidget* label = briefRow(nullptr, 8, &line);
        label->setContentsMargins(0, 6, 0, 6);
        auto* title = new SectionText(task.title, 12, FontWeight::Regular, Color::labelPrimary(), label);
        title->setWordWrap(true);
        line->addWidget(title, 1);
        const QString overdueText = overdueLabel(task, now);
        auto* when = new SectionText(overdueText, 11, FontWeight::Regular, Color::warning(), label);
        when->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        line->addWidget(when, 0, Qt::AlignTop);
        const QString id = task.id;
        auto* open = new PemmoButton(
            [this, id] {
                if (callbacks_.openTask) callbacks_.openTask(id);
            },
            label, box);
        open->setObjectName(QStringLiteral("openTask"));
        KitAccessibility::setName(open, task.title + QStringLiteral(", ") + overdueText);
        row->addWidget(open, 1);
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this, [this, task, box](const QPoint& pos) {
            QMenu* menu = overdueMenu(task, this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(box->mapToGlobal(pos));
        });
        layout->addWidget(box);
    }
    if (overdue.size() >= 4) {
        auto* more = new PemmoButton(
            [this] {
                service_.setTab(QStringLiteral("Tasks"));
                service_.setPane(std::nullopt);
            },
            new SectionText(L10n::format(L10n::string(QStringLiteral("%lld more overdue")), {briefNumber(qint64(overdue.size()) - 3)}),
                            12, FontWeight::Medium, Color::themeAccent()),
            body_);
        more->setObjectName(QStringLiteral("moreOverdue"));
        layout->addWidget(more, 0, Qt::AlignLeft);
    }
}

void TodayBriefView::addNextUp(QVBoxLayout* layout) {
    const QList<DailyAction> actions = nextUp(day_.actions());
    if (actions.isEmpty()) return;
    auto* heading = new SectionText(L10n::string(QStringLiteral("Next up")), 10, FontWeight::Semibold, Color::labelSecondary(), body_);
    heading->setHeading(true);
    layout->addWidget(heading);
    for (const DailyAction& action : actions) {
        QHBoxLayout* row = nullptr;
        QWidget* box = briefRow(body_, 8, &row);
        box->setObjectName(QStringLiteral("action:") + action.id);
        auto* icon = new SymbolIcon(action.symbol(), 13, FontWeight::Medium, box);
        icon->setForeground(action.state == u"review" ? Color::warning() : Color::themeAccent());
        icon->setFixedWidth(16);
        icon->setContentsMargins(0, 8, 0, 0);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* label = new QWidget;
        auto* column = new QVBoxLayout(label);
        column->setContentsMargins(0, 6, 0, 6);
        column->setSpacing(2);
        auto* title = new SectionText(action.title, 12, FontWeight::Regular, Color::labelPrimary(), label);
        title->setWordWrap(true);
        column->addWidget(title);
        const QString detail = actionDetail(action);
        if (!detail.isEmpty()) {
            auto* detailText = new SectionText(detail, 12, FontWeight::Regular, Color::labelSecondary(), label);
            detailText->setObjectName(QStringLiteral("actionDetail"));
            column->addWidget(detailText);
        }
        const std::optional<QUrl> link = actionLink(action);
        auto* open = new PemmoButton(
            [this, link] {
                if (link && callbacks_.openURL) callbacks_.openURL(*link);
            },
            label, box);
        open->setObjectName(QStringLiteral("openAction"));
        row->addWidget(open, 1);
        auto* snooze = new IconButton(QStringLiteral("moon.zzz"), mutedInk(this), std::nullopt, 28,
                                      L10n::string(QStringLiteral("Snooze until tomorrow morning")),
                                      [this, action] { snoozeAction(action); }, box);
        snooze->setObjectName(QStringLiteral("snoozeAction"));
        snooze->setEnabled(!day_.busy().contains(QStringLiteral("snooze-") + action.id));
        row->addWidget(snooze, 0, Qt::AlignTop);
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this, [this, action, box](const QPoint& pos) {
            QMenu* menu = actionMenu(action, this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(box->mapToGlobal(pos));
        });
        layout->addWidget(box);
    }
}

void TodayBriefView::addBrief(QVBoxLayout* layout) {
    if (!service_.briefLoaded() && service_.busy().contains(QStringLiteral("brief"))) {
        auto* placeholder = new QWidget(body_);
        placeholder->setObjectName(QStringLiteral("briefLoading"));
        auto* column = new QVBoxLayout(placeholder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(new Skeleton(90.0, 8, 5, placeholder));
        column->addWidget(new Skeleton(std::nullopt, 10, 5, placeholder));
        column->addWidget(new Skeleton(180.0, 10, 5, placeholder));
        KitAccessibility::setName(placeholder, L10n::string(QStringLiteral("Loading your brief…")));
        layout->addWidget(placeholder);
    }
    for (const BriefSection& section : briefSections(service_.brief())) {
        auto* box = new QWidget(body_);
        box->setObjectName(QStringLiteral("briefSection"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(5);
        auto* heading = new SectionText(section.title, 10, FontWeight::Semibold, Color::labelSecondary(), box);
        heading->setHeading(true);
        column->addWidget(heading);
        for (const BriefItem& item : section.items) {
            auto* label = new QWidget;
            auto* lines = new QVBoxLayout(label);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(2);
            auto* title = new SectionText(item.title, 12, FontWeight::Regular, Color::labelPrimary(), label);
            title->setWordWrap(true);
            lines->addWidget(title);
            auto* detail = new SectionText(item.detail, 12, FontWeight::Regular, Color::labelSecondary(), label);
            detail->setWordWrap(true);
            lines->addWidget(detail);
            const QString url = item.url;
            auto* button = new PemmoButton(
                [this, url] {
                    if (url.isEmpty()) return;
                    if (const std::optional<QUrl> link = service_.appURL(url); link && callbacks_.openURL) callbacks_.openURL(*link);
                },
                label, box);
            button->setObjectName(QStringLiteral("briefItem"));
            column->addWidget(button);
        }
        layout->addWidget(box);
    }
    const QString notice = briefNotice(service_.brief());
    if (!notice.isEmpty()) {
        auto* text = new SectionText(notice, 11, FontWeight::Regular, Color::labelSecondary(), body_);
        text->setObjectName(QStringLiteral("briefNotice"));
        text->setWordWrap(true);
        layout->addWidget(text);
    }
}

} // namespace pemmo
