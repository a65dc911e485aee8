#pragma once
// The Text Oru page of the settings window: the assistant's texting line and "Text me now", update
// texts and the mobile that receives them, the user's mobiles with adding and verifying one, and
// the outcome or failure of the last action. Everything it shows comes from OruTextSettings,
// except the mobile being typed.
//
// While shown, the page binds the service to the signed-in user and workspace and loads it, again
// whenever they change; hiding the page cancels that load. Main thread only.
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include "platform/Async.h"

class QLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace pemmo {

class AccentButton;
class OruTextSettings;
class PemmoButton;
class SettingsCard;
class SettingsNote;
class SettingsRow;
class SettingsToggle;

class OruTextSettingsView final : public QWidget {
    Q_OBJECT

public:
    struct Hooks {
        // The signed-in user's identifier and current workspace; none while signed out. Without
        // it the page does not bind or load the service.
        std::function<std::pair<std::optional<QString>, std::optional<QString>>()> account;
        // A link of the web application resolved against it; none when it cannot be.
        std::function<std::optional<QUrl>(const QString& link)> appURL;
        // Opens a page of the web application.
        std::function<void(const QUrl& url)> openDeepLink;
    };

    OruTextSettingsView(OruTextSettings& service, Hooks hooks, QWidget* parent = nullptr);
    ~OruTextSettingsView() override;

    // The signed-in account may have changed: a shown page binds and loads again when it did.
    void refreshAccount();

    // Which of the five cards show now, and the controls (for tests).
    SettingsCard* textCard() const { return textCard_; }
    SettingsCard* updatesCard() const { return updatesCard_; }
    SettingsCard* numbersCard() const { return numbersCard_; }
    SettingsCard* noticeCard() const { return noticeCard_; }
    SettingsCard* errorCard() const { return errorCard_; }
    QLabel* oruNumberLabel() const { return oruNumber_; }
    SettingsNote* noLineNote() const { return noLine_; }
    PemmoButton* openMessagesButton() const { return openMessages_; }
    AccentButton* textMeButton() const { return textMe_; }
    PemmoButton* recentTextsButton() const { return recentTexts_; }
    SettingsToggle* mayTextToggle() const { return mayText_; }
    SettingsRow* mobileRow() const { return mobileRow_; }
    QComboBox* mobilePicker() const { return picker_; }
    SettingsNote* stoppedNote() const { return stopped_; }
    PemmoButton* routinesButton() const { return routines_; }
    // One row per entry of "numbers": the number and its status text.
    QList<std::pair<QString, QString>> numberRows() const;
    QLabel* codeLabel() const { return code_; }
    QLineEdit* numberField() const { return number_; }
    PemmoButton* addButton() const { return add_; }
    PemmoButton* refreshButton() const { return refresh_; }
    QLabel* noticeLabel() const { return notice_; }
    SettingsNote* errorNote() const { return errorNote_; }
    PemmoButton* reloadButton() const { return reload_; }
    // The buttons of the first card stand in a row (else in a column).
    bool buttonsInRow() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void refresh();
    void refreshNumbers();
    void refreshPicker();
    void updateAddEnabled();
    void startLoad();
    void openAppLink(const QString& link);
    QCoro::Task<void> loadTask(std::optional<QString> userId, std::optional<QString> workspaceId, CancellationToken token);
    QCoro::Task<void> addNumber(QString typed);

    OruTextSettings& service_;
    Hooks hooks_;
    // The identity the running load task was started for; none while hidden.
    std::optional<QString> loadIdentity_;
    std::optional<CancellationToken> loadToken_;

    QVBoxLayout* column_ = nullptr;
    SettingsCard* textCard_ = nullptr;
    QLabel* oruNumber_ = nullptr;
    QWidget* buttons_ = nullptr;
    QLayout* buttonsLayout_ = nullptr;
    PemmoButton* openMessages_ = nullptr;
    AccentButton* textMe_ = nullptr;
    PemmoButton* recentTexts_ = nullptr;
    SettingsNote* noLine_ = nullptr;
    SettingsCard* updatesCard_ = nullptr;
    SettingsToggle* mayText_ = nullptr;
    SettingsRow* mobileRow_ = nullptr;
    QComboBox* picker_ = nullptr;
    QStringList pickerNumbers_; // what the picker lists, "" first when no mobile is chosen
    SettingsNote* stopped_ = nullptr;
    PemmoButton* routines_ = nullptr;
    SettingsCard* numbersCard_ = nullptr;
    QWidget* numberList_ = nullptr;
    QVBoxLayout* numberListLayout_ = nullptr;
    QList<std::pair<QString, QString>> numberRows_;
    QLabel* codeIntro_ = nullptr;
    QLabel* code_ = nullptr;
    QLineEdit* number_ = nullptr;
    PemmoButton* add_ = nullptr;
    PemmoButton* refresh_ = nullptr;
    SettingsCard* noticeCard_ = nullptr;
    QLabel* notice_ = nullptr;
    SettingsCard* errorCard_ = nullptr;
    SettingsNote* errorNote_ = nullptr;
    PemmoButton* reload_ = nullptr;
};

} // namespace pemmo
