#pragma once
// The view gallery: named states of views with sample data, rendered offscreen light and dark so
// that a person can see every view without signing in. Fixture files under fixtures/<folder>/
// register their states in a function named after the file (fixtures/ui/TokenSheet.cpp defines
// registerTokenSheet(Gallery&)); the build finds them.
#include <QImage>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

class QTextStream;
class QWidget;

namespace pemmo {
class APIClient;
}

namespace pemmo::gallery {

// A service client that reaches no service (its address refuses at once), for fixtures whose
// models need one but whose pictures are made from sample data. One for the whole gallery.
APIClient& offlineClient();

// The window a person sees a view in (the popover's frame, the panel's window, a scroll area, the
// settings window, a dialog window): it takes the view and sizes itself by the application's own
// rules. GalleryHosts.h makes them.
using GalleryHost = std::function<QWidget*(QWidget* view)>;

struct GalleryState {
    QString view;  // folder of the pictures, e.g. "TokenSheet"
    QString state; // e.g. "default"
    QSize size;    // the canvas of a view shown alone; unused when it has a host
    std::function<QWidget*()> make;
    // The palette views read while this state renders (the default palette when absent).
    std::optional<ThemePalette> palette = {};
    // Adjusts the environment (reduce motion, contrast, reading scale) before the view is made.
    std::function<void(ViewEnvironment&)> environment = {};
    // A state that is meant to show one flat colour.
    bool singleColourAllowed = false;
    // The fixture folder that registered it (set by Gallery::add).
    QString group = {};
    // The host the application gives the view; the picture is the host's size, laid out until it
    // settles. Absent: the view alone on the canvas, at `size`.
    GalleryHost host = {};
    // `make` hands back a window that lives on after the picture (a controller's own panel): it is
    // shown at the size its owner gave it, laid out until it settles, then hidden, never deleted.
    bool windowLivesOn = false;
};

class Gallery {
public:
    void add(GalleryState state);
    // The group of the states added from now on.
    void setGroup(const QString& group) { group_ = group; }
    const std::vector<GalleryState>& states() const { return states_; }
    // Every state the fixture files register.
    static Gallery withAllFixtures();

private:
    std::vector<GalleryState> states_;
    QString group_;
};

// Lays a shown host out as its first frame would show it: until a pass of the event loop and its
// layout moves nothing (a wrapped text's height, a deferred refresh, a size rule following its content).
void settleHost(QWidget* window);

struct RenderOptions {
    QString outDir;
    std::optional<QRegularExpression> only; // matched against "<view>/<state>"
    std::optional<QString> group;           // only the states of this fixture folder
    double frameSeconds = 1.25;             // the fixed frame clock
    // Fails a state whose texts do not fit their boxes in the light picture (auditFit: cut,
    // clipped or wrapped early), for the passes in other languages.
    bool fit = false;
    // Texts known not to fit yet, one "<view>/<state> | <kind> | <widget path>" a line (a line
    // that starts with '#' is a comment): reported, not failed, until they are mended.
    QStringList knownUnfit;
};

struct RenderOutcome {
    int passed = 0;
    int failed = 0;
};

// One picture of `state` in `appearance`, on its canvas colour. Throws what the view throws.
QImage renderState(const GalleryState& state, Appearance appearance);
// True when every pixel has the same colour.
bool isSingleColour(const QImage& image);

// Renders the selected states light and dark into outDir/<view>/<state>.{light,dark}.png and
// writes outDir/index.html; one line per failure on `log` (with fit, one per text that does not
// fit), then "N passed, M failed".
RenderOutcome renderAll(const Gallery& gallery, const RenderOptions& options, QTextStream& log);

} // namespace pemmo::gallery
