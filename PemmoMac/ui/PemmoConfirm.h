#pragma once
// A confirmation asked inside a window instead of a system alert: a modal card over the view
// (dimmed scrim, icon, title, message, up to three buttons).
//
// confirmOverlay(host) attaches one overlay to a host widget; the host shows a confirmation by
// storing a request in it and the overlay clears the request when the user answers: the cancel
// button, Escape and a click on the scrim only dismiss; the alternate and primary buttons dismiss
// and then run their closure (with the request's own copy, so a closure may store a follow-up
// request, which then shows). Return performs the primary action only when it is not destructive.
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

namespace pemmo {

class AnimatedValue;
class PemmoButton;

struct PemmoConfirm {
    QUuid id = QUuid::createUuid();
    QString title;
    QString message;
    QString action;
    QString cancel;
    QString symbol;
    bool destructive = false;
    std::optional<QString> alternate;
    std::function<void()> performAlternate;
    std::function<void()> perform;

    PemmoConfirm() = default;
    PemmoConfirm(QString title, QString message, QString action, QString cancel, QString symbol, bool destructive,
                 std::optional<QString> alternate, std::function<void()> performAlternate,
                 std::function<void()> perform);
};

class PemmoConfirmOverlay final : public QWidget {
    Q_OBJECT

public:
    // Use confirmOverlay(host).
    explicit PemmoConfirmOverlay(QWidget* host);

    const std::optional<PemmoConfirm>& request() const { return request_; }
    // Shows `request` (a new identifier animates in), or hides the card when absent.
    void setRequest(std::optional<PemmoConfirm> request);

    // Which arrangement the card's buttons have: false a row, true stacked (primary on top).
    bool buttonsStacked() const { return stacked_; }
    // The card's buttons while a request is shown (null otherwise; alternate null without one).
    PemmoButton* cancelButton() const { return cancel_; }
    PemmoButton* alternateButton() const { return alternate_; }
    PemmoButton* primaryButton() const { return primary_; }
    QWidget* card() const { return card_; }

    // Where the keyboard goes once the card is gone. Unset, it goes back to the widget that had it
    // when the card came; a host whose question removes that widget (a deleted row) or that keeps
    // typing elsewhere (a composer) says where instead.
    std::function<void()> focusAfterClose;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Answer { Dismiss, Alternate, Primary };
    void answer(Answer answer);
    void buildCard();
    void layoutCard();
    void settle();
    void takeBackdrop();

    QWidget* host_;
    std::optional<PemmoConfirm> request_;
    QWidget* card_ = nullptr;
    PemmoButton* cancel_ = nullptr;
    PemmoButton* alternate_ = nullptr;
    PemmoButton* primary_ = nullptr;
    bool stacked_ = false;
    AnimatedValue* presence_;
    QPixmap snapshot_; // the card drawn while it scales and fades
    QPixmap backdrop_; // what lies under it, while it is a window of its own
    bool takingBackdrop_ = false;
    QPointer<QWidget> previousFocus_;
};

// The overlay of `host`, created on first use. It covers the host and stays on top of its children.
PemmoConfirmOverlay* confirmOverlay(QWidget* host);

} // namespace pemmo
