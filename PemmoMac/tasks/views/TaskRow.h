#pragma once
// One task in the list: the check control (ticks or unticks the task; the confetti plays over it
// while the row bursts), the title with its due, priority and source marks, and a context menu
// (complete or reopen when the task may be changed, open, open in Pemmo). A celebrating row shows
// its task done at once; a busy one cannot be ticked. Rows are reused for the same task: set()
// replaces what they show.
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QWidget>
#include <functional>

#include "tasks/model/PemmoTask.h"
#include "ui/ViewEnvironment.h"

class QLabel;
class QMenu;

namespace pemmo {

class ConfettiBurst;
class PemmoButton;
class SymbolIcon;

class TaskRow final : public QWidget {
    Q_OBJECT

public:
    TaskRow(PemmoTask task, bool busy, bool celebrating, bool burst, std::function<void()> onComplete,
            std::function<void()> onOpen, std::function<void()> onOpenInPemmo, QWidget* parent = nullptr);

    // Shows `task` in these states (rebuilds only what changed).
    void set(const PemmoTask& task, bool busy, bool celebrating, bool burst);

    const PemmoTask& task() const { return task_; }
    bool isBusy() const { return busy_; }
    bool isCelebrating() const { return celebrating_; }
    bool isBursting() const { return burst_ != nullptr; }
    bool isHovered() const { return hovered_; }
    PemmoButton* checkButton() const { return check_; }
    PemmoButton* infoButton() const { return info_; }
    // The meta line's due text (empty when the task has no readable due day).
    QString dueText() const;
    bool showsPriorityFlag() const;
    bool showsDone() const;

    // The context menu's items, in order (as the pointer's menu shows them).
    void fillContextMenu(QMenu& menu);

    // The due text of `task` and whether it reads as overdue, at `now`.
    struct Due {
        QString text;
        bool overdue = false;
    };
    static std::optional<Due> dueLabel(const PemmoTask& task, const QDateTime& now,
                                       const QTimeZone& zone = QTimeZone::systemTimeZone());
    // The height of a row for `task` at `width` (the vertical padding follows the density).
    static int heightFor(const PemmoTask& task, int width, ReadingDensity density, const QWidget* context);

    // The clock the due texts read (tests fix it).
    static void setNowForTesting(std::optional<QDateTime> now);
    static QDateTime now();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeBurst();

    PemmoTask task_;
    bool busy_;
    bool celebrating_;
    bool burstWanted_;
    std::function<void()> onComplete_;
    std::function<void()> onOpen_;
    std::function<void()> onOpenInPemmo_;
    bool hovered_ = false;
    PemmoButton* check_ = nullptr;
    SymbolIcon* checkIcon_ = nullptr;
    PemmoButton* info_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* due_ = nullptr;
    QWidget* flag_ = nullptr;
    ConfettiBurst* burst_ = nullptr;
};

} // namespace pemmo
