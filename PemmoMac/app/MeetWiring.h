#pragma once
// Meet in the running application: the controller's hooks (the calendar, opening a chat, the
// "in a Meet" signal for the routing), the factories of its window and ring panel (with the
// taskbar policy and the ring preference), the routing's Meet hooks (show the Meet window, join a
// huddle, dismiss the ring), and a reset at sign-out. Main thread; lives as long as the
// application state.
#include <QObject>
#include <optional>

namespace pemmo {

class AppState;
class MeetController;

class MeetWiring final : public QObject {
    Q_OBJECT

public:
    MeetWiring(AppState& app, MeetController& meet, QObject* parent = nullptr);
    ~MeetWiring() override;

    void wire();

private:
    void authChanged();

    AppState& app_;
    MeetController& meet_;
    std::optional<QString> signedInUser_;
    std::optional<QString> signedInWorkspace_;
};

} // namespace pemmo
