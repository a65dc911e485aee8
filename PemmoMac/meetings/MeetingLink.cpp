#include "meetings/MeetingLink.h"
