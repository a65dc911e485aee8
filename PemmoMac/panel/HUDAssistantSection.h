#pragma once
// The panel's "Ask Oru" section: a small chat with the assistant about the meeting. From the top:
// the header (persona chip, Stop, New chat), the reading scroll of the conversation (with the
// quick prompts over an empty one, the thinking indicator and the follow-up prompts after a
// reply), the card of a screen being asked about, the dictation status, the ask bar (question,
// microphone, send) and the row that continues the conversation in the workspace.
//
// The section decides nothing from widgets: it reads its Facts from the source at each refresh
// (the real source reads the meeting companion, its thread and the recording coordinator) and the
// rules below turn them into what shows and what is enabled. Actions go back through the source.
// Widgets are built once; a refresh rewrites texts, shows and hides, and rebuilds only the prompt
// rows whose set or enabled state changed.
//
// The typed question lives with the host (it survives section switches): the source's question
// and setQuestion read and write it. Main thread only; the source's objects outlive the section.
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "assistant/OruMessage.h"
#include "assistant/OruPersona.h"
#include "assistant/OruStarter.h"
#include "assistantcore/OruActivityForm.h"
#include "assistant/views/OruThreadActions.h"
#include "voice/OruDictation.h"
#include "live/AssistItems.h"
#include "panelmodel/HUDPrefs.h"

class QLabel;

namespace pemmo {

class ComposerField;
class GlassPlate;
class HUDCardAction;
class HUDDictationButton;
class HUDDictationStatus;
class HUDViewModel;
class IconButton;
class OruFollowUpChips;
class OruReadingScroll;
class OruStarterRows;
class OruThinking;
class OruThread;
class PemmoButton;

class HUDAssistantSection final : public QWidget {
    Q_OBJECT

public:
    struct Facts {
        bool live = false;     // the recording phase is live
        bool hasEvent = false; // the coordinator has a meeting event
        bool busy = false;     // an answer is running
        std::vector<OruMessage> messages;
        OruPersona persona = OruPersona::general;
        std::optional<QString> conversationID;
        std::optional<QString> activity;
        std::optional<OruActivityForm> activityForm;
        std::optional<ScreenFrame> screenFocus;
        bool lastReplySaved = true;
        std::optional<OruDictation::Phase> dictation; // none without a dictation controller
        std::optional<QString> dictationError;
    };

    struct Source {
        std::function<Facts()> facts;
        // The message rows follow it; null: the rows show the messages as read.
        OruThread* thread = nullptr;
        // Null: no microphone and no status line.
        OruDictation* dictation = nullptr;
        std::function<QString()> question;
        std::function<void(const QString&)> setQuestion;
        std::function<QLocale()> spokenLocale;
        std::function<void(const QString& message)> ask; // a typed question about the meeting
        std::function<void()> stop;
        std::function<void()> newChat;
        std::function<void()> stopScreenQuestion;
        std::function<void()> continueInWorkspace;
        OruThreadActions rowActions;
    };
    // The real source: the view model's companion, thread, coordinator and dictation, the question
    // kept by the host's getter and setter.
    static Source sourceFor(HUDViewModel& model, std::function<QString()> question,
                            std::function<void(const QString&)> setQuestion);
    // The section on that source, refreshing on the companion's and the coordinator's changes.
    static HUDAssistantSection* forModel(HUDViewModel& model, std::function<QString()> question,
                                         std::function<void(const QString&)> setQuestion, HUDPrefs& prefs);

    enum class FollowUps { none, justDiscussed, screen };

    // ---- Rules.
    static bool canAsk(const Facts& facts) { return !facts.busy && facts.hasEvent; }
    static bool dictating(const Facts& facts);
    static bool showsHeader(const Facts& facts);
    static bool showsIntro(const Facts& facts);
    static bool showsThinking(const Facts& facts);
    static FollowUps followUps(const Facts& facts);
    static bool showsDictationStatus(const Facts& facts);
    static bool canSend(const Facts& facts, const QString& question);
    static bool continueEnabled(const Facts& facts);
    static QString introHeading(bool live);
    static QString continueText(bool live);
    static QString placeholder(bool screenFocus);

