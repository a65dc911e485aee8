#include "shell/HotKeys.h"

#include <QPointer>
#include <QtGlobal>
#include <algorithm>

#include "foundation/Backoff.h"
#include "foundation/L10n.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/x11/GlobalHotKeys.h"
#include "platform/x11/ShareableContent.h"

namespace pemmo {

namespace {

// X keysyms of the keys the shortcuts use.
constexpr quint32 kKeysymSpace = 0x20;
constexpr quint32 kKeysymB = 0x62;
constexpr quint32 kKeysymP = 0x70;
constexpr quint32 kKeysymV = 0x76;

// 0.5 s, doubling to at most 4 s, no random addition: a taken shortcut is seldom released at once.
constexpr Backoff kHotKeyRetry{0.5, 2.0, 4.0, 0.0, kHotKeyLastRetriedAttempt};

const QString kShortcutInUse = QStringLiteral("This shortcut is already in use. Choose another in Settings.");
const QString kCaptureKeysTaken = QStringLiteral("Ctrl+Alt+P or Ctrl+Alt+B is already taken by another app.");
const QString kNeedX11 = QStringLiteral("Global shortcuts need an X11 session.");
const QString kNotBound = QStringLiteral("The desktop did not bind %@. It binds shortcuts for Pemmo when you start Pemmo from the applications menu.");

struct ShortcutChoice {
    HotKeyCombination combination;
    const char* label;
};

std::optional<ShortcutChoice> shortcutChoice(const QString& choice) {
    if (choice == QLatin1String("off")) return std::nullopt;
    if (choice == QLatin1String("controlOptionV")) return ShortcutChoice{{kKeysymV, HotKeyControl | HotKeyAlt}, "Ctrl+Alt+V"};
    if (choice == QLatin1String("optionSpace")) return ShortcutChoice{{kKeysymSpace, HotKeyAlt}, "Alt+Space"};
    if (choice == QLatin1String("commandOption"))
        return ShortcutChoice{{kKeysymSpace, HotKeySuper | HotKeyAlt}, "Super+Alt+Space"};
    return ShortcutChoice{{kKeysymV, HotKeySuper | HotKeyShift}, "Super+Shift+V"};
}

} // namespace

std::chrono::milliseconds hotKeyRetryDelay(int attempt) {
    return std::chrono::milliseconds(qRound64(kHotKeyRetry.delay(attempt) * 1000));
}

QString hotKeysNeedX11Text() {
    return L10n::string(kNeedX11);
}

QString hotKeysNotBoundText(const QStringList& labels) {
    return L10n::format(L10n::string(kNotBound), {labels.join(QStringLiteral(", "))});
}

bool sessionHasGlobalShortcuts() {
    // A Wayland session has them where its portal does.
    return !ShareableContent::isWaylandSession() || GlobalHotKeys::shared().isAvailable();
}

// ---- HotKeyRegistration

HotKeyRegistration::HotKeyRegistration(QList<quint32> ids, GlobalHotKeys& hotKeys, UserDefaults& defaults, Clock& clock,
                                       QObject* parent)
    : QObject(parent), hotKeys_(hotKeys), defaults_(defaults), ids_(std::move(ids)), clock_(clock) {
    // The portal's first answer decides whether keys can be registered at all; what it binds
    // later changes what is registered.
    connect(&hotKeys_, &GlobalHotKeys::availabilityChanged, this, [this] { registerFrom(0); });
    connect(&hotKeys_, &GlobalHotKeys::changed, this, [this] {
        readDesktopAnswer();
        Q_EMIT changed();
    });
    // Presses of other identifiers are left to the other handlers.
    handler_ = hotKeys_.addHandler([this](quint32 id) {
        if (!ids_.contains(id)) return false;
        QPointer<HotKeyRegistration> guard(this);
        postTo(this, [guard, id] {
            if (guard) guard->fired(id);
        });
        return true;
    });
}

HotKeyRegistration::~HotKeyRegistration() {
    cancelRetry();
    releaseAll();
    hotKeys_.removeHandler(handler_);
}

bool HotKeyRegistration::startRegistration(bool wanted) {
    cancelRetry();
    releaseAll();
    setError(QString());
    if (!wanted) return false;
    if (!hotKeys_.isAvailable()) {
        setError(hotKeysNeedX11Text());
        return false;
    }
    return true;
}

QString HotKeyRegistration::boundLabel(quint32 id) const {
    if (!hotKeys_.throughPortal()) return sessionHasGlobalShortcuts() ? preferredLabel(id) : QString();
    return hotKeys_.boundLabel(id, preferredLabel(id));
}

void HotKeyRegistration::readDesktopAnswer() {
    if (!hotKeys_.throughPortal() || !hotKeys_.isAvailable()) return;
    QStringList left;
    for (quint32 id : ids_)
        if (hotKeys_.refusedByDesktop(id)) left << preferredLabel(id);
    const QString error = left.isEmpty() ? QString() : hotKeysNotBoundText(left);
    if (error_ == error) return;
    // Quietly: the caller announces the change.
    error_ = error;
}

void HotKeyRegistration::releaseAll() {
    for (quint32 id : ids_) hotKeys_.release(id);
}

void HotKeyRegistration::setError(const QString& error) {
    if (error_ == error) return;
    error_ = error;
    Q_EMIT changed();
}

void HotKeyRegistration::cancelRetry() {
    if (retry_) retry_->cancel();
    retry_.reset();
}

bool HotKeyRegistration::scheduleRetry(int attempt, const QString& finalError) {
    if (attempt > kHotKeyRetry.maxAttempts) {
        setError(finalError);
        return false;
    }
    retry_ = CancellationToken();
    spawn(this, retryAfter(attempt, *retry_), "hot-key retry");
    return true;
}

QCoro::Task<void> HotKeyRegistration::retryAfter(int attempt, CancellationToken token) {
    auto guard = guardOf(this);
    co_await clock_.sleep(hotKeyRetryDelay(attempt), token);
    if (!guard || token.isCancelled()) co_return;
    if (!retryWanted()) co_return;
    registerFrom(attempt + 1);
}

// ---- CompanionShortcut

CompanionShortcut::CompanionShortcut(GlobalHotKeys& hotKeys, UserDefaults& defaults, Clock& clock, QObject* parent)
    : HotKeyRegistration({kHotKeyAssistantBar}, hotKeys, defaults, clock, parent) {
    const std::optional<QString> stored = defaults_.string(QString::fromLatin1(kChoiceKey));
    choice_ = stored.value_or(QString::fromLatin1(kDefaultChoice));
    if (!stored) {
        // An installation that ran before had another default: tell its user once. A first run
        // has nothing to unlearn, so the notice is marked as seen.
        settleFirstRun(defaults_);
        movedNotice_ = !defaults_.boolean(QString::fromLatin1(kMovedNoticeKey)).value_or(false);
    }
    registerFrom(0);
}

void CompanionShortcut::settleFirstRun(UserDefaults& defaults) {
    const QStringList keys = defaults.keys();
    const bool ranBefore = std::any_of(keys.begin(), keys.end(), [](const QString& k) { return k.startsWith(QLatin1String("pemmo.")); });
    if (!ranBefore) defaults.set(QString::fromLatin1(kMovedNoticeKey), true);
}

CompanionShortcut::~CompanionShortcut() = default;

void CompanionShortcut::fired(quint32) {
    if (onOpen) onOpen();
}

QString CompanionShortcut::label(const QString& choice) {
    const auto known = shortcutChoice(choice);
    return known ? L10n::keys(QString::fromLatin1(known->label)) : QString();
}

QString CompanionShortcut::currentLabel(UserDefaults& defaults) {
    if (!sessionHasGlobalShortcuts()) return QString();
    const QString preferred = label(defaults.string(QString::fromLatin1(kChoiceKey)).value_or(QString::fromLatin1(kDefaultChoice)));
    // The desktop may have given the bar other keys than the ones asked for, or none.
    if (ShareableContent::isWaylandSession()) return GlobalHotKeys::shared().boundLabel(kHotKeyAssistantBar, preferred);
    return preferred;
}

QString CompanionShortcut::shownLabel() const {
    return boundLabel(kHotKeyAssistantBar);
}

bool CompanionShortcut::worksFromAnyApp() const {
    return !hotKeys_.throughPortal() || isRegistered();
}

void CompanionShortcut::dismissMovedNotice() {
    movedNotice_ = false;
    defaults_.set(QString::fromLatin1(kMovedNoticeKey), true);
    Q_EMIT changed();
}

bool CompanionShortcut::isRegistered() const {
    return hotKeys_.isGrabbed(kHotKeyAssistantBar);
}

void CompanionShortcut::setChoice(const QString& choice) {
    choice_ = choice;
    defaults_.set(QString::fromLatin1(kChoiceKey), choice);
    Q_EMIT changed();
    registerFrom(0);
}

void CompanionShortcut::registerFrom(int attempt) {
    const auto wanted = shortcutChoice(choice_);
    if (!startRegistration(wanted.has_value())) return;
    auto grabbed = hotKeys_.grab(kHotKeyAssistantBar, wanted->combination, L10n::string(QStringLiteral("Open the Oru bar")));
    if (grabbed) {
        Q_EMIT changed();
        return;
    }
    if (scheduleRetry(attempt, L10n::string(kShortcutInUse)))
        pemmoInfo(logApp) << "Oru shortcut registration failed (" << Public(int(grabbed.error())) << "); retrying";
}

// ---- CaptureHotKeys

CaptureHotKeys::CaptureHotKeys(GlobalHotKeys& hotKeys, UserDefaults& defaults, Clock& clock, QObject* parent)
    : HotKeyRegistration({kHotKeyPause, kHotKeyBookmark}, hotKeys, defaults, clock, parent) {
    enabled_ = defaults_.boolean(QString::fromLatin1(kEnabledKey)).value_or(true);
    registerFrom(0);
}

CaptureHotKeys::~CaptureHotKeys() = default;

void CaptureHotKeys::fired(quint32 id) {
    if (id == kHotKeyPause && onPause) onPause();
    if (id == kHotKeyBookmark && onBookmark) onBookmark();
}

bool CaptureHotKeys::isPauseRegistered() const {
    return hotKeys_.isGrabbed(kHotKeyPause);
}

bool CaptureHotKeys::isBookmarkRegistered() const {
    return hotKeys_.isGrabbed(kHotKeyBookmark);
}

QString CaptureHotKeys::preferredLabel(quint32 id) const {
    return L10n::keys(id == kHotKeyPause ? QStringLiteral("Ctrl+Alt+P") : QStringLiteral("Ctrl+Alt+B"));
}

QString CaptureHotKeys::shownLabel() const {
    // In an X11 session both are named, as before; through the portal those that work.
    const auto named = [this](quint32 id) { return hotKeys_.throughPortal() ? boundLabel(id) : preferredLabel(id); };
    QStringList labels;
    for (quint32 id : {kHotKeyPause, kHotKeyBookmark})
        if (const QString label = named(id); !label.isEmpty()) labels << label;
    return labels.join(QStringLiteral(" · "));
}

QString CaptureHotKeys::settingTitle() const {
    if (!hotKeys_.throughPortal()) return L10n::string(QStringLiteral("Pause (⌃⌥P) and bookmark (⌃⌥B) from any app while recording"));
    const QString pause = boundLabel(kHotKeyPause);
    const QString bookmark = boundLabel(kHotKeyBookmark);
    if (!pause.isEmpty() && !bookmark.isEmpty())
        return L10n::format(L10n::string(QStringLiteral("Pause (%1$@) and bookmark (%2$@) from any app while recording")), {pause, bookmark});
    if (!pause.isEmpty()) return L10n::format(L10n::string(QStringLiteral("Pause (%@) from any app while recording")), {pause});
    if (!bookmark.isEmpty()) return L10n::format(L10n::string(QStringLiteral("Bookmark (%@) from any app while recording")), {bookmark});
    return L10n::string(QStringLiteral("Pause and bookmark while recording"));
}

void CaptureHotKeys::setEnabled(bool enabled) {
    enabled_ = enabled;
    defaults_.set(QString::fromLatin1(kEnabledKey), enabled);
    Q_EMIT changed();
    registerFrom(0);
}

void CaptureHotKeys::registerFrom(int attempt) {
    if (!startRegistration(enabled_)) return;
    // Both are tried: one that registers works while the other is retried, and after the last
    // failure too.
    const bool pause = hotKeys_.grab(kHotKeyPause, {kKeysymP, HotKeyControl | HotKeyAlt},
                                     L10n::string(QStringLiteral("Pause or resume the recording"))).has_value();
    const bool bookmark = hotKeys_.grab(kHotKeyBookmark, {kKeysymB, HotKeyControl | HotKeyAlt},
                                        L10n::string(QStringLiteral("Bookmark this moment of the recording"))).has_value();
    Q_EMIT changed();
    if (pause && bookmark) return;
    scheduleRetry(attempt, L10n::string(kCaptureKeysTaken));
}

} // namespace pemmo
