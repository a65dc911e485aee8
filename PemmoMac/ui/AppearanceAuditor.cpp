#include "ui/AppearanceAuditor.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include "ui/AppearanceAudit.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

AppearanceAuditor::AppearanceAuditor(const QString& folder, ViewEnvironment& environment, QObject* parent)
    : QObject(parent), folder_(folder), environment_(environment) {
    QDir().mkpath(folder_);
    connect(&environment, &ViewEnvironment::changed, this, &AppearanceAuditor::schedule);
    qApp->installEventFilter(this);
}

QString AppearanceAuditor::folderFromEnvironment() {
    return qEnvironmentVariable("PEMMO_APPEARANCE_AUDIT");
}

bool AppearanceAuditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow()) schedule();
    }
    return QObject::eventFilter(watched, event);
}

void AppearanceAuditor::schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    // After what the show or the switch posts (layouts, palette changes) has run.
    QTimer::singleShot(0, this, &AppearanceAuditor::auditNow);
}

void AppearanceAuditor::auditNow() {
    scheduled_ = false;
    const bool dark = environment_.isDark();
    QFile report(QDir(folder_).filePath(QStringLiteral("findings.jsonl")));
    if (!report.open(QIODevice::Append)) return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || qobject_cast<QMenu*>(w)) continue;
        const AppearanceAuditResult result = auditWindow(w, dark);
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        const QString safe = QString(name).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
        result.picture.save(QDir(folder_).filePath(safe + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
        const QJsonObject line{{QStringLiteral("window"), name},
                               {QStringLiteral("appearance"), dark ? QStringLiteral("dark") : QStringLiteral("light")},
                               {QStringLiteral("findings"), findingsJson(result.findings)}};
        report.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }
}

} // namespace pemmo
