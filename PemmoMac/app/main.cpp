// Entry point of the pemmo desktop application.
#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

int main(int argc, char* argv[]) {
    // --version answers without a display.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--version") == 0 || qstrcmp(argv[i], "-v") == 0) {
            QTextStream(stdout) << "pemmo " << PEMMO_VERSION << '\n';
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pemmo"));
    QApplication::setOrganizationName(QStringLiteral("Pemmo"));
    QApplication::setApplicationVersion(QStringLiteral(PEMMO_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Pemmo desktop companion"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);

    return app.exec();
}
