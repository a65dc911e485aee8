#pragma once
// The meeting panel's review of a finished meeting: from the moment the user stops a recording it
// tells how the save goes (header, deliverables steps, save-failure notice with Retry save, the
// notetaker card), then what the service made of the meeting (the ready summary), and opens the
// notes, next steps, follow-up e-mail and conversation statistics as pages in place. What it shows
// is decided by the plain functions of ReviewRules.h; this widget only gathers the facts and
// draws them.
//
// It owns no data: it reads the recording coordinator, the meeting companion (its debrief and call
// analysis) and the panel's view model (the open page lives in reviewPage(), so it survives the
// view being recreated), and acts through them. Its only own state is whether the user opened the
// deliverables disclosure and the "Copied" mark of the follow-up page (1.5 s after the last copy).
//
// Hosting: construct it with the panel's view model and HUDPrefs::shared() and put it in the
// section column; it grows to its content (its layout's height for a width) and says contentHeightChanged() when
// its content was rebuilt. It rebuilds only when a fact it draws changed, so the coordinator's
// many changes during a recording cost a comparison.
//
// Threads: main thread only. The coordinator, companion, model and prefs must outlive the view.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "panel/HUDViewModel.h"

class QVBoxLayout;
class QVariantAnimation;

namespace pemmo {

class HUDPrefs;
class PemmoButton;
struct RecordingSummary;
struct ReviewActionItem;

namespace review {
struct ReviewFacts;
struct ReviewTarget;
}

class HUDReviewView final : public QWidget {
    Q_OBJECT

public:
    // Where the facts come from and where the actions go. The panel's constructor wires them to
    // the services; a picture or a benchmark hands in fixed facts.
    struct Source {
        std::function<review::ReviewFacts()> facts;
        std::function<void(std::optional<HUDViewModel::ReviewPage>)> openPage;
        // The meeting's review in the workspace, at a section ("promises", "crm").
        std::function<void(const QString& eventId, const QString& section)> openReview;
        std::function<void()> retryNotetakerLeave;
        std::function<void(const RecordingSummary&)> retrySave;
        std::function<void(const QString& eventId)> reloadDebrief;
        std::function<void(const ReviewActionItem&, bool completed, const QString& eventId)> updateActionItem;
    };

    HUDReviewView(HUDViewModel& model, HUDPrefs& prefs, QWidget* parent = nullptr);
    // Draws `source`'s facts; call refresh() after they changed.
    HUDReviewView(Source source, HUDPrefs& prefs, QWidget* parent = nullptr);
    ~HUDReviewView() override;

    // The page chosen in the model (shown only while its data is there).
    std::optional<HUDViewModel::ReviewPage> reviewPage() const;
    // The page drawn now; absent: the overview.
    std::optional<HUDViewModel::ReviewPage> shownPage() const;
    void openPage(std::optional<HUDViewModel::ReviewPage> page);

    // The gathered facts of the moment.
    review::ReviewFacts facts() const;

    bool deliverablesExpanded() const;
    void setDeliverablesExpanded(bool expanded);
    bool copiedFollowup() const { return copiedFollowup_; }
    void copyFollowup();

    // Finds a shown button by its text or tooltip (checks and the host's tests); null when none.
    PemmoButton* button(const QString& textOrTip) const;
    // Every text shown now, in order (labels and button titles).
    QStringList shownTexts() const;

    // Rebuilds now when a fact changed (the observed objects call it; tests may too).
    void refresh();

    // The height the content takes at `width` (what contentHeightChanged() reports).
    int contentHeight(int width) const;

Q_SIGNALS:
    void contentHeightChanged(int height);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Built;
    void rebuild(bool stepsChanged = false);
    QWidget* buildOverview(const review::ReviewFacts& facts);
    QWidget* buildPage(const review::ReviewFacts& facts, HUDViewModel::ReviewPage page);
    void go(const review::ReviewFacts& facts, const review::ReviewTarget& target);

    void setup();
    // Eases the deliverables card from its old height to its new one and fades in the rows that
    // are new, when the steps' states or the call analysis changed (at once under Reduce Motion).
    void animateSteps(int fromHeight, const QStringList& fadingKeys);
    void stepsFrame(qreal progress);
    int stepsCardHeight() const;

    Source source_;
    HUDPrefs& prefs_;
    QVBoxLayout* layout_;
    QPointer<QWidget> content_;
    std::unique_ptr<Built> built_; // the facts the content was drawn from
    bool showsDeliverables_ = false;
    bool copiedFollowup_ = false;
    int copyGeneration_ = 0;
    // The deliverables card now shown, its rows by key (title, state, detail) and the animation
    // of its row changes.
    QPointer<QWidget> stepsCard_;
    QList<QPair<QString, QPointer<QWidget>>> stepRows_;
    QStringList fadingKeys_;
    int stepsFrom_ = 0;
    int stepsShown_ = 0; // the card's height in the last frame
    QVariantAnimation* stepsAnimation_ = nullptr;
};

} // namespace pemmo
