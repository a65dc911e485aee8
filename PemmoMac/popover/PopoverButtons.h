#pragma once
// The soft button of the popover cards' secondary actions: a symbol and a title that shrinks to
// 85 % before it elides, in the compact soft style, expanding, at least 36 high.
#include <QString>
#include <functional>

class QWidget;

namespace pemmo {

class PemmoButton;

// `title` is also the button's accessible name; `help` its tooltip (none when empty).
PemmoButton* popoverSoftButton(const QString& symbol, const QString& title, const QString& help,
                               std::function<void()> action, QWidget* parent = nullptr);

} // namespace pemmo
