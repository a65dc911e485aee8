#pragma once
// "Your day at a glance": the card that gathers what the user should look at today. A focus
// control (the "Focus" menu, a composer for a titled session, the running session's pill with its
// ring and countdown, and the end card of a session that ran out); the user's own overdue tasks
// with a complete button, a link and a context menu, the "%lld more overdue" link and the
// completion notice with Undo; the next daily actions with a snooze button; the assistant's
// morning brief; links to the promises and the day recap; the error lines of the services.
//
// Contract. The card owns no data: it reads the published state of the companion, the task
// service and the day service on their changed() and calls their operations in tasks it does not
// keep. Its own state is the composer's text and visibility and the id of the task completed from
// this card. Time (the countdown, "overdue") is read from the injected clock, days in the local
// time zone. The blocks below the header are rebuilt only when what they show changed, so the
// day service's tick each second redraws the pill alone.
//
// Threads: main thread only.
#include <QDateTime>
#include <QList>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

#include "glance/DailyAction.h"
#include "glance/DayService.h"
#include "tasks/model/PemmoTask.h"
#include "ui/CompanionCard.h"

class QMenu;
class QToolButton;
class QVBoxLayout;

namespace pemmo {

class Clock;
class ComposerField;
class IconButton;
class TaskService;
class WorkspaceCompanion;

class TodayBriefView final : public CompanionCard {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<void(const QString& taskID)> openTask;
        std::function<void(const QUrl&)> openURL;   // a page of the web application, in the app
        std::function<void(const QString&)> openPage; // a path of the web application
    };
    struct BriefItem {
        QString title;
        QString detail;
        QString url;
        bool operator==(const BriefItem&) const = default;
    };
    struct BriefSection {
        QString title;
        std::vector<BriefItem> items; // the first two
        bool operator==(const BriefSection&) const = default;
    };

    // The user's own open tasks whose due day is before today, in the service's order.
    static std::vector<PemmoTask> overdueTasks(const std::vector<PemmoTask>& tasks, std::optional<QString> userID,
                                               const QDateTime& now);
    // "1 day overdue" or "%lld days overdue".
    static QString overdueLabel(const PemmoTask& task, const QDateTime& now);
    // The first three daily actions that are not completable tasks.
    static QList<DailyAction> nextUp(const QList<DailyAction>& actions);
    // Reason and context, the empty ones left out, joined with " · ".
    static QString actionDetail(const DailyAction& action);
    // The brief's sections but "meetings", two items each.
    static std::vector<BriefSection> briefSections(const JSONValue& brief);
    static QString briefNotice(const JSONValue& brief);
    // Whole seconds left (halves away from zero), 0 below 1.
    static qint64 focusRemaining(const DayService::FocusSession& session, const QDateTime& now);
    // The ring's filled share: the progress, at least 0.02 so a dot shows at the start.
    static double ringFraction(const DayService::FocusSession& session, const QDateTime& now);
    // The length of a finished session in whole minutes, at least 1.
    static int againMinutes(const DayService::FocusSession& session);

    TodayBriefView(WorkspaceCompanion& service, TaskService& tasks, DayService& day, Clock& clock, Callbacks callbacks,
                   QWidget* parent = nullptr);

    // State.
    bool showsFocusComposer() const { return showFocus_; }
    const QString& focusTitle() const { return focusTitle_; }
    const std::optional<QString>& completedHere() const { return completedHere_; }

    // Operations behind the controls (the controls call these; tests and the keyboard may too).
    void refreshAll();
    void openComposer();
    void cancelComposer();
    void startComposedFocus();
    void complete(const PemmoTask& task);
    void snoozeAction(const DailyAction& action);
    // The context menu of an overdue row / an action row (the caller owns it).
    QMenu* overdueMenu(const PemmoTask& task, QWidget* parent = nullptr);
    QMenu* actionMenu(const DailyAction& action, QWidget* parent = nullptr);

    // Parts, for checks and pictures.
    QToolButton* focusMenuButton() const { return focusMenu_; }
    QWidget* focusPill() const { return pill_; }
    ComposerField* composer() const { return composer_; }
    QWidget* body() const { return body_; }
    // Re-reads the services.
    void refresh();

private:
    void rebuildBody(const QDateTime& now);
    QString bodyKey(const QDateTime& now) const;
    void addOverdue(QVBoxLayout* layout, const QDateTime& now);
    void addNextUp(QVBoxLayout* layout);
    void addBrief(QVBoxLayout* layout);
    std::optional<QUrl> actionLink(const DailyAction& action) const;

    WorkspaceCompanion& service_;
    TaskService& tasks_;
    DayService& day_;
    Clock& clock_;
    Callbacks callbacks_;
    QString focusTitle_;
    bool showFocus_ = false;
    std::optional<QString> completedHere_;

    QToolButton* focusMenu_ = nullptr;
    QWidget* pill_ = nullptr;
    QWidget* composerRow_ = nullptr;
    ComposerField* composer_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QString shownKey_;
};

} // namespace pemmo
