#pragma once
// A Tab stop that stands where a list's rows are not built yet (a long list builds only what its
// scroll area shows): when Tab or Shift+Tab lands on it, it asks its list, once the focus change
// has finished, to build the rows beyond it and move the focus on into them. It draws nothing and
// takes no room; the list hides it once every row is built. The list places it in the reading
// order the kit's Tab order follows (`FocusOrder`).
//
// Threads: main thread only.
#include <QWidget>
#include <functional>

namespace pemmo {

class UnbuiltRowsStop final : public QWidget {
public:
    // `reached(forward)`: Tab (forward) or Shift+Tab landed here.
    UnbuiltRowsStop(std::function<void(bool forward)> reached, QWidget* parent);

    // Called as the focus arrives, before anything it brings about (the scroll area bringing this
    // stop into view may build rows): the list notes where the rows it should continue from end.
    void setOnArrival(std::function<void()> arrived) { arrived_ = std::move(arrived); }

    // The Tab stops inside `box`, in the order Tab meets them.
    static QList<QWidget*> stopsIn(QWidget* box);
    // The control Tab (or Shift+Tab) reaches after this stop, for a list with nothing more to build.
    QWidget* beyond(bool forward) const;

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    std::function<void(bool)> reached_;
    std::function<void()> arrived_;
};

} // namespace pemmo
