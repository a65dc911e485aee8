#include "phone/views/CallActionSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "phone/PhoneController.h"
#include "phone/PhoneEngine.h"
#include "phone/views/PhoneStyle.h"
#include "ui/AccentButton.h"
#include "ui/Binding.h"
#include "ui/IconButton.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/PemmoSegmented.h"
#include "ui/ReadingPreferences.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"
#include "ui/LiteralText.h"

namespace pemmo {

using namespace phoneui;

namespace {

QString trimmed(const QString& s) {
    qsizetype a = 0, b = s.size();
    while (a < b && (s.at(a) == u' ' || s.at(a) == u'\t')) ++a;
    while (b > a && (s.at(b - 1) == u' ' || s.at(b - 1) == u'\t')) --b;
    return s.mid(a, b - a);
}

QLineEdit* numberField(const QString& value, QWidget* parent) {
    auto* field = new QLineEdit(value, parent);
    field->setPlaceholderText(QStringLiteral("+1 415 555 0123"));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    field->setFont(font);
    return field;
}

QLabel* explanation(const QString& s, QWidget* parent) {
    QLabel* label = text(s, 12, FontWeight::Regular, Ink::secondary, parent);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("explanation"));
    return label;
}

} // namespace

bool CallActionSheet::acceptsNumber(const QString& typed) {
    const QString t = trimmed(typed);
    return !t.isEmpty() && looksLikePhoneNumber(t) && isDialableNumber(t);
}

QString CallActionSheet::title(Kind kind) {
    switch (kind) {
    case Kind::transfer: return L10n::tr("Transfer call");
    case Kind::voicemail: return L10n::tr("Leave a saved recording");
    case Kind::people: return L10n::tr("Add a person to this call");
    }
    return {};
}

CallActionSheet::CallActionSheet(Kind kind, PhoneController* controller, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), kind_(kind), controller_(controller), onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("CallActionSheet"));
    setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 18, 18, 18);
    outer->setSpacing(14);
    auto* header = new QHBoxLayout;
    QLabel* heading = text(title(kind), 14, FontWeight::Medium, Ink::primary, this);
    heading->setObjectName(QStringLiteral("sheetTitle"));
    header->addWidget(heading);
    header->addStretch();
    auto* close = new IconButton(QStringLiteral("xmark"), Color::ink().opacity(0.76), std::nullopt, 26, L10n::tr("Close"),
                                 [this] { if (onClose_) onClose_(); }, this);
    close->setObjectName(QStringLiteral("close"));
    header->addWidget(close);
    outer->addLayout(header);
    auto* holder = new QWidget(this);
    body_ = new QVBoxLayout(holder);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(14);
    outer->addWidget(holder);
    outer->addStretch();
    // Escape closes, even while a request is in flight.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (isVisible() && onClose_) onClose_();
    });
    render();
    followEnvironment(this);
    if (controller_) loadOptions();
}

bool CallActionSheet::isConference() const {
    if (!controller_) return conferenceForPicture;
    const auto& call = controller_->engine().snapshot().call;
    return call && call->bridgeMode == QLatin1String("conference");
}

// A number that dials, not just any text: "ext. 12" or a name would reach the service as a
// meaningless destination.
bool CallActionSheet::transferEnabled() const {
    if (busy) return false;
    if (targetKind == QLatin1String("phone")) return acceptsNumber(target);
    return !teammate.isEmpty();
}

bool CallActionSheet::dropEnabled() const {
    return !busy && !templateId.isEmpty() && greetingFinished;
}

bool CallActionSheet::dialEnabled() const {
    return !busy && acceptsNumber(person);
}

void CallActionSheet::loadOptions() {
    if (loadingOptions) return;
    loadingOptions = true;
    optionsError.reset();
    render();
    spawn(this, runLoad(), "sheet options");
}

