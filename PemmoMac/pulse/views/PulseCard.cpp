#include "pulse/views/PulseCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "glance/DayService.h"
#include "pulse/PulseService.h"
#include "pulse/views/PulseViewKit.h"
#include "ui/Chip.h"
#include "ui/ComposerField.h"
#include "ui/IconButton.h"
#include "ui/KitDrawing.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"
#include "ui/LiteralText.h"

namespace pemmo {

using namespace pulseview;

QDateTime pulseSnoozeTarget(const QString& option, const QDateTime& now, const QTimeZone& zone) {
    if (option == QLatin1String("tomorrow")) return DayService::tomorrowMorning(now, zone);
    if (option == QLatin1String("afternoon")) {
        const QDateTime local = now.toTimeZone(zone);
        if (local.time().hour() <= 13) {
            const QDateTime three(local.date(), QTime(15, 0), zone);
            if (three.isValid() && three > now) return three.toUTC();
        }
        return now.addSecs(10800);
    }
    return now.addSecs(3600);
}

namespace {

AdaptiveColor cardAccent() {
    return Color::themeAccent();
}

QString cardStatusLabel(const QString& status) {
    if (status == QLatin1String("snoozed")) return l10n(QStringLiteral("Snoozed"));
    if (status == QLatin1String("done")) return l10n(QStringLiteral("Update cleared"));
    if (status == QLatin1String("dismissed")) return l10n(QStringLiteral("Dismissed"));
    return l10n(QStringLiteral("Resolved"));
}

// Ask and the other moves: one row when it fits the width, else Ask above the other three.
class ActionRow final : public QWidget {
public:
    ActionRow(QWidget* ask, QWidget* trio) : ask_(ask), trio_(trio) {
        ask_->setParent(this);
        trio_->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool isNarrow(int width) const { return width < wideWidth(); }
    QSize sizeHint() const override { return QSize(wideWidth(), rowHeight()); }
    QSize minimumSizeHint() const override {
        return QSize(std::max(ask_->sizeHint().width(), trio_->minimumSizeHint().width()), heightForWidth(0));
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return isNarrow(width) ? ask_->sizeHint().height() + 6 + trio_->sizeHint().height() : rowHeight();
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const QSize ask = ask_->sizeHint();
        const QSize trio = trio_->sizeHint();
        if (isNarrow(width())) {
            ask_->setGeometry(0, 0, ask.width(), ask.height());
            trio_->setGeometry(0, ask.height() + 6, width(), trio.height());
        } else {
            const int h = rowHeight();
            ask_->setGeometry(0, (h - ask.height()) / 2, ask.width(), ask.height());
            trio_->setGeometry(ask.width() + 10, (h - trio.height()) / 2, width() - ask.width() - 10, trio.height());
        }
        setProperty("narrow", isNarrow(width()));
    }

private:
    int wideWidth() const { return ask_->sizeHint().width() + 10 + trio_->sizeHint().width(); }
    int rowHeight() const { return std::max(ask_->sizeHint().height(), trio_->sizeHint().height()); }
    QWidget* ask_;
    QWidget* trio_;
};

QString busyKey(const PulseTopic& topic) {
    return QStringLiteral("act-") + topic.id;
}

} // namespace

PulseCard::PulseCard(PulseTopic topic, PulseService& pulse, PulseLinks links, Handled onHandled, bool isVisible,
                     QWidget* parent)
    : QWidget(parent), topic_(std::move(topic)), pulse_(&pulse), links_(std::move(links)),
      onHandled_(std::move(onHandled)), isVisible_(isVisible),
      reply_(new ComposerField(QString(), {1, 4}, 12, FontWeight::Regular, ComposerField::Chrome::native)) {
    setObjectName(QStringLiteral("pulseCard"));
    body_ = column(this, 8, 11);
    reply_->setObjectName(QStringLiteral("cardReply"));
    reply_->onSubmit = [this] { sendReply(); };
    connect(reply_, &ComposerField::textChanged, this, [this](const QString& text) {
        if (send_) send_->setEnabled(!isBlank(text));
    });
    connect(&pulse, &PulseService::changed, this, &PulseCard::scheduleRefresh);
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, [this] {
        shown_.clear();
        refresh();
    });
    rebuild();
}

PulseCard::~PulseCard() {
    seenToken_.cancel();
    if (reply_ && !reply_->parent()) delete reply_;
}

void PulseCard::setTopic(const PulseTopic& topic) {
    if (topic == topic_) return;
    topic_ = topic;
    refresh();
    restartSeen();
}

void PulseCard::setIsVisible(bool visible) {
    if (visible == isVisible_) return;
    isVisible_ = visible;
    restartSeen();
}

void PulseCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    seenKey_.clear();
    restartSeen();
}

void PulseCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    seenToken_.cancel();
    seenKey_.clear();
}

void PulseCard::restartSeen() {
    if (!isVisible()) return;
    const QString key = topic_.id + u'\x1f' + QString::number(topic_.version) + u'\x1f' + QString::number(isVisible_);
    if (key == seenKey_) return;
    seenKey_ = key;
    seenToken_.cancel();
    seenToken_ = CancellationToken();
    if (topic_.status != QLatin1String("new") || !isVisible_ || !pulse_) return;
    if (!cameInNew_) {
        cameInNew_ = true;
        scheduleRefresh();
    }
    QPointer<PulseCard> self(this);
    const PulseTopic topic = topic_;
    fireAfter(this, pulse_->clock(), std::chrono::seconds(1), seenToken_, [self, topic] {
        if (self && self->pulse_) self->pulse_->markSeen(topic);
    }, "pulse seen delay");
}

void PulseCard::setShowWhy(bool show) {
    showWhy_ = show;
    scheduleRefresh();
}

QString PulseCard::askPrompt() const {
    if (topic_.askPrompt) return *topic_.askPrompt;
    return trText(QStringLiteral("Tell me more about %@"), {topic_.title});
}

void PulseCard::askAbout() {
    if (links_.ask) links_.ask(askPrompt());
}

void PulseCard::sendReply() {
    const QString trimmed = reply_->text().trimmed();
    if (trimmed.isEmpty()) return;
    if (links_.ask) links_.ask(trText(QStringLiteral("About \"%@\": %@"), {topic_.headline, trimmed}));
    reply_->setText(QString());
}

void PulseCard::act(const QString& action, std::optional<QDateTime> until, std::optional<QString> reason,
                    std::optional<QString> notice) {
    if (!pulse_) return;
    if (notice && onHandled_) onHandled_(topic_, *notice);
    if (!pulse_) return;
    spawn(pulse_, pulse_->performTopicAction(topic_, action, until, reason), "pulse topic action");
}

void PulseCard::clearTopic() {
    act(QStringLiteral("done"), std::nullopt, std::nullopt, l10n(QStringLiteral("Update cleared")));
}

void PulseCard::snooze(const QString& option) {
    if (!pulse_) return;
    const QDateTime now = pulse_->clock().now();
    const QDateTime target = pulseSnoozeTarget(option, now);
    act(QStringLiteral("snooze"), target, std::nullopt, snoozedUntilLabel(target, now));
}

void PulseCard::dismiss(const QString& reason) {
    act(QStringLiteral("dismiss"), std::nullopt, reason, l10n(QStringLiteral("Dismissed")));
}

void PulseCard::bringBack() {
    act(QStringLiteral("undo"), std::nullopt, std::nullopt, std::nullopt);
}

QMenu* PulseCard::laterMenu() {
    delete menu_;
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("laterMenu"));
    QPointer<PulseCard> self(this);
    auto item = [&](const QString& title, const QString& option) {
        menu_->addAction(literalText(title), this, [self, option] {
            if (self) self->snooze(option);
        });
    };
    const int hour = pulse_ ? pulse_->clock().now().toLocalTime().time().hour() : 0;
    item(l10n(QStringLiteral("In an hour")), QStringLiteral("hour"));
    item(hour < 14 ? l10n(QStringLiteral("This afternoon")) : l10n(QStringLiteral("In 3 hours")), QStringLiteral("afternoon"));
    item(l10n(QStringLiteral("Tomorrow morning")), QStringLiteral("tomorrow"));
    return menu_;
}

QMenu* PulseCard::notThisMenu() {
    delete menu_;
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("notThisMenu"));
    QPointer<PulseCard> self(this);
    auto item = [&](const QString& title, const QString& reason) {
        menu_->addAction(literalText(title), this, [self, reason] {
            if (self) self->dismiss(reason);
        });
    };
    item(l10n(QStringLiteral("Not relevant")), QStringLiteral("not_relevant"));
    item(l10n(QStringLiteral("Already handled")), QStringLiteral("already_handled"));
    item(l10n(QStringLiteral("Too often, quiet this kind")), QStringLiteral("too_often"));
    if (topic_.entityLabel)
        item(trText(QStringLiteral("Not for %@, for a month"), {*topic_.entityLabel}), QStringLiteral("mute_entity"));
    return menu_;
}

