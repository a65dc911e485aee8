#include "workspace/views/WorkspaceSidebar.h"

#include <QEvent>
#include <QHash>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/L10n.h"
#include "platform/Clock.h"
#include "ui/ClearScrollArea.h"
#include "ui/FrameClock.h"
#include "ui/FrameTicker.h"
#include "ui/KitDrawing.h"
#include "ui/ReadingPreferences.h"
#include "ui/ThemeStore.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"
#include "workspace/WorkspaceDestination.h"
#include "workspace/WorkspaceNavigation.h"
#include "workspace/views/RecentRow.h"
#include "workspace/views/SidebarHeader.h"
#include "workspace/views/SidebarRow.h"

namespace pemmo {

// The recent rows, one under the other, placed by hand rather than by a layout so that a row whose
// place in the list changed can be drawn between where it was and where it goes while it slides
// there. Slides are timed on the frame clock, so a fixed clock holds them at one frame.
class RecentRowsColumn final : public QWidget {
public:
    static constexpr int kSpacing = 2;
    static constexpr double kSlideSeconds = 0.2;

    explicit RecentRowsColumn(QWidget* parent) : QWidget(parent) {
        ticker_ = new FrameTicker(this, 16, [this] { return isSliding(); });
        ticker_->onTick = [this] {
            place();
            if (!isSliding()) ticker_->refresh();
        };
        // Reduce Motion turned on mid-slide: the rows go straight to their places.
        connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { place(); });
    }

    // The rows in the list's order, rows fading out included.
    const QList<RecentRow*>& rows() const { return rows_; }

    // Takes a new order. A row that stays and whose place changed slides from where it is drawn
    // now to its new place; with `animate` false every row jumps.
    void setRows(QList<RecentRow*> rows, bool animate) {
        QHash<RecentRow*, std::pair<qreal, qreal>> before; // place, drawn at
        for (RecentRow* row : rows_) {
            if (!row->isHidden()) before.insert(row, {slotTop(row), shownTop(row)});
        }
        rows_ = std::move(rows);
        const double now = FrameClock::now();
        QHash<RecentRow*, Slide> slides;
        for (RecentRow* row : rows_) {
            const auto old = before.constFind(row);
            if (!animate || old == before.constEnd() || row->isHidden()) continue;
            const qreal slot = slotTop(row);
            if (std::abs(old->first - slot) < 0.5) {
                // Same place: a slide already under way goes on as it was.
                if (const auto running = slides_.constFind(row); running != slides_.constEnd()) slides.insert(row, *running);
                continue;
            }
            const qreal from = old->second - slot;
            slides.insert(row, Slide{now, from});
            // A row moving up passes over the ones moving down: draw it above them.
            if (from > 0) row->raise();
        }
        slides_ = std::move(slides);
        updateGeometry();
        place();
        ticker_->refresh();
    }

    qreal slotTop(const RecentRow* row) const {
        qreal top = 0;
        for (const RecentRow* candidate : rows_) {
            if (candidate == row) return top;
            if (!candidate->isHidden()) top += candidate->sizeHint().height() + kSpacing;
        }
        return top;
    }

    qreal shownTop(const RecentRow* row) const { return slotTop(row) + slideOffset(row); }

    int neededHeight() const {
        int height = 0;
        int shown = 0;
        for (const RecentRow* row : rows_) {
            if (row->isHidden()) continue;
            height += row->sizeHint().height();
            ++shown;
        }
        return height + kSpacing * std::max(0, shown - 1);
    }

    QSize sizeHint() const override { return QSize(0, neededHeight()); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

private:
    struct Slide {
        double start;
        qreal from; // offset from the new place when the slide began
    };

    static double slideProgress(const Slide& slide) {
        return std::clamp((FrameClock::now() - slide.start) / kSlideSeconds, 0.0, 1.0);
    }

    qreal slideOffset(const RecentRow* row) const {
        const auto slide = slides_.constFind(const_cast<RecentRow*>(row));
        if (slide == slides_.constEnd() || ViewEnvironment::of(this).reduceMotion()) return 0;
        return slide->from * (1 - Animation::quick().easing.valueForProgress(slideProgress(*slide)));
    }

    bool isSliding() const {
        if (ViewEnvironment::of(this).reduceMotion()) return false;
        return std::any_of(slides_.cbegin(), slides_.cend(), [](const Slide& slide) { return slideProgress(slide) < 1; });
    }

    void place() {
        for (RecentRow* row : rows_) {
            if (row->isHidden()) continue;
            row->setGeometry(0, int(std::lround(shownTop(row))), width(), row->sizeHint().height());
        }
    }

    QList<RecentRow*> rows_;
    QHash<RecentRow*, Slide> slides_;
    FrameTicker* ticker_;
};

namespace {

constexpr auto kSidebarTick = std::chrono::seconds(60);

// "Recent" and "Clear" in the reading font at 11, secondary colour.
class SidebarCaption final : public QLabel {
public:
    SidebarCaption(const QString& text, FontWeight weight, QWidget* parent) : QLabel(text, parent), weight_(weight) {
        setTextFormat(Qt::PlainText);
        restyle();
        connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { restyle(); });
    }

private:
    void restyle() {
        setFont(readingFont(this, 11, weight_));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Color::labelSecondary().resolve(this));
        setPalette(palette);
    }
    FontWeight weight_;
};

