#pragma once
// The Now tab's building blocks, shared by its source files: the keyed column that rebuilds only
// the parts whose inputs changed, and the small widgets the cards are made of (labels, rows, a
// rounded fill, the draining undo bar, the small spinner). Private to the panel library.
#include <QColor>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "panel/HUDNowView.h"
#include "ui/Tokens.h"

class QBoxLayout;
class QTimer;
class QVBoxLayout;

namespace pemmo {

class ViewEnvironment;

// One part of a column. A plain part is rebuilt when its key changes; a part with `update` is
// built once and updated in place; a part with `nested` children is a column of its own whose
// children follow the same rules.
struct HUDNowView::Entry {
    QString name;
    QString key;
    std::function<QWidget*()> make;
    std::function<void(QWidget*)> update;
    bool nested = false;
    int spacing = 8;
    QList<Entry> children;
    // Wraps a nested column when it is made (a glass plate, say); the column is handed in.
    std::function<QWidget*(QWidget* column)> frame;
};

class NowColumn final : public QWidget {
    Q_OBJECT
public:
    NowColumn(HUDNowView& view, int spacing, QWidget* parent = nullptr);
    // Brings the children in line with `entries`; new parts fade in when `animate`.
    void apply(const QList<HUDNowView::Entry>& entries, bool animate);
    // Drops every child (a change of appearance rebuilds everything).
    void clear();
    QStringList names() const;
    QWidget* child(const QString& name) const;

private:
    struct Slot {
        QString name;
        QString key;
        QPointer<QWidget> widget;
        NowColumn* nested = nullptr;
    };
    QWidget* build(const HUDNowView::Entry& entry, NowColumn** nested);

    HUDNowView& view_;
    QVBoxLayout* layout_;
    QList<Slot> slots_;
};

namespace nowui {

QString loc(const char* key);
QString format(const char* key, const QStringList& arguments);
QLabel* label(const QWidget* owner, const QString& text, int size, FontWeight weight, const QColor& color,
              bool wrap = true);
QWidget* symbol(const QString& name, qreal size, FontWeight weight, const QColor& color);
// A row of parts; a null part is a flexible space.
QWidget* row(const QList<QWidget*>& parts, int spacing, Qt::Alignment align = Qt::AlignVCenter);
QWidget* column(const QList<QWidget*>& parts, int spacing);
// `content` padded and on a rounded fill with an optional inner stroke (dashed when asked).
QWidget* filled(QWidget* content, const QMargins& padding, qreal radius, QColor fill, std::optional<QColor> stroke,
                bool dashed = false);
// The button with a text label in the kit's soft compact style.
PemmoButton* softButton(const QString& text, std::function<void()> action);
// Sets a widget's opacity, 0…1 (1 removes the effect).
void setOpacity(QWidget* widget, qreal opacity);
// Fades `widget` in over the quick curve.
void fadeIn(QWidget* widget);
// Rounded text into one line with an ellipsis at `width`.
void elide(QLabel* label, int width);

// The 2 pt bar that drains over the undo window; stays full under Reduce Motion.
class UndoCountdown final : public QWidget {
public:
    UndoCountdown(std::chrono::milliseconds duration, bool reduceMotion, QColor fill);
    qreal fraction() const { return fraction_; }
    QSize sizeHint() const override { return {40, 2}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QVariantAnimation drain_;
    bool reduceMotion_;
    QColor fill_;
    qreal fraction_ = 1;
    bool started_ = false;
};

// The small circular progress indicator: a painted arc that turns.
class MiniSpinner final : public QWidget {
public:
    explicit MiniSpinner(QColor color);
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation turn_;
    QColor color_;
};

} // namespace nowui

} // namespace pemmo