QString PulseCard::stateKey() const {
    const bool canWrite = pulse_ && pulse_->canWrite();
    const bool busy = pulse_ && pulse_->busy().contains(busyKey(topic_));
    return QStringList{topic_.id, topic_.status, topic_.headline, topic_.note, QString::number(topic_.version),
                       QString::number(canWrite), QString::number(busy), QString::number(cameInNew_),
                       QString::number(showWhy_), QString::number(topic_.evidence.size()), topic_.kind, topic_.horizon,
                       topic_.anchorAt ? topic_.anchorAt->toString(Qt::ISODate) : QString()}
        .join(u'\x1f');
}

void PulseCard::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPending_ = false;
        refresh();
    });
}

void PulseCard::refresh() {
    if (!pulse_ || stateKey() == shown_) return;
    rebuild();
}

void PulseCard::rebuild() {
    if (!pulse_) return;
    shown_.clear();
    Rebuild keep(body_, {reply_});
    send_ = nullptr;
    ask_ = trio_ = actions_ = nullptr;
    const bool open = topic_.isOpen();
    const bool canWrite = pulse_->canWrite();
    const bool busy = pulse_->busy().contains(busyKey(topic_));
    const QDateTime now = pulse_->clock().now();
    QPointer<PulseCard> self(this);

    // Header.
    auto* header = row(6);
    auto* kind = new SymbolIcon(topic_.kindSymbol(), 11, FontWeight::Medium);
    kind->setForeground(cardAccent());
    header->addWidget(kind);
    QLabel* kindLabel = text(topic_.kindLabel(), 11, FontWeight::Semibold, Ink::accent);
    header->addWidget(kindLabel);
    if (topic_.status == QLatin1String("new") || (topic_.status == QLatin1String("seen") && cameInNew_)) {
        auto* chip = new Chip(l10n(QStringLiteral("New")), AdaptiveColor::fixed(primary()));
        chip->setObjectName(QStringLiteral("newChip"));
        header->addWidget(chip);
    }
    header->addStretch(1);
    if (topic_.kind.startsWith(QLatin1String("meeting")) && topic_.anchorAt) {
        QLabel* when = text(formatRelativeTime(*topic_.anchorAt, now), 11, FontWeight::Regular, Ink::secondary);
        when->setObjectName(QStringLiteral("meetingTime"));
        header->addWidget(when);
    }
    if (!open) {
        QLabel* status = text(cardStatusLabel(topic_.status), 11, FontWeight::Regular, Ink::secondary);
        status->setObjectName(QStringLiteral("statusLabel"));
        header->addWidget(status);
    }
    if (topic_.openURL && links_.webURL) {
        if (const std::optional<QUrl> url = links_.webURL(*topic_.openURL)) {
            const qreal opacity = ViewEnvironment::of(this).increaseContrast() ? 0.9 : 0.76;
            auto* openIcon = new IconButton(QStringLiteral("arrow.up.right"), Color::ink().opacity(opacity), std::nullopt, 28,
                                            l10n(QStringLiteral("Open in Pemmo")), [self, u = *url] {
                                                if (self && self->links_.openURL) self->links_.openURL(u);
                                            });
            openIcon->setObjectName(QStringLiteral("openInPemmo"));
            header->addWidget(openIcon);
        }
    }
    body_->addLayout(header);

    QLabel* headline = text(topic_.headline, 13, FontWeight::Medium, Ink::primary, true);
    headline->setObjectName(QStringLiteral("cardHeadline"));
    body_->addWidget(headline);
    if (!topic_.note.isEmpty()) body_->addWidget(text(topic_.note, 12, FontWeight::Regular, Ink::secondary, true));

    // What the assistant looked at.
    if (!topic_.evidence.isEmpty()) {
        QWidget* toggleLabel =
            showWhy_ ? symbolText(QStringLiteral("chevron.up"), l10n(QStringLiteral("Hide what I looked at")), 12,
                                  FontWeight::Regular, Ink::secondary)
                     : symbolText(QStringLiteral("chevron.down"),
                                  trCount(QStringLiteral("What I looked at · %lld"), topic_.evidence.size()), 12,
                                  FontWeight::Regular, Ink::secondary);
        PemmoButton* toggle = plainButton(toggleLabel, [self] {
            if (!self) return;
            self->showWhy_ = !self->showWhy_;
            self->scheduleRefresh();
        }, QStringLiteral("evidenceToggle"));
        toggle->setMinimumHeight(28);
        body_->addWidget(toggle);
        if (showWhy_) {
            auto* list = new Plate(0, {}, {});
            list->setObjectName(QStringLiteral("evidenceList"));
            auto* rows = column(list, 5);
            rows->setContentsMargins(8, 0, 0, 0);
            for (const PulseTopic::Evidence& item : topic_.evidence) {
                auto* entry = new QVBoxLayout;
                entry->setSpacing(1);
                std::optional<QUrl> url;
                if (item.url && links_.webURL) url = links_.webURL(*item.url);
                if (url) {
                    entry->addWidget(linkButton(item.label, 12, FontWeight::Medium, Ink::accent, [self, u = *url] {
                        if (self && self->links_.openURL) self->links_.openURL(u);
                    }, QStringLiteral("evidenceLink")));
                } else {
                    QLabel* plain = text(item.label, 12, FontWeight::Medium, Ink::primary, true);
                    plain->setObjectName(QStringLiteral("evidenceText"));
                    entry->addWidget(plain);
                }
                if (item.detail) entry->addWidget(text(*item.detail, 11, FontWeight::Regular, Ink::secondary, true));
                rows->addLayout(entry);
            }
            // The line along the leading edge.
            auto* edge = new QWidget(list);
            edge->setObjectName(QStringLiteral("evidenceEdge"));
            edge->setAttribute(Qt::WA_TransparentForMouseEvents);
            edge->setAutoFillBackground(true);
            QPalette palette = edge->palette();
            palette.setColor(QPalette::Window, ink(this, 0.08));
            edge->setPalette(palette);
            edge->setGeometry(0, 0, 2, 4000);
            body_->addWidget(list);
        }
    }

    // The moves.
    PemmoButton* askButton = softButton(L10n::string(QStringLiteral("Ask Oru")), [self] {
        if (self) self->askAbout();
    }, std::nullopt, QStringLiteral("askOru"));
    askButton->setText(l10n(QStringLiteral("Ask Oru")));
    if (open && canWrite) {
        ask_ = askButton;
        PemmoButton* clear = linkButton(l10n(QStringLiteral("Clear update")), 12, FontWeight::Medium, Ink::accent, [self] {
            if (self) self->clearTopic();
        }, QStringLiteral("clearUpdate"));
        PemmoButton* later = linkButton(l10n(QStringLiteral("Later")), 12, FontWeight::Medium, Ink::primary, {},
                                        QStringLiteral("laterButton"));
        later->action = [self, later] {
            if (self) self->laterMenu()->popup(later->mapToGlobal(QPoint(0, later->height())));
        };
        PemmoButton* notThis = linkButton(l10n(QStringLiteral("Not this")), 12, FontWeight::Medium, Ink::primary, {},
                                          QStringLiteral("notThisButton"));
        notThis->action = [self, notThis] {
            if (self) self->notThisMenu()->popup(notThis->mapToGlobal(QPoint(0, notThis->height())));
        };
        for (PemmoButton* button : {clear, later, notThis}) button->setEnabled(!busy);
        trio_ = rowWidget({clear, later, notThis}, 10, true);
        actions_ = new ActionRow(ask_, trio_);
        actions_->setObjectName(QStringLiteral("actionRow"));
        body_->addWidget(actions_);
    } else {
        auto* handled = row(10);
        handled->addWidget(askButton);
        if (canWrite && topic_.status != QLatin1String("resolved")) {
            PemmoButton* back = softButton(l10n(QStringLiteral("Bring back")), [self] {
                if (self) self->bringBack();
            }, std::nullopt, QStringLiteral("bringBack"));
            back->setEnabled(!busy);
            handled->addWidget(back);
        }
        handled->addStretch(1);
        body_->addLayout(handled);
    }

    if (open) {
        reply_->editor()->setPlaceholderText(
            topic_.nudge ? trText(QStringLiteral("Reply to Oru, e.g. %@"), {*topic_.nudge}) : l10n(QStringLiteral("Reply to Oru…")));
        auto* replyRow = row(2);
        replyRow->addWidget(reply_, 1, Qt::AlignBottom);
        send_ = new IconButton(QStringLiteral("arrow.up"), cardAccent(), std::nullopt, 28, l10n(QStringLiteral("Send to Oru")),
                               [self] {
                                   if (self) self->sendReply();
                               });
        send_->setObjectName(QStringLiteral("sendReply"));
        send_->setEnabled(!isBlank(reply_->text()));
        replyRow->addWidget(send_, 0, Qt::AlignBottom);
        body_->addLayout(replyRow);
        reply_->show();
    }
    pulseview::restyle(this);
    keep.restore();
    shown_ = stateKey();
    update();
}

void PulseCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    const bool open = topic_.isOpen();
    painter.fillPath(path, ink(this, open ? 0.04 : 0.025));
    if (open && topic_.horizon == QLatin1String("now")) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(0, 10, 3, std::max(0, height() - 20)), 2, 2);
        painter.fillPath(bar, Color::warning().resolve(this));
    }
}

} // namespace pemmo
