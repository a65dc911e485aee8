#pragma once
// The user's language choices: the account's preferences (cached in user defaults, refreshed from
// the service, which always wins) and this computer's transcript-language override. Every change
// of the preferences sets the interface language of the localized texts.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "foundation/LanguagePreferences.h"
#include "platform/Async.h"
#include "platform/Clock.h"

namespace pemmo {

class APIClient;
class UserDefaults;

class LanguageService final : public QObject {
    Q_OBJECT

public:
    static constexpr auto kPreferencesKey = "pemmo.language.preferences";
    static constexpr auto kTranscriptOverrideKey = "pemmo.language";

    // The system's preferred languages, most preferred first.
    using PreferredLanguages = std::function<QStringList()>;
    static QStringList systemPreferredLanguages();

    // `api` may be null (nothing is refreshed then); it must outlive the service.
    LanguageService(APIClient* api, UserDefaults& defaults, Clock& clock = Clock::system(),
                    PreferredLanguages preferredLanguages = systemPreferredLanguages,
                    QObject* parent = nullptr);
    ~LanguageService() override;

    const LanguagePreferences& preferences() const { return preferences_; }
    // Also makes its interface language the one of the localized texts. Not stored (see apply).
    void setPreferences(LanguagePreferences preferences);

    const std::optional<QString>& transcriptOverride() const { return transcriptOverride_; }
    // Also stores it under "pemmo.language".
    void setTranscriptOverride(std::optional<QString> code);

    // When the last refresh applied the account settings.
    const std::optional<QDateTime>& lastRefreshed() const { return lastRefreshed_; }

    // The language of a new recording's transcript: the override, else the spoken language.
    QString transcriptLanguage() const;

    // Reads the account settings (and the workspace's locale when `workspaceId` is given) and
    // applies them. A newer refresh or a reset cancels an older one, whose result is dropped.
    // Failures are logged and change nothing.
    QCoro::Task<void> refresh(std::optional<QString> workspaceId);
    // Starts refresh() without waiting when there was none yet or the last is older than
    // `maxAgeSeconds` (an infinite age never counts as stale).
    void refreshIfStale(std::optional<QString> workspaceId, double maxAgeSeconds);
    // Back to the default preferences; forgets the stored ones and the refresh time. The
    // transcript override stays.
    void reset();
    // Sets and stores `preferences` when they differ from the current ones; nothing otherwise.
    void apply(const LanguagePreferences& preferences);
    // Writes the transcript override (the empty text when there is none).
    void saveTranscriptOverride();

    // The transcript or spoken code that `code` names, or absent: an exact transcript code (any
    // case, "_" for "-"), else the spoken code of it.
    static std::optional<QString> normalizeCode(const std::optional<QString>& code);

Q_SIGNALS:
    void changed();

private:
    LanguagePreferences defaultPreferences() const;

    APIClient* api_;
    UserDefaults& defaults_;
    Clock& clock_;
    PreferredLanguages preferredLanguages_;
    LanguagePreferences preferences_;
    std::optional<QString> transcriptOverride_;
    std::optional<QDateTime> lastRefreshed_;
    std::optional<CancellationToken> inFlight_;
};

} // namespace pemmo
