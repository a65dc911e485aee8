#include "panel/HUDSectionContent.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>

#include "panel/HUDAssistantSection.h"
#include "panel/HUDCaptureDetails.h"
#include "panel/HUDController.h"
#include "panel/HUDGoalsSection.h"
#include "panel/HUDInboxSection.h"
#include "panel/HUDNotetakerDetails.h"
#include "panel/HUDNowView.h"
#include "panel/HUDPeopleView.h"
#include "panel/HUDReviewView.h"
#include "panel/HUDTranscriptView.h"
#include "panel/PanelStyle.h"
#include "panel/ScrollViewTuner.h"
#include "platform/Clock.h"
#include "ui/Glass.h"
#include "ui/HUDSectionLabel.h"
#include "ui/ReadingPreferences.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

HUDSectionContent::Page HUDSectionContent::pageFor(HUDViewModel::Section section, bool reviewPhase,
                                                   CaptureMethod method) {
    using Section = HUDViewModel::Section;
    switch (section) {
    case Section::now: return reviewPhase ? Page::review : Page::now;
    case Section::people: return Page::people;
    case Section::goals: return Page::goals;
    case Section::oru: return Page::assistant;
    case Section::inbox: return Page::inbox;
    case Section::details: return method == CaptureMethod::notetaker ? Page::notetakerDetails : Page::captureDetails;
    case Section::summary: return Page::review;
    case Section::transcript: break; // the transcript host shows it
    }
    return Page::now;
}

HUDSectionContent::HUDSectionContent(HUDView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("hudSectionContent"));
    hosts_ = new QStackedLayout(this);
    hosts_->setContentsMargins(0, 0, 0, 0);

    assistantHost_ = new QWidget;
    assistantHost_->setObjectName(QStringLiteral("hudAssistantHost"));
    assistantLayout_ = new QVBoxLayout(assistantHost_);
    assistantLayout_->setContentsMargins(18, 12, 18, 12);
    assistantLayout_->setSpacing(10);
    hosts_->addWidget(assistantHost_);

    transcriptHost_ = new QWidget;
    transcriptHost_->setObjectName(QStringLiteral("hudTranscriptHost"));
    transcriptLayout_ = new QVBoxLayout(transcriptHost_);
    transcriptLayout_->setContentsMargins(0, 0, 0, 0);
    hosts_->addWidget(transcriptHost_);

    scroll_ = new QScrollArea;
    // Tab goes to the controls inside (each scrolled into view as it takes the focus), not to the area.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setObjectName(QStringLiteral("hudScrollHost"));
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    scrollLayout_ = new QVBoxLayout(inner);
    scrollLayout_->setContentsMargins(18, 12, 18, 12);
    scrollLayout_->setSpacing(14);
    scrollLayout_->addStretch(1);
    scroll_->setWidget(inner);
    ScrollViewTuner::tune(scroll_);
    scroll_->installEventFilter(this);
    inner->installEventFilter(this);
    hosts_->addWidget(scroll_);
}

