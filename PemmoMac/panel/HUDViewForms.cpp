#include <QDesktopServices>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "meetingcompanion/MeetingCompanion.h"
#include "records/MeetingLink.h"
#include "panel/HUDBanners.h"
#include "panel/HUDController.h"
#include "panel/HUDHeaderControls.h"
#include "panel/HUDMeetingStrip.h"
#include "panel/HUDNotetakerForm.h"
#include "panel/HUDOpacityPopover.h"
#include "panel/HUDOptionsMenu.h"
#include "panel/HUDSectionContent.h"
#include "panel/HUDSectionTabs.h"
#include "panel/HUDView.h"
#include "platform/Clock.h"
#include "ui/Glass.h"
#include "ui/IconButton.h"
#include "ui/PanelLayout.h"

// The root view's two forms (the notetaker form and the meeting form), their controls row, the
// options menu and the opacity popover: how they are made, kept in step and what their actions do.

namespace pemmo {

namespace {

QWidget* formRow(QWidget* content, int left, int top, int right, int bottom) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    layout->addWidget(content);
    return holder;
}

} // namespace

// ---- Actions.

void HUDView::openInboxItem(const QString& id) {
    model_.activateCue(id);
    model_.setSection(Section::now);
    if (model_.onExpand) model_.onExpand();
}

void HUDView::openReviewLink() {
    if (model_.companion().debriefAvailable()) {
        model_.openFullPage();
        return;
    }
    if (model_.onOpenCockpit) model_.onOpenCockpit();
}

HUDOptionsMenu* HUDView::makeOptionsMenu(QWidget* parent) {
    QPointer<HUDView> self(this);
    HUDOptionsMenu::Actions actions;
    // After the menu has closed: a popup cannot open while the menu still holds the pointer.
    actions.adjustOpacity = [self] {
        QTimer::singleShot(0, self, [self] {
            if (self) self->setShowingOpacity(true);
        });
    };
    actions.captureDetails = [self] {
        if (self) self->showCaptureDetails();
    };
    actions.hidePanel = [self] {
        if (self) self->controller_.hideForMeeting();
    };
    actions.appearance = controller_.appearance;
    actions.assistantShortcut = controller_.assistantShortcutLabel;
    actions.captureShortcuts = controller_.captureShortcutsLabel;
    return new HUDOptionsMenu(prefs_, std::move(actions), parent);
}

void HUDView::openOptionsMenu() {
    HUDHeaderControls* controls = headerControls();
    if (!controls) return;
    HUDOptionsMenu* menu = makeOptionsMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QWidget* button = controls->optionsButton();
    const QPoint top = button->mapToGlobal(QPoint(0, 0));
    menu->popup(QPoint(top.x(), top.y() - menu->sizeHint().height()));
}

HUDHeaderControls* HUDView::headerControls() const {
    switch (currentForm().value_or(Form::activityDetail)) {
    case Form::meeting: return meetingControls_;
    case Form::notetaker: return notetakerControls_;
    case Form::activityDetail: break;
    }
    return nullptr;
}

// ---- The controls row.

QWidget* HUDView::buildControlsRow(HUDHeaderControls** controls) {
    QPointer<HUDView> self(this);
    const auto act = [self](void (*run)(HUDView&)) {
        return [self, run] {
            if (self) run(*self);
        };
    };
    HUDHeaderControls::Actions actions;
    actions.openOptions = act([](HUDView& v) { v.openOptionsMenu(); });
    actions.toggleSize = act([](HUDView& v) { v.controller_.layoutPreferences().toggleSize(PanelLayout::Surface::Hud); });
    actions.stop = act([](HUDView& v) { v.model_.recorder().stop(); });
    actions.done = act([](HUDView& v) { v.model_.finishReview(); });
    actions.openReviewLink = act([](HUDView& v) { v.openReviewLink(); });
    actions.openPemmo = act([](HUDView& v) { v.model_.openFullPage(); });
    actions.resizeBy = [self](QSizeF delta) {
        if (self) self->controller_.resizeBy(delta.width(), delta.height());
    };
    actions.endResize = act([](HUDView& v) { v.controller_.endResize(); });
    *controls = new HUDHeaderControls(std::move(actions), &clock_);
    auto* row = formRow(*controls, 12, 10, 12, 10);
    row->setObjectName(QStringLiteral("hudControlsRow"));
    return new GlassPlate(row, 16, 0, std::nullopt, prefs_);
}

void HUDView::syncControls(HUDHeaderControls* controls) {
    RecordingCoordinator& recorder = model_.recorder();
    MeetingCompanion& companion = model_.companion();
    HUDHeaderControls::State state;
    state.phase = recorder.phase().kind();
    state.method = recorder.method();
    state.larger = sizeToggleLarger(controller_.layoutPreferences().hud());
    state.reviewLinkTitle = reviewLinkTitle(companion.debriefAvailable(), model_.reviewPage(), companion.debrief());
    controls->setState(state);
}

