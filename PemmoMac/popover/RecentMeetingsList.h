#pragma once
// "Recent meetings" under "More from your day": the meetings recorded lately, those whose save
// needs attention first (never cut), then at most five saved ones, in the history's order. Each
// row has its save state, "Retry save" while the recorder still holds the recording's upload, and
// "Review", which opens the meeting's review in the workspace window; a context menu offers the
// same. The list hides itself while the history is empty.
//
// It follows the recorder and its history on their changes and rebuilds its rows only when what
// they show changed. Main thread only; the recorder and the actions outlive it.
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "meetings/RecordingSummary.h"

class QMenu;
class QVBoxLayout;

namespace pemmo {

struct MenuBarActions;
class RecordingCoordinator;

class RecentMeetingsList final : public QWidget {
    Q_OBJECT

public:
    RecentMeetingsList(RecordingCoordinator& recorder, MenuBarActions& actions, QWidget* parent = nullptr);

    // The rows shown, in order.
    const QList<RecordingSummary>& rows() const { return rows_; }
    // A row's widget (object name: the summary's id); null when not shown.
    QWidget* row(const QString& summaryId) const;
    // The row's context menu (the caller owns it).
    QMenu* contextMenu(const RecordingSummary& summary, QWidget* parent = nullptr);
    void refresh();

private:
    void rebuildRows();
    void review(const RecordingSummary& summary);
    bool canRetry(const RecordingSummary& summary) const;

    RecordingCoordinator& recorder_;
    MenuBarActions& actions_;
    QVBoxLayout* rowsLayout_ = nullptr;
    QList<RecordingSummary> rows_;
    std::optional<QString> key_;
};

} // namespace pemmo
