#include "VideoFixture.h"

#include <QUrl>

#include "foundation/APIClient.h"
#include "foundation/HTTPSession.h"

namespace pemmo::videofixture {

std::unique_ptr<APIClient> tokenClient(const QString& restBase, const QString& token) {
    Environment environment{QStringLiteral("development"), QUrl(restBase), QUrl(restBase), QUrl(restBase)};
    return std::make_unique<APIClient>(
        environment, HTTPSession::forService(),
        [token]() -> QCoro::Task<std::optional<QString>> {
            const std::optional<QString> copy = token; // co_return would move from a named value
            co_return copy;
        },
        []() -> QCoro::Task<bool> { co_return false; });
}

} // namespace pemmo::videofixture
