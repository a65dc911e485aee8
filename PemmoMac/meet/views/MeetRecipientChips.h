#pragma once
// The guest addresses typed into a free-text field, shown as chips under it: valid ones first
// (lower-cased), then the invalid ones as typed, with a hint while any is invalid. A chip's remove
// button rewrites the text without that address (in every letter case); the text is the only
// truth, so the chips are re-read from it on every change. Main thread.
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace pemmo {

class FlowLayout;

class MeetRecipientChips final : public QWidget {
    Q_OBJECT

public:
    explicit MeetRecipientChips(QWidget* parent = nullptr);
    // The text the chips show; the field's owner calls it on every edit.
    void setText(const QString& text);
    const QString& text() const { return text_; }
    // Called with the rewritten text when a chip is removed.
    std::function<void(const QString&)> onTextChanged;

    struct Entry {
        QString text;
        bool invalid = false;
    };
    static QList<Entry> entries(const QString& text);
    // `text` without the pieces equal to `entry` ignoring case, the rest joined by ", ".
    static QString removing(const QString& text, const QString& entry);

    QLabel* hint() const { return hint_; }
    QList<QWidget*> chips() const;
    void remove(const QString& entry);

private:
    void rebuild();

    QString text_;
    QLabel* hint_;
    QWidget* flowHost_;
    FlowLayout* flow_;
};

} // namespace pemmo
