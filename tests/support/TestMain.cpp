// The main of every test executable: a Qt application (offscreen unless the environment names a
// platform) and GoogleTest, with a data folder of its own.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The programs of one run go at once and would otherwise share the run's data folder: a
    // signed-in application there takes every spool of its user for one an earlier run left (it
    // sweeps one still without its manifest away, and uploads and removes one still being
    // recorded), so one program's sign-in broke another's recording under load. Each program, and
    // what it starts, keeps its spools and histories in a folder of its own inside the run's.
    const QString runData = qEnvironmentVariableIsSet("XDG_DATA_HOME") ? qEnvironmentVariable("XDG_DATA_HOME")
                                                                        : QDir::homePath() + QStringLiteral("/.local/share");
    QDir().mkpath(runData);
    QTemporaryDir ownData(runData + QStringLiteral("/test-program-XXXXXX"));
    if (ownData.isValid()) qputenv("XDG_DATA_HOME", QFile::encodeName(ownData.path()));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PemmoTests"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Objects the tests destroyed cancelled their waits, and the cancelled tasks end in the event
    // loop: let them, so that nothing the last test started stays suspended when the program ends.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
