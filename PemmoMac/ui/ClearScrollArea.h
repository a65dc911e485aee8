#pragma once
// A scroll area that paints no background of its own, so what lies behind it (a window's glass,
// a card) shows through: the area, its viewport and its widget all leave their background unfilled.
//
// Flags rather than a style sheet: a sheet on a scroll area restyles every widget inside it, each
// with its own rule caches and copied palette and font, and the appearance must polish it again at
// every change of colours. Call after `setWidget`, which turns filling on for the widget; a widget
// set later fills again.
class QScrollArea;

namespace pemmo {

void clearBackground(QScrollArea& area);

} // namespace pemmo
