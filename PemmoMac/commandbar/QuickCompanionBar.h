#pragma once
// The command bar's content, hosted by the controller's panel: one column of the top section (the
// sign-in card, the Pulse header, the search header, or the composer with its status line,
// context row, attachments, selection, notice, suggestions, the palette's result list and a retry
// button), the content area (Pulse work, a companion pane, the history or the conversation), a
// divider and the footer (key hint, window controls).
//
// The bar reads its models on every change they publish and rebuilds only what changed: the result
// rows when the palette's rows change, the conversation when the active thread changes. What it
// decides lives in QuickCompanionBarRules. It reports its whole height (with the dock surface's grab
// strip while docked in one) and its chrome height (the top section, footer and divider, plus the
// dock's allowance) to `onHeight` and `onChromeHeight` after every refresh and every pass of its own
// layout.
//
// The views and operations of other parts of the application are taken as factories and functions
// (Hooks), set at wiring; an empty factory leaves its slot empty and an empty function does
// nothing.
//
// Timing: success notices clear 4 s after they appear (the clock's timer, so tests drive it); a
// reply to an unfinished question less than 3 s old puts the question back into an empty composer.
// The file chooser's answer and a drop carry the attachment store's revision read when the user
// acted; the store drops them when it has moved on.
//
// Main thread only. The models outlive the bar; the active thread may change while it shows.
#include <QPoint>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "palette/PaletteRow.h"
#include "commandbar/QuickCompanionBarRules.h"
#include "commandbar/RecentConversationsList.h"
#include "companion/CompanionRow.h"
#include "records/CalendarEvent.h"

class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace pemmo {

class Clock;
class CommandPalette;
class ComposerField;
class GlassPlate;
class HUDPrefs;
class IconButton;
class OruThread;
struct OruMessage;
class PanelLayoutPreferences;
class PemmoConfirmOverlay;
class PulseService;
class QuickCompanionUI;
class QuickComposerHeader;
class QuickResultList;
class TaskService;
class UserDefaults;
class WorkspaceCompanion;

class QuickCompanionBar final : public QWidget {
    Q_OBJECT

public:
    struct Models {
        WorkspaceCompanion& service;
        CommandPalette& palette;
        QuickCompanionUI& ui;
        PanelLayoutPreferences& layout;
        HUDPrefs& prefs;
        UserDefaults& defaults;
        Clock& clock;
        PulseService* pulse = nullptr;
        TaskService* tasks = nullptr;
    };

    struct MeetingBinding {
        bool live = false;
        CalendarEvent event;
    };

    struct Hooks {
        // State and operations of the companion and the application.
        std::function<bool()> isSignedIn;
        std::function<OruThread*()> activeThread;
        std::function<std::optional<MeetingBinding>()> meetingBinding;
        std::function<std::optional<CalendarEvent>()> detachedLiveMeeting;
        std::function<void()> dismissMeetingBinding;
        std::function<void(const std::optional<QString>& text)> ask;
        std::function<void(const std::optional<CompanionRow>& row)> openConversation;
        std::function<void(const PaletteRow& row)> runPaletteRow;
        std::function<void()> submitCommandBar;
        std::function<void(const QUrl& url)> openDeepLink;
        std::function<void(const QString& text)> askOru;
        std::function<void()> openOru;
        std::function<void(const QString& number, const std::optional<QString>& name)> openPhone;
        std::function<void(const CompanionRow& row)> createFollowUpTask;
        std::function<void(const CompanionRow& row)> openDealInPipeline;
        std::function<void()> captureSelectedText;
        std::function<void()> dismiss;       // animated, giving the focus back
        std::function<QString()> spokenLanguage;
        // Views of other parts.
        std::function<QWidget*()> signInView;
        std::function<QWidget*(std::function<void()> onOpen)> pulseWhisper;
        std::function<QWidget*()> pulseWorkspace;
        std::function<QWidget*(bool showsBack)> companionPane;
        std::function<QWidget*(const QStringList& keys)> companionStatus;
    };

