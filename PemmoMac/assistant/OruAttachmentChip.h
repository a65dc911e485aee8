#pragma once
// One attachment as a small rounded card: a preview image or the kind's symbol, the file name
// (one line, shortened in the middle), a detail line with the size (and a presentation's slide
// count), and in a composer a button that removes the attachment. Where attachments are only
// shown, as in a sent message, there is no button.
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>

#include "assistant/OruAttachment.h"

namespace pemmo {

class IconButton;

class OruAttachmentChip final : public QWidget {
    Q_OBJECT

public:
    OruAttachmentChip(OruAttachment attachment, std::function<void()> remove = {}, QWidget* parent = nullptr);

    const OruAttachment& attachment() const { return attachment_; }
    // The remove button; null without a remove action.
    IconButton* removeButton() const { return removeButton_; }
    // Whether the thumbnail decoded and is drawn in place of the symbol.
    bool showsThumbnail() const { return !thumbnail_.isNull(); }
    // The frame of the leading preview or symbol.
    QSizeF leadingSize() const;
    // The name as drawn, and the width of the text column.
    QString displayedName() const;
    int textColumnWidth() const;

    // "12 slides · 3.4 MB" for a counted presentation, the size alone otherwise.
    static QString detailText(const OruAttachment& attachment);
    // Bytes in decimal units in the interface language ("3.4 MB").
    static QString sizeText(qint64 bytes);

    struct InkOpacities {
        qreal border;
        qreal detail;
    };
    static InkOpacities inkOpacities(bool increaseContrast);

    static constexpr qreal kMargin = 7;
    static constexpr qreal kSpacing = 8;
    static constexpr qreal kCornerRadius = 12;
    static constexpr int kTextColumnMax = 160;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont nameFont() const;
    QFont detailFont() const;
    qreal textColumnHeight() const;
    void placeButton();

    OruAttachment attachment_;
    QImage thumbnail_;
    IconButton* removeButton_ = nullptr;
};

} // namespace pemmo
