#include "PanelReading.h"

#include <QDir>
#include <QHash>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

#include "app/StatusItemController.h"

#include "ui/AppearanceAudit.h"

namespace pemmo::test {

PanelReading readPanelPicture(const QImage& image, const QPoint& origin) {
    PanelReading reading;
    reading.picture = image;
    reading.origin = origin;
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) & 0xFFFFFF];
    QRgb commonest = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(commonest)) commonest = it.key();
    reading.background = QColor::fromRgb(commonest);
    // Rows and columns away from the panel's edges (its border lines).
    QRect icon;
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            if (contrastRatio(QColor::fromRgb(image.pixel(x, y)), reading.background) > 1.15) icon |= QRect(x, y, 1, 1);
    if (icon.isEmpty()) return reading;
    reading.icon = icon.translated(origin);
    for (int y = icon.top(); y <= icon.bottom(); ++y)
        for (int x = icon.left(); x < icon.left() + icon.width() * 3 / 5; ++x)
            reading.markContrast = std::max(reading.markContrast, contrastRatio(QColor::fromRgb(image.pixel(x, y)), reading.background));
    return reading;
}

bool isDarkColour(const QColor& colour) {
    return colour.lightnessF() < 0.5;
}

void keepPanelPicture(const PanelReading& reading, const QString& folder, const QString& name) {
    const QString path = qEnvironmentVariable("PEMMO_BINARY_DIR") + u'/' + folder;
    QDir().mkpath(path);
    const QRect shown = reading.picture.rect();
    const QRect around = reading.icon.isEmpty() ? QRect(0, 0, 120, shown.height()) & shown
                                                : reading.icon.translated(-reading.origin).adjusted(-8, -8, 8, 8) & shown;
    reading.picture.copy(around).scaled(around.size() * 4).save(path + u'/' + name + QStringLiteral(".png"));
}

void readEveryLook(StatusItemController& item, const char* when, bool dark, QImage& shown, const QString& folder,
                   const std::function<PanelReading(bool dark, const QImage& before)>& read) {
    const struct {
        const char* name;
        bool signedIn;
        int unread;
    } looks[] = {{"signed in", true, 0}, {"badged", true, 3}, {"signed out", false, 0}};
    for (const auto& look : looks) {
        item.setSignedIn(look.signedIn);
        item.setUnread(look.unread);
        const PanelReading reading = read(dark, shown);
        shown = reading.picture;
        keepPanelPicture(reading, folder, QString::fromLatin1(when).replace(u' ', u'-') + u'-' + QString::fromLatin1(look.name).replace(u' ', u'-'));
        EXPECT_FALSE(reading.icon.isEmpty()) << when << ", " << look.name << ": no icon on the panel";
        EXPECT_GE(reading.markContrast, 3.0) << when << ", " << look.name << ": panel " << reading.background.name().toStdString();
        std::printf("mark %s, %s: %.1f:1 on %s\n", when, look.name, reading.markContrast, qPrintable(reading.background.name()));
    }
}

} // namespace pemmo::test
