// The web session host without the engine: the hand-over address, the development service's
// hand-over page, and session generations on disk.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <unistd.h>
#include <QUrlQuery>

#include "WorkspaceTestSupport.h"
#include "devservice/modules/Auth.h"
#include "foundation/AuthService.h"
#include "workspace/WebSessionHost.h"

namespace pemmo::test {
namespace {

TEST(WebSessionHost, LoadSignsInThroughTheHandOver) {
    WorkspaceFixture f;
    const auto url = runTask(f.host->load(QStringLiteral("/mac/dialer"),
                                          {{QStringLiteral("embedded"), QStringLiteral("mac")}, {QStringLiteral("x"), QStringLiteral("a b&c=%")}}));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), f.environment.appBase.scheme());
    EXPECT_EQ(url->authority(), f.environment.appBase.authority());
    EXPECT_EQ(url->path(), QStringLiteral("/sso/complete"));
    const auto items = QUrlQuery(*url).queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].first, QStringLiteral("code"));
    EXPECT_FALSE(items[0].second.isEmpty());
    EXPECT_EQ(items[1], std::make_pair(QStringLiteral("return_to"), QStringLiteral("/mac/dialer?embedded=mac&x=a%20b%26c%3D%25")));

    // Every load asks for its own code; without items the return address is the bare path.
    const auto bare = runTask(f.host->load(QStringLiteral("/dashboard")));
    EXPECT_EQ(QUrlQuery(*bare).queryItemValue(QStringLiteral("return_to"), QUrl::FullyDecoded), QStringLiteral("/dashboard"));
    EXPECT_NE(QUrlQuery(*bare).queryItemValue(QStringLiteral("code")), items[0].second);
    EXPECT_EQ(dev::AuthModule::of(*f.dev)->webviewCodesIssued(), 2);

    EXPECT_EQ(runTask(f.host->load(QStringLiteral("dashboard"))), std::nullopt);
}

TEST(WebSessionHost, LoadOpensTheDirectPageWithoutACode) {
    WorkspaceFixture f(false); // signed out: no code to be had
    const auto url = runTask(f.host->load(QStringLiteral("/dashboard")));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toString(), f.environment.appBase.toString() + QStringLiteral("/dashboard"));
    const auto withQuery = runTask(f.host->load(QStringLiteral("/calendar"), {{QStringLiteral("embedded"), QStringLiteral("mac")}}));
    EXPECT_EQ(withQuery->toString(QUrl::FullyEncoded), f.environment.appBase.toString() + QStringLiteral("/calendar?embedded=mac"));
}

