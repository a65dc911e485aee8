#pragma once
// Shared by the Meet tests: the controller over the development service with a scripted chat
// channel, a test clock, and the stage's side played through the engine's hooks (deliveries kept,
// navigations and outside addresses recorded, a plain widget for the stage's view). The window
// and ring panel are fakes unless a test installs the real ones.
#include <QList>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>
#include <memory>

#include "../notify/NotifyTestSupport.h"
#include "../workspace/WorkspaceTestSupport.h"
#include "foundation/AuthService.h"
#include "foundation/LanguageService.h"
#include "meet/MeetController.h"
#include "notify/UserChatClient.h"
#include "platform/UserDefaults.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo::test {

inline JSONValue meetJson(const char* text) {
    return parseJSON(QByteArray(text)).value();
}

struct FakeWindow final : MeetWindowHandle {
    void show() override {
        ++shows;
        visible = true;
    }
    void orderOut() override {
        ++hides;
        visible = false;
    }
    bool isVisible() const override { return visible; }
    int shows = 0;
    int hides = 0;
    bool visible = false;
};

struct FakeRing final : MeetRingHandle {
    void present() override { ++presents; }
    void dismiss() override { ++dismisses; }
    int presents = 0;
    int dismisses = 0;
};

struct MeetFixture : WorkspaceFixture {
    MeetFixture() {
        languages = std::make_unique<LanguageService>(nullptr, *defaults);
        chat = std::make_unique<UserChatClient>(transport, auth->api(), clock);
        controller = std::make_unique<MeetController>(*host, *auth, *languages, *chat, *defaults, clock);
        engine().makeView = [] { return new QWidget(); };
        engine().navigate = [this](const QUrl& url) { navigations.append(url); };
        engine().deliver = [this](const QVariantMap& command) { delivered.append(command); };
        engine().openURL = [this](const QUrl& url) { opened.append(url); };
        controller->makeWindow = [this](MeetController&) {
            auto w = std::make_unique<FakeWindow>();
            window = w.get();
            return w;
        };
        controller->makeRingPanel = [this](MeetController&) {
            auto r = std::make_unique<FakeRing>();
            ring = r.get();
            return r;
        };
        controller->onActiveChanged = [this](bool active) { activity.append(active); };
    }
    MeetEngine& engine() { return controller->engine(); }
    void stage(const char* body) { engine().receive(meetJson(body)); }
    QStringList actions() const {
        QStringList list;
        for (const QVariantMap& c : delivered) list << c.value(QStringLiteral("action")).toString();
        return list;
    }
    // Answers the last delivered command of `action` (the last delivered one without).
    void answerLast(bool ok, const QString& action = {}) {
        QString id;
        for (auto it = delivered.crbegin(); it != delivered.crend() && id.isEmpty(); ++it)
            if (action.isEmpty() || it->value(QStringLiteral("action")).toString() == action)
                id = it->value(QStringLiteral("request_id")).toString();
        engine().receive(JSONValue::object({{"type", "command_result"}, {"request_id", id}, {"ok", ok}}));
    }
    template <typename T>
    std::shared_ptr<std::optional<T>> start(QCoro::Task<T> task) {
        auto result = std::make_shared<std::optional<T>>();
        spawn(controller.get(), [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> r) -> QCoro::Task<void> {
            r->emplace(co_await std::move(t));
        }(std::move(task), result));
        return result;
    }

    ManualClock clock;
    ScriptedTransport transport;
    std::unique_ptr<LanguageService> languages;
    std::unique_ptr<UserChatClient> chat;
    std::unique_ptr<MeetController> controller;
    QList<QVariantMap> delivered;
    QList<QUrl> navigations;
    QList<QUrl> opened;
    QList<bool> activity;
    FakeWindow* window = nullptr;
    FakeRing* ring = nullptr;
};

} // namespace pemmo::test
