#pragma once
// The session's item in the per-user secret store: service "app.pemmo.mac", one account per
// item (the sign-in service uses "session" only). Stands on SecureStore (the desktop's Secret
// Service); nothing is ever written anywhere else.
#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

namespace pemmo {

class SecureStore;

class Keychain {
public:
    explicit Keychain(SecureStore& store) : store_(store) {}

    static QString service() { return QStringLiteral("app.pemmo.mac"); }

    // The item's data; absent when there is none or the store cannot be read (locked, refused,
    // no Secret Service). Reports no error.
    QCoro::Task<std::optional<QByteArray>> read(QString account);
    // Creates or replaces the item. Throws PlatformError when the store refuses or is missing.
    QCoro::Task<void> save(QByteArray data, QString account);
    // Deletes the item; a missing item or a failing store is not reported.
    QCoro::Task<void> remove(QString account);

private:
    SecureStore& store_;
};

inline constexpr auto kSessionAccount = "session";

} // namespace pemmo
