// Language preferences: the code tables and matching, the preferences the account settings give,
// and the service that caches them and refreshes them from the development service.
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "foundation/APIClient.h"
#include "foundation/L10n.h"
#include "foundation/LanguageService.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

using namespace pemmo;
using namespace std::chrono_literals;

namespace {

using Code = std::optional<QString>;
const Code none;
QString s(const char* text) { return QString::fromUtf8(text); }

LanguagePreferences prefs(const char* ui, const char* spoken, const char* response = nullptr) {
    return {s(ui), s(spoken), response ? Code(s(response)) : none};
}

JSONValue json(const char* text) { return *parseJSON(QByteArray(text)); }

TEST(PemmoLanguages, SpokenCodeMatchesExactlyThenByBaseLanguage) {
    const std::pair<Code, Code> cases[] = {
        {s("en-gb"), s("en-GB")}, {s("EN_gb"), s("en-GB")}, {s(" en \n"), s("en-US")},
        {s("es"), s("es-US")},    {s("es-MX"), s("es-US")},  {s("es_ES"), s("es-ES")},
        {s("pt"), s("pt-BR")},    {s("fr-CA"), s("fr-FR")},  {s("it"), s("it-IT")},
        {s("ja"), none},          {s("xx-US"), none},        {s(""), none},
        {s(" \t"), none},         {none, none},              {s("-"), none},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(PemmoLanguages::spokenCode(input), expected) << input.value_or(s("<none>")).toStdString();
}

TEST(PemmoLanguages, NormalizedCodePrefersTheTranscriptTable) {
    const std::pair<Code, Code> cases[] = {
        {s("ja_jp"), s("ja-JP")}, {s("fr-ca"), s("fr-CA")}, {s("it_IT"), s("it-IT")},
        {s("en-au"), s("en-AU")}, {s("ja"), none},           {s("fr"), s("fr-FR")},
        {s("es-mx"), s("es-US")}, {s("  "), none},           {none, none},
        {s("xx"), none},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(LanguageService::normalizeCode(input), expected) << input.value_or(s("<none>")).toStdString();
}

TEST(PemmoLanguages, LabelsSearchTranscriptThenSpokenThenInterface) {
    EXPECT_EQ(PemmoLanguages::label(s("pt-BR")), s("Português (BR)"));
    EXPECT_EQ(PemmoLanguages::label(s("it")), s("Italiano"));
    EXPECT_EQ(PemmoLanguages::label(s("en-GB")), s("English (UK)"));
    EXPECT_EQ(PemmoLanguages::label(s("xx")), s("xx"));
    EXPECT_EQ(PemmoLanguages::label(s("pt-br")), s("pt-br")); // exact codes only
    EXPECT_EQ(PemmoLanguages::interface().size(), 6);
    EXPECT_EQ(PemmoLanguages::spoken().size(), 8);
    EXPECT_EQ(PemmoLanguages::transcript().size(), 14);
}

TEST(LanguagePreferences, FromAccountSettings) {
    struct Case {
        const char* settings;
        Code fallback;
        QStringList preferred;
        LanguagePreferences expected;
    };
    const QStringList english{s("en-US")};
    const Case cases[] = {
        {R"({"ui_language":"it"})", none, english, prefs("it", "it-IT")},
        {R"({"language":"en-US"})", s("de-DE"), english, prefs("de", "de-DE")},
        {R"({"language":"en"})", s("fr_CA"), english, prefs("fr", "fr-FR")},
        {R"({"language":""})", none, {s("es-MX")}, prefs("es", "es-US")},
        {R"({"language":"pt_BR","spoken_language":"es-mx","response_language":"EN_gb"})", none, english,
         prefs("pt", "es-US", "en-GB")},
        // An interface language the application lacks falls through to the next source.
        {R"({"ui_language":"ja","language":"de"})", none, english, prefs("de", "de-DE")},
        {R"({"ui_language":"ja"})", s("it-IT"), english, prefs("it", "it-IT")},
        {R"({"ui_language":"ja"})", none, {s("ja-JP"), s("fr-FR")}, prefs("fr", "fr-FR")},
        {R"({"ui_language":"ja"})", none, {s("ja-JP")}, prefs("en", "en-US")},
        // Values that are not texts are not read.
        {R"({"ui_language":7,"spoken_language":["de"],"response_language":null})", none, english, prefs("en", "en-US")},
        {R"({"spoken_language":"xx","response_language":"zz"})", s("de"), english, prefs("de", "de-DE")},
        // Not an object: only the fallback and the preferred languages count.
        {R"(["it"])", s("es"), english, prefs("es", "es-US")},
        {"null", none, {s("pt-PT")}, prefs("pt", "pt-BR")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguagePreferences::fromSettings(json(c.settings), c.fallback, c.preferred), c.expected)
            << c.settings;
}

TEST(LanguagePreferences, StoredForm) {
    const LanguagePreferences withResponse = prefs("it", "it-IT", "en-GB");
    EXPECT_EQ(LanguagePreferences::fromStored(withResponse.toStored()), withResponse);
    const LanguagePreferences without = prefs("de", "de-DE");
    EXPECT_FALSE(without.toStored().contains("responsePreference"));
    EXPECT_EQ(LanguagePreferences::fromStored(without.toStored()), without);

    EXPECT_EQ(LanguagePreferences::fromStored(R"({"uiLanguage":"fr","spokenLanguage":"fr-FR","responsePreference":null,"x":1})"),
              prefs("fr", "fr-FR"));
    EXPECT_FALSE(LanguagePreferences::fromStored(R"({"uiLanguage":"fr"})"));
    EXPECT_FALSE(LanguagePreferences::fromStored(R"({"uiLanguage":"fr","spokenLanguage":3})"));
    EXPECT_FALSE(LanguagePreferences::fromStored("not json"));
    EXPECT_FALSE(LanguagePreferences::fromStored(""));
}

class LanguageServiceTest : public ::testing::Test {
protected:
    dev::DevServiceTestHarness dev;
    test::TempDefaults defaults;
    test::ManualClock clock;
    QStringList preferred{s("de-DE"), s("en-US")};
    std::unique_ptr<APIClient> api;

    QString token;

    LanguageServiceTest() {
        token = dev::AuthModule::of(dev.service())->issueAccessToken();
        Environment environment{s("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        api = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            // QCoro's return_value moves from an lvalue of another type: hand it a copy.
            [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
            []() -> QCoro::Task<bool> { co_return false; });
    }
    ~LanguageServiceTest() override { L10n::setLanguage(QStringLiteral("en")); }

    std::unique_ptr<LanguageService> make(bool withApi = true) {
        return std::make_unique<LanguageService>(withApi ? api.get() : nullptr, *defaults, clock,
                                                 [this] { return preferred; });
    }
    void setUserSettings(const QJsonObject& settings) { dev->state().setValue({s("user_settings")}, settings); }
    void setWorkspaceLocale(const QString& id, const QString& locale) {
        dev->state().setValue({s("workspaces"), id, s("settings")}, QJsonObject{{s("locale"), locale}});
    }
    std::optional<LanguagePreferences> stored() {
        const auto bytes = defaults->data(s(LanguageService::kPreferencesKey));
        return bytes ? LanguagePreferences::fromStored(*bytes) : std::nullopt;
    }
    int settingsRequests() { return dev->requestCount(s("GET"), s("/users/settings")); }
};

TEST_F(LanguageServiceTest, StartsFromTheStoredPreferencesOrTheDefaults) {
    auto service = make();
    EXPECT_EQ(service->preferences(), prefs("de", "de-DE"));
    EXPECT_EQ(L10n::language(), s("de"));
    EXPECT_FALSE(service->transcriptOverride());
    EXPECT_EQ(defaults->string(s(LanguageService::kTranscriptOverrideKey)), s(""));
    EXPECT_FALSE(service->lastRefreshed());
    service.reset();

    defaults->set(s(LanguageService::kPreferencesKey), prefs("it", "en-GB", "fr-FR").toStored());
    EXPECT_EQ(make()->preferences(), prefs("it", "en-GB", "fr-FR"));
    EXPECT_EQ(L10n::language(), s("it"));

    // Bytes that do not decode are left in place; the defaults serve.
    defaults->set(s(LanguageService::kPreferencesKey), QByteArray("{broken"));
    EXPECT_EQ(make()->preferences(), prefs("de", "de-DE"));
    EXPECT_EQ(defaults->data(s(LanguageService::kPreferencesKey)), QByteArray("{broken"));
}

TEST_F(LanguageServiceTest, TheStoredOverrideIsNormalizedAndWrittenBack) {
    const std::pair<const char*, Code> cases[] = {
        {"it_IT", s("it-IT")}, {"ja_jp", s("ja-JP")}, {"fr", s("fr-FR")}, {"klingon", none}, {"", none}, {"   ", none},
    };
    for (const auto& [storedCode, expected] : cases) {
        defaults->set(s(LanguageService::kTranscriptOverrideKey), s(storedCode));
        auto service = make();
        EXPECT_EQ(service->transcriptOverride(), expected) << storedCode;
        EXPECT_EQ(defaults->string(s(LanguageService::kTranscriptOverrideKey)), expected.value_or(QString())) << storedCode;
    }
}

TEST_F(LanguageServiceTest, TheOverrideDecidesTheTranscriptLanguageAndSurvivesAReset) {
    auto service = make();
    EXPECT_EQ(service->transcriptLanguage(), s("de-DE"));
    QSignalSpy changed(service.get(), &LanguageService::changed);
    service->setTranscriptOverride(s("ja-JP"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(defaults->string(s(LanguageService::kTranscriptOverrideKey)), s("ja-JP"));
    EXPECT_EQ(service->transcriptLanguage(), s("ja-JP"));
    service->reset();
    EXPECT_EQ(service->transcriptLanguage(), s("ja-JP"));
    service->setTranscriptOverride(none);
    EXPECT_EQ(defaults->string(s(LanguageService::kTranscriptOverrideKey)), s(""));
    EXPECT_EQ(service->transcriptLanguage(), s("de-DE"));
}

TEST_F(LanguageServiceTest, RefreshAppliesTheAccountSettingsAndTheInterfaceLanguage) {
    setUserSettings({{s("ui_language"), s("it")}, {s("response_language"), s("en_gb")}});
    auto service = make();
    QSignalSpy changed(service.get(), &LanguageService::changed);
    test::runTask(service->refresh(none));
    EXPECT_EQ(service->preferences(), prefs("it", "it-IT", "en-GB"));
    EXPECT_EQ(stored(), prefs("it", "it-IT", "en-GB"));
    EXPECT_EQ(L10n::language(), s("it"));
    EXPECT_EQ(service->lastRefreshed(), clock.now());
    EXPECT_GE(changed.count(), 1);

    const auto request = dev->request(s("GET"), s("/users/settings"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header("Authorization"), QByteArray("Bearer ").append(token.toUtf8()));
    EXPECT_EQ(dev->requestCount(s("GET"), s("/workspaces/{id}/settings")), 0);
}

TEST_F(LanguageServiceTest, TheWorkspaceLocaleIsTheFallback) {
    setUserSettings({{s("language"), s("en-US")}});
    setWorkspaceLocale(s("w-1"), s("fr-FR"));
    auto service = make();
    test::runTask(service->refresh(s("w-1")));
    EXPECT_EQ(service->preferences(), prefs("fr", "fr-FR"));

    // An identifier is one path segment, whatever it holds.
    setWorkspaceLocale(s("a/b?c"), s("it-IT"));
    test::runTask(service->refresh(s("a/b?c")));
    EXPECT_EQ(service->preferences(), prefs("it", "it-IT"));
    const auto request = dev->request(s("GET"), s("/workspaces/{id}/settings"), 2);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->encodedPath, s("/workspaces/a%2Fb%3Fc/settings"));

    // A failed workspace request leaves only the user settings and the system languages.
    dev->injectFault(s("GET"), s("/workspaces/{id}/settings"), dev::Fault::status(500));
    test::runTask(service->refresh(s("w-1")));
    EXPECT_EQ(service->preferences(), prefs("de", "de-DE"));
    // An empty identifier asks for no workspace.
    test::runTask(service->refresh(s("")));
    EXPECT_EQ(dev->requestCount(s("GET"), s("/workspaces/{id}/settings")), 3);
}

TEST_F(LanguageServiceTest, AFailedRefreshChangesNothingAndABodyThatIsNotJsonCountsAsNull) {
    defaults->set(s(LanguageService::kPreferencesKey), prefs("it", "it-IT").toStored());
    setUserSettings({{s("ui_language"), s("es")}});
    auto service = make();
    dev->injectFault(s("GET"), s("/users/settings"), dev::Fault::status(503));
    test::runTask(service->refresh(s("w-1")));
    EXPECT_EQ(service->preferences(), prefs("it", "it-IT"));
    EXPECT_FALSE(service->lastRefreshed());
    EXPECT_EQ(dev->requestCount(s("GET"), s("/workspaces/{id}/settings")), 0);

    dev->script(s("GET"), s("/users/settings"), dev::Reply::text("not json"));
    test::runTask(service->refresh(none));
    EXPECT_EQ(service->preferences(), prefs("de", "de-DE")); // from the system languages
    EXPECT_EQ(stored(), prefs("de", "de-DE"));
    EXPECT_TRUE(service->lastRefreshed());
}

TEST_F(LanguageServiceTest, ARefreshThatChangesNothingWritesNothing) {
    defaults->set(s(LanguageService::kPreferencesKey), prefs("it", "it-IT").toStored());
    setUserSettings({{s("ui_language"), s("it")}});
    auto service = make();
    QSignalSpy writes(defaults.get(), &UserDefaults::valueChanged);
    clock.advance(5s);
    test::runTask(service->refresh(none));
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(service->lastRefreshed(), clock.now());
}

TEST_F(LanguageServiceTest, WithoutAClientNothingIsRefreshed) {
    auto service = make(false);
    test::runTask(service->refresh(s("w-1")));
    service->refreshIfStale(none, 300);
    test::roundTrip(*api);
    EXPECT_EQ(settingsRequests(), 0);
    EXPECT_FALSE(service->lastRefreshed());
}

TEST_F(LanguageServiceTest, RefreshIfStaleFollowsTheMaximumAge) {
    setUserSettings({{s("ui_language"), s("fr")}});
    auto service = make();
    service->refreshIfStale(none, std::numeric_limits<double>::infinity());
    service->refreshIfStale(none, 300);
    ASSERT_TRUE(test::waitUntil([&] { return service->lastRefreshed().has_value(); }));
    EXPECT_EQ(settingsRequests(), 1);
    const QDateTime first = *service->lastRefreshed();

    clock.advance(200s);
    service->refreshIfStale(none, 300);
    service->refreshIfStale(none, std::numeric_limits<double>::infinity());
    test::roundTrip(*api);
    EXPECT_EQ(settingsRequests(), 1);

    clock.advance(101s);
    service->refreshIfStale(none, 300);
    ASSERT_TRUE(test::waitUntil([&] { return service->lastRefreshed() != first; }));
    EXPECT_EQ(settingsRequests(), 2);
    EXPECT_EQ(*service->lastRefreshed(), first.addSecs(301));
}

TEST_F(LanguageServiceTest, ANewerRefreshOrAResetDropsTheOlderResult) {
    auto service = make();
    // The older refresh's answer is held back; whatever it would bring, it must count for nothing.
    setUserSettings({{s("ui_language"), s("es")}});
    const int olderAnswer = dev->injectFault(s("GET"), s("/users/settings"), dev::Fault::hold());
    QCoro::Task<void> older = service->refresh(none);
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(olderAnswer) == 1; }));
    test::runTask(service->refresh(none));
    EXPECT_EQ(service->preferences(), prefs("es", "es-US"));
    setUserSettings({{s("ui_language"), s("pt")}});
    dev->release(olderAnswer);
    test::runTask(std::move(older));
    EXPECT_EQ(service->preferences(), prefs("es", "es-US"));

    const int resetAnswer = dev->injectFault(s("GET"), s("/users/settings"), dev::Fault::hold());
    QCoro::Task<void> cancelled = service->refresh(none);
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(resetAnswer) == 1; }));
    service->reset();
    dev->release(resetAnswer);
    test::runTask(std::move(cancelled));
    EXPECT_EQ(service->preferences(), prefs("de", "de-DE"));
    EXPECT_FALSE(service->lastRefreshed());
    EXPECT_FALSE(stored());
    EXPECT_EQ(L10n::language(), s("de"));
}

TEST_F(LanguageServiceTest, ApplyAndDirectSets) {
    auto service = make();
    QSignalSpy changed(service.get(), &LanguageService::changed);
    service->apply(prefs("de", "de-DE")); // equal: nothing at all
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(stored());

    service->setPreferences(prefs("fr", "fr-FR")); // published and applied, not stored
    EXPECT_EQ(L10n::language(), s("fr"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(stored());

    service->apply(prefs("es", "es-ES", "en-US"));
    EXPECT_EQ(stored(), prefs("es", "es-ES", "en-US"));
    EXPECT_EQ(L10n::language(), s("es"));
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
