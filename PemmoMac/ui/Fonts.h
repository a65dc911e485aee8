#pragma once
// Registration of the brand typeface shipped with the application.
#include <QStringList>

namespace pemmo {

// Registers "SchibstedGrotesk-Regular", "-Medium" and "-SemiBold" for this process, once: a
// second call does nothing, even when the first could not register every face. Called by the
// application while launching, before the first window shows.
void registerBundledFonts();

// The font names, in registration order.
QStringList bundledFontNames();
// The folders searched for "<name>.ttf", in order (each also in its "Fonts" subfolder): the
// program's resources, then a "fonts" folder next to the program.
QStringList bundledFontRoots();
// Registers each named face from the first root that has it; logs a missing file or a refused
// registration and goes on. Returns the number of faces registered.
int registerFontFiles(const QStringList& roots, const QStringList& names);

} // namespace pemmo
