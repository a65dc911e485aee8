#include "assistant/views/OruReadingScroll.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "assistant/OruThread.h"
#include "foundation/L10n.h"
#include "ui/FrameClock.h"
#include "ui/SignalIcon.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/UnbuiltRowsStop.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

// Rows are at least this far apart (a one-line question and the spacing): this many fill a view.
constexpr int kLeastRowPitch = 30;
// The view's height assumed while the scroll is not laid out yet.
constexpr int kAssumedView = 720;

} // namespace

// The jump pill: an accent capsule with a readable label, a thin darker border and a soft shadow.
class OruReadingScroll::Pill final : public QWidget {
public:
    explicit Pill(OruReadingScroll* owner) : QWidget(owner), owner_(owner) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        auto* row = new QHBoxLayout(this);
        // Room for the shadow around the capsule (radius 8, 3 down).
        row->setContentsMargins(12 + kShadow, 7 + kShadow, 12 + kShadow, 7 + kShadow + 3);
        row->setSpacing(6);
        layout_ = row;
    }

    void setWorking(bool working) {
        if (built_ && working == working_) return;
        built_ = true;
        working_ = working;
        while (QLayoutItem* item = layout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const quint32 accent = ThemePalette::current().primaryHex;
        const QColor text = Color::fromHex(contrastingTextHex(accent));
        if (working) {
            auto* signal = new SignalIcon(11, true, true, OruActivityForm(OruActivityForm::write));
            signal->setForeground(text);
            layout_->addWidget(signal);
        }
        label_ = new QLabel(L10n::string(working ? QStringLiteral("Oru is still writing") : QStringLiteral("Jump to latest")));
        label_->setTextFormat(Qt::PlainText);
        label_->setFont(Font::brand(12, FontWeight::Medium));
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::ButtonText, text);
        label_->setPalette(palette);
        label_->setForegroundRole(QPalette::WindowText);
        layout_->addWidget(label_);
        auto* arrow = new SymbolIcon(QStringLiteral("arrow.down"), 10, FontWeight::Semibold);
        arrow->setForeground(text);
        layout_->addWidget(arrow);
        for (QWidget* child : findChildren<QWidget*>()) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Shown now: a child added to a pill that is up would show only later, and the pill,
            // sized without it, would stay an empty capsule.
            child->show();
        }
        adjustSize();
        update();
    }

    QString text() const { return label_ ? label_->text() : QString(); }
    QRectF capsuleRect() const { return QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow - 3); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule = capsuleRect();
        const qreal r = capsule.height() / 2;
        // A stepped stand-in for the blurred shadow: black at 28 % spread over radius 8, 3 down.
        for (int i = int(kShadow); i > 0; i -= 2) {
            QColor shade(0, 0, 0, int(255 * 0.28 / kShadow * 2 * (1 - qreal(i) / (kShadow + 1))));
            p.setPen(Qt::NoPen);
            p.setBrush(shade);
            const QRectF s = capsule.translated(0, 3).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0);
            p.drawRoundedRect(s, s.height() / 2, s.height() / 2);
        }
        const quint32 accent = ThemePalette::current().primaryHex;
        p.setBrush(Color::fromHex(accent));
        p.drawRoundedRect(capsule, r, r);
        QColor border = Color::fromHex(mixHex(accent, 0x000000, 0.22));
        border.setAlphaF(0.55);
        p.setPen(QPen(border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && capsuleRect().contains(event->position())) owner_->jumpToLatest();
    }

private:
    static constexpr qreal kShadow = 8;

    OruReadingScroll* owner_;
    QHBoxLayout* layout_;
    QLabel* label_ = nullptr;
    bool working_ = false;
    bool built_ = false;
};

