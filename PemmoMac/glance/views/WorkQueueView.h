#pragma once
// The work queue: the reply signals (symbol, label, headline, suggested action; Done, Snooze on
// reply rows, open the item's page) and the cadence steps (channel, contact, subject; Complete,
// Call when the contact has a phone). A row whose action is in flight is disabled; the last
// failure shows above the rows; while nothing has loaded a placeholder stands in, and an empty
// queue shows an empty card. It follows the glance service's changes.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace pemmo {

class GlanceService;
class GlanceText;

struct WorkSignal;
struct WorkStep;

class WorkQueueView final : public QWidget {
    Q_OBJECT

public:
    using OpenPath = std::function<void(const QString& path)>;
    using Call = std::function<void(const QString& phone, const std::optional<QString>& contactName)>;

    WorkQueueView(GlanceService& glance, OpenPath openPath, Call onCall, QWidget* parent = nullptr);

    enum class Content { Loading, Empty, Rows };
    Content content() const { return content_; }
    // The row widgets, named after their ids, each with its buttons named "done", "snooze",
    // "open", "complete", "call".
    QList<QWidget*> rows() const;
    // The failure line (null when there is none).
    GlanceText* errorLabel() const { return error_; }

    // Rebuilds from the service now (changes are otherwise applied on the next event-loop turn,
    // so that a button's own press never deletes it).
    void rebuild();

private:
    void scheduleRebuild();
    QWidget* signalRow(const WorkSignal& signal, bool busy);
    QWidget* stepRow(const WorkStep& step, bool busy);

    QPointer<GlanceService> glance_;
    OpenPath openPath_;
    Call onCall_;
    QVBoxLayout* stack_;
    QWidget* body_ = nullptr;
    GlanceText* error_ = nullptr;
    Content content_ = Content::Loading;
    bool rebuildPending_ = false;
};

} // namespace pemmo
