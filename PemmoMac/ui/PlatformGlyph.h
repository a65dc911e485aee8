#pragma once
// A rounded square badge showing which meeting service an event uses.
#include <QString>
#include <QWidget>
#include <optional>

#include "records/MeetingLink.h"
#include "ui/AdaptiveColor.h"

namespace pemmo {

class PlatformGlyph final : public QWidget {
    Q_OBJECT

public:
    struct Style {
        QString symbol;
        AdaptiveColor color;
    };
    // The symbol and colour of a service; "calendar" in the secondary label colour for other or none.
    static Style style(std::optional<MeetingLink::Platform> platform);

    PlatformGlyph(std::optional<MeetingLink::Platform> platform, qreal size, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<MeetingLink::Platform> platform_;
    qreal size_;
};

} // namespace pemmo
