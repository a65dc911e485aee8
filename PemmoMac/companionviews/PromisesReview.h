#pragma once
// The promises tab of the companion pane: the promises Oru heard in meetings, one opened into a
// detail, the review of a promise waiting for it (whose side owns it, the due day, approve) and,
// for any other promise, complete, move to tomorrow and the follow-up draft (generate, copy).
//
// Contract. The list, the selection, the follow-up and every operation belong to the companion;
// the tab redraws on its changed() and starts each operation in a task it does not keep. The tab
// keeps only the review form (party and due day), reset from the selected promise whenever the
// selected id changes. The whole tab is disabled while a review or a draft job runs.
//
// Threads: main thread only.
#include <QDate>
#include <QDateTime>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "companion/CompanionRow.h"

class QAbstractButton;
class QDateEdit;

namespace pemmo {

class Clock;
class WorkspaceCompanion;

class PromisesReview final : public QWidget {
    Q_OBJECT

public:
    enum class CopyDraft { hidden, disabled, shown };

    // "meeting_title", else "source_title", else empty.
    static QString subtitle(const JSONValue& data);
    // "Source no longer available" shows: "source_available" is present and false as a flag.
    static bool sourceGone(const JSONValue& data);
    // "Due %@" with the relative day, or "No due date".
    static QString dueLine(const JSONValue& data, const QDateTime& now);
    // Exactly the status "review".
    static bool waitsForReview(const JSONValue& data);
    // "Copy draft": shown when the draft's body is a text, disabled while the draft is stale.
    static CopyDraft copyDraft(const JSONValue& followup);
    // The review form of a promise: "theirs" only for a "party" of "theirs"; the due day or today.
    static QString initialParty(const JSONValue& data);
    static QDate initialDate(const JSONValue& data, const QDateTime& now);

    PromisesReview(WorkspaceCompanion& service, Clock& clock, std::function<void(const QUrl&)> openURL,
                   QWidget* parent = nullptr);

    const QString& party() const { return party_; }
    void setParty(const QString& party) { party_ = party; }
    QDate promiseDate() const { return promiseDate_; }
    void setPromiseDate(QDate date) { promiseDate_ = date; }
    // Resets the review form from the selected promise (the pane calls it when it shows).
    void resetForm();
    // Re-reads the companion (on its changed()).
    void refresh();
    // The button of the tab showing `text` (verbatim or looked up), or null.
    QAbstractButton* button(const QString& text) const;
    QDateEdit* dateEdit() const;

private:
    void rebuild();
    void buildList(QWidget* box);
    void buildDetail(QWidget* box, const CompanionRow& promise);
    WorkspaceCompanion& service_;
    Clock& clock_;
    std::function<void(const QUrl&)> openURL_;
    QWidget* content_ = nullptr;
    QString party_ = QStringLiteral("ours");
    QDate promiseDate_;
    std::optional<QString> formFor_;
    QString shownKey_;
};

} // namespace pemmo
