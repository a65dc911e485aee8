#pragma once
// The Meet window's call screen: the header (title, running time, join code, Invite; the
// connection and presenting chips, the people chip with its waiting badge), the stage card (the
// hosted stage with the last five reactions over it and "Connecting…" while joining) and the
// toolbar row, with a side rail at the trailing edge: a 300 px column from 1040 px on, floating
// over the stage (48 % of the width, at most 300 px) below that.
//
// It keeps only view state: the open rail, the popovers, the teammates picked for an invitation
// and the time of the last clock tick. A guest knocking (the waiting count changing to one or
// more) opens the people rail when no rail is open. What it shows is re-read from each stage
// state (apply), which is cheap when little changed: stages report speaking flags many times a
// second. The meeting tools sit in the status row, the toolbar in the bottom row, the open rail
// (people or captions, made afresh whenever it opens or moves between column and overlay) at the
// trailing edge; the share popover hangs under the join code, the reaction picker over React.
// Main thread; the one-second clock runs on the given clock.
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>

#include "meet/MeetLinks.h"
#include "meet/MeetState.h"
#include "platform/Async.h"

class QLabel;
class QVariantAnimation;

namespace pemmo {

class MeetCallToolbar;
class MeetCallTools;
class MeetCaptionsRail;
class MeetController;
class MeetPeopleRail;
class MeetReactionPicker;
class MeetSharePopover;
class MeetStageView;
class MeetTeammatePicker;
class OruThinking;
class PemmoButton;
class SymbolIcon;

namespace meetui {
class Plate;
}

class MeetCallView final : public QWidget {
    Q_OBJECT

public:
    enum class Rail { people, captions };
    static QString railName(Rail rail);
    static std::optional<Rail> railFromName(const QString& name);

    static constexpr int kCompactBelow = 1040;
    static constexpr int kRailWidth = 300;

    // ---- Decisions.
    static bool isCompact(int width);
    static int floatingRailWidth(int width);
    static qint64 elapsedSeconds(const std::optional<QDateTime>& startedAt, const QDateTime& now);
    // The first word of a reaction's name (leading blanks ignored); a blank name stays as it is.
    static QString reactionName(const QString& name);
    // The last five reactions, in list order.
    static QList<MeetReaction> visibleReactions(const QList<MeetReaction>& reactions);
    static QString connectionText(const MeetState& state);
    static std::optional<QString> presentingText(const MeetState& state);
    // Someone else presents (an absent `me` counts as someone else).
    static bool screenShareDisabled(const MeetState& state);
    static QString notesHelp(const std::optional<MeetNotes>& notes);
    // The More menu's item titles in order, a submenu by its title, no dividers.
    static QStringList moreItems(const MeetState& state, const std::optional<QUrl>& shareURL, bool compact);
    // The eight reactions of the picker and the compact React submenu.
    static const QStringList& reactionEmoji();

    explicit MeetCallView(MeetController& controller, QWidget* parent = nullptr);
    ~MeetCallView() override;

    // Shows a stage state (the engine's on every report).
    void apply(const MeetState& state);

    const std::optional<Rail>& rail() const { return rail_; }
    void setRail(std::optional<Rail> rail);
    // The chip's action: closes `rail` when it was open, else opens it (replacing another).
    void toggleRail(bool wasOpen, Rail rail);
    bool showShare() const { return showShare_; }
    void setShowShare(bool show);
    bool showInvite() const { return picker_ != nullptr; }
    void setShowInvite(bool show);
    bool showReactions() const { return showReactions_; }
    void setShowReactions(bool show);
    const QList<MeetTeammate>& pickedTeammates() const { return picked_; }
    const QDateTime& now() const { return now_; }