OruReadingScroll::SettleStep OruReadingScroll::settleStep(bool primed, const std::optional<QUuid>& anchor,
                                                          bool anchorAmongMessages, const OruMessage* last) {
    if (!primed) return {SettleScroll::endNow, true, std::nullopt};
    if (!last) return {SettleScroll::none, false, std::optional<QUuid>()};
    if (!last->isUser()) {
        if (anchor && anchorAmongMessages) return {};
        return {SettleScroll::endAfterWait, false, std::optional<QUuid>()};
    }
    if (anchor == last->id) return {};
    return {SettleScroll::turnAfterWait, false, std::optional<QUuid>(last->id)};
}

OruReadingScroll::OruReadingScroll(qreal spacing, QMargins insets, PartFactory lead, RowFactory row, PartFactory tail,
                                   QWidget* parent)
    : QWidget(parent), spacing_(spacing), insets_(insets), leadFactory_(std::move(lead)), rowFactory_(std::move(row)),
      tailFactory_(std::move(tail)), scroll_(new QScrollArea(this)), content_(new QWidget), history_(new QWidget),
      turn_(new QWidget), end_(new QWidget), animation_(new QVariantAnimation(this)),
      pillAnimation_(new QVariantAnimation(this)), settleTimer_(new QTimer(this)) {
    scroll_->setFrameShape(QFrame::NoFrame);
    // Tab goes to the controls inside (each scrolled into view as it takes the focus), not to the area.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidgetResizable(false);

    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(insets_);
    contentLayout_->setSpacing(int(spacing_));
    contentLayout_->setSizeConstraint(QLayout::SetNoConstraint);
    historyLayout_ = new QVBoxLayout(history_);
    historyLayout_->setContentsMargins(0, 0, 0, 0);
    historyLayout_->setSpacing(int(spacing_));
    // The room of the rows not made yet, so the scroll bar measures the whole conversation. A
    // spacer takes no spacing around it: its height is those rows' count times their pitch.
    unmadeSpace_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    historyLayout_->addItem(unmadeSpace_);
    turnLayout_ = new QVBoxLayout(turn_);
    turnLayout_->setContentsMargins(0, 0, 0, 0);
    turnLayout_->setSpacing(int(spacing_));
    turnLayout_->setAlignment(Qt::AlignTop);

    if (leadFactory_) lead_ = leadFactory_();
    if (lead_) contentLayout_->addWidget(lead_);
    contentLayout_->addWidget(history_);
    contentLayout_->addWidget(turn_);
    if (tailFactory_) tail_ = tailFactory_();
    if (tail_) turnLayout_->addWidget(tail_);
    end_->setFixedHeight(1);
    turnLayout_->addWidget(end_);
    history_->hide(); // shown once it holds a row

    scroll_->setWidget(content_);
    // See-through by default (setWidget makes the content fill): the conversation sits on its
    // host's surface.
    scroll_->viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    content_->installEventFilter(this);
    end_->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        trackEnd(endY());
        if (wantsEarlier(value)) revealEarlier();
    });
    earlier_ = new UnbuiltRowsStop([this](bool forward) { tabIntoEarlier(forward); }, history_);
    earlier_->setObjectName(QStringLiteral("readingEarlierRows"));
    static_cast<UnbuiltRowsStop*>(earlier_)->setOnArrival([this] { tabFrom_ = madeFrom_; });
    // Outside the layout, just left of the first made row's top: before it in reading order,
    // never seen.
    earlier_->hide();

    pill_ = new Pill(this);
    pill_->setWorking(false);
    pill_->hide();
    pillAnimation_->setObjectName(QStringLiteral("jumpPillAnimation"));
    pillAnimation_->setEasingCurve(Animation::quick().easing);
    pillAnimation_->setDuration(Animation::quick().durationMs);
    connect(pillAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        pillProgress_ = value.toReal();
        placePill();
    });
    connect(pillAnimation_, &QVariantAnimation::finished, this, [this] {
        if (more_) return;
        pill_->hide();
        setBand(false);
    });

    animation_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        if (wantsEarlier(scroll_->verticalScrollBar()->value())) revealEarlier();
    });
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { scroll_->verticalScrollBar()->setValue(value.toInt()); });

    settleTimer_->setSingleShot(true);
    connect(settleTimer_, &QTimer::timeout, this, [this] {
        if (!pendingScroll_) return;
        const SettleScroll scroll = *pendingScroll_;
        pendingScroll_.reset();
        finishSettle(scroll);
    });
}

