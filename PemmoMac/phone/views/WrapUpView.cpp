#include "phone/views/WrapUpView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QShortcut>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "phone/PhoneController.h"
#include "phone/PhoneEngine.h"
#include "phone/PhoneNumbers.h"
#include "phone/views/CallPanes.h"
#include "phone/views/CoverageRing.h"
#include "phone/views/PhoneStyle.h"
#include "platform/Clock.h"
#include "ui/AccentButton.h"
#include "ui/CallColors.h"
#include "ui/FlowLayout.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/PhoneCard.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"
#include "phone/views/WrapUpViewParts.h"

namespace pemmo {

namespace {

// Spaces and tabs at both ends; line breaks stay.
QString trimSpacesAndTabs(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(s[begin])) ++begin;
    while (end > begin && blank(s[end - 1])) --end;
    return s.mid(begin, end - begin);
}

QTimeZone zoneOrSystem(const QString& id) {
    const QByteArray bytes = id.toUtf8();
    if (!bytes.isEmpty() && QTimeZone::isTimeZoneIdAvailable(bytes)) return QTimeZone(bytes);
    return QTimeZone::systemTimeZone();
}

bool knownZone(const std::optional<QString>& id) {
    return id && !id->isEmpty() && QTimeZone::isTimeZoneIdAvailable(id->toUtf8());
}

} // namespace

// ---- Decisions

QList<CallOutcome> WrapUpView::outcomeList(const JSONValue& dispositions) {
    const CallOutcomes outcomes = callOutcomes(dispositions);
    return outcomes.attempt + outcomes.followOn;
}

