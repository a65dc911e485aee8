#include "phone/views/DialPadView.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "phone/views/Keypad.h"
#include "phone/views/PhoneStyle.h"
#include "platform/Clock.h"
#include "ui/AccentButton.h"
#include "ui/Avatar.h"
#include "ui/CallColors.h"
#include "ui/Chip.h"
#include "ui/FlowLayout.h"
#include "ui/IconButton.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/PrivacyPane.h"
#include "ui/PulseDot.h"
#include "ui/SignalIcon.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

using namespace phoneui;

namespace {

// Digits, "+", "*" and "#" of a number-like draft.
QString dialChars(const QString& draft) {
    QString kept;
    for (const QChar c : draft) {
        if (c.isDigit() || c == u'+' || c == u'*' || c == u'#') kept += c;
    }
    return kept;
}

} // namespace

// ---- Decisions

QList<RecentCall> DialPadView::recentChipCalls(const QList<RecentCall>& calls) {
    QList<RecentCall> kept;
    QStringList seen;
    for (const RecentCall& call : calls) {
        if (seen.contains(call.number)) continue;
        seen << call.number;
        kept << call;
        if (kept.size() == 4) break;
    }
    return kept;
}

std::optional<QString> DialPadView::waitingCallLabel(const JSONValue& pending) {
    if (!pending.isObject()) return std::nullopt;
    const JSONValue& call = pending["call"];
    // An empty name is no name: the page sends "" for a caller it does not know.
    if (const QString* name = call["contact"]["name"].asString(); name && !name->isEmpty()) return *name;
    if (const QString* shown = call["toDisplay"].asString(); shown && !shown->isEmpty()) return *shown;
    return std::nullopt;
}

bool DialPadView::showsInternationalHint(const QString& draft, const PhoneRegion& region) {
    return looksLikePhoneNumber(draft) && isDialableNumber(draft) && needsInternationalPrefix(draft, region);
}

bool DialPadView::canCall(const QString& draft, bool canDial, const std::optional<PhoneContact>& contact) {
    return looksLikePhoneNumber(draft) && isDialableNumber(draft) && canDial && !(contact && contact->doNotCall);
}

// ---- Life

DialPadView::DialPadView(PhoneController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), engine_(controller.engine()) {
    setObjectName(QStringLiteral("DialPadView"));
    seenDraft_ = controller_.draft();
    seenState_ = engine_.snapshot().state;
    build();
    connect(&controller_, &PhoneController::changed, this, &DialPadView::controllerChanged);
    connect(&engine_, &PhoneEngine::changed, this, &DialPadView::controllerChanged);
    // The number field's inks are set while rendering: a new appearance renders again.
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, &DialPadView::render);
    render();
}

DialPadView::~DialPadView() {
    searchTask_.cancel();
    lookupTask_.cancel();
    lifetime_.cancel();
}

void DialPadView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    field_->setFocus();
    if (appeared_) return;
    appeared_ = true;
    // A number handed over before the window opened is looked up without a keystroke.
    if (!draft().isEmpty()) draftChanged(draft());
    engine_.load();
    loadRecent();
}

bool DialPadView::eventFilter(QObject* watched, QEvent* event) {
    // The field's edge is drawn in the accent while it has the focus.
    if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        field_->parentWidget()->update();
    return QWidget::eventFilter(watched, event);
}

QString DialPadView::draft() const {
    return controller_.draft();
}

const PhoneSnapshot& DialPadView::snapshot() const {
    return engine_.snapshot();
}

bool DialPadView::isDialable() const {
    return looksLikePhoneNumber(draft()) && isDialableNumber(draft());
}

QString DialPadView::dialKey() const {
    return e164Number(draft(), currentPhoneRegion());
}

void DialPadView::controllerChanged() {
    const QString now = draft();
    if (now != seenDraft_) {
        seenDraft_ = now;
        if (field_->text() != now) field_->setText(now);
        draftChanged(now);
    }
    const QString state = snapshot().state;
    if (state != seenState_) {
        seenState_ = state;
        // The call that just ended shows in the list.
        if (state == QLatin1String("idle")) loadRecent();
    }
    render();
}

void DialPadView::dropContact() {
    contact_.reset();
    owners_.clear();
    ownerAccount_.reset();
}

// ---- What the field's text does

