#include "app/CommandBarActions.h"

#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <utility>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/DeepLinks.h"
#include "app/RecordRoutes.h"
#include "app/StatusItemController.h"
#include "assistant/OruAttachmentStore.h"
#include "assistant/OruThread.h"
#include "voice/OruDictation.h"
#include "palette/CommandGrammar.h"
#include "palette/CommandPalette.h"
#include "palette/PaletteDestination.h"
#include "palette/PaletteRow.h"
#include "commandbar/QuickCompanion.h"
#include "companion/WorkspaceCompanion.h"
#include "foundation/L10n.h"
#include "glance/DayService.h"
#include "panel/HUDController.h"
#include "platform/Async.h"
#include "tasks/TaskService.h"
#include "tasks/model/TaskDraft.h"

namespace pemmo {

namespace {

using Kind = PaletteRow::Kind;

QString barTrimmed(const QString& text) {
    return text.trimmed();
}

QString barFormat(const char* key, const QStringList& arguments) {
    return L10n::format(L10n::string(QString::fromUtf8(key)), arguments);
}

std::optional<PaletteDestination> barDestination(const QString& id) {
    for (const QList<PaletteDestination>* list : {&PaletteDestination::all(), &PaletteDestination::createActions()})
        for (const PaletteDestination& destination : *list)
            if (destination.id == id) return destination;
    return std::nullopt;
}

// "recent:" + the entity type (when text) + "/" + the entity id (when text, else the row's own id).
QString barRecentKey(const CompanionRow& recent) {
    QString key = QStringLiteral("recent:");
    if (recent.data.isObject()) {
        if (const QString* type = recent.data["entity_type"].asString()) key += *type;
    }
    key += QLatin1Char('/');
    const QString* entity = recent.data.isObject() ? recent.data["entity_id"].asString() : nullptr;
    key += entity ? *entity : recent.id;
    return key;
}

} // namespace

CommandBarActions::CommandBarActions(AppState& app, QObject* parent) : QObject(parent), app_(app) {}

void CommandBarActions::askLine() {
    WorkspaceCompanion& companion = app_.workspaceCompanion();
    spawn(&companion, companion.ask(std::nullopt), "command bar question");
}

void CommandBarActions::clearLine() {
    app_.workspaceCompanion().setQuestion(QString());
}

void CommandBarActions::clearLineIfStill(const QString& line) {
    if (barTrimmed(app_.workspaceCompanion().question()) == line) clearLine();
}

void CommandBarActions::postNotice(const QString& text, bool succeeded) {
    app_.workspaceCompanion().activeThread().setNotice(text, succeeded);
}

// ---- Return

void CommandBarActions::submitCommandBar() {
    WorkspaceCompanion& companion = app_.workspaceCompanion();
    if (companion.dictation().phase() != OruDictation::Phase::idle) return;
    OruAttachmentStore& attachments = companion.attachments();
    if (attachments.isLoading()) return;
    if (attachments.hasContent()) {
        askLine();
        return;
    }
    const CommandPalette& palette = app_.palette();
    const int highlighted = palette.highlighted();
    if (highlighted >= 0 && highlighted < palette.rows().size()) {
        const PaletteRow row = palette.rows()[highlighted];
        if (row.kind != Kind::Ask && row.kind != Kind::Hint) {
            runPaletteRow(row);
            return;
        }
    }
    if (!companion.student()) askLine();
}

// ---- Rows

void CommandBarActions::runPaletteRow(const PaletteRow& row) {
    WorkspaceCompanion& companion = app_.workspaceCompanion();
    const QString line = barTrimmed(companion.question());
    switch (row.kind) {
    case Kind::Command: runCommand(row, line); return;
    case Kind::Destination:
        if (row.id.startsWith(QLatin1String("dest:"))) openDestination(row.id.mid(5));
        return;
    case Kind::Record: {
        if (!row.id.startsWith(QLatin1String("rec:"))) return;
        const QString id = row.id.mid(4);
        for (const CompanionRow& record : app_.palette().records()) {
            if (record.id != id) continue;
            const CompanionRow chosen = record;
            clearLine();
            app_.recordRoutes().openRecord(chosen);
            return;
        }
        return;
    }
    case Kind::Recent: openRecent(row.id); return;
    case Kind::Ask: askLine(); return;
    case Kind::Search: {
        QString text = line;
        if (const auto& command = app_.palette().command()) {
            if (const auto* search = std::get_if<CommandGrammar::Search>(&*command)) text = search->query;
        }
        companion.setQuery(text);
        clearLine();
        companion.setPane(QStringLiteral("search"));
        spawn(&companion, companion.search(false), "workspace search");
        return;
    }
    case Kind::Hint: return;
    case Kind::Transcript: revealTranscript(row); return;
    }
}

void CommandBarActions::openDestination(const QString& id) {
    const auto destination = barDestination(id);
    if (!destination) return;
    clearLine();
    AppRouting& routing = app_.routing();
    if (destination->id == QLatin1String("native-settings")) {
        routing.dismissBar(true);
        routing.openSettings(std::nullopt);
        return;
    }
    const qsizetype mark = destination->path.indexOf(QLatin1Char('?'));
    const QString path = mark < 0 ? destination->path : destination->path.left(mark);
    QMap<QString, QString> query;
    if (mark >= 0) {
        const QUrl url(QStringLiteral("?") + destination->path.mid(mark + 1));
        for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) query.insert(name, value);
    }
    routing.openPage(path, query);
}

