#pragma once
// The accent palette the application shows. Bound to the signed-in workspace, it shows the
// workspace's cached palette at once ("pemmo.theme." + workspace id), loads the workspace settings
// and the user's appearance, lets the user's own accent win when allowed, and caches the result.
// Setting the palette also sets ThemePalette::current(), which views read while they draw.
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include "platform/Async.h"
#include "ui/Theme.h"

namespace pemmo {

class APIClient;
class JSONValue;
class UserDefaults;

class ThemeStore final : public QObject {
    Q_OBJECT

public:
    explicit ThemeStore(UserDefaults& defaults, QObject* parent = nullptr);
    ~ThemeStore() override;
    // The application's store, on the standard user defaults.
    static ThemeStore& shared();

    const ThemePalette& palette() const { return palette_; }
    void setPalette(const ThemePalette& palette);

    // Switches to workspace `workspaceID` (none: the default palette, no load). Every call cancels
    // the running load and starts over, the same workspace included.
    void bind(const std::optional<QString>& workspaceID, APIClient& client);
    // Sign-out: cancels the load and shows the default palette.
    void reset();
    // Sets the palette and, with a workspace, writes its cache entry.
    void applyAndCache(const ThemePalette& palette, const std::optional<QString>& workspaceID);

    // The cached palette of a workspace; absent when missing or malformed.
    std::optional<ThemePalette> cachedPalette(const QString& workspaceID) const;
    static QString cacheKey(const QString& workspaceID);

    // True while a load runs (tests wait on it).
    bool isLoading() const { return loading_; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> load(QString workspaceID, QPointer<APIClient> client, CancellationToken token);

    UserDefaults& defaults_;
    ThemePalette palette_;
    std::optional<CancellationToken> loadToken_;
    bool loading_ = false;
};

} // namespace pemmo
