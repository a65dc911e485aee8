#include "ThreadTestSupport.h"

#include <QJsonDocument>

#include "devservice/modules/Auth.h"
#include "foundation/HTTPSession.h"

namespace pemmo::test {

ThreadHarness::ThreadHarness() {
    token = dev::AuthModule::of(dev.service())->issueAccessToken();
    Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
    api = std::make_unique<APIClient>(
        environment, HTTPSession::forService(),
        [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
        [this]() -> QCoro::Task<bool> {
            ++refreshes;
            co_return true;
        });
    recreateThread();
}

ThreadHarness::~ThreadHarness() {
    thread.reset();
}

void ThreadHarness::recreateThread() {
    thread.reset();
    thread = std::make_unique<OruThread>(*api, *defaults, clock);
}

bool ThreadHarness::ask(const QString& text, std::vector<OruAttachment> attachments, JSONObject extra, int historyLimit) {
    std::optional<QCoro::Task<void>> task =
        thread->send(text, std::move(attachments), std::move(extra), historyLimit, std::chrono::seconds(10));
    if (!task) return false;
    runTask(std::move(*task));
    return true;
}

QJsonObject ThreadHarness::streamBody(int n) {
    const std::optional<dev::Request> request =
        dev.waitForRequest(QStringLiteral("POST"), QString::fromLatin1(dev::ContextChatModule::kStreamPath), n);
    return request ? request->jsonObject() : QJsonObject();
}

QJsonObject oruEvent(const QString& type, QJsonObject fields) {
    fields.insert(QStringLiteral("type"), type);
    return fields;
}

} // namespace pemmo::test
