#pragma once
// "How the conversation moved": a meeting's talk statistics as tiles, two per row, each with its
// title, its value in large digits and a dot that says whether the value lies in the healthy
// range (green) or outside it (amber); interactivity also gets a bar out of 10. A footer explains
// the two colours and where the numbers come from. The card loads nothing and has no actions.
#include <QList>
#include <QPointer>
#include <QWidget>

#include "insights/InteractionStats.h"
#include "panelmodel/HUDPrefs.h"

class QGridLayout;

namespace pemmo {

class HUDSectionLabel;

// One measurement of the card.
class InteractionStatTile final : public QWidget {
    Q_OBJECT

public:
    InteractionStatTile(InteractionStats::Tile tile, qreal readingSize, HUDPrefs& prefs, QWidget* parent = nullptr);

    const InteractionStats::Tile& tile() const { return tile_; }
    bool healthy() const { return InteractionStats::isHealthy(tile_.kind, tile_.value); }
    // The interactivity bar's filled width on a track of `trackWidth`: V/10 of it (V/10 held
    // within 0…1), never less than 4 points.
    static qreal barWidth(double value, qreal trackWidth);
    // Title, value and range label, as read aloud.
    QString spokenLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;
    QFont valueFont() const;

    InteractionStats::Tile tile_;
    qreal readingSize_;
    QPointer<HUDPrefs> prefs_;
};

class InteractionStatsCard final : public QWidget {
    Q_OBJECT

public:
    InteractionStatsCard(InteractionStats stats, qreal readingSize, HUDPrefs& prefs, QWidget* parent = nullptr);

    // The small texts' size for a panel size: 11 for compact and regular, 15 for large.
    static int smallTextSize(HUDPrefs::Size size);

    const QList<InteractionStatTile*>& tiles() const { return tiles_; }
    HUDSectionLabel* header() const { return header_; }
    // The tile widget at a grid position; null for an empty cell.
    InteractionStatTile* tileAt(int row, int column) const;
    int rowCount() const;

private:
    InteractionStats stats_;
    HUDSectionLabel* header_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QList<InteractionStatTile*> tiles_;
};

} // namespace pemmo
