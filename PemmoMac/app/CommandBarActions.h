#pragma once
// What Return and a chosen row of the command bar do. A line is run as its highlighted row or
// sent to the assistant as a question; a row opens a page, the settings, a record, a recent item
// or a transcript line, starts a search, or runs the parsed command (a task, a channel message, a
// focus session, a call, a company to add). Tasks, messages and companies end with a one-line
// notice on the conversation the bar shows.
//
// The typed line stays until what it asked for has happened: rows that open something clear it
// at once; a task, a message and a company clear it when the service has confirmed them, and only
// while the composer still holds the line that was sent (a failure, or a line typed meanwhile,
// keeps what the user wrote).
//
// Main thread only; owned by the application state. Network work runs in tasks tied to the
// service that does it; an operation returns before they end and never waits for or cancels an
// earlier one.
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <optional>

namespace pemmo {

class AppState;
class QuickCompanion;
struct PaletteRow;
struct TaskDraft;

class CommandBarActions final : public QObject {
    Q_OBJECT

public:
    explicit CommandBarActions(AppState& app, QObject* parent = nullptr);

    // Return in the bar's composer.
    void submitCommandBar();
    void runPaletteRow(const PaletteRow& row);
    // A command row; `line` is the composer text, trimmed.
    void runCommand(const PaletteRow& row, const QString& line);

    // Gives the bar these operations and the ones it reaches through the application state.
    void wireBar(QuickCompanion& bar);

private:
    void askLine();
    void clearLine();
    // Clears the line when the composer still holds `line` (trimmed as it was sent).
    void clearLineIfStill(const QString& line);
    void postNotice(const QString& text, bool succeeded);
    void openDestination(const QString& id);
    void openRecent(const QString& rowID);
    void revealTranscript(const PaletteRow& row);
    QCoro::Task<void> createTask(TaskDraft draft, QString line);
    QCoro::Task<void> sendChannelMessage(std::optional<QString> channel, QString text, QString line);
    QCoro::Task<void> importCompany(QString query, QString line);

    AppState& app_;
};

} // namespace pemmo
