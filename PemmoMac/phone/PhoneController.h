#pragma once
// The phone controller: the one owner of everything the phone window works with. It owns the
// hosted engine, publishes whether the workspace can phone (the telephony status, then the page's
// own snapshot), keeps the dial pad's draft with the caller context that came with a number, the
// live call's notes draft, and the live session that follows a call in progress. Its REST calls
// are the call actions (transfer, voicemail drop) and the lookups the panes make.
//
// Contract: main thread; the engine, the live session and the status task live as long as the
// controller or until reset(). Every member coroutine holds a guard and checks it after each
// await. REST failures of the lookups throw APIError (the panes show them); callAction answers
// with the failure's text instead.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "foundation/JSONValue.h"
#include "phone/PhoneEngine.h"
#include "phone/PhoneRecords.h"
#include "phone/PhoneSnapshot.h"
#include "platform/Async.h"
#include "platform/Clock.h"

namespace pemmo {

class AuthService;
class LanguageService;
class LiveSessionClient;
class WebSessionHost;

class PhoneController final : public QObject {
    Q_OBJECT

public:
    PhoneController(WebSessionHost& web, AuthService& auth, LanguageService& languages, Clock& clock = Clock::system(),
                    QObject* parent = nullptr);
    ~PhoneController() override;

    PhoneEngine& engine() { return *engine_; }
    LanguageService& languages() { return languages_; }
    // The clock the panes' waits run on.
    Clock& clock() { return clock_; }

    // ---- Published (changed() after a change).
    bool available() const { return available_; }
    bool ringsForMe() const { return ringsForMe_; }
    const QString& draft() const { return draft_; }
    void setDraft(const QString& text);
    const PhoneNotesDraft& callNotes() const { return callNotes_; }
    // The live session of the call in progress, joined as co-host, if any.
    LiveSessionClient* callLive() const { return callLive_.get(); }

    // ---- The dial pad's hand-over (plain properties).
    std::optional<QString> draftName;
    QVariantMap draftContext;
    QString draftContextNumber;

    // ---- Hooks.
    // Creates the phone window on first use and shows it (the application sets it).
    std::function<void()> showWindow;
    std::function<void(const QString& recordId)> onOpenRecord;

    // ---- Operations.
    // With a number that has digits: keeps the context for it, puts the number (formatted) into
    // the draft and the name aside, loads the engine and shows the window. No call is placed.
    void open(const QString& number, const std::optional<QString>& name, const QVariantMap& context);
    // The context left with `number` when the two have the same digits (7 or more, one ending
    // with the other), else empty; the hand-over is cleared either way.
    QVariantMap takeDraftContext(const QString& number);
    // An edit of the live call's notes (see PhoneNotesDraft).
    void editNotes(const QString& text, const std::optional<QString>& callID);
    // Cancels the status task, leaves the live session, unloads the engine and clears the call.
    void reset();
    // GET "/telephony/status" in a task of its own (a newer one replaces it).
    void refreshStatus();

    // ---- REST.
    // POST "/telephony/advanced/calls/<call>/<action>"; the failure's text, or none.
    QCoro::Task<std::optional<QString>> callAction(QString action, JSONValue body);
    QCoro::Task<QList<RecentCall>> loadRecentCalls(int limit);
    QCoro::Task<QList<PhoneContact>> searchContacts(QString query);
    struct NumberLookup {
        QList<PhoneContact> contacts;
        std::optional<QString> accountName;
        std::optional<QString> accountId;
    };
    QCoro::Task<NumberLookup> lookupNumber(QString phone);
    struct CallerId {
        std::optional<CallerIdLine> line;
        std::optional<QString> reason;
        QList<CallerIdLine> options;
    };
    QCoro::Task<CallerId> loadCallerId(std::optional<QString> to, std::optional<QString> contactId,
                                       std::optional<QString> accountId);
    QCoro::Task<QList<Teammate>> loadTeammates();
    QCoro::Task<QList<VoicemailTemplate>> loadVoicemailTemplates();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> fetchStatus(CancellationToken token);
    void engineChanged();
    void followCall();
    void leaveCallLive();
    void reconcileNotes();
    void setAvailability(bool available, bool ringsForMe);

    AuthService& auth_;
    LanguageService& languages_;
    Clock& clock_;
    std::unique_ptr<PhoneEngine> engine_;
    bool available_ = false;
    bool ringsForMe_ = false;
    QString draft_;
    PhoneNotesDraft callNotes_;
    CancellationToken statusToken_;
    std::unique_ptr<LiveSessionClient> callLive_;
    QString callLiveEventId_;
};

} // namespace pemmo