    QuickCompanionBar(Models models, Hooks hooks, QWidget* parent = nullptr);
    ~QuickCompanionBar() override;

    // Off while a dock surface behind the bar draws its backing; docked, that surface adds its grab
    // strip above the bar, which the whole height then counts.
    void setDrawsPlate(bool draws) {
        drawsPlate_ = draws;
        update();
    }
    std::function<void(qreal height)> onHeight;
    std::function<void(qreal height)> onChromeHeight;
    // Tells `onHeight` and `onChromeHeight` the heights as the layout stands now. The bar calls it
    // after each refresh and each time its own layout has been redone, which is the last step of a
    // change deep inside it (a child's new size reaches the bar one layout pass per level).
    void reportHeights();

    // ---- Decisions on the current state.
    quickbar::QuickBarState barState() const;
    bool showsPalette() const { return quickbar::showsPalette(barState()); }
    bool canSubmit() const { return quickbar::canSubmit(barState()); }
    bool hasThread() const;
    QString conversationTitle() const;
    bool isSuccessNotice(const QString& text) const;
    QString keyHint() const { return quickbar::keyHint(barState()); }
    OruThread& activeThread() const;

    // ---- Actions.
    void submit();
    void stopAnswer();
    void chooseAttachments();
    void toggleDictation();
    void fillComposer(const QString& text);
    void chooseRow(const PaletteRow& row);
    void openLink(const QString& link);
    // The pointer entered row `index` at `screenPointer`.
    void hoverRow(int index, const QPoint& screenPointer);
    void scrollToHighlighted(bool skipWhenHovered);
    // The file chooser closed with `files` (none: cancelled) or a failure text.
    void chooserFinished(const QList<QUrl>& files, const std::optional<QString>& failure);
    void escape();

