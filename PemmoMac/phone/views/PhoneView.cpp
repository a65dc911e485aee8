#include "phone/views/PhoneView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "phone/PhoneController.h"
#include "phone/PhoneRecords.h"
#include "ui/AccentButton.h"
#include "ui/CallColors.h"
#include "ui/Fonts.h"
#include "ui/KitAccessibility.h"
#include "ui/ReadingPreferences.h"
#include "ui/KitDrawing.h"
#include "ui/ViewEnvironment.h"
#include "ui/PhoneCard.h"
#include "ui/RoundControl.h"
#include "phone/views/CallActionSheet.h"
#include "phone/views/CallPanes.h"
#include "phone/views/DialPadView.h"
#include "phone/views/OruPane.h"
#include "phone/views/WrapUpView.h"
#include "phone/views/PhoneStyle.h"
#include "ui/LiteralText.h"

#include <QPainter>
#include <QScrollArea>

namespace pemmo {

namespace {

QString tr_(const char* key) {
    return L10n::string(QString::fromUtf8(key));
}

QLabel* phoneLabel(const QString& text, int size, bool bold, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    // Titles in the primary label colour, the rest secondary (applyEnvironment).
    label->setProperty("phoneSecondary", !bold);
    // Names and numbers come from the service and the page.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(readingFont(label, size, bold ? FontWeight::Medium : FontWeight::Regular));
    label->setProperty("phoneSize", qreal(size));
    label->setProperty("phoneBold", bold);
    return label;
}

} // namespace

PhoneView::Pane PhoneView::paneFor(const PhoneSnapshot& s) {
    if (s.state == QLatin1String("incoming")) return s.call ? Pane::incoming : Pane::dialPad;
    if (s.state == QLatin1String("preparing") || s.state == QLatin1String("connecting") ||
        s.state == QLatin1String("ringing") || s.state == QLatin1String("in_call") || s.state == QLatin1String("ending"))
        return Pane::call;
    if (s.state == QLatin1String("wrapping_up")) return Pane::wrapUp;
    return Pane::dialPad;
}

PhoneView::PhoneView(PhoneController& controller, QWidget* parent) : QWidget(parent), controller_(&controller) {
    build();
    connect(&controller, &PhoneController::changed, this, &PhoneView::refresh);
    refresh();
}

PhoneView::PhoneView(const PhoneSnapshot& snapshot, const QString& draft, QWidget* parent)
    : QWidget(parent), still_(snapshot), stillDraft_(draft) {
    build();
    refresh();
}

PhoneSnapshot PhoneView::snapshot() const {
    return controller_ ? controller_->engine().snapshot() : still_;
}

void PhoneView::applyEnvironment() {
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    QPalette palette = this->palette();
    const QColor primary = Color::labelPrimary().resolve(environment);
    palette.setColor(QPalette::WindowText, primary);
    palette.setColor(QPalette::Text, primary);
    palette.setColor(QPalette::ButtonText, primary);
    palette.setColor(QPalette::PlaceholderText, Color::labelSecondary().resolve(environment));
    palette.setColor(QPalette::Base, Color::callSurfaceColor().resolve(environment));
    setPalette(palette);
    for (QLabel* label : findChildren<QLabel*>()) {
        // The kit's reading font at the label's base size (the user's text size applies).
        if (label->property("phoneSize").isValid())
            label->setFont(readingFont(label, label->property("phoneSize").toReal(),
                                       label->property("phoneBold").toBool() ? FontWeight::Medium : FontWeight::Regular));
        if (!label->property("phoneSecondary").toBool()) continue;
        QPalette secondary = label->palette();
        secondary.setColor(QPalette::WindowText, Color::labelSecondary().resolve(environment));
        label->setPalette(secondary);
    }
}

void PhoneView::build() {
    setObjectName(QStringLiteral("PhoneView"));
    stack_ = new QStackedLayout(this);
    stack_->addWidget(buildDialPad());
    stack_->addWidget(buildIncoming());
    stack_->addWidget(buildCall());
    stack_->addWidget(buildWrapUp());
    applyEnvironment();
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &PhoneView::applyEnvironment);
}

