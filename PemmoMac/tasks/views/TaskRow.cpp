#include "tasks/views/TaskRow.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "tasks/model/DayDate.h"
#include "tasks/views/TaskViewKit.h"
#include "ui/ConfettiBurst.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/LiteralText.h"

namespace pemmo {

using taskviews::Ink;

namespace {

std::optional<QDateTime>& rowNowOverride() {
    static std::optional<QDateTime> now;
    return now;
}

constexpr int kCheckSide = 28;

} // namespace

void TaskRow::setNowForTesting(std::optional<QDateTime> now) {
    rowNowOverride() = std::move(now);
}

QDateTime TaskRow::now() {
    return rowNowOverride().value_or(QDateTime::currentDateTimeUtc());
}

std::optional<TaskRow::Due> TaskRow::dueLabel(const PemmoTask& task, const QDateTime& now, const QTimeZone& zone) {
    const std::optional<QDateTime> due = task.dueDate(zone);
    if (!due) return std::nullopt;
    const QString day = relativeDayLabel(*due, now, zone);
    if (task.isOverdue(now, zone)) return Due{L10n::format(L10n::string(QStringLiteral("Overdue · %@")), {day}), true};
    return Due{day, false};
}

int TaskRow::heightFor(const PemmoTask& task, int width, ReadingDensity density, const QWidget* context) {
    const int vertical = density == ReadingDensity::Compact ? 5 : 9;
    const int textWidth = std::max(40, width - 8 - 10 - kCheckSide - 8);
    const QFontMetrics title(readingFont(context, 13, FontWeight::Medium));
    const QFontMetrics meta(readingFont(context, 11, FontWeight::Regular));
    const QRect bounds = title.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, task.title);
    // At most two lines, measured as the label measures them.
    const int twoLines = title.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, QStringLiteral("A\nA")).height();
    const int titleHeight = std::min(bounds.height(), twoLines);
    const int info = 4 + std::max(titleHeight, title.height()) + 6 + std::max(meta.height(), 12) + 4;
    return 2 * vertical + std::max(kCheckSide, info);
}

TaskRow::TaskRow(PemmoTask task, bool busy, bool celebrating, bool burst, std::function<void()> onComplete,
                 std::function<void()> onOpen, std::function<void()> onOpenInPemmo, QWidget* parent)
    : QWidget(parent), task_(std::move(task)), busy_(busy), celebrating_(celebrating), burstWanted_(burst),
      onComplete_(std::move(onComplete)), onOpen_(std::move(onOpen)), onOpenInPemmo_(std::move(onOpenInPemmo)) {
    setObjectName(task_.id);
    setAttribute(Qt::WA_Hover);
    rebuild();
}

void TaskRow::set(const PemmoTask& task, bool busy, bool celebrating, bool burst) {
    if (task == task_ && busy == busy_ && celebrating == celebrating_ && burst == burstWanted_) return;
    task_ = task;
    busy_ = busy;
    celebrating_ = celebrating;
    burstWanted_ = burst;
    rebuild();
}

bool TaskRow::showsDone() const {
    return task_.isDone() || celebrating_;
}

QString TaskRow::dueText() const {
    return due_ ? due_->text() : QString();
}

bool TaskRow::showsPriorityFlag() const {
    return flag_ != nullptr;
}

