#pragma once
// The status line of a companion section: while one of the section's jobs runs, the assistant's
// activity icon; below it one warning line per job of the section whose last run failed, in the
// order of the section's keys. It shows (and takes) no space when there is nothing to say, and
// follows the companion's changed() signal. Main thread; the companion must outlive the view.
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace pemmo {

class SignalIcon;
class WorkspaceCompanion;

// What the line shows for `keys`: the indicator when any key is running, and the stored failure
// text of each key that has one, in the order of `keys`.
struct CompanionStatusContent {
    bool busy = false;
    QStringList warnings;
    bool isEmpty() const { return !busy && warnings.isEmpty(); }
    bool operator==(const CompanionStatusContent&) const = default;
};
CompanionStatusContent companionStatusContent(const QSet<QString>& busy, const QMap<QString, QString>& errors,
                                              const QStringList& keys);

class CompanionStatus final : public QWidget {
    Q_OBJECT

public:
    CompanionStatus(WorkspaceCompanion& service, QStringList keys, QWidget* parent = nullptr);

    const CompanionStatusContent& content() const { return content_; }
    // The indicator, for checks (hidden while nothing runs).
    SignalIcon* indicator() const { return indicator_; }

protected:
    bool event(QEvent* event) override;

private:
    void refresh();
    void applyVisibility();
    void restyle();

    WorkspaceCompanion& service_;
    QStringList keys_;
    CompanionStatusContent content_;
    bool built_ = false;
    QWidget* indicatorHolder_ = nullptr;
    SignalIcon* indicator_ = nullptr;
    QVBoxLayout* warnings_ = nullptr;
};

} // namespace pemmo
