#include "pulse/views/PulseFeedView.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "companionviews/CompanionNotice.h"
#include "foundation/Announcer.h"
#include "foundation/Formatting.h"
#include "pulse/PulseService.h"
#include "pulse/views/PulseViewKit.h"
#include "ui/EmptyStateCard.h"
#include "ui/IconButton.h"
#include "ui/OruOrbView.h"
#include "ui/Skeleton.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

using namespace pulseview;
using namespace std::chrono_literals;

bool pulseCardIsVisible(const QRectF& frame, qreal viewportHeight) {
    if (viewportHeight <= 0 || frame.height() <= 0) return false;
    const qreal shown = std::max<qreal>(0, std::min(viewportHeight, frame.bottom()) - std::max<qreal>(frame.top(), 0));
    return shown >= 0.5 * std::min(viewportHeight, frame.height());
}

QString PulseFeedView::headlineText(const PulseService& pulse) {
    const QString looking = l10n(QStringLiteral("Looking across your day…"));
    if (!pulse.loaded()) return looking;
    if (pulse.busy().contains(QStringLiteral("load")) && pulse.topics().isEmpty()) return looking;
    if (pulse.headline() && !pulse.headline()->isEmpty()) return *pulse.headline();
    switch (pulse.state()) {
    case PulseState::quiet: return l10n(QStringLiteral("Nothing needs you right now. I will keep watching."));
    case PulseState::calm: return l10n(QStringLiteral("The day looks steady from here."));
    case PulseState::news: return l10n(QStringLiteral("I noticed a few things since you last looked."));
    case PulseState::attention: return l10n(QStringLiteral("Something needs you now."));
    case PulseState::thinking:
    case PulseState::listening:
    case PulseState::speaking: break;
    }
    return looking;
}

QString PulseFeedView::statusText(const PulseService& pulse, const QDateTime& now) {
    if (pulse.busy().contains(QStringLiteral("refresh"))) return l10n(QStringLiteral("Oru is looking right now…"));
    if (!pulse.lastRefreshAt()) return l10n(QStringLiteral("Oru has not looked yet"));
    return trText(QStringLiteral("Last looked %@"), {formatRelativeTime(*pulse.lastRefreshAt(), now)});
}

QList<PulseSection> PulseFeedView::sectionsHolding(const QList<PulseTopic>& topics, const QString& held) {
    QList<PulseSection> sections;
    for (const QString& horizon : pulseHorizons()) {
        PulseSection section{horizon, {}};
        for (const PulseTopic& topic : topics) {
            // As in the service's own sections: a horizon outside the four has no section.
            if (!topic.isOpen() && topic.id != held) continue;
            if (topic.horizon == horizon) section.topics.append(topic);
        }
        if (!section.topics.isEmpty()) sections.append(section);
    }
    return sections;
}

PulseFeedView::PulseFeedView(PulseService& pulse, PulseLinks links, QWidget* parent)
    : QWidget(parent), pulse_(&pulse), links_(std::move(links)), scroll_(new QScrollArea(this)),
      content_(new QWidget) {
    setObjectName(QStringLiteral("pulseFeedView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    column_ = column(content_, 12);
    column_->setContentsMargins(14, 6, 14, 14);
    scroll_->setWidget(content_);
    // The scroll area makes its content opaque; the feed draws on its host's surface.
    content_->setAutoFillBackground(false);
    layout->addWidget(scroll_);
    scroll_->viewport()->installEventFilter(this);
    content_->installEventFilter(this);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &PulseFeedView::measure);
    loadedSeen_ = pulse.loaded();
    connect(&pulse, &PulseService::changed, this, [this] {
        if (pulse_ && pulse_->loaded() != loadedSeen_) {
            loadedSeen_ = pulse_->loaded();
            if (isVisible()) pulse_->clearFresh();
        }
        scheduleRefresh();
    });
    rebuild();
}

PulseFeedView::~PulseFeedView() {
    appearToken_.cancel();
}

void PulseFeedView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    appearToken_.cancel();
    appearToken_ = CancellationToken();
    if (pulse_) spawn(this, appear(appearToken_), "pulse feed appearance");
    QTimer::singleShot(0, this, &PulseFeedView::measure);
}

