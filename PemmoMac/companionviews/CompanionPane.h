#pragma once
// The workspace companion's side pane: a header with Back and the tab's title (when the host asks
// for it, or while a promise is open), then the tab the companion's `pane` names. The search tab
// is built here: the query field, Search and "Answer with sources", the status line, the open
// customer record, skeleton rows while a search runs, the result rows, the answer's claims with
// their citations, the source passages and the empty state. The inbox tab holds the notifications
// inbox (its first page loads each time the tab shows) and the promises tab the promises review
// (its form is reset each time the pane shows); tests may put other content in either slot.
//
// Everything shown comes from WorkspaceCompanion and is redrawn when it publishes. Actions start
// tasks the pane neither keeps nor awaits; their outcome comes back through the companion's state.
// The pane keeps the note being written for the record and the short "Saved" after a save.
// Links it opens come only from the companion's webURL and evidenceURL. Main thread only.
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include "companion/CompanionRow.h"

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace pemmo {

class Clock;
class ComposerField;
class IconButton;
class NotificationsInbox;
class PemmoButton;
class PromisesReview;
class WorkspaceCompanion;

class CompanionPane final : public QWidget {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<void(const CompanionRow& row)> openRecord;
        std::function<void(const QUrl& url)> openURL;
        std::function<void(const QString& number, const std::optional<QString>& name, const QVariantMap& context)> onCall;
        std::function<void(const CompanionRow& row)> onNewTask;
        // The status line over the companion's jobs (busy sign and failure lines) for these keys;
        // none when unset.
        std::function<QWidget*(const QStringList& keys)> statusLine;
    };

    static constexpr int kSavedMs = 1500;

    // `companion` and `clock` outlive the pane.
    CompanionPane(WorkspaceCompanion& companion, Callbacks callbacks, bool showsBack, Clock& clock,
                  QWidget* parent = nullptr);
    CompanionPane(WorkspaceCompanion& companion, Callbacks callbacks, bool showsBack, QWidget* parent = nullptr);
    ~CompanionPane() override;

    // The hooks the pane was made with (the application's wiring is checked through them).
    const Callbacks& callbacks() const { return callbacks_; }

    // The inbox's and the promises' content, taken over (the previous one is deleted).
    void setInboxContent(QWidget* content);
    void setPromisesContent(QWidget* content);

    // ---- Parts, for hosts and tests.
    QWidget* header() const { return header_; }
    PemmoButton* backButton() const { return back_; }
    QLabel* titleLabel() const { return title_; }
    ComposerField* searchField() const { return field_; }
    IconButton* searchButton() const { return searchButton_; }
    PemmoButton* answerButton() const { return answerButton_; }
    QWidget* results() const { return results_; }
    QWidget* recordDetail() const { return record_; }
    QStackedWidget* tabs() const { return tabs_; }
    NotificationsInbox* inbox() const;
    PromisesReview* promises() const;
    const QString& note() const { return note_; }
    bool noteSaved() const { return noteSaved_; }

    // The actions the buttons run.
    void goBack();
    void search(bool answer);
    void openEvidence(const JSONValue& item);
    void saveNote();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildResults();
    void rebuildRecord();
    QWidget* sourceCard(const JSONValue& item);
    QWidget* makeRecordDetail();

    WorkspaceCompanion& companion_;
    Callbacks callbacks_;
    bool showsBack_ = false;
    Clock& clock_;

    QWidget* header_ = nullptr;
    PemmoButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    QStackedWidget* tabs_ = nullptr;
    QWidget* searchTab_ = nullptr;
    QWidget* inboxSlot_ = nullptr;
    QWidget* promisesSlot_ = nullptr;
    // Guarded: a test may replace either tab's content.
    QPointer<QWidget> inbox_;
    QPointer<QWidget> promises_;
    ComposerField* field_ = nullptr;
    IconButton* searchButton_ = nullptr;
    PemmoButton* answerButton_ = nullptr;
    QWidget* status_ = nullptr;
    QWidget* recordSlot_ = nullptr;
    QWidget* record_ = nullptr;
    QString recordKey_;
    QWidget* results_ = nullptr;
    QVBoxLayout* resultsLayout_ = nullptr;
    QString resultsKey_;
    std::optional<QString> paneSeen_;
    bool paneSeenSet_ = false;

    QString note_;
    bool noteSaved_ = false;
    ComposerField* noteField_ = nullptr;
    PemmoButton* saveButton_ = nullptr;
};

} // namespace pemmo