void HUDSectionContent::update(qreal readingHeight) {
    HUDViewModel& model = view_.model();
    RecordingCoordinator& recorder = model.recorder();
    const auto phase = recorder.phase().kind();
    const HUDViewModel::Section section = model.section();
    host_ = HUDView::contentHost(section, phase);
    const int height = int(std::lround(readingHeight));
    if (height != int(std::lround(height_))) {
        height_ = readingHeight;
        setFixedHeight(std::max(height, 0));
    }

    switch (host_) {
    case HUDView::Host::assistant:
        page_.reset();
        if (!assistantSection_) {
            assistantSection_ = makeAssistantSection();
            assistantLayout_->addWidget(assistantSection_, 1);
        }
        hosts_->setCurrentWidget(assistantHost_);
        break;
    case HUDView::Host::transcript: {
        page_.reset();
        const auto& done = recorder.phase().summary();
        transcriptInputs_ = HUDView::transcriptInputs(phase, done && done->isSaved(), view_.controller().prefs().size(),
                                                      view_.controller().prefs().opacity());
        if (!transcriptView_) {
            transcriptView_ = makeTranscriptView(transcriptInputs_);
            transcriptLayout_->addWidget(transcriptView_);
        }
        hosts_->setCurrentWidget(transcriptHost_);
        break;
    }
    case HUDView::Host::scroll: {
        const Page next = pageFor(section, HUDView::isReviewPhase(phase), recorder.method());
        if (page_ != next) {
            QWidget* widget = pages_.value(int(next));
            if (!widget) {
                widget = makePage(next);
                pages_.insert(int(next), widget);
                scrollLayout_->insertWidget(scrollLayout_->count() - 1, widget);
            }
            for (auto it = pages_.cbegin(); it != pages_.cend(); ++it) it.value()->setVisible(it.key() == int(next));
            page_ = next;
            // Another section starts at its top, as a host made anew for it would; back on the Now
            // tab, its card in focus is brought into sight again.
            scroll_->verticalScrollBar()->setValue(0);
            if (next == Page::now && now_ && now_->cardInFocus()) reveal();
        }
        hosts_->setCurrentWidget(scroll_);
        if (revealOwed_) scheduleReveal();
        break;
    }
    }
}

int HUDSectionContent::revealValue(int top, int bottom, int value, int height) {
    if (bottom - top > height || top < value) return top;
    if (bottom > value + height) return bottom - height;
    return value;
}

void HUDSectionContent::reveal() {
    revealOwed_ = true;
    scheduleReveal();
}

void HUDSectionContent::scheduleReveal() {
    if (revealQueued_) return;
    revealQueued_ = true;
    // After the turn that built the card: its layout requests are posted, not yet run.
    QTimer::singleShot(0, this, [this] {
        revealQueued_ = false;
        runReveal();
    });
}

void HUDSectionContent::runReveal() {
    if (!revealOwed_) return;
    // Asked afresh: a change of look draws the same card again as a new widget.
    const auto card = now_ ? now_->cardInFocus() : std::nullopt;
    if (!card) {
        revealOwed_ = false; // nothing in focus any more (the next card is told anew)
        return;
    }
    // Owed still while the panel is folded, another section shows or the tab is between two
    // drawings; the column's next layout or showing tries again.
    QWidget* column = scroll_->widget();
    if (!column || !scroll_->isVisible() || !card->second || !card->second->isVisible()) return;
    // The column's height and the scroll range follow from the layout requests still waiting; a
    // column the scroll area has yet to grow to its content is tried again when it grows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QLayout* layout = column->layout();
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(column->width())
                                                   : layout->totalMinimumSize().height();
    if (column->height() < needed) return;
    revealOwed_ = false;
    const QRect at(card->second->mapTo(column, QPoint(0, 0)), card->second->size());
    const int padding = scrollLayout_->contentsMargins().bottom();
    QScrollBar* bar = scroll_->verticalScrollBar();
    bar->setValue(revealValue(at.top() - padding, at.bottom() + 1 + padding, bar->value(), scroll_->viewport()->height()));
}

bool HUDSectionContent::eventFilter(QObject* watched, QEvent* event) {
    // The panel opened, the scroll host came back or the column was laid out again or grew, with a
    // card still to bring into sight.
    const QEvent::Type type = event->type();
    if (revealOwed_ &&
        (type == QEvent::Show || (watched == scroll_->widget() && (type == QEvent::LayoutRequest || type == QEvent::Resize))))
        scheduleReveal();
    return QWidget::eventFilter(watched, event);
}

QWidget* HUDSectionContent::makePage(Page page) {
    switch (page) {
    case Page::now: return makeNowSection();
    case Page::review: return makeReviewSection();
    case Page::people: return makePeopleSection();
    case Page::goals: return makeGoalsSection();
    case Page::inbox: return makeInboxSection();
    case Page::captureDetails: return makeCaptureDetailsSection();
    case Page::notetakerDetails: return makeNotetakerDetailsSection();
    case Page::assistant: break;
    }
    return makeAssistantSection();
}

