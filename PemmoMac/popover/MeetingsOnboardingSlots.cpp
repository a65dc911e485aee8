// The welcome card, the permissions card, the focus card and the today list of the Meetings tab
// (see MeetingsSlots.h). Each slot holds its card and hands it what the column derived; a card
// that keeps view state of its own (the tour's step, the launch switch) is built afresh each time
// its slot comes back on screen, and kept while it shows.
#include <QVBoxLayout>

#include "popover/CompanionWelcomeCard.h"
#include "popover/FocusCard.h"
#include "popover/MenuBarContext.h"
#include "popover/PermissionsCard.h"
#include "popover/TodayList.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "meetings/CalendarService.h"
#include "meetings/CaptureMethod.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "shell/Permissions.h"
#include "ui/InkText.h"

namespace pemmo {

namespace {

const QString kOnboardingWelcomeDismissedKey = QStringLiteral("pemmo.menuBarWelcomeDismissed");

// A slot that holds one card in a margin-less column.
class CardSlot : public MeetingsSlot {
public:
    CardSlot(const char* name, QWidget* parent) : MeetingsSlot(parent) {
        setObjectName(QString::fromLatin1(name));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
    }

protected:
    // The slot is hidden now and about to show (the column refreshes a slot before showing it).
    bool comingBack() const { return !isVisibleTo(parentWidget()); }
    void place(QWidget* card) {
        if (card_) {
            card_->hide();
            card_->setParent(nullptr);
            card_->deleteLater();
        }
        card_ = card;
        layout()->addWidget(card);
    }
    QWidget* card_ = nullptr;
};

class WelcomeSlot final : public CardSlot {
public:
    WelcomeSlot(MenuBarContext& context, MeetingsSlotHooks hooks, QWidget* parent)
        : CardSlot("welcomeSlot", parent), context_(context), hooks_(std::move(hooks)) {}

    void refresh(const MeetingsSlotInputs& inputs) override {
        const auto key = std::pair{inputs.notetakerAvailable, inputs.showTour};
        if (card_ && !comingBack() && key == key_) {
            static_cast<CompanionWelcomeCard*>(card_)->setCaptureReady(inputs.captureReady);
            return;
        }
        key_ = key;
        CompanionWelcomeCard::Input input{inputs.captureReady, inputs.notetakerAvailable, inputs.showTour,
                                          {L10n::tr("Prepare for the conversation"), L10n::tr("Stay present during the call"),
                                           L10n::tr("Leave with a clear next step")}};
        MenuBarActions& actions = context_.actions;
        UserDefaults& defaults = context_.services.defaults;
        CompanionWelcomeCard::Actions cardActions;
        cardActions.onSetup = [&actions, &defaults] {
            defaults.set(QString::fromLatin1(CaptureMethods::storageKey), CaptureMethods::rawValue(CaptureMethod::mac));
            call(actions.setCaptureSetupRequested, true);
        };
        cardActions.onAsk = [&actions] { call(actions.showCommandBar, false, false); };
        cardActions.onDismiss = [this, &defaults] {
            defaults.set(kOnboardingWelcomeDismissedKey, true);
            if (hooks_.endTour) hooks_.endTour();
        };
        place(new CompanionWelcomeCard(std::move(input), std::move(cardActions), defaults, this));
    }

private:
    MenuBarContext& context_;
    MeetingsSlotHooks hooks_;
    std::pair<bool, bool> key_;
};

class SetupSlot final : public CardSlot {
public:
    SetupSlot(MenuBarContext& context, QWidget* parent) : CardSlot("setup", parent), context_(context) {}

    void refresh(const MeetingsSlotInputs&) override {
        if (card_ && !comingBack()) return;
        MenuBarActions& actions = context_.actions;
        UserDefaults& defaults = context_.services.defaults;
        // Until the first success the card greets a new user.
        const bool welcome = !call(actions.firstSuccess).has_value();
        place(new PermissionsCard(context_.services.permissions, defaults, welcome, [&actions, &defaults] {
            call(actions.setCaptureSetupRequested, false);
            defaults.set(kOnboardingWelcomeDismissedKey, true);
        }));
    }

private:
    MenuBarContext& context_;
};

class FocusSlot final : public CardSlot {
public:
    FocusSlot(MenuBarContext& context, QWidget* parent) : CardSlot("focusSlot", parent), context_(context) {
        // The brief arrives from the meeting companion, which the column does not follow.
        connect(&context_.services.meetingCompanion, &MeetingCompanion::changed, this, [this] {
            if (card_ && inputs_.focusEvent) {
                inputs_.now = context_.services.clock.now();
                static_cast<FocusCard*>(card_)->setInput(derive());
            }
        });
    }

