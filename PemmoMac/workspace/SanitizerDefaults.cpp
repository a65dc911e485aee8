// Compiled only into sanitized builds (PEMMO_SANITIZE=ON), into every program that can host a web
// page (the programs that link pemmo_workspace).
//
// Qt WebEngine's ~WebContentsAdapter frees an object with another size than the one it was
// allocated with; every frame of that report lies inside Qt WebEngine. The AddressSanitizer
// runtime of this toolchain cannot suppress that kind of report by function name (its
// suppressions cover interceptors and ODR violations only), so this one check is off in these
// programs; every other check stays on, and a run's own ASAN_OPTIONS still take precedence.
#include <dlfcn.h>
#include <link.h>

#include <string>

extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

// Mesa's GL dispatch library keeps the names of the GL functions it learns at run time in a table
// of its own and never frees them, and its software driver (the one the test display's GL uses)
// keeps a few blocks the same way. The desktop's GL loader unloads both (the driver when its last
// context goes, the dispatch library at exit) before the leak check runs, so what they held is
// reported as leaked from an unknown module, which no suppression can name (and letting unknown
// modules through would let our own leaks through too). Loaded here first and marked never to
// unload, they stay mapped to the end and what they hold stays reachable. The driver lies in the
// dri/ folder beside the dispatch library; where either is missing this does nothing.
struct KeepMesaLoaded {
    KeepMesaLoaded()
    {
        void* dispatch = dlopen("libglapi.so.0", RTLD_LAZY | RTLD_NODELETE);
        link_map* map = nullptr;
        if (!dispatch || dlinfo(dispatch, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
            return;
        const std::string path = map->l_name;
        const auto slash = path.rfind('/');
        if (slash == std::string::npos)
            return;
        dlopen((path.substr(0, slash) + "/dri/swrast_dri.so").c_str(), RTLD_LAZY | RTLD_NODELETE);
    }
};
const KeepMesaLoaded keepMesaLoaded;

} // namespace
