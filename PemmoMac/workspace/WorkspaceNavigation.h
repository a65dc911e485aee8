#pragma once
// The model behind a workspace window's native parts: the page the window shows, the recent pages
// of the signed-in user in the current workspace (the scope), the flags and names that shape the
// sidebar, and the hooks through which the sidebar asks the window to act.
//
// Each window owns one model on the main thread. A scope's list (at most 6 pages, most recent
// first) and its last visited path live in user defaults under "pemmo.workspace.recents." and
// "pemmo.workspace.lastPath." followed by the scope, so they survive a restart and are shared by
// every window of the scope. Every store is announced synchronously to all models in the process
// (WorkspaceHistory); a model takes only the news of its own defaults and scope, so windows of
// one scope stay in step before the storing call returns. Without a scope nothing is stored,
// announced or read back; the list still follows this window's visits in memory.
//
// A page may report the same page again and again: a "navigate" for the page last recorded, with
// the same title and heading, changes nothing and costs nothing. The stored values are written on
// a short debounce (kStoreDelay), and at once by flushStored(), which every reader of the stored
// values, a scope switch, reset and destruction call first.
//
// The identity of a page (which pages are recorded, their id, short title, section) and the
// window's title and subtitle are the static functions below: pure, any thread.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <chrono>
#include <functional>
#include <optional>

#include "workspace/WorkspaceRoute.h"

class QTimer;

namespace pemmo {

class UserDefaults;

class WorkspaceNavigation final : public QObject {
    Q_OBJECT

public:
    // One visited page.
    struct Recent {
        QString id;   // route path plus the record query items: fixed once made
        QString path; // what opens the page again, as it was given
        std::optional<QString> title;
        QString section; // localized-text key
        QString symbol;
        std::optional<QString> record; // localized-text key of the record kind
        QDateTime visitedAt;

        bool operator==(const Recent&) const = default;
    };

    static constexpr auto kRecentsKeyPrefix = "pemmo.workspace.recents.";
    static constexpr auto kLastPathKeyPrefix = "pemmo.workspace.lastPath.";
    static constexpr int kMaxRecents = 6;
    static constexpr std::chrono::milliseconds kStoreDelay{400};

    // ---- Page identity.
    // The path reduced to what identifies the page: its decoded path without a trailing "/" and
    // its record query items, sorted; absent for "/", for pages never recorded and for text that
    // is no path ("//x", "x", unparsable).
    static std::optional<QString> normalizedPath(const QString& path);
    // The page's record; absent for pages never recorded (those above, and a sidebar place itself).
    static std::optional<Recent> makeRecent(const QString& path, const QString& title,
                                            const std::optional<QString>& heading, const QDateTime& visitedAt);
    // The page's own title or heading with the product suffix removed, when it says more than the
    // product, the section or the record kind; at most 80 characters as people count them.
    static std::optional<QString> cleanTitle(const QString& title, const std::optional<QString>& heading,
                                             const WorkspaceRoute& route);
    static QString windowTitle(const QString& path, const QString& title, const std::optional<QString>& heading,
                               const std::optional<QString>& record);
    static QString windowSubtitle(const QString& path, const QString& title, const std::optional<QString>& heading,
                                  const std::optional<QString>& record);

    // The stored form of a list: a JSON array of {"id", "path", "title"?, "section", "symbol",
    // "record"?, "visitedAt"}, the visit in seconds since 2001-01-01 UTC (with fraction). Reading
    // gives absent when the data or any entry does not read.
    static QByteArray encodeRecents(const QList<Recent>& recents);
    static std::optional<QList<Recent>> decodeRecents(const QByteArray& data);

    // ---- The model.
    explicit WorkspaceNavigation(UserDefaults& defaults, QObject* parent = nullptr);
    ~WorkspaceNavigation() override;

