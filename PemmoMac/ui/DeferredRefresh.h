#pragma once
// A view's rebuild, asked for by every change of its models, folded into one pass per turn of the
// event loop and put off while the view is hidden: a hidden view catches up when it shows, instead
// of rebuilding on every change nobody sees. The owner calls schedule() (or, to rebuild at once
// while shown, deferWhileHidden()) from its models' changed(), shown() from its showEvent() and
// begin() at the top of its refresh. Main thread.
#include <functional>

class QWidget;

namespace pemmo {

class DeferredRefresh {
public:
    DeferredRefresh(QWidget* owner, std::function<void()> refresh);

    // A rebuild later in this turn of the event loop, once however often asked; none while hidden.
    void schedule();
    // For a view that rebuilds at once on a change: true, with the rebuild owed to the next show,
    // when the view has shown before and is hidden now. A view that never showed yet is being put
    // together (or driven by a test) and rebuilds at once.
    bool deferWhileHidden();
    // The view shows: a rebuild now when a change came while it was hidden.
    void shown();
    // The rebuild runs: nothing is owed any more.
    void begin();

private:
    QWidget* owner_;
    std::function<void()> refresh_;
    bool pending_ = false;
    bool stale_ = false;
    bool everShown_ = false;
};

} // namespace pemmo