    void refresh(const MeetingsSlotInputs& inputs) override {
        if (!inputs.focusEvent) return;
        inputs_ = inputs;
        if (card_ && student_ == inputs.student) {
            static_cast<FocusCard*>(card_)->setInput(derive());
            return;
        }
        student_ = inputs.student;
        MenuBarServices& services = context_.services;
        MenuBarActions& actions = context_.actions;
        FocusCard::Actions cardActions;
        cardActions.onCapture = [this, &actions](CaptureMethod method) {
            call(actions.setCaptureMethod, *inputs_.focusEvent, method == CaptureMethod::notetaker);
        };
        cardActions.onOpen = [this, &actions] { call(actions.openEventInWorkspace, *inputs_.focusEvent); };
        // Students have no assistant to ask.
        if (!inputs.student) cardActions.onAsk = [this, &actions] { call(actions.askAboutMeeting, *inputs_.focusEvent); };
        cardActions.loadPrep = [&services](const QString& id, bool generate, bool force) {
            services.meetingCompanion.loadPrep(id, generate, force);
        };
        cardActions.storeMethod = [&services](const QString& raw) {
            services.defaults.set(QString::fromLatin1(CaptureMethods::storageKey), raw);
        };
        place(new FocusCard(derive(), std::move(cardActions), this));
    }

private:
    FocusCard::Input derive() const {
        MenuBarServices& services = context_.services;
        return FocusCard::derive(*inputs_.focusEvent, services.calendar, services.meetingCompanion, services.defaults,
                                 inputs_.user, services.permissions.captureReady(), inputs_.notetakerAvailable, inputs_.now);
    }

    MenuBarContext& context_;
    MeetingsSlotInputs inputs_;
    bool student_ = false;
};

class TodaySlot final : public CardSlot {
public:
    TodaySlot(MenuBarContext& context, QWidget* parent) : CardSlot("todaySlot", parent), context_(context) {}

    void refresh(const MeetingsSlotInputs& inputs) override {
        MenuBarServices& services = context_.services;
        TodayList::Input input =
            TodayList::derive(services.calendar, services.recorder, inputs.wrapped, inputs.notetakerAvailable, inputs.now);
        if (card_) {
            static_cast<TodayList*>(card_)->setInput(std::move(input));
            return;
        }
        MenuBarActions& actions = context_.actions;
        TodayList::Actions listActions;
        listActions.onListen = [&actions](const CalendarEvent& event) { call(actions.listenToEvent, std::optional(event)); };
        listActions.onSendNotetaker = [&actions](const CalendarEvent& event) { call(actions.joinMeeting, event, false); };
        listActions.onReview = [&actions](const QString& id) { call(actions.openMeeting, id, true); };
        listActions.onOpen = [&actions](const CalendarEvent& event) { call(actions.openEventInWorkspace, event); };
        listActions.onAll = [&actions] { call(actions.openPage, QStringLiteral("/calendar"), MenuBarActions::Context()); };
        listActions.onRetry = [&services] { services.calendar.refresh(); };
        place(new TodayList(std::move(input), std::move(listActions), this));
    }

private:
    MenuBarContext& context_;
};

} // namespace

MeetingsSlot* makeWelcomeSlot(MenuBarContext& context, MeetingsSlotHooks hooks, QWidget* parent) {
    return new WelcomeSlot(context, std::move(hooks), parent);
}

MeetingsSlot* makeSetupSlot(MenuBarContext& context, QWidget* parent) {
    return new SetupSlot(context, parent);
}

MeetingsSlot* makeFocusSlot(MenuBarContext& context, QWidget* parent) {
    return new FocusSlot(context, parent);
}

MeetingsSlot* makeTodaySlot(MenuBarContext& context, QWidget* parent) {
    return new TodaySlot(context, parent);
}

} // namespace pemmo
