#include "ui/AbovePages.h"

#include <QObject>
#include <QPainterPath>
#include <QPolygon>
#include <QWidget>

namespace pemmo {

namespace {

const char kMarkName[] = "pemmoAbovePages";

// The mark: a child of the widget, holding its shape.
class AbovePagesMark final : public QObject {
public:
    AbovePagesMark(AbovePagesShape shape, QWidget* widget) : QObject(widget), shape(std::move(shape)) {
        setObjectName(QString::fromLatin1(kMarkName));
    }
    AbovePagesShape shape;
};

AbovePagesMark* markOf(const QWidget* widget) {
    // The mark has no meta-object of its own (findChild asks for one): found by name, then cast.
    return widget ? dynamic_cast<AbovePagesMark*>(
                        widget->findChild<QObject*>(QString::fromLatin1(kMarkName), Qt::FindDirectChildrenOnly))
                  : nullptr;
}

} // namespace

void markAbovePages(QWidget* widget, AbovePagesShape shape) {
    if (!widget) return;
    if (AbovePagesMark* mark = markOf(widget)) mark->shape = std::move(shape);
    else new AbovePagesMark(std::move(shape), widget);
}

bool isMarkedAbovePages(const QWidget* widget) {
    return markOf(widget) != nullptr;
}

QRegion abovePagesShape(const QWidget* widget) {
    const AbovePagesMark* mark = markOf(widget);
    QRegion shape = mark && mark->shape ? mark->shape() : QRegion();
    return shape.isEmpty() ? QRegion(widget->rect()) : shape;
}

void reshapeAbovePages(QWidget* widget) {
    if (!widget || !widget->testAttribute(Qt::WA_NativeWindow) || !isMarkedAbovePages(widget)) return;
    const QRegion shape = abovePagesShape(widget);
    if (widget->mask() != shape) widget->setMask(shape);
}

QRegion roundedRegion(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace pemmo