QWidget* PhoneView::buildDialPad() {
    if (controller_) {
        dialPad_ = new DialPadView(*controller_, this);
        dialPad_->setObjectName(QStringLiteral("dialPad"));
        return dialPad_;
    }
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("dialPad"));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    lineStatus_ = phoneLabel(QString(), 12, false);
    layout->addWidget(lineStatus_);
    dialField_ = new QLineEdit(pane);
    dialField_->setPlaceholderText(tr_("Enter a number"));
    dialField_->setFont(Font::brand(20, FontWeight::Medium));
    KitAccessibility::setName(dialField_, tr_("Phone number"));
    connect(dialField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString formatted = formatPhoneNumber(text, currentPhoneRegion());
        if (formatted != text) dialField_->setText(formatted);
        if (controller_) controller_->setDraft(dialField_->text());
    });
    connect(dialField_, &QLineEdit::returnPressed, this, &PhoneView::placeCall);
    layout->addWidget(dialField_);
    blocker_ = phoneLabel(QString(), 12, false);
    blocker_->setObjectName(QStringLiteral("dialBlocker"));
    layout->addWidget(blocker_);
    auto* row = new QHBoxLayout;
    row->addStretch();
    dialButton_ = new RoundControl(QStringLiteral("phone.fill"), tr_("Call (verb)"), {.on = true}, 64, QString(),
                                   [this] { placeCall(); }, pane);
    dialButton_->setObjectName(QStringLiteral("dial"));
    row->addWidget(dialButton_);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    return pane;
}

QWidget* PhoneView::buildIncoming() {
    incomingView_ = new IncomingView(PhoneCall{}, controller_, this);
    incomingView_->setObjectName(QStringLiteral("incoming"));
    incomingName_ = incomingView_->findChild<QLabel*>(QStringLiteral("callerName"));
    return incomingView_;
}

QWidget* PhoneView::buildCall() {
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("call"));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    callName_ = phoneLabel(QString(), 20, true);
    layout->addWidget(callName_);
    callStatus_ = phoneLabel(QString(), 12, false);
    layout->addWidget(callStatus_);

    auto* tabs = new QHBoxLayout;
    auto* callTab = new QPushButton(literalText(tr_("Call")), pane);
    auto* oruTab = new QPushButton(literalText(tr_("Oru")), pane);
    for (QPushButton* b : {callTab, oruTab}) {
        b->setCheckable(true);
        b->setFlat(true);
        tabs->addWidget(b);
    }
    callTab->setChecked(true);
    tabs->addStretch();
    layout->addLayout(tabs);

    callTabPage_ = new QWidget(pane);
    auto* callColumn = new QVBoxLayout(callTabPage_);
    callColumn->setContentsMargins(0, 0, 0, 0);
    callColumn->setSpacing(12);
    auto* scroll = new QScrollArea(callTabPage_);
    // Moving through the pane's controls scrolls it: the area itself takes no keyboard focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    callPane_ = new CallPane(snapshot(), controller_);
    scroll->setWidget(callPane_);
    callPane_->setAutoFillBackground(false);
    callColumn->addWidget(scroll, 1);
    auto* controls = new QGridLayout;
    callColumn->addLayout(controls);
    controls->setSpacing(14);
    struct ControlItem {
        const char* name;
        const char* symbol;
        const char* help;
        const char* keys;
    };
    const ControlItem items[] = {
        {"keypad", "square.grid.2x2", "Keypad", ""},
        {"audio", "speaker.wave.2", "Audio", ""},
        {"transfer", "arrow.triangle.branch", "Transfer", ""},
        {"voicemail", "recordingtape", "Drop voicemail", ""},
        {"people", "person.badge.plus", "Add person", ""},
    };
    int index = 0;
    for (const ControlItem& item : items) {
        const QString name = QString::fromUtf8(item.name);
        auto* control = new RoundControl(QString::fromUtf8(item.symbol), tr_(item.help), {}, 52, QString::fromUtf8(item.keys),
                                         [this, name] {
                                             if (name == QLatin1String("keypad")) setShowKeypad(!showKeypad_);
                                             else if (name == QLatin1String("audio")) setShowAudio(!showAudio_);
                                             else if (name == QLatin1String("transfer")) presentSheet(CallSheet::transfer);
                                             else if (name == QLatin1String("voicemail")) presentSheet(CallSheet::voicemail);
                                             else presentSheet(CallSheet::people);
                                         },
                                         callTabPage_);
        control->setObjectName(QString::fromUtf8(item.name));
        controls->addWidget(control, index / 3, index % 3, Qt::AlignCenter);
        ++index;
    }
    layout->addWidget(callTabPage_, 1);

    // The assistant's pane, scrolled like the call tab.
    auto* oruScroll = new QScrollArea(pane);
    oruScroll->setWidgetResizable(true);
    oruScroll->setFrameShape(QFrame::NoFrame);
    oruScroll->viewport()->setAutoFillBackground(false);
    oruPane_ = controller_ ? new OruPane(*controller_) : new OruPane(snapshot(), OruPane::Live{});
    // Set after setWidget, which turns the fill on.
    oruScroll->setWidget(oruPane_);
    oruPane_->setAutoFillBackground(false);
    oruTabPage_ = oruScroll;
    oruTabPage_->hide();
    layout->addWidget(oruTabPage_, 1);
    callTabButton_ = callTab;
    oruTabButton_ = oruTab;
    oruTab->setObjectName(QStringLiteral("oruTab"));
    callTab->setObjectName(QStringLiteral("callTab"));
    connect(callTab, &QPushButton::clicked, this, [this] { showTab(Tab::call); });
    connect(oruTab, &QPushButton::clicked, this, [this] { showTab(Tab::oru); });
    // The call's hang-up belongs to the call, not to a tab: it stays under both.
    auto* hangUp = new RoundControl(QStringLiteral("phone.down.fill"), tr_("Hang up"), {.danger = true}, 64, QString(),
                                    [this] { send(QStringLiteral("hangup")); }, pane);
    hangUp->setObjectName(QStringLiteral("hangup"));
    layout->addWidget(hangUp, 0, Qt::AlignHCenter);
    layout->addStretch();
    return pane;
}