OruReadingScroll::~OruReadingScroll() = default;

qreal OruReadingScroll::gap() const { return std::min<qreal>(10, spacing_); }

int OruReadingScroll::anchorIndex() const {
    if (anchor_)
        for (size_t i = 0; i < messages_.size(); ++i)
            if (messages_[i].id == *anchor_) return int(i);
    return int(messages_.size());
}

void OruReadingScroll::follow(OruThread* thread) {
    disconnect(threadConnection_);
    thread_ = thread;
    if (!thread) return;
    threadConnection_ = connect(thread, &OruThread::changed, this, [this] {
        if (thread_) setMessages(thread_->messages(), thread_->busy());
    });
    setMessages(thread->messages(), thread->busy());
}

void OruReadingScroll::setMessages(std::vector<OruMessage> messages, bool working) {
    messages_ = std::move(messages);
    if (working != working_) {
        working_ = working;
        pill_->setWorking(working_);
        placeScroll();
        placePill();
    }
    // Rows are kept by id; rows of messages that left the list go. A streamed change keeps the
    // list of ids as it was, which needs no work here.
    bool sameIds = int(messages_.size()) == placedOrder_.size();
    for (size_t i = 0; sameIds && i < messages_.size(); ++i) sameIds = messages_[i].id == placedOrder_[int(i)];
    if (!sameIds) {
        QSet<QUuid> ids;
        for (const OruMessage& message : messages_) ids.insert(message.id);
        for (auto it = rows_.begin(); it != rows_.end();) {
            if (!ids.contains(it.key())) {
                delete it.value();
                it = rows_.erase(it);
            } else {
                ++it;
            }
        }
        // Rows are made from the first message that has one (a conversation that goes on keeps
        // what it made); a conversation new to the view makes its last rows only, those of the
        // turn at least.
        const int count = int(messages_.size());
        int from = count;
        for (int i = 0; i < count && from == count; ++i)
            if (rows_.contains(messages_[size_t(i)].id)) from = i;
        if (rows_.isEmpty()) from = std::max(0, count - (2 * std::max(height(), kAssumedView)) / kLeastRowPitch - 1);
        madeFrom_ = std::min(from, anchorIndex());
        if (rows_.isEmpty()) rowPitch_ = 0; // measured again on this conversation's rows
        for (int i = madeFrom_; i < count; ++i) {
            const OruMessage& message = messages_[size_t(i)];
            if (!rows_.contains(message.id) && rowFactory_) {
                QWidget* row = rowFactory_(message);
                if (!row) row = new QWidget;
                rows_.insert(message.id, row);
            }
        }
    }
    place();

    const std::optional<QUuid> key = messages_.empty() ? std::nullopt : std::optional(messages_.back().id);
    if (!settleKey_ || *settleKey_ != key) {
        settleKey_ = key;
        startSettle();
    }
}

void OruReadingScroll::place() {
    const int split = anchorIndex();
    QList<QUuid> order;
    order.reserve(int(messages_.size()));
    for (const OruMessage& message : messages_) order.append(message.id);
    if (order == placedOrder_ && split == placedAnchorIndex_) {
        layoutContent();
        return;
    }
    placedOrder_ = order;
    placedAnchorIndex_ = split;
    // The turn's rows are always made.
    if (split < madeFrom_) makeEarlier(madeFrom_ - split);
    // History: the made rows before the anchor, in order; the turn: the rest, then the tail and
    // the end. Each row's place among its block's children is its place in the layout, so a screen
    // reader meets them in order.
    for (int i = madeFrom_; i < order.size(); ++i) {
        QWidget* row = rows_.value(order[i]);
        if (!row) continue;
        QVBoxLayout* target = i < split ? historyLayout_ : turnLayout_;
        QWidget* block = i < split ? history_ : turn_;
        const int position = i < split ? i - madeFrom_ + 1 : i - split; // the history's spacer first
        if (row->parentWidget() == block && target->indexOf(row) == position) continue;
        if (QLayout* old = row->parentWidget() ? row->parentWidget()->layout() : nullptr) old->removeWidget(row);
        target->insertWidget(position, row);
        stackInPlace(target, position);
        row->show();
    }
    history_->setVisible(split > 0);
    earlier_->setVisible(madeFrom_ > 0);
    sizeUnmadeSpace();
    updateTurnMinimum();
    layoutContent();
}

