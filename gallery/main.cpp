// pemmo-gallery: renders every registered view state light and dark.
//   pemmo-gallery --out DIR [--only REGEX] [--group FOLDER] [--fit]   the pictures and DIR/index.html
//     (--fit: a state fails when one of its texts does not fit its box, unless
//     --fit-known FILE lists it as not mended yet)
//   pemmo-gallery --list [--group FOLDER]    the states, one "<view>/<state>" a line
// A group is the fixture folder that registered the states (gallery/fixtures/<group>/).
//   pemmo-gallery --environment              what the desktop says: appearance and accessibility
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTextStream>
#include <algorithm>

#include "Gallery.h"
#include "platform/DesktopSettings.h"
#include "ui/Fonts.h"

namespace {

// What the portal answers, however long a busy desktop takes to: what is printed follows every
// change the portal reported before it was asked.
int galleryPrintEnvironment(QTextStream& out) {
    pemmo::DesktopSettings desktop(nullptr, -1);
    if (!desktop.isSettled()) {
        QEventLoop loop;
        QObject::connect(&desktop, &pemmo::DesktopSettings::changed, &loop, [&] {
            if (desktop.isSettled()) loop.quit();
        });
        loop.exec();
    }
    const pemmo::DesktopPreferences& p = desktop.preferences();
    auto onOff = [](bool on) { return on ? "on" : "off"; };
    out << "appearance: " << (p.dark ? "dark" : "light") << '\n'
        << "reduce-motion: " << onOff(p.reduceMotion) << '\n'
        << "increase-contrast: " << onOff(p.increaseContrast) << '\n'
        << "reduce-transparency: " << onOff(p.reduceTransparency) << '\n';
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pemmo-gallery"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders Pemmo's views light and dark."));
    parser.addHelpOption();
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder for the pictures."), QStringLiteral("DIR"));
    const QCommandLineOption onlyOption(QStringLiteral("only"), QStringLiteral("Only states whose \"view/state\" matches."),
                                        QStringLiteral("REGEX"));
    const QCommandLineOption groupOption(QStringLiteral("group"), QStringLiteral("Only the states of this fixture folder."),
                                         QStringLiteral("FOLDER"));
    const QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("List the states."));
    const QCommandLineOption fitOption(QStringLiteral("fit"), QStringLiteral("Fail a state whose texts do not fit their boxes."));
    const QCommandLineOption knownOption(QStringLiteral("fit-known"),
                                         QStringLiteral("Texts known not to fit yet: reported, not failed."), QStringLiteral("FILE"));
    const QCommandLineOption envOption(QStringLiteral("environment"),
                                       QStringLiteral("Print the desktop's appearance and accessibility preferences."));
    parser.addOptions({outOption, onlyOption, groupOption, listOption, fitOption, knownOption, envOption});
    parser.process(app);

    if (parser.isSet(envOption)) return galleryPrintEnvironment(out);

    pemmo::registerBundledFonts();
    const pemmo::gallery::Gallery gallery = pemmo::gallery::Gallery::withAllFixtures();
    std::optional<QRegularExpression> only;
    if (parser.isSet(onlyOption)) {
        only = QRegularExpression(parser.value(onlyOption));
        if (!only->isValid()) {
            err << "pemmo-gallery: --only is not a valid expression: " << only->errorString() << '\n';
            return 2;
        }
    }
    std::optional<QString> group;
    if (parser.isSet(groupOption)) {
        group = parser.value(groupOption);
        const auto& states = gallery.states();
        if (std::none_of(states.begin(), states.end(), [&](const auto& s) { return s.group == *group; })) {
            err << "pemmo-gallery: no states in the group " << *group << '\n';
            return 2;
        }
    }
    if (parser.isSet(listOption)) {
        for (const auto& state : gallery.states()) {
            const QString name = state.view + u'/' + state.state;
            if ((!only || only->match(name).hasMatch()) && (!group || state.group == *group)) out << name << '\n';
        }
        return 0;
    }
    if (!parser.isSet(outOption)) {
        err << "pemmo-gallery: --out DIR is needed (or --list, --environment)\n";
        return 2;
    }
    const QString dir = QDir(parser.value(outOption)).absolutePath();
    if (!QDir().mkpath(dir)) {
        err << "pemmo-gallery: cannot create " << dir << '\n';
        return 2;
    }
    pemmo::gallery::RenderOptions options;
    options.outDir = dir;
    options.only = only;
    options.group = group;
    options.fit = parser.isSet(fitOption);
    if (parser.isSet(knownOption)) {
        QFile known(parser.value(knownOption));
        if (!known.open(QIODevice::ReadOnly | QIODevice::Text)) {
            err << "pemmo-gallery: cannot read " << parser.value(knownOption) << '\n';
            return 2;
        }
        for (const QString& line : QString::fromUtf8(known.readAll()).split(u'\n')) {
            // "<view>/<state> | <kind> | <widget path>  # why it stays", the reason optional.
            const QString entry = line.section(QStringLiteral(" # "), 0, 0).trimmed();
            if (!entry.isEmpty() && !entry.startsWith(u'#')) options.knownUnfit << entry;
        }
    }
    const auto outcome = pemmo::gallery::renderAll(gallery, options, out);
    // The gallery never runs an event loop: the views it destroyed cancelled their waits, which end
    // through posted calls, and left deferred deletes; deliver them (and what they post in turn)
    // so nothing of a view is still pending when the program ends.
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return outcome.failed == 0 ? 0 : 1;
}
