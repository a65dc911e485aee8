// Announcements reach a screen reader over AT-SPI: a listener on the accessibility bus (pyatspi, as
// screen readers use it), in the private session bus that scripts/test starts (ctest starts the
// accessibility bus before this program), hears an object become "showing" whose role says the
// urgency and whose name is the text.
#include <QAccessible>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "foundation/Announcer.h"
#include "ui/ArmedButton.h"
#include "support/TestSupport.h"

using namespace pemmo;

namespace {

const char* kListener = R"(
import json, sys, pyatspi
def heard(event):
    if event.detail1 != 1:
        return
    try:
        source = event.source
        role = source.getRoleName()
        if role in ('alert', 'notification'):
            print(json.dumps({'role': role, 'name': source.name}), flush=True)
    except Exception as error:
        print(json.dumps({'error': str(error)}), flush=True)
pyatspi.Registry.registerEventListener(heard, 'object:state-changed:showing')
print('ready', flush=True)
pyatspi.Registry.start()
)";

class Listener {
public:
    Listener() {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        // Debian's own interpreter: the accessibility bindings are its packages.
        process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-u"), QStringLiteral("-c"), QString::fromUtf8(kListener)});
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine()) lines_.append(QString::fromUtf8(process_.readLine()).trimmed());
        });
    }
    ~Listener() {
        process_.kill();
        process_.waitForFinished(-1);
    }
    bool ready() { return test::waitUntil([&] { return lines_.contains(QStringLiteral("ready")) || process_.state() == QProcess::NotRunning; }) && lines_.contains(QStringLiteral("ready")); }
    std::optional<QJsonObject> heard(const QString& text) const {
        for (const QString& line : lines_) {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            if (object.value(QStringLiteral("name")).toString() == text) return object;
        }
        return std::nullopt;
    }
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()) + lines_.join(QLatin1Char('\n')); }

private:
    QProcess process_;
    QStringList lines_;
};

// Announces `text` until the listener hears it: the bridge learns of a new listener from the
// registry's signal, which may come after the first announcement.
std::optional<QJsonObject> announceUntilHeard(Listener& listener, const QString& text, bool high) {
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&] { announce(text, high); });
    announce(text, high);
    again.start(250);
    test::waitUntil([&] { return listener.heard(text).has_value(); }, std::chrono::seconds(60));
    return listener.heard(text);
}

} // namespace

// The window and listener every case starts from: a Pemmo window shown, the bridge running, and
// the listener known to it (an announcement it has heard).
struct AtspiRig {
    AtspiRig() {
        window.setWindowTitle(QStringLiteral("Pemmo"));
        window.resize(260, 100);
        (void)new QVBoxLayout(&window);
        window.show();
    }
    bool ready() {
        if (!listener.ready()) return false;
        if (!test::waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(60))) return false;
        return announceUntilHeard(listener, QStringLiteral("Listening"), false).has_value();
    }
    QWidget window;
    Listener listener;
};

// A real announcing action: arming a confirm-to-act button says what a second click will do,
// politely, as the button changes its title.
TEST(AnnouncerAtspi, ArmingAButtonIsHeard) {
    AtspiRig rig;
    int performed = 0;
    auto* button = new ArmedButton(QStringLiteral("Delete"), QStringLiteral("Click again to delete"), std::nullopt,
                                   QString(), 60, [&performed] { ++performed; }, nullptr, &rig.window);
    rig.window.layout()->addWidget(button);
    ASSERT_TRUE(rig.ready()) << rig.listener.errors().toStdString();
    button->click();
    ASSERT_TRUE(test::waitUntil([&] { return rig.listener.heard(QStringLiteral("Click again to delete")).has_value(); },
                                std::chrono::seconds(60)))
        << rig.listener.errors().toStdString();
    EXPECT_EQ(rig.listener.heard(QStringLiteral("Click again to delete"))->value(QStringLiteral("role")).toString(),
              QStringLiteral("notification"));
    EXPECT_EQ(performed, 0);
}

TEST(AnnouncerAtspi, AScreenReaderHearsTheTextWithItsUrgency) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Pemmo"));
    window.resize(200, 100);
    window.show();
    Listener listener;
    ASSERT_TRUE(listener.ready()) << listener.errors().toStdString();
    ASSERT_TRUE(test::waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(60)))
        << "the accessibility bridge did not start";

    const auto urgent = announceUntilHeard(listener, QStringLiteral("Recording started"), true);
    ASSERT_TRUE(urgent) << listener.errors().toStdString();
    EXPECT_EQ(urgent->value(QStringLiteral("role")).toString(), QStringLiteral("alert"));

    const auto polite = announceUntilHeard(listener, QStringLiteral("Saved to your notes"), false);
    ASSERT_TRUE(polite) << listener.errors().toStdString();
    EXPECT_EQ(polite->value(QStringLiteral("role")).toString(), QStringLiteral("notification"));
}
