#pragma once
// A conversation thread talking to a development service on loopback, signed in, on a manual
// clock, with its defaults in a temporary file.
#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "assistant/OruThread.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/ContextChat.h"
#include "foundation/APIClient.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo::test {

class ThreadHarness {
public:
    ThreadHarness();
    ~ThreadHarness();

    dev::ContextChatModule& chat() { return *dev::ContextChatModule::of(dev.service()); }
    // A new thread on the same defaults (as at the next start of the application).
    void recreateThread();
    // Sends and waits for the end of the turn; false when nothing was sent.
    bool ask(const QString& text, std::vector<OruAttachment> attachments = {}, JSONObject extra = {},
             int historyLimit = 20);
    // The body of the n-th streaming request.
    QJsonObject streamBody(int n = 1);

    dev::DevServiceTestHarness dev;
    QString token;
    int refreshes = 0;
    TempDefaults defaults;
    ManualClock clock;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<OruThread> thread;
};

// One event frame of the stream.
QJsonObject oruEvent(const QString& type, QJsonObject fields = {});

} // namespace pemmo::test
