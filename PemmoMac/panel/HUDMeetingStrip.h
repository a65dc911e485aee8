#pragma once
// The strip under the live tabs: how many of the meeting's goals the conversation has addressed
// and how many bookmarks were taken. Each label shows only when it has something to count; the
// meeting form decides whether the strip shows at all (goal progress, goals or bookmarks).
// Main thread only.
#include <QList>
#include <QString>
#include <QWidget>

#include "panelmodel/HUDPrefs.h"

class QHBoxLayout;

namespace pemmo {

class HUDSymbolLine;

class HUDMeetingStrip final : public QWidget {
    Q_OBJECT

public:
    struct State {
        int goals = 0;
        int addressed = 0;
        int bookmarks = 0;
        HUDPrefs::Size size = HUDPrefs::Size::regular;
        bool operator==(const State&) const = default;
    };
    struct Label {
        QString symbol;
        QString text;
        bool operator==(const Label&) const = default;
    };
    // The labels, left to right, with their numbers in the interface language.
    static QList<Label> labels(int goals, int addressed, int bookmarks);

    explicit HUDMeetingStrip(QWidget* parent = nullptr);

    void setState(const State& state);
    // The texts shown now, left to right.
    QStringList shownTexts() const;

private:
    void apply();

    State state_;
    bool applied_ = false;
    HUDSymbolLine* goals_ = nullptr;
    HUDSymbolLine* bookmarks_ = nullptr;
};

} // namespace pemmo
