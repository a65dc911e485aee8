#pragma once
// The transcript tab of the meeting panel: the conversation line by line as the live session
// recognises it, newest at the bottom. A header with the tab's state and a button that copies the
// whole transcript, a bar of speaker chips that filters the list, the recording's transcript
// status, then the list, the filtered-out state or the empty state.
//
// The list follows the newest line until the user scrolls up; then a button offers to jump back
// with the number of lines that arrived since (counted on the filtered lines, before the window
// of the newest 400). A reveal request (the panel's transcriptReveal) scrolls a line to the
// middle and rings it for 2.5 s, clearing a filter that hides it. Each row carries the speaker
// (a menu that names or assigns the voice, unless it is the user's microphone), the time (a
// button that opens the saved recording there, once there is one), the text with a caret while
// still being recognised, a "Copied" badge, and a context menu to copy, bookmark or open.
//
// It owns no data: every refresh() reads the facts from its source and every action goes back
// through the source's functions. Rows are widgets kept by line id, so a partial update changes
// and re-measures one row; the list places the rows itself from their cached heights.
//
// Its own state: the follow tracker, the speaker filter, the highlighted line, the copied marks
// (a line 1.2 s, the whole transcript 1.5 s) and the naming popover's draft. Timers run on the
// given clock. Main thread only; the source's objects must outlive the view.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

#include "live/Participant.h"
#include "live/Utterance.h"
#include "ui/DeferredRefresh.h"
#include "panel/TranscriptRules.h"
#include "panelmodel/HUDTranscriptLine.h"
#include "panelmodel/VoiceModel.h"
#include "platform/Async.h"

class QGraphicsOpacityEffect;
class QLabel;
class QScrollArea;
class QVariantAnimation;
class QMenu;
class QVBoxLayout;

namespace pemmo {

class Clock;
class ComposerField;
class GlassPlate;
class HUDPrefs;
class PemmoButton;
class SymbolIcon;
class TranscriptRow;
class TranscriptListContent;

class HUDTranscriptView final : public QWidget {
    Q_OBJECT

public:
    // What the view shows, read on every refresh.
    struct Facts {
        QList<Utterance> utterances;
        QHash<QString, Utterance> partials; // used only while live and not paused
        QHash<QString, QString> speakerNames;
        bool isLive = false;
        bool isPaused = false;
        std::optional<QString> status;
        int textSize = 14;
        double panelOpacity = 1;
        QList<Voice> voices;
        QList<RoomAttendee> attendees;
        // The line the panel asks to show; a new token is a new request.
        std::optional<QString> revealLineId;
        QUuid revealToken;
    };
    // Where the user's choices go; an absent function hides its control.
    struct Actions {
        std::function<void(const QString& speakerKey, const RoomAttendee&)> assignSpeaker;
        std::function<void(const QString& speakerKey, const QString& name)> nameSpeaker;
        std::function<void(const QString& speakerKey)> unassignSpeaker;
        std::function<void(const HUDTranscriptLine&)> bookmark;  // only while live
        std::function<void(qint64 seconds)> openAt;               // only once saved
    };
    struct Source {
        std::function<Facts()> facts;
        // Read on every refresh, since they come and go with the recording's phase.
        std::function<Actions()> actions;
    };

    HUDTranscriptView(Source source, HUDPrefs& prefs, Clock& clock, QWidget* parent = nullptr);
    ~HUDTranscriptView() override;

    // Re-reads the facts and brings the widgets in step.
    void refresh();
    // One refresh from the event loop for any number of changes before it.
    void scheduleRefresh();

    // ---- What is shown (for checks and the host).
    const QList<HUDTranscriptLine>& builtLines() const { return built_; }
    const QList<HUDTranscriptLine>& shownLines() const { return shown_; }
    int filteredCount() const { return filteredCount_; }
    bool truncated() const { return truncated_; }
    const QList<SpeakerChip>& chips() const { return chips_; }
    QString title() const;
    bool following() const { return follow_.following; }
    const transcript::TranscriptFollow& follow() const { return follow_; }
    // The jump button's text; absent while following.
    std::optional<QString> jumpText() const;
    const QSet<QString>& speakerFilter() const { return filter_; }
    const std::optional<QString>& highlightedId() const { return highlightedId_; }
    const std::optional<QString>& copiedId() const { return copiedId_; }
    bool copiedAll() const { return copiedAll_; }
    const std::optional<QString>& namingKey() const { return namingKey_; }
    const std::optional<QString>& namingLineId() const { return namingLineId_; }
    const QString& namingDraft() const { return namingDraft_; }
    QWidget* namingPopup() const { return namingPopup_; }
    TranscriptRow* row(const QString& lineId) const { return rows_.value(lineId); }
    QScrollArea* scrollArea() const { return scroll_; }
    PemmoButton* copyButton() const { return copyButton_; }
    PemmoButton* jumpButton() const { return jumpButton_; }
    // How far the jump button has come in: 0 out of sight below the list, 1 at rest.
    double jumpShown() const { return jumpShown_; }
    // Texts of every visible label and button (tests and checks).
    QStringList shownTexts() const;