// The recents header's "Clear": drawn at the opacity the sidebar gives it.
class SidebarClearButton final : public QAbstractButton {
public:
    explicit SidebarClearButton(QWidget* parent) : QAbstractButton(parent) {
        setText(L10n::string(QStringLiteral("Clear")));
        setToolTip(L10n::string(QStringLiteral("Clear recent pages")));
        setFocusPolicy(Qt::TabFocus);
        connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
            updateGeometry();
            update();
        });
    }
    AnimatedValue* fade = new AnimatedValue(this, 0);
    QSize sizeHint() const override {
        const QFontMetricsF metrics(readingFont(this, 11, FontWeight::Medium));
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 2, int(std::ceil(metrics.height())));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(fade->value());
        p.setFont(readingFont(this, 11, FontWeight::Medium));
        p.setPen(Color::labelSecondary().resolve(this));
        p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, text());
    }
};

QWidget* sidebarPadded(QWidget* content, int left, int top, int right, int bottom, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    layout->addWidget(content);
    return box;
}

} // namespace

quint32 WorkspaceSidebar::backgroundHex(quint32 primaryHex, bool dark) {
    if (!dark) return mixHex(0xF4F4F1, primaryHex, 0.025);
    const HueSaturation tint = tintHue(primaryHex);
    return hexFromHSL(tint.hue, tint.saturation * 0.2, 0.08);
}

WorkspaceSidebar::WorkspaceSidebar(WorkspaceNavigation& navigation, Clock& clock, ThemeStore* theme, QWidget* parent)
    : QWidget(parent), navigation_(navigation), clock_(clock), now_(clock.now()) {
    setFixedWidth(kWidth);
    setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 0, 12, 12);
    column->setSpacing(0);

    column->addWidget(sidebarPadded(new SidebarBrandHeader(this), 9, 4, 9, 0, this));
    search_ = new SidebarSearchField(navigation_, this);
    column->addWidget(sidebarPadded(search_, 0, 14, 0, 0, this));

    // The scrolling list: groups of places, then the recent pages.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 16, 0, 8);
    listLayout->setSpacing(0);
    auto* groups = new QWidget(list);
    groupsLayout_ = new QVBoxLayout(groups);
    groupsLayout_->setContentsMargins(0, 0, 0, 0);
    groupsLayout_->setSpacing(14);
    listLayout->addWidget(groups);

    recents_ = new QWidget(list);
    recents_->setAttribute(Qt::WA_Hover);
    recents_->installEventFilter(this);
    auto* recentsLayout = new QVBoxLayout(recents_);
    recentsLayout->setContentsMargins(0, 22, 0, 0);
    recentsLayout->setSpacing(2);
    auto* header = new QWidget(recents_);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(9, 0, 9, 4);
    headerRow->setSpacing(0);
    headerRow->addWidget(new SidebarCaption(L10n::string(QStringLiteral("Recent")), FontWeight::Semibold, header));
    headerRow->addStretch(1);
    auto* clear = new SidebarClearButton(header);
    // Its place is kept while it is hidden; hidden, assistive technology does not find it either.
    QSizePolicy keep = clear->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    clear->setSizePolicy(keep);
    clear->hide();
    clear_ = clear;
    connect(clear_, &QAbstractButton::clicked, this, [this] { clearRecents(); });
    clearOpacity_ = clear->fade;
    clearOpacity_->onSettled = [this, clear] {
        if (!hoveringRecents_) clear->hide();
    };
    headerRow->addWidget(clear_);
    recentsLayout->addWidget(header);
    recentColumn_ = new RecentRowsColumn(recents_);
    recentsLayout->addWidget(recentColumn_);
    listLayout->addWidget(recents_);
    listLayout->addStretch(1);
    scroll->setWidget(list);
    // The sidebar's own background shows through.
    clearBackground(*scroll);
    column->addWidget(scroll, 1);

    returnToMeet_ = new ReturnToMeetButton(navigation_, this);
    returnToMeetBox_ = sidebarPadded(returnToMeet_, 0, 8, 0, 0, this);
    column->addWidget(returnToMeetBox_);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    auto paintDivider = [this, divider] {
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, Color::hairline().resolve(this));
        divider->setPalette(palette);
    };
    divider->setAutoFillBackground(true);
    paintDivider();
    column->addWidget(sidebarPadded(divider, 0, 10, 0, 10, this));

    account_ = new SidebarAccountMenu(navigation_, this);
    column->addWidget(account_);

    connect(&navigation_, &WorkspaceNavigation::changed, this, &WorkspaceSidebar::refresh);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this, paintDivider] {
        paintDivider();
        update();
    });
    if (theme) connect(theme, &ThemeStore::changed, this, &WorkspaceSidebar::refresh);
    refresh();
    scheduleTick();
}

