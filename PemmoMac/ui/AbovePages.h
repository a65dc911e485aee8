#pragma once
// Our widgets drawn over a web page that another process shows inside our window. Such a page is
// a window of its own within ours (the web host's, on X11), and what the toolkit draws for our
// widgets goes to our window's own surface, under it: a card over the page would be hidden and
// its clicks would reach the page. A widget that may show over a page is marked here. While its
// window holds a page of another process, the web engine makes it a window of its own stacked
// above the page's and shaped to where it draws, so that it shows and takes its clicks over the
// page and the page stays live around it (RemoteWebEngine). Elsewhere a mark changes nothing.
//
// Where the widget is translucent over the page (a scrim), what shows under it is our window's
// own drawing, not the page: a window of ours cannot blend another process's pixels. The toolkit
// makes the widgets beside a native one native too, each covering its whole rectangle: those that
// lie over a page are marked with the shape of what they hold. The toolkit
// makes every sibling of the page's view a window of its own too, each covering its whole
// rectangle: a sibling that lies over the page is marked with the shape of what it holds.
//
// Main thread.
#include <QRectF>
#include <QRegion>
#include <functional>

class QWidget;

namespace pemmo {

// Where a marked widget draws, in its own coordinates; an empty region stands for its whole
// rectangle.
using AbovePagesShape = std::function<QRegion()>;

void markAbovePages(QWidget* widget, AbovePagesShape shape = {});
bool isMarkedAbovePages(const QWidget* widget);
// The marked widget's shape now (its rectangle without a shape of its own).
QRegion abovePagesShape(const QWidget* widget);
// A lifted widget takes its shape now (as its children move, show or hide).
void reshapeAbovePages(QWidget* widget);
// The pixels a rounded rectangle covers, for shapes.
QRegion roundedRegion(const QRectF& rect, qreal radius);

} // namespace pemmo
