#include "CommandPalette.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include "assistant/RecordLinks.h"
#include "foundation/APIClient.h"
#include "foundation/L10n.h"
#include "tasks/model/DayDate.h"
#include "tasks/model/TaskLabels.h"

namespace pemmo {

namespace {

constexpr int kDestinationLimit = 4;
constexpr int kRecordLimit = 6;
constexpr int kRecentLimit = 5;
constexpr int kChannelsListed = 5;

QString fill(const char* key, const QStringList& arguments) {
    return L10n::format(L10n::tr(key), arguments);
}

QString number(qint64 value) {
    return QLocale(L10n::language()).toString(value);
}

PaletteRow makeRow(QString id, PaletteRow::Kind kind, QString symbol, QString title,
                   std::optional<QString> subtitle) {
    PaletteRow row;
    row.id = std::move(id);
    row.kind = kind;
    row.symbol = std::move(symbol);
    row.title = std::move(title);
    row.subtitle = std::move(subtitle);
    return row;
}

PaletteRow askRow(const QString& query, bool hasThread) {
    return makeRow(QStringLiteral("ask"), PaletteRow::Kind::Ask, QStringLiteral("sparkles"),
                   hasThread ? L10n::tr("Reply to Oru") : fill("Ask Oru: \u201C%@\u201D", {query}), L10n::tr("Return"));
}

PaletteRow searchRow(const QString& query) {
    return makeRow(QStringLiteral("search"), PaletteRow::Kind::Search, QStringLiteral("doc.text.magnifyingglass"),
                   fill("Search meetings and files for \u201C%@\u201D", {query}), L10n::tr("Transcripts, notes, uploads"));
}

PaletteRow quickTaskRow(const QString& query) {
    return makeRow(QStringLiteral("quicktask"), PaletteRow::Kind::Command, QStringLiteral("checkmark.circle"),
                   fill("Create task: %@", {query}), L10n::tr("Type \u201Ctask \u2026\u201D to add a date or priority"));
}

PaletteRow destinationRow(const PaletteDestination& destination) {
    return makeRow(QStringLiteral("dest:") + destination.id, PaletteRow::Kind::Destination, destination.symbol,
                   destination.label,
                   destination.path.contains(u"new=1") ? L10n::tr("Create") : L10n::tr("Open in Pemmo"));
}

PaletteRow hitRow(const RecordingCoordinator::TranscriptHit& hit) {
    return makeRow(QStringLiteral("hit:") + hit.id, PaletteRow::Kind::Transcript, QStringLiteral("text.quote"), hit.text,
                   hit.speaker + QStringLiteral(" \u00B7 ") + hit.atLabel);
}

PaletteRow searchErrorRow(const QString& error) {
    return makeRow(QStringLiteral("search:error"), PaletteRow::Kind::Hint, QStringLiteral("wifi.exclamationmark"), error,
                   L10n::tr("Retry record search to look for matching records."));
}

QString jsonText(const JSONValue& data, const char* key) {
    const QString* text = data[key].asString();
    return text ? *text : QString();
}

// Words of a line: runs of characters other than white space.
qsizetype wordCount(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"), QRegularExpression::UseUnicodePropertiesOption);
    return text.split(blanks, Qt::SkipEmptyParts).size();
}

} // namespace

CommandPalette::CommandPalette(APIClient& api, Clock& clock, QObject* parent)
    : QObject(parent), api_(api), clock_(clock) {}

CommandPalette::~CommandPalette() {
    cancelSearch();
}

void CommandPalette::injectRecents(QList<CompanionRow> recents) {
    recents_ = std::move(recents);
    Q_EMIT changed();
}

void CommandPalette::injectSearchError(std::optional<QString> error) {
    searchError_ = std::move(error);
    Q_EMIT changed();
}

void CommandPalette::setHighlighted(int index) {
    highlighted_ = index;
    if (!placing_) picked_ = true;
    Q_EMIT changed();
}

void CommandPalette::placeHighlight(int index) {
    placing_ = true;
    highlighted_ = index;
    placing_ = false;
}

void CommandPalette::cancelSearch() {
    if (searchTask_) searchTask_->cancel();
    searchTask_.reset();
}

void CommandPalette::update(const QString& text, bool hasThread) {
    hasThread_ = hasThread;
    const QString trimmed = text.trimmed();
    if (trimmed != query_) {
        placeHighlight(-1);
        picked_ = false;
    }
    query_ = trimmed;
    rawQuery_ = text;
    command_ = CommandGrammar::parse(query_, clock_.now(), QTimeZone::systemTimeZone());
    if (!query_.isEmpty()) notice_.reset();
    cancelSearch();

    QString term;
    if (!command_) {
        term = query_;
    } else if (const auto* navigate = std::get_if<CommandGrammar::Navigate>(&*command_)) {
        term = navigate->query;
    } else if (const auto* search = std::get_if<CommandGrammar::Search>(&*command_)) {
        term = search->query;
    }
    const bool longEnough = CommandGrammar::characterCount(term) >= 2;
    if (term != recordTerm_) {
        recordTerm_ = term;
        searchError_.reset();
        if (longEnough) {
            const QString lowered = term.toLower();
            QList<CompanionRow> kept;
            for (const CompanionRow& record : std::as_const(records_)) {
                if (jsonText(record.data, "title").toLower().contains(lowered) ||
                    jsonText(record.data, "subtitle").toLower().contains(lowered)) {
                    kept.append(record);
                }
            }
            records_ = std::move(kept);
        } else {
            records_.clear();
        }
    }
    if (!longEnough) {
        searching_ = false;
        busy_ = false;
    } else {
        searching_ = true;
        CancellationToken token;
        searchTask_ = token;
        spawn(this, scheduledSearch(term, generation_, token), "record search");
    }
    rebuild(hasThread);
}

QCoro::Task<void> CommandPalette::scheduledSearch(QString term, quint64 generation, CancellationToken token) {
    auto guard = guardOf(this);
    try {
        co_await clock_.sleep(kSearchPause, token);
    } catch (const Cancelled&) {
        // An interrupted pause counts as over; the checks below decide.
    }
    if (!guard || token.isCancelled() || generation_ != generation) co_return;
    co_await searchRecords(std::move(term), token);
}

void CommandPalette::rebuild(bool hasThread) {
    std::optional<QString> pick;
    if (picked_ && highlighted_ >= 0 && highlighted_ < rows_.size()) pick = rows_[highlighted_].id;

    QList<PaletteRow> rows;
    std::optional<QString> preferred;
    const bool navigating = command_ && std::holds_alternative<CommandGrammar::Navigate>(*command_);
    if (command_ && !navigating) {
        rows.append(commandRow(*command_));
        preferred = rows.first().id;
    }

    if (command_) {
        if (const auto* transcript = std::get_if<CommandGrammar::Transcript>(&*command_)) {
            const QList<TranscriptHit> hits = transcriptSearch ? transcriptSearch(transcript->query) : QList<TranscriptHit>{};
            if (hits.isEmpty()) {
                rows.first().subtitle = transcriptSearch ? L10n::tr("No line says that yet") : L10n::tr("No live meeting");
                rows_ = std::move(rows);
                placeHighlight(0);
            } else {
                for (const TranscriptHit& hit : hits) rows.append(hitRow(hit));
                rows_ = std::move(rows);
                placeHighlight(1);
            }
            Q_EMIT changed();
            return;
        }
    }

    if (!query_.isEmpty()) {
        QList<PaletteRow> destinations;
        const QString term = recordTerm_.isEmpty() ? query_ : recordTerm_;
        for (const PaletteDestination& destination : CommandGrammar::matchDestinations(term, student_, kDestinationLimit)) {
            destinations.append(destinationRow(destination));
        }
        QList<PaletteRow> records;
        for (qsizetype i = 0; i < records_.size() && i < kRecordLimit; ++i) records.append(recordRow(records_[i]));
        QList<PaletteRow> ask;
        if (!student_ || hasThread) ask.append(askRow(query_, hasThread));
        const bool threeCharacters = CommandGrammar::characterCount(query_) >= 3;

        if (!command_) {
            if (threeCharacters) ask.append(searchRow(query_));
            rows << ask << destinations << records;
            if (!hasThread) {
                for (const CommandGrammar::Verb& verb : CommandGrammar::verbSuggestions(rawQuery_)) rows.append(verbRow(verb));
            }
            if (wordCount(query_) >= 4 && !query_.contains(u'?')) rows.append(quickTaskRow(query_));
            preferred = student_ && !hasThread ? QStringLiteral("search") : QStringLiteral("ask");
        } else if (navigating) {
            rows << destinations << records;
            if (!destinations.isEmpty()) {
                rows << ask;
                preferred = destinations.first().id;
            } else {
                if (records.isEmpty()) rows.append(commandRow(*command_));
                rows << ask;
                preferred = records.isEmpty() ? QStringLiteral("cmd:open") : records.first().id;
            }
        } else {
            rows << destinations << records << ask;
            if (threeCharacters && !std::holds_alternative<CommandGrammar::Search>(*command_)) rows.append(searchRow(query_));
        }
    } else if (!hasThread) {
        for (qsizetype i = 0; i < recents_.size() && i < kRecentLimit; ++i) rows.append(recentRow(recents_[i]));
    }

    if (searchError_) rows.append(searchErrorRow(*searchError_));
    rows_ = std::move(rows);

    const auto indexOf = [&](const QString& id) -> int {
        for (int i = 0; i < rows_.size(); ++i) {
            if (rows_[i].id == id) return i;
        }
        return -1;
    };
    int index = -1;
    if (pick) index = indexOf(*pick);
    if (index < 0 && preferred) index = indexOf(*preferred);
    if (index < 0) {
        for (int i = 0; i < rows_.size(); ++i) {
            if (rows_[i].kind != PaletteRow::Kind::Hint) {
                index = i;
                break;
            }
        }
    }
    placeHighlight(index < 0 ? 0 : index);
    Q_EMIT changed();
}

PaletteRow CommandPalette::commandRow(const CommandGrammar::Command& command) const {
    using K = PaletteRow::Kind;
    return std::visit(
        [this](const auto& c) -> PaletteRow {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, CommandGrammar::Task>) {
                QStringList details;
                if (c.due) details.append(relativeDayLabel(*c.due, clock_.now()));
                if (c.priority != u"medium") details.append(taskPriorityLabel(c.priority));
                if (!c.tags.isEmpty()) {
                    QStringList tags;
                    for (const QString& tag : c.tags) tags.append(QStringLiteral("#") + tag);
                    details.append(tags.join(u' '));
                }
                return makeRow(QStringLiteral("cmd:task"), K::Command, QStringLiteral("checkmark.circle.fill"),
                               c.title.isEmpty() ? L10n::tr("Create a task") : fill("Create task: %@", {c.title}),
                               details.isEmpty() ? L10n::tr("Return to add") : details.join(QStringLiteral(" \u00B7 ")));
            } else if constexpr (std::is_same_v<T, CommandGrammar::Message>) {
                const QString label = c.channel ? QStringLiteral("#") + *c.channel : L10n::tr("choose a channel");
                return makeRow(QStringLiteral("cmd:msg"), c.channel && !c.text.isEmpty() ? K::Command : K::Hint,
                               QStringLiteral("bubble.left.fill"),
                               c.text.isEmpty() ? fill("Message %@", {label}) : fill("Send to %@: %@", {label, c.text}),
                               channelSubtitle(c.channel));
            } else if constexpr (std::is_same_v<T, CommandGrammar::Focus>) {
                return makeRow(QStringLiteral("cmd:focus"), K::Command, QStringLiteral("timer"),
                               c.title ? fill("Focus %lld min \u00B7 %@", {number(c.minutes), *c.title})
                                       : fill("Focus for %lld minutes", {number(c.minutes)}),
                               L10n::tr("Status area timer \u00B7 Do not disturb until it ends"));
            } else if constexpr (std::is_same_v<T, CommandGrammar::Call>) {
                return makeRow(QStringLiteral("cmd:call"), K::Command, QStringLiteral("phone.fill"),
                               fill("Call %@", {c.number}), L10n::tr("Opens the Pemmo dialer"));
            } else if constexpr (std::is_same_v<T, CommandGrammar::AddCompany>) {
                return makeRow(QStringLiteral("cmd:company"), K::Command, QStringLiteral("building.2.crop.circle.badge.plus"),
                               fill("Add %@ to the CRM", {c.query}),
                               L10n::tr("Checks for duplicates, enriches, then saves the account"));
            } else if constexpr (std::is_same_v<T, CommandGrammar::Navigate>) {
                if (searching_) {
                    return makeRow(QStringLiteral("cmd:open"), K::Hint, QStringLiteral("arrow.right.square"),
                                   fill("Looking for \u201C%@\u201D\u2026", {c.query}), std::nullopt);
                }
                if (searchError_) {
                    return makeRow(QStringLiteral("cmd:open"), K::Hint, QStringLiteral("wifi.exclamationmark"),
                                   L10n::tr("Record search is unavailable"), L10n::tr("Retry search or choose another action."));
                }
                return makeRow(QStringLiteral("cmd:open"), K::Hint, QStringLiteral("arrow.right.square"),
                               fill("No page or record matches \u201C%@\u201D", {c.query}),
                               L10n::tr("Try another name or choose Ask Oru."));
            } else if constexpr (std::is_same_v<T, CommandGrammar::Search>) {
                return makeRow(QStringLiteral("cmd:search"), K::Search, QStringLiteral("doc.text.magnifyingglass"),
                               fill("Search meetings and files for \u201C%@\u201D", {c.query}),
                               L10n::tr("Transcripts, notes, uploads"));
            } else {
                return makeRow(QStringLiteral("cmd:transcript"), K::Hint, QStringLiteral("text.quote"),
                               fill("Find \u201C%@\u201D in the live transcript", {c.query}),
                               L10n::tr("Return opens the newest match on the panel"));
            }
        },
        command);
}

