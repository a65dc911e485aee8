// The welcome card, the permissions card, the focus card and the today list of the Meetings tab
// (see MeetingsSlots.h). Until those cards are placed here, plain stand-ins carry their actions.
#include <QStringList>

#include "companion/popover/MenuBarContext.h"
#include "companion/popover/MeetingsStandIn.h"
#include "foundation/Formatting.h"
#include "meetings/CalendarService.h"
#include "meetings/CaptureMethod.h"
#include "platform/UserDefaults.h"
#include "ui/InkText.h"

namespace pemmo {

namespace {

const QString welcomeDismissedKey = QStringLiteral("pemmo.menuBarWelcomeDismissed");

QString flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

class WelcomeStandIn final : public MeetingsStandIn {
public:
    WelcomeStandIn(MenuBarContext& context, MeetingsSlotHooks hooks, QWidget* parent)
        : MeetingsStandIn(parent), context_(context), hooks_(std::move(hooks)) {
        setObjectName(QStringLiteral("welcomeSlot"));
    }

    void refresh(const MeetingsSlotInputs& inputs) override {
        if (!changes(flag(inputs.captureReady) + flag(inputs.notetakerAvailable) + flag(inputs.showTour) + flag(inputs.student)))
            return;
        const QStringList titles{inktext::tr("Prepare for the conversation"), inktext::tr("Stay present during the call"),
                                 inktext::tr("Leave with a clear next step")};
        reset(titles.join(u'\n'));
        MenuBarActions& actions = context_.actions;
        UserDefaults& defaults = context_.services.defaults;
        addAction(QStringLiteral("onSetup"), inktext::tr("Set up capture"), [&actions, &defaults] {
            defaults.set(QString::fromLatin1(CaptureMethods::storageKey), CaptureMethods::rawValue(CaptureMethod::mac));
            call(actions.setCaptureSetupRequested, true);
        });
        addAction(QStringLiteral("onAsk"), inktext::tr("Ask Oru"), [&actions] { call(actions.showCommandBar, false, false); });
        addAction(QStringLiteral("onDismiss"), inktext::tr("Dismiss"), [this, &defaults] {
            defaults.set(welcomeDismissedKey, true);
            if (hooks_.endTour) hooks_.endTour();
        });
    }

private:
    MenuBarContext& context_;
    MeetingsSlotHooks hooks_;
};

class SetupStandIn final : public MeetingsStandIn {
public:
    SetupStandIn(MenuBarContext& context, QWidget* parent) : MeetingsStandIn(parent) {
        setObjectName(QStringLiteral("setup"));
        reset(inktext::tr("Grant microphone and screen audio access first"));
        MenuBarActions& actions = context.actions;
        UserDefaults& defaults = context.services.defaults;
        addAction(QStringLiteral("onDismiss"), inktext::tr("Dismiss"), [&actions, &defaults] {
            call(actions.setCaptureSetupRequested, false);
            defaults.set(welcomeDismissedKey, true);
        });
    }

    void refresh(const MeetingsSlotInputs&) override {}
};

class FocusStandIn final : public MeetingsStandIn {
public:
    FocusStandIn(MenuBarContext& context, QWidget* parent) : MeetingsStandIn(parent), context_(context) {
        setObjectName(QStringLiteral("focusSlot"));
    }

    void refresh(const MeetingsSlotInputs& inputs) override {
        if (!inputs.focusEvent) return;
        const CalendarEvent event = *inputs.focusEvent;
        if (!changes(QStringList{event.eventId, event.title, formatISODatePlain(event.startTime), flag(inputs.captureReady),
                                 flag(inputs.notetakerAvailable), flag(inputs.student), inputs.methodRaw}
                         .join(u'\n')))
            return;
        reset(event.title + QStringLiteral(" · ") + formatShortTime(event.startTime));
        MenuBarActions& actions = context_.actions;
        addAction(QStringLiteral("onCaptureMac"), CaptureMethods::joinTitle(CaptureMethod::mac),
                  [&actions, event] { call(actions.setCaptureMethod, event, false); }, inputs.captureReady);
        addAction(QStringLiteral("onCaptureNotetaker"), CaptureMethods::joinTitle(CaptureMethod::notetaker),
                  [&actions, event] { call(actions.setCaptureMethod, event, true); }, inputs.notetakerAvailable);
        addAction(QStringLiteral("onOpen"), inktext::tr("Open"), [&actions, event] { call(actions.openEventInWorkspace, event); });
        // Students have no assistant to ask.
        if (!inputs.student)
            addAction(QStringLiteral("onAsk"), inktext::tr("Ask Oru"), [&actions, event] { call(actions.askAboutMeeting, event); });
    }

private:
    MenuBarContext& context_;
};

class TodayStandIn final : public MeetingsStandIn {
public:
    TodayStandIn(MenuBarContext& context, QWidget* parent) : MeetingsStandIn(parent), context_(context) {
        setObjectName(QStringLiteral("todaySlot"));
    }

    void refresh(const MeetingsSlotInputs& inputs) override {
        const QList<CalendarEvent>& today = context_.services.calendar.today();
        QStringList key{flag(inputs.notetakerAvailable)};
        for (const CalendarEvent& event : today)
            key << event.eventId << event.title << formatISODatePlain(event.startTime) << flag(inputs.wrapped.contains(event.eventId));
        if (!changes(key.join(u'\n'))) return;

        QStringList lines{inktext::tr("Today")};
        for (const CalendarEvent& event : today) lines << event.title;
        reset(lines.join(u'\n'));
        MenuBarActions& actions = context_.actions;
        for (const CalendarEvent& event : today) {
            const QString id = event.eventId;
            if (inputs.wrapped.contains(id)) {
                // A recorded meeting opens its review.
                addAction(QStringLiteral("onReview:") + id, QStringLiteral("Review"), [&actions, id] { call(actions.openMeeting, id, true); });
            } else {
                addAction(QStringLiteral("onListen:") + id, inktext::tr("Listen"), [&actions, event] { call(actions.listenToEvent, event); });
                if (inputs.notetakerAvailable)
                    addAction(QStringLiteral("onSendNotetaker:") + id, inktext::tr("Send notetaker"),
                              [&actions, event] { call(actions.joinMeeting, event, false); });
            }
            addAction(QStringLiteral("onOpen:") + id, inktext::tr("Open"), [&actions, event] { call(actions.openEventInWorkspace, event); });
        }
        addAction(QStringLiteral("onAll"), inktext::tr("All meetings"),
                  [&actions] { call(actions.openPage, QStringLiteral("/calendar"), MenuBarActions::Context()); });
    }

private:
    MenuBarContext& context_;
};

} // namespace

MeetingsSlot* makeWelcomeSlot(MenuBarContext& context, MeetingsSlotHooks hooks, QWidget* parent) {
    return new WelcomeStandIn(context, std::move(hooks), parent);
}

MeetingsSlot* makeSetupSlot(MenuBarContext& context, QWidget* parent) {
    return new SetupStandIn(context, parent);
}

MeetingsSlot* makeFocusSlot(MenuBarContext& context, QWidget* parent) {
    return new FocusStandIn(context, parent);
}

MeetingsSlot* makeTodaySlot(MenuBarContext& context, QWidget* parent) {
    return new TodayStandIn(context, parent);
}

} // namespace pemmo
