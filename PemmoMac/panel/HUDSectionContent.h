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
// Main thread only; the view model and the preferences outlive the content.
#include <QHash>
#include <QWidget>

#include "panel/HUDView.h"

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace pemmo {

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
};

} // namespace pemmo