QWidget* HUDSectionContent::makeNowSection() {
    auto* now = new HUDNowView(view_.model(), view_.controller().prefs());
    now->setObjectName(QStringLiteral("hudSection_now"));
    now_ = now;
    connect(now, &HUDNowView::cardShown, this, &HUDSectionContent::reveal);
    // The tab draws its first card as it is made, before anyone listens.
    if (now->cardInFocus()) reveal();
    return now;
}

// The meeting review: the summary section, and the Now section once the meeting has ended.
QWidget* HUDSectionContent::makeReviewSection() {
    auto* review = new HUDReviewView(view_.model(), view_.controller().prefs());
    review->setObjectName(QStringLiteral("hudSection_summary"));
    return review;
}

QWidget* HUDSectionContent::makePeopleSection() {
    auto* people = new HUDPeopleView(view_.model(), view_.controller().prefs());
    people->setObjectName(QStringLiteral("hudSection_people"));
    return people;
}

// The meeting's goals, following the live goals progress.
QWidget* HUDSectionContent::makeGoalsSection() {
    HUDViewModel& model = view_.model();
    HUDPrefs& prefs = view_.controller().prefs();
    QPointer<HUDViewModel> owner(&model);
    auto* goals = new HUDGoalsSection([owner] {
        if (owner && owner->onOpenCockpit) owner->onOpenCockpit();
    });
    const auto refresh = [goals, &model, &prefs] {
        goals->setState({model.meetingGoals(), model.goalCounts(), prefs.size()});
    };
    connect(&model, &HUDViewModel::changed, goals, refresh);
    connect(&prefs, &HUDPrefs::changed, goals, refresh);
    refresh();
    return goals;
}

// Every cue and team message; a click shows it on the Now tab.
QWidget* HUDSectionContent::makeInboxSection() {
    HUDViewModel& model = view_.model();
    HUDPrefs& prefs = view_.controller().prefs();
    QPointer<HUDView> view(&view_);
    auto* inbox = new HUDInboxSection([view](const QString& id) {
        if (view) view->openInboxItem(id);
    });
    const auto refresh = [inbox, &model, &prefs] { inbox->setState({model.inbox().items, prefs.size()}); };
    connect(&model, &HUDViewModel::changed, inbox, refresh);
    connect(&prefs, &HUDPrefs::changed, inbox, refresh);
    refresh();
    return inbox;
}

// What this computer captures, following the coordinator, its capture engine and the calendar.
QWidget* HUDSectionContent::makeCaptureDetailsSection() {
    RecordingCoordinator& recorder = view_.model().recorder();
    HUDPrefs& prefs = view_.controller().prefs();
    QPointer<RecordingCoordinator> owner(&recorder);
    QPointer<HUDPrefs> prefsRef(&prefs);
    HUDCaptureDetails::Actions actions;
    actions.setScreenContext = [owner](bool on) {
        if (owner) owner->setScreenContextEnabled(on);
    };
    actions.setPrivateMode = [prefsRef](bool on) {
        if (prefsRef) prefsRef->setPrivateMode(on);
    };
    auto* details = new HUDCaptureDetails(recorder.capture(), prefs, std::move(actions));
    details->follow(recorder, view_.controller().clock());
    return details;
}

// The notetaker in the call, following the coordinator.
QWidget* HUDSectionContent::makeNotetakerDetailsSection() {
    HUDPrefs& prefs = view_.controller().prefs();
    QPointer<HUDPrefs> prefsRef(&prefs);
    auto* details = new HUDNotetakerDetails(prefs, [prefsRef](bool on) {
        if (prefsRef) prefsRef->setPrivateMode(on);
    });
    details->follow(view_.model().recorder(), view_.controller().clock());
    return details;
}

