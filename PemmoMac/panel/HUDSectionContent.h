#pragma once
// The content row of the meeting form: by the selected section and the recording phase, one of
// three hosts, each framed to the panel's reading height: the assistant section, the transcript,
// or a scroll area holding the other sections (now, people, goals, inbox, capture details and the
// review). Each section's view is made the first time it shows, by the factory function named
// after it below, and kept; switching sections shows and hides, it never rebuilds.
//
// Until a section's own view is written, its factory makes a stand-in: the section's title on a
// glass plate. Putting a real view in is a change to that one function.
//
// A card that comes into focus on the Now tab carries its actions at its foot: the scroll host brings
// it into sight whole (the least scroll that shows it with the column's padding, its top when it is
// taller than the viewport), once it is laid out and shown; a card that came while the panel was
// folded is brought into sight when the panel opens. Each section the scroll host switches to starts
// at its top (the Now tab then at its card in focus).
//
// Main thread only; the view model and the preferences outlive the content.
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "panel/HUDView.h"

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace pemmo {

class HUDNowView;

class HUDSectionContent final : public QWidget {
    Q_OBJECT

public:
    // Which view the scroll host shows for a section in a phase.
    enum class Page { now, review, people, goals, inbox, captureDetails, notetakerDetails, assistant };
    static Page pageFor(HUDViewModel::Section section, bool reviewPhase, CaptureMethod method);

    HUDSectionContent(HUDView& view, QWidget* parent = nullptr);

    // Shows the host and page for the model's section and the coordinator's phase, at `height`.
    void update(qreal readingHeight);
    HUDView::Host host() const { return host_; }
    std::optional<Page> page() const { return page_; }
    QWidget* pageWidget(Page page) const { return pages_.value(int(page)); }
    QWidget* assistantHost() const { return assistantHost_; }
    QWidget* transcriptHost() const { return transcriptHost_; }
    QScrollArea* scrollHost() const { return scroll_; }
    const HUDView::TranscriptInputs& transcriptInputs() const { return transcriptInputs_; }

    // The scroll bar value that shows the span [top, bottom) of the scrolled column whole in a
    // viewport `height` tall now at `value` (its top when it cannot fit).
    static int revealValue(int top, int bottom, int value, int height);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ---- One factory per section view: the places where the sections' own views go.
    QWidget* makeNowSection();
    // The post-meeting review (also the now section after the meeting).
    QWidget* makeReviewSection();
    QWidget* makePeopleSection();
    QWidget* makeGoalsSection();
    QWidget* makeInboxSection();
    QWidget* makeCaptureDetailsSection();
    QWidget* makeNotetakerDetailsSection();
    // The assistant section, in the assistant host and (in a review phase) in the scroll host.
    QWidget* makeAssistantSection();
    // The live transcript, given what the panel passes to it.
    QWidget* makeTranscriptView(const HUDView::TranscriptInputs& inputs);

    QWidget* makePage(Page page);
    // Brings the Now tab's card in focus into sight as soon as it is laid out and shown.
    void reveal();
    void scheduleReveal();
    void runReveal();

    HUDView& view_;
    QStackedLayout* hosts_ = nullptr;
    QWidget* assistantHost_ = nullptr;
    QVBoxLayout* assistantLayout_ = nullptr;
    QWidget* assistantSection_ = nullptr;
    QWidget* transcriptHost_ = nullptr;
    QVBoxLayout* transcriptLayout_ = nullptr;
    QWidget* transcriptView_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* scrollLayout_ = nullptr;
    QHash<int, QWidget*> pages_;
    HUDView::Host host_ = HUDView::Host::scroll;
    std::optional<Page> page_;
    HUDView::TranscriptInputs transcriptInputs_;
    qreal height_ = -1;
    QPointer<HUDNowView> now_;
    bool revealOwed_ = false;
    bool revealQueued_ = false;
};

} // namespace pemmo
