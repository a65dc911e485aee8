#pragma once
// The reply panel of a chat notification in the inbox: the thread's first message and its latest
// three replies, a reply field, "Send reply", "Open full thread" and Close. It holds no state of
// its own: the thread, the typed text and the job state live in the companion (the panel follows
// its changed()), and it shows only while the companion has a notification being answered.
//
// One panel lives as long as the inbox, which moves it under the answered row (or to the top of
// the list when that row is not listed), so the field keeps its caret across redraws.
#include <QWidget>
#include <functional>
#include <vector>

#include "foundation/JSONValue.h"

namespace pemmo {

class AccentButton;
class ComposerField;
class PemmoButton;
class WorkspaceCompanion;

class ThreadReplyPanel final : public QWidget {
    Q_OBJECT

public:
    struct Message {
        QString sender;
        QString content;
        bool operator==(const Message&) const = default;
    };
    // The root (when the thread has one whose "content" is a text) and the last three replies.
    struct Shown {
        std::optional<Message> root;
        std::vector<Message> replies;
    };
    static Shown shownThread(const JSONValue& thread);
    // Whether `text` may be sent: something left once white space and line breaks are trimmed.
    static bool canSend(const QString& text);

    ThreadReplyPanel(WorkspaceCompanion& service, std::function<void(const QUrl&)> openURL, QWidget* parent = nullptr);

    ComposerField* field() const { return field_; }
    AccentButton* sendButton() const { return send_; }
    PemmoButton* openThreadButton() const { return openThread_; }
    QWidget* closeButton() const { return close_; }
    QWidget* threadBlock() const { return thread_; }
    // Re-reads the companion (called on its changed()).
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void submit();
    WorkspaceCompanion& service_;
    std::function<void(const QUrl&)> openURL_;
    QWidget* status_ = nullptr;
    QWidget* thread_ = nullptr;
    QWidget* messages_ = nullptr;
    ComposerField* field_ = nullptr;
    AccentButton* send_ = nullptr;
    PemmoButton* openThread_ = nullptr;
    QWidget* close_ = nullptr;
    QString shownKey_;
    bool focusedOnce_ = false;
};

} // namespace pemmo
