#pragma once
// A workspace window's download shelf: the three newest downloads of its WorkspaceDownloads, the
// oldest of them on top, on a small card. Each row shows the state symbol, the file's name, and
// the progress while running ("Downloading…" while the size is unknown), where it was saved, or
// why it failed; a saved file offers "Open" and "Show in File Manager"; the last button cancels a
// running download or dismisses the entry, and removes it either way. Running rows re-read their
// progress every 0.5 s. With no entries the shelf hides itself: no empty card.
//
// Main thread only. The downloads must outlive the shelf.
#include <QList>
#include <QMarginsF>
#include <QStringList>
#include <optional>
#include <QUuid>
#include <QWidget>

class QTimer;
class QVBoxLayout;

namespace pemmo {

class DownloadShelfRow;
class IconButton;
class PemmoButton;
class WorkspaceDownloads;

class WorkspaceDownloadShelf final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kPadding = 14;
    static constexpr qreal kCornerRadius = 12;
    // Around the card, inside the shelf: its shadow's room.
    static constexpr QMarginsF kCardMargins{12, 8, 12, 16};
    static constexpr int kProgressInterval = 500; // ms

    explicit WorkspaceDownloadShelf(WorkspaceDownloads& downloads, QWidget* parent = nullptr);

    // The rows shown, top to bottom.
    QList<DownloadShelfRow*> rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void refreshProgress();

    WorkspaceDownloads& downloads_;
    QVBoxLayout* column_;
    QList<DownloadShelfRow*> rows_;
    QTimer* progressTimer_;
};

// One row of the shelf (see above). Exposed for tests.
class DownloadShelfRow final : public QWidget {
    Q_OBJECT

public:
    DownloadShelfRow(WorkspaceDownloads& downloads, const QUuid& id, QWidget* parent = nullptr);

    QUuid id() const { return id_; }
    // What the row shows now: its symbol, name, status text (empty while a bar shows), the bar's
    // fraction (absent unless a bar shows) and its buttons' texts and tooltip.
    QString symbol() const;
    QString name() const;
    QString statusText() const;
    std::optional<double> barFraction() const;
    QStringList buttonTexts() const;
    QString closeTooltip() const;

    // Re-reads the entry (state and progress).
    void refresh();
    // The buttons' actions.
    void open() const;
    void showInFileManager() const;
    void close();

    // Where the name and status are drawn, and the height they take at `width`. The row's layout
    // gives the text column kTextWidth at the row's hint and is as tall as the column it really
    // gives it needs.
    QRectF textRect() const;
    qreal textHeight(qreal width) const;

    static constexpr qreal kTextWidth = 180;

protected:
    void paintEvent(QPaintEvent* event) override;

private:

    WorkspaceDownloads& downloads_;
    QUuid id_;
    QString symbol_;
    QString name_;
    QString status_;
    std::optional<double> bar_;
    bool failed_ = false;
    bool saved_ = false;
    QWidget* textArea_;
    PemmoButton* openButton_;
    PemmoButton* revealButton_;
    IconButton* closeButton_;
};

} // namespace pemmo