void HUDView::syncOpacityPopover() {
    const bool wanted = showingOpacity_ && isOpen() && headerControls();
    if (!wanted) {
        if (opacityPopover_ && opacityPopover_->isVisible()) opacityPopover_->hide();
        return;
    }
    if (!opacityPopover_) {
        opacityPopover_ = new HUDOpacityPopover(prefs_, true, this);
        QPointer<HUDView> self(this);
        opacityPopover_->onClosed = [self] {
            if (self) self->showingOpacity_ = false;
        };
    }
    if (!opacityPopover_->isVisible()) opacityPopover_->showAbove(headerControls()->opacityAnchor());
}

// ---- Notetaker form.

void HUDView::buildNotetakerForm() {
    notetakerForm_ = new QWidget(openGroup_);
    notetakerForm_->setObjectName(QStringLiteral("notetakerForm"));
    auto* layout = new QVBoxLayout(notetakerForm_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QPointer<HUDView> self(this);
    notetakerStatus_ = new HUDNotetakerForm(
        prefs_,
        [](const QUrl& url) {
            // Only the event's meeting link, which is an https address on a known meeting host.
            if (url.scheme() == QLatin1String("https")) QDesktopServices::openUrl(url);
        },
        [self] {
            if (self && self->model_.onOpenCockpit) self->model_.onOpenCockpit();
        });
    layout->addWidget(formRow(new GlassPlate(notetakerStatus_, 16, 16, std::nullopt, prefs_), 12, 12, 12, 12));
    layout->addWidget(buildControlsRow(&notetakerControls_));
    openLayout_->addWidget(notetakerForm_);
}

void HUDView::syncNotetakerForm() {
    RecordingCoordinator& recorder = model_.recorder();
    HUDNotetakerForm::State state;
    state.bot = recorder.notetaker();
    state.waitingLong = waitingLong(recorder.notetakerWaitingSince(), clock_.now());
    state.adopted = recorder.notetakerAdopted();
    state.platform = recorder.platform();
    if (const auto& event = recorder.event())
        if (const auto link = MeetingLink::forEvent(*event)) state.meetingLink = link->url;
    state.error = recorder.notetakerError();
    state.size = prefs_.size();
    notetakerStatus_->setState(state);
    syncControls(notetakerControls_);
}

// ---- Meeting form.

void HUDView::buildMeetingForm() {
    meetingForm_ = new QWidget(openGroup_);
    meetingForm_->setObjectName(QStringLiteral("meetingForm"));
    auto* layout = new QVBoxLayout(meetingForm_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QPointer<HUDView> self(this);

    banners_ = new HUDBanners(
        prefs_,
        [self] {
            if (self) self->reconnect();
        },
        [self] {
            if (self) self->showCaptureDetails();
        });
    layout->addWidget(banners_);

    tabs_ = new HUDSectionTabs(model_.recorder().battleCards(), [self](Section section) {
        if (self) self->selectSection(section);
    });
    tabsRow_ = formRow(new GlassPlate(formRow(tabs_, 4, 3, 4, 3), 12, 0, std::nullopt, prefs_), 8, 8, 8, 0);
    layout->addWidget(tabsRow_);

    strip_ = new HUDMeetingStrip;
    layout->addWidget(strip_);

    content_ = new HUDSectionContent(*this);
    layout->addWidget(content_);
    layout->addWidget(buildControlsRow(&meetingControls_));
    openLayout_->addWidget(meetingForm_);
}

void HUDView::syncMeetingForm() {
    RecordingCoordinator& recorder = model_.recorder();
    const HUDPrefs::Size size = prefs_.size();
    const PhaseKind phase = recorder.phase().kind();
    const bool review = isReviewPhase(phase);

    HUDBanners::State banners;
    banners.connectionText = recorder.connectionText();
    banners.degraded = recorder.isLiveDegraded();
    banners.reconnectExhausted = recorder.live().reconnectExhausted();
    banners.statusLine = recorder.statusLine();
    banners.size = size;
    banners_->setState(banners);

    HUDSectionTabs::State tabs;
    tabs.section = model_.section();
    tabs.review = review;
    tabs.waitingCues = int(model_.waitingCues().size());
    const LiveAssistState& assist = recorder.live().assist();
    tabs.nameSuggestion =
        peopleDot(int(assist.speakerSuggestions().size()), int(assist.attendeeSuggestions().size()));
    tabs.size = size;
    tabs_->setState(tabs);

    const JSONValue::Object progress = model_.goalCounts();
    const QStringList goals = model_.meetingGoals();
    const int bookmarks = recorder.bookmarks();
    const bool strip = !review && showsMeetingStrip(!progress.isEmpty(), !goals.isEmpty(), bookmarks);
    if (strip_->isHidden() == strip) strip_->setVisible(strip);
    if (strip)
        strip_->setState({int(goals.size()), goalsAddressed(progress, int(goals.size())), bookmarks, size});
    content_->update(controller_.readingHeight());
    syncControls(meetingControls_);
}

} // namespace pemmo
