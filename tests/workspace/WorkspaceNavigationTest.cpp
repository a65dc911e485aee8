// The workspace's places and routes, the identity of a visited page, and the navigation model on
// temporary user defaults: what it keeps, stores, announces and forgets.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimeZone>

#include "support/TestSupport.h"
#include "workspace/WorkspaceDestination.h"
#include "workspace/WorkspaceNavigation.h"
#include "workspace/WorkspaceRoute.h"

namespace pemmo {
namespace {

using Recent = WorkspaceNavigation::Recent;
using std::nullopt;

QStringList navTitlesOf(const QList<WorkspaceDestination>& destinations) {
    QStringList titles;
    for (const WorkspaceDestination& destination : destinations) titles.append(destination.title);
    return titles;
}

QStringList navIdsOf(const QList<Recent>& recents) {
    QStringList ids;
    for (const Recent& recent : recents) ids.append(recent.id);
    return ids;
}

const QDateTime kNavVisit(QDate(2026, 3, 5), QTime(10, 0), QTimeZone::utc());

TEST(WorkspaceRoute, MatchesTheLongestPrefixBeforeASlash) {
    const std::vector<std::pair<const char*, const char*>> rows{
        {"/accounts", "/accounts"},
        {"/accounts/42", "/accounts"},
        {"/outreach-console/7", "/outreach-console"},
        {"/outreach/7", "/outreach"},
        {"/whiteboards", "/whiteboards"},
        {"/whiteboard/3", "/whiteboard"},
        {"/settings/profile", "/settings"},
        {"/admin-settings", "/admin-settings"},
        {"/leads-admin/7", "/leads-admin"},
        // No route: the fallback, also for other letter case and look-alike names.
        {"/", "/"},
        {"", "/"},
        {"/nowhere/page", "/"},
        {"/Accounts", "/"},
        {"/accountsx", "/"},
    };
    for (const auto& [path, prefix] : rows) {
        EXPECT_EQ(WorkspaceRoute::match(QString::fromUtf8(path)).prefix, QString::fromUtf8(prefix)) << path;
    }
    EXPECT_EQ(WorkspaceRoute::routes().size(), 47);
    EXPECT_EQ(WorkspaceRoute::match(QStringLiteral("/accounts/42")).record, QStringLiteral("Account"));
    const WorkspaceRoute fallback = WorkspaceRoute::match(QStringLiteral("/x"));
    EXPECT_EQ(fallback, WorkspaceRoute::fallback());
    EXPECT_EQ(fallback.section, QStringLiteral("Pemmo"));
    EXPECT_EQ(fallback.symbol, QStringLiteral("doc"));
    EXPECT_FALSE(fallback.record);
}

TEST(WorkspaceDestination, WhoSeesWhichPlaces) {
    struct Row {
        bool student;
        bool leads;
        QStringList titles;
        QList<int> groupSizes;
    };
    const std::vector<Row> rows{
        {false, false, {"Today", "Oru Pulse", "Accounts", "Contacts", "Outreach", "Messages", "Meetings", "Tasks"}, {2, 4, 2}},
        {false, true, {"Today", "Oru Pulse", "Accounts", "Contacts", "Leads", "Outreach", "Messages", "Meetings", "Tasks"}, {2, 5, 2}},
        // A student never sees Leads, and only a student sees the Library; group 1 is absent.
        {true, false, {"Today", "Meetings", "Tasks", "Library"}, {1, 3}},
        {true, true, {"Today", "Meetings", "Tasks", "Library"}, {1, 3}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(navTitlesOf(WorkspaceDestination::all(row.student, row.leads)), row.titles) << row.student << row.leads;
        QList<int> sizes;
        for (const auto& group : WorkspaceDestination::grouped(row.student, row.leads)) sizes.append(int(group.size()));
        EXPECT_EQ(sizes, row.groupSizes) << row.student << row.leads;
    }
}

TEST(WorkspaceDestination, SelectedRowForThePath) {
    const std::vector<std::tuple<const char*, const char*, bool>> rows{
        {"/accounts", "/accounts", true},
        {"/accounts", "/accounts/42", true},
        {"/accounts", "/accounts?x=1", true},
        {"/accounts", "/accounts/42?tab=notes", true},
        {"/accounts", "/accountsx", false},
        {"/accounts", "/account", false},
        {"/accounts", "/Accounts", false},
        {"/leads-inbox", "/leads-inbox", true},
        {"/leads-inbox", "/leads-admin", true},
        {"/leads-inbox", "/leads-admin/7", true},
        {"/leads-inbox", "/leads-administration", false},
        {"/dashboard", "/", false},
    };
    for (const auto& [id, path, selected] : rows) {
        EXPECT_EQ(WorkspaceDestination::isSelected(QString::fromUtf8(id), QString::fromUtf8(path)), selected) << id << " " << path;
    }
}

TEST(WorkspacePageIdentity, NormalizedPaths) {
    const std::vector<std::pair<QString, std::optional<QString>>> rows{
        {"/accounts/42/?tab=notes&id=7#top", QStringLiteral("/accounts/42?id=7")},
        {"/accounts/", QStringLiteral("/accounts")},
        {"/reports/q3?id=9&c=2&view=grid", QStringLiteral("/reports/q3?c=2&id=9")},
        // Values that hold delimiters stay one value.
        {"/tickets/1?id=a%26b", QStringLiteral("/tickets/1?id=a%26b")},
        {"/", nullopt},
        {"//evil.example/x", nullopt},
        {"accounts/42", nullopt},
        {"", nullopt},
        {"/a b", nullopt},
        {"/mac/dialer", nullopt},
        {"/macros", nullopt},
        {"/sso/complete?code=1", nullopt},
        {"/complete-profile", nullopt},
    };
    for (const auto& [path, expected] : rows) EXPECT_EQ(WorkspaceNavigation::normalizedPath(path), expected) << path.toStdString();
}

TEST(WorkspacePageIdentity, RecordsOfPages) {
    struct Row {
        QString path;
        QString title;
        std::optional<QString> heading;
        std::optional<QString> id;
        std::optional<QString> shortTitle = nullopt;
        std::optional<QString> record = nullopt;
        QString section = QString();
    };
    const std::vector<Row> rows{
        {"/accounts/42", "Acme Corp | Pemmo", nullopt, "/accounts/42", "Acme Corp", "Account", "Accounts"},
        {"/calls", "Calls | Pemmo", nullopt, "/calls", nullopt, nullopt, "Calls"},
        {"/accounts", "Accounts", nullopt, nullopt},
        {"/accounts/?embedded=mac", "", nullopt, nullopt},
        {"/dashboard?id=5", "", nullopt, "/dashboard?id=5", nullopt, nullopt, "Today"},
        {"/reports/q3?id=9&c=2&view=grid", "", nullopt, "/reports/q3?c=2&id=9", nullopt, "Report", "Reports"},
        // Query names are exact; empty values and hand-over values never count.
        {"/accounts/42?ID=1&id=&embedded=mac&code=x&return_to=y", "", nullopt, "/accounts/42", nullopt, "Account", "Accounts"},
        {"/accounts/42?tab=a", "", nullopt, "/accounts/42", nullopt, "Account", "Accounts"},
        {"/accounts/42?id=1", "", nullopt, "/accounts/42?id=1", nullopt, "Account", "Accounts"},
        // No route: recorded under the product, without a title unless it carries record items.
        {"/foo/bar", "Foo", nullopt, "/foo/bar", nullopt, nullopt, "Pemmo"},
        {"/foo/bar?id=3", "Foo", nullopt, "/foo/bar?id=3", "Foo", nullopt, "Pemmo"},
        // The section's own name falls back to the heading.
        {"/accounts/42", "Accounts | Pemmo", "Acme", "/accounts/42", "Acme", "Account", "Accounts"},
        {"/accounts/42", "Account", "  ", "/accounts/42", nullopt, "Account", "Accounts"},
        {"/", "Home", nullopt, nullopt},
        {"/sso/complete", "x", nullopt, nullopt},
    };
    for (const Row& row : rows) {
        const std::optional<Recent> recent = WorkspaceNavigation::makeRecent(row.path, row.title, row.heading, kNavVisit);
        const std::string label = row.path.toStdString();
        ASSERT_EQ(recent.has_value(), row.id.has_value()) << label;
        if (!recent) continue;
        EXPECT_EQ(recent->id, *row.id) << label;
        EXPECT_EQ(recent->path, row.path) << label;
        EXPECT_EQ(recent->title, row.shortTitle) << label;
        EXPECT_EQ(recent->record, row.record) << label;
        EXPECT_EQ(recent->section, row.section) << label;
        EXPECT_EQ(recent->visitedAt, kNavVisit) << label;
    }
    EXPECT_EQ(WorkspaceNavigation::makeRecent(QStringLiteral("/foo/bar"), QString(), nullopt, kNavVisit)->symbol, QStringLiteral("doc"));
}

TEST(WorkspacePageIdentity, ShortTitles) {
    const WorkspaceRoute accounts = WorkspaceRoute::match(QStringLiteral("/accounts"));
    const std::vector<std::tuple<QString, std::optional<QString>, std::optional<QString>>> rows{
        {"Acme - Pemmo", nullopt, QStringLiteral("Acme")},
        {"Acme \u00B7 Pemmo", nullopt, QStringLiteral("Acme")},
        {"Acme \u2014 Pemmo", nullopt, QStringLiteral("Acme")},
        {"  Acme\n", nullopt, QStringLiteral("Acme")},
        {"PEMMO", QStringLiteral("x"), nullopt},
        {"accounts", QStringLiteral("ACCOUNT"), nullopt},
        {"A", QStringLiteral("Acme"), QStringLiteral("Acme")},
        {"   ", nullopt, nullopt},
    };
    for (const auto& [title, heading, expected] : rows) {
        EXPECT_EQ(WorkspaceNavigation::cleanTitle(title, heading, accounts), expected) << title.toStdString();
    }
    // 80 characters as people count them, after the suffix is gone; never half a character.
    const QString longTitle = QString(200, QLatin1Char('x')) + QStringLiteral(" | Pemmo");
    EXPECT_EQ(WorkspaceNavigation::cleanTitle(longTitle, nullopt, accounts), QString(80, QLatin1Char('x')));
    QString emoji;
    for (int i = 0; i < 81; ++i) emoji += QStringLiteral("\U0001F600");
    EXPECT_EQ(WorkspaceNavigation::cleanTitle(emoji, nullopt, accounts)->size(), 160);
    QString combining;
    for (int i = 0; i < 81; ++i) combining += QStringLiteral("e\u0301");
    EXPECT_EQ(WorkspaceNavigation::cleanTitle(combining, nullopt, accounts)->size(), 160);
}

TEST(WorkspacePageIdentity, WindowTitleAndSubtitle) {
    const std::vector<std::tuple<QString, QString, std::optional<QString>, QString, QString>> rows{
        {"/accounts/42", "Acme Corp | Pemmo", nullopt, "Acme Corp", "Accounts"},
        {"/accounts", "Accounts | Pemmo", nullopt, "Accounts", ""},
        {"/", "", nullopt, "Pemmo", ""},
        {"/nowhere", "", nullopt, "Pemmo", ""},
        {"/mac/dialer", "Dialer", nullopt, "Pemmo", ""},
    };
    for (const auto& [path, title, record, windowTitle, subtitle] : rows) {
        EXPECT_EQ(WorkspaceNavigation::windowTitle(path, title, nullopt, record), windowTitle) << path.toStdString();
        EXPECT_EQ(WorkspaceNavigation::windowSubtitle(path, title, nullopt, record), subtitle) << path.toStdString();
    }
    // A record path stands for the page; one that is no path is ignored.
    EXPECT_EQ(WorkspaceNavigation::windowTitle(QStringLiteral("/chat"), QStringLiteral("Deal"), nullopt, QStringLiteral("/tickets/9")),
              QStringLiteral("Deal"));
    EXPECT_EQ(WorkspaceNavigation::windowSubtitle(QStringLiteral("/chat"), QStringLiteral("Deal"), nullopt, QStringLiteral("/tickets/9")),
              QStringLiteral("Tickets"));
    EXPECT_EQ(WorkspaceNavigation::windowTitle(QStringLiteral("/chat"), QStringLiteral("Deal"), nullopt, QStringLiteral("tickets/9")),
              QStringLiteral("Messages"));
}

// ---- The model.

class WorkspaceNavigationModel : public ::testing::Test {
protected:
    test::TempDefaults defaults;
    static QString recentsKey(const QString& scope) { return QStringLiteral("pemmo.workspace.recents.") + scope; }
    static QString lastPathKey(const QString& scope) { return QStringLiteral("pemmo.workspace.lastPath.") + scope; }
    static void visit(WorkspaceNavigation& model, const QString& path, const QString& title = QString(),
                      QDateTime at = kNavVisit, std::optional<QString> record = nullopt) {
        model.record(path, title, nullopt, record, at);
    }
};

TEST_F(WorkspaceNavigationModel, KeepsSixMostRecentAndMovesARevisitForward) {
    WorkspaceNavigation model(*defaults);
    model.loadRecents(QStringLiteral("u1.w1"));
    for (int i = 1; i <= 7; ++i) visit(model, QStringLiteral("/accounts/%1").arg(i), QString(), kNavVisit.addSecs(i));
    EXPECT_EQ(navIdsOf(model.recents()), (QStringList{"/accounts/7", "/accounts/6", "/accounts/5", "/accounts/4", "/accounts/3", "/accounts/2"}));

    visit(model, QStringLiteral("/accounts/3"), QStringLiteral("Acme | Pemmo"), kNavVisit.addSecs(100));
    EXPECT_EQ(navIdsOf(model.recents()).first(), QStringLiteral("/accounts/3"));
    EXPECT_EQ(model.recents().size(), 6);
    // An empty title keeps the one known; a newer title replaces it; the path and time follow the
    // visit; the first section stays.
    visit(model, QStringLiteral("/accounts/3?tab=notes"), QString(), kNavVisit.addSecs(200));
    Recent first = model.recents().first();
    EXPECT_EQ(first.title, QStringLiteral("Acme"));
    EXPECT_EQ(first.path, QStringLiteral("/accounts/3?tab=notes"));
    EXPECT_EQ(first.visitedAt, kNavVisit.addSecs(200));
    EXPECT_EQ(first.section, QStringLiteral("Accounts"));
    visit(model, QStringLiteral("/accounts/3"), QStringLiteral("Acme Corp"), kNavVisit.addSecs(300));
    EXPECT_EQ(model.recents().first().title, QStringLiteral("Acme Corp"));

    // Pages never recorded change the path and not the list.
    const QList<Recent> before = model.recents();
    for (const char* path : {"/dashboard", "/", "/sso/complete", "/tasks"}) {
        visit(model, QString::fromUtf8(path));
        EXPECT_EQ(model.path(), QString::fromUtf8(path));
        EXPECT_EQ(model.recents(), before) << path;
    }
    // Stored after a short pause.
    EXPECT_TRUE(test::waitUntil([&] { return defaults->string(lastPathKey(QStringLiteral("u1.w1"))) == QStringLiteral("/tasks"); }));
}

TEST_F(WorkspaceNavigationModel, APageReportingItselfOverAndOverIsRecordedOnceAndStoredOnce) {
    WorkspaceNavigation model(*defaults);
    model.loadRecents(QStringLiteral("flood"));
    int changes = 0;
    int writes = 0;
    QObject::connect(&model, &WorkspaceNavigation::changed, [&] { ++changes; });
    QObject::connect(defaults.get(), &UserDefaults::valueChanged, [&] { ++writes; });
    for (int i = 0; i < 5000; ++i) visit(model, QStringLiteral("/accounts/1"), QStringLiteral("Acme"), kNavVisit.addSecs(i));
    EXPECT_EQ(changes, 2); // the move, then the list
    EXPECT_EQ(model.recents().first().visitedAt, kNavVisit);
    EXPECT_EQ(writes, 0); // not yet: on the debounce
    ASSERT_TRUE(test::waitUntil([&] { return defaults->contains(recentsKey(QStringLiteral("flood"))); }));
    EXPECT_EQ(writes, 2); // the list and the last path, once each
    // Moving between two pages stores once per pause too; a new title is news.
    for (int i = 0; i < 200; ++i) visit(model, i % 2 ? QStringLiteral("/accounts/1") : QStringLiteral("/accounts/2"), QStringLiteral("A"));
    visit(model, QStringLiteral("/accounts/1"), QStringLiteral("Acme Corp"));
    EXPECT_EQ(model.recents().first().title, QStringLiteral("Acme Corp"));
    model.flushStored();
    EXPECT_EQ(writes, 4);
}

TEST_F(WorkspaceNavigationModel, StoredFormAndUnreadableData) {
    WorkspaceNavigation model(*defaults);
    model.loadRecents(QStringLiteral("s"));
    visit(model, QStringLiteral("/accounts/42?tab=x#y"), QStringLiteral("Acme"), QDateTime(QDate(2001, 1, 1), QTime(0, 1, 30, 500), QTimeZone::utc()));
    visit(model, QStringLiteral("/calls"));
    model.flushStored();
    const QJsonArray stored = QJsonDocument::fromJson(*defaults->data(recentsKey(QStringLiteral("s")))).array();
    ASSERT_EQ(stored.size(), 2);
    const QJsonObject calls = stored.at(0).toObject();
    EXPECT_FALSE(calls.contains(QStringLiteral("title")));
    EXPECT_FALSE(calls.contains(QStringLiteral("record")));
    const QJsonObject account = stored.at(1).toObject();
    EXPECT_EQ(account.value(QStringLiteral("id")).toString(), QStringLiteral("/accounts/42"));
    EXPECT_EQ(account.value(QStringLiteral("path")).toString(), QStringLiteral("/accounts/42?tab=x#y"));
    EXPECT_EQ(account.value(QStringLiteral("title")).toString(), QStringLiteral("Acme"));
    EXPECT_EQ(account.value(QStringLiteral("record")).toString(), QStringLiteral("Account"));
    EXPECT_EQ(account.value(QStringLiteral("symbol")).toString(), QStringLiteral("building.2"));
    EXPECT_DOUBLE_EQ(account.value(QStringLiteral("visitedAt")).toDouble(), 90.5);
    EXPECT_EQ(defaults->string(lastPathKey(QStringLiteral("s"))), QStringLiteral("/calls"));

    // A second model reads the same list back.
    WorkspaceNavigation reader(*defaults);
    reader.loadRecents(QStringLiteral("s"));
    EXPECT_EQ(reader.recents(), model.recents());

    // Unreadable data is an empty list and stays stored until the next store.
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray(R"([{"id":"/x"}])"), QByteArray(R"({"id":"/x"})")}) {
        defaults->set(recentsKey(QStringLiteral("bad")), bad);
        WorkspaceNavigation fresh(*defaults);
        fresh.loadRecents(QStringLiteral("bad"));
        EXPECT_TRUE(fresh.recents().isEmpty()) << bad.constData();
        EXPECT_EQ(defaults->data(recentsKey(QStringLiteral("bad"))), bad);
    }
}

TEST_F(WorkspaceNavigationModel, WithoutAScopeNothingIsStored) {
    WorkspaceNavigation model(*defaults);
    int announced = 0;
    QObject::connect(&WorkspaceHistory::instance(), &WorkspaceHistory::didChange, &model, [&] { ++announced; });
    visit(model, QStringLiteral("/accounts/42"));
    EXPECT_EQ(model.recents().size(), 1);
    EXPECT_TRUE(defaults->keys().isEmpty());
    EXPECT_EQ(announced, 0);

    // Loading the same scope twice keeps the list in memory; another scope and back re-reads it.
    model.loadRecents(QStringLiteral("a"));
    visit(model, QStringLiteral("/accounts/1"));
    model.flushStored();
    defaults->set(recentsKey(QStringLiteral("a")), QByteArray("[]"));
    model.loadRecents(QStringLiteral("a"));
    EXPECT_EQ(model.recents().size(), 1);
    model.loadRecents(QStringLiteral("b"));
    model.loadRecents(QStringLiteral("a"));
    EXPECT_TRUE(model.recents().isEmpty());
}

TEST_F(WorkspaceNavigationModel, WindowsOfOneScopeStayInStep) {
    test::TempDefaults otherDefaults;
    WorkspaceNavigation primary(*defaults), secondary(*defaults), otherScope(*defaults), otherStore(*otherDefaults);
    primary.loadRecents(QStringLiteral("u.w"));
    secondary.loadRecents(QStringLiteral("u.w"));
    otherScope.loadRecents(QStringLiteral("u.personal"));
    otherStore.loadRecents(QStringLiteral("u.w"));

    visit(primary, QStringLiteral("/accounts/1"));
    visit(primary, QStringLiteral("/accounts/2"));
    EXPECT_EQ(navIdsOf(secondary.recents()), (QStringList{"/accounts/2", "/accounts/1"}));
    EXPECT_TRUE(otherScope.recents().isEmpty());
    EXPECT_TRUE(otherStore.recents().isEmpty());

    secondary.removeRecent(QStringLiteral("/accounts/2"));
    EXPECT_EQ(navIdsOf(primary.recents()), QStringList{"/accounts/1"});
    secondary.storeRecents({});
    EXPECT_TRUE(primary.recents().isEmpty());
    // Clearing stores an empty array.
    secondary.flushStored();
    EXPECT_EQ(QJsonDocument::fromJson(*defaults->data(recentsKey(QStringLiteral("u.w")))).array().size(), 0);
    EXPECT_TRUE(defaults->contains(recentsKey(QStringLiteral("u.w"))));
}

TEST_F(WorkspaceNavigationModel, ResetForgetsTheScopeAndAdoptCopiesIt) {
    WorkspaceNavigation primary(*defaults), secondary(*defaults);
    primary.loadRecents(QStringLiteral("u.w"));
    primary.setStudent(true);
    primary.setLeadsVisible(true);
    primary.setInMeet(true);
    primary.setWorkspaceName(QStringLiteral("Acme"));
    primary.setAccountName(QStringLiteral("a@acme.test"));
    primary.setLinkBase(QUrl(QStringLiteral("https://app.pemmo.test")));
    visit(primary, QStringLiteral("/accounts/1"));

    secondary.adopt(primary);
    EXPECT_EQ(secondary.scope(), QStringLiteral("u.w"));
    EXPECT_EQ(secondary.recents(), primary.recents());
    EXPECT_TRUE(secondary.student() && secondary.leadsVisible() && secondary.inMeet());
    EXPECT_EQ(secondary.workspaceName(), QStringLiteral("Acme"));
    EXPECT_EQ(secondary.accountName(), QStringLiteral("a@acme.test"));
    EXPECT_EQ(secondary.linkBase(), primary.linkBase());
    EXPECT_EQ(secondary.path(), QStringLiteral("/dashboard"));

    primary.reset();
    EXPECT_FALSE(defaults->contains(recentsKey(QStringLiteral("u.w"))));
    EXPECT_FALSE(defaults->contains(lastPathKey(QStringLiteral("u.w"))));
    EXPECT_TRUE(secondary.recents().isEmpty());
    EXPECT_FALSE(primary.scope());
    EXPECT_TRUE(primary.recents().isEmpty());
    EXPECT_FALSE(primary.inMeet() || primary.leadsVisible() || primary.currentRecord());
    EXPECT_TRUE(primary.workspaceName().isEmpty() && primary.accountName().isEmpty());
    // What belongs to the window stays.
    EXPECT_TRUE(primary.student());
    EXPECT_EQ(primary.path(), QStringLiteral("/accounts/1"));
    EXPECT_TRUE(primary.linkBase());
}

TEST_F(WorkspaceNavigationModel, CurrentPageLinks) {
    WorkspaceNavigation model(*defaults);
    const std::vector<std::pair<const char*, const char*>> current{
        {"/accounts/42?tab=notes#activity", "/accounts/42#activity"},
        {"/tasks", "/tasks"},
        {"/", "/dashboard"},
        {"/mac/meet", "/dashboard"},
    };
    for (const auto& [path, expected] : current) {
        visit(model, QString::fromUtf8(path));
        EXPECT_EQ(model.currentLinkPath(), QString::fromUtf8(expected)) << path;
    }
    // The record path the page reports wins over its path, and marks the current recent.
    visit(model, QStringLiteral("/chat"), QString(), kNavVisit, QStringLiteral("/tickets/9"));
    EXPECT_EQ(model.currentLinkPath(), QStringLiteral("/tickets/9"));
    EXPECT_TRUE(model.isCurrent(*WorkspaceNavigation::makeRecent(QStringLiteral("/tickets/9?tab=x"), QString(), nullopt, kNavVisit)));
    EXPECT_FALSE(model.isCurrent(*WorkspaceNavigation::makeRecent(QStringLiteral("/tickets/8"), QString(), nullopt, kNavVisit)));

    EXPECT_FALSE(model.link(QStringLiteral("/accounts/42")));
    model.setLinkBase(QUrl(QStringLiteral("https://app.pemmo.test:8443/base?q=1#f")));
    EXPECT_EQ(model.link(QStringLiteral("/accounts/42?embedded=mac&tab=notes&code=c&return_to=r#x")),
              QUrl(QStringLiteral("https://app.pemmo.test:8443/accounts/42?tab=notes#x")));
    EXPECT_EQ(model.link(QStringLiteral("/tasks")), QUrl(QStringLiteral("https://app.pemmo.test:8443/tasks")));
    for (const char* path : {"//evil.example/x", "tasks", "https://evil.example/x", "/a b"}) {
        EXPECT_FALSE(model.link(QString::fromUtf8(path))) << path;
    }
}

} // namespace
} // namespace pemmo
