#pragma once
// Programs the application starts by name, stood in for on PATH: each stub is a script named like
// the real program that writes the arguments it was started with (one a line) where the test can
// read them. The session's desktop (XDG_CURRENT_DESKTOP) can be set too. PATH and the desktop are
// put back when the stub goes. Main thread; one at a time.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace pemmo::test {

class ProgramStub {
public:
    explicit ProgramStub(const QStringList& programs);
    ~ProgramStub();
    ProgramStub(const ProgramStub&) = delete;
    ProgramStub& operator=(const ProgramStub&) = delete;

    bool isValid() const { return valid_; }
    // XDG_CURRENT_DESKTOP for what follows; empty: unset.
    void setDesktop(const QByteArray& desktop);
    // Takes the stubs off PATH (as if none of the programs were installed), or puts them back.
    void setInstalled(bool installed);

    // Waits for `program` to be started and returns its arguments; nothing when it never was.
    std::optional<QStringList> waitForArguments(const QString& program) const;
    // Whether `program` was started (no waiting), and forgetting that it was.
    bool wasStarted(const QString& program) const;
    void forget();

private:
    QString seenPath(const QString& program) const;

    QTemporaryDir dir_;
    QByteArray oldPath_;
    std::optional<QByteArray> oldDesktop_;
    bool valid_ = false;
};

} // namespace pemmo::test
