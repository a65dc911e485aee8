#pragma once
// One message of the conversation with the assistant. The user's message is a bubble on the
// right with its attachments and time. The assistant's is its mark beside an answer column: a
// header (persona chip, thinking time), the answer as markdown revealed at reading pace while it
// streams (or the text with its notice when it was stopped or failed), and once the reveal is done
// the tool chips, the action cards, the unsaved warning, the time and, on the latest answer, Copy
// and Retry; older answers offer Copy on hover.
//
// The row follows its message in the thread (re-read on the thread's changed()); it keeps only
// view state: hover, and the copied mark that lowers 1.5 s after the last copy.
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <optional>
#include <tuple>
#include <vector>

#include "assistant/OruMessage.h"
#include "assistant/views/OruThreadActions.h"

class QLabel;
class QVBoxLayout;

namespace pemmo {

class HUDCardAction;
class OruMarkdownView;
class OruPacedText;
class OruThread;
class PemmoButton;
class SignalIcon;

class OruMessageRow final : public QWidget {
    Q_OBJECT

public:
    OruMessageRow(OruThread* thread, OruMessage message, qreal size, OruThreadActions actions, qreal gutter,
                  QWidget* parent = nullptr);

    const OruMessage& message() const { return message_; }
    bool isUserRow() const { return message_.isUser(); }
    bool isLastMessage() const;
    bool copied() const { return copied_; }
    bool hovered() const { return hover_; }
    void copyText();

    // The parts, for checks; null when absent.
    OruMarkdownView* markdown() const { return markdown_; }
    OruPacedText* pacedText() const { return paced_; }
    QWidget* header() const { return header_; }
    QWidget* afterAnswer() const { return after_; }
    QWidget* footer() const { return footer_; }
    QLabel* notice() const { return notice_; }
    QLabel* bubbleText() const { return bubbleText_; }
    HUDCardAction* hoverCopyButton() const { return hoverCopy_; }
    // The hover copy button's opacity: 1 while hovered or copied, else 0.
    qreal hoverCopyOpacity() const { return hover_ || copied_ ? 1 : 0; }
    PemmoButton* footerButton(const QString& title) const;
    QTimer& copyResetTimer() { return copyReset_; }

    // "Thought for 3 s" in the interface language.
    static QString thinkingText(int seconds);
    // The time as the system locale writes it short.
    static QString timeText(const QDateTime& timestamp);
    // max(round(size − d), floor), halves away from zero.
    static int derivedSize(qreal size, qreal minus, int floor);
    // The bubble's fill: #EFF1EC toward the theme primary by 9 % (light), #182233 by 15 % (dark).
    static QColor bubbleColor(bool dark);

    static constexpr int kCopiedMs = 1500;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void buildUser();
    void buildAssistant();
    void refresh();
    // Puts the current appearance's inks on what was built with the previous one.
    void restyle();
    void refreshHeader();
    void rebuildBody();
    void refreshAfter(bool force);
    void refreshFooter(bool force);
    void placeAfterAndFooter();
    void setDone(bool done);
    void updateHoverCopy();
    QWidget* makeAfter();
    QWidget* makeFooter();
    bool footerShown() const;
    bool canRetry() const;

    QPointer<OruThread> thread_;
    OruMessage message_;
    qreal size_;
    OruThreadActions actions_;
    qreal gutter_;
    bool hover_ = false;
    bool copied_ = false;
    QTimer copyReset_;

    QWidget* column_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    SignalIcon* mark_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    OruMarkdownView* markdown_ = nullptr;
    OruPacedText* paced_ = nullptr;
    QLabel* notice_ = nullptr;
    QWidget* after_ = nullptr;
    QWidget* footer_ = nullptr;
    QLabel* bubbleText_ = nullptr;
    QLabel* userTime_ = nullptr;
    int styledLook_ = -1; // dark and increased contrast as the inks were last picked
    HUDCardAction* hoverCopy_ = nullptr;
    bool done_ = false;
    std::optional<bool> noticeMode_;

    using HeaderKey = std::tuple<int, bool, bool, std::optional<int>>;
    std::optional<HeaderKey> headerKey_;
    using AfterKey = std::tuple<std::vector<OruTraceStep>, std::vector<QUuid>, bool, bool, QDateTime>;
    std::optional<AfterKey> afterKey_;
    using FooterKey = std::tuple<bool, bool, bool, bool>;
    std::optional<FooterKey> footerKey_;
};

} // namespace pemmo