void DialPadView::draftChanged(const QString& next) {
    const PhoneRegion region = currentPhoneRegion();
    if (contact_ && contact_->phone && normalizeDialString(next) != normalizeDialString(*contact_->phone)) dropContact();

    if (controller_.draftName) {
        const QString name = *std::exchange(controller_.draftName, std::nullopt);
        if (!contact_ && isDialableNumber(next)) {
            PhoneContact handed;
            handed.name = name;
            handed.phone = normalizeDialString(next);
            contact_ = handed;
        }
    }

    if (looksLikePhoneNumber(next)) {
        const QString formatted = formatPhoneNumber(next, region);
        if (formatted != next && !next.endsWith(u' ')) {
            // After the field's own update has finished.
            QTimer::singleShot(0, this, [this, formatted] { controller_.setDraft(formatted); });
            return;
        }
    }

    searchTask_.cancel();
    lookupTask_.cancel();
    searchError_.reset();
    lookupError_.reset();
    callerIdError_.reset();

    const QString current = draft();
    if (looksLikePhoneNumber(current)) {
        matches_.clear();
        searching_ = false;
        searchedQuery_.clear();
        if (!isDialableNumber(current)) {
            owners_.clear();
            ownerAccount_.reset();
            callerId_ = {};
            render();
            return;
        }
        const QString key = e164Number(current, region);
        if (key != lookedUp_) {
            owners_.clear();
            ownerAccount_.reset();
        }
        if (key != callerIdNumber_) {
            callerId_ = {};
            callerIdPick_.reset();
        }
        lookingUp_ = true;
        lookupTask_ = CancellationToken();
        spawn(this, runLookup(key, lookupTask_), "phone lookup");
    } else {
        owners_.clear();
        ownerAccount_.reset();
        QString query = next;
        while (!query.isEmpty() && (query.front() == u' ' || query.front() == u'\t')) query.remove(0, 1);
        while (!query.isEmpty() && (query.back() == u' ' || query.back() == u'\t')) query.chop(1);
        if (query.size() < 2 || contact_) {
            matches_.clear();
            searching_ = false;
            searchedQuery_.clear();
        } else {
            if (query != searchedQuery_) matches_.clear();
            searchedQuery_ = query;
            searching_ = true;
            searchTask_ = CancellationToken();
            spawn(this, runSearch(query, searchTask_), "contact search");
        }
    }
    render();
}