    // ---- Actions.
    // Copies the final lines in the transcript format; nothing while none exists.
    void copyTranscript();
    void copyLine(const QString& lineId, bool withSpeaker);
    void toggleSpeaker(const QString& chipKey);
    void showEveryone();
    void jumpToLatest();
    void revealLine(const QString& lineId);
    // The naming popover of a line's voice.
    void startNaming(const QString& lineId);
    void commitName(const QString& draft);
    void cancelNaming();
    // The line's context menu, as it would open now (the caller owns it).
    QMenu* lineMenu(const QString& lineId);
    // The line's voice menu (the caller owns it); null where the line has none.
    QMenu* voiceMenu(const QString& lineId);
    // Scrolls by the scroll bar (what a wheel does); for checks and benchmarks.
    void scrollTo(int value);

Q_SIGNALS:
    void highlightChanged();
    void copiedChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TranscriptRow;
    void buildHeader();
    void syncHeader(transcript::Mode mode);
    void syncChips();
    void syncRows();
    void announceNewLines(const QSet<QString>& shownIds);
    void syncState();
    void setJumpShown(bool shown);
    void applyJumpShown(double shown);
    void placeJump();
    void fadeJump(double opacity);
    void clipList();
    void measure();
    void scrollToBottom(bool animated);
    void openNamingPopup(TranscriptRow* row);
    const HUDTranscriptLine* lineById(const QString& id) const;
    QColor colorFor(const QString& speakerKey, bool isMic) const;

    Source source_;
    HUDPrefs& prefs_;
    Clock& clock_;
    Facts facts_;
    Actions actions_;
    QList<HUDTranscriptLine> built_;
    QList<HUDTranscriptLine> shown_;
    int filteredCount_ = 0;
    bool truncated_ = false;
    QList<SpeakerChip> chips_;
    QList<SpeakerChip> chipsDrawn_;
    QSet<QString> filterDrawn_;
    QList<QColor> colorsDrawn_;
    int inkLookDrawn_ = -1; // the appearance the chips were inked in

    transcript::TranscriptFollow follow_;
    QSet<QString> filter_;
    std::optional<QString> highlightedId_;
    CancellationToken highlightToken_;
    std::optional<QString> copiedId_;
    CancellationToken copiedToken_;
    bool copiedAll_ = false;
    int copiedAllRuns_ = 0;
    std::optional<QString> namingKey_;
    std::optional<QString> namingLineId_;
    QString namingDraft_;
    QUuid revealSeen_;
    bool appeared_ = false;
    bool measuring_ = false;
    DeferredRefresh deferred_{this, [this] { refresh(); }};

    QWidget* headerHolder_ = nullptr;
    QVBoxLayout* headerMargins_ = nullptr;
    QWidget* headerRow_ = nullptr;
    GlassPlate* headerPlate_ = nullptr;
    SymbolIcon* headerIcon_ = nullptr;
    QLabel* headerTitle_ = nullptr;
    PemmoButton* copyButton_ = nullptr;
    SymbolIcon* copyIcon_ = nullptr;
    QLabel* copyText_ = nullptr;
    QWidget* filterBar_ = nullptr;
    QWidget* statusRow_ = nullptr;
    QLabel* statusText_ = nullptr;
    GlassPlate* statusPlate_ = nullptr;
    QWidget* listHost_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    TranscriptListContent* content_ = nullptr;
    QLabel* truncatedNote_ = nullptr;
    PemmoButton* jumpButton_ = nullptr;
    QWidget* jumpHolder_ = nullptr;
    QLabel* jumpText_ = nullptr;
    QWidget* filteredOut_ = nullptr;
    QLabel* filteredOutText_ = nullptr;
    QWidget* empty_ = nullptr;
    SymbolIcon* emptyIcon_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QVariantAnimation* scrollAnimation_ = nullptr;
    QVariantAnimation* jumpAnimation_ = nullptr;
    QGraphicsOpacityEffect* jumpFade_ = nullptr;
    double jumpShown_ = 0;
    QPointer<QWidget> namingPopup_;
    ComposerField* namingField_ = nullptr;
    QHash<QString, TranscriptRow*> rows_;
    QSet<QString> heard_; // final lines already read out (or there before the first)
    bool heardSeeded_ = false;
    QStringList order_;
};

} // namespace pemmo
