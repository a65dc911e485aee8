#pragma once
// The card shown in place of an empty list: a symbol on an accent-tinted tile, a title, an optional
// message and an optional compact soft button, inside a dashed rounded border. Texts are shown
// verbatim (callers pass them already localised). Assistive technology reads it as one element.
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace pemmo {

class PemmoButton;

class EmptyStateCard final : public QWidget {
    Q_OBJECT

public:
    // The button appears only when both `actionTitle` and `action` are given.
    EmptyStateCard(QString symbol, QString title, std::optional<QString> message = std::nullopt,
                   std::optional<QString> actionTitle = std::nullopt, std::function<void()> action = {},
                   QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    // Null without a message.
    QLabel* messageLabel() const { return message_; }
    // Null unless both the action title and the action were given.
    PemmoButton* actionButton() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyEnvironment();

    QLabel* title_;
    QLabel* message_ = nullptr;
    PemmoButton* button_ = nullptr;
};

} // namespace pemmo
