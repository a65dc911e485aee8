#include "capture/MicrophonePicker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QSignalBlocker>

#include "foundation/L10n.h"

namespace pemmo {

namespace {
bool isVirtualOrAggregate(const AudioInputDevice& d) {
    return d.transport == AudioInputDevice::Transport::aggregate ||
           d.transport == AudioInputDevice::Transport::virtualDevice;
}
} // namespace

std::vector<MicrophonePicker::Row> MicrophonePicker::rows(const std::vector<AudioInputDevice>& devices) {
    std::vector<Row> out;
    out.push_back({Row::Kind::item, L10n::string(QStringLiteral("Automatic")), QString()});
    std::vector<Row> physical, other;
    for (const auto& d : devices) (isVirtualOrAggregate(d) ? other : physical).push_back({Row::Kind::item, d.name, d.id});
    for (auto* group : {&physical, &other}) {
        if (group->empty()) continue;
        out.push_back({Row::Kind::divider, {}, {}});
        out.insert(out.end(), group->begin(), group->end());
    }
    return out;
}

MicrophonePicker::MicrophonePicker(CaptureEngine& capture, bool compact, QWidget* parent)
    : QWidget(parent), capture_(capture) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(L10n::string(QStringLiteral("Microphone")), this);
    label_->setTextFormat(Qt::PlainText);
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon::fromTheme(QStringLiteral("audio-input-microphone")).pixmap(compact ? 12 : 16));
    menu_ = new QComboBox(this);
    menu_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    if (compact) {
        QFont f = menu_->font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        menu_->setFont(f);
        label_->setFont(f);
    }
    layout->addWidget(icon);
    layout->addWidget(label_);
    layout->addWidget(menu_, 1);
    connect(menu_, &QComboBox::activated, this, [this](int index) {
        capture_.selectInput(menu_->itemData(index).toString());
    });
    connect(&capture_, &CaptureEngine::changed, this, [this] {
        rebuild();
        syncSelection();
    });
    rebuild();
    syncSelection();
}

void MicrophonePicker::setLabelHidden(bool hidden) { label_->setVisible(!hidden); }

void MicrophonePicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    capture_.refreshInputDevices();
}

void MicrophonePicker::rebuild() {
    auto wanted = rows(capture_.inputDevices());
    if (wanted == shown_) return;
    QSignalBlocker block(menu_);
    menu_->clear();
    for (const auto& row : wanted) {
        if (row.kind == Row::Kind::divider) menu_->insertSeparator(menu_->count());
        else menu_->addItem(row.title, row.tag);
    }
    shown_ = std::move(wanted);
}

void MicrophonePicker::syncSelection() {
    QSignalBlocker block(menu_);
    const QString selected = capture_.selectedInputUID();
    int index = -1;
    for (int i = 0; i < menu_->count(); ++i) {
        if (menu_->itemData(i, Qt::AccessibleDescriptionRole).toString() == QStringLiteral("separator")) continue;
        if (menu_->itemData(i).toString() == selected) {
            index = i;
            break;
        }
    }
    menu_->setCurrentIndex(index);
}

} // namespace pemmo