QWidget* PhoneView::buildWrapUp() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("wrapUp"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    wrapHost_ = new QWidget;
    auto* layout = new QVBoxLayout(wrapHost_);
    layout->setContentsMargins(20, 20, 20, 20);
    scroll->setWidget(wrapHost_);
    // After setWidget, which turns the fill on: the window's own background shows through.
    wrapHost_->setAutoFillBackground(false);
    return scroll;
}

void PhoneView::showTab(Tab tab) {
    tab_ = tab;
    callTabButton_->setChecked(tab == Tab::call);
    oruTabButton_->setChecked(tab == Tab::oru);
    callTabPage_->setVisible(tab == Tab::call);
    oruTabPage_->setVisible(tab == Tab::oru);
}

void PhoneView::refresh() {
    const PhoneSnapshot s = snapshot();
    const Pane before = pane_;
    pane_ = paneFor(s);
    stack_->setCurrentIndex(int(pane_));
    const PhoneRegion region = currentPhoneRegion();

    if (!dialPad_) {
        lineStatus_->setText(s.lineStatusText());
        QString blocker = s.dialBlocker().value_or(QString());
        blocker_->setText(blocker);
        blocker_->setVisible(!blocker.isEmpty());
        const QString draft = stillDraft_;
        if (dialField_->text() != draft && !dialField_->hasFocus()) dialField_->setText(draft);
        dialButton_->setFlags({.on = true, .disabled = !isDialableNumber(draft) || s.dialBlocker().has_value()});
    }
    if (s.call && pane_ == Pane::incoming) incomingView_->setCall(*s.call);
    if (pane_ == Pane::call) callPane_->setSnapshot(s);
    // Each call opens on its Call tab.
    if (before != Pane::call && pane_ == Pane::call) showTab(Tab::call);
    if (before == Pane::call && pane_ != Pane::call) {
        // A sheet belongs to the call it was opened on.
        dismissSheet();
        setShowKeypad(false);
        setShowAudio(false);
    }

    const QString name = s.call ? s.call->displayName(region) : QString();
    callName_->setText(name);
    QString status;
    if (s.state == QLatin1String("preparing")) status = tr_("Preparing…");
    else if (s.state == QLatin1String("connecting")) status = tr_("Connecting…");
    else if (s.state == QLatin1String("ringing")) status = tr_("Ringing…");
    else if (s.state == QLatin1String("ending")) status = tr_("Ending…");
    else status = formatDuration(s.elapsed);
    callStatus_->setText(status);
    if (pane_ == Pane::wrapUp && s.call) {
        if (!wrapUpView_) {
            // The pane's seeding edits the controller's notes, which calls back here: one pane.
            if (makingWrapUp_) return;
            makingWrapUp_ = true;
            auto* made = new WrapUpView(*s.call, s, controller_, s.scorecard, wrapHost_);
            makingWrapUp_ = false;
            wrapUpView_ = made;
            wrapHost_->layout()->addWidget(wrapUpView_);
        } else {
            wrapUpView_->update(*s.call, s, s.scorecard);
        }
    } else if (wrapUpView_) {
        // A wrap-up shown again later starts afresh.
        wrapUpView_->onLeave();
        wrapUpView_->hide();
        wrapUpView_->deleteLater();
        wrapUpView_ = nullptr;
    }
    if (!controller_) oruPane_->refresh();
}