void CommandBarActions::openRecent(const QString& rowID) {
    std::optional<CompanionRow> recent;
    for (const CompanionRow& candidate : app_.palette().recents()) {
        if (barRecentKey(candidate) == rowID) {
            recent = candidate;
            break;
        }
    }
    if (!recent) return;
    clearLine();
    const JSONValue& data = recent->data;
    if (data.isObject()) {
        if (const QString* path = data["path"].asString()) {
            if (const auto link = app_.workspaceCompanion().appURL(*path)) {
                app_.deepLinks().openDeepLink(*link);
                return;
            }
        }
    }
    // A record built from what the recent names; without an identifier, the recent itself.
    const JSONValue entityId = data.isObject() ? data["entity_id"] : JSONValue();
    const JSONValue entityType = data.isObject() ? data["entity_type"] : JSONValue();
    const QString* title = data.isObject() ? data["title"].asString() : nullptr;
    const JSONValue built = JSONValue::object(
        {{QStringLiteral("id"), entityId}, {QStringLiteral("type"), entityType}, {QStringLiteral("title"), title ? *title : QString()}});
    QString id;
    for (const char* key : {"id", "task_id", "notification_id", "conversation_id"}) {
        if (const QString* text = built[key].asString()) {
            id = *text;
            break;
        }
    }
    if (!id.isEmpty()) app_.recordRoutes().openRecord(CompanionRow{id, built});
    else app_.recordRoutes().openRecord(*recent);
}

void CommandBarActions::revealTranscript(const PaletteRow& row) {
    QString reference;
    if (row.id.startsWith(QLatin1String("hit:"))) {
        reference = row.id.mid(4);
    } else {
        bool found = false;
        for (const PaletteRow& candidate : app_.palette().rows()) {
            if (!candidate.id.startsWith(QLatin1String("hit:"))) continue;
            reference = candidate.id.mid(4);
            found = true;
            break;
        }
        if (!found) return;
    }
    clearLine();
    app_.routing().dismissBar(false);
    app_.meetingPanelController().revealTranscript(reference);
}

// ---- Commands

QCoro::Task<void> CommandBarActions::createTask(TaskDraft draft, QString line) {
    auto guard = guardOf(this);
    QPointer<TaskService> tasks(&app_.tasks());
    const QString title = draft.title;
    QCoro::Task<bool> create = tasks->create(std::move(draft));
    const bool created = co_await std::move(create);
    if (!guard || !tasks) co_return;
    if (created) {
        clearLineIfStill(line);
        postNotice(barFormat("Task added: %@", {title}), true);
    } else {
        postNotice(tasks->actionError().value_or(L10n::string(QStringLiteral("Couldn’t add the task."))), false);
    }
}

