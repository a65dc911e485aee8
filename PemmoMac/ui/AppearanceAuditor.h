#pragma once
// A test-only reader of the running application (PEMMO_APPEARANCE_AUDIT=<folder>, read at start):
// after a window is shown and after every change of appearance, every shown top-level window is
// audited (ui/AppearanceAudit) and its findings appended as one JSON line to
// <folder>/findings.jsonl, with its picture saved as <folder>/<window>-<light|dark>.png, so a tour
// that drives the real program from outside can read what a person would see.
//
// Main thread only; off unless the variable names a folder.
#include <QObject>
#include <QString>

namespace pemmo {

class ViewEnvironment;

class AppearanceAuditor final : public QObject {
    Q_OBJECT

public:
    AppearanceAuditor(const QString& folder, ViewEnvironment& environment, QObject* parent = nullptr);
    // The folder the variable names, or empty when the auditor stays off.
    static QString folderFromEnvironment();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule();
    void auditNow();

    QString folder_;
    ViewEnvironment& environment_;
    bool scheduled_ = false;
};

} // namespace pemmo