void OruReadingScroll::stackInPlace(QVBoxLayout* layout, int position) {
    QWidget* row = layout->itemAt(position)->widget();
    QLayoutItem* next = layout->itemAt(position + 1);
    if (next && next->widget()) row->stackUnder(next->widget());
    else row->raise();
}

void OruReadingScroll::makeEarlier(int count) {
    count = std::min(count, madeFrom_);
    for (int k = 0; k < count; ++k) {
        const int i = madeFrom_ - 1;
        const OruMessage& message = messages_[size_t(i)];
        QWidget* row = rows_.value(message.id);
        if (!row) {
            row = rowFactory_ ? rowFactory_(message) : nullptr;
            if (!row) row = new QWidget;
            rows_.insert(message.id, row);
        }
        madeFrom_ = i;
        // Above the first made row: the first of the history block, or of the turn when the
        // history holds no made row (the turn's rows are all made, so it starts at the anchor).
        if (i < placedAnchorIndex_ || placedAnchorIndex_ < 0) {
            historyLayout_->insertWidget(1, row);
            stackInPlace(historyLayout_, 1);
        } else {
            turnLayout_->insertWidget(0, row);
            stackInPlace(turnLayout_, 0);
        }
        row->show();
    }
    earlier_->setVisible(madeFrom_ > 0);
    sizeUnmadeSpace();
}

qreal OruReadingScroll::measuredPitch() const {
    // The made rows' heights at the content's width, as their block lays them out, each with the
    // spacing after it.
    const int width = std::max(1, scroll_->viewport()->width() - insets_.left() - insets_.right());
    qreal total = 0;
    int count = 0;
    for (size_t i = size_t(madeFrom_); i < messages_.size(); ++i) {
        QWidget* row = rows_.value(messages_[i].id);
        if (!row) continue;
        const QWidgetItem item(row);
        total += (item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height()) + spacing_;
        ++count;
    }
    return count > 0 ? total / count : 0;
}

