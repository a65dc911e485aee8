#pragma once
// The command palette's rows under the bar's composer: section headers where a row's section
// differs from the previous one, the highlighted row emphasized with the Return key cap, hint rows
// that cannot be clicked. It scrolls only beyond 260 of content; the bar scrolls the highlighted
// row into view with the least movement and moves the highlight on hover.
//
// Main thread only. Rows are made again only when the palette's rows change; a new highlight only
// repaints.
#include <QList>
#include <QScrollArea>
#include <functional>

#include "palette/PaletteRow.h"

class QVBoxLayout;

namespace pemmo {

class QuickResultRow;

class QuickResultList final : public QScrollArea {
    Q_OBJECT

public:
    explicit QuickResultList(QWidget* parent = nullptr);
    ~QuickResultList() override;

    std::function<void(const PaletteRow& row)> onChoose;
    std::function<void(int index)> onHover;

    // Rebuilds the rows when they differ from the shown ones; true when it did.
    bool setRows(const QList<PaletteRow>& rows);
    void setHighlighted(int index);
    int highlighted() const { return highlighted_; }
    // Scrolls row `index` into view with the least movement.
    void reveal(int index);

    qreal contentHeight() const;
    QList<QuickResultRow*> rowWidgets() const { return rowWidgets_; }
    QStringList headers() const;
    QSize sizeHint() const override;

private:
    QList<PaletteRow> rows_;
    QList<QuickResultRow*> rowWidgets_;
    QList<QWidget*> headerWidgets_;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    int highlighted_ = -1;
};

class QuickResultRow final : public QWidget {
    Q_OBJECT

public:
    QuickResultRow(const PaletteRow& row, int index, QWidget* parent = nullptr);
    const PaletteRow& row() const { return row_; }
    int index() const { return index_; }
    bool emphasized() const { return emphasized_; }
    void setEmphasized(bool emphasized);
    std::function<void()> onClick;
    std::function<void()> onEnter;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    PaletteRow row_;
    int index_;
    bool emphasized_ = false;
};

} // namespace pemmo
