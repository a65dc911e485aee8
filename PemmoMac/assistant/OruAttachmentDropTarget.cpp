#include "assistant/OruAttachmentDropTarget.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "assistant/OruAttachmentStore.h"
#include "platform/Async.h"

namespace pemmo {

OruAttachmentDropTarget::OruAttachmentDropTarget(QWidget* target, OruAttachmentStore* store)
    : QObject(target), store_(store) {
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

bool OruAttachmentDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const bool allowed = allowsDrop();
        if (allowed) drag->acceptProposedAction();
        else drag->ignore();
        setHovering(allowed);
        return true;
    }
    case QEvent::DragLeave:
        setHovering(false);
        return true;
    case QEvent::Drop: {
        auto* dropEvent = static_cast<QDropEvent*>(event);
        setHovering(false);
        if (!allowsDrop()) {
            dropEvent->ignore();
            return true;
        }
        dropEvent->acceptProposedAction();
        // The revision of the moment the user dropped, not of when the work gets to it.
        const QUuid revision = store_->revision();
        const QList<QUrl> urls = dropEvent->mimeData() ? dropEvent->mimeData()->urls() : QList<QUrl>();
        spawn(store_, store_->drop(urls, revision), "attachment drop");
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void OruAttachmentDropTarget::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    if (onHover) onHover(hovering);
}

} // namespace pemmo
