#include "support/RealInput.h"

#include <QProcess>

#include "support/TestSupport.h"

namespace pemmo::test {

bool xdotool(const QStringList& arguments) {
    QProcess run;
    run.start(QStringLiteral("xdotool"), arguments);
    return waitUntil([&] { return run.state() == QProcess::NotRunning; }) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

bool clickAt(const QPoint& global) {
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace pemmo::test
