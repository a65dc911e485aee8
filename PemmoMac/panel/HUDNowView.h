#pragma once
// The meeting panel's Now tab: a failed start with its way out, or, in order, the detail switch,
// the topic, and either one card at a time (focused) or every section (all insights): the cue on
// show and the cues waiting, facts seen on screen, suggested moves, commitments, CRM updates,
// themes held back, notes and catch-up, goals, steering with the backup signal, and the ready
// card when there is nothing else. What it decides comes from NowTabRules.h.
//
// Updating: the model changes on every partial line and capture level, so the tab never rebuilds
// wholesale. Each sync gathers the facts (Facts), and every part of the column, and every card of
// a list (keyed by its id), carries a key made of just the inputs it draws: a part is rebuilt only
// when its key moved, the others stay as they are, so an undo bar keeps draining, a fade is not
// restarted and a field being typed in keeps its focus.
//
// Its own state is three short-lived marks: the id just copied (1.5 s), the steer just sent (6 s),
// and the focus of the focused level. The marks' timers run on the model's clock and compare
// before they clear, so a newer mark is never cleared by an older timer.
//
// The card in focus (the cue on show, or the move or commitment the focused level shows) is told
// to the host each time another one comes in, or the column is drawn anew: its actions are at its
// foot, and the host scrolls it into sight whole (cardShown).
//
// Main thread only; the model and the preferences outlive the view.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <utility>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "capture/ScreenFacts.h"
#include "live/CrmUpdate.h"
#include "live/LiveSessionTypes.h"
#include "panel/HUDViewModel.h"
#include "panelmodel/HUDPrefs.h"

namespace pemmo {

class PemmoButton;
enum class SettingsPage;
class ComposerField;
class NowColumn;

class HUDNowView final : public QWidget {
    Q_OBJECT

public:
    using PhaseKind = RecordingCoordinator::Phase::Kind;

    // Everything the tab draws, read once per sync.
    struct Facts {
        PhaseKind phase = PhaseKind::idle;
        QString failureMessage;
        RecordingCoordinator::StartFailure startFailure = RecordingCoordinator::StartFailure::other;
        bool canOfferNotetaker = false;
        HUDPrefs::Detail detail = HUDPrefs::Detail::focused;
        HUDPrefs::Size size = HUDPrefs::Size::regular;
        bool increaseContrast = false;
        std::optional<QString> topic;
        bool screenWatching = false;
        std::optional<QString> screenTitle;
        std::optional<ScreenFrame> currentScreen;
        bool battleCardsAutoMuted = false;
        std::optional<HUDInbox::Item> active;
        QList<HUDInbox::Item> waiting;
        QList<std::pair<QString, QString>> cueUndo; // pending cue dismissals: id, title
        QList<std::pair<QString, QString>> undo;    // every pending dismissal: id, title
        std::vector<ScreenFact> facts;
        std::vector<ScreenFrame> frames;
        bool factsHidden = false;
        QList<Suggestion> moves;
        QList<Suggestion> visibleMoves;
        QList<Commitment> commitments;
        QList<Commitment> visibleCommitments;
        std::map<QString, QString> claims; // move id → who has it
        bool hasViewer = false;
        qsizetype confirmedCount = 0;
        QList<CrmUpdate> crmUpdates;
        QHash<QString, RecordingCoordinator::CrmUpdateState> crmStates;
        JSONValue deal;
        bool canApplyCrm = false;
        QList<Tuning> tunings;
        std::optional<QString> summary;
        std::optional<LiveCatchUp> catchUp;
        QString countsText;
        bool liveIsHost = false;
        bool flareRecent = false;
        QStringList goals;
        JSONValue::Object progress;
        QString steerDraft;

        bool operator==(const Facts&) const = default;
    };
    static Facts gather(HUDViewModel& model, const HUDPrefs& prefs, bool increaseContrast);

