// What the call view holds beside its frame: the meeting tools, the toolbar, the rail's view
// and the two pop-ups of the toolbar and the join code.
#include <QHBoxLayout>
#include <QMenu>
#include "ui/RoundControl.h"
#include <QVBoxLayout>

#include "meet/MeetController.h"
#include "meet/MeetEngine.h"
#include "meet/views/MeetCallTools.h"
#include "meet/views/MeetCallToolbar.h"
#include "meet/views/MeetCallView.h"
#include "meet/views/MeetCaptionsRail.h"
#include "meet/views/MeetPeopleRail.h"
#include "meet/views/MeetPopover.h"
#include "meet/views/MeetReactions.h"
#include "meet/views/MeetSharePopover.h"
#include "meet/views/MeetStyle.h"

namespace pemmo {

using namespace meetui;

void MeetCallView::buildControls(QWidget* toolsPlace) {
    MeetEngine& engine = controller_.engine();
    auto* tl = new QHBoxLayout(toolsPlace);
    tl->setContentsMargins(0, 0, 0, 0);
    tools_ = new MeetCallTools([&engine](const QString& action, const QVariantMap& args) { engine.send(action, args); },
                               [&engine]() -> const MeetState& { return engine.state(); }, toolsPlace);
    tl->addWidget(tools_);

    auto* row = new QHBoxLayout(toolbar_);
    row->setContentsMargins(16, 12, 16, 12);
    callToolbar_ = new MeetCallToolbar(controller_, toolbar_);
    callToolbar_->onToggleCaptions = [this] { setRail(rail_ == Rail::captions ? std::nullopt : std::optional<Rail>(Rail::captions)); };
    callToolbar_->onToggleReactions = [this] { setShowReactions(!showReactions_); };
    row->addWidget(callToolbar_);
}

void MeetCallView::refreshControls(const MeetState& state) {
    if (!tools_) return;
    tools_->apply(state, compact_);
    callToolbar_->apply(state, rail_, showReactions_, compact_);
    if (peopleRail_) peopleRail_->apply(state);
    if (captionsRail_) captionsRail_->apply(state);
    // The picker belongs to React, which the compact layout does not show.
    if (compact_ && showReactions_) setShowReactions(false);
}

void MeetCallView::mountRail() {
    const auto drop = [this] {
        delete peopleRail_;
        delete captionsRail_;
        peopleRail_ = nullptr;
        captionsRail_ = nullptr;
        railHost_ = 0;
    };
    // The view is there as soon as the rail opens (it slides in with it); a closing rail keeps its
    // last view until it has gone.
    if (!rail_) {
        if (railShown_ <= 0 && railHost_) drop();
        return;
    }
    const int host = compact_ ? 2 : 1;
    const bool same = host == railHost_ && (*rail_ == Rail::people ? peopleRail_ != nullptr : captionsRail_ != nullptr);
    if (same) return;
    // Opened, swapped or moved between column and overlay: a fresh view (the captions follow the
    // newest line again).
    drop();
    railHost_ = host;
    QWidget* place = host == 1 ? railColumn_ : railFloat_;
    auto* layout = place->layout() ? place->layout() : new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* view = nullptr;
    if (*rail_ == Rail::people) {
        peopleRail_ = new MeetPeopleRail(controller_, [this] { setShowInvite(true); }, [this] { setRail(std::nullopt); }, place);
        view = peopleRail_;
    } else {
        captionsRail_ = new MeetCaptionsRail(controller_.engine().state(), [this] { setRail(std::nullopt); }, place);
        view = captionsRail_;
    }
    layout->addWidget(view);
    view->show();
}

void MeetCallView::setShowShare(bool show) {
    if (show == showShare_) return;
    showShare_ = show;
    if (!show) {
        share_ = nullptr;
        closePopover(sharePopup_);
        sharePopup_ = nullptr;
        return;
    }
    // Every opening starts with an empty field and no result.
    share_ = new MeetSharePopover(controller_);
    sharePopup_ = openPopover(this, codeButton_, share_, QSize(MeetSharePopover::kWidth, 0), PopoverEdge::below,
                              [this] { setShowShare(false); });
}

void MeetCallView::setShowReactions(bool show) {
    if (show == showReactions_) return;
    showReactions_ = show;
    if (!show) {
        reactionPicker_ = nullptr;
        closePopover(reactionsPopup_);
        reactionsPopup_ = nullptr;
    } else {
        MeetEngine& engine = controller_.engine();
        reactionPicker_ = new MeetReactionPicker([this, &engine](const QString& emoji) {
            engine.send(QStringLiteral("reaction"), {{QStringLiteral("value"), emoji}});
            setShowReactions(false);
        });
        reactionsPopup_ = openPopover(this, callToolbar_->reactControl(), reactionPicker_, reactionPicker_->sizeHint(),
                                      PopoverEdge::above, [this] { setShowReactions(false); });
    }
    callToolbar_->apply(controller_.engine().state(), rail_, showReactions_, compact_);
}

} // namespace pemmo
