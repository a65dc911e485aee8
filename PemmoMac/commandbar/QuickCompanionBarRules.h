#pragma once
// What the command bar decides from the state of its models, as plain functions: whether the
// palette's rows show, whether Return may act and where it sends, which form the top section takes
// and which pane fills the content area, the footer's key hint and expand state, the status line
// under the composer, the result rows' sections and looks, the heights it reports, success notices
// and favourites. The bar reads its models into a QuickBarState and asks these; tests use tables.
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "palette/PaletteRow.h"

namespace pemmo {

struct CompanionRow;
class OruPersona;

namespace quickbar {

// The footer (36) and the divider above it.
inline constexpr qreal kFooterAndDivider = 37;
// The room the dock surface adds above a bar docked under the camera housing.
inline constexpr qreal kDockAllowance = 26;
inline constexpr qreal kResultListCap = 260;
inline constexpr qreal kCompactWidth = 850;
inline constexpr int kNoticeClearMs = 4000;
inline constexpr int kUnfinishedQuestionMs = 3000;

struct QuickBarState {
    bool signedIn = true;
    bool student = false;
    bool chatBusy = false;
    bool pulse = false;
    bool history = false;
    bool closing = false;
    bool confirm = false;
    std::optional<QString> pane;
    QString question;
    int messageCount = 0;
    int attachmentItems = 0;
    bool attachmentsLoading = false;
    bool dictationIdle = true;
    int rowCount = 0;
    int highlighted = -1;
    std::optional<PaletteRow::Kind> highlightedKind;

    bool attachmentsHaveContent() const { return attachmentItems > 0 || attachmentsLoading; }
    bool hasHighlightedRow() const { return highlighted >= 0 && highlighted < rowCount && highlightedKind; }
    bool questionEmpty() const { return question.trimmed().isEmpty(); }
};

bool hasThread(int messageCount, bool chatBusy);
bool showsPalette(const QuickBarState& s);
bool canSubmit(const QuickBarState& s);
bool sendsToOru(const QuickBarState& s);
// Return's path: the palette (rows or pending attachments) or a question.
bool submitsToPalette(const QuickBarState& s);

// The title of the current conversation: the stored title of the matching history row when no
// meeting is bound (empty when the row has none), else "This chat" or "New chat".
QString conversationTitle(bool meetingBound, const std::optional<QString>& conversationID,
                          const std::vector<CompanionRow>& conversations, bool threadUnderWay);

// Whether a notice reports success: the thread's own flag, else the palette's last notice of the
// same text, else a match of one of the (localized) templates' literal pieces in order.
bool isSuccessNotice(const QString& text, std::optional<bool> noticeSucceeded, const std::optional<QString>& lastNotice,
                     bool lastNoticeFailed, const QStringList& localizedTemplates);
// The success templates in order, as localization keys.
QStringList successNoticeTemplates();

QString keyHint(const QuickBarState& s);

enum class StatusCase { none, authorizing, listening, finishing, preparing, attachments, chips, reply, hint, run };
enum class DictationPhase { idle, authorizing, listening, finishing };
StatusCase statusCase(const QuickBarState& s, DictationPhase phase);

enum class SectionForm { signIn, pulse, search, ask };
SectionForm sectionForm(const QuickBarState& s);

enum class ContentPane { none, pulse, companion, history, conversation };
ContentPane contentPane(const QuickBarState& s);

// Which of the ask section's optional pieces show.
struct AskPieces {
    bool attachmentsStrip = false;
    bool selectionChip = false;
    bool noticeBanner = false;
    bool suggestions = false;
    bool starters = false;
    bool resultList = false;
    bool retry = false;
    bool operator==(const AskPieces&) const = default;
};
AskPieces askPieces(const QuickBarState& s, bool hasError, bool hasSelection, bool hasNotice, bool hasStarters,
                    bool searchError);

bool isFavorite(const CompanionRow& row);

QString sectionTitle(PaletteRow::Kind kind);
enum class RowTint { secondary, info, accent };
RowTint rowTint(PaletteRow::Kind kind);
bool rowEmphasized(int index, int highlighted, PaletteRow::Kind kind);

qreal chromeHeight(qreal sectionHeight, const std::optional<qreal>& cameraWidth);
qreal resultListHeight(qreal contentHeight);
// Wider than 681 or taller than 441.
bool isExpanded(const QSizeF& oruSize);

// The mode chip's symbol for a persona.
QString modeSymbol(const OruPersona& persona);

// A drop is refused while signed out, for a student, while an answer runs, attachments load, in
// Pulse or while the bar closes.
bool refusesDrop(const QuickBarState& s);
bool showsDropOverlay(bool dropActive, const QuickBarState& s);

} // namespace quickbar
} // namespace pemmo