    HUDAssistantSection(Source source, HUDPrefs& prefs, QWidget* parent = nullptr);
    ~HUDAssistantSection() override;

public Q_SLOTS:
    // Re-reads the facts and updates every part.
    void refresh();

public:
    // Refreshes whenever `publisher` (any object with a changed() signal) says changed().
    void refreshOn(QObject* publisher);
    const Facts& facts() const { return facts_; }

    // ---- Actions.
    void sendQuestion();
    void sendPrompt(const OruStarter& prompt);
    void startNewChat();

    // ---- Parts, for checks.
    QWidget* header() const;
    QWidget* personaChip() const { return personaChip_; }
    HUDCardAction* stopButton() const { return stop_; }
    HUDCardAction* newChatButton() const { return newChat_; }
    OruReadingScroll* readingScroll() const { return scroll_; }
    QWidget* intro() const { return intro_; }
    QLabel* introHeadingLabel() const { return introHeading_; }
    OruStarterRows* introRows() const { return introRows_; }
    OruThinking* thinking() const { return thinking_; }
    OruFollowUpChips* followUpChips() const { return followUpChips_; }
    QWidget* screenCard() const { return screenCard_; }
    QLabel* screenTitle() const { return screenTitle_; }
    QLabel* screenAt() const { return screenAt_; }
    OruFollowUpChips* screenChips() const { return screenChips_; }
    HUDCardAction* stopScreenButton() const { return stopScreen_; }
    HUDDictationStatus* dictationStatus() const { return dictationStatus_; }
    ComposerField* composer() const { return composer_; }
    HUDDictationButton* dictationButton() const { return dictationButton_; }
    IconButton* sendButton() const { return send_; }
    QLabel* continueLabel() const { return continueLabel_; }
    PemmoButton* continueButton() const { return continue_; }

private:
    class ScreenCard;
    QWidget* makeHeader();
    QWidget* makeIntro();
    QWidget* makeTail();
    QWidget* makeScreenCard();
    QWidget* makeAskBar();
    QWidget* makeContinueRow();
    QWidget* makeRow(const OruMessage& message);
    void refreshPrompts();
    void refreshFonts();
    int scaled(qreal base, int floor) const;

    Source source_;
    HUDPrefs& prefs_;
    Facts facts_;
    bool syncingQuestion_ = false;

    GlassPlate* headerPlate_ = nullptr;
    QWidget* personaSlot_ = nullptr;
    QWidget* personaChip_ = nullptr;
    std::optional<OruPersona> chipPersona_;
    HUDCardAction* stop_ = nullptr;
    HUDCardAction* newChat_ = nullptr;
    OruReadingScroll* scroll_ = nullptr;
    QWidget* intro_ = nullptr;
    QLabel* introHeading_ = nullptr;
    OruStarterRows* introRows_ = nullptr;
    QWidget* tail_ = nullptr;
    QWidget* thinkingPlate_ = nullptr;
    OruThinking* thinking_ = nullptr;
    OruFollowUpChips* followUpChips_ = nullptr;
    std::optional<FollowUps> followUpKind_;
    QWidget* screenCard_ = nullptr;
    QLabel* screenCaption_ = nullptr;
    QLabel* screenTitle_ = nullptr;
    QLabel* screenAt_ = nullptr;
    OruFollowUpChips* screenChips_ = nullptr;
    HUDCardAction* stopScreen_ = nullptr;
    HUDDictationStatus* dictationStatus_ = nullptr;
    ComposerField* composer_ = nullptr;
    HUDDictationButton* dictationButton_ = nullptr;
    IconButton* send_ = nullptr;
    QLabel* continueLabel_ = nullptr;
    PemmoButton* continue_ = nullptr;
};

} // namespace pemmo