WorkspaceSidebar::~WorkspaceSidebar() {
    tickToken_.cancel();
}

bool WorkspaceSidebar::hoveringSearch() const {
    return search_->hovering();
}

QList<RecentRow*> WorkspaceSidebar::recentRows() const {
    QList<RecentRow*> rows;
    for (RecentRow* row : recentColumn_->rows()) {
        if (!row->property("leaving").toBool()) rows.append(row);
    }
    return rows;
}

qreal WorkspaceSidebar::recentRowTop(const RecentRow* row) const {
    return recentColumn_->shownTop(row);
}

void WorkspaceSidebar::scheduleTick() {
    fireAfter(this, clock_, kSidebarTick, tickToken_, [this] {
        now_ = clock_.now();
        for (RecentRow* row : recentRows()) row->setNow(now_);
        scheduleTick();
    }, "sidebar tick");
}

void WorkspaceSidebar::refresh() {
    rebuildDestinations();
    refreshDestinations();
    refreshRecents();
    returnToMeetBox_->setVisible(navigation_.inMeet());
    update();
}

void WorkspaceSidebar::rebuildDestinations() {
    const std::pair<bool, bool> key{navigation_.student(), navigation_.leadsVisible()};
    if (builtFor_ == key) return;
    builtFor_ = key;
    qDeleteAll(groupWidgets_);
    groupWidgets_.clear();
    destinationRows_.clear();
    const QList<QList<WorkspaceDestination>> groups = WorkspaceDestination::grouped(key.first, key.second);
    groupCount_ = int(groups.size());
    for (const QList<WorkspaceDestination>& group : groups) {
        auto* box = new QWidget(groupsLayout_->parentWidget());
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        for (const WorkspaceDestination& destination : group) {
            const QString id = destination.id;
            QPointer<WorkspaceNavigation> navigation(&navigation_);
            auto* row = new SidebarRow(
                L10n::string(destination.title), destination.symbol, id == QLatin1String("/oru-pulse"),
                WorkspaceDestination::isSelected(id, navigation_.path()), ThemePalette::current(), navigation_.link(id),
                [navigation, id] {
                    if (navigation) navigation->runOpenInNewWindow(id);
                },
                [navigation, id] {
                    if (navigation) navigation->runOpen(id);
                },
                box);
            row->setProperty("destination", id);
            layout->addWidget(row);
            destinationRows_.append(row);
        }
        groupsLayout_->addWidget(box);
        groupWidgets_.append(box);
    }
    // As for the recent rows: the groups' column asks for its full height.
    int height = 0;
    for (QWidget* box : groupWidgets_) {
        const auto* layout = static_cast<QVBoxLayout*>(box->layout());
        int boxHeight = 0;
        for (int i = 0; i < layout->count(); ++i) boxHeight += layout->itemAt(i)->widget()->sizeHint().height();
        boxHeight += layout->spacing() * std::max(0, layout->count() - 1);
        box->setMinimumHeight(boxHeight);
        height += boxHeight;
    }
    height += groupsLayout_->spacing() * std::max(0, int(groupWidgets_.size()) - 1);
    groupsLayout_->parentWidget()->setMinimumHeight(height);
}

void WorkspaceSidebar::refreshDestinations() {
    for (SidebarRow* row : destinationRows_) {
        const QString id = row->property("destination").toString();
        row->setSelected(WorkspaceDestination::isSelected(id, navigation_.path()));
        row->setPalette(ThemePalette::current());
        row->setLink(navigation_.link(id));
    }
}

