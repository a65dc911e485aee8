#pragma once
// Shared by the workspace tests: a development service, a sign-in service signed in on it, and a
// web session host over temporary defaults and data folder.
#include <QNetworkAccessManager>
#include <memory>

#include "devservice/DevServiceTestHarness.h"
#include "foundation/Environment.h"
#include "platform/SecureStore.h"
#include "support/TestSupport.h"
#include "ui/ReadingPreferences.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
class AppearancePreferences;
class AuthService;
class WebSessionHost;
} // namespace pemmo

namespace pemmo::test {

class WorkspaceFixture {
public:
    // Signs in through the browser unless `signedIn` is false.
    explicit WorkspaceFixture(bool signedIn = true);
    ~WorkspaceFixture();

    dev::DevServiceTestHarness dev;
    TempDefaults defaults;
    TempDataRoot dataRoot;
    MemorySecureStore store;
    Environment environment;
    ViewEnvironment view;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<AppearancePreferences> appearance;
    std::unique_ptr<ReadingPreferences> reading;
    std::unique_ptr<WebSessionHost> host;
};

// A GET without following redirects: status, "Location" and "Set-Cookie".
struct Fetched {
    int status = 0;
    QByteArray location;
    QByteArray cookie;
};
Fetched fetchOnce(const QUrl& url);

} // namespace pemmo::test
