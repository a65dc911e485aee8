#pragma once
// A promise the assistant detected, opened: the evidence quote and, where the workspace allows
// writing work, the review (wording, who promised, due date; add to tasks or dismiss) or, once
// reviewed, a new due date, "fulfilled", and a follow-up draft prepared and copied. The copy
// goes ahead only while the draft and the promise are still the ones the service holds.
//
// The host rebuilds the pane when the item's revision changes. Main thread; the service must
// outlive the pane.
#include <QDateTime>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "pulse/PulseWork.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QVBoxLayout;

namespace pemmo {

class PulseFormField;
class PulseService;

class PulseNativePromise final : public QWidget {
    Q_OBJECT

public:
    PulseNativePromise(PulseWork item, PulseService& pulse, QWidget* parent = nullptr);

    const PulseWork& item() const { return item_; }

    // ---- The pane's rules.
    static QString initialParty(const PulseWork& item);
    static std::optional<QDate> initialDueDay(const PulseWork& item);
    // The parameters and action of the accent button.
    static JSONObject submitParams(const PulseWork& item, const QString& title, const QString& party,
                                   std::optional<QDate> due);
    // Whether the state fetched now still matches the draft shown and the item.
    static bool draftStillCurrent(const JSONValue& state, const JSONValue& shown, const PulseWork& item);
    static QString copiedText(const JSONValue& draft);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QString party() const { return party_; }
    void setParty(const QString& party);
    bool hasDate() const { return hasDate_; }
    void setHasDate(bool on);
    QDate dueDay() const { return dueDay_; }
    void setQuickDate(int days);
    const std::optional<JSONValue>& draft() const { return draft_; }
    const QString& error() const { return error_; }
    bool isBusy() const;

    void loadFromItem();
    void submit();
    void rejectPromise();
    void completePromise();
    void prepareDraft();
    void copyDraft();

    // A prepared draft or a failure text shown as if a request had brought it (previews).
    void showDraft(const JSONValue& draft);
    void showError(const QString& text);

    // Where a copied draft goes (the desktop's clipboard unless a test says otherwise).
    std::function<void(const QString&)> copyText;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void rebuild();
    QString stateKey() const;
    QCoro::Task<void> runPrepare();
    QCoro::Task<void> runCopy(JSONValue shown);
    void runAction(const QString& action, JSONObject params);

    PulseWork item_;
    QPointer<PulseService> pulse_;
    QString title_;
    QString party_;
    bool hasDate_ = false;
    QDate dueDay_;
    std::optional<JSONValue> draft_;
    bool preparing_ = false;
    QString error_;
    QVBoxLayout* layout_;
    PulseFormField* titleField_;
    QString shown_;
    bool refreshPending_ = false;
};

} // namespace pemmo
