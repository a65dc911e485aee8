#pragma once
// The card at the top of the popover's Meetings tab that puts the current or next meeting in
// front of the user: when it is, who is in it, the state of its prep brief, and one button that
// joins the meeting and captures it the way the user prefers (listening on this computer or
// sending the notetaker). The owner picks the meeting; the card never does.
//
// The card draws a plain value (Input) its owner derives from the calendar service, the meeting
// companion and the stored capture method on each of their changed() (derive()); look() decides
// every text and control from it, so tests read it without pixels. The brief is asked for once
// when the card comes on screen and again only when it is shown for another event (the companion
// keeps the brief of the event it already holds). Main thread only.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "foundation/PemmoUser.h"
#include "insights/CompanionRecords.h"
#include "meetings/CaptureMethod.h"
#include "records/CalendarEvent.h"
#include "records/MeetingLink.h"
#include "popover/PopoverCardSurface.h"

class QVBoxLayout;

namespace pemmo {

class CalendarService;
class MeetingCompanion;
class UserDefaults;

class FocusCard final : public PopoverCardSurface {
    Q_OBJECT

public:
    struct Input {
        CalendarEvent event;
        std::optional<QString> autoJoin; // the readiness' policy; absent without a readiness
        PemmoUser user;
        bool canListen = false;
        bool notetakerAvailable = false;
        std::optional<QString> prepEventId;
        std::optional<PrepBrief> prep;
        bool prepLoading = false;
        std::optional<QString> prepError;
        QString methodRaw = QStringLiteral("mac"); // as stored under "pemmo.capture.method"
        QDateTime now;
        bool operator==(const Input&) const = default;
    };
    struct Actions {
        std::function<void(CaptureMethod)> onCapture;
        std::function<void()> onOpen;
        std::function<void()> onAsk; // unset: no "Ask Oru" link
        std::function<void(const QString& eventId, bool generate, bool force)> loadPrep;
        // Stores a capture method's raw text (the picker's choice).
        std::function<void(const QString& raw)> storeMethod;
        // Opens the meeting link; unset: the desktop's default handler.
        std::function<void(const QUrl&)> openLink;
    };
    struct Face {
        QString name;
        std::optional<QString> picture;
        bool operator==(const Face&) const = default;
    };
    // Everything the card shows, derived from an Input.
    struct Look {
        QString statusLine;
        bool happeningNow = false;
        QString title;
        QString timeLine;
        std::optional<MeetingLink> link;
        QList<Face> faces; // at most five
        std::optional<QString> overflow;
        bool briefShown = false;
        bool stale = false;
        std::optional<QString> objective;
        std::optional<QString> openItem;
        std::optional<QString> talkingPoint;
        std::optional<QString> briefButton;
        bool briefLoading = false;
        std::optional<QString> briefError;
        bool showsAsk = false;
        bool showsPicker = false; // a link and the notetaker offered
        bool notetakerChosen = false;
        QString caption;
        QString captureTitle;
        QString captureSymbol;
        QString captureTooltip;
        CaptureMethod captureMethod = CaptureMethod::mac;
        bool operator==(const Look&) const = default;
    };

    // "HAPPENING NOW" while under way, else "UP NEXT · %@" with the clock time when the start is
    // more than an hour away and the relative time otherwise.
    static QString statusLine(const CalendarEvent& event, const QDateTime& now);
    // "Prepare with Oru" for a brief never written or failed, "Update brief" for a stale one.
    static std::optional<QString> briefButtonTitle(const QString& status, bool stale);
    // "  +N" for the attendees beyond five.
    static std::optional<QString> attendeeOverflow(qsizetype count);
    // The caption under the picker.
    static QString caption(const Input& input);
    static Look look(const Input& input, bool hasAsk);

    static Input derive(const CalendarEvent& event, const CalendarService& calendar, const MeetingCompanion& companion,
                        const UserDefaults& defaults, const PemmoUser& user, bool canListen, bool notetakerAvailable,
                        const QDateTime& now);

    FocusCard(Input input, Actions actions, QWidget* parent = nullptr);
    // A card kept current from its services (re-derived on each changed() with the time of
    // `now`); the event, user and permission flags are read at each derive; it asks the companion
    // for the brief and stores the picker's choice in `defaults`.
    static FocusCard* bound(std::function<std::optional<CalendarEvent>()> event, CalendarService& calendar,
                            MeetingCompanion& companion, UserDefaults& defaults, std::function<PemmoUser()> user,
                            std::function<bool()> canListen, std::function<bool()> notetakerAvailable,
                            std::function<QDateTime()> now, Actions actions, QWidget* parent = nullptr);

    const Input& input() const { return input_; }
    void setInput(Input input);
    const Look& shownLook() const { return shown_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadBriefIfNew();
    void rebuild();
    void pick(CaptureMethod method);

    Input input_;
    Actions actions_;
    Look shown_;
    std::optional<QString> briefAskedFor_;
    QVBoxLayout* layout_ = nullptr;
};

} // namespace pemmo