PaletteRow CommandPalette::verbRow(const CommandGrammar::Verb& verb) const {
    using K = PaletteRow::Kind;
    PaletteRow row;
    if (verb.id == u"task") {
        row = makeRow({}, K::Command, QStringLiteral("checkmark.circle"), L10n::tr("Create task"),
                      L10n::tr("Type \u201Ctask \u2026\u201D to add a date or priority"));
    } else if (verb.id == u"focus") {
        row = makeRow({}, K::Command, QStringLiteral("timer"), L10n::tr("Start focus"),
                      L10n::tr("Status area timer \u00B7 Do not disturb until it ends"));
    } else if (verb.id == u"msg") {
        row = makeRow({}, K::Command, QStringLiteral("bubble.left"), L10n::tr("Send message"),
                      channelSubtitle(std::nullopt).value_or(L10n::tr("Name a channel: msg #general your message")));
    } else if (verb.id == u"call") {
        row = makeRow({}, K::Command, QStringLiteral("phone"), L10n::tr("Call a number"), L10n::tr("Opens the Pemmo dialer"));
    } else {
        row = makeRow({}, K::Command, QStringLiteral("doc.text.magnifyingglass"), L10n::tr("Search meetings and files"),
                      L10n::tr("Transcripts, notes, uploads"));
    }
    row.id = QStringLiteral("verb:") + verb.id;
    row.fill = verb.fill;
    return row;
}