QCoro::Task<void> DialPadView::runSearch(QString query, CancellationToken token) {
    auto guard = guardOf(this);
    try {
        co_await controller_.clock().sleep(searchDelay, token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (!guard || token.isCancelled()) co_return;
    std::optional<QList<PhoneContact>> found;
    try {
        found = co_await controller_.searchContacts(query);
    } catch (const Cancelled&) {
        co_return;
    } catch (...) {
    }
    if (!guard || token.isCancelled()) co_return;
    searching_ = false;
    if (found) {
        matches_ = *found;
    } else {
        searchError_ = matches_.isEmpty() ? L10n::tr("Couldn’t search your contacts.")
                                          : L10n::tr("Couldn’t refresh contacts. Showing earlier results.");
    }
    render();
}

QCoro::Task<void> DialPadView::runLookup(QString key, CancellationToken token) {
    auto guard = guardOf(this);
    try {
        co_await controller_.clock().sleep(lookupDelay, token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (!guard || token.isCancelled()) co_return;
    const std::optional<QString> contactId = contact_ ? contact_->contactId : std::nullopt;
    const std::optional<QString> accountId = contact_ ? contact_->accountId : std::nullopt;
    // Both requests start before either is awaited.
    QCoro::Task<PhoneController::NumberLookup> whoTask = controller_.lookupNumber(key);
    QCoro::Task<PhoneController::CallerId> lineTask = controller_.loadCallerId(key, contactId, accountId);
    std::optional<PhoneController::NumberLookup> who;
    std::optional<PhoneController::CallerId> line;
    try {
        who = co_await std::move(whoTask);
    } catch (...) {
    }
    try {
        line = co_await std::move(lineTask);
    } catch (...) {
    }
    if (!guard || token.isCancelled()) co_return;
    lookingUp_ = false;
    if (!who) {
        lookupError_ = L10n::tr("Couldn’t check your CRM. You can still call this number.");
    } else {
        lookedUp_ = key;
        owners_ = who->contacts;
        ownerAccount_.reset();
        if (who->accountName && who->accountId) ownerAccount_ = Account{*who->accountName, *who->accountId};
        // A CRM contact the user picked stays; a name handed over with the number gives way.
        if (owners_.size() == 1 && (!contact_ || !contact_->contactId)) {
            PhoneContact only = owners_.first();
            if (!only.phone) only.phone = key;
            contact_ = only;
        }
    }
    if (!line) {
        callerIdError_ = callerId_.line ? L10n::tr("Couldn’t refresh the outgoing line. Showing the last result.")
                                        : L10n::tr("Couldn’t check the outgoing line. Pemmo will select it when you call.");
    } else {
        callerId_ = *line;
        callerIdNumber_ = key;
    }
    render();
}

void DialPadView::keyPressed(const QString& key) {
    if (contact_) dropContact();
    QString next = draft() + key;
    if (looksLikePhoneNumber(next)) next = formatPhoneNumber(next, currentPhoneRegion());
    controller_.setDraft(next);
    field_->setFocus();
}

void DialPadView::deleteLastDigit() {
    if (contact_) dropContact();
    const QString current = draft();
    if (looksLikePhoneNumber(current)) {
        QString kept = dialChars(current);
        kept.chop(1);
        controller_.setDraft(kept.isEmpty() ? QString() : formatPhoneNumber(kept, currentPhoneRegion()));
    } else if (!current.isEmpty()) {
        // One whole user-perceived character.
        QString shorter = current;
        int cut = shorter.size() - 1;
        if (cut > 0 && shorter.at(cut).isLowSurrogate()) --cut;
        shorter.truncate(cut);
        controller_.setDraft(shorter);
    }
    render();
}

void DialPadView::pickContact(const PhoneContact& picked) {
    const PhoneContact contact = picked; // `picked` may live in the matches cleared below
    contact_ = contact;
    matches_.clear();
    if (contact.phone) controller_.setDraft(formatPhoneNumber(*contact.phone, currentPhoneRegion()));
    field_->setFocus();
    render();
}

void DialPadView::pickOwner(const PhoneContact& contact) {
    contact_ = contact;
    render();
}

void DialPadView::pickRecent(const RecentCall& call) {
    if (call.contactId) {
        PhoneContact c;
        c.contactId = call.contactId;
        c.name = call.name.value_or(call.displayName());
        c.company = call.accountName;
        c.accountId = call.accountId;
        c.phone = call.number;
        contact_ = c;
    }
    controller_.setDraft(formatPhoneNumber(call.number, currentPhoneRegion()));
    render();
}

void DialPadView::pickLine(const std::optional<QString>& lineId) {
    callerIdPick_ = lineId;
    render();
}

void DialPadView::retrySearch() {
    draftChanged(draft());
}

void DialPadView::submitField() {
    if (!looksLikePhoneNumber(draft()) && !matches_.isEmpty()) {
        const PhoneContact first = matches_.first(); // pickContact empties the matches
        pickContact(first);
        return;
    }
    dialFromField();
}

void DialPadView::bringWindowForward() {
    engine_.load();
    if (controller_.showWindow) controller_.showWindow();
}

void DialPadView::dialFromField() {
    // The same rule as the call button: Return must not reach a do-not-call contact either.
    if (!canCall(draft(), snapshot().canDial, contact_)) return;
    QVariantMap context{{QStringLiteral("intent"), QStringLiteral("dial_pad")}, {QStringLiteral("toDisplay"), draft()}};
    if (!contact_) {
        if (ownerAccount_) context.insert(QStringLiteral("accountId"), ownerAccount_->id);
    } else {
        context.insert(QStringLiteral("contact"), contact_->dialContext());
        context.insert(QStringLiteral("contact_id"),
                       contact_->contactId ? QVariant(*contact_->contactId) : QVariant::fromValue(nullptr));
        context.insert(QStringLiteral("accountId"),
                       contact_->accountId ? QVariant(*contact_->accountId) : QVariant::fromValue(nullptr));
    }
    if (callerIdPick_) context.insert(QStringLiteral("callerIdPhoneNumberId"), *callerIdPick_);

    // A context handed over with the number comes from a link (outside input): it may add to the
    // intent, but it never overrides whom the user chose to call or the line they picked.
    const bool userChose = (contact_ && contact_->contactId) || callerIdPick_;
    static const QStringList chosenKeys{QStringLiteral("contact"), QStringLiteral("contact_id"), QStringLiteral("accountId"),
                                        QStringLiteral("callerIdPhoneNumberId")};
    const QString key = dialKey();
    const QVariantMap handed = controller_.takeDraftContext(key);
    for (auto it = handed.begin(); it != handed.end(); ++it) {
        if (userChose && chosenKeys.contains(it.key())) continue;
        context.insert(it.key(), it.value());
    }

    bringWindowForward();
    const std::optional<QString> name = contact_ ? std::optional<QString>(contact_->name) : std::nullopt;
    engine_.dial(key, name, context);

    contact_.reset();
    owners_.clear();
    ownerAccount_.reset();
    callerIdPick_.reset();
    controller_.setDraft(QString());
    render();
}

void DialPadView::dialRecent(const RecentCall& call) {
    QVariantMap context{{QStringLiteral("intent"), QStringLiteral("dial_pad")},
                        {QStringLiteral("toDisplay"), formatPhoneNumber(call.number, currentPhoneRegion())}};
    if (call.contactId) {
        PhoneContact c;
        c.contactId = call.contactId;
        c.name = call.name.value_or(call.displayName());
        c.company = call.accountName;
        c.accountId = call.accountId;
        c.phone = call.number;
        context.insert(QStringLiteral("contact"), c.dialContext());
        context.insert(QStringLiteral("contact_id"), *call.contactId);
    }
    if (call.accountId) context.insert(QStringLiteral("accountId"), *call.accountId);
    bringWindowForward();
    engine_.dial(call.number, call.name, context);
}

void DialPadView::clearContact() {
    dropContact();
    controller_.setDraft(QString());
    field_->setFocus();
    render();
}

void DialPadView::switchContact() {
    contact_.reset();
    render();
}

void DialPadView::retryEngine() {
    engine_.unload();
    engine_.load();
}

void DialPadView::resumeWrapUp() {
    spawn(this, [](PhoneEngine& engine) -> QCoro::Task<void> { co_await engine.request(QStringLiteral("resumeWrapUp")); }(engine_),
          "resume wrap-up");
}

void DialPadView::loadRecent() {
    if (loadingRecent_) return;
    loadingRecent_ = true;
    recentError_.reset();
    spawn(this, runLoadRecent(), "recent calls");
    render();
}

QCoro::Task<void> DialPadView::runLoadRecent() {
    auto guard = guardOf(this);
    std::optional<QList<RecentCall>> loaded;
    try {
        loaded = co_await controller_.loadRecentCalls(recentLimit);
    } catch (...) {
    }
    if (!guard) co_return;
    loadingRecent_ = false;
    if (loaded) {
        recent_ = *loaded;
    } else {
        recentError_ = recent_ ? L10n::tr("Couldn’t refresh recent calls. Showing the last list.") : L10n::tr("Couldn’t load recent calls.");
    }
    render();
}

void DialPadView::setStill(const Still& s) {
    contact_ = s.contact;
    matches_ = s.matches;
    searching_ = s.searching;
    searchError_ = s.searchError;
    searchedQuery_ = s.searchedQuery;
    lookupError_ = s.lookupError;
    callerIdError_ = s.callerIdError;
    recentError_ = s.recentError;
    loadingRecent_ = s.loadingRecent;
    owners_ = s.owners;
    ownerAccount_ = s.ownerAccount;
    lookedUp_ = s.lookedUp;
    lookingUp_ = s.lookingUp;
    recent_ = s.recent;
    callerId_ = s.callerId;
    callerIdPick_ = s.callerIdPick;
    callerIdNumber_ = dialKey();
    appeared_ = true; // a picture loads nothing
    render();
}

// ---- Texts

QString DialPadView::callerIdMenuTitle() const {
    const PhoneRegion region = currentPhoneRegion();
    if (callerIdPick_) {
        for (const CallerIdLine& line : callerId_.options) {
            if (line.id == *callerIdPick_)
                return L10n::format(L10n::tr("From %@ · your pick"), {formatPhoneNumber(line.number, region)});
        }
    }
    if (!callerId_.line) return L10n::tr("Choose a line");
    const QString number = formatPhoneNumber(callerId_.line->number, region);
    if (const auto label = CallerIdLine::reasonLabel(callerId_.reason))
        return L10n::format(L10n::tr("From %@ · %@"), {number, *label});
    return L10n::format(L10n::tr("From %@"), {number});
}

QString DialPadView::callButtonTitle() const {
    return contact_ ? L10n::format(L10n::tr("Call %@"), {contact_->name}) : L10n::tr("Call (verb)");
}

bool DialPadView::callEnabled() const {
    return canCall(draft(), snapshot().canDial, contact_);
}

} // namespace pemmo
