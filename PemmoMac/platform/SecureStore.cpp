#include "platform/SecureStore.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include "platform/Failure.h"

namespace pemmo {

namespace {

PlatformError keychainError(const QKeychain::Job& job) {
    return PlatformError(QString::fromLatin1(kSecureStoreDomain), static_cast<int>(job.error()),
                         job.errorString());
}

template <typename JobT>
QCoro::Task<void> runJob(JobT& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

} // namespace

QCoro::Task<std::optional<QByteArray>> KeychainSecureStore::read(QString service, QString account) {
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    co_await runJob(job);
    if (job.error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job.error() != QKeychain::NoError) throw keychainError(job);
    co_return job.binaryData();
}

QCoro::Task<void> KeychainSecureStore::write(QString service, QString account, QByteArray secret) {
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setBinaryData(secret);
    co_await runJob(job);
    if (job.error() != QKeychain::NoError) throw keychainError(job);
}

QCoro::Task<void> KeychainSecureStore::remove(QString service, QString account) {
    QKeychain::DeletePasswordJob job(service);
    job.setKey(account);
    co_await runJob(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) throw keychainError(job);
}

void MemorySecureStore::checkAvailable() const {
    if (failing) {
        throw PlatformError(QString::fromLatin1(kSecureStoreDomain), static_cast<int>(QKeychain::NoBackendAvailable),
                            QStringLiteral("No secret store is available."));
    }
}

QCoro::Task<std::optional<QByteArray>> MemorySecureStore::read(QString service, QString account) {
    checkAvailable();
    auto it = items.constFind(service + u'\n' + account);
    if (it == items.constEnd()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemorySecureStore::write(QString service, QString account, QByteArray secret) {
    checkAvailable();
    items.insert(service + u'\n' + account, secret);
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString service, QString account) {
    checkAvailable();
    items.remove(service + u'\n' + account);
    co_return;
}

} // namespace pemmo
