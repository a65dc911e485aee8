#pragma once
// A one-line, accent-tinted confirmation (an item done or snoozed): a symbol, the host's finished
// text (at most two lines), and optionally "Undo" and a dismiss button. The host decides when it
// shows and when it goes; the view only calls the host's closures. Main thread.
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace pemmo {

class IconButton;
class PemmoButton;
class SymbolIcon;

class CompanionNotice final : public QWidget {
    Q_OBJECT

public:
    CompanionNotice(QString text, QString symbol, std::function<void()> undo = {}, std::function<void()> dismiss = {},
                    QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // For checks: absent when the host gave no closure.
    PemmoButton* undoButton() const { return undoButton_; }
    IconButton* dismissButton() const { return dismissButton_; }
    QLabel* textLabel() const { return label_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyle();
    void fitText();

    QString text_;
    SymbolIcon* symbol_ = nullptr;
    QLabel* label_ = nullptr;
    QLabel* undoLabel_ = nullptr;
    PemmoButton* undoButton_ = nullptr;
    IconButton* dismissButton_ = nullptr;
};

} // namespace pemmo
