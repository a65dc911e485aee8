#pragma once
// The inbox section of the open panel: every cue and team message of the panel inbox in stored
// order (the one on show included), each a row with its kind's symbol (amber when important, else
// the accent), its title, up to two lines of its text and a chevron. A click opens the item on the
// Now tab. An empty inbox says so. Main thread only.
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "panel/HUDInbox.h"
#include "panelmodel/HUDPrefs.h"

class QLabel;
class QVBoxLayout;

namespace pemmo {

class PemmoButton;

class HUDInboxSection final : public QWidget {
    Q_OBJECT

public:
    struct State {
        QList<HUDInbox::Item> items;
        HUDPrefs::Size size = HUDPrefs::Size::regular;
        bool operator==(const State&) const = default;
    };
    // The mark in front of an item: a symbol, or the assistant's signal mark for a nudge, in the
    // warning colour when the item is important.
    struct Mark {
        QString symbol;
        bool warning = false;
        bool operator==(const Mark&) const = default;
    };
    static Mark mark(HUDInbox::Content::Kind kind, bool important);

    explicit HUDInboxSection(std::function<void(const QString& id)> onOpen, QWidget* parent = nullptr);

    void setState(const State& state);
    QLabel* emptyLine() const { return empty_; }
    // The rows shown now, in order.
    QList<PemmoButton*> rows() const { return rows_; }
    // The id each row opens, in the same order.
    QStringList rowIds() const;

private:
    void apply();
    PemmoButton* makeRow(const HUDInbox::Item& item);

    std::function<void(const QString&)> onOpen_;
    State state_;
    bool applied_ = false;
    QLabel* empty_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QList<PemmoButton*> rows_;
};

} // namespace pemmo
