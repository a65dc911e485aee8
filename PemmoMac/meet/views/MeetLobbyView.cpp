#include "meet/views/MeetLobbyView.h"

#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

#include "foundation/AuthService.h"
#include "meet/MeetController.h"
#include "meet/MeetEngine.h"
#include "meet/views/CopyButton.h"
#include "meet/views/MeetStyle.h"
#include "meet/views/MeetWindowController.h"
#include "platform/Async.h"
#include "platform/UserDefaults.h"
#include "ui/AbovePages.h"
#include "ui/Avatar.h"
#include "ui/KitAccessibility.h"
#include "ui/PhoneCard.h"
#include "ui/RoundControl.h"
#include "ui/SignalIcon.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

using namespace meetui;

namespace {

constexpr auto kCameraFailure =
    "Couldn't start the camera. Check System Settings → Privacy & Security → Camera, then try again.";

QCoro::Task<void> ignoreResult(QCoro::Task<bool> task) {
    co_await std::move(task);
}

QWidget* divider(QWidget* parent) {
    auto* line = new Plate(0, tinted(), {}, parent);
    line->setFixedHeight(1);
    return line;
}

// The lobby's preview pane: the canvas colour inside a rounded edge.
class PreviewPane final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        p.fillPath(path, meetCanvas(this));
        p.setPen(QPen(Color::tintedPanel(ViewEnvironment::of(this)).resolve(this), 1));
        p.drawPath(path);
    }
};

} // namespace

