#include "companion/CompanionActivity.h"

namespace pemmo {

int CompanionActivity::rank() const {
    if (phase == Phase::Warning) return kind == Kind::Meeting ? 100 : 70;
    switch (kind) {
    case Kind::Meeting:
        if (phase == Phase::Live || phase == Phase::Paused) return 90;
        if (phase == Phase::Working) return 80;
        return 50; // saved, ready, upcoming
    case Kind::Call:
    case Kind::Meet:
        return 85;
    case Kind::Focus:
        return 40;
    case Kind::Work:
        return 30;
    case Kind::Upcoming:
        return 10;
    }
    return 0;
}

} // namespace pemmo
