#include "phone/views/CallPanes.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLocale>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "foundation/L10n.h"
#include "phone/PhoneController.h"
#include "phone/PhoneEngine.h"
#include "phone/views/Keypad.h"
#include "phone/views/PhoneStyle.h"
#include "platform/Clock.h"
#include "ui/AccentButton.h"
#include "ui/Avatar.h"
#include "ui/CallColors.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/PhoneCard.h"
#include "ui/ReadingPreferences.h"
#include "ui/SwitchToggle.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

using namespace phoneui;

namespace {

constexpr auto kPhoneWindow = "PemmoPhoneNative";

QColor editorFill(const QWidget* w) {
    if (ViewEnvironment::of(w).appearance() != Appearance::Dark) return Qt::white;
    const HueSaturation hs = tintHue(ThemePalette::current().primaryHex);
    return Color::fromHex(hexFromHSL(hs.hue, hs.saturation * 0.17, 0.12));
}

bool isTextEditor(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

QWidget* symbolLine(const QString& symbol, const QString& s, Ink ink, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    auto* icon = new SymbolIcon(symbol, 12, FontWeight::Regular, box);
    icon->setForeground(ink);
    l->addWidget(icon, 0, Qt::AlignTop);
    QLabel* label = text(s, 12, FontWeight::Regular, ink, box);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("symbolLineText"));
    l->addWidget(label, 1);
    return box;
}

QWidget* column(int spacing, QVBoxLayout** out) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    *out = l;
    return w;
}

bool sameId(const std::optional<QString>& a, const std::optional<QString>& b) {
    return a == b;
}

// The two growing rings behind the caller's avatar.
class RingView final : public QWidget {
public:
    explicit RingView(QWidget* parent) : QWidget(parent) {
        setFixedSize(150, 150);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void start() {
        if (animation_ || ViewEnvironment::of(this).reduceMotion()) return;
        animation_ = new QVariantAnimation(this);
        animation_->setStartValue(0.0);
        animation_->setEndValue(1.0);
        animation_->setDuration(1600);
        animation_->setEasingCurve(QEasingCurve::OutCubic);
        animation_->setLoopCount(-1);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            t_ = v.toReal();
            update();
        });
        animation_->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = Color::fromHex(ThemePalette::current().primaryHex);
        const QPointF c = QRectF(rect()).center();
        const auto circle = [&](qreal baseOpacity, qreal fromScale, qreal toScale, qreal fromAlpha) {
            const qreal scale = fromScale + (toScale - fromScale) * t_;
            const qreal alpha = fromAlpha * (1 - t_);
            p.setPen(QPen(Kit::withOpacity(primary, baseOpacity * alpha), 2));
            p.setBrush(Qt::NoBrush);
            const qreal r = 60 * scale;
            p.drawEllipse(c, r, r);
        };
        circle(0.35, 0.9, 1.25, 0.8);
        circle(0.25, 1.0, 1.5, 0.5);
    }

private:
    QVariantAnimation* animation_ = nullptr;
    qreal t_ = 0;
};

// The capsule of "Answer" and "Decline".
QWidget* callCapsule(const QString& symbol, QLabel** title, const QString& s, const QColor& fill) {
    class Capsule final : public QWidget {
    public:
        explicit Capsule(QColor fill) : fill_(std::move(fill)) { setFixedHeight(50); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -8);
            const QPainterPath shape = Kit::capsule(r);
            Kit::paintShadow(p, shape, Kit::withOpacity(fill_, 0.4), 12, QPointF(0, 5));
            p.fillPath(shape, fill_);
        }

    private:
        QColor fill_;
    };
    auto* capsule = new Capsule(fill);
    capsule->setFixedHeight(56);
    auto* l = new QHBoxLayout(capsule);
    l->setContentsMargins(12, 2, 12, 8);
    l->setSpacing(8);
    l->addStretch();
    auto* icon = new SymbolIcon(symbol, 15, FontWeight::Semibold, capsule);
    icon->setForeground(Qt::white);
    l->addWidget(icon);
    *title = new QLabel(s, capsule);
    (*title)->setProperty("whiteTitle", true);
    l->addWidget(*title);
    l->addStretch();
    return capsule;
}

} // namespace

// ---- CallHandOff