MeetLobbyView::MeetLobbyView(MeetController& controller, QString conversationId, std::optional<QString> title,
                             std::optional<HuddleInvite> invite, QWidget* parent)
    : QWidget(parent), controller_(controller), engine_(controller.engine()), conversationId_(std::move(conversationId)),
      title_(std::move(title)), invite_(std::move(invite)) {
    setObjectName(QStringLiteral("MeetLobbyView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Preview pane.
    auto* pane = new PreviewPane(this);
    auto* paneGrid = new QGridLayout(pane);
    paneGrid->setContentsMargins(1, 1, 1, 1);
    stage_ = new MeetStageView(engine_, pane);
    paneGrid->addWidget(stage_, 0, 0);
    // The placeholder is drawn dark whatever the window's appearance: it fills its place with the
    // dark canvas, as the camera's picture it stands for.
    placeholder_ = new PreviewPane(pane);
    placeholder_->setObjectName(QStringLiteral("placeholder"));
    // In the stage's place, over its page wherever the page lives (AbovePages.h).
    markAbovePages(placeholder_, [pane = placeholder_] { return roundedRegion(QRectF(pane->rect()), 16); });
    static ViewEnvironment darkEnvironment;
    darkEnvironment.setDesktopAppearance(Appearance::Dark);
    auto* ph = new QVBoxLayout(placeholder_);
    ph->setSpacing(10);
    ph->addStretch();
    const auto& session = controller_.auth().session();
    auto* avatar = new Avatar(session ? session->user.name : QStringLiteral("You"),
                              session ? session->user.profileImage : std::nullopt, 96, placeholder_);
    ph->addWidget(avatar, 0, Qt::AlignHCenter);
    placeholderText_ = meetui::text(QString(), 13, FontWeight::Regular, Ink::secondary, placeholder_);
    ph->addWidget(placeholderText_, 0, Qt::AlignHCenter);
    ph->addStretch();
    paneGrid->addWidget(placeholder_, 0, 0);
    auto* paneBox = new QVBoxLayout();
    paneBox->setContentsMargins(20, 38, 0, 20);
    paneBox->addWidget(pane);
    row->addLayout(paneBox, 1);

    // Side column.
    auto* side = new QWidget(this);
    side->setFixedWidth(340);
    auto* col = new QVBoxLayout(side);
    col->setContentsMargins(20, 38, 20, 20);
    col->setSpacing(16);
    auto* header = new QVBoxLayout();
    header->setSpacing(4);
    heading_ = meetui::systemText(invite_ ? L10n::tr("Joining…") : L10n::tr("Ready to join?"), 20, FontWeight::Semibold, Ink::primary, side);
    heading_->setObjectName(QStringLiteral("heading"));
    header->addWidget(heading_);
    auto* titleText = meetui::text(title_.value_or(L10n::tr("Pemmo Meet")), 13, FontWeight::Regular, Ink::secondary, side);
    titleText->setWordWrap(true);
    titleText->setMaximumHeight(40);
    header->addWidget(titleText);
    linkRow_ = new QWidget(side);
    linkRow_->setObjectName(QStringLiteral("linkRow"));
    auto* link = new QHBoxLayout(linkRow_);
    link->setContentsMargins(0, 2, 0, 0);
    link->setSpacing(8);
    linkCode_ = meetui::mono(QString(), 12, FontWeight::Medium, Ink::accent, linkRow_);
    link->addWidget(linkCode_);
    link->addWidget(new CopyButton(L10n::tr("Copy link"), [this] {
        const auto url = controller_.shareURL();
        if (!url) return false;
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(url->toString());
        }
        return true;
    }, controller_.clock(), linkRow_));
    link->addStretch();
    header->addWidget(linkRow_);
    col->addLayout(header);

    // Devices card.
    auto* devices = new QWidget;
    auto* dev = new QVBoxLayout(devices);
    dev->setContentsMargins(0, 0, 0, 0);
    dev->setSpacing(10);
    const auto switchRow = [&](RoundControl*& control, QLabel*& status, std::function<void()> action) {
        auto* r = new QHBoxLayout();
        r->setSpacing(10);
        control = new RoundControl(QStringLiteral("mic.fill"), QString(), {}, 36, QString(), std::move(action), devices);
        r->addWidget(control);
        status = meetui::text(QString(), 13, FontWeight::Medium, Ink::primary, devices);
        r->addWidget(status);
        r->addStretch();
        dev->addLayout(r);
    };
    const auto pickerRow = [&](const char* label, QComboBox*& box, Device device) {
        auto* holder = new QWidget(devices);
        auto* r = new QHBoxLayout(holder);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(8);
        auto* name = meetui::text(L10n::tr(label), 11, FontWeight::Medium, Ink::muted, holder);
        name->setFixedWidth(78);
        r->addWidget(name);
        box = new QComboBox(holder);
        box->setObjectName(QString::fromLatin1(label).toLower());
        connect(box, &QComboBox::activated, this, [this, box, device](int index) {
            const QString id = box->itemData(index).toString();
            pick(device, id.isEmpty() ? std::nullopt : std::optional<QString>(id));
        });
        r->addWidget(box, 1);
        dev->addWidget(holder);
        return holder;
    };
    switchRow(micControl_, micStatus_, [this] { setMuted(!muted()); });
    pickerRow("Microphone", micPicker_, Device::mic);
    dev->addWidget(divider(devices));
    switchRow(cameraControl_, cameraStatus_, [this] { setCameraOn(!cameraOn()); });
    pickerRow("Camera", cameraPicker_, Device::camera);
    speakerRow_ = new QWidget(devices);
    auto* speakerBox = new QVBoxLayout(speakerRow_);
    speakerBox->setContentsMargins(0, 0, 0, 0);
    speakerBox->setSpacing(10);
    speakerBox->addWidget(divider(speakerRow_));
    dev->addWidget(speakerRow_);
    QWidget* speakerPickerRow = pickerRow("Speaker", speakerPicker_, Device::speaker);
    speakerBox->addWidget(speakerPickerRow);
    col->addWidget(new PhoneCard(12, false, devices, side));

    // Error line.
    errorBox_ = new QWidget(side);
    auto* err = new QVBoxLayout(errorBox_);
    err->setContentsMargins(0, 0, 0, 0);
    err->setSpacing(6);
    auto* errRow = new QHBoxLayout();
    errRow->setSpacing(6);
    auto* warn = new SymbolIcon(QStringLiteral("exclamationmark.triangle"), 12, FontWeight::Regular, errorBox_);
    warn->setForeground(Ink::warning);
    errRow->addWidget(warn, 0, Qt::AlignTop);
    errorText_ = meetui::text(QString(), 12, FontWeight::Regular, Ink::warning, errorBox_);
    errorText_->setObjectName(QStringLiteral("error"));
    errorText_->setWordWrap(true);
    errRow->addWidget(errorText_, 1);
    err->addLayout(errRow);
    tryAgain_ = new PemmoButton([this] { tryAgain(); }, L10n::tr("Try again"), errorBox_);
    tryAgain_->setObjectName(QStringLiteral("tryAgain"));
    tryAgain_->setButtonStyle(compactSoftStyle());
    err->addWidget(tryAgain_, 0, Qt::AlignLeft);
    col->addWidget(errorBox_);
    col->addStretch();

    // Buttons.
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    cancel_ = new PemmoButton([this] { cancel(); }, meetui::text(L10n::tr("Cancel"), 13, FontWeight::Medium, Ink::secondary), side);
    cancel_->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(cancel_);
    buttons->addStretch();
    auto* joinPlate = new Plate(-1, [](const QWidget*) { return accentPrimary(); });
    joinPlate->setFixedHeight(46);
    auto* joinRow = new QHBoxLayout(joinPlate);
    joinRow->setContentsMargins(22, 0, 22, 0);
    joinRow->setSpacing(8);
    joinSignal_ = new SignalIcon(14, true, false, std::nullopt, joinPlate);
    joinSignal_->setForeground(onAccent());
    joinIcon_ = new SymbolIcon(QStringLiteral("video.fill"), 14, FontWeight::Semibold, joinPlate);
    joinIcon_->setForeground(onAccent());
    joinText_ = meetui::text(QString(), 14, FontWeight::Medium, Ink::onAccent, joinPlate);
    joinRow->addWidget(joinSignal_);
    joinRow->addWidget(joinIcon_);
    joinRow->addWidget(joinText_);
    join_ = new PemmoButton([this] { joinNow(); }, joinPlate, side);
    join_->setObjectName(QStringLiteral("joinNow"));
    buttons->addWidget(join_);
    col->addLayout(buttons);
    row->addWidget(side);

    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), this);
    enter->setContext(Qt::WindowShortcut);
    connect(enter, &QShortcut::activated, this, &MeetLobbyView::joinNow);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &MeetLobbyView::cancel);

    connect(&controller_, &MeetController::changed, this, &MeetLobbyView::refresh);
    followEnvironment(this);
    ViewEnvironment::setFor(placeholder_, &darkEnvironment);
    restyle(placeholder_);

    // Shown: the stage loads, the devices refresh, and the preview starts when the camera is on.
    engine_.load();
    engine_.send(QStringLiteral("refresh_devices"));
    if (cameraOn()) spawn(&controller_, requestPreview(&controller_, true, std::nullopt), "lobby preview");
    refresh();
}

