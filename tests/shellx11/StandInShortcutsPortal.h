#pragma once
// The desktop portal's global shortcuts, as a Wayland desktop with a backend offers them, played by
// the test on a bus of its choice: sessions and their bound shortcuts, every answer a Response
// signal on the request path the caller's token names (sent after the call's reply), and presses
// and releases of a bound shortcut sent as the portal's Activated and Deactivated signals. Like a
// desktop, it may settle on other keys than the preferred ones, and change them later
// (ShortcutsChanged).
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <QStringList>
#include <optional>

namespace pemmo::test {

struct StandInShortcut {
    QString id;
    QVariantMap properties;
};

class StandInShortcutsPortal final : public QDBusVirtualObject {
public:
    explicit StandInShortcutsPortal(QDBusConnection bus);

    // Takes the portal's name and path on the bus; false when another holds them.
    bool serve();

    QString session;
    QList<StandInShortcut> bound;
    int binds = 0;
    // Identifier → the trigger description the desktop gives it when bound (none when absent).
    QMap<QString, QString> assigns;
    // Set: the desktop binds only these identifiers and its answer lists only them (KDE's portal,
    // knowing no application id for the program, answers with none).
    std::optional<QStringList> grants;

    // The properties the caller gave shortcut `id` in the last bind (empty when it is not bound).
    QVariantMap shortcut(const QString& id) const;
    // Activated / Deactivated of `id` in `inSession` (the current session when empty).
    void press(const QString& id, const QString& inSession = {});
    void release(const QString& id, const QString& inSession = {});
    // The person gives bound shortcut `id` other keys in the desktop's dialog: ShortcutsChanged
    // lists the session's shortcuts with their descriptions.
    void reassign(const QString& id, const QString& description);

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override;

private:
    void signal(const char* name, const QString& id, const QString& inSession);
    QList<StandInShortcut> described() const;
    void answer(const QDBusMessage& call, const QString& sender, const QString& token, QVariantMap results);

    QDBusConnection bus_;
};

} // namespace pemmo::test