void PulseFeedView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    appearToken_.cancel();
}

QCoro::Task<void> PulseFeedView::appear(CancellationToken token) {
    auto guard = guardOf(this);
    QPointer<PulseService> pulse = pulse_;
    co_await pulse->load(true);
    if (!guard || !pulse || token.isCancelled()) co_return;
    pulse->clearFresh();
}

bool PulseFeedView::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == scroll_->viewport() || watched == content_) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        if (!measurePending_) {
            measurePending_ = true;
            QTimer::singleShot(0, this, [this] {
                measurePending_ = false;
                measure();
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PulseFeedView::measure() {
    QWidget* viewport = scroll_->viewport();
    const qreal height = isVisible() ? viewport->height() : 0;
    for (auto it = cards_.cbegin(); it != cards_.cend(); ++it) {
        PulseCard* card = it.value();
        const QRectF frame(card->mapTo(viewport, QPoint(0, 0)), QSizeF(card->size()));
        card->setIsVisible(pulseCardIsVisible(frame, height));
    }
}

void PulseFeedView::topicHandled(const PulseTopic& topic, const QString& text) {
    const QUuid token = QUuid::createUuid();
    undoToken_ = token;
    undoable_ = Held{topic.id, text};
    announce(text, false);
    QPointer<PulseFeedView> self(this);
    if (pulse_) {
        fireAfter(this, pulse_->clock(), 8s, CancellationToken::none(), [self, token] {
            if (!self || self->undoToken_ != token) return;
            self->undoable_.reset();
            self->scheduleRefresh();
        }, "pulse undo window");
    }
    scheduleRefresh();
}

void PulseFeedView::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPending_ = false;
        refresh();
    });
}

QString PulseFeedView::stateKey() const {
    if (!pulse_) return {};
    QStringList parts{headlineText(*pulse_), statusText(*pulse_, pulse_->clock().now()),
                      QString::number(pulse_->enabled()), QString::number(pulse_->loaded()),
                      QString::number(pulse_->canWrite()), pulse_->error().value_or(QStringLiteral("\x1e")),
                      QString::number(pulse_->unavailable().size()), QString::number(int(pulse_->state())),
                      QString::number(pulse_->busy().contains(QStringLiteral("refresh"))),
                      QString::number(showHandled_), undoable_ ? QString(undoable_->id + undoable_->text) : QString()};
    for (const PulseTopic& topic : pulse_->topics())
        parts << topic.id + u':' + topic.status + u':' + topic.horizon + u':' + QString::number(topic.version);
    return parts.join(u'\x1f');
}

void PulseFeedView::refresh() {
    if (!pulse_) return;
    if (stateKey() != shown_) rebuild();
    // A card's own state follows the newer copy of its topic.
    for (const PulseTopic& topic : pulse_->topics())
        if (PulseCard* card = cards_.value(topic.id)) card->setTopic(topic);
}