MeetLobbyView::~MeetLobbyView() {
    engine_.send(QStringLiteral("preview"), {{QStringLiteral("value"), false}});
}

bool MeetLobbyView::muted() const {
    return controller_.defaults().boolean(QString::fromLatin1(kMutedKey)).value_or(false);
}

bool MeetLobbyView::cameraOn() const {
    return controller_.defaults().boolean(QString::fromLatin1(MeetController::kLobbyCameraKey)).value_or(true);
}

void MeetLobbyView::setMuted(bool muted) {
    // Only stored: the stage hears of it in the join.
    controller_.defaults().set(QString::fromLatin1(kMutedKey), muted);
    refresh();
}

void MeetLobbyView::setCameraOn(bool on) {
    if (on == cameraOn()) return;
    controller_.defaults().set(QString::fromLatin1(MeetController::kLobbyCameraKey), on);
    spawn(&controller_, requestPreview(&controller_, on, camera_), "lobby preview");
    refresh();
}

QCoro::Task<void> MeetLobbyView::requestPreview(MeetController* controller, bool on, std::optional<QString> device) {
    // "device" is always there: the pick, or null without one.
    QVariantMap args{{QStringLiteral("value"), on}, {QStringLiteral("device"), device ? QVariant(*device) : QVariant()}};
    QPointer<MeetController> guard(controller);
    const bool ok = co_await controller->engine().request(QStringLiteral("preview"), args);
    // Turning the camera off never complains.
    if (!ok && on && guard) controller->showNotice(L10n::tr(kCameraFailure), PrivacyPane::Kind::camera);
}

