#pragma once
// The root view of the floating meeting panel. It always shows the capsule (the activity, its clock
// and status, the chevron); while the panel is open it shows under it one form: the detail of a
// non-meeting activity, the notetaker form while the notetaker is on its way, or the meeting form
// with its banners, section tabs, section content and controls row.
//
// Updating: the widget tree of each form is built once, the first time that form shows, and then
// updated in place whenever the view model, the controller, the activity store, the preferences,
// the stored layout, the coordinator or its live session say changed(): labels are rewritten and
// rows shown or hidden, nothing is made or destroyed for a caption or a clock tick. The clock's
// tick and the capture's sound levels skip the full update: the tick reaches the capsule, the
// levels only its meter. Only a new
// activity rebuilds the activity detail (a card per activity).
//
// Height: after each layout the view's height for the panel width goes to
// HUDController::setContentHeight, which ignores a change of 0.5 pt or less.
//
// What the view decides lives in its static members, so that the rules read and test apart from
// any widget. Main thread only; the view model and the controller outlive the view (the
// controller owns both), and every connection is the view's own.
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QUuid>
#include <QWidget>
#include <optional>

#include "assistant/OruStarter.h"
#include "companion/CompanionActivity.h"
#include "companionviews/CompanionCapsule.h"
#include "foundation/JSONValue.h"
#include "meetings/CaptureMethod.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDViewModel.h"
#include "panelmodel/HUDPrefs.h"
#include "ui/PaintCache.h"

class QLabel;
class QVBoxLayout;

namespace pemmo {

class Clock;
class GlassBackground;
class HUDBanners;
class HUDHeaderControls;
class HUDMeetingStrip;
class HUDNotetakerForm;
class HUDOpacityPopover;
class HUDOptionsMenu;
struct DebriefPreview;
class GlassPlate;
class HUDController;
class HUDSectionContent;
class HUDSectionTabs;
class HUDSurfaceOverlay;
class OruCallMonitor;
class PanelLayoutPreferences;
class PemmoButton;
struct RoomAttendee;

class HUDView final : public QWidget {
    Q_OBJECT

public:
    using PhaseKind = RecordingCoordinator::Phase::Kind;
    using Section = HUDViewModel::Section;

    // The content row of the meeting form.
    enum class Host { assistant, transcript, scroll };
    // The form under the capsule while the panel is open.
    enum class Form { activityDetail, notetaker, meeting };
    // What a tap on the capsule's chevron does.
    enum class CapsuleTap { details, cues, toggle };
    // The controls row's action for a phase.
    enum class ActionSlot { cancelNotetaker, endAndReview, done, none };

    // ---- Rules.
    // 0.82 compact, 1.0 regular, 1.35 large.
    static double textScale(HUDPrefs::Size size);
    // max(round(base × scale), floor), halves away from zero.
    static int textSize(qreal base, qreal floor, HUDPrefs::Size size);
    // The progress value under the goal's decimal index is true, a non-zero number, or a text
    // "true", "1" or "yes" in any letter case.
    static bool isGoalAddressed(const JSONValue::Object& progress, int index);
    static int goalsAddressed(const JSONValue::Object& progress, int goals);
    static bool isReviewPhase(PhaseKind phase);
    static bool isCaptureUnderWay(PhaseKind phase);
    static Host contentHost(Section section, PhaseKind phase);
    static Form form(std::optional<CompanionActivity::Kind> activity, PhaseKind phase, CaptureMethod method);
    // Past the scheduled duration (not at it); never without one.
    static bool overtime(std::optional<qint64> scheduled, qint64 elapsed);
    // Waiting for more than 90 s.
    static bool waitingLong(std::optional<QDateTime> since, QDateTime now);
    static CapsuleTap capsuleTap(bool expanded, bool hasProblem, int cuesWhileCollapsed);
    static bool canReconnect(bool degraded, bool exhausted);
    static bool showsMeetingStrip(bool hasProgress, bool hasGoals, int bookmarks);
    static const QList<Section>& liveTabs();
    static const QList<Section>& reviewTabs();
    // The now tab's count of waiting cues, none at 0.
    static std::optional<int> nowBadge(int waitingCues);
    // The people tab's dot: the live session suggests a speaker or an attendee name.
    static bool peopleDot(int speakerSuggestions, int attendeeSuggestions);
    // The text on screen sharing, which the capture details show.
    static QString screenShareNotice(bool hideFromScreenShare);
    // The assistant section's quick prompts, built once (labels in the language of that moment):
    // over an empty conversation, after a reply while live, and while asking about a screen.
    static const QList<OruStarter>& livePrompts();
    static const QList<OruStarter>& justDiscussedPrompts();
    static const QList<OruStarter>& screenPrompts();