void OruReadingScroll::sizeUnmadeSpace() {
    const int height = madeFrom_ > 0 && rowPitch_ > 0 ? int(std::lround(madeFrom_ * rowPitch_)) : 0;
    // The Tab stop above the rows not made stands right above the first made row.
    earlier_->setGeometry(-1, std::max(0, height - 1), 1, 1);
    if (unmadeSpace_->sizeHint().height() == height) return;
    unmadeSpace_->changeSize(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
    historyLayout_->invalidate();
}

bool OruReadingScroll::wantsEarlier(int value) const {
    // The view's top within a view of the first made row.
    if (madeFrom_ <= 0 || size_t(madeFrom_) >= messages_.size()) return false;
    const QWidget* first = rows_.value(messages_[size_t(madeFrom_)].id);
    const int top = first && first->parentWidget() ? first->mapTo(content_, QPoint(0, 0)).y() : 0;
    return value < top + visibleHeight();
}

void OruReadingScroll::revealEarlier() {
    // Not while a scroll runs (it would end somewhere else) or before the view is laid out.
    // Not before the first opening has placed the reader (a scroll still at 0 is no reader at the
    // top), nor while a scroll runs (it would end somewhere else).
    if (revealing_ || madeFrom_ <= 0 || !shown_ || !isVisible() || pendingScroll_ ||
        animation_->state() == QAbstractAnimation::Running)
        return;
    revealing_ = true;
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int batch = std::max(visibleHeight(), kLeastRowPitch) / kLeastRowPitch + 1;
    while (wantsEarlier(bar->value())) {
        QWidget* first = rows_.value(messages_[size_t(madeFrom_)].id);
        const int before = first ? first->mapTo(content_, QPoint(0, 0)).y() : 0;
        makeEarlier(batch);
        // Laid out now, the blocks' own layouts included, so the row is measured where it stands.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        layoutContent();
        const int after = first ? first->mapTo(content_, QPoint(0, 0)).y() : 0;
        const int target = bar->value() + after - before;
        // The scroll range follows the content's new height at once while the area is shown.
        if (target > bar->maximum()) break;
        bar->setValue(target);
    }
    revealing_ = false;
}

void OruReadingScroll::tabIntoEarlier(bool forward) {
    // Shift+Tab from the row that was the first made: the rows above it, the nearest focused; Tab
    // from the lead: every row, the first focused.
    const int from = std::min<int>(tabFrom_, int(messages_.size()));
    if (forward) makeEarlier(madeFrom_);
    else if (madeFrom_ >= from) makeEarlier(std::max(visibleHeight(), kLeastRowPitch) / kLeastRowPitch + 1);
    layoutContent();
    QWidget* target = nullptr;
    if (forward) {
        for (int i = 0; i < from && !target; ++i) {
            const QList<QWidget*> stops = UnbuiltRowsStop::stopsIn(rows_.value(messages_[size_t(i)].id));
            if (!stops.isEmpty()) target = stops.first();
        }
    } else {
        for (int i = from - 1; i >= madeFrom_ && !target; --i) {
            const QList<QWidget*> stops = UnbuiltRowsStop::stopsIn(rows_.value(messages_[size_t(i)].id));
            if (!stops.isEmpty()) target = stops.last();
        }
    }
    if (!target) target = static_cast<UnbuiltRowsStop*>(earlier_)->beyond(forward);
    if (madeFrom_ == 0) earlier_->hide();
    if (!target) return;
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (content_->isAncestorOf(target)) scroll_->ensureWidgetVisible(target, 8, 8);
}

void OruReadingScroll::updateTurnMinimum() { turn_->setMinimumHeight(turnMinimumHeight()); }

int OruReadingScroll::turnMinimumHeight() const {
    if (anchorIndex() >= int(messages_.size())) return 0;
    return std::max(0, int(viewHeight() - gap() - insets_.bottom()));
}

void OruReadingScroll::layoutContent() {
    const int width = scroll_->viewport()->width();
    if (madeFrom_ > 0 && rowPitch_ <= 0) {
        // The made rows of a conversation new to the view give the pitch the rest is reckoned at.
        rowPitch_ = measuredPitch();
        sizeUnmadeSpace();
    }
    contentLayout_->activate();
    const int height = contentLayout_->hasHeightForWidth() ? contentLayout_->totalHeightForWidth(width)
                                                           : contentLayout_->totalSizeHint().height();
    const QSize size(width, height);
    if (content_->size() != size) content_->resize(size);
    trackEnd(endY());
}

qreal OruReadingScroll::endY() const {
    // The end marker's bottom in the content, less what is scrolled away.
    const QPoint bottom = end_->mapTo(content_, QPoint(0, end_->height()));
    return bottom.y() + content_->y();
}

void OruReadingScroll::trackEnd(qreal endY) {
    const bool next = endOutOfSight(endY, viewHeight());
    if (next == more_) return;
    more_ = next;
    animatePill(more_);
    Q_EMIT moreChanged(more_);
}

QWidget* OruReadingScroll::pill() const { return pill_; }

QString OruReadingScroll::pillText() const { return pill_->text(); }

QRect OruReadingScroll::pillCapsule() const {
    return pill_->capsuleRect().translated(pill_->pos()).toAlignedRect();
}

int OruReadingScroll::viewHeight() const {
    // The scroll view's whole height: the strip kept for the pill only hides, it moves nothing.
    return height();
}

int OruReadingScroll::pillBand() const {
    return int(std::ceil(pill_->capsuleRect().height())) + kPillLift + kPillClearance;
}

void OruReadingScroll::placeScroll() {
    scroll_->setGeometry(rect().adjusted(0, 0, 0, band_ ? -pillBand() : 0));
}

void OruReadingScroll::setBand(bool on) {
    if (band_ == on) return;
    band_ = on;
    // Only the visible part changes: the reading model's measures stay as they are.
    const bool wasBanding = banding_;
    banding_ = true;
    placeScroll();
    banding_ = wasBanding;
}

void OruReadingScroll::placePill() {
    pill_->adjustSize();
    const QRect area = rect();
    // The capsule's bottom sits 10 points above the bottom edge (the shadow's room hangs below);
    // while it comes or goes it is up to 6 points lower.
    const int y = area.bottom() + 1 - kPillLift - pill_->height() + 8 + 3 + int(std::lround((1 - pillProgress_) * 6));
    pill_->move(area.x() + (area.width() - pill_->width()) / 2, y);
    // The fade needs an effect only while it runs; at rest the pill draws plainly.
    if (pillProgress_ >= 1) {
        if (pill_->graphicsEffect()) pill_->setGraphicsEffect(nullptr);
    } else {
        auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(pill_->graphicsEffect());
        if (!opacity) {
            opacity = new QGraphicsOpacityEffect(pill_);
            pill_->setGraphicsEffect(opacity);
        }
        opacity->setOpacity(pillProgress_);
    }
    pill_->raise();
}

void OruReadingScroll::animatePill(bool show) {
    pillAnimation_->stop();
    const qreal target = show ? 1 : 0;
    if (show) {
        setBand(true);
        pill_->show();
    }
    // Pictures are taken of the pill at rest; Reduce Motion shows and hides it at once.
    if (ViewEnvironment::of(this).reduceMotion() || !isVisible() || FrameClock::isFixed()) {
        pillProgress_ = target;
        placePill();
        if (!show) {
            pill_->hide();
            setBand(false);
        }
        return;
    }
    pillAnimation_->setStartValue(pillProgress_);
    pillAnimation_->setEndValue(target);
    pillAnimation_->start();
}

void OruReadingScroll::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeScroll();
    updateTurnMinimum();
    layoutContent();
    placePill();
}