QCoro::Task<void> CallActionSheet::runLoad() {
    auto guard = guardOf(this);
    bool ok = true;
    if (kind_ == Kind::transfer && controller_) {
        std::optional<QList<Teammate>> loaded;
        try {
            loaded = co_await controller_->loadTeammates();
        } catch (...) {
        }
        if (!guard) co_return;
        if (loaded) teammates = *loaded;
        else ok = false;
    } else if (kind_ == Kind::voicemail && controller_) {
        std::optional<QList<VoicemailTemplate>> loaded;
        try {
            loaded = co_await controller_->loadVoicemailTemplates();
        } catch (...) {
        }
        if (!guard) co_return;
        if (loaded) {
            templates = *loaded;
            const bool kept = std::any_of(templates.begin(), templates.end(), [&](const VoicemailTemplate& t) { return t.id == templateId; });
            if (!kept) templateId = templates.isEmpty() ? QString() : templates.first().id;
        } else {
            ok = false;
        }
    }
    if (!guard) co_return;
    loadingOptions = false;
    if (ok) optionsLoaded = true;
    else optionsError = L10n::tr("Couldn’t load these options. Try again.");
    render();
}

void CallActionSheet::submitTransfer() {
    const QString value = targetKind == QLatin1String("phone") ? trimmed(target) : teammate;
    if (value.isEmpty() || busy || !transferEnabled() || !controller_) return;
    busy = true;
    error.reset();
    render();
    JSONObject body{{QStringLiteral("action"), QStringLiteral("start")}, {QStringLiteral("mode"), mode}};
    if (targetKind == QLatin1String("phone")) body.insert(QStringLiteral("to"), e164Number(value, currentPhoneRegion()));
    else body.insert(QStringLiteral("user_id"), value);
    spawn(this, [](CallActionSheet* self, PhoneController* c, JSONValue b) -> QCoro::Task<void> {
        auto guard = guardOf(self);
        const std::optional<QString> failure = co_await c->callAction(QStringLiteral("transfer"), b);
        if (!guard) co_return;
        self->busy = false;
        if (failure) {
            self->error = failure;
            self->render();
        } else if (self->onClose_) {
            self->onClose_();
        }
    }(this, controller_, JSONValue(std::move(body))), "transfer");
}

void CallActionSheet::dropRecording() {
    if (!dropEnabled() || !controller_) return;
    busy = true;
    error.reset();
    render();
    const JSONValue body = JSONValue::object({{QStringLiteral("template_id"), templateId}, {QStringLiteral("greeting_finished"), true}});
    spawn(this, [](CallActionSheet* self, PhoneController* c, JSONValue b) -> QCoro::Task<void> {
        auto guard = guardOf(self);
        const std::optional<QString> failure = co_await c->callAction(QStringLiteral("voicemail-drop"), b);
        if (!guard) co_return;
        self->busy = false;
        if (failure) {
            self->error = failure;
            self->render();
        } else if (self->onClose_) {
            self->onClose_();
        }
    }(this, controller_, body), "voicemail drop");
}

void CallActionSheet::addPerson() {
    const QString value = trimmed(person);
    if (value.isEmpty() || busy || !dialEnabled() || !controller_) return;
    busy = true;
    render();
    const QString number = e164Number(value, currentPhoneRegion());
    spawn(this, [](CallActionSheet* self, PhoneEngine& engine, QString n) -> QCoro::Task<void> {
        auto guard = guardOf(self);
        const bool ok = co_await engine.request(QStringLiteral("addParticipant"), JSONValue(n));
        if (!guard) co_return;
        self->busy = false;
        if (ok) {
            self->person.clear();
            if (self->onClose_) self->onClose_();
        } else {
            self->error = L10n::tr("That call action did not go through");
            self->render();
        }
    }(this, controller_->engine(), number), "add participant");
}

void CallActionSheet::refreshEnables() {
    if (!action_) return;
    switch (kind_) {
    case Kind::transfer: action_->setEnabled(transferEnabled()); break;
    case Kind::voicemail: action_->setEnabled(dropEnabled()); break;
    case Kind::people: action_->setEnabled(dialEnabled()); break;
    }
}

