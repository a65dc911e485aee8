#include "panel/HUDControllerRig.h"

#include <QCoreApplication>

#include "support/TestSupport.h"

namespace pemmo::test {

HUDControllerRig::HUDControllerRig()
    : prefs(*lives.defaults), layout(*lives.defaults), reading(*lives.defaults), theme(*lives.defaults) {
    companion = std::make_unique<MeetingCompanion>(lives.harness->auth->api(), *lives.defaults, lives.clock);
    languages = std::make_unique<LanguageService>(&lives.harness->auth->api(), *lives.defaults, lives.clock);
    HUDController::Services services{lives.coordinator(), *companion, *languages, store, {}};
    services.actions.openCockpit = [this] { cockpitOpened += 1; };
    HUDController::Environment environment;
    environment.prefs = &prefs;
    environment.layout = &layout;
    environment.reading = &reading;
    environment.view = &view;
    environment.defaults = lives.defaults.get();
    environment.theme = &theme;
    environment.clock = &lives.clock;
    controller = std::make_unique<HUDController>(std::move(services), environment);
    // The first deliveries: the starting state.
    QCoreApplication::processEvents();
}

HUDControllerRig::~HUDControllerRig() {
    controller.reset();
    languages.reset();
    companion.reset();
}

std::optional<CompanionActivity> HUDControllerRig::activity(const QString& kind, const QString& id, qint64 tick) {
    using Kind = CompanionActivity::Kind;
    static const QHash<QString, Kind> kinds = {{"meeting", Kind::Meeting}, {"call", Kind::Call},
                                               {"meet", Kind::Meet},       {"focus", Kind::Focus},
                                               {"work", Kind::Work},       {"upcoming", Kind::Upcoming}};
    if (!kinds.contains(kind)) return std::nullopt;
    const Kind k = kinds.value(kind);
    const auto phase = k == Kind::Upcoming ? CompanionActivity::Phase::Upcoming : CompanionActivity::Phase::Live;
    return CompanionActivity(kind + u':' + id, k, phase, QStringLiteral("Acme %1 %2").arg(kind, id), QString(),
                             QString(), tick);
}

void HUDControllerRig::publish(const std::optional<CompanionActivity>& activity) {
    store.publish(activity ? QList<CompanionActivity>{*activity} : QList<CompanionActivity>{});
}

bool HUDControllerRig::settle(const std::function<bool()>& done) {
    return waitUntil(done);
}

} // namespace pemmo::test
