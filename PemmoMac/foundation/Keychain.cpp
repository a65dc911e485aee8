#include "foundation/Keychain.h"

#include "platform/Failure.h"
#include "platform/Log.h"
#include "platform/SecureStore.h"

namespace pemmo {

QCoro::Task<std::optional<QByteArray>> Keychain::read(QString account) {
    try {
        co_return co_await store_.read(service(), account);
    } catch (const Failure& failure) {
        pemmoWarning(logAuth).noquote() << "secret store unreadable:" << Reason(failure.localizedDescription());
        co_return std::nullopt;
    }
}

QCoro::Task<void> Keychain::save(QByteArray data, QString account) {
    co_await store_.write(service(), account, std::move(data));
}

QCoro::Task<void> Keychain::remove(QString account) {
    try {
        co_await store_.remove(service(), account);
    } catch (const Failure& failure) {
        pemmoWarning(logAuth).noquote() << "secret store delete failed:" << Reason(failure.localizedDescription());
    }
}

} // namespace pemmo