void CallActionSheet::render() {
    clearLayout(body_);
    action_ = nullptr;
    if (loadingOptions) {
        QLabel* loading = text(L10n::tr("Loading options…"), 12, FontWeight::Regular, Ink::secondary);
        loading->setObjectName(QStringLiteral("loadingOptions"));
        body_->addWidget(loading);
    }
    if (optionsError) {
        auto* r = new QWidget;
        r->setObjectName(QStringLiteral("optionsError"));
        auto* l = new QHBoxLayout(r);
        l->setContentsMargins(0, 0, 0, 0);
        QLabel* message = text(*optionsError, 12, FontWeight::Regular, Ink::warning, r);
        message->setWordWrap(true);
        l->addWidget(message, 1);
        auto* retry = new PemmoButton([this] { loadOptions(); }, L10n::tr("Retry"), r);
        retry->setObjectName(QStringLiteral("retryOptions"));
        retry->setButtonStyle(phoneui::compactSoftStyle());
        l->addWidget(retry);
        body_->addWidget(r);
    }
    switch (kind_) {
    case Kind::transfer: body_->addWidget(transferForm()); break;
    case Kind::voicemail: body_->addWidget(voicemailForm()); break;
    case Kind::people: body_->addWidget(peopleForm()); break;
    }
    if (error) {
        QLabel* e = text(*error, 12, FontWeight::Regular, Ink::warning);
        e->setObjectName(QStringLiteral("sheetError"));
        e->setWordWrap(true);
        body_->addWidget(e);
    }
    refreshEnables();
    restyle(this);
}

QWidget* CallActionSheet::transferForm() {
    auto* form = new QWidget;
    auto* l = new QVBoxLayout(form);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    const auto segmentLabel = [](const QString& s) {
        return [s](const QString&, bool) -> QWidget* { return PemmoSegmentedBase::textLabel(s); };
    };
    if (isConference()) {
        auto* type = new PemmoSegmented<QString>(
            {QStringLiteral("cold"), QStringLiteral("warm")},
            Binding<QString>{[this] { return mode; }, [this](const QString& v) { mode = v; }}, false,
            [this](const QString&) { QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection); },
            [](const QString& option, bool) -> QWidget* {
                return PemmoSegmentedBase::textLabel(option == QLatin1String("warm") ? L10n::tr("Introduce, then hand off")
                                                                                      : L10n::tr("Direct handoff"));
            },
            form);
        type->setObjectName(QStringLiteral("transferType"));
        KitAccessibility::setName(type, L10n::tr("Transfer type"));
        l->addWidget(type);
    } else {
        mode = QStringLiteral("cold");
    }
    Q_UNUSED(segmentLabel);
    auto* destination = new PemmoSegmented<QString>(
        {QStringLiteral("phone"), QStringLiteral("teammate")},
        Binding<QString>{[this] { return targetKind; }, [this](const QString& v) { targetKind = v; }}, false,
        [this](const QString&) { QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection); },
        [](const QString& option, bool) -> QWidget* {
            return PemmoSegmentedBase::textLabel(option == QLatin1String("phone") ? L10n::tr("Phone number") : L10n::tr("Teammate"));
        },
        form);
    destination->setObjectName(QStringLiteral("destination"));
    KitAccessibility::setName(destination, L10n::tr("Destination"));
    l->addWidget(destination);
    if (targetKind != QLatin1String("phone")) {
        auto* picker = new QComboBox(form);
        picker->setObjectName(QStringLiteral("teammate"));
        KitAccessibility::setName(picker, L10n::tr("Teammate"));
        picker->addItem(L10n::tr("Choose a teammate"), QString());
        for (const Teammate& t : teammates) picker->addItem(t.name, t.id);
        picker->setCurrentIndex(std::max(0, picker->findData(teammate)));
        connect(picker, &QComboBox::activated, this, [this, picker](int i) {
            teammate = picker->itemData(i).toString();
            refreshEnables();
        });
        l->addWidget(picker);
        if (teammates.isEmpty() && optionsLoaded && !optionsError)
            l->addWidget(explanation(L10n::tr("No teammates are available for transfer."), form));
    } else {
        QLineEdit* field = numberField(target, form);
        field->setObjectName(QStringLiteral("target"));
        connect(field, &QLineEdit::textEdited, this, [this](const QString& s) {
            target = s;
            refreshEnables();
        });
        l->addWidget(field);
    }
    l->addWidget(explanation(mode == QLatin1String("warm")
                                 ? L10n::tr("The contact waits on hold while you talk to the teammate; complete the handoff when they are ready.")
                                 : L10n::tr("The contact is connected straight through and this call ends for you."),
                             form));
    auto* r = new QHBoxLayout;
    r->addStretch();
    const QString label = busy ? L10n::tr("Working…") : mode == QLatin1String("warm") ? L10n::tr("Hold contact & introduce") : L10n::tr("Transfer call");
    auto* button = new AccentButton(label, QStringLiteral("arrow.triangle.swap"), false, false, false, false, [this] { submitTransfer(); },
                                    form);
    button->setObjectName(QStringLiteral("submitTransfer"));
    action_ = button;
    r->addWidget(button);
    l->addLayout(r);
    return form;
}

