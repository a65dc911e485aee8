#pragma once
// One agent work item opened: a back row, its title and meta line, status notes, the run
// summary, the proposal or promise review, the run controls, a box for direction to a running
// agent and the directions given, the run's timeline, its status history, the memories the run
// could use, and a form that keeps a private memory. It sends nothing itself: every action goes
// through the service's work operations. The host scrolls it.
//
// Confirmations go to `ask` when the host gives one (the work list shows them in its overlay),
// else to this pane's own overlay. Main thread; the service must outlive the pane.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "pulse/PulseWork.h"

class QVBoxLayout;

namespace pemmo {

class PemmoButton;
class PulseFormField;
class PulseNativePromise;
class PulseNativeProposal;
class PulseService;
class ComposerField;
struct PemmoConfirm;

class PulseNativeDetail final : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxInstruction = 2000;
    static constexpr int maxMemoryTitle = 120;
    static constexpr int maxMemoryText = 2000;

    PulseNativeDetail(PulseWork item, PulseService& pulse, std::function<void()> openMeeting,
                      std::function<void(const PemmoConfirm&)> ask, QWidget* parent = nullptr);

    const PulseWork& item() const { return item_; }
    // A newer copy of the same item: the pane's state stays, the sections follow it.
    void setItem(const PulseWork& item);

    // ---- The pane's rules.
    static bool sendDisabled(const QString& instruction, bool busy, bool controlQueued);
    static bool saveDisabled(const QString& title, const QString& text, bool busy);
    // A timeline entry whose "ok" reads false.
    static bool stepFailed(const JSONValue& entry);
    // The notice after an action that did not start a new run.
    static QString actNotice(const QString& action, const QString& status);
    static QString directionStatus(const JSONValue& entry, const QString& state);
    static QString controlLabel(const QString& action);

    const QString& notice() const { return notice_; }
    QString instruction() const;
    void setInstruction(const QString& text);
    bool showsMemory() const { return showMemory_; }

    // The moves, as the controls run them.
    void act(const QString& action);
    void confirmStop();
    void sendDirection();
    void savePrivateMemory();
    void toggleMemory();

private:
    bool isBusy() const;
    bool controlQueued() const;
    void routeConfirm(const PemmoConfirm& request);
    void scheduleRefresh();
    void refresh();
    void rebuild();
    QString stateKey() const;
    void updateEnabled();

    PulseWork item_;
    QPointer<PulseService> pulse_;
    std::function<void()> openMeeting_;
    std::function<void(const PemmoConfirm&)> ask_;
    QString notice_;
    bool showMemory_ = false;
    bool historyOpen_ = false;
    bool memoriesOpen_ = false;
    QVBoxLayout* layout_;
    ComposerField* instruction_;
    PulseFormField* memoryTitle_;
    PulseFormField* memoryText_;
    PemmoButton* send_ = nullptr;
    PemmoButton* save_ = nullptr;
    PulseNativePromise* promise_ = nullptr;
    QString promiseRevision_;
    QList<PulseNativeProposal*> proposals_;
    QString shown_;
    PulseWork shownItem_;
    bool refreshPending_ = false;
};

} // namespace pemmo