void TaskRow::rebuild() {
    // A burst already playing keeps playing across a rebuild.
    if (!burstWanted_ && burst_) {
        burst_->deleteLater();
        burst_ = nullptr;
    }
    for (QObject* child : children()) {
        if (child != burst_ && child->isWidgetType()) static_cast<QWidget*>(child)->deleteLater();
    }
    delete layout();

    const bool done = showsDone();
    const ReadingDensity density = ViewEnvironment::of(this).readingDensity();
    const int vertical = density == ReadingDensity::Compact ? 5 : 9;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, vertical, 10, vertical);
    row->setSpacing(8);

    // The check control.
    const qreal iconSize = celebrating_ ? 19 * 1.12 : 19;
    checkIcon_ = new SymbolIcon(done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), iconSize,
                                FontWeight::Light);
    // Inks, not colours: the mark follows a change of appearance.
    if (done) checkIcon_->setForeground(Color::themeAccent());
    else checkIcon_->setForeground(Ink::secondary);
    auto* holder = new QWidget;
    holder->setFixedSize(kCheckSide, kCheckSide);
    auto* holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(checkIcon_, 0, Qt::AlignCenter);
    check_ = new PemmoButton([this] { if (onComplete_) onComplete_(); }, holder, this);
    check_->setObjectName(QStringLiteral("check"));
    check_->setFixedSize(kCheckSide, kCheckSide);
    check_->setEnabled(!busy_ && task_.canEdit());
    check_->setToolTip(L10n::string(task_.isDone() ? QStringLiteral("Reopen task") : QStringLiteral("Complete task")));
    KitAccessibility::setName(check_, 
        L10n::format(L10n::string(task_.isDone() ? QStringLiteral("Reopen %@") : QStringLiteral("Complete %@")), {task_.title}));
    row->addWidget(check_, 0, Qt::AlignTop);

    // The information button: title and meta line.
    auto* info = new QWidget;
    auto* column = new QVBoxLayout(info);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    title_ = taskviews::text(task_.title, 13, FontWeight::Medium, done ? Ink::secondary : Ink::primary, info);
    title_->setObjectName(QStringLiteral("title"));
    title_->setWordWrap(true);
    column->addWidget(title_);

    auto* meta = new QHBoxLayout;
    meta->setSpacing(6);
    due_ = nullptr;
    flag_ = nullptr;
    if (const std::optional<Due> due = dueLabel(task_, now())) {
        due_ = taskviews::text(due->text, 11, FontWeight::Regular, due->overdue ? Ink::warning : Ink::secondary, info);
        due_->setObjectName(QStringLiteral("due"));
        meta->addWidget(due_);
    }
    if (task_.string(QStringLiteral("priority")) == QStringLiteral("high")) {
        auto* flag = new SymbolIcon(QStringLiteral("flag.fill"), 11, FontWeight::Regular, info);
        flag->setForeground(Color::warning());
        KitAccessibility::setName(flag, L10n::string(QStringLiteral("High priority")));
        flag->setObjectName(QStringLiteral("flag"));
        flag_ = flag;
        meta->addWidget(flag);
    }
    QLabel* source = taskviews::text(task_.sourceLabel(), 11, FontWeight::Regular, Ink::secondary, info);
    source->setObjectName(QStringLiteral("source"));
    meta->addWidget(source);
    meta->addStretch(1);
    auto* chevron = new SymbolIcon(QStringLiteral("chevron.right"), 8, FontWeight::Semibold, info);
    chevron->setForeground(Ink::tertiary);
    meta->addWidget(chevron);
    column->addLayout(meta);
    inktext::restyle(info);
    if (done) {
        QFont font = title_->font();
        font.setStrikeOut(true);
        title_->setFont(font);
    }
    // Two lines at most, the second ending with an ellipsis when the title needs more.
    inktext::keepToLines(title_, task_.title, 2);
    info_ = new PemmoButton([this] { if (onOpen_) onOpen_(); }, info, this);
    info_->setObjectName(QStringLiteral("info"));
    KitAccessibility::setName(info_, L10n::format(L10n::string(QStringLiteral("Details for %@")), {task_.title}));
    row->addWidget(info_, 1);

    if (burstWanted_ && !burst_) {
        burst_ = new ConfettiBurst(this);
        burst_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (burst_) {
        burst_->raise();
        burst_->show();
    }
    placeBurst();
    update();
}

void TaskRow::placeBurst() {
    if (!burst_ || !check_) return;
    const QPoint centre(8 + kCheckSide / 2, layout() ? layout()->contentsMargins().top() + kCheckSide / 2 : height() / 2);
    burst_->setGeometry(QRect(centre - QPoint(60, 60), QSize(120, 120)));
}

void TaskRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBurst();
}

void TaskRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Kit::withOpacity(taskviews::panelColor(this), hovered_ ? 1.0 : 0.65));
    painter.drawRoundedRect(shape, 12, 12);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Kit::withOpacity(Color::textPrimary().resolve(this), hovered_ ? 0.10 : 0.035), 1));
    painter.drawRoundedRect(shape, 12, 12);
}

void TaskRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    update();
}

void TaskRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    update();
}

void TaskRow::fillContextMenu(QMenu& menu) {
    if (task_.canEdit()) {
        QAction* toggle = menu.addAction(literalText(
            L10n::string(task_.isDone() ? QStringLiteral("Reopen task") : QStringLiteral("Complete task"))));
        toggle->setEnabled(!busy_);
        connect(toggle, &QAction::triggered, this, [this] { if (onComplete_) onComplete_(); });
    }
    connect(menu.addAction(literalText(L10n::string(QStringLiteral("Open task")))), &QAction::triggered, this,
            [this] { if (onOpen_) onOpen_(); });
    connect(menu.addAction(literalText(L10n::string(QStringLiteral("Open in Pemmo")))), &QAction::triggered, this,
            [this] { if (onOpenInPemmo_) onOpenInPemmo_(); });
}

void TaskRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    fillContextMenu(menu);
    menu.exec(event->globalPos());
}

} // namespace pemmo
