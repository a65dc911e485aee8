#include "support/LayoutAudit.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QLayout>
#include <QTextDocument>

namespace pemmo::test {

namespace {

constexpr int kTolerance = 1;

QString describe(const QWidget* w) {
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) name += u'#' + w->objectName();
    if (const auto* label = qobject_cast<const QLabel*>(w)) name += QStringLiteral(" \"%1\"").arg(label->text().left(60));
    return name;
}

bool isScrollViewport(const QWidget* w) {
    const auto* area = w ? qobject_cast<const QAbstractScrollArea*>(w->parentWidget()) : nullptr;
    return area && area->viewport() == w;
}

// Plain text a label draws itself (rich text, pictures and movies are left out).
bool drawsPlainText(const QLabel* label) {
    if (label->text().isEmpty()) return false;
    if (label->textFormat() == Qt::RichText || label->textFormat() == Qt::MarkdownText) return false;
    if (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())) return false;
    return true;
}

void auditLabel(const QLabel* label, QStringList& out) {
    if (!drawsPlainText(label) || label->property("pemmoElides").toBool()) return;
    const int margin = label->margin();
    const QRect area = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    if (area.width() <= 0 || area.height() <= 0) {
        out.append(QStringLiteral("%1 has no room for its text").arg(describe(label)));
        return;
    }
    if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + kTolerance)
            out.append(QStringLiteral("%1 cuts its lines: %2 high, needs %3 at width %4")
                           .arg(describe(label)).arg(label->height()).arg(needed).arg(label->width()));
        return;
    }
    int widest = 0;
    for (const QString& line : label->text().split(u'\n'))
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    if (widest > area.width() + kTolerance)
        out.append(QStringLiteral("%1 is cut: %2 wide, its text %3").arg(describe(label)).arg(area.width()).arg(widest));
}

// The visible descendant of `w` whose least width reaches furthest right: what holds `w` wide.
QString widestPart(const QWidget* w) {
    const QWidget* widest = nullptr;
    int reach = -1;
    for (const QWidget* d : w->findChildren<const QWidget*>()) {
        if (!d->isVisible() || d->isWindow()) continue;
        const int right = d->mapTo(w, QPoint(0, 0)).x() + std::max(d->minimumSizeHint().width(), d->minimumWidth());
        if (right > reach) {
            reach = right;
            widest = d;
        }
    }
    return widest ? QStringLiteral(" (held by %1, %2 wide at least)").arg(describe(widest)).arg(reach) : QString();
}

void audit(const QWidget* w, QStringList& out) {
    for (const QObject* object : w->children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (!child || child->isWindow() || !child->isVisible()) continue;
        if (child->width() <= 0 || child->height() <= 0) continue;
        const QRect g = child->geometry();
        const QRect inside = w->rect();
        const bool sideways = g.left() < inside.left() - kTolerance || g.right() > inside.right() + kTolerance;
        const bool below = !isScrollViewport(w) && (g.top() < inside.top() - kTolerance || g.bottom() > inside.bottom() + kTolerance);
        // The contents of a scroll area's viewport may sit above it (scrolled), never beside it.
        if (sideways || below)
            out.append(QStringLiteral("%1 sticks out of %2: %3,%4 %5×%6 in %7×%8")
                           .arg(describe(child), describe(w))
                           .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                           .arg(inside.width()).arg(inside.height()) +
                       (sideways ? widestPart(child) : QString()));
        if (const auto* label = qobject_cast<const QLabel*>(child)) auditLabel(label, out);
        audit(child, out);
    }
}

} // namespace

QStringList layoutFaults(QWidget* root) {
    QStringList out;
    if (!root) return out;
    if (QLayout* layout = root->layout()) layout->activate();
    audit(root, out);
    return out;
}

} // namespace pemmo::test
