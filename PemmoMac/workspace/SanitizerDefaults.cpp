// Compiled only into sanitized builds (PEMMO_SANITIZE=ON), into every program that can host a web
// page (the programs that link pemmo_workspace).
//
// Qt WebEngine's ~WebContentsAdapter frees an object with another size than the one it was
// allocated with; every frame of that report lies inside Qt WebEngine. The AddressSanitizer
// runtime of this toolchain cannot suppress that kind of report by function name (its
// suppressions cover interceptors and ODR violations only), so this one check is off in these
// programs; every other check stays on, and a run's own ASAN_OPTIONS still take precedence.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
