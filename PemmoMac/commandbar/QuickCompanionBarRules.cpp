#include "commandbar/QuickCompanionBarRules.h"

#include "commandbar/QuickBarSizeKeys.h"

#include <QRegularExpression>
#include <algorithm>

#include "assistant/OruPersona.h"
#include "companion/CompanionRow.h"
#include "foundation/L10n.h"

namespace pemmo::quickbar {

using Kind = PaletteRow::Kind;

bool hasThread(int messageCount, bool chatBusy) {
    return messageCount > 0 || chatBusy;
}

bool showsPalette(const QuickBarState& s) {
    if (s.attachmentsHaveContent() || !s.dictationIdle || s.pulse || s.pane || s.history || s.rowCount == 0)
        return false;
    return !s.questionEmpty() || (s.messageCount == 0 && !s.chatBusy);
}

bool canSubmit(const QuickBarState& s) {
    if (s.attachmentsLoading || !s.dictationIdle || s.chatBusy) return false;
    if (s.attachmentItems > 0) return true;
    if (showsPalette(s) && s.hasHighlightedRow()) return *s.highlightedKind != Kind::Hint;
    return !s.questionEmpty();
}

bool sendsToOru(const QuickBarState& s) {
    if (s.attachmentsHaveContent() || !showsPalette(s) || !s.hasHighlightedRow()) return true;
    return *s.highlightedKind == Kind::Ask || *s.highlightedKind == Kind::Hint;
}

bool submitsToPalette(const QuickBarState& s) {
    return showsPalette(s) || s.attachmentsHaveContent();
}

QString conversationTitle(bool meetingBound, const std::optional<QString>& conversationID,
                          const std::vector<CompanionRow>& conversations, bool threadUnderWay) {
    if (!meetingBound && conversationID) {
        const auto found = std::find_if(conversations.begin(), conversations.end(),
                                        [&](const CompanionRow& row) { return row.id == *conversationID; });
        if (found != conversations.end()) {
            const JSONValue& title = found->data.isObject() ? found->data[QStringLiteral("title")] : JSONValue();
            return title.isString() ? *title.asString() : QString();
        }
    }
    return L10n::string(threadUnderWay ? QStringLiteral("This chat") : QStringLiteral("New chat"));
}

QStringList successNoticeTemplates() {
    return {QStringLiteral("Task added: %@"), QStringLiteral("Sent to #%@.")};
}

bool isSuccessNotice(const QString& text, std::optional<bool> noticeSucceeded, const std::optional<QString>& lastNotice,
                     bool lastNoticeFailed, const QStringList& localizedTemplates) {
    if (noticeSucceeded) return *noticeSucceeded;
    if (lastNotice && *lastNotice == text) return !lastNoticeFailed;
    static const QRegularExpression placeholder(QStringLiteral("%(\\d+\\$)?@"));
    for (QString pattern : localizedTemplates) {
        pattern.replace(placeholder, QString(QChar(0)));
        const QStringList pieces = pattern.split(QChar(0), Qt::SkipEmptyParts);
        if (pieces.isEmpty()) continue;
        qsizetype from = 0;
        bool all = true;
        for (const QString& piece : pieces) {
            const qsizetype at = text.indexOf(piece, from, Qt::CaseSensitive);
            if (at < 0) {
                all = false;
                break;
            }
            from = at + piece.size();
        }
        if (all) return true;
    }
    return false;
}

QString keyHint(const QuickBarState& s) {
    if (s.chatBusy) return L10n::string(QStringLiteral("⌘. or esc stops the answer"));
    if (s.history || s.pane) return L10n::string(QStringLiteral("esc goes back"));
    if (!s.questionEmpty()) return L10n::string(QStringLiteral("↑↓ choose · ⏎ run · esc clear"));
    return L10n::string(QStringLiteral("↑↓ choose · ⏎ run · esc close"));
}

StatusCase statusCase(const QuickBarState& s, DictationPhase phase) {
    switch (phase) {
    case DictationPhase::authorizing: return StatusCase::authorizing;
    case DictationPhase::listening: return StatusCase::listening;
    case DictationPhase::finishing: return StatusCase::finishing;
    case DictationPhase::idle: break;
    }
    if (s.attachmentsLoading) return StatusCase::preparing;
    if (s.attachmentItems > 0) return StatusCase::attachments;
    if (s.questionEmpty()) return s.messageCount == 0 && !s.chatBusy ? StatusCase::chips : StatusCase::reply;
    if (showsPalette(s) && s.hasHighlightedRow()) return *s.highlightedKind == Kind::Hint ? StatusCase::hint : StatusCase::run;
    return StatusCase::none;
}

SectionForm sectionForm(const QuickBarState& s) {
    if (!s.signedIn) return SectionForm::signIn;
    if (s.pulse) return SectionForm::pulse;
    if (s.pane && *s.pane == QLatin1String("search")) return SectionForm::search;
    return SectionForm::ask;
}

ContentPane contentPane(const QuickBarState& s) {
    if (!s.signedIn) return ContentPane::none;
    if (s.pulse) return ContentPane::pulse;
    if (s.pane) return ContentPane::companion;
    if (s.history) return ContentPane::history;
    if (hasThread(s.messageCount, s.chatBusy)) return ContentPane::conversation;
    return ContentPane::none;
}

AskPieces askPieces(const QuickBarState& s, bool hasError, bool hasSelection, bool hasNotice, bool hasStarters,
                    bool searchError) {
    const bool idle = s.messageCount == 0 && !s.chatBusy && !s.pane;
    AskPieces p;
    p.attachmentsStrip = !s.student && (s.attachmentItems > 0 || hasError);
    p.selectionChip = hasSelection;
    p.noticeBanner = hasNotice && idle;
    p.suggestions = idle && !s.student && s.questionEmpty() && !s.attachmentsHaveContent() && s.dictationIdle;
    p.starters = p.suggestions && !s.history && hasStarters;
    p.resultList = showsPalette(s);
    p.retry = searchError && !s.pane;
    return p;
}

bool isFavorite(const CompanionRow& row) {
    const auto* object = row.data.asObject();
    if (!object || object->isEmpty() || !row.data.contains(QStringLiteral("is_favorite"))) return false;
    const JSONValue& value = row.data[QStringLiteral("is_favorite")];
    if (value.isString()) {
        const QString lower = value.asString()->toLower();
        return lower == QLatin1String("true") || lower == QLatin1String("1") || lower == QLatin1String("yes");
    }
    if (value.isBool()) return value.boolValue().value_or(false);
    if (value.isNumber()) {
        const std::optional<double> n = value.asNumber();
        return n && *n != 0;
    }
    return false;
}

QString sectionTitle(Kind kind) {
    switch (kind) {
    case Kind::Command:
    case Kind::Hint: return L10n::string(QStringLiteral("Actions"));
    case Kind::Destination: return L10n::string(QStringLiteral("Pages"));
    case Kind::Record: return L10n::string(QStringLiteral("Records"));
    case Kind::Recent: return L10n::string(QStringLiteral("Recent"));
    case Kind::Ask:
    case Kind::Search: return L10n::string(QStringLiteral("Ask Oru"));
    case Kind::Transcript: return L10n::string(QStringLiteral("Transcript"));
    }
    return QString();
}

RowTint rowTint(Kind kind) {
    if (kind == Kind::Hint) return RowTint::secondary;
    if (kind == Kind::Transcript) return RowTint::info;
    return RowTint::accent;
}

bool rowEmphasized(int index, int highlighted, Kind kind) {
    return index == highlighted && kind != Kind::Hint;
}

qreal chromeHeight(qreal sectionHeight, const std::optional<qreal>& cameraWidth) {
    return sectionHeight + kFooterAndDivider + (cameraWidth ? kDockAllowance : 0);
}

qreal resultListHeight(qreal contentHeight) {
    return QuickPaletteHeightKey::resultArea(contentHeight);
}

bool isExpanded(const QSizeF& oru) {
    return oru.width() > 681 || oru.height() > 441;
}

QString modeSymbol(const OruPersona& persona) {
    switch (persona.value()) {
    case OruPersona::general: return QStringLiteral("sparkles");
    case OruPersona::strategist: return QStringLiteral("scope");
    case OruPersona::hunter: return QStringLiteral("mappin.and.ellipse");
    case OruPersona::ninja: return QStringLiteral("point.3.connected.trianglepath.dotted");
    case OruPersona::whisperer: return QStringLiteral("person.2");
    case OruPersona::orchestrator: return QStringLiteral("lightbulb");
    case OruPersona::analyst: return QStringLiteral("chart.bar");
    }
    return QStringLiteral("sparkles");
}

bool refusesDrop(const QuickBarState& s) {
    return !s.signedIn || s.student || s.chatBusy || s.attachmentsLoading || s.pulse || s.closing;
}

bool showsDropOverlay(bool dropActive, const QuickBarState& s) {
    return dropActive && !s.student && !s.pulse && !s.chatBusy;
}

} // namespace pemmo::quickbar