TEST(WebSessionHost, HandOverPageTakesEachFreshCodeOnce) {
    WorkspaceFixture f(false);
    auto& auth = *dev::AuthModule::of(*f.dev);
    const auto complete = [&](const QString& code, const QString& returnTo) {
        QUrl url = f.dev.webUrl(QStringLiteral("/sso/complete"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("code"), code);
        query.addQueryItem(QStringLiteral("return_to"), QString::fromLatin1(QUrl::toPercentEncoding(returnTo)));
        url.setQuery(query);
        return fetchOnce(url);
    };
    const QString code = auth.issueWebviewCode();
    const Fetched first = complete(code, QStringLiteral("/dashboard?embedded=mac"));
    EXPECT_EQ(first.status, 302);
    EXPECT_EQ(first.location, QByteArray("/dashboard?embedded=mac"));
    EXPECT_TRUE(first.cookie.startsWith("pemmo_web="));
    EXPECT_TRUE(first.cookie.contains("HttpOnly"));
    EXPECT_TRUE(first.cookie.contains("SameSite=Lax"));
    EXPECT_EQ(complete(code, QStringLiteral("/dashboard")).status, 401); // spent
    EXPECT_EQ(complete(QStringLiteral("made-up"), QStringLiteral("/")).status, 401);
    // Only a path on this site: anything else returns to "/".
    for (const char* away : {"//evil.test/x", "/\\evil.test", "https://evil.test/", "dashboard", ""}) {
        const Fetched fetched = complete(auth.issueWebviewCode(), QString::fromLatin1(away));
        EXPECT_EQ(fetched.status, 302) << away;
        EXPECT_EQ(fetched.location, QByteArray("/")) << away;
    }
}

TEST(WebSessionHost, GenerationsOnDisk) {
    WorkspaceFixture f;
    // What a crash left: the newest folder is the session, older ones go at start.
    f.host.reset();
    for (const char* name : {"1", "3", "2"}) {
        QDir().mkpath(f.dataRoot.path() + QStringLiteral("/web/") + QLatin1String(name) + QStringLiteral("/x"));
        QDir().mkpath(f.dataRoot.path() + QStringLiteral("/cache/web/") + QLatin1String(name) + QStringLiteral("/x"));
    }
    // An earlier version's cache, inside the session's folder.
    QDir().mkpath(f.dataRoot.path() + QStringLiteral("/web/3/cache/Cache"));
    f.host = std::make_unique<WebSessionHost>(*f.auth, f.environment, *f.appearance, *f.reading, f.view);
    EXPECT_EQ(f.host->sessionGeneration(), 3);
    EXPECT_EQ(QDir(f.dataRoot.path() + QStringLiteral("/web")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("3")});
    EXPECT_EQ(QDir(f.dataRoot.path() + QStringLiteral("/cache/web")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("3")});
    EXPECT_EQ(QDir(f.host->storagePath(3)).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("x")});
    EXPECT_EQ(f.host->cachePath(3), f.dataRoot.path() + QStringLiteral("/cache/web/3"));

    // A wipe before any page: no engine starts, the old session's folder goes at once.
    f.host->resetSession();
    f.host->resetSession();
    EXPECT_EQ(f.host->sessionGeneration(), 5);
    EXPECT_FALSE(QDir(f.host->storagePath(3)).exists());
    EXPECT_FALSE(QDir(f.host->cachePath(3)).exists());
    EXPECT_TRUE(f.host->isResetting());
    ASSERT_TRUE(runTask(f.host->load(QStringLiteral("/dashboard"))));
    EXPECT_FALSE(f.host->isResetting());
    EXPECT_FALSE(f.host->hasEngine());
}

// The web helper's former data folder goes at start when it holds only the engine's files, and
// stays when anything else is in it or it is not a plain folder of this user's.
TEST(WebSessionHost, FormerHelperFolder) {
    WorkspaceFixture f;
    f.host.reset();
    const QString former = f.dataRoot.path() + QStringLiteral("/pemmo-webhost");
    QTemporaryDir elsewhere;
    const auto engineFiles = [](const QString& folder) {
        QDir().mkpath(folder + QStringLiteral("/QtWebEngine/Default/Local Storage"));
        QFile file(folder + QStringLiteral("/QtWebEngine/Default/Cookies"));
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    };
    struct Case {
        const char* name;
        std::function<bool()> make;
        bool removed;
    };
    const Case cases[] = {
        {"only the engine's files", [&] { return engineFiles(former); }, true},
        {"an empty engine folder", [&] { return QDir().mkpath(former + QStringLiteral("/QtWebEngine")); }, true},
        {"a file of someone else's beside them", [&] {
             QFile other(former + QStringLiteral("/.notes"));
             return engineFiles(former) && other.open(QIODevice::WriteOnly);
         }, false},
        {"a link to another folder", [&] {
             return engineFiles(elsewhere.path()) && QFile::link(elsewhere.path(), former);
         }, false},
        {"the engine folder a link", [&] {
             return engineFiles(elsewhere.path()) && QDir().mkpath(former) &&
                    QFile::link(elsewhere.path() + QStringLiteral("/QtWebEngine"), former + QStringLiteral("/QtWebEngine"));
         }, false},
        {"another user's folder", [&] {
             // Only root can hand a folder to another user; elsewhere the case says nothing.
             return engineFiles(former) && (::getuid() != 0 || ::chown(QFile::encodeName(former).constData(), 65534, 65534) == 0);
         }, ::getuid() != 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        f.host = std::make_unique<WebSessionHost>(*f.auth, f.environment, *f.appearance, *f.reading, f.view);
        EXPECT_EQ(!QFileInfo::exists(former) && !QFileInfo(former).isSymLink(), c.removed);
        // What a link pointed at is never touched.
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty() || QFileInfo::exists(elsewhere.path() + QStringLiteral("/QtWebEngine/Default/Cookies")));
        f.host.reset();
        if (QFileInfo(former).isSymLink()) QFile::remove(former);
        else QDir(former).removeRecursively();
    }
}

} // namespace
} // namespace pemmo::test