std::optional<CallHandOff> CallHandOff::read(const JSONValue& control) {
    if (!control.isObject() || control.objectValue().isEmpty()) return std::nullopt;
    const QString* kind = control["kind"].asString();
    const QString* operation = control["operation_id"].asString();
    if (!kind || !operation) return std::nullopt;
    CallHandOff handOff;
    handOff.kind = *kind;
    handOff.operationId = *operation;
    if (const QString* state = control["state"].asString()) {
        if (*state == QLatin1String("canceled")) return std::nullopt;
        handOff.state = *state;
    }
    const JSONValue& answered = control["target_answered"];
    if (const auto b = answered.asBool()) handOff.targetAnswered = *b;
    else if (const auto n = answered.asNumber()) handOff.targetAnswered = *n != 0;
    else if (const QString* s = answered.asString()) {
        const QString lower = s->toLower();
        handOff.targetAnswered = lower == QLatin1String("true") || lower == QLatin1String("1") || lower == QLatin1String("yes");
    }
    return handOff;
}

QString CallHandOff::bannerText() const {
    if (kind == QLatin1String("voicemail_drop")) return L10n::tr("Playing your recording. The call will finish after the message.");
    if (state == QLatin1String("needs_review"))
        return L10n::tr("The provider could not confirm this action. Check the call before repeating it.");
    if (offersButtons()) return L10n::tr("The contact is on hold while the transfer connects.");
    return L10n::tr("Transfer submitted. Waiting for the provider to confirm the result.");
}

bool CallHandOff::offersButtons() const {
    return kind == QLatin1String("warm_transfer") && state == QLatin1String("submitted");
}

// ---- NotesEditor

NotesEditor::NotesEditor(const QString& placeholder, int minHeight, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NotesEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(QStringLiteral("notes"));
    KitAccessibility::setName(editor_, L10n::tr("Call notes"));
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setMinimumHeight(minHeight);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    editor_->viewport()->setAutoFillBackground(false);
    editor_->document()->setDocumentMargin(8);
    layout->addWidget(editor_);
    placeholder_ = phoneui::text(placeholder, 13, FontWeight::Regular, Ink::tertiary, this);
    placeholder_->setObjectName(QStringLiteral("notesPlaceholder"));
    placeholder_->setWordWrap(true);
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeholder_->move(13, 12);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        placeholder_->setVisible(editor_->document()->isEmpty());
        if (!quiet_) Q_EMIT edited(text());
    });
    const auto style = [this] {
        editor_->setFont(readingFont(this, 13, FontWeight::Regular));
        QPalette palette = editor_->palette();
        palette.setColor(QPalette::Text, inkColor(Ink::primary, this));
        editor_->setPalette(palette);
        restyle(this);
    };
    style();
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, style);
}

QString NotesEditor::text() const {
    return editor_->toPlainText();
}

void NotesEditor::setText(const QString& s) {
    if (s == text()) return;
    quiet_ = true;
    editor_->setPlainText(s);
    quiet_ = false;
}

bool NotesEditor::placeholderShown() const {
    return !placeholder_->isHidden();
}

void NotesEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(editorFill(this));
    p.setPen(QPen(Color::tintedPanel(ViewEnvironment::of(this)).resolve(this), 1));
    p.drawRoundedRect(r, 12, 12);
}

void NotesEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The placeholder floats over the field: as wide as its text room, as tall as its lines need.
    const int wide = std::max(40, width() - 26);
    placeholder_->resize(wide, std::min(placeholder_->heightForWidth(wide), std::max(0, height() - 12)));
}

// ---- AudioSettings

void AudioSettings::sendDevice(PhoneEngine* engine, const QString& command, const std::optional<QString>& id) {
    if (!engine) return;
    engine->send(command, id && !id->isEmpty() ? JSONValue(*id) : JSONValue());
}

