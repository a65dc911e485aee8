#pragma once
// The feed's own screen, "Oru Pulse": a header (orb, headline, status line, refresh), the open
// topics by horizon as cards, the handled ones on request, and a link to the feed in the web
// application. Around the cards it keeps three things of its own:
//   - where each card sits in the scrolling viewport (re-measured on every scroll, resize and
//     layout), so that a card knows whether it is at least half visible;
//   - the topic the user has just handled, shown in its place as a one-line notice with Undo for
//     8 seconds (on the service's clock); a second handled topic replaces the first at once;
//   - on coming on screen it loads the feed and then clears the service's fresh set (again when
//     the service's loaded flag changes while shown), so the "new" badge elsewhere goes away.
// Everything else is read from the service and every change goes back through it.
//
// Main thread. The service must outlive the view; the load task is cancelled on hide.
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QWidget>
#include <optional>

#include "platform/Async.h"
#include "pulse/views/PulseCard.h"

class QScrollArea;
class QVBoxLayout;

namespace pemmo {

class PulseService;

// Whether a card whose frame in the viewport is `frame` counts as visible in a viewport
// `viewportHeight` high: at least half of the card, or of the viewport for a card taller than it.
bool pulseCardIsVisible(const QRectF& frame, qreal viewportHeight);

class PulseFeedView final : public QWidget {
    Q_OBJECT

public:
    PulseFeedView(PulseService& pulse, PulseLinks links, QWidget* parent = nullptr);
    ~PulseFeedView() override;

    // The header's sentence and the status line's first part.
    static QString headlineText(const PulseService& pulse);
    static QString statusText(const PulseService& pulse, const QDateTime& now);
    // The sections while `held` (a topic just handled) keeps its place: open topics and the held
    // one by horizon, a horizon none of the four counting as "later", as the service's own do.
    static QList<PulseSection> sectionsHolding(const QList<PulseTopic>& topics, const QString& held);

    // The held topic and its notice text, while the undo window is open.
    struct Held {
        QString id;
        QString text;
    };
    const std::optional<Held>& undoable() const { return undoable_; }
    bool showsHandled() const { return showHandled_; }
    // The open cards now shown, by topic id.
    PulseCard* card(const QString& id) const { return cards_.value(id); }
    QScrollArea* scrollArea() const { return scroll_; }

    // What a card reports when the user cleared, snoozed or dismissed its topic.
    void topicHandled(const PulseTopic& topic, const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString stateKey() const;
    void scheduleRefresh();
    void refresh();
    void rebuild();
    void measure();
    QCoro::Task<void> appear(CancellationToken token);
    QWidget* makeHeader();
    QWidget* makeNotice(const PulseTopic& topic);

    QPointer<PulseService> pulse_;
    PulseLinks links_;
    QScrollArea* scroll_;
    QWidget* content_;
    QVBoxLayout* column_;
    QHash<QString, PulseCard*> cards_;
    bool showHandled_ = false;
    std::optional<Held> undoable_;
    QUuid undoToken_ = QUuid::createUuid();
    bool loadedSeen_ = false;
    bool refreshPending_ = false;
    bool measurePending_ = false;
    QString shown_;
    CancellationToken appearToken_;
};

} // namespace pemmo