void WorkspaceSidebar::refreshRecents() {
    const QList<WorkspaceNavigation::Recent>& recents = navigation_.recents();
    QMap<QString, QPointer<RecentRow>> kept;
    QList<RecentRow*> ordered;
    for (const WorkspaceNavigation::Recent& recent : recents) {
        const QString id = recent.id;
        const QString path = recent.path;
        RecentRow* row = recentRowsById_.value(id);
        const bool selected = navigation_.isCurrent(recent);
        if (row) {
            row->update(recent, selected, ThemePalette::current(), navigation_.link(path));
        } else {
            QPointer<WorkspaceNavigation> navigation(&navigation_);
            QPointer<WorkspaceSidebar> self(this);
            RecentRow::Actions actions;
            actions.onOpen = [navigation, path] {
                if (navigation) navigation->runOpen(path);
            };
            actions.onNewWindow = [navigation, path] {
                if (navigation) navigation->runOpenInNewWindow(path);
            };
            actions.onRemove = [navigation, id] {
                if (navigation) navigation->removeRecent(id);
            };
            actions.onClearAll = [self] {
                if (self) self->clearRecents();
            };
            row = new RecentRow(recent, now_, selected, ThemePalette::current(), navigation_.link(path), std::move(actions),
                                recentColumn_);
            // Rows of a list already on screen enter with a move and a fade.
            if (isVisible() && !recentRowsById_.isEmpty()) row->appear();
        }
        kept.insert(id, row);
        ordered.append(row);
    }
    // Rows that left the list fade out where they stood (at once under Reduce Motion); the
    // others take the list's order around them, sliding to their new places.
    const bool animate = isVisible() && !ViewEnvironment::of(this).reduceMotion();
    const QList<RecentRow*> current = recentColumn_->rows();
    QList<QPair<int, RecentRow*>> leaving;
    for (int i = 0; i < current.size(); ++i) {
        RecentRow* row = current[i];
        if (kept.contains(row->recent().id)) continue;
        if (!animate && !row->property("leaving").toBool()) {
            row->hide();
            row->deleteLater();
            continue;
        }
        if (row->property("leaving").toBool() && row->isHidden()) continue; // already gone
        leaving.append({i, row});
        if (row->property("leaving").toBool()) continue;
        row->setProperty("leaving", true);
        QPointer<WorkspaceSidebar> self(this);
        QPointer<RecentRow> gone(row);
        row->leave([self, gone] {
            if (!gone) return;
            if (self) {
                // The rows below close the gap it leaves.
                QList<RecentRow*> rest = self->recentColumn_->rows();
                rest.removeAll(gone.data());
                self->recentColumn_->setRows(rest, self->isVisible() && !ViewEnvironment::of(self.data()).reduceMotion());
            }
            gone->hide();
            gone->deleteLater();
            if (self) self->layOutRecents();
        });
    }
    QList<RecentRow*> laidOut = ordered;
    for (const auto& [index, row] : leaving) laidOut.insert(std::min<qsizetype>(index, laidOut.size()), row);
    for (RecentRow* row : laidOut) row->show();
    recentColumn_->setRows(laidOut, animate);
    recentRowsById_ = kept;
    layOutRecents();
}

void WorkspaceSidebar::layOutRecents() {
    // The rows' column asks for their full height, however the scroll area laid it out before.
    recentColumn_->setMinimumHeight(recentColumn_->neededHeight());
    // The section goes with its last row.
    recents_->setVisible(std::any_of(recentColumn_->rows().cbegin(), recentColumn_->rows().cend(),
                                     [](const RecentRow* row) { return !row->isHidden(); }));
}

void WorkspaceSidebar::clearRecents() {
    navigation_.storeRecents({});
}

void WorkspaceSidebar::setHoveringRecents(bool hovering) {
    if (hoveringRecents_ == hovering) return;
    hoveringRecents_ = hovering;
    if (hovering) clear_->show();
    clearOpacity_->animateTo(hovering ? 1 : 0, Animation::quick(), ViewEnvironment::of(this).reduceMotion());
}

bool WorkspaceSidebar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == recents_) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter) setHoveringRecents(true);
        else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) setHoveringRecents(false);
    }
    return QWidget::eventFilter(watched, event);
}

void WorkspaceSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool dark = ViewEnvironment::of(this).isDark();
    p.fillRect(rect(), Color::fromHex(backgroundHex(ThemePalette::current().primaryHex, dark)));
}

} // namespace pemmo