    // ---- Parts, for checks.
    QLabel* titleLabel() const { return title_; }
    QLabel* elapsedLabel() const { return elapsed_; }
    PemmoButton* codeButton() const { return codeButton_; }
    PemmoButton* inviteButton() const { return invite_; }
    QLabel* connectionLabel() const { return connection_; }
    QLabel* presentingLabel() const { return presenting_; }
    PemmoButton* peopleChip() const { return peopleChip_; }
    QLabel* peopleCount() const { return peopleCount_; }
    QWidget* waitingBadge() const { return waitingBadge_; }
    QLabel* waitingCount() const { return waitingCount_; }
    QWidget* railColumn() const { return railColumn_; }
    QWidget* floatingRail() const { return railFloat_; }
    QWidget* reactionsStrip() const { return reactions_; }
    // The bubbles shown, in strip order (leaving ones excluded).
    const QList<QWidget*>& reactionBubbles() const { return bubbles_; }
    // How far the rail is open (0 closed … 1 open) and whether it is moving.
    qreal railProgress() const { return railShown_; }
    bool railAnimating() const;
    QWidget* connectingCard() const { return connecting_; }
    MeetStageView* stageView() const { return stage_; }
    MeetTeammatePicker* picker() const { return picker_; }
    QWidget* toolbar() const { return toolbar_; }
    bool compact() const { return compact_; }
    MeetCallTools* tools() const { return tools_; }
    MeetCallToolbar* callToolbar() const { return callToolbar_; }
    // The open rail's view (in the column or the overlay), null with no rail.
    MeetPeopleRail* peopleRail() const { return peopleRail_; }
    MeetCaptionsRail* captionsRail() const { return captionsRail_; }
    MeetSharePopover* sharePopover() const { return share_; }
    MeetReactionPicker* reactionPicker() const { return reactionPicker_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tick();
    void updateElapsed();
    void layoutRail();
    void layoutStage();
    void refreshControllerParts();
    void refreshPeopleChip();
    void rebuildReactions(const QList<MeetReaction>& shown);
    void placeReactions(bool animate, bool reduceMotion);
    void bubbleLeft(QWidget* bubble);
    bool animates() const;
    // What fills the header's tools, the toolbar row and the rail (built once).
    void buildControls(QWidget* toolsPlace);
    void refreshControls(const MeetState& state);
    // Puts the open rail's view where the layout wants it, made afresh when it moved.
    void mountRail();

    MeetController& controller_;
    std::optional<Rail> rail_;
    bool showShare_ = false;
    bool showReactions_ = false;
    QList<MeetTeammate> picked_;
    QDateTime now_;
    CancellationToken clockToken_;
    bool compact_ = false;
    int lastWaiting_ = 0;
    QStringList shownReactionIds_;
    std::optional<QDateTime> startedAt_;
    QString shownCode_;
    QString connectionKey_;

    QLabel* title_;
    QLabel* elapsed_;
    PemmoButton* codeButton_;
    QLabel* codeText_;
    PemmoButton* invite_;
    SymbolIcon* connectionIcon_;
    QLabel* connection_;
    QWidget* presentingChip_;
    QLabel* presenting_;
    PemmoButton* peopleChip_;
    meetui::Plate* peoplePlate_;
    SymbolIcon* peopleIcon_;
    QLabel* peopleCount_;
    QWidget* waitingBadge_;
    QLabel* waitingCount_;
    QWidget* stageRow_;
    QWidget* stageCard_;
    MeetStageView* stage_;
    QWidget* reactions_;
    QList<QWidget*> bubbles_;
    QSize stripSize_;
    QWidget* connecting_;
    OruThinking* thinking_ = nullptr;
    QWidget* railSlot_;
    QWidget* railColumn_;
    QVariantAnimation* railMotion_;
    qreal railShown_ = 0;
    QWidget* railFloat_;
    QWidget* toolbar_;
    QPointer<QWidget> popup_;
    MeetTeammatePicker* picker_ = nullptr;
    MeetCallTools* tools_ = nullptr;
    MeetCallToolbar* callToolbar_ = nullptr;
    MeetPeopleRail* peopleRail_ = nullptr;
    MeetCaptionsRail* captionsRail_ = nullptr;
    // Where the rail's view sits now: 0 none, 1 column, 2 overlay.
    int railHost_ = 0;
    QPointer<QWidget> sharePopup_;
    MeetSharePopover* share_ = nullptr;
    QPointer<QWidget> reactionsPopup_;
    MeetReactionPicker* reactionPicker_ = nullptr;
};

} // namespace pemmo