void OruReadingScroll::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) {
        revealEarlier();
        return;
    }
    shown_ = true;
    // Settled while hidden, the scroll knew no viewport: place the reader now, without motion.
    layoutContent();
    if (pendingScroll_) {
        settleTimer_->stop();
        const SettleScroll scroll = *pendingScroll_;
        pendingScroll_.reset();
        finishSettle(scroll);
    } else if (primed_ && animation_->state() != QAbstractAnimation::Running) {
        scrollTo(anchorIndex() < int(messages_.size()) ? turnScrollValue() : endScrollValue(), 0);
    }
    revealEarlier(); // a view taller than was assumed
}

bool OruReadingScroll::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == scroll_->viewport() && type == QEvent::Resize && !banding_) {
        updateTurnMinimum();
        layoutContent();
        revealEarlier();
    } else if (watched == content_ && type == QEvent::LayoutRequest) {
        // A row grew or shrank: size the content again (the scroll area leaves it to us).
        layoutContent();
    } else if (watched == end_ && (type == QEvent::Move || type == QEvent::Resize)) {
        trackEnd(endY());
    }
    return QWidget::eventFilter(watched, event);
}

void OruReadingScroll::startSettle() {
    // A wait still running is cut short: its scroll happens now, then this run takes its own steps.
    if (pendingScroll_) {
        settleTimer_->stop();
        const SettleScroll cut = *pendingScroll_;
        pendingScroll_.reset();
        finishSettle(cut);
    }
    const int index = anchorIndex();
    const bool among = anchor_ && index < int(messages_.size());
    const SettleStep step = settleStep(primed_, anchor_, among, messages_.empty() ? nullptr : &messages_.back());
    if (step.primes) primed_ = true;
    if (step.anchor) {
        anchor_ = *step.anchor;
        place();
    }
    // An answer arriving under its question in a view too short for both (the meeting panel's
    // conversation is a few lines high) is brought up to the top, once its row has been laid out:
    // the question alone would fill the view while the answer streams out of sight.
    if (step.scroll == SettleScroll::none && among && !messages_.empty() && !messages_.back().isUser()) {
        pendingScroll_ = SettleScroll::turnAfterWait;
        answerFirst_ = true;
        settleTimer_->start(kSettleDelayMs);
        return;
    }
    switch (step.scroll) {
    case SettleScroll::none: Q_EMIT settled(); break;
    case SettleScroll::endNow: finishSettle(SettleScroll::endNow); break;
    case SettleScroll::endAfterWait:
    case SettleScroll::turnAfterWait:
        pendingScroll_ = step.scroll;
        settleTimer_->start(kSettleDelayMs);
        break;
    }
}

