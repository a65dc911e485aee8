#include "platform/Log.h"

namespace pemmo {

Q_LOGGING_CATEGORY(logApp, "app.pemmo.mac.app")
Q_LOGGING_CATEGORY(logAuth, "app.pemmo.mac.auth")
Q_LOGGING_CATEGORY(logCalendar, "app.pemmo.mac.calendar")
Q_LOGGING_CATEGORY(logCapture, "app.pemmo.mac.capture")
Q_LOGGING_CATEGORY(logLive, "app.pemmo.mac.live")
Q_LOGGING_CATEGORY(logUpload, "app.pemmo.mac.upload")
Q_LOGGING_CATEGORY(logScreen, "app.pemmo.mac.screen")

} // namespace pemmo
