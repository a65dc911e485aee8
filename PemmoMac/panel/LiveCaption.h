#pragma once
// The caption value lives with the panel's plain model, so that the companion's capsule can show it.
#include "panelmodel/LiveCaption.h"
