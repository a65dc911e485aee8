#pragma once
// System-wide hot keys on X11: passive key grabs on the root window of Qt's own X connection, so
// that a combination fires while another application is in front. Each combination is grabbed
// four times (as is, with Caps Lock, with Num Lock, with both) so that neither lock blocks it.
// Key presses arrive through a native event filter; the keycodes come from keysyms and are grabbed
// again when the keyboard mapping changes.
//
// Handlers are asked in the order they were added; the first that accepts an identifier takes the
// press, the others never see it. A handler runs on the main thread from the event dispatch and
// should only schedule its work.
//
// In a Wayland session no program hears keys meant for another, also through the session's X
// server: there the combinations go to the desktop portal's global shortcuts instead
// (ShortcutsPortal), where the desktop has them. A grab then succeeds at once and counts as
// grabbed once the portal's answer lists it (an answer may list fewer than were asked for, or none);
// the portal's answers (it answers at all, it bound the set)
// are announced through changed(). The portal also tells when a bound shortcut goes up again
// (released()), which a key held down for as long as it acts needs.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace pemmo {

class ShortcutsPortal;

// Modifier flags of a hot key, by their Linux names.
enum HotKeyModifier : quint32 {
    HotKeyControl = 1u << 0,
    HotKeyAlt = 1u << 1,
    HotKeySuper = 1u << 2,
    HotKeyShift = 1u << 3,
};

struct HotKeyCombination {
    quint32 keysym = 0; // an X keysym: 0x76 'v', 0x20 space, ...
    quint32 modifiers = 0; // HotKeyModifier flags
    bool operator==(const HotKeyCombination&) const = default;
};

enum class HotKeyError {
    Unavailable, // no X11 connection (Wayland, offscreen)
    UnknownKey, // the keyboard has no key for the keysym
    InUse, // another client holds the combination
};

class GlobalHotKeys final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // On Qt's X connection when the application runs on xcb; in a Wayland session through the
    // portal on the session bus; otherwise unavailable.
    explicit GlobalHotKeys(QObject* parent = nullptr);
    // Through `portal` (tests: a stand-in portal on a bus of their own).
    explicit GlobalHotKeys(std::unique_ptr<ShortcutsPortal> portal, QObject* parent = nullptr);
    ~GlobalHotKeys() override;

    // The application's one instance (created on first use, on the main thread).
    static GlobalHotKeys& shared();

    bool isAvailable() const;
    // The combinations go to the desktop portal (a Wayland session), not to an X server.
    bool throughPortal() const { return portal_ != nullptr; }

    // Grabs `combination` under `id`, releasing what `id` held before. On failure nothing of it
    // stays grabbed. `description` names it in the desktop's shortcut settings (portal only).
    std::expected<void, HotKeyError> grab(quint32 id, HotKeyCombination combination, const QString& description = {});
    void release(quint32 id);
    bool isGrabbed(quint32 id) const;
    // Through the portal: the desktop's words for the keys it assigned to grabbed hot key `id`,
    // which may not be the combination asked for; empty where it gave none, and on X11.
    QString assignedTrigger(quint32 id) const;
    // The one way a text names hot key `id`: where it works now, the keys the desktop assigned to
    // it (through the portal, where it named them), else `preferred`; empty while it is not
    // grabbed (through the portal: until the desktop's answer lists it).
    QString boundLabel(quint32 id, const QString& preferred) const;
    // Through the portal: the desktop answered the bind and left hot key `id` out (it is not
    // heard, and asking again binds nothing until the program runs otherwise).
    bool refusedByDesktop(quint32 id) const;

    using Handler = std::function<bool(quint32 id)>;
    quint64 addHandler(Handler handler);
    void removeHandler(quint64 handle);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The portal's trigger text for a combination ("CTRL+ALT+v", "Alt_R" for the right Alt key
    // alone).
    static QString portalTrigger(HotKeyCombination combination);

Q_SIGNALS:
    // Through the portal: it answered whether it has global shortcuts (isAvailable() may differ).
    void availabilityChanged();
    // Through the portal: it bound a new set or assigned other keys (isGrabbed() and
    // assignedTrigger() may differ).
    void changed();
    // Through the portal: the grabbed hot key `id` went up (its press went to the handlers).
    void released(quint32 id);

private:
    void portalWanted();

    struct Grab {
        HotKeyCombination combination;
        std::vector<quint8> keycodes;
        quint16 mask = 0;
    };
    std::expected<Grab, HotKeyError> grabOnServer(HotKeyCombination combination);
    void ungrabOnServer(const Grab& grab);
    void regrabAll();
    void dispatch(quint32 id);

    struct Connection;
    std::unique_ptr<Connection> connection_;
    std::map<quint32, Grab> grabs_;
    std::unique_ptr<ShortcutsPortal> portal_;
    bool portalAvailable_ = false;
    // Through the portal: identifier → its combination and description.
    std::map<quint32, std::pair<HotKeyCombination, QString>> portalGrabs_;
    std::vector<std::pair<quint64, Handler>> handlers_;
    quint64 nextHandler_ = 1;
};

} // namespace pemmo
