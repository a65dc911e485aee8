#pragma once
// Chooses workspace teammates: to add them to the running Meet (invite mode, which leaves out the
// people already in it and ends with "Add N to the Meet"), or to pick them for a Meet about to
// start (pick mode, which only edits the selection). The members load once when the picker is
// made; the search keeps those whose name, e-mail or job title holds the trimmed query, ignoring
// case. The selection belongs to the presenter: it is handed in and every change goes back out
// through onSelectionChanged.
// Main thread. The load and the add run as tasks tied to the picker; a picker that goes away
// drops their answers.
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>

#include <QCoroTask>

#include "meet/MeetLinks.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace pemmo {

class AccentButton;
class MeetController;
class PemmoButton;

class MeetTeammatePicker final : public QWidget {
    Q_OBJECT

public:
    struct Mode {
        enum class Kind { invite, pick };
        Kind kind = Kind::pick;
        QSet<QString> exclude; // invite: the user ids already in the Meet
        static Mode pick() { return {}; }
        static Mode invite(QSet<QString> exclude) { return Mode{Kind::invite, std::move(exclude)}; }
        friend bool operator==(const Mode&, const Mode&) = default;
    };
    static constexpr QSize kSize{340, 420};

    MeetTeammatePicker(MeetController& controller, QList<MeetTeammate> selected, Mode mode, std::function<void()> onDone,
                       QWidget* parent = nullptr);

    // The teammates shown for a query: in `all`'s order, the excluded left out.
    static QList<MeetTeammate> listed(const QList<MeetTeammate>& all, const QString& query, const Mode& mode);

    std::function<void(const QList<MeetTeammate>&)> onSelectionChanged;
    const QList<MeetTeammate>& selected() const { return selected_; }
    bool loading() const { return loading_; }
    bool sending() const { return sending_; }
    // Gives the picker its members without a request (previews).
    void setTeammates(QList<MeetTeammate> all);
    void toggle(const MeetTeammate& teammate);
    void add();

    QLineEdit* searchField() const { return search_; }
    QLabel* loadingRow() const { return loadingText_; }
    QLabel* emptyText() const { return empty_; }
    PemmoButton* doneButton() const { return done_; }
    AccentButton* addButton() const { return add_; }
    // The rows shown, by teammate id.
    QStringList rowIds() const;
    PemmoButton* row(const QString& id) const;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> runAdd(QList<QString> ids);
    void rebuild();
    void refreshFooter();

    MeetController& controller_;
    QList<MeetTeammate> selected_;
    Mode mode_;
    std::function<void()> onDone_;
    QList<MeetTeammate> all_;
    bool loading_ = true;
    bool sending_ = false;
    QLineEdit* search_;
    QWidget* loadingBox_;
    QLabel* loadingText_;
    QVBoxLayout* rows_;
    QLabel* empty_;
    PemmoButton* done_;
    AccentButton* add_ = nullptr;
};

} // namespace pemmo
