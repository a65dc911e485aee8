#pragma once
// The review card of a proposed next step: the step, why the assistant proposes it and its
// parameters; the few fields that matter for the step's action type are editable; the user can ask
// for a revised draft (a preview that changes nothing until taken over), reject the step, or
// approve it behind a confirmation. Every decision carries the revision of the copy the draft was
// made from; when the item's revision changes under the card, the card locks and offers a reload.
//
// Main thread; the service must outlive the card.
#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "pulse/PulseWork.h"

class QVBoxLayout;

namespace pemmo {

class PulseFormField;
class PulseService;
struct PemmoConfirm;

class PulseNativeProposal final : public QWidget {
    Q_OBJECT

public:
    using Draft = QMap<QString, QString>;

    PulseNativeProposal(PulseWork item, PulseService& pulse, std::function<void(const PemmoConfirm&)> confirm,
                        QWidget* parent = nullptr);

    const PulseWork& item() const { return item_; }
    void setItem(const PulseWork& item);

    // ---- The card's rules.
    static JSONValue proposal(const PulseWork& item);
    static QString actionType(const PulseWork& item);
    static QStringList editableKeys(const PulseWork& item);
    static QStringList otherParamKeys(const PulseWork& item);
    static std::optional<QString> recipient(const PulseWork& item);
    static QString approveTitle(const PulseWork& item);
    static QString paramLabel(const QString& key);
    static QString fieldLabel(const QString& key);
    static QString paramValueText(const QString& key, const JSONValue& value, const QDateTime& now);
    // The draft after taking over `preview`: its texts replace the draft's; a key the preview
    // does not carry keeps the draft's text (what the user saw is what an approval sends).
    static Draft revisedDraft(const Draft& draft, const JSONValue& preview, const PulseWork& item);
    // The approval's confirmation for `item` (its `perform` left empty).
    static PemmoConfirm approvalConfirm(const PulseWork& item);

    const Draft& draft() const { return draft_; }
    void setDraftValue(const QString& key, const QString& text);
    const std::optional<PulseWork>& base() const { return base_; }
    const std::optional<JSONValue>& preview() const { return preview_; }
    bool isLocked() const;
    QString instruction() const { return instruction_; }
    void setInstruction(const QString& text);

    // The moves.
    void syncFromItem();
    void previewRevision();
    void useRevision();
    void discardRevision();
    // Shows a revise reply's preview (JSON null shows the card with empty suggestions).
    void applyPreview(const JSONValue& preview);
    void reject();
    void askApproval();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void rebuild();
    QString stateKey() const;

    PulseWork item_;
    QPointer<PulseService> pulse_;
    std::function<void(const PemmoConfirm&)> confirm_;
    Draft draft_;
    std::optional<PulseWork> base_;
    QString instruction_;
    std::optional<JSONValue> preview_;
    QVBoxLayout* layout_;
    QMap<QString, PulseFormField*> fields_;
    PulseFormField* guide_;
    class PemmoButton* previewButton_ = nullptr;
    QString shown_;
    bool refreshPending_ = false;
};

} // namespace pemmo