QWidget* CallActionSheet::voicemailForm() {
    auto* form = new QWidget;
    auto* l = new QVBoxLayout(form);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    if (templates.isEmpty() && optionsLoaded && !loadingOptions && !optionsError) {
        l->addWidget(explanation(L10n::tr("No saved recordings yet. Record one under Phone & calling in Pemmo."), form));
    } else if (!templates.isEmpty()) {
        auto* picker = new QComboBox(form);
        picker->setObjectName(QStringLiteral("recording"));
        KitAccessibility::setName(picker, L10n::tr("Saved recording"));
        for (const VoicemailTemplate& t : templates) picker->addItem(t.name, t.id);
        picker->setCurrentIndex(std::max(0, picker->findData(templateId)));
        connect(picker, &QComboBox::activated, this, [this, picker](int i) {
            templateId = picker->itemData(i).toString();
            refreshEnables();
        });
        l->addWidget(picker);
        auto* heard = new QCheckBox(literalText(L10n::tr("I heard the beep or the greeting has finished.")), form);
        heard->setObjectName(QStringLiteral("greetingFinished"));
        heard->setFont(readingFont(this, 12, FontWeight::Regular));
        heard->setChecked(greetingFinished);
        connect(heard, &QCheckBox::toggled, this, [this](bool on) {
            greetingFinished = on;
            refreshEnables();
        });
        l->addWidget(heard);
        auto* r = new QHBoxLayout;
        r->addStretch();
        auto* button = new AccentButton(busy ? L10n::tr("Working…") : L10n::tr("Drop recording"), QStringLiteral("play.fill"), false, false, false,
                                        false, [this] { dropRecording(); }, form);
        button->setObjectName(QStringLiteral("dropRecording"));
        action_ = button;
        r->addWidget(button);
        l->addLayout(r);
    }
    return form;
}

QWidget* CallActionSheet::peopleForm() {
    auto* form = new QWidget;
    auto* l = new QVBoxLayout(form);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    l->addWidget(explanation(
        L10n::tr("They join you and the contact on this call. You can hang up their line at any time, and they leave when the call ends."), form));
    auto* r = new QHBoxLayout;
    r->setSpacing(8);
    QLineEdit* field = numberField(person, form);
    field->setObjectName(QStringLiteral("person"));
    connect(field, &QLineEdit::textEdited, this, [this](const QString& s) {
        person = s;
        refreshEnables();
    });
    r->addWidget(field, 1);
    auto* button = new AccentButton(L10n::tr("Dial"), QStringLiteral("phone.fill"), false, true, false, false, [this] { addPerson(); }, form);
    button->setObjectName(QStringLiteral("dialPerson"));
    action_ = button;
    r->addWidget(button);
    l->addLayout(r);
    return form;
}

void CallActionSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const quint32 primary = ThemePalette::current().primaryHex;
    QColor fill;
    if (ViewEnvironment::of(this).appearance() == Appearance::Dark) {
        const HueSaturation hs = tintHue(primary);
        fill = Color::fromHex(hexFromHSL(hs.hue, hs.saturation * 0.2, 0.08));
    } else {
        fill = Color::fromHex(mixHex(0xF4F4F1, primary, 0.025));
    }
    p.setPen(QPen(Color::tintedPanel(ViewEnvironment::of(this)).resolve(this), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

} // namespace pemmo
