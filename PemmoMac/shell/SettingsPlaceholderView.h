#pragma once
// What the settings window shows until the settings sections exist: the section asked for, a
// short note that its controls come later, and the sign-out button (which asks first when a
// capture, call or Meet is running).
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace pemmo {

class SettingsPlaceholderView final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPlaceholderView(std::function<void()> onSignOut, QWidget* parent = nullptr);

    // "general", "capture", ...
    void setSection(const QString& section);
    QLabel* heading() const { return heading_; }

    // The section's heading: its identifier with a capital first letter.
    static QString sectionTitle(const QString& section);

private:
    void applyEnvironment();

    QLabel* heading_;
};

} // namespace pemmo
