#pragma once
// The dial pad: one field for a number or a contact's name, with what the dial pad learns about
// it (contact search for a name; who the number belongs to and which line would call it for a
// number), the keypad, the recent calls, and the two ways to place a call (the field, a recent
// call). The field's text is the controller's draft; everything else here is view state that
// lives as long as the dial pad.
//
// Contract: main thread. Searches wait 220 ms and lookups 250 ms on the controller's clock after
// the last change; each draft change cancels both, and an answer for an older draft is dropped.
// Only one recent-calls load runs at a time (a second request while one runs is dropped). A dial
// goes to PhoneEngine::dial; the dial pad never waits for the call.
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

#include <QCoroTask>

#include "phone/PhoneController.h"
#include "phone/PhoneRecords.h"
#include "phone/PhoneSnapshot.h"
#include "platform/Async.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QToolButton;

namespace pemmo {

class AccentButton;
class IconButton;
class Keypad;

class DialPadView final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds searchDelay{220};
    static constexpr std::chrono::milliseconds lookupDelay{250};
    static constexpr int recentLimit = 10;

    // ---- Decisions.
    // The first call of each number (compared as received), at most four.
    static QList<RecentCall> recentChipCalls(const QList<RecentCall>& calls);
    // The name (or number) of the call waiting to be logged, if one can be read.
    static std::optional<QString> waitingCallLabel(const JSONValue& pendingWrapUp);
    static bool showsInternationalHint(const QString& draft, const PhoneRegion& region);
    // The call button's rule: a dialable draft, a line that can dial, and no do-not-call contact.
    static bool canCall(const QString& draft, bool canDial, const std::optional<PhoneContact>& contact);

    explicit DialPadView(PhoneController& controller, QWidget* parent = nullptr);
    ~DialPadView() override;

    // ---- Actions.
    void draftChanged(const QString& draft);
    void keyPressed(const QString& key);
    void deleteLastDigit();
    void pickContact(const PhoneContact& contact);
    void pickOwner(const PhoneContact& contact);
    void pickRecent(const RecentCall& call);
    void pickLine(const std::optional<QString>& lineId);
    void retrySearch();
    void submitField();
    void dialFromField();
    void dialRecent(const RecentCall& call);
    void clearContact();
    void switchContact();
    void retryEngine();
    void resumeWrapUp();
    // Loads the recent calls unless a load runs already.
    void loadRecent();

    // ---- State, for tests and pictures.
    const std::optional<PhoneContact>& contact() const { return contact_; }
    const QList<PhoneContact>& matches() const { return matches_; }
    bool searching() const { return searching_; }
    const std::optional<QString>& searchError() const { return searchError_; }
    const QString& searchedQuery() const { return searchedQuery_; }
    const std::optional<QString>& lookupError() const { return lookupError_; }
    const std::optional<QString>& callerIdError() const { return callerIdError_; }
    const std::optional<QString>& recentError() const { return recentError_; }
    bool loadingRecent() const { return loadingRecent_; }
    const QList<PhoneContact>& owners() const { return owners_; }
    struct Account {
        QString name;
        QString id;
    };
    const std::optional<Account>& ownerAccount() const { return ownerAccount_; }
    const QString& lookedUp() const { return lookedUp_; }
    bool lookingUp() const { return lookingUp_; }
    const std::optional<QList<RecentCall>>& recent() const { return recent_; }
    const PhoneController::CallerId& callerId() const { return callerId_; }
    const std::optional<QString>& callerIdPick() const { return callerIdPick_; }
    QString callerIdMenuTitle() const;
    QString callButtonTitle() const;
    bool callEnabled() const;

    // Pictures: puts the view in a state without asking the service.
    struct Still {
        std::optional<PhoneContact> contact;
        QList<PhoneContact> matches;
        bool searching = false;
        std::optional<QString> searchError;
        QString searchedQuery;
        std::optional<QString> lookupError;
        std::optional<QString> callerIdError;
        std::optional<QString> recentError;
        bool loadingRecent = false;
        QList<PhoneContact> owners;
        std::optional<Account> ownerAccount;
        QString lookedUp;
        bool lookingUp = false;
        std::optional<QList<RecentCall>> recent;
        PhoneController::CallerId callerId;
        std::optional<QString> callerIdPick;
    };
    void setStill(const Still& still);

    QLineEdit* field() const { return field_; }
    AccentButton* callButton() const { return callButton_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isDialable() const;
    QString dialKey() const;
    QString draft() const;
    const PhoneSnapshot& snapshot() const;
    void controllerChanged();
    void dropContact();
    void bringWindowForward();
    QCoro::Task<void> runSearch(QString query, CancellationToken token);
    QCoro::Task<void> runLookup(QString key, CancellationToken token);
    QCoro::Task<void> runLoadRecent();
    void build();
    void render();
    void renderSearchResults();
    void renderStatus();
    void renderContactCard();
    void renderRecent();
    void renderCallerIdLine();

    PhoneController& controller_;
    PhoneEngine& engine_;
    std::optional<PhoneContact> contact_;
    QList<PhoneContact> matches_;
    bool searching_ = false;
    std::optional<QString> searchError_;
    QString searchedQuery_;
    std::optional<QString> lookupError_;
    std::optional<QString> callerIdError_;
    std::optional<QString> recentError_;
    bool loadingRecent_ = false;
    QList<PhoneContact> owners_;
    std::optional<Account> ownerAccount_;
    QString lookedUp_;
    bool lookingUp_ = false;
    std::optional<QList<RecentCall>> recent_;
    PhoneController::CallerId callerId_;
    std::optional<QString> callerIdPick_;
    QString callerIdNumber_;
    CancellationToken searchTask_;
    CancellationToken lookupTask_;
    CancellationToken lifetime_;
    QString seenDraft_;
    QString seenState_;
    bool appeared_ = false;

    // Widgets.
    QLabel* lineStatus_ = nullptr;
    QWidget* pulse_ = nullptr;
    QWidget* waitingChip_ = nullptr;
    QLabel* waitingText_ = nullptr;
    QWidget* notAvailable_ = nullptr;
    QWidget* sections_ = nullptr;
    QWidget* contactCard_ = nullptr;
    QLineEdit* field_ = nullptr;
    IconButton* deleteButton_ = nullptr;
    QWidget* resultsPanel_ = nullptr;
    QVBoxLayout* resultsLayout_ = nullptr;
    QWidget* lookupErrorRow_ = nullptr;
    QWidget* hint_ = nullptr;
    QWidget* statusBlock_ = nullptr;
    QWidget* chips_ = nullptr;
    Keypad* keypad_ = nullptr;
    QWidget* callerIdRow_ = nullptr;
    QWidget* callerIdErrorRow_ = nullptr;
    QWidget* blocker_ = nullptr;
    QWidget* engineBanner_ = nullptr;
    AccentButton* callButton_ = nullptr;
    QWidget* recentBox_ = nullptr;
};

} // namespace pemmo