void MeetLobbyView::pick(Device device, std::optional<QString> id) {
    std::optional<QString>& slot = device == Device::mic ? mic_ : device == Device::camera ? camera_ : speaker_;
    slot = id;
    if (id) {
        const char* action = device == Device::mic ? "set_mic" : device == Device::camera ? "set_camera" : "set_speaker";
        engine_.send(QString::fromLatin1(action), {{QStringLiteral("value"), *id}});
    }
    refresh();
}

void MeetLobbyView::joinNow() {
    if (!join_->isEnabled()) return;
    spawn(&controller_, ignoreResult(controller_.join(conversationId_, mic_, camera_, speaker_, muted(), cameraOn())),
          "lobby join");
}

void MeetLobbyView::cancel() {
    controller_.cancelLobby();
}

void MeetLobbyView::tryAgain() {
    engine_.forgetLoad();
    engine_.load();
}

QComboBox* MeetLobbyView::picker(Device device) const {
    return device == Device::mic ? micPicker_ : device == Device::camera ? cameraPicker_ : speakerPicker_;
}

void MeetLobbyView::fillPicker(QComboBox* box, const QList<MeetDevice>& devices, const std::optional<QString>& shown) {
    QStringList wanted{L10n::tr("System default")};
    for (const MeetDevice& d : devices) wanted << d.label;
    QStringList have;
    for (int i = 0; i < box->count(); ++i) have << box->itemText(i) + u'\n' + box->itemData(i).toString();
    QStringList want{wanted.first() + u'\n'};
    for (const MeetDevice& d : devices) want << d.label + u'\n' + d.id;
    if (have != want) {
        const QSignalBlocker blocker(box);
        box->clear();
        box->addItem(wanted.first(), QString());
        for (const MeetDevice& d : devices) box->addItem(d.label, d.id);
    }
    const int index = box->findData(shown.value_or(QString()));
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(index < 0 ? 0 : index);
}

void MeetLobbyView::refresh() {
    const MeetState& state = engine_.state();
    const bool isMuted = muted();
    const bool camOn = cameraOn();
    placeholder_->setVisible(!(camOn && state.previewOn));
    placeholderText_->setText(camOn ? L10n::tr("Starting your camera…") : L10n::tr("Camera is off"));

    const auto& link = controller_.link();
    linkRow_->setVisible(link && !link->code.isEmpty());
    if (link) linkCode_->setText(link->code);

    micControl_->setSymbol(isMuted ? QStringLiteral("mic.slash.fill") : QStringLiteral("mic.fill"));
    micControl_->setToolTip(isMuted ? L10n::tr("Unmute") : L10n::tr("Mute"));
    micControl_->setFlags({.off = isMuted});
    micStatus_->setText(isMuted ? L10n::tr("Microphone off") : L10n::tr("Microphone on"));
    KitAccessibility::setDescription(micControl_, micStatus_->text());
    cameraControl_->setSymbol(camOn ? QStringLiteral("video.fill") : QStringLiteral("video.slash.fill"));
    cameraControl_->setToolTip(camOn ? L10n::tr("Turn camera off") : L10n::tr("Turn camera on"));
    cameraControl_->setFlags({.off = !camOn});
    cameraStatus_->setText(camOn ? L10n::tr("Camera on") : L10n::tr("Camera off"));
    KitAccessibility::setDescription(cameraControl_, cameraStatus_->text());

    fillPicker(micPicker_, state.mics, mic_ ? mic_ : state.selectedMic);
    fillPicker(cameraPicker_, state.cameras, camera_ ? camera_ : state.selectedCamera);
    fillPicker(speakerPicker_, state.speakers, speaker_ ? speaker_ : state.selectedSpeaker);
    speakerRow_->setVisible(state.canPickSpeaker);

    const auto& engineError = engine_.engineError();
    const std::optional<QString> error = engineError ? engineError : state.error;
    errorBox_->setVisible(error.has_value());
    errorText_->setText(error.value_or(QString()));
    tryAgain_->setVisible(engineError.has_value());

    const bool joining = controller_.busy() == QStringLiteral("join") || state.state == QLatin1String("joining");
    joinSignal_->setVisible(joining);
    joinIcon_->setVisible(!joining);
    joinText_->setText(joining ? L10n::tr("Joining…") : L10n::tr("Join now"));
    join_->setEnabled(!controller_.busy().has_value());
    dimWhenDisabled(join_);
}

} // namespace pemmo
