#pragma once
// The running Meet's share popover: the join link, "Copy link", "Copy code", "Share…" (the
// controller's share menu under the button), and a small form that e-mails the link to guests.
// Send is enabled only while the controller is idle and the field holds at least one address and
// nothing invalid; it hands the raw pieces to the controller. The result stays until the next
// send: "%lld invite sent", or the addresses that failed, which are left in the field for
// correction. A send outlives a closed popover; its result then goes nowhere. Main thread.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;

namespace pemmo {

class AccentButton;
class CopyButton;
class MeetController;
class MeetRecipientChips;
class PemmoButton;

class MeetSharePopover final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 360;

    explicit MeetSharePopover(MeetController& controller, QWidget* parent = nullptr);

    static bool canSend(const QString& emails, bool busy);

    void send();
    // What a send reported: the result line, and the failed addresses back in the field.
    void sendFinished(int sent, const QList<QString>& failed);
    const std::optional<QString>& result() const { return result_; }

    QLabel* linkLabel() const { return link_; }
    CopyButton* copyLinkButton() const { return copyLink_; }
    CopyButton* copyCodeButton() const { return copyCode_; }
    PemmoButton* shareButton() const { return share_; }
    QLineEdit* emailField() const { return emails_; }
    MeetRecipientChips* chips() const { return chips_; }
    AccentButton* sendButton() const { return send_; }
    QLabel* resultLabel() const { return resultLabel_; }

private:
    void refresh();
    bool copyLink();

    MeetController& controller_;
    std::optional<QString> result_;
    QLabel* link_;
    CopyButton* copyLink_;
    CopyButton* copyCode_;
    PemmoButton* share_;
    QLineEdit* emails_;
    MeetRecipientChips* chips_;
    AccentButton* send_;
    QLabel* resultLabel_;
};

} // namespace pemmo