QWidget* HUDSectionContent::makeAssistantSection() {
    HUDView* view = &view_;
    return HUDAssistantSection::forModel(
        view_.model(), [view] { return view->question(); }, [view](const QString& text) { view->setQuestion(text); },
        view_.controller().prefs());
}

// The transcript reads the inputs afresh on every refresh (they follow the phase and the size
// preference), so the ones given at creation only start it.
QWidget* HUDSectionContent::makeTranscriptView(const HUDView::TranscriptInputs& inputs) {
    Q_UNUSED(inputs);
    HUDView* view = &view_;
    HUDViewModel* model = &view_.model();
    RecordingCoordinator* recorder = &model->recorder();
    HUDPrefs* prefs = &view_.controller().prefs();
    HUDTranscriptView::Source source;
    source.facts = [model, recorder, prefs] {
        HUDTranscriptView::Facts f;
        LiveSessionClient& live = recorder->live();
        f.utterances = live.utterances();
        for (auto it = live.partials().cbegin(); it != live.partials().cend(); ++it) f.partials.insert(it.key(), it.value());
        for (auto it = live.speakerNames().cbegin(); it != live.speakerNames().cend(); ++it)
            f.speakerNames.insert(it.key(), it.value());
        const auto phase = recorder->phase().kind();
        const auto& done = recorder->phase().summary();
        const HUDView::TranscriptInputs now =
            HUDView::transcriptInputs(phase, done && done->isSaved(), prefs->size(), prefs->opacity());
        f.isLive = phase == HUDView::PhaseKind::live;
        f.isPaused = recorder->isPaused();
        f.status = recorder->transcriptStatus();
        f.textSize = now.textSize;
        f.panelOpacity = now.panelOpacity;
        f.voices = recorder->voices();
        f.attendees = recorder->roster();
        if (const auto& reveal = model->transcriptReveal()) {
            f.revealLineId = reveal->lineId;
            f.revealToken = reveal->token;
        }
        return f;
    };
    source.actions = [view, model, recorder, prefs] {
        HUDTranscriptView::Actions a;
        a.assignSpeaker = [view](const QString& key, const RoomAttendee& attendee) { view->assignSpeaker(key, attendee); };
        a.nameSpeaker = [view](const QString& key, const QString& name) { view->nameSpeaker(key, name); };
        a.unassignSpeaker = [view](const QString& key) { view->unassignSpeaker(key); };
        const auto phase = recorder->phase().kind();
        const auto& done = recorder->phase().summary();
        const HUDView::TranscriptInputs now =
            HUDView::transcriptInputs(phase, done && done->isSaved(), prefs->size(), prefs->opacity());
        if (now.canBookmark)
            a.bookmark = [recorder](const HUDTranscriptLine& line) {
                recorder->bookmarkWithLabel(line.text, std::max<qint64>(0, line.startMs / 1000));
            };
        if (now.canOpenAt)
            a.openAt = [model, recorder](qint64 seconds) {
                // Checked again: the recording may have moved on since the menu opened.
                const auto& summary = recorder->phase().summary();
                if (recorder->phase().kind() != HUDView::PhaseKind::done || !summary || !summary->isSaved()) return;
                if (model->onOpenRecording) model->onOpenRecording(summary->eventId, seconds);
            };
        return a;
    };
    auto* transcript = new HUDTranscriptView(std::move(source), *prefs, Clock::system());
    connect(&recorder->live(), &LiveSessionClient::changed, transcript, &HUDTranscriptView::scheduleRefresh);
    connect(recorder, &RecordingCoordinator::changed, transcript, &HUDTranscriptView::scheduleRefresh);
    connect(model, &HUDViewModel::changed, transcript, &HUDTranscriptView::scheduleRefresh);
    connect(prefs, &HUDPrefs::changed, transcript, &HUDTranscriptView::scheduleRefresh);
    return transcript;
}

} // namespace pemmo