    const QString& path() const { return path_; }
    const QList<Recent>& recents() const { return recents_; }
    bool inMeet() const { return inMeet_; }
    bool student() const { return student_; }
    bool leadsVisible() const { return leadsVisible_; }
    const QString& workspaceName() const { return workspaceName_; }
    const QString& accountName() const { return accountName_; }
    const std::optional<QUrl>& linkBase() const { return linkBase_; }
    const std::optional<QString>& scope() const { return scope_; }
    const std::optional<QString>& currentRecord() const { return currentRecord_; }
    UserDefaults& defaults() const { return defaults_; }

    void setInMeet(bool inMeet);
    void setStudent(bool student);
    void setLeadsVisible(bool visible);
    void setWorkspaceName(const QString& name);
    void setAccountName(const QString& name);
    void setLinkBase(std::optional<QUrl> base);

    // Switches to a scope and reads its list (the same scope again keeps the list in memory).
    void loadRecents(const std::optional<QString>& scope);
    // One "navigate" of the page: updates the path, the stored last path and the list.
    void record(const QString& path, const QString& title, const std::optional<QString>& heading,
                const std::optional<QString>& record, const QDateTime& visitedAt);
    // Makes `recents` the list, stores and announces it (nothing when it equals the current one).
    void storeRecents(const QList<Recent>& recents);
    // Writes the stored values that wait for the debounce now.
    void flushStored() const;
    void removeRecent(const QString& id);
    // Sign-out: removes the scope's stored values (announcing the empty list) and forgets the scope,
    // the list, the names, the Meet and leads flags. The path, student flag, link base and hooks stay.
    void reset();
    // A secondary window takes the scope, flags, names and link base of the primary's model.
    void adopt(const WorkspaceNavigation& source);

    // Whether `recent` is the page the window shows.
    bool isCurrent(const Recent& recent) const;
    // The path that opens the current page again ("/dashboard" for pages never recorded).
    QString currentLinkPath() const;
    // The shareable address of a page path on the web application; absent without a base or for
    // text that is no path.
    std::optional<QUrl> link(const QString& path) const;

    // Hooks set by the window; an unset one does nothing.
    std::function<void(const QString& path)> open;
    std::function<void(const QString& path)> openInNewWindow;
    std::function<void()> settings;
    std::function<void()> command;
    std::function<void()> returnToMeet;

    // Runs a hook when it is set.
    void runOpen(const QString& path) const;
    void runOpenInNewWindow(const QString& path) const;
    void runSettings() const;
    void runCommand() const;
    void runReturnToMeet() const;

Q_SIGNALS:
    void changed();

private:
    void historyDidChange(UserDefaults* defaults, const QString& scope, const QList<Recent>& recents);
    void storeLater(const QString& key, const QVariant& value);

    // The last page recorded: its key, title and heading.
    struct Recorded {
        QString key;
        QString title;
        std::optional<QString> heading;
        std::optional<QString> record;
        bool operator==(const Recorded&) const = default;
    };
    std::optional<Recorded> lastRecorded_;
    mutable QList<std::pair<QString, QVariant>> pendingStores_;
    QTimer* storeTimer_ = nullptr;

    UserDefaults& defaults_;
    QString path_ = QStringLiteral("/dashboard");
    QList<Recent> recents_;
    bool inMeet_ = false;
    bool student_ = false;
    bool leadsVisible_ = false;
    QString workspaceName_;
    QString accountName_;
    std::optional<QUrl> linkBase_;
    std::optional<QString> scope_;
    std::optional<QString> currentRecord_;
};

// The process-wide announcement of stored recents: one signal carrying the defaults the list was
// stored in, its scope and the list, delivered synchronously on the main thread. It never leaves
// the process.
class WorkspaceHistory final : public QObject {
    Q_OBJECT

public:
    static WorkspaceHistory& instance();

Q_SIGNALS:
    void didChange(UserDefaults* defaults, const QString& scope, const QList<WorkspaceNavigation::Recent>& recents);
};

} // namespace pemmo