void OruReadingScroll::finishSettle(SettleScroll scroll) {
    layoutContent();
    const bool reduceMotion = ViewEnvironment::of(this).reduceMotion();
    if (std::exchange(answerFirst_, false)) {
        // Only an answer that would start too low moves the view; otherwise it stays where it is.
        const int answer = latestAnswerTop();
        const int question = int(turn_->mapTo(content_, QPoint(0, 0)).y() - gap());
        if (answer >= 0 && int(answer - gap()) - question > visibleHeight() / 2)
            scrollTo(int(answer - gap()), reduceMotion ? 0 : kTurnScrollMs);
        Q_EMIT settled();
        return;
    }
    switch (scroll) {
    case SettleScroll::none: break;
    case SettleScroll::endNow:
    case SettleScroll::endAfterWait: scrollTo(endScrollValue(), 0); break;
    case SettleScroll::turnAfterWait: scrollTo(turnScrollValue(), reduceMotion ? 0 : kTurnScrollMs); break;
    }
    Q_EMIT settled();
}

int OruReadingScroll::endScrollValue() const {
    const QPoint bottom = end_->mapTo(content_, QPoint(0, end_->height()));
    return bottom.y() - viewHeight();
}

int OruReadingScroll::turnScrollValue() const {
    // The turn's scroll target starts the gap above its first row.
    return int(turn_->mapTo(content_, QPoint(0, 0)).y() - gap());
}

int OruReadingScroll::latestAnswerTop() const {
    // The newest message is the assistant's and sits in the turn, below the question.
    if (messages_.empty() || messages_.back().isUser() || anchorIndex() >= int(messages_.size()) - 1) return -1;
    const QWidget* row = rows_.value(messages_.back().id);
    if (!row || row->parentWidget() != turn_) return -1;
    return row->mapTo(content_, QPoint(0, 0)).y();
}

int OruReadingScroll::visibleHeight() const {
    return scroll_->viewport()->height();
}

void OruReadingScroll::scrollTo(int value, int durationMs) {
    QScrollBar* bar = scroll_->verticalScrollBar();
    animation_->stop();
    const int target = std::clamp(value, bar->minimum(), bar->maximum());
    if (durationMs <= 0) {
        bar->setValue(target);
        return;
    }
    animation_->setStartValue(bar->value());
    animation_->setEndValue(target);
    animation_->setDuration(durationMs);
    animation_->start();
}

void OruReadingScroll::jumpToLatest() {
    layoutContent();
    int target = endScrollValue();
    // An answer whose first lines are below the visible part is jumped to at its start, not past
    // it to its end; with its start in sight (or scrolled past) the jump goes on to the end.
    if (const int answer = latestAnswerTop(); answer >= 0) {
        const int answerAt = int(answer - gap());
        const int now = scroll_->verticalScrollBar()->value();
        if (answerAt < target && answer + kAnswerStart > now + visibleHeight()) target = answerAt;
    }
    scrollTo(target, ViewEnvironment::of(this).reduceMotion() ? 0 : kJumpScrollMs);
}

} // namespace pemmo
