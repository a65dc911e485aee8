#pragma once
// A meeting link and the meeting service it belongs to.
#include <QtGlobal>

namespace pemmo {

struct MeetingLink {
    // The meeting service of a link, in this order. The capture engine looks only at the case:
    // zoom, teams and webex name desktop meeting applications; meet (held in a browser) and other
    // name none.
    enum class Platform { zoom, meet, teams, webex, other };
};

} // namespace pemmo