AudioSettings::AudioSettings(const PhoneSnapshot& snapshot, PhoneEngine* engine, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AudioSettings"));
    QVBoxLayout* l = nullptr;
    QWidget* body = column(10, &l);
    const auto deviceRow = [&](const char* symbol, const char* label, const char* command, const QList<PhoneSnapshot::AudioDevice>& devices,
                               const std::optional<QString>& selected) {
        auto* r = new QHBoxLayout;
        r->setSpacing(8);
        auto* icon = new SymbolIcon(QString::fromUtf8(symbol), 11, FontWeight::Medium, body);
        icon->setForeground(Color::themeAccent());
        icon->setFixedWidth(16);
        r->addWidget(icon);
        auto* picker = new QComboBox(body);
        picker->setObjectName(QString::fromUtf8(command));
        KitAccessibility::setName(picker, L10n::tr(label));
        picker->addItem(L10n::tr("System default"), QString());
        for (const PhoneSnapshot::AudioDevice& device : devices) picker->addItem(device.label, device.id);
        const int index = picker->findData(selected.value_or(QString()));
        const int confirmed = index < 0 ? 0 : index;
        picker->setCurrentIndex(confirmed);
        const QString name = QString::fromUtf8(command);
        connect(picker, &QComboBox::activated, this, [engine, picker, name, confirmed](int i) {
            const QString id = picker->itemData(i).toString();
            // The picker shows the device the engine uses: a choice shows once the engine's next
            // snapshot reports it (the pane is built again from it), never before.
            picker->setCurrentIndex(confirmed);
            sendDevice(engine, name, id.isEmpty() ? std::nullopt : std::optional<QString>(id));
        });
        r->addWidget(picker, 1);
        l->addLayout(r);
    };
    deviceRow("mic", "Microphone", "setMic", snapshot.mics, snapshot.selectedMic);
    if (snapshot.canPickSpeaker) deviceRow("speaker.wave.2", "Speaker", "setSpeaker", snapshot.speakers, snapshot.selectedSpeaker);
    auto* transcript = new SwitchToggle(L10n::tr("Live transcript on my calls"), std::nullopt, body);
    transcript->setObjectName(QStringLiteral("transcript"));
    transcript->setChecked(snapshot.transcriptEnabled);
    transcript->setTitleFont(readingFont(this, 12, FontWeight::Regular));
    connect(transcript, &QAbstractButton::clicked, this, [engine](bool on) {
        if (engine) engine->send(QStringLiteral("transcript"), JSONValue(on));
    });
    l->addWidget(transcript);
    l->addWidget(text(L10n::tr("Takes effect on the next call."), 11, FontWeight::Regular, Ink::tertiary, body));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PhoneCard(12, false, body, this));
    restyle(this);
}

// ---- ParticipantsList

QString ParticipantsList::stateText(const QString& status) {
    if (status == QLatin1String("in_progress")) return L10n::tr("On the call");
    if (status == QLatin1String("dialing")) return L10n::tr("Ringing…");
    return L10n::tr("Left");
}

bool ParticipantsList::hasHangUp(const QString& status) {
    static const QStringList ended{QStringLiteral("completed"), QStringLiteral("busy"), QStringLiteral("no-answer"),
                                   QStringLiteral("failed"), QStringLiteral("canceled")};
    return !ended.contains(status);
}

ParticipantsList::ParticipantsList(const QList<PhoneSnapshot::Participant>& participants, PhoneEngine* engine, bool busy,
                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ParticipantsList"));
    QVBoxLayout* l = nullptr;
    QWidget* body = column(6, &l);
    l->addWidget(text(L10n::tr("Extra participants").toUpper(), 11, FontWeight::Medium, Ink::tertiary, body));
    const PhoneRegion region = currentPhoneRegion();
    for (const PhoneSnapshot::Participant& participant : participants) {
        auto* r = new QHBoxLayout;
        r->setSpacing(8);
        r->addWidget(mono(formatPhoneNumber(participant.to, region), 12, FontWeight::Regular, Ink::primary, body));
        QLabel* state = text(stateText(participant.status), 11, FontWeight::Regular, Ink::secondary, body);
        state->setObjectName(QStringLiteral("participantState"));
        r->addWidget(state);
        r->addStretch();
        if (hasHangUp(participant.status)) {
            const QString id = participant.id;
            auto* hangUp = new PemmoButton(
                [this, engine, id] {
                    if (!engine) return;
                    spawn(this, [](PhoneEngine* e, QString pid) -> QCoro::Task<void> {
                        co_await e->request(QStringLiteral("dropParticipant"), JSONValue(pid));
                    }(engine, id), "drop participant");
                },
                text(L10n::tr("Hang up"), 11, FontWeight::Medium, Ink::danger), body);
            hangUp->setObjectName(QStringLiteral("hangUpParticipant"));
            hangUp->setEnabled(!busy);
            r->addWidget(hangUp);
        }
        l->addLayout(r);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PhoneCard(10, false, body, this));
    restyle(this);
}

// ---- IncomingView