    // ---- Rules of the controls row, the options menu and the notetaker rows.
    // "Open meeting" without a debrief; otherwise by the review page ("View sent email" only for a
    // follow-up whose status is exactly "sent").
    static QString reviewLinkTitle(bool debriefAvailable, std::optional<HUDViewModel::ReviewPage> page,
                                   const std::optional<DebriefPreview>& debrief);
    // Wider than 441 or taller than 341: the size toggle restores.
    static bool sizeToggleLarger(QSizeF stored);
    // The opacity as a whole percentage, halves away from zero.
    static int opacityPercent(double opacity);
    // The options menu's keyboard shortcuts: keys, two spaces, what they do.
    // `captureShortcuts` empty: "Ctrl+Alt+P · Ctrl+Alt+B".
    static QStringList shortcutLines(const QString& assistantShortcut, const QString& captureShortcuts = {});
    // "Seen in the call: …" with the participants that have not left, in order; none without any.
    static std::optional<QString> seenInCall(const NotetakerBot& bot);
    // Where the notetaker stands: sending, or heading into the platform (or "the meeting").
    static QString stageLine(const std::optional<NotetakerBot>& bot, std::optional<MeetingLink::Platform> platform);
    static ActionSlot actionSlot(PhaseKind phase);

    // The facts the capsule's values follow.
    struct CapsuleFacts {
        std::optional<CompanionActivity> activity;
        PhaseKind phase = PhaseKind::idle;
        CaptureMethod method = CaptureMethod::mac;
        bool privateMode = false;
        bool open = false;
        bool compactDock = false;
        bool captionLane = false;
        bool paused = false;
        bool changingCapture = false;
        bool bookmarkFeedback = false;
        std::optional<qint64> scheduledDuration;
        qint64 elapsed = 0;
        std::optional<LiveCaption> caption;
        QColor captionTint;
        JSONValue::Object goalCounts;
        int goalsTotal = 0;
        bool hasBattleCard = false;
        bool hasWhisper = false;
        std::optional<WhisperLane> whisperLane;
        std::optional<PulseState> whisperState;
        std::optional<QString> capsuleStatus;
        float micLevel = 0;
        float meetingLevel = 0;
        int cuesWhileCollapsed = 0;
        std::optional<HUDViewModel::CueFlash> cuePreview;
        int bookmarks = 0;
        std::optional<QString> bookmarkNote;
        bool degraded = false;
        bool reconnectExhausted = false;
        bool hasStatusLine = false;
    };
    // The capsule's values for those facts; the actions are left empty (the view fills them).
    static CompanionCapsule::Inputs capsuleInputs(const CapsuleFacts& facts);

    // What the panel passes to the transcript view besides its live objects.
    struct TranscriptInputs {
        int textSize = 14;
        double panelOpacity = 1;
        bool canBookmark = false; // only while live
        bool canOpenAt = false;   // only after a saved recording
        QString bottomID;
        QString scrollSpace;
        bool operator==(const TranscriptInputs&) const = default;
    };
    static TranscriptInputs transcriptInputs(PhaseKind phase, bool saved, HUDPrefs::Size size, double opacity);

    // ---- The view.
    HUDView(HUDViewModel& model, HUDController& controller, QWidget* parent = nullptr);
    ~HUDView() override;

    HUDViewModel& model() const { return model_; }
    HUDController& controller() const { return controller_; }

    // controller.expanded and not private mode.
    bool isOpen() const;
    bool compactDock() const;
    bool showsCaptionLane() const;
    bool collapsedAttention() const;
    std::optional<Form> currentForm() const;
    std::optional<Host> currentHost() const;
    bool bookmarkFeedback() const { return bookmarkFeedback_; }
    bool showingOpacity() const { return showingOpacity_; }
    void setShowingOpacity(bool showing);
    const QString& question() const { return question_; }
    void setQuestion(const QString& question) { question_ = question; }
    qreal capsuleHeight() const;
    qreal capsuleCornerRadius() const;
    qreal surfaceCornerRadius() const;
    double appliedTextScale() const;
    // The height of the whole content at the panel width.
    qreal measuredHeight() const;
    CapsuleFacts capsuleFacts() const;