    // ---- Read by tests and the gallery.
    ComposerField* composer() const { return composer_; }
    QuickResultList* resultList() const { return results_; }
    int hoveredRow() const { return hoveredRow_; }
    const QPoint& restingPointer() const { return restingPointer_; }
    bool typing() const { return typing_; }
    bool dropActive() const { return dropActive_; }
    void setDropActive(bool active);
    // The keyboard help's lines in a column of their own, laid on `parent` (the help window; the
    // gallery pictures it beside the bar, as a window of its own is not part of the bar's picture).
    static void buildKeyboardHelp(QWidget* parent);
    QWidget* section() const { return section_; }
    QWidget* contentArea() const { return content_; }
    QWidget* footer() const { return footer_; }
    QString statusText() const;
    QStringList exampleChipTitles() const;
    QWidget* findPiece(const QString& name) const;
    qreal chromeHeight() const { return chromeHeight_; }
    QToolButton* conversationsButton() const { return conversationsButton_; }
    QMenu* conversationsMenu() const { return conversationsMenu_; }
    const QString& historyFilter() const { return history_.filter; }
    // The history list while it is shown.
    RecentConversationsList* historyList() const;
    QuickComposerHeader* composerHeader() const { return header_; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildComposer();
    QWidget* buildContextRow();
    QWidget* buildFooter();
    void refresh();
    void restyle();
    void refreshSection(const quickbar::QuickBarState& s);
    void refreshComposer(const quickbar::QuickBarState& s);
    void refreshContextRow();
    void refreshAttachments();
    void refreshSuggestions(const quickbar::QuickBarState& s, bool show, bool starters);
    void refreshContent(const quickbar::QuickBarState& s);
    void refreshFooter(const quickbar::QuickBarState& s);
    void followThread();
    void threadChanged();
    void questionChanged();
    void paletteChanged();
    void uiChanged();
    void resetPointer();
    void refreshPalette();
    void checkUnfinishedQuestion();
    void scheduleNoticeClear();
    void openChooser();
    void focusComposer();
    QWidget* conversationRow(const OruMessage& message);
    QWidget* conversationTrailer();

    WorkspaceCompanion& service_;
    CommandPalette& palette_;
    QuickCompanionUI& ui_;
    PanelLayoutPreferences& layout_;
    HUDPrefs& prefs_;
    UserDefaults& defaults_;
    Clock& clock_;
    QPointer<PulseService> pulse_;
    QPointer<TaskService> tasks_;
    Hooks hooks_;

    bool typing_ = false;
    bool dropActive_ = false;
    QUuid pickerRevision_;
    QPoint restingPointer_;
    int hoveredRow_ = -1;
    // The history list's view state; kept while the list closes and opens again.
    RecentConversationsList::ViewState history_;
    int focusSeen_ = 0;
    int messageCountSeen_ = -1;
    int recentsSeen_ = 0;
    bool pulseSeen_ = false;
    bool dictationIdleSeen_ = true;
    QString questionSeen_;
    std::optional<QString> noticeSeen_;
    QPointer<OruThread> thread_;
    quint64 noticeGeneration_ = 0;
    qreal chromeHeight_ = -1;
    bool refreshing_ = false;
    int styledLook_ = -1; // the appearance the pieces were last coloured for

    QVBoxLayout* column_ = nullptr;
    QWidget* section_ = nullptr;
    QWidget* signInSlot_ = nullptr;
    QWidget* pulseHeader_ = nullptr;
    QWidget* searchHeader_ = nullptr;
    QWidget* ask_ = nullptr;
    ComposerField* composer_ = nullptr;
    QuickComposerHeader* header_ = nullptr;
    QWidget* trailing_ = nullptr;
    IconButton* attachButton_ = nullptr;
    IconButton* dictateButton_ = nullptr;
    QWidget* controlsDivider_ = nullptr;
    QWidget* sendButton_ = nullptr;
    QWidget* stopButton_ = nullptr;
    QWidget* statusRow_ = nullptr;
    QLabel* statusSymbol_ = nullptr;
    QWidget* statusSpinner_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QWidget* chips_ = nullptr;
    QWidget* contextRow_ = nullptr;
    QWidget* selectedTextButton_ = nullptr;
    QWidget* selectedTextDivider_ = nullptr;
    QLabel* selectedTextLabel_ = nullptr;
    QWidget* meetingSlot_ = nullptr;
    QToolButton* conversationsButton_ = nullptr;
    QMenu* conversationsMenu_ = nullptr;
    GlassPlate* attachmentsPlate_ = nullptr;
    QWidget* attachmentChips_ = nullptr;
    QLabel* attachmentError_ = nullptr;
    QWidget* setupStatus_ = nullptr;
    QWidget* selectionChip_ = nullptr;
    QLabel* selectionText_ = nullptr;
    QWidget* noticeHolder_ = nullptr;
    QWidget* suggestions_ = nullptr;
    QWidget* whisperSlot_ = nullptr;
    QWidget* startersSlot_ = nullptr;
    QWidget* paletteDivider_ = nullptr;
    GlassPlate* resultPlate_ = nullptr;
    QuickResultList* results_ = nullptr;
    QWidget* retryButton_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* contentPane_ = nullptr;
    // The companion pane the hook made, inside contentPane_ (its search field is its focus proxy).
    QPointer<QWidget> paneContent_;
    quickbar::ContentPane shownPane_ = quickbar::ContentPane::none;
    QWidget* footer_ = nullptr;
    QWidget* keyHelpButton_ = nullptr;
    QLabel* keyHintLabel_ = nullptr;
    QLabel* oruLabel_ = nullptr;
    QWidget* busySpinner_ = nullptr;
    IconButton* detachButton_ = nullptr;
    QWidget* pinToggle_ = nullptr;
    IconButton* expandButton_ = nullptr;
    QWidget* dropOverlay_ = nullptr;
    QWidget* keyboardHelpPopup_ = nullptr;
    PemmoConfirmOverlay* confirmOverlay_ = nullptr;
    QString startersKey_;
    QString attachmentsKey_;
    QString contextKey_;
    bool drawsPlate_ = true;
};

} // namespace pemmo
