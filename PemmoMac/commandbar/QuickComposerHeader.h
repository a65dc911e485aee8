#pragma once
// The frame of the bar's composer: the assistant's mark, the prompt (the text field) and the
// controls (attach, dictate, send or stop) on the first line; the actions (hint line and chips)
// and the context (selected text, the meeting) on the second. The header knows nothing of what
// the four pieces hold.
//
// The second line keeps actions and context side by side while both fit the width; otherwise the
// actions take a line of their own and the context sits below them at the right edge. The prompt
// takes the room the controls leave: the controls are never squeezed.
#include <QWidget>

class QGridLayout;

namespace pemmo {

class SignalIcon;

class QuickComposerHeader final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFirstRowMinimum = 40;
    static constexpr int kSecondRowMinimum = 32;
    static constexpr int kSecondRowSpacing = 16;

    // Takes over the four pieces; any may be null.
    QuickComposerHeader(QWidget* prompt, QWidget* controls, QWidget* actions, QWidget* context, QWidget* parent = nullptr);

    // Whether actions and context share one line within `available` points.
    static bool fitsOneLine(int actionsWidth, int contextWidth, int available);
    bool wrapped() const { return wrapped_; }
    SignalIcon* mark() const { return mark_; }
    // Re-measures the second line (after the pieces changed their content).
    void arrange();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void place(bool wrapped);

    QWidget* actions_;
    QWidget* context_;
    SignalIcon* mark_ = nullptr;
    QWidget* second_ = nullptr;
    QGridLayout* grid_ = nullptr;
    bool wrapped_ = false;
    bool placed_ = false;
};

} // namespace pemmo
