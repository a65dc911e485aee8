#pragma once
// The inline message of the task screens: a symbol and a text, in the warning look for an error
// and the quiet look otherwise, with a retry button (its title, "Retry" when none) only when a
// retry action is given.
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace pemmo {

class PemmoButton;

class TaskMessage final : public QWidget {
    Q_OBJECT

public:
    TaskMessage(const QString& text, const QString& symbol, bool isError, std::optional<QString> retryTitle = std::nullopt,
                std::function<void()> retry = {}, QWidget* parent = nullptr);

    QString text() const;
    bool isError() const { return isError_; }
    // The retry button; null without a retry action.
    PemmoButton* retryButton() const { return retry_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLabel* text_;
    PemmoButton* retry_ = nullptr;
    bool isError_;
};

} // namespace pemmo