IncomingView::IncomingView(const PhoneCall& call, PhoneController* controller, QWidget* parent)
    : QWidget(parent), call_(call), controller_(controller) {
    setObjectName(QStringLiteral("IncomingView"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 28, 0, 18);
    l->setSpacing(0);
    l->addStretch(1);
    // "INCOMING CALL" with its symbol, above the avatar.
    auto* heading = new QWidget(this);
    heading->setObjectName(QStringLiteral("incomingHeading"));
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(5);
    auto* headingIcon = new SymbolIcon(QStringLiteral("phone.arrow.down.left"), 11, FontWeight::Medium, heading);
    headingIcon->setForeground(Color::themeAccent());
    headingRow->addWidget(headingIcon);
    QLabel* headingText = text(QLocale().toUpper(L10n::tr("Incoming call")), 11, FontWeight::Medium, Ink::accent, heading);
    headingText->setProperty(kInkTrackingProperty, 1);
    headingRow->addWidget(headingText);
    l->addWidget(heading, 0, Qt::AlignHCenter);
    // 18 between the line and the ring; the ring's circles stand 15 inside the stage.
    l->addSpacing(3);
    auto* stage = new QWidget(this);
    stage->setFixedSize(150, 150);
    auto* ring = new RingView(stage);
    ring_ = ring;
    avatar_ = new Avatar(call.displayName(), std::nullopt, 88, stage);
    avatar_->setGeometry(31, 31, 88, 88);
    l->addWidget(stage, 0, Qt::AlignHCenter);
    l->addSpacing(14);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(24, 0, 24, 0);
    texts->setSpacing(4);
    name_ = text(QString(), 20, FontWeight::Medium, Ink::primary, this);
    name_->setObjectName(QStringLiteral("callerName"));
    name_->setAlignment(Qt::AlignCenter);
    texts->addWidget(name_);
    counterpart_ = text(QString(), 13, FontWeight::Regular, Ink::secondary, this);
    counterpart_->setAlignment(Qt::AlignCenter);
    texts->addWidget(counterpart_);
    calledLine_ = text(QString(), 12, FontWeight::Regular, Ink::tertiary, this);
    calledLine_->setObjectName(QStringLiteral("calledLine"));
    calledLine_->setAlignment(Qt::AlignCenter);
    calledLine_->setContentsMargins(0, 2, 0, 0);
    texts->addWidget(calledLine_);
    l->addLayout(texts);
    l->addStretch(1);
    l->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 0, 20, 0);
    buttons->setSpacing(14);
    QLabel* declineTitle = nullptr;
    auto* decline = new PemmoButton([this] { this->decline(); },
                                    callCapsule(QStringLiteral("phone.down.fill"), &declineTitle, L10n::tr("Decline"),
                                                Color::callRedColor()),
                                    this);
    decline->setObjectName(QStringLiteral("decline"));
    auto* answer = new PemmoButton([this] { this->answer(); },
                                   callCapsule(QStringLiteral("phone.fill"), &answerTitle_, L10n::tr("Answer"), Color::callGreenColor()),
                                   this);
    answer->setObjectName(QStringLiteral("answer"));
    for (QLabel* title : {declineTitle, answerTitle_}) {
        // Semibold: thinner white strokes blur into the red and green and no longer read.
        title->setFont(readingFont(this, 14, FontWeight::Semibold));
        // White on the coloured capsule in either appearance: drawn in a role of its own, so that
        // the window's text colour handed down on an appearance change never reaches it.
        QPalette palette = title->palette();
        palette.setColor(QPalette::BrightText, Qt::white);
        title->setPalette(palette);
        title->setForegroundRole(QPalette::BrightText);
    }
    buttons->addWidget(decline, 1);
    buttons->addWidget(answer, 1);
    l->addLayout(buttons);
    l->addSpacing(12);
    hint_ = text(QString(), 11, FontWeight::Regular, Ink::tertiary, this);
    hint_->setObjectName(QStringLiteral("incomingHint"));
    hint_->setAlignment(Qt::AlignCenter);
    l->addWidget(hint_);

    // Return answers and Escape declines, while this pane shows in the phone window.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(enter, &QShortcut::activated, this, [this] {
        if (isVisible()) this->answer();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (isVisible()) this->decline();
    });
    followEnvironment(this);
    render();
}

void IncomingView::setCall(const PhoneCall& call) {
    call_ = call;
    render();
}

QString IncomingView::hintText() const {
    const QWidget* w = window();
    const bool key = w && w->isActiveWindow();
    return key ? L10n::tr("Return answers · Esc sends to voicemail") : L10n::tr("Click Answer or Decline");
}