void CommandBarActions::runCommand(const PaletteRow& row, const QString& line) {
    std::optional<CommandGrammar::Command> command = app_.palette().command();
    if (row.id == QLatin1String("quicktask")) command = CommandGrammar::Task{line, std::nullopt, QStringLiteral("medium"), {}};
    if (!command) return;
    AppRouting& routing = app_.routing();

    if (const auto* task = std::get_if<CommandGrammar::Task>(&*command)) {
        if (task->title.isEmpty()) {
            WorkspaceCompanion& companion = app_.workspaceCompanion();
            companion.setTab(QStringLiteral("Tasks"));
            companion.setPane(std::nullopt);
            routing.dismissBar(true);
            if (StatusItemController* item = app_.statusItem()) item->showPopover();
            return;
        }
        TaskDraft draft;
        draft.title = task->title;
        draft.priority = task->priority;
        draft.dueDate = task->due;
        draft.tags = task->tags;
        // The line stays until the task exists: a failed creation keeps what the user typed.
        spawn(this, createTask(std::move(draft), line), "task from the command bar");
    } else if (const auto* message = std::get_if<CommandGrammar::Message>(&*command)) {
        if (message->text.isEmpty()) return;
        spawn(this, sendChannelMessage(message->channel, message->text, line), "channel message");
    } else if (const auto* focus = std::get_if<CommandGrammar::Focus>(&*command)) {
        clearLine();
        app_.day().startFocus(focus->minutes, focus->title);
        routing.dismissBar(true);
    } else if (const auto* call = std::get_if<CommandGrammar::Call>(&*command)) {
        clearLine();
        routing.openPhone(call->number, std::nullopt, {});
    } else if (const auto* company = std::get_if<CommandGrammar::AddCompany>(&*command)) {
        spawn(this, importCompany(company->query, line), "company import");
    }
}

QCoro::Task<void> CommandBarActions::sendChannelMessage(std::optional<QString> channel, QString text, QString line) {
    auto guard = guardOf(this);
    CommandPalette& palette = app_.palette();
    QCoro::Task<void> channels = palette.loadChannels();
    co_await std::move(channels);
    if (!guard) co_return;
    if (channel) {
        if (const auto found = palette.findChannel(*channel)) {
            QCoro::Task<bool> post = palette.postMessage(found->id, std::move(text));
            const bool sent = co_await std::move(post);
            if (!guard) co_return;
            if (sent) {
                clearLineIfStill(line);
                postNotice(barFormat("Sent to #%@.", {*channel}), true);
            } else {
                postNotice(palette.notice().value_or(L10n::string(QStringLiteral("Couldn’t send the message."))), false);
            }
            co_return;
        }
    }
    if (!channel) {
        postNotice(L10n::string(QStringLiteral("Name a channel: msg #general your message")), false);
        co_return;
    }
    QStringList names;
    for (const CompanionRow& row : palette.channels()) {
        if (names.size() == 6) break;
        const QString* name = row.data.isObject() ? row.data["name"].asString() : nullptr;
        names << QString(QLatin1Char('#') + (name ? *name : QString()));
    }
    postNotice(barFormat("No channel named #%@. Try one of: %@", {*channel, names.join(QLatin1Char(' '))}), false);
}

QCoro::Task<void> CommandBarActions::importCompany(QString query, QString line) {
    auto guard = guardOf(this);
    CommandPalette& palette = app_.palette();
    QCoro::Task<std::optional<CompanionRow>> add = palette.addCompany(std::move(query));
    const std::optional<CompanionRow> record = co_await std::move(add);
    if (!guard) co_return;
    if (!record) {
        if (palette.notice()) postNotice(*palette.notice(), false);
        co_return;
    }
    clearLineIfStill(line);
    WorkspaceCompanion& companion = app_.workspaceCompanion();
    companion.setPane(QStringLiteral("search"));
    QCoro::Task<void> open = companion.openCustomer(*record);
    co_await std::move(open);
    if (!guard) co_return;
    if (palette.notice()) postNotice(*palette.notice(), true);
}

// ---- The bar

void CommandBarActions::wireBar(QuickCompanion& bar) {
    QPointer<CommandBarActions> self(this);
    bar.runPaletteRow = [self](const PaletteRow& row) {
        if (self) self->runPaletteRow(row);
    };
    bar.barHooks.submitCommandBar = [self] {
        if (self) self->submitCommandBar();
    };
    bar.barHooks.openDeepLink = [self](const QUrl& url) {
        if (self) self->app_.deepLinks().openDeepLink(url);
    };
    bar.barHooks.askOru = [self](const QString& text) {
        if (self) self->app_.recordRoutes().askOru(text);
    };
    bar.barHooks.openOru = [self] {
        if (self) self->app_.recordRoutes().openOru();
    };
    bar.barHooks.createFollowUpTask = [self](const CompanionRow& record) {
        if (self) self->app_.recordRoutes().createFollowUpTask(record);
    };
    bar.barHooks.openDealInPipeline = [self](const CompanionRow& record) {
        if (self) self->app_.routing().openPage(QStringLiteral("/sales-pipeline"), {{QStringLiteral("id"), record.id}});
    };
}

} // namespace pemmo
