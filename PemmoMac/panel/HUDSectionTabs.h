#pragma once
// The tab row of the open meeting panel. During a meeting: a capsule of four pill tabs (Now,
// Transcript, People, Ask Oru) with the count of waiting cues on Now and a dot on People when the
// live session suggests a name, then the battle-cards switch. After it (stopping, finalizing,
// done): a segmented control of Review and Transcript. Every tab runs `onSelect` with its section,
// the current one included (the view model opens the panel that way).
//
// Both rows are built once; setState() updates them in place. Main thread only; the battle-card
// matcher outlives the row.
#include <QList>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

#include "panel/HUDViewModel.h"
#include "panelmodel/HUDPrefs.h"
#include "ui/PemmoButton.h"

class QHBoxLayout;
class QLabel;
class QVariantAnimation;

namespace pemmo {

class BattleCardMatcher;
class BattleCardsSwitch;
class PemmoSegmentedBase;

// One pill tab; its accessible state says "selected" for the current section.
class HUDSectionTab final : public PemmoButton {
    Q_OBJECT

public:
    HUDSectionTab(HUDViewModel::Section section, std::function<void()> action, QWidget* parent = nullptr);
    HUDViewModel::Section section() const { return section_; }
    bool isSelectedTab() const { return selected_; }
    void setSelectedTab(bool selected);
    // The badge and dot, none when hidden.
    std::optional<int> badge() const { return badge_; }
    void setBadge(std::optional<int> count);
    bool hasDot() const { return dot_; }
    void setDot(bool dot);
    void setCompact(bool compact);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HUDViewModel::Section section_;
    bool selected_ = false;
    std::optional<int> badge_;
    bool dot_ = false;
    bool compact_ = false;
};

class HUDSectionTabs final : public QWidget {
    Q_OBJECT

public:
    struct State {
        HUDViewModel::Section section = HUDViewModel::Section::now;
        bool review = false;
        int waitingCues = 0;
        bool nameSuggestion = false;
        HUDPrefs::Size size = HUDPrefs::Size::regular;
        bool operator==(const State&) const = default;
    };

    HUDSectionTabs(BattleCardMatcher& matcher, std::function<void(HUDViewModel::Section)> onSelect,
                   QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return state_; }
    bool showsReview() const { return state_.review; }
    QList<HUDSectionTab*> tabs() const { return tabs_; }
    HUDSectionTab* tab(HUDViewModel::Section section) const;
    PemmoSegmentedBase* reviewControl() const { return review_; }
    BattleCardsSwitch* battleCardsSwitch() const { return switch_; }
    // The selection fill behind the current tab, in this widget's coordinates, where it is drawn now.
    QRectF selectionRect() const;
    // Whether the fill is sliding to a newly chosen tab (never with Reduce Motion).
    bool isSliding() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF tabRect(HUDViewModel::Section section) const;

    std::function<void(HUDViewModel::Section)> onSelect_;
    State state_;
    bool applied_ = false;
    QWidget* live_ = nullptr;
    QWidget* capsule_ = nullptr;
    QList<HUDSectionTab*> tabs_;
    BattleCardsSwitch* switch_ = nullptr;
    QWidget* reviewRow_ = nullptr;
    PemmoSegmentedBase* review_ = nullptr;
    QVariantAnimation* slide_ = nullptr;
    QRectF slideFrom_;
};

} // namespace pemmo
