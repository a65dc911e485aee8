#pragma once
// Pictures of a meeting window for the screen-context tests: two slides with text-like bars and
// a grid of participant tiles whose noise changes with every frame number.
#include <QImage>

namespace pemmo::test {

// A white slide with a heading bar and lines of bars; `variant` 0 or 1 gives clearly different
// layouts.
QImage slideScene(int width, int height, int variant);
// Video tiles filling the window: blocks of grey whose levels flip between odd and even frames.
QImage tilesScene(int width, int height, int frame);

} // namespace pemmo::test
