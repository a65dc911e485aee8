#pragma once
// The model behind the command bar. The bar hands it every change of the typed line; the model
// parses the line (CommandGrammar), matches page destinations, schedules a record search on the
// service 220 ms after the last keystroke, asks the live meeting's transcript through the
// installed `transcriptSearch`, and publishes ordered rows with one highlighted row. The
// application state runs the chosen row. Its service actions: a reset for a fresh start of the
// bar (another user or workspace), the chat channels, posting a message, adding a company, the
// recent views.
//
// Threads and lifetimes: main thread only. One palette lives as long as the application; its
// coroutines hold it through a guard, so a palette destroyed mid-request ends them quietly. Every
// reply is checked against the palette's generation, renewed by reset(): a reply meant for the
// previous user or workspace never fills the lists. `changed()` follows every change of a
// published field (rows, highlighted, recents, records, channels, notice, searchError, busy).
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "palette/CommandGrammar.h"
#include "palette/PaletteRow.h"
#include "companion/CompanionRow.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/Async.h"
#include "platform/Clock.h"

namespace pemmo {

class APIClient;

class CommandPalette final : public QObject {
    Q_OBJECT

public:
    using TranscriptHit = RecordingCoordinator::TranscriptHit;
    using TranscriptSearch = std::function<QList<TranscriptHit>(const QString& query)>;
    struct Notice {
        QString text;
        bool failed = false;
        bool operator==(const Notice&) const = default;
    };
    // The pause after a keystroke before the record search goes out.
    static constexpr std::chrono::milliseconds kSearchPause{220};

    explicit CommandPalette(APIClient& api, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~CommandPalette() override;

    // ---- Published.
    const QList<PaletteRow>& rows() const { return rows_; }
    int highlighted() const { return highlighted_; }
    // From outside (arrow keys, the pointer): marks the highlight as the user's pick, which later
    // rebuilds for the same line keep while its row is listed.
    void setHighlighted(int index);
    const QList<CompanionRow>& recents() const { return recents_; }
    const QList<CompanionRow>& records() const { return records_; }
    const QList<CompanionRow>& channels() const { return channels_; }
    const std::optional<QString>& notice() const { return notice_; }
    const std::optional<QString>& searchError() const { return searchError_; }
    bool busy() const { return busy_; }
    // Pictures and widget tests only: the service's answers without a service (the application
    // loads them with loadRecents and searchRecords). Publishes; the caller rebuilds the rows.
    void injectRecents(QList<CompanionRow> recents);
    void injectSearchError(std::optional<QString> error);

    // ---- Read by the bar and the application state.
    const std::optional<CommandGrammar::Command>& command() const { return command_; }
    const std::optional<Notice>& lastNotice() const { return lastNotice_; }
    const QString& query() const { return query_; }
    const QString& rawQuery() const { return rawQuery_; }
    const QString& recordTerm() const { return recordTerm_; }
    bool searching() const { return searching_; }
    bool picked() const { return picked_; }
    bool student() const { return student_; }
    bool hasThread() const { return hasThread_; }

    // Searches the live meeting's transcript; installed once by the application state. None: no
    // meeting can be searched.
    TranscriptSearch transcriptSearch;

    // Takes the typed line and whether an assistant conversation is under way in the bar.
    void update(const QString& text, bool hasThread);
    // Recomputes the rows and the highlight from the current state.
    void rebuild(bool hasThread);

    // ---- Service actions.
    // A fresh start: empties the lists, the notices and the search, drops every reply still under
    // way. The highlight, the line and the transcript search stay.
    void reset(bool student);
    // The chat channels, once per reset; a failed load leaves them empty for the next try.
    QCoro::Task<void> loadChannels();
    // The loaded channel whose "name" equals `name` ignoring case.
    std::optional<CompanionRow> findChannel(const QString& name) const;
    // Posts `text` to the conversation; false (and a failed notice) when the service refused.
    QCoro::Task<bool> postMessage(QString conversationID, QString text);
    // Adds the company named or addressed by `query` (duplicate check, enrichment, import); the
    // account's row, or none. The outcome is published as a notice.
    QCoro::Task<std::optional<CompanionRow>> addCompany(QString query);
    // Finds records for `term`; applied only while the term, the generation and `token` hold.
    QCoro::Task<void> searchRecords(QString term, CancellationToken token = CancellationToken::none());
    // The recently viewed records, once until a reset; a failed or empty load tries again next time.
    QCoro::Task<void> loadRecents();

    // ---- Rows.
    PaletteRow commandRow(const CommandGrammar::Command& command) const;
    PaletteRow verbRow(const CommandGrammar::Verb& verb) const;
    std::optional<QString> channelSubtitle(const std::optional<QString>& name) const;
    static CompanionRow recentViewRow(const JSONValue& item);
    static PaletteRow recordRow(const CompanionRow& record);
    static PaletteRow recentRow(const CompanionRow& recent);

Q_SIGNALS:
    void changed();

private:
    void placeHighlight(int index);
    void publishNotice(const QString& text, bool failed);
    void cancelSearch();
    QCoro::Task<void> scheduledSearch(QString term, quint64 generation, CancellationToken token);
    std::optional<CompanionRow> accountRow(const JSONValue& account, bool withTitle) const;

    APIClient& api_;
    Clock& clock_;
    QList<PaletteRow> rows_;
    int highlighted_ = 0;
    QList<CompanionRow> recents_;
    QList<CompanionRow> records_;
    QList<CompanionRow> channels_;
    std::optional<QString> notice_;
    std::optional<QString> searchError_;
    bool busy_ = false;
    std::optional<CommandGrammar::Command> command_;
    std::optional<Notice> lastNotice_;
    std::optional<CancellationToken> searchTask_;
    QString query_;
    QString rawQuery_;
    QString recordTerm_;
    bool searching_ = false;
    bool picked_ = false;
    bool placing_ = false;
    bool student_ = false;
    bool hasThread_ = false;
    quint64 generation_ = 0; // renewed by reset(); a reply of another generation is dropped
};

} // namespace pemmo