void IncomingView::render() {
    const PhoneRegion region = currentPhoneRegion();
    name_->setText(call_.displayName(region));
    const auto counterpart = call_.counterpartLabel(region);
    counterpart_->setText(counterpart.value_or(QString()));
    counterpart_->setVisible(counterpart.has_value());
    if (call_.fromNumber) {
        const QString number = formatPhoneNumber(*call_.fromNumber, region);
        calledLine_->setText(call_.lineName ? L10n::format(L10n::tr("Calling %@ · %@"), {number, *call_.lineName})
                                            : L10n::format(L10n::tr("Calling %@"), {number}));
    }
    calledLine_->setVisible(call_.fromNumber.has_value());
    answerTitle_->setText(answering_ ? L10n::tr("Answering…") : L10n::tr("Answer"));
    hint_->setText(hintText());
}

void IncomingView::answer() {
    if (answering_) return;
    answering_ = true;
    render();
    if (!controller_) return;
    spawn(this, [](IncomingView* self, PhoneEngine& engine) -> QCoro::Task<void> {
        auto guard = guardOf(self);
        co_await engine.request(QStringLiteral("accept"));
        if (!guard) co_return;
        self->answering_ = false;
        self->render();
    }(this, controller_->engine()), "answer call");
}

void IncomingView::decline() {
    if (controller_) controller_->engine().send(QStringLiteral("decline"));
}

void IncomingView::setAnsweringForPicture(bool answering) {
    answering_ = answering;
    render();
}

void IncomingView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) render();
    QWidget::changeEvent(event);
}

void IncomingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    static_cast<RingView*>(ring_)->start();
    render();
}

// ---- CallPane

QString CallPane::tonesAfter(const QString& tones, const QString& key) {
    const QString all = tones + key;
    return all.right(keptTones);
}

bool CallPane::takesTone(const KeyPress& press) {
    if (!press.inPhoneWindow || press.focusIsText) return false;
    if (press.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (press.text.size() != 1 || !QStringLiteral("0123456789*#").contains(press.text)) return false;
    return press.state == QLatin1String("in_call");
}

CallPane::CallPane(const PhoneSnapshot& snapshot, PhoneController* controller, QWidget* parent)
    : QWidget(parent), snapshot_(snapshot), controller_(controller) {
    setObjectName(QStringLiteral("CallPane"));
    call_ = snapshot.call.value_or(PhoneCall{});
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
    top_ = new QWidget(this);
    auto* topLayout = new QVBoxLayout(top_);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(12);
    column_->addWidget(top_);
    QVBoxLayout* notesColumn = nullptr;
    QWidget* notesBox = column(5, &notesColumn);
    notesBox->setParent(this);
    notesColumn->addWidget(text(L10n::tr("Call notes").toUpper(), 11, FontWeight::Medium, Ink::tertiary, notesBox));
    notesEditor_ = new NotesEditor(L10n::tr("Type while you talk — these land on the timeline when you log the call."), 96, notesBox);
    notesColumn->addWidget(notesEditor_, 1);
    // The notes take the room the other sections leave (at least their least height), so that the
    // pane has no empty band under them.
    column_->addWidget(notesBox, 1);
    connect(notesEditor_, &NotesEditor::edited, this, &CallPane::notesChanged);
    bottom_ = new QWidget(this);
    auto* bottomLayout = new QVBoxLayout(bottom_);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(12);
    column_->addWidget(bottom_);
    seedNotes();
    render();
    followEnvironment(this);
}

CallPane::~CallPane() {
    removeKeyMonitor();
    notesSender_.cancel();
}

void CallPane::setSnapshot(const PhoneSnapshot& snapshot) {
    const std::optional<QString> before = call_.callId;
    snapshot_ = snapshot;
    call_ = snapshot.call.value_or(PhoneCall{});
    left_ = false;
    if (call_.callId != before) seedNotes();
    render();
}

QString CallPane::notes() const {
    return notesEditor_->text();
}

void CallPane::seedNotes() {
    const QString current = notes();
    if (seededFor_ && sameId(*seededFor_, call_.callId) && !current.isEmpty()) return;
    seededFor_ = call_.callId;
    QString seed = snapshot_.notes;
    if (controller_) {
        const PhoneNotesDraft& draft = controller_->callNotes();
        if (draft.active && sameId(draft.callID, call_.callId)) seed = draft.text;
    }
    if (seed != current) {
        notesEditor_->setText(seed);
        notesChanged(seed);
    }
}

void CallPane::notesChanged(const QString& s) {
    notesSender_.edited(controller_, s, call_.callId, snapshot_.notes);
}

void CallPane::onLeave() {
    if (left_) return;
    left_ = true;
    removeKeyMonitor();
    notesSender_.leave(controller_, call_.callId);
}

void CallPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only a pane that stops showing in its window leaves; a minimised window does not.
    if (window() && window()->isVisible() && !isVisible()) onLeave();
}