std::optional<QString> CommandPalette::channelSubtitle(const std::optional<QString>& name) const {
    if (name) {
        const QString wanted = name->toLower();
        for (const CompanionRow& channel : channels_) {
            if (jsonText(channel.data, "name").toLower() == wanted) return L10n::tr("Return to send");
        }
        return fill("No channel named #%@", {*name});
    }
    if (channels_.isEmpty()) return std::nullopt;
    QStringList names;
    for (qsizetype i = 0; i < channels_.size() && i < kChannelsListed; ++i) {
        names.append(QStringLiteral("#") + jsonText(channels_[i].data, "name"));
    }
    return fill("Channels: %@", {names.join(u' ')});
}

namespace {

// A record the service sends without a title (or a blank one) reads as its kind ("Contact"), never
// as an empty row.
QString recordRowTitle(const JSONValue& data, const std::optional<QString>& type) {
    const QString title = jsonText(data, "title");
    return title.trimmed().isEmpty() ? recordTypeLabel(type) : title;
}

} // namespace

PaletteRow CommandPalette::recordRow(const CompanionRow& record) {
    const std::optional<QString> type = record.data["type"].stringValue();
    const std::optional<QString> subtitle = record.data["subtitle"].stringValue();
    const bool untitled = jsonText(record.data, "title").trimmed().isEmpty();
    // The kind stands in the subtitle unless it already names the row.
    std::optional<QString> shownSubtitle = subtitle;
    if (!shownSubtitle && !untitled) shownSubtitle = recordTypeLabel(type);
    return makeRow(QStringLiteral("rec:") + record.id, PaletteRow::Kind::Record, recordTypeSymbol(type),
                   recordRowTitle(record.data, type), shownSubtitle);
}

PaletteRow CommandPalette::recentRow(const CompanionRow& recent) {
    const std::optional<QString> type = recent.data["entity_type"].stringValue();
    const std::optional<QString> entity = recent.data["entity_id"].stringValue();
    const std::optional<QString> subtitle = recent.data["subtitle"].stringValue();
    return makeRow(QStringLiteral("recent:") + type.value_or(QString()) + QStringLiteral("/") + entity.value_or(recent.id),
                   PaletteRow::Kind::Recent, recordTypeSymbol(type), recordRowTitle(recent.data, type),
                   subtitle ? *subtitle : L10n::tr("Recent"));
}

} // namespace pemmo
