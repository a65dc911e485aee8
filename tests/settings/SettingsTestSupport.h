#pragma once
// A settings view on preferences of its own: temporary user defaults, a manual clock, its own view
// environment (reading preferences applied to it) and a context that records the operations.
#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "support/ManualClock.h"
#include "panelmodel/HUDPrefs.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsView.h"
#include "settings/blocks/SettingsBlocks.h"
#include "shell/AppearancePreferences.h"
#include "ui/PanelLayout.h"
#include "ui/ReadingPreferences.h"
#include "ui/ViewEnvironment.h"
#include "workspace/WorkspaceGlass.h"

namespace pemmo::test {

struct SettingsFixture {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.ini"))};
    ManualClock clock{QDateTime(QDate(2026, 6, 10), QTime(12, 0), Qt::UTC)};
    HUDPrefs hud{defaults};
    PanelLayoutPreferences layout{defaults};
    ReadingPreferences reading{defaults};
    WorkspaceGlass glass{defaults};
    ViewEnvironment environment;
    AppearancePreferences appearance{defaults, environment};
    QString section = QStringLiteral("general");
    std::optional<QString> email;
    QStringList log;
    std::unique_ptr<QWidget> host;
    SettingsView* view = nullptr;

    SettingsFixture() { reading.applyTo(environment); }

    SettingsContext context() {
        SettingsContext c;
        c.defaults = &defaults;
        c.clock = &clock;
        c.hud = &hud;
        c.layout = &layout;
        c.reading = &reading;
        c.glass = &glass;
        c.appearance = &appearance;
        c.signedInEmail = [this] { return email; };
        c.section = [this] { return section; };
        c.setSection = [this](const QString& raw) { section = raw; };
        c.openPage = [this](const QString& path, const QMap<QString, QString>& query) {
            QString line = QStringLiteral("page ") + path;
            for (auto it = query.begin(); it != query.end(); ++it) line += u' ' + it.key() + u'=' + it.value();
            log << line;
        };
        c.confirmSignOut = [this] { log << QStringLiteral("sign out"); };
        c.checkForUpdates = [this] { log << QStringLiteral("updates"); };
        c.updateDockPolicy = [this] { log << QStringLiteral("dock policy"); };
        c.launchAtLoginEnabled = [] { return false; };
        c.setLaunchAtLogin = [this](bool on) -> std::expected<void, QString> {
            log << (on ? QStringLiteral("login on") : QStringLiteral("login off"));
            return {};
        };
        return c;
    }

    // Builds and shows the view (760 × 660) under a parent that carries the fixture's environment.
    SettingsView& make(const SettingsContext& c) {
        host = std::make_unique<QWidget>();
        ViewEnvironment::setFor(host.get(), &environment);
        view = new SettingsView(c, host.get());
        host->resize(760, 660);
        view->resize(760, 660);
        host->show();
        QApplication::processEvents();
        return *view;
    }
    SettingsView& make() { return make(context()); }

    template <typename T = QWidget>
    T* find(const QString& name) const {
        return view->page()->findChild<T*>(name);
    }
    int scrolled() const { return view->scrollArea()->verticalScrollBar()->value(); }
    // Where `id`'s view sits in the scrolled column.
    int offsetOf(const QString& id) const {
        QWidget* target = view->pageView(id);
        return target ? target->mapTo(view->scrollArea()->widget(), QPoint(0, 0)).y() : -1;
    }
    ~SettingsFixture() {
        host.reset();
    }
};

inline void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

} // namespace pemmo::test
