#pragma once
// The tour's meeting is filmed as a person's is: a meeting application's window on the display,
// the service wanting video, and the video uploaded and attached after the recording, while the
// application goes on with the rest of the tour. On Wayland the meeting is what the person shared
// through the portal, and the uploaded file is read back for its frames.
#include <QString>
#include <memory>
#include <optional>

namespace pemmo {
class AppState;
namespace dev {
class DevService;
}
} // namespace pemmo

namespace pemmo::test {

class TestWindows;

class TourMeetingVideo {
public:
    TourMeetingVideo();
    ~TourMeetingVideo();

    // Opens the meeting window, makes the service want video and loads the readiness into the
    // application; the reason when that fails.
    std::optional<QString> prepare(dev::DevService& service, AppState& app);
    // After the recording `id` is done: closes the meeting window and waits until the video is
    // attached; the reason otherwise.
    std::optional<QString> awaitAttached(AppState& app, const QString& id);

private:
    std::unique_ptr<TestWindows> windows_;
    dev::DevService* service_ = nullptr;
};

} // namespace pemmo::test
