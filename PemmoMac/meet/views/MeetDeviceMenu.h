#pragma once
// The chevron beside the toolbar's microphone and camera controls: a menu of the devices the stage
// reports, the one in use checked, a click switching to a device ("set_mic" / "set_camera" with its
// id), and "Refresh devices". The menu is built from the last reported list each time it opens;
// nothing changes here until the stage reports again. Main thread.
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "meet/MeetState.h"
#include "ui/PemmoButton.h"

#include <QMenu>

namespace pemmo {

class MeetDeviceMenu final : public PemmoButton {
    Q_OBJECT

public:
    using Send = std::function<void(const QString& action, const QVariantMap& args)>;

    // `command` is "set_mic" or "set_camera"; `help` the localized help text.
    MeetDeviceMenu(QString command, const QString& help, Send send, QWidget* parent = nullptr);

    void apply(const QList<MeetDevice>& devices, const std::optional<QString>& selected);
    // Fills `menu` with one row per device (the selected one checked), "No devices found" when
    // there are none, a divider and "Refresh devices".
    static void fill(QMenu& menu, const QList<MeetDevice>& devices, const std::optional<QString>& selected,
                     const QString& command, const Send& send);
    // The menu opened by the last click, while it is open.
    QMenu* openMenu() const { return open_; }
    // A new menu as a click would show it (the caller owns it).
    QMenu* makeMenu(QWidget* parent = nullptr) const;

private:
    void popUp();

    QString command_;
    Send send_;
    QList<MeetDevice> devices_;
    std::optional<QString> selected_;
    QPointer<QMenu> open_;
};

} // namespace pemmo
