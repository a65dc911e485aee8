#include "shell/DesktopSession.h"

#include "platform/x11/ShareableContent.h"

namespace pemmo::desktopSession {

bool isWayland() {
    return ShareableContent::isWaylandSession();
}

} // namespace pemmo::desktopSession
