#pragma once
// The goals section of the open panel: the meeting's goals in order, each marked addressed (a
// filled check in the accent) or not yet (an empty circle), an invitation to add goals when the
// meeting has none, and "Open meeting plan", which opens the meeting's page in the workspace.
// Main thread only.
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "foundation/JSONValue.h"
#include "panelmodel/HUDPrefs.h"

class QLabel;
class QVBoxLayout;

namespace pemmo {

class PemmoButton;
class SymbolIcon;

class HUDGoalsSection final : public QWidget {
    Q_OBJECT

public:
    struct State {
        QStringList goals;
        JSONValue::Object progress; // the live goals progress, by decimal index
        HUDPrefs::Size size = HUDPrefs::Size::regular;
        bool operator==(const State&) const = default;
    };

    explicit HUDGoalsSection(std::function<void()> onOpenPlan, QWidget* parent = nullptr);

    void setState(const State& state);
    // The marks shown now, one per goal row.
    QList<bool> shownAddressed() const;
    QStringList shownGoals() const;
    QLabel* emptyLine() const { return empty_; }
    PemmoButton* planButton() const { return plan_; }

private:
    void apply();

    struct Row {
        QWidget* widget = nullptr;
        SymbolIcon* mark = nullptr;
        QLabel* text = nullptr;
        bool addressed = false;
    };

    State state_;
    bool applied_ = false;
    QVBoxLayout* rowsLayout_ = nullptr;
    QList<Row> rows_;
    QLabel* empty_ = nullptr;
    PemmoButton* plan_ = nullptr;
};

} // namespace pemmo
