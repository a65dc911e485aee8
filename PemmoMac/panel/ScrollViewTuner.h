#pragma once
// Makes a scroll area of the panel see-through on the translucent window: no frame, and neither
// the area, its viewport nor its content fills a background. Tuning again is harmless; the panel's
// views tune each scroll area once they put content in it.
class QScrollArea;

namespace pemmo {

namespace ScrollViewTuner {
void tune(QScrollArea* scroll);
} // namespace ScrollViewTuner

} // namespace pemmo
