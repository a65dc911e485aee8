#pragma once
// What the hidden phone page reports, read once: the "call_state" frame carries the snapshot's
// fields by name at its top level (plus "scorecard", "muted" and "onHold") and the call under
// "call". PhoneSnapshot::fromFrame is the one reader; CallState, the short form the rest of the
// application watches, is derived from it. Values, any thread.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "foundation/JSONValue.h"
#include "phone/PhoneNumbers.h"

namespace pemmo {

// A CRM contact with a phone. Reads "contact_id" or "contactId" (and so on): the service's records
// and the page's frames spell keys differently.
struct PhoneContact {
    std::optional<QString> contactId;
    QString name;
    std::optional<QString> title;
    std::optional<QString> company;
    std::optional<QString> accountId;
    std::optional<QString> email;
    std::optional<QString> phone;
    std::optional<QString> timezone;
    bool doNotCall = false;

    bool operator==(const PhoneContact&) const = default;

    // Absent for anything but an object.
    static std::optional<PhoneContact> fromJson(const JSONValue& json);
    // Title and company joined with " · ".
    QString subtitle() const;
    // The current time in the contact's time zone (short time), or none without a known zone.
    std::optional<QString> localTimeText(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    // The contact part of a dial intent: only the present values.
    QVariantMap dialContext(const std::optional<QString>& accountName = std::nullopt) const;
};

struct PhoneCall {
    std::optional<QString> callId;
    QString to;
    std::optional<QString> toDisplay;
    std::optional<PhoneContact> contact;
    std::optional<QString> accountName;
    std::optional<QString> fromNumber;
    std::optional<QString> lineName;
    std::optional<QString> consentAnnouncement;
    std::optional<QString> script;
    JSONValue activeControl;
    QString bridgeMode;
    std::optional<QString> endReason;
    std::optional<QString> statusHint;
    std::optional<QDateTime> startedAt;
    bool isTest = false;
    std::optional<QString> methodology;
    bool logged = false;
    std::optional<QString> enrollmentId;
    std::optional<QString> sessionId;
    std::optional<QString> direction;   // "inbound" or "outbound"
    std::optional<QString> liveEventId; // the live session that follows the call

    bool operator==(const PhoneCall&) const = default;

    static std::optional<PhoneCall> fromJson(const JSONValue& json);
    // The contact's name, else "<account> · main line", else the formatted number, else
    // "Unknown caller".
    QString displayName(const PhoneRegion& region = currentPhoneRegion()) const;
    // The contact's title and company, else a named contact's number formatted; else none.
    std::optional<QString> counterpartLabel(const PhoneRegion& region = currentPhoneRegion()) const;
    // How the call ended, in one line ("Call ended · 3:12", "Canceled before it connected", ...);
    // none while it has not ended.
    std::optional<QString> endReasonLabel(qint64 elapsedSeconds) const;
    // The outcome the ending suggests for the wrap-up, if any.
    std::optional<QString> suggestedOutcome() const;
};

struct ScorecardDimension {
    QString key;
    QString label;
    std::optional<QString> hint;
    double value = 0;

    bool operator==(const ScorecardDimension&) const = default;

    static std::optional<ScorecardDimension> fromJson(const JSONValue& json);
    // "Still to qualify: a, b" for the dimensions under 0.6; none when none is.
    static std::optional<QString> stillToQualify(const QList<ScorecardDimension>& dims);
    // After 44 s, the least covered dimension under 0.6 (the first of equals).
    static std::optional<ScorecardDimension> askNext(const QList<ScorecardDimension>& dims, qint64 elapsedSeconds);
};

struct ScorecardCoverage {
    int covered = 0;
    int total = 0;
    int percent = 0;
    bool operator==(const ScorecardCoverage&) const = default;
};
// Dimensions at 0.6 or more; the mean × 100 rounded half away from zero.
ScorecardCoverage scorecardCoverage(const QList<ScorecardDimension>& dims);

struct PhoneSnapshot {
    struct AudioDevice {
        QString id;
        QString label;
        bool operator==(const AudioDevice&) const = default;
    };
    struct Participant {
        QString id;
        QString to;
        QString status;
        bool operator==(const Participant&) const = default;
    };

    QString state = QStringLiteral("idle");
    std::optional<PhoneCall> call;
    qint64 elapsed = 0;
    QString notes;
    std::optional<QString> errorMessage;
    bool statusLoaded = false;
    bool enabled = false;
    bool canDial = false;
    bool ringsForMe = false;
    bool registered = false;
    std::optional<QString> reason;
    JSONValue pendingWrapUp;
    bool pendingSave = false;
    JSONValue dispositions;
    QList<Participant> participants;
    std::optional<QString> controlBusy;
    QList<AudioDevice> mics;
    QList<AudioDevice> speakers;
    std::optional<QString> selectedMic;
    std::optional<QString> selectedSpeaker;
    bool canPickSpeaker = false;
    bool transcriptEnabled = false;
    bool isAdmin = false;
    std::optional<QString> scorecardMethodology;
    QList<ScorecardDimension> scorecard;
    bool muted = false;
    bool onHold = false;

    bool operator==(const PhoneSnapshot&) const = default;

    // A "call_state" frame read field by field; what is missing or of another kind keeps its
    // default. Never fails.
    static PhoneSnapshot fromFrame(const JSONValue& frame);
    // Why a call cannot be placed now, or none.
    std::optional<QString> dialBlocker() const;
    QString lineStatusText() const;
};

// The short form of the call the application watches.
struct CallState {
    QString state = QStringLiteral("idle");
    std::optional<QString> direction;
    std::optional<QString> callId;
    std::optional<QString> number;
    std::optional<QString> name;
    std::optional<QDateTime> startedAt;
    bool muted = false;
    bool onHold = false;

    bool operator==(const CallState&) const = default;

    static CallState fromSnapshot(const PhoneSnapshot& snapshot);
    static CallState fromFrame(const JSONValue& frame) { return fromSnapshot(PhoneSnapshot::fromFrame(frame)); }
    // "incoming", "preparing", "connecting", "ringing", "in_call".
    bool isActive() const;
};

} // namespace pemmo