void CallPane::appendTone(const QString& key) {
    tones_ = tonesAfter(tones_, key);
    if (controller_) controller_->engine().send(QStringLiteral("digits"), JSONValue(key));
    render();
}

void CallPane::setShowKeypad(bool show) {
    if (showKeypad_ == show) return;
    showKeypad_ = show;
    if (show) installKeyMonitor();
    else removeKeyMonitor();
    render();
}

void CallPane::setShowAudio(bool show) {
    if (showAudio_ == show) return;
    showAudio_ = show;
    render();
}

void CallPane::installKeyMonitor() {
    if (keyMonitor_) return;
    QWidget* active = QApplication::activeWindow();
    if (active && active->objectName() == QLatin1String(kPhoneWindow) && isTextEditor(active->focusWidget()))
        active->focusWidget()->clearFocus();
    qApp->installEventFilter(this);
    keyMonitor_ = true;
}

void CallPane::removeKeyMonitor() {
    if (!keyMonitor_) return;
    qApp->removeEventFilter(this);
    keyMonitor_ = false;
}

bool CallPane::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QWidget* target = static_cast<QWidget*>(watched);
    const QWidget* win = target->window();
    KeyPress press;
    press.inPhoneWindow = win && win->objectName() == QLatin1String(kPhoneWindow);
    press.focusIsText = win && isTextEditor(win->focusWidget());
    press.modifiers = key->modifiers();
    press.text = key->text();
    press.state = controller_ ? controller_->engine().snapshot().state : snapshot_.state;
    if (!takesTone(press)) return false;
    appendTone(press.text);
    return true;
}

void CallPane::completeHandoff() {
    const auto handOff = CallHandOff::read(call_.activeControl);
    if (!controller_ || !handOff) return;
    const JSONValue body = JSONValue::object({{QStringLiteral("action"), QStringLiteral("complete")},
                                              {QStringLiteral("mode"), QStringLiteral("warm")},
                                              {QStringLiteral("operation_id"), handOff->operationId}});
    spawn(this, [](PhoneController* c, JSONValue b) -> QCoro::Task<void> {
        co_await c->callAction(QStringLiteral("transfer"), b);
    }(controller_, body), "complete handoff");
}

void CallPane::returnToContact() {
    const auto handOff = CallHandOff::read(call_.activeControl);
    if (!controller_ || !handOff) return;
    const JSONValue body = JSONValue::object({{QStringLiteral("action"), QStringLiteral("cancel")},
                                              {QStringLiteral("mode"), QStringLiteral("warm")},
                                              {QStringLiteral("operation_id"), handOff->operationId}});
    spawn(this, [](PhoneController* c, JSONValue b) -> QCoro::Task<void> {
        co_await c->callAction(QStringLiteral("transfer"), b);
    }(controller_, body), "return to contact");
}

