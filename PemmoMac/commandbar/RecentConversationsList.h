#pragma once
// The assistant bar's list of past conversations, shown in place of the bar's content: a header
// with Close, a search field, the starred conversations, the others, an empty text, "Load more"
// and the status line of the history operations (a widget the bar hands in).
//
// The list owns no data. Rows come from the companion (matchingConversations for the filter) and
// every change is one of the companion's operations; the list redraws its rows on each change the
// companion publishes. The filter, the row being renamed and the rename text are the bar's view
// state (ViewState), which outlives the list, so the bar can close and reopen it.
//
// Renaming: one row at a time. Return or Save commits, unless a history job runs: the companion
// would drop the rename, so the editor stays open with its text and nothing is sent. Escape or
// Cancel leaves without a request; the field keeps Escape from the bar.
//
// Main thread only. The companion and the bar's interface state outlive the list.
#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "companion/CompanionRow.h"

class QLineEdit;
class QVBoxLayout;

namespace pemmo {

class PemmoButton;
class QuickCompanionUI;
class WorkspaceCompanion;
struct PemmoConfirm;

namespace recentconversations {

// What a row shows, computed from its data and the time now.
struct RowTexts {
    QString title;                   // "New Conversation" (looked up) for a missing or empty title
    std::optional<QString> subtitle; // the relative time, " · " and the widget's label
    QString favouriteLabel;          // "Add to favorites" / "Remove from favorites"
};
RowTexts rowTexts(const CompanionRow& row, const QDateTime& now);
// The rename field's starting text: the title when it is a string, else "".
QString renameStart(const CompanionRow& row);
// The empty-state text, or none while rows are shown or a history job runs.
std::optional<QString> emptyText(bool hasRows, bool historyBusy, const QString& filter);
// The confirmation of deleting `row`, whose `perform` runs `remove`.
PemmoConfirm deleteConfirmation(const CompanionRow& row, std::function<void()> remove);

} // namespace recentconversations

class RecentConversationsList final : public QWidget {
    Q_OBJECT

public:
    struct ViewState {
        QString filter;
        std::optional<CompanionRow> renaming;
        QString renameTitle;
    };

    RecentConversationsList(WorkspaceCompanion& service, QuickCompanionUI& ui, ViewState& state, QWidget* status,
                            QWidget* parent = nullptr);
    ~RecentConversationsList() override;

    // After a row opened its conversation and closed the list: the bar focuses its composer.
    std::function<void()> onOpened;
    // A rename that ends (saved or cancelled) hands the keyboard on before its field goes, so the
    // focus neither falls to the list's last row (scrolling the history to its end) nor is lost:
    // the bar gives it to its composer.
    std::function<void()> onRenameEnded;
    // The time rows measure their age against; the system's when unset.
    void setNow(std::function<QDateTime()> clock);

    // ---- Actions (the controls call these).
    void open(const CompanionRow& row);
    void toggleFavorite(const CompanionRow& row);
    void startRename(const CompanionRow& row);
    // False when the rename was held back because a history job runs.
    bool commitRename();
    void cancelRename();
    void askDelete(const CompanionRow& row);
    void loadMore();
    void setFilter(const QString& filter);

    // ---- Read by tests and the gallery.
    QLineEdit* searchField() const { return search_; }
    QLineEdit* renameField() const;
    QWidget* rowFor(const QString& id) const;
    QStringList visibleCaptions() const;
    // Row ids in the order shown.
    QStringList shownIDs() const;
    std::optional<QString> shownEmptyText() const;
    bool showsLoadMore() const;
    bool showsClearButton() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    // Redraws the rows; unless forced, only when what they show has changed (the companion
    // announces every change of the conversation, an answer's text included).
    void rebuildRows(bool force = true);
    // Closes the rename editor, handing the keyboard on first when the editor had it.
    void endRename();
    QWidget* buildHeader();
    QWidget* buildSearch();
    QWidget* buildRow(const CompanionRow& row);
    QWidget* caption(const QString& text, int top);

    WorkspaceCompanion& service_;
    QuickCompanionUI& ui_;
    ViewState& state_;
    QLineEdit* search_ = nullptr;
    QWidget* clear_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    bool rebuilding_ = false;
    std::vector<CompanionRow> shownRows_;
    QString shownKey_;
    std::function<QDateTime()> now_;
};

} // namespace pemmo
