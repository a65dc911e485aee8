#pragma once
// The call screen's captions rail: the live captions of the assistant's notes session in the
// stage's order (partial lines too), a one-line status of the session with an input meter, and
// "Jump to latest" once the user has scrolled back.
//
// Following: the rail starts at the newest line. When the content grows or shrinks by more than
// half a pixel it scrolls to the end if it was following, and otherwise leaves the position alone;
// when the content keeps its height (the user scrolled) it follows again within 40 px of the end.
// The follow state is a plain struct measured on every layout and scroll, so measuring redraws
// nothing; only the jump button's visibility changes the picture. Main thread.
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "meet/MeetState.h"
#include "meet/views/MeetRailHeader.h"

class QLabel;
class QScrollArea;
class QTextLayout;
class QVariantAnimation;
class QVBoxLayout;

namespace pemmo {

class PemmoButton;

struct CaptionScroll {
    static constexpr double kEndTolerance = 40;
    static constexpr double kGrowth = 0.5;

    bool atBottom = true;
    double contentHeight = 0;
    double viewport = 0;

    void viewportMeasured(double height) { viewport = height; }
    // The caption content's height and its bottom edge measured from the top of the visible
    // area. True: scroll to the end now.
    bool contentMeasured(double height, double maxY);
    void jumpToLatest() { atBottom = true; }
    bool showJump() const { return !atBottom; }
};

class MeetCaptionsRail final : public MeetRailCard {
    Q_OBJECT

public:
    enum class Tone { secondary, success, warning, danger };
    struct StatusLine {
        QString text;
        Tone tone = Tone::secondary;
        bool operator==(const StatusLine&) const = default;
    };

    // ---- Decisions.
    // A session runs: ours, or somebody else's in the same Meet.
    static bool notesRunning(const std::optional<MeetNotes>& notes);
    static StatusLine liveStatusLine(const MeetNotes& notes);
    // How many of the eight bars are lit.
    static int litBars(double inputLevel);
    static std::optional<QString> hintText(const MeetState& state);

    MeetCaptionsRail(const MeetState& state, std::function<void()> onClose, QWidget* parent = nullptr);

    void apply(const MeetState& state);
    // Scrolls to the newest line and follows again, at once.
    void jumpToLatest();

    const CaptionScroll& scroll() const { return scroll_; }
    QScrollArea* scrollArea() const { return area_; }
    PemmoButton* jumpButton() const { return jump_; }
    bool jumpShown() const { return jumpShown_; }
    QWidget* statusBar() const { return status_; }
    QLabel* statusText() const { return statusText_; }
    QLabel* hint() const { return hint_; }
    // The caption lines drawn, and one line's text as read ("Speaker: words").
    int lineCount() const;
    QString lineText(int index) const;
    MeetRailHeader* header() const { return header_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void measure();
    void scrollToEnd();
    void setJumpShown(bool shown);
    void placeJump();
    QTextLayout* lineLayout(const MeetCaption& caption) const;
    void refreshLines();

    MeetState state_;
    CaptionScroll scroll_;
    bool jumpShown_ = false;
    bool endPending_ = false;
    MeetRailHeader* header_;
    QWidget* status_;
    QWidget* meter_;
    QLabel* statusText_;
    QScrollArea* area_;
    QWidget* content_;
    QVBoxLayout* stack_;
    QLabel* hint_;
    QWidget* lines_;
    PemmoButton* jump_;
    QVariantAnimation* jumpFade_;
};

} // namespace pemmo