    CompanionCapsule* capsule() const { return capsule_; }
    // How many times the capsule's inputs were gathered from everything it shows, for tests.
    int capsuleSyncs() const { return capsuleSyncs_; }
    // How many times the docked outline and the attention mark were drawn anew (not copied), for
    // tests.
    int surfaceDraws() const;
    GlassPlate* capsulePlate() const { return capsulePlate_; }
    HUDSectionTabs* sectionTabs() const { return tabs_; }
    HUDSectionContent* sectionContent() const { return content_; }
    // The place above the form where a live assistant call shows its capsule; hidden and empty
    // until that capsule is put in (setOruCallCapsule).
    QWidget* oruCallSlot() const { return oruCallSlot_; }
    // Puts the assistant call's capsule in its place (taken over); null empties the place.
    void setOruCallCapsule(QWidget* capsule);
    QWidget* activityDetail() const { return activityDetail_; }
    QWidget* notetakerForm() const { return notetakerForm_; }
    QWidget* meetingForm() const { return meetingForm_; }
    HUDBanners* banners() const { return banners_; }
    HUDMeetingStrip* meetingStrip() const { return strip_; }
    HUDNotetakerForm* notetakerStatus() const { return notetakerStatus_; }
    // The controls row of the form on show (none while no form with one shows).
    HUDHeaderControls* headerControls() const;
    // The opacity popover, once it was first shown.
    HUDOpacityPopover* opacityPopover() const { return opacityPopover_; }
    // The options menu as the options button opens it (the caller owns it).
    HUDOptionsMenu* makeOptionsMenu(QWidget* parent = nullptr);

    // ---- Actions (the capsule's, the banners', the tabs').
    void capsuleTapped();
    void togglePause();
    void openAssistant();
    void reconnect();
    void selectSection(Section section);
    void showCaptureDetails();
    // Names a transcript speaker after a known attendee; nothing for one without a name.
    void assignSpeaker(const QString& speakerKey, const RoomAttendee& attendee);
    // Adds the typed name to the roster and names the speaker after the entry.
    void nameSpeaker(const QString& speakerKey, const QString& name);
    void unassignSpeaker(const QString& speakerKey);
    // Makes the item the active cue and shows it on the Now tab, opening the panel.
    void openInboxItem(const QString& id);
    // The review link: the review page while a debrief is available, else the meeting's page.
    void openReviewLink();
    void openOptionsMenu();
    // Re-reads everything it shows; runs on every changed() of what it observes.
    void sync();

Q_SIGNALS:
    // After every sync that changed what the view decides (form, host, section, open).
    void updated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildMeetingForm();
    void buildNotetakerForm();
    QWidget* buildControlsRow(HUDHeaderControls** controls);
    void rebuildActivityDetail();
    QWidget* makeActivityDetail();
    QWidget* makeOruCallCapsule();
    void syncCapsule();
    // The activity store moved: only the capsule when just the activity's clock moved.
    void activityChanged();
    void elapsedChanged();
    void installCaptionLane();
    void syncSurface();
    void syncOpenGroup();
    void syncMeetingForm();
    void syncNotetakerForm();
    void syncControls(HUDHeaderControls* controls);
    void syncOpacityPopover();
    void reportHeight();
    void startBookmarkFeedback();
    OruCallMonitor& oruCall() const;

    HUDViewModel& model_;
    HUDController& controller_;
    HUDPrefs& prefs_;
    Clock& clock_;

    QString question_;
    bool bookmarkFeedback_ = false;
    int bookmarkResets_ = 0;
    bool showingOpacity_ = false;

    QVBoxLayout* root_ = nullptr;
    GlassBackground* glass_ = nullptr;
    HUDSurfaceOverlay* overlay_ = nullptr;
    CompanionCapsule* capsule_ = nullptr;
    int capsuleSyncs_ = 0;
    GlassPlate* capsulePlate_ = nullptr;
    QWidget* openGroup_ = nullptr;
    QVBoxLayout* openLayout_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* oruCallSlot_ = nullptr;
    QPointer<QWidget> activityDetail_;
    std::optional<CompanionActivity> detailActivity_;
    QWidget* notetakerForm_ = nullptr;
    HUDNotetakerForm* notetakerStatus_ = nullptr;
    HUDHeaderControls* notetakerControls_ = nullptr;
    QWidget* meetingForm_ = nullptr;
    HUDBanners* banners_ = nullptr;
    QWidget* tabsRow_ = nullptr;
    HUDSectionTabs* tabs_ = nullptr;
    HUDMeetingStrip* strip_ = nullptr;
    HUDSectionContent* content_ = nullptr;
    HUDHeaderControls* meetingControls_ = nullptr;
    HUDOpacityPopover* opacityPopover_ = nullptr;

    // What the last sync decided, to act only on what moved.
    bool openSeen_ = false;
    bool dockSeen_ = false;
    std::optional<Form> formSeen_;
    Section sectionSeen_ = Section::now;
    QUuid bookmarkFlashSeen_;
    HUDPrefs::Size sizeSeen_ = HUDPrefs::Size::regular;
    bool syncing_ = false;
    // The activity last seen, its clock left out.
    std::optional<CompanionActivity> activitySeen_;
    // The docked outline as last drawn (by the camera housing's width).
    PaintCache<qreal> dockPicture_;
};

} // namespace pemmo
