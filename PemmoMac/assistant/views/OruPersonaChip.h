#pragma once
// The capsule that names the persona answering: its symbol in the persona's colour and its name,
// or while it works "<verb> as <name>" ("Crunching numbers as Analyst"). An automatically chosen
// persona shows at 80 % opacity; the tooltip is the persona's one-line description.
#include <QString>
#include <QWidget>

#include "assistant/OruPersona.h"

namespace pemmo {

class OruPersonaChip final : public QWidget {
    Q_OBJECT

public:
    OruPersonaChip(OruPersona persona, bool inferred, qreal size, bool working, QWidget* parent = nullptr);

    OruPersona persona() const { return persona_; }
    // The text shown.
    QString title() const;
    // The chip's overall opacity: 0.8 inferred, else 1.
    qreal chipOpacity() const { return inferred_ ? 0.8 : 1.0; }
    // max(11, round(size − 2)).
    static int textSize(qreal size);
    qreal symbolSize() const { return size_ - 3; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    OruPersona persona_;
    bool inferred_;
    qreal size_;
    bool working_;
};

// The capsule outline and fill the assistant's small chips share, and their text ink.
namespace OruChipLook {
QColor stroke(const QWidget* widget);
QColor fill(const QWidget* widget);
QColor text(const QWidget* widget);
void paintCapsule(QPainter& painter, const QRectF& rect, const QWidget* widget);
} // namespace OruChipLook

} // namespace pemmo
