#pragma once
// Secrets (the session, tokens) live only here: the desktop's Secret Service through QtKeychain in
// the application, an in-memory store in unit tests. Never settings, logs or plain files: when no
// Secret Service answers, the operations fail; nothing falls back to a file.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QCoroTask>
#include <optional>

namespace pemmo {

class SecureStore {
public:
    virtual ~SecureStore() = default;
    // The stored secret, or absent when there is none. Throws PlatformError (domain
    // "PemmoMac.SecureStore") when the store cannot be read.
    virtual QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) = 0;
    // Stores (replaces) the secret. Throws PlatformError on failure.
    virtual QCoro::Task<void> write(QString service, QString account, QByteArray secret) = 0;
    // Removes the secret; a missing one is not an error. Throws PlatformError on failure.
    virtual QCoro::Task<void> remove(QString service, QString account) = 0;
};

// The Secret Service (org.freedesktop.secrets) through QtKeychain, with no insecure fallback.
class KeychainSecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override;
    QCoro::Task<void> write(QString service, QString account, QByteArray secret) override;
    QCoro::Task<void> remove(QString service, QString account) override;
};

// In memory, for unit tests; `failing` makes every call fail as an unavailable store does.
class MemorySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override;
    QCoro::Task<void> write(QString service, QString account, QByteArray secret) override;
    QCoro::Task<void> remove(QString service, QString account) override;

    bool failing = false;
    QHash<QString, QByteArray> items; // "service\naccount" -> secret

private:
    void checkAvailable() const;
};

inline constexpr auto kSecureStoreDomain = "PemmoMac.SecureStore";

} // namespace pemmo