QString WrapUpView::timezoneLabel(const QString& identifier) {
    const QStringList segments = identifier.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString last = segments.isEmpty() ? identifier : segments.last();
    return last.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QStringList WrapUpView::timezoneChoices(const QString& callbackZone, const QString& systemZone,
                                        const std::optional<QString>& contactZone) {
    QStringList choices;
    const auto add = [&choices](const QString& zone) {
        if (!zone.isEmpty() && !choices.contains(zone)) choices.append(zone);
    };
    add(QStringLiteral("UTC"));
    add(callbackZone);
    add(systemZone);
    if (contactZone) add(*contactZone);
    return choices;
}

std::expected<JSONValue, QString> WrapUpView::followUpMember(const QString& title, const QDateTime& callbackAt,
                                                             const QString& zone, const QDateTime& now) {
    using namespace phoneui;
    if (!(callbackAt > now)) return std::unexpected(L10n::tr("Choose a future date and time."));
    const QString trimmed = trimSpacesAndTabs(title);
    if (trimmed.isEmpty()) return std::unexpected(L10n::tr("Add a follow-up title."));
    return JSONValue(JSONValue::Object{{QStringLiteral("title"), trimmed},
                                       {QStringLiteral("due_at"), formatISODateFractional(callbackAt.toUTC())},
                                       {QStringLiteral("timezone"), zone}});
}

JSONValue WrapUpView::doNotCallMember(bool hasContactRecord, const QString& scope, bool unsubscribe, const QString& reason) {
    const QString effective = hasContactRecord ? scope : QStringLiteral("number");
    JSONValue::Object member{{QStringLiteral("scope"), effective},
                             {QStringLiteral("unsubscribe_email"), unsubscribe && effective != u"number"}};
    const QString trimmed = trimSpacesAndTabs(reason);
    if (!trimmed.isEmpty()) member.insert(QStringLiteral("reason"), trimmed);
    return JSONValue(std::move(member));
}

std::optional<QString> WrapUpView::seededOutcome(const PhoneCall& call, const QList<CallOutcome>& outcomes, bool pending) {
    if (pending) return std::nullopt;
    const std::optional<QString> suggested = call.suggestedOutcome();
    if (!suggested) return std::nullopt;
    // An outcome the workspace hid is no choice: seeding it would log a value no chip shows.
    for (const CallOutcome& o : outcomes) {
        if (o.value == *suggested) return suggested;
    }
    return std::nullopt;
}

QDateTime WrapUpView::wallClock(const QDateTime& utc, const QString& zone) {
    const QDateTime local = utc.toTimeZone(zoneOrSystem(zone));
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

QDateTime WrapUpView::fromWallClock(const QDateTime& wall, const QString& zone) {
    return QDateTime(wall.date(), wall.time(), zoneOrSystem(zone)).toUTC();
}

// ---- The pane

WrapUpView::WrapUpView(const PhoneCall& call, const PhoneSnapshot& snapshot, PhoneController* controller,
                       const QList<ScorecardDimension>& dims, QWidget* parent)
    : QWidget(parent), call_(call), snapshot_(snapshot), controller_(controller), dims_(dims) {
    setObjectName(QStringLiteral("WrapUpView"));
    followUpTitle_ = L10n::tr("Call back");
    callbackAt_ = clock().now().toUTC().addSecs(86'400);
    callbackZone_ = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    build();
    applyPalette();
    followEnvironment(this);
    seed();
    render();
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        applyPalette();
        shownChipOutcome_ = QStringLiteral("\x01"); // chips take the new colours
        shownDims_.clear();                          // and the recap's marks
        render();
    });
}

WrapUpView::~WrapUpView() {
    notesSender_.cancel();
}

void WrapUpView::applyPalette() {
    using namespace phoneui;
    // The check boxes, radio buttons and fields take the kit's inks of the current appearance.
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    QPalette palette = this->palette();
    const QColor primary = Color::textPrimary().resolve(environment);
    palette.setColor(QPalette::WindowText, primary);
    palette.setColor(QPalette::Text, primary);
    palette.setColor(QPalette::ButtonText, primary);
    palette.setColor(QPalette::PlaceholderText, inkColor(Ink::tertiary, this));
    palette.setColor(QPalette::Base, Color::callSurfaceColor().resolve(environment));
    palette.setColor(QPalette::Button, Color::callSurfaceColor().resolve(environment));
    setPalette(palette);
}

Clock& WrapUpView::clock() const {
    return controller_ ? controller_->clock() : Clock::system();
}

bool WrapUpView::hasContactRecord() const {
    return call_.contact && call_.contact->contactId.has_value();
}

bool WrapUpView::followUpRequired() const {
    if (outcome_ == QLatin1String(wrapup::kCallback)) return true;
    for (const CallOutcome& o : outcomeList(snapshot_.dispositions)) {
        if (outcome_ && o.value == *outcome_) return o.requiresFollowUp;
    }
    return false;
}

void WrapUpView::update(const PhoneCall& call, const PhoneSnapshot& snapshot, const QList<ScorecardDimension>& dims) {
    call_ = call;
    snapshot_ = snapshot;
    dims_ = dims;
    render();
}

void WrapUpView::seed() {
    using namespace phoneui;
    QString seededNotes = snapshot_.notes;
    if (controller_) {
        const PhoneNotesDraft& draft = controller_->callNotes();
        if (draft.active && draft.callID == call_.callId) seededNotes = draft.text;
    }
    outcome_ = seededOutcome(call_, outcomeList(snapshot_.dispositions), pending());
    if (call_.contact && knownZone(call_.contact->timezone)) callbackZone_ = *call_.contact->timezone;
    dncScope_ = hasContactRecord() ? QStringLiteral("contact") : QStringLiteral("number");
    if (seededNotes != notes_) {
        notes_ = seededNotes;
        notesEditor_->setText(seededNotes);
        notesChanged(seededNotes);
    }
}

AccentButton* WrapUpView::primaryButton() const {
    return outcome_ == QLatin1String(wrapup::kDoNotCall) ? primaryDnc_ : primary_;
}

QString WrapUpView::primaryTitle() const {
    using namespace phoneui;
    if (saving_) return L10n::tr("Saving…");
    if (pending()) return L10n::tr("Retry save");
    if (outcome_ == QLatin1String(wrapup::kDoNotCall)) return L10n::tr("Log & add to do-not-call list");
    if (call_.sessionId) return L10n::tr("Save & next");
    if (call_.enrollmentId) return L10n::tr("Save & continue");
    return L10n::tr("Log call");
}


void WrapUpView::shortcut() {
    // A disabled button ignores its shortcut; the do-not-call form has none.
    if (call_.logged) {
        if (saveNotes_->isEnabled()) save(false, false);
        return;
    }
    if (outcome_ == QLatin1String(wrapup::kDoNotCall)) return;
    if (primary_->isEnabled()) save(true, false);
}

void WrapUpView::selectOutcome(const QString& value) {
    if (pending() || saving_) return;
    outcome_ = value;
    render();
}

void WrapUpView::editNotes(const QString& s) {
    using namespace phoneui;
    if (s == notes_) return;
    notes_ = s;
    if (notesEditor_->text() != s) notesEditor_->setText(s);
    notesChanged(s);
}

void WrapUpView::addOpenItemsToNotes(const QString& s) {
    if (notes_.isEmpty()) editNotes(s);
    else editNotes(notes_.trimmed() + QLatin1Char('\n') + s);
}

void WrapUpView::setCallbackAt(const QDateTime& at) {
    callbackAt_ = at.toUTC();
    render();
}

void WrapUpView::setCallbackZone(const QString& zone) {
    callbackZone_ = zone;
    render();
}

void WrapUpView::setFollowUp(bool on) {
    followUp_ = on;
    render();
}

void WrapUpView::setRecapOpen(bool open) {
    recapToggle_->setChecked(open);
}

void WrapUpView::setFormErrorForPicture(const QString& error) {
    formError_ = error;
    render();
}

void WrapUpView::setSavingForPicture(bool saving) {
    saving_ = saving;
    render();
}

void WrapUpView::notesChanged(const QString& s) {
    notesSender_.edited(controller_, s, call_.callId, snapshot_.notes);
}

void WrapUpView::onLeave() {
    if (left_) return;
    left_ = true;
    notesSender_.leave(controller_, call_.callId);
}

void WrapUpView::save(bool completeStep, bool pauseSession) {
    if (saving_) return;
    formError_.reset();
    JSONValue::Object body{{QStringLiteral("outcome"), outcome_ ? JSONValue(*outcome_) : JSONValue(nullptr)},
                           {QStringLiteral("notes"), notes_},
                           {QStringLiteral("completeStep"), completeStep},
                           {QStringLiteral("pauseSession"), pauseSession}};
    // A retry leaves out the follow-up: the engine may have recorded it already.
    if (!pending() && (followUpRequired() || followUp_)) {
        const std::expected<JSONValue, QString> member = followUpMember(followUpTitle_, callbackAt_, callbackZone_, clock().now());
        if (!member) {
            formError_ = member.error();
            render();
            return;
        }
        body.insert(QStringLiteral("followUp"), *member);
    }
    if (outcome_ == QLatin1String(wrapup::kDoNotCall))
        body.insert(QStringLiteral("doNotCall"), doNotCallMember(hasContactRecord(), dncScope_, dncUnsubscribe_, dncReason_));
    saving_ = true;
    render();
    spawn(this, sendLog(JSONValue(std::move(body))), "wrap-up log");
}

QCoro::Task<void> WrapUpView::sendLog(JSONValue body) {
    using namespace phoneui;
    auto guard = guardOf(this);
    bool ok = false;
    if (controller_) {
        const QString action = QStringLiteral("logOutcome");
        std::optional<JSONValue> value = body;
        ok = co_await controller_->engine().request(action, value);
    }
    if (!guard) co_return;
    saving_ = false;
    if (!ok) formError_ = L10n::tr("That didn't save — try again");
    render();
}

void WrapUpView::finishLater() {
    if (!controller_) return;
    spawn(this, sendDismiss(), "wrap-up dismiss");
}

QCoro::Task<void> WrapUpView::sendDismiss() {
    auto guard = guardOf(this);
    QPointer<PhoneController> controller = controller_;
    const QString action = QStringLiteral("dismissWrapUp");
    // The answer is not read: a wrap-up the engine keeps stays on screen.
    co_await controller->engine().request(action, std::nullopt);
    co_return;
}

} // namespace pemmo