QWidget* PulseFeedView::makeHeader() {
    const PulseState state = pulse_->state();
    auto* header = new Plate(16, [state](const QWidget*) { return primary(state == PulseState::attention ? 0.12 : 0.07); });
    header->setObjectName(QStringLiteral("feedHeader"));
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    layout->addWidget(new OruOrbView(state, 54, false), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* headline = text(headlineText(*pulse_), 20, FontWeight::Semibold, Ink::primary, true);
    headline->setObjectName(QStringLiteral("feedHeadline"));
    texts->addWidget(headline);
    auto* status = row(6);
    QLabel* first = text(statusText(*pulse_, pulse_->clock().now()), 11, FontWeight::Regular, Ink::secondary, true);
    first->setObjectName(QStringLiteral("feedStatus"));
    status->addWidget(first);
    if (!pulse_->unavailable().isEmpty()) {
        status->addWidget(text(l10n(QStringLiteral("·")), 11, FontWeight::Regular, Ink::secondary));
        QLabel* missing = text(trCount(QStringLiteral("%lld sources unavailable"), pulse_->unavailable().size()), 11,
                               FontWeight::Regular, Ink::warning, true);
        missing->setObjectName(QStringLiteral("feedUnavailable"));
        status->addWidget(missing);
    }
    status->addStretch(1);
    texts->addLayout(status);
    layout->addLayout(texts, 1);
    if (pulse_->canWrite() && pulse_->enabled()) {
        const qreal opacity = ViewEnvironment::of(this).increaseContrast() ? 0.9 : 0.76;
        QPointer<PulseService> pulse = pulse_;
        auto* refresh = new IconButton(QStringLiteral("arrow.clockwise"), Color::ink().opacity(opacity), std::nullopt, 28,
                                       l10n(QStringLiteral("Ask Oru to look again")), [pulse] {
                                           if (pulse) spawn(pulse, pulse->refresh(), "pulse refresh");
                                       });
        refresh->setObjectName(QStringLiteral("feedRefresh"));
        refresh->setEnabled(!pulse_->busy().contains(QStringLiteral("refresh")));
        layout->addWidget(refresh, 0, Qt::AlignTop);
    }
    return header;
}

QWidget* PulseFeedView::makeNotice(const PulseTopic& topic) {
    QPointer<PulseFeedView> self(this);
    std::function<void()> undo;
    if (pulse_->canWrite()) {
        undo = [self, topic] {
            if (!self) return;
            self->undoable_.reset();
            self->scheduleRefresh();
            if (self->pulse_)
                spawn(self->pulse_, self->pulse_->performTopicAction(topic, QStringLiteral("undo")), "pulse undo");
        };
    }
    auto* notice = new CompanionNotice(undoable_ ? undoable_->text : QString(), QStringLiteral("checkmark.circle.fill"), undo,
                                       [self] {
                                           if (!self) return;
                                           self->undoable_.reset();
                                           self->scheduleRefresh();
                                       });
    notice->setObjectName(QStringLiteral("undoNotice"));
    return notice;
}

void PulseFeedView::rebuild() {
    if (!pulse_) return;
    QList<QWidget*> keep;
    for (PulseCard* card : std::as_const(cards_)) keep.append(card);
    Rebuild rebuilding(column_, keep);
    QHash<QString, PulseCard*> previous = std::exchange(cards_, {});
    QPointer<PulseFeedView> self(this);

    column_->addWidget(makeHeader());
    if (pulse_->error()) {
        QWidget* error = symbolText(QStringLiteral("exclamationmark.circle"), *pulse_->error(), 12, FontWeight::Regular,
                                    Ink::warning, true);
        error->setObjectName(QStringLiteral("feedError"));
        column_->addWidget(error);
    }
    const QList<PulseTopic> open = pulse_->openTopics();
    if (!pulse_->enabled()) {
        QLabel* off = text(l10n(QStringLiteral("Oru Pulse is not switched on for this workspace yet.")), 12,
                           FontWeight::Regular, Ink::secondary, true);
        off->setObjectName(QStringLiteral("feedOff"));
        column_->addWidget(off);
    } else if (!pulse_->loaded() && !pulse_->error()) {
        auto* skeleton = new SkeletonRows(3, l10n(QStringLiteral("Loading Oru Pulse…")));
        skeleton->setObjectName(QStringLiteral("feedLoading"));
        column_->addWidget(skeleton);
    } else if (pulse_->loaded() && open.isEmpty()) {
        auto* empty = new EmptyStateCard(
            QStringLiteral("checkmark.seal"), l10n(QStringLiteral("All clear for now")),
            l10n(QStringLiteral("Oru is watching your meetings, promises, replies, leads, overdue work and quiet deals. "
                              "When something shifts it shows up here.")));
        empty->setObjectName(QStringLiteral("feedAllClear"));
        column_->addWidget(empty);
    }

    const QList<PulseSection> sections =
        undoable_ ? sectionsHolding(pulse_->topics(), undoable_->id) : pulse_->sections();
    for (const PulseSection& section : sections) {
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("section-") + section.horizon);
        auto* blockLayout = column(block, 8);
        auto* head = row(6);
        auto* dot = new Plate(3, [now = section.horizon == QLatin1String("now")](const QWidget* w) {
            return now ? Color::warning().resolve(w) : Color::themeAccent().resolve(w);
        });
        dot->setFixedSize(6, 6);
        head->addWidget(dot);
        head->addWidget(capsHeading(section.label()));
        int openCount = 0;
        for (const PulseTopic& topic : section.topics) openCount += topic.isOpen() ? 1 : 0;
        head->addWidget(text(number(openCount), 10, FontWeight::Medium, Ink::secondary));
        head->addStretch(1);
        blockLayout->addLayout(head);
        for (const PulseTopic& topic : section.topics) {
            if (topic.isOpen()) {
                PulseCard* card = previous.take(topic.id);
                if (card) {
                    card->setTopic(topic);
                } else {
                    card = new PulseCard(topic, *pulse_, links_, [self](const PulseTopic& t, const QString& notice) {
                        if (self) self->topicHandled(t, notice);
                    }, false);
                }
                cards_.insert(topic.id, card);
                blockLayout->addWidget(card);
                card->show();
            } else {
                blockLayout->addWidget(makeNotice(topic));
            }
        }
        column_->addWidget(block);
    }
    // Cards whose topics left the list.
    for (PulseCard* card : std::as_const(previous)) card->deleteLater();

    const QList<PulseTopic> handled = pulse_->handledTopics();
    if (!handled.isEmpty()) {
        QWidget* label = showHandled_ ? symbolText(QStringLiteral("eye.slash"), l10n(QStringLiteral("Hide handled")), 12,
                                                   FontWeight::Regular, Ink::secondary)
                                      : symbolText(QStringLiteral("eye"), trCount(QStringLiteral("Show handled · %lld"), handled.size()),
                                                   12, FontWeight::Regular, Ink::secondary);
        PemmoButton* toggle = plainButton(label, [self] {
            if (!self) return;
            self->showHandled_ = !self->showHandled_;
            self->scheduleRefresh();
        }, QStringLiteral("handledToggle"));
        toggle->setMinimumHeight(28);
        column_->addWidget(toggle);
        if (showHandled_) {
            for (const PulseTopic& topic : handled) {
                auto* card = new PulseCard(topic, *pulse_, links_, {}, false);
                card->setObjectName(QStringLiteral("handledCard"));
                auto* dim = new QGraphicsOpacityEffect(card);
                dim->setOpacity(0.75);
                card->setGraphicsEffect(dim);
                column_->addWidget(card);
            }
        }
    }
    if (links_.webURL) {
        if (const std::optional<QUrl> url = links_.webURL(QStringLiteral("/oru-pulse"))) {
            QWidget* label = symbolText(QStringLiteral("rectangle.on.rectangle"), l10n(QStringLiteral("Open Oru Pulse in Pemmo")),
                                        12, FontWeight::Medium, Ink::accent);
            column_->addWidget(plainButton(label, [self, u = *url] {
                if (self && self->links_.openURL) self->links_.openURL(u);
            }, QStringLiteral("feedWebLink")));
        }
    }
    column_->addStretch(1);
    pulseview::restyle(content_);
    rebuilding.restore();
    shown_ = stateKey();
    if (!measurePending_) {
        measurePending_ = true;
        QTimer::singleShot(0, this, [this] {
            measurePending_ = false;
            measure();
        });
    }
}

} // namespace pemmo
