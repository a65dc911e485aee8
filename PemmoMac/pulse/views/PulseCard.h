#pragma once
// One topic of the assistant's feed as a card: why it matters, what the assistant looked at, and
// the user's moves on it (ask, reply, open, clear, snooze, dismiss, bring back). The card holds
// three pieces of state (the evidence list open, the reply being typed, whether the topic was
// "new" while the card showed it) and no data of its own: every change goes through the service,
// everything else through the host's closures.
//
// Seen marking: while the topic is "new" and the host finds the card at least half visible, the
// card waits one second on the service's clock and then marks the topic seen. A change of the
// topic's id or version, of the visibility, or the card leaving the screen cancels the wait.
//
// Main thread. The service must outlive the card; actions are tasks the card owns.
#include <QDateTime>
#include <QPointer>
#include <QTimeZone>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/Async.h"
#include "pulse/PulseTopic.h"

class QMenu;
class QVBoxLayout;

namespace pemmo {

class ComposerField;
class IconButton;
class PulseService;

// The closures a host hands the feed's views.
struct PulseLinks {
    std::function<void(const QUrl&)> openURL;
    std::function<void(const QString&)> ask;
    // A service link turned into a web-application URL; none for a link it refuses (shown as text).
    std::function<std::optional<QUrl>(const QString&)> webURL;
};

// When a snooze option ("hour", "afternoon", "tomorrow") chosen at `now` ends. Unknown options
// count as "hour".
QDateTime pulseSnoozeTarget(const QString& option, const QDateTime& now,
                            const QTimeZone& zone = QTimeZone::systemTimeZone());

class PulseCard final : public QWidget {
    Q_OBJECT

public:
    using Handled = std::function<void(const PulseTopic& topic, const QString& notice)>;

    PulseCard(PulseTopic topic, PulseService& pulse, PulseLinks links, Handled onHandled, bool isVisible,
              QWidget* parent = nullptr);
    ~PulseCard() override;

    const PulseTopic& topic() const { return topic_; }
    // A newer copy of the same topic (or the visibility the host measured).
    void setTopic(const PulseTopic& topic);
    void setIsVisible(bool visible);
    bool isVisibleInFeed() const { return isVisible_; }
    bool cameInNew() const { return cameInNew_; }
    bool showsWhy() const { return showWhy_; }
    void setShowWhy(bool show);

    // The user's moves, as the controls run them.
    void askAbout();
    void sendReply();
    void clearTopic();
    void snooze(const QString& option);
    void dismiss(const QString& reason);
    void bringBack();
    // The menus as they are built when opened (their items read the time then).
    QMenu* laterMenu();
    QMenu* notThisMenu();
    // The prompt "Ask Oru" sends.
    QString askPrompt() const;

    ComposerField* replyField() const { return reply_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString stateKey() const;
    // Rebuilds on the next turn of the event loop (never inside the click that asked for it).
    void scheduleRefresh();
    void refresh();
    void rebuild();
    void restartSeen();
    void act(const QString& action, std::optional<QDateTime> until, std::optional<QString> reason,
             std::optional<QString> notice);

    PulseTopic topic_;
    QPointer<PulseService> pulse_;
    PulseLinks links_;
    Handled onHandled_;
    bool isVisible_;
    bool showWhy_ = false;
    bool cameInNew_ = false;
    QString shown_;
    bool refreshPending_ = false;
    QString seenKey_;
    CancellationToken seenToken_;
    QVBoxLayout* body_;
    ComposerField* reply_;
    IconButton* send_ = nullptr;
    QWidget* ask_ = nullptr;
    QWidget* trio_ = nullptr;
    QWidget* actions_ = nullptr;
    QMenu* menu_ = nullptr;
};

} // namespace pemmo
