#include "meet/views/MeetDeviceMenu.h"

#include <QMenu>

#include "meet/views/MeetStyle.h"
#include "ui/KitAccessibility.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"
#include "ui/LiteralText.h"

namespace pemmo {

using namespace meetui;

namespace {

// The chevron drawn in the secondary ink of the moment.
class Chevron final : public QWidget {
public:
    explicit Chevron(QWidget* parent) : QWidget(parent) {
        icon_ = new SymbolIcon(QStringLiteral("chevron.up"), 9, FontWeight::Semibold, this);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(18, 44);
    }

    QSize sizeHint() const override { return QSize(18, 44); }

protected:
    void resizeEvent(QResizeEvent*) override {
        const QSize s = icon_->sizeHint();
        icon_->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
    }
    void paintEvent(QPaintEvent*) override { icon_->setForeground(Ink::secondary); }

private:
    SymbolIcon* icon_;
};

} // namespace

MeetDeviceMenu::MeetDeviceMenu(QString command, const QString& help, Send send, QWidget* parent)
    : PemmoButton([] {}, new Chevron(nullptr), parent), command_(std::move(command)), send_(std::move(send)) {
    setObjectName(command_ == QLatin1String("set_mic") ? QStringLiteral("micMenu") : QStringLiteral("cameraMenu"));
    setToolTip(help);
    KitAccessibility::setName(this, help);
    setFixedSize(18, 44);
    action = [this] { popUp(); };
}

void MeetDeviceMenu::apply(const QList<MeetDevice>& devices, const std::optional<QString>& selected) {
    devices_ = devices;
    selected_ = selected;
}

void MeetDeviceMenu::fill(QMenu& menu, const QList<MeetDevice>& devices, const std::optional<QString>& selected,
                          const QString& command, const Send& send) {
    for (const MeetDevice& device : devices) {
        QAction* row = menu.addAction(literalText(device.label));
        // Exact comparison of ids: two devices with one label are told apart by id only.
        if (selected && *selected == device.id) {
            row->setCheckable(true);
            row->setChecked(true);
        }
        row->setData(device.id);
        QObject::connect(row, &QAction::triggered, &menu, [send, command, id = device.id] {
            send(command, QVariantMap{{QStringLiteral("value"), id}});
        });
    }
    if (devices.isEmpty()) menu.addAction(literalText(L10n::tr("No devices found")))->setEnabled(false);
    menu.addSeparator();
    QObject::connect(menu.addAction(literalText(L10n::tr("Refresh devices"))), &QAction::triggered, &menu,
                     [send] { send(QStringLiteral("refresh_devices"), {}); });
}

QMenu* MeetDeviceMenu::makeMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    menu->setObjectName(objectName() + QStringLiteral("Items"));
    fill(*menu, devices_, selected_, command_, send_);
    return menu;
}

void MeetDeviceMenu::popUp() {
    if (open_) open_->close();
    QMenu* menu = makeMenu(this);
    open_ = menu;
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // The toolbar sits at the bottom of the window: the menu opens upwards.
    menu->popup(mapToGlobal(QPoint(0, -menu->sizeHint().height())));
}

} // namespace pemmo