void CallPane::render() {
    QLayout* top = top_->layout();
    clearLayout(top);
    const bool connected = snapshot_.state == QLatin1String("in_call");
    if (call_.consentAnnouncement && !connected) {
        QLabel* consent = text(L10n::format(L10n::tr("They will hear: “%@”"), {*call_.consentAnnouncement}), 12, FontWeight::Regular,
                               Ink::secondary);
        consent->setObjectName(QStringLiteral("consent"));
        consent->setWordWrap(true);
        top->addWidget(consent);
    }
    if (call_.contact && call_.contact->company && !call_.contact->company->isEmpty()) {
        QWidget* company = symbolLine(QStringLiteral("building.2"), *call_.contact->company, Ink::secondary, this);
        company->setObjectName(QStringLiteral("company"));
        top->addWidget(company);
    }
    if (call_.script && !call_.script->isEmpty()) {
        QVBoxLayout* l = nullptr;
        QWidget* body = column(6, &l);
        l->addWidget(text(L10n::tr("Conversation guide").toUpper(), 11, FontWeight::Medium, Ink::tertiary, body));
        QLabel* script = text(*call_.script, 13, FontWeight::Regular, Ink::primary, body);
        script->setWordWrap(true);
        script->setTextInteractionFlags(Qt::TextSelectableByMouse);
        script->setObjectName(QStringLiteral("script"));
        l->addWidget(script);
        auto* card = new PhoneCard(14, false, body);
        card->setObjectName(QStringLiteral("guide"));
        top->addWidget(card);
    }
    if (const auto handOff = CallHandOff::read(call_.activeControl)) {
        QVBoxLayout* l = nullptr;
        QWidget* body = column(8, &l);
        QWidget* line = symbolLine(QStringLiteral("arrow.triangle.swap"), handOff->bannerText(), Ink::primary, body);
        line->setObjectName(QStringLiteral("handOffText"));
        l->addWidget(line);
        if (handOff->offersButtons()) {
            auto* r = new QHBoxLayout;
            r->setSpacing(8);
            auto* complete = new AccentButton(L10n::tr("Complete handoff"), QStringLiteral("checkmark"), false, true, false, false,
                                              [this] { completeHandoff(); }, body);
            complete->setObjectName(QStringLiteral("completeHandoff"));
            complete->setEnabled(handOff->canComplete());
            r->addWidget(complete);
            auto* back = new PemmoButton([this] { returnToContact(); },
                                         text(L10n::tr("Return to contact"), 12, FontWeight::Medium, Ink::accent), body);
            back->setObjectName(QStringLiteral("returnToContact"));
            r->addWidget(back);
            r->addStretch();
            l->addLayout(r);
        }
        auto* card = new PhoneCard(14, true, body);
        card->setObjectName(QStringLiteral("handOff"));
        top->addWidget(card);
    }
    top_->setVisible(top->count() > 0);

    QLayout* bottom = bottom_->layout();
    clearLayout(bottom);
    if (showKeypad_) {
        QVBoxLayout* l = nullptr;
        QWidget* body = column(8, &l);
        QLabel* heading = tones_.isEmpty() ? mono(L10n::tr("Dial tones"), 11, FontWeight::Medium, Ink::tertiary, body)
                                           : mono(tones_, 15, FontWeight::Medium, Ink::primary, body);
        heading->setObjectName(QStringLiteral("tones"));
        heading->setFixedHeight(24);
        if (!tones_.isEmpty()) heading->setProperty(kInkTrackingProperty, 3);
        l->addWidget(heading);
        static Clock* fallback = &Clock::system();
        auto* keypad = new Keypad([this](const QString& k) { appendTone(k); }, nullptr, true,
                                  controller_ ? controller_->clock() : *fallback, body);
        keypad->setEnabled(connected);
        if (!connected) {
            auto* effect = new QGraphicsOpacityEffect(keypad);
            effect->setOpacity(0.5);
            keypad->setGraphicsEffect(effect);
        }
        l->addWidget(keypad);
        l->addWidget(text(L10n::tr("You can type the digits too."), 11, FontWeight::Regular, Ink::tertiary, body));
        auto* card = new PhoneCard(10, false, body);
        card->setObjectName(QStringLiteral("toneKeypad"));
        bottom->addWidget(card);
    }
    if (showAudio_) bottom->addWidget(new AudioSettings(snapshot_, controller_ ? &controller_->engine() : nullptr));
    if (snapshot_.errorMessage &&
        (snapshot_.state == QLatin1String("preparing") || snapshot_.state == QLatin1String("connecting"))) {
        QWidget* error = symbolLine(QStringLiteral("exclamationmark.triangle"), *snapshot_.errorMessage, Ink::warning, this);
        error->setObjectName(QStringLiteral("connectionError"));
        bottom->addWidget(error);
    }
    if (!snapshot_.participants.isEmpty())
        bottom->addWidget(new ParticipantsList(snapshot_.participants, controller_ ? &controller_->engine() : nullptr,
                                               snapshot_.controlBusy == QLatin1String("participant")));
    bottom_->setVisible(bottom->count() > 0);
    restyle(this);
    // The tones heading is tracked wider than the reading font allows.
    if (auto* heading = bottom_->findChild<QLabel*>(QStringLiteral("tones")); heading && !tones_.isEmpty()) {
        QFont f = heading->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 3);
        heading->setFont(f);
    }
}

} // namespace pemmo
