#pragma once
// Makes a widget (a composer) take drops of files into an attachment store. Any drag is accepted
// while the composer allows it; on the drop the store's revision is read at once and the dropped
// URL list goes to OruAttachmentStore::drop, so a drop that is still being handled when the
// composer is cleared changes nothing. Only local files are taken; dragged text or pictures
// without a file behind them add nothing.
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace pemmo {

class OruAttachmentStore;

class OruAttachmentDropTarget final : public QObject {
    Q_OBJECT

public:
    // Installs itself on `target` (and is owned by it).
    OruAttachmentDropTarget(QWidget* target, OruAttachmentStore* store);

    // Whether the composer takes a drop now; absent: always.
    std::function<bool()> canDrop;
    // A drag the composer takes entered (true), or left or was dropped (false); absent: not told.
    std::function<void(bool hovering)> onHover;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool allowsDrop() const { return store_ && (!canDrop || canDrop()); }
    void setHovering(bool hovering);

    bool hovering_ = false;

    QPointer<OruAttachmentStore> store_;
};

} // namespace pemmo