void PhoneView::send(const QString& action) {
    if (controller_) controller_->engine().send(action);
}

void PhoneView::placeCall() {
    if (!controller_) return;
    const QString number = dialField_->text();
    if (!isDialableNumber(number) || snapshot().dialBlocker()) return;
    const QVariantMap context = controller_->takeDraftContext(number);
    controller_->engine().dial(number, std::exchange(controller_->draftName, std::nullopt), context);
}

void PhoneView::setShowKeypad(bool show) {
    showKeypad_ = show;
    callPane_->setShowKeypad(show);
    if (RoundControl* c = control(QStringLiteral("keypad"))) c->setFlags({.on = show});
}

void PhoneView::setShowAudio(bool show) {
    showAudio_ = show;
    callPane_->setShowAudio(show);
    if (RoundControl* c = control(QStringLiteral("audio"))) c->setFlags({.on = show});
}

void PhoneView::presentSheet(CallSheet kind) {
    dismissSheet();
    // A scrim over the whole window takes the clicks: the sheet is modal inside the window.
    class Scrim final : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.fillRect(rect(), QColor(0, 0, 0, 90));
        }
    };
    sheetScrim_ = new Scrim(this);
    sheet_ = new CallActionSheet(kind, controller_, [this] { dismissSheet(); }, sheetScrim_);
    layoutSheet();
    sheetScrim_->show();
    sheetScrim_->raise();
    sheet_->setFocus();
}

void PhoneView::dismissSheet() {
    if (!sheetScrim_) return;
    sheetScrim_->hide();
    sheetScrim_->deleteLater();
    sheetScrim_ = nullptr;
    sheet_ = nullptr;
}

void PhoneView::layoutSheet() {
    if (!sheetScrim_) return;
    sheetScrim_->setGeometry(rect());
    const int w = std::min(width() - 32, 380);
    const int h = std::min(height() - 32, std::max(sheet_->sizeHint().height(), 260));
    sheet_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void PhoneView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutSheet();
}

QLineEdit* PhoneView::dialField() const {
    return dialPad_ ? dialPad_->field() : dialField_;
}

QLabel* PhoneView::title() const {
    switch (pane_) {
    case Pane::incoming: return incomingView_->findChild<QLabel*>(QStringLiteral("callerName"));
    case Pane::call: return callName_;
    case Pane::wrapUp: return wrapUpView_ ? wrapUpView_->findChild<QLabel*>(QStringLiteral("endReason")) : nullptr;
    case Pane::dialPad: break;
    }
    return lineStatus_ ? lineStatus_ : dialPad_->findChild<QLabel*>(QStringLiteral("lineStatus"));
}

RoundControl* PhoneView::control(const QString& name) const {
    return findChild<RoundControl*>(name);
}

} // namespace pemmo