    static constexpr std::chrono::milliseconds kCopiedFor{1'500};
    static constexpr std::chrono::seconds kSteeredFor{6};
    static constexpr std::chrono::seconds kUndoDrain{6};

    explicit HUDNowView(HUDViewModel& model, QWidget* parent = nullptr);
    HUDNowView(HUDViewModel& model, HUDPrefs& prefs, QWidget* parent = nullptr);
    ~HUDNowView() override;

    // A picture or a benchmark may change the gathered facts before they are drawn.
    void setFactsAdjuster(std::function<void(Facts&)> adjust);
    const Facts& facts() const;

    // ---- View states.
    const std::optional<QString>& copiedId() const { return copiedId_; }
    const std::optional<QString>& steered() const { return steered_; }
    const std::optional<QString>& focusedID() const { return focusedID_; }

    // ---- The tab's operations.
    void sendNotetakerInstead();
    void dismissStartFailure();
    void openPrivacySettings();
    SettingsPage privacyPage() const;
    void retryStart();
    void askAboutScreen(const ScreenFrame& frame);
    void copyText(const QString& text, const QString& id);
    void setDetail(HUDPrefs::Detail detail);
    void turnBattleCardsOn();
    // The cues.
    void focusBannerCue(const QString& itemId);
    void openWaitingCue(const QString& itemId);
    void deferCue();
    void dismissCue();
    void acknowledgeCue();
    void turnBattleCardsOff();
    void fewerLikeThis(const Nudge& nudge);
    void copyNoticeScript(const RecordingNotice& notice);
    // Facts, moves and commitments.
    void setFactsHidden(bool hidden);
    void copyFact(const ScreenFact& fact);
    void sendMoveAction(const Suggestion& move, const QString& action);
    void confirmCommitment(const Commitment& commitment);
    // Notes, catch-up and CRM.
    void closeCatchUp();
    void requestCatchUp();
    void skipCrmUpdate(const CrmUpdate& update);
    void applyCrmUpdate(const CrmUpdate& update);
    // Holding back, steering and backup.
    void removeTuning(const Tuning& tuning);
    // Sends the trimmed draft as a directive and confirms it, only when a socket takes it: while
    // the session reconnects the draft stays and nothing is confirmed.
    void sendSteer();
    void sendBackupSignal();
    // Shows "Oru will focus on: …" for 6 s (sendSteer calls it once the directive has left).
    void confirmSteer(const QString& text);

    // ---- Reading what shows (tests, pictures).
    // The names of the column's parts, in order ("switch", "topic", "cue", "moves", …).
    QStringList partNames() const;
    QWidget* part(const QString& name) const;
    // A shown button by its text or tooltip; null when none.
    PemmoButton* button(const QString& textOrTip) const;
    // Every text shown now, in order (labels, buttons' texts and tooltips).
    QStringList shownTexts() const;
    ComposerField* steerField() const;
    // Widgets built since the view was made (the benchmark counts rebuilds with it).
    int builtParts() const { return builtParts_; }

    // Gathers the facts and brings the column in line with them.
    void refresh();

    // The card in focus now: its focus id ("cue:…", "move:…", "commitment:…") and its widget (null
    // for the moment a change of look draws it again).
    std::optional<std::pair<QString, QWidget*>> cardInFocus() const;

Q_SIGNALS:
    // Another card came into focus, or the column was drawn anew (a change of look), which loses
    // the scroll's place; an update of the card in place says nothing.
    void cardShown(QWidget* card);

protected:
    void changeEvent(QEvent* event) override;

public:
    // One part of the column (defined with the column, in HUDNowViewParts.h).
    struct Entry;

private:
    friend class NowColumn;
    void setup();
    void scheduleRefresh();
    QList<Entry> topEntries();
    // The parts; each returns the entry or entries it adds.
    void addFailureBanner(QList<Entry>& out);
    void addSwitch(QList<Entry>& out);
    void addTopic(QList<Entry>& out);
    void addFocusArea(QList<Entry>& out);
    void addSections(QList<Entry>& out);
    void addUndoRows(QList<Entry>& out, const QList<std::pair<QString, QString>>& rows, const QString& prefix);
    void addSteering(QList<Entry>& out);
    Entry cueCardEntry(const HUDInbox::Item& item);
    Entry bannerEntry(const HUDInbox::Item& item);
    Entry waitingEntry();
    Entry readyEntry();
    Entry factsEntry();
    Entry hiddenFactsEntry();
    Entry goalsEntry();
    Entry movesEntry();
    Entry commitmentsEntry();
    Entry moveCardEntry(const Suggestion& move, const QString& name);
    Entry commitmentCardEntry(const Commitment& commitment, const QString& name);
    Entry undoEntry(const QString& id, const QString& title, const QString& name);
    Entry crmEntry();
    Entry notesEntry();
    Entry holdingBackEntry();
    Entry battleCardsOffEntry();

    // Widget makers.
    QWidget* makeCueCard(const HUDInbox::Item& item);
    QWidget* makeMoveCard(const Suggestion& move);
    QWidget* makeCommitmentCard(const Commitment& commitment);
    QWidget* makeUndoRow(const QString& id, const QString& title);
    QWidget* makeCrmRow(const CrmUpdate& update);
    QWidget* makeSteeringBox();
    void syncSteeringBox(QWidget* box);

    int px(double base, int floor) const;
    bool reduceMotion() const;
    QString keyOf(std::initializer_list<QString> parts) const;

    HUDViewModel& model_;
    HUDPrefs& prefs_;
    std::function<void(Facts&)> adjust_;
    Facts facts_;
    std::optional<QString> copiedId_;
    std::optional<QString> steered_;
    std::optional<QString> focusedID_;
    std::optional<QString> cardSeen_; // the focus id of the card last told to the host
    NowColumn* column_ = nullptr;
    QPointer<ComposerField> steerField_;
    bool refreshQueued_ = false;
    // What the column was last brought in line with: an equal refresh leaves it alone.
    std::optional<std::tuple<Facts, std::optional<QString>, std::optional<QString>, std::optional<QString>>> applied_;
    int builtParts_ = 0;
};

} // namespace pemmo
