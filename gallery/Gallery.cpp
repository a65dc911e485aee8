#include "Gallery.h"

#include <QCoreApplication>
#include <QDir>
#include <QLayout>
#include <QFile>
#include <QPainter>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>
#include <QWidget>
#include <exception>
#include <memory>
#include <optional>

#include "foundation/APIClient.h"
#include "foundation/HTTPSession.h"
#include "ui/AppearanceAudit.h"
#include "ui/ApplicationAppearance.h"
#include "ui/FrameClock.h"
#include "ui/Tokens.h"

namespace pemmo::gallery {

APIClient& offlineClient() {
    static APIClient* client = [] {
        const QUrl nowhere(QStringLiteral("http://127.0.0.1:9"));
        return new APIClient(Environment{QStringLiteral("gallery"), nowhere, QUrl(QStringLiteral("ws://127.0.0.1:9")), nowhere},
                             HTTPSession::forService(), []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                             []() -> QCoro::Task<bool> { co_return false; });
    }();
    return *client;
}

void registerAllFixtures(Gallery& gallery); // generated from the fixture files

void Gallery::add(GalleryState state) {
    if (state.group.isEmpty()) state.group = group_;
    states_.push_back(std::move(state));
}

Gallery Gallery::withAllFixtures() {
    Gallery gallery;
    registerAllFixtures(gallery);
    return gallery;
}

namespace {

// The application's own appearance path (its palette and the style of native controls: menus,
// combo boxes, check boxes, scroll bars), as the pemmo program installs it, so that what a picture
// shows of a native control is what the application shows. One for the program's run.
ApplicationAppearance& galleryAppearance() {
    static ApplicationAppearance* appearance = new ApplicationAppearance(ViewEnvironment::application(), nullptr, qApp);
    return *appearance;
}

// Restores the application environment and the palette after one picture.
class GalleryScope {
public:
    GalleryScope() : env_(ViewEnvironment::application()), palette_(ThemePalette::current()) {
        preferred_ = env_.preferredAppearance();
        reduceMotion_ = env_.reduceMotion();
        reduceTransparency_ = env_.reduceTransparency();
        increaseContrast_ = env_.increaseContrast();
        readingScale_ = env_.readingScale();
        density_ = env_.readingDensity();
    }
    ~GalleryScope() {
        env_.setPreferredAppearance(preferred_);
        env_.setReduceMotion(reduceMotion_);
        env_.setReduceTransparency(reduceTransparency_);
        env_.setIncreaseContrast(increaseContrast_);
        env_.setReadingScale(readingScale_);
        env_.setReadingDensity(density_);
        ThemePalette::setCurrent(palette_);
    }

private:
    ViewEnvironment& env_;
    ThemePalette palette_;
    std::optional<Appearance> preferred_;
    bool reduceMotion_, reduceTransparency_, increaseContrast_;
    double readingScale_;
    ReadingDensity density_;
};

QString galleryAppearanceName(Appearance appearance) {
    return appearance == Appearance::Dark ? QStringLiteral("dark") : QStringLiteral("light");
}

bool galleryWriteIndex(const QString& outDir, const std::vector<const GalleryState*>& states,
                       const QStringList& failures) {
    QSaveFile file(outDir + QStringLiteral("/index.html"));
    if (!file.open(QIODevice::WriteOnly)) return false;
    QTextStream out(&file);
    out << "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Pemmo view gallery</title>\n"
           "<style>body{font-family:sans-serif;background:#888;margin:24px}figure{display:inline-block;margin:8px;"
           "vertical-align:top}img{display:block;border:1px solid #0003}h2{margin:32px 0 4px}</style></head><body>\n"
           "<h1>Pemmo view gallery</h1>\n";
    QString lastView;
    for (const GalleryState* s : states) {
        if (s->view != lastView) {
            out << "<h2>" << s->view.toHtmlEscaped() << "</h2>\n";
            lastView = s->view;
        }
        const QString base = s->view + u'/' + s->state;
        const bool failed = failures.contains(base);
        out << "<section><h3>" << s->state.toHtmlEscaped() << (failed ? " (failed)" : "") << "</h3>\n";
        for (const char* side : {"light", "dark"}) {
            const QString src = base + u'.' + QLatin1String(side) + QStringLiteral(".png");
            out << "<figure><img src=\"" << src.toHtmlEscaped() << "\" alt=\"" << base.toHtmlEscaped() << ' '
                << side << "\"><figcaption>" << side << "</figcaption></figure>\n";
        }
        out << "</section>\n";
    }
    out << "</body></html>\n";
    out.flush();
    return file.commit();
}

} // namespace

// Lays a host out as its first frame would show it: a wrapped text's height for its width, a
// deferred refresh and a size rule that follows the content each take a pass; the host is laid out
// until a pass changes nothing.
void settleHost(QWidget* window) {
    QList<QRect> before;
    for (int pass = 0; pass < 20; ++pass) {
        QCoreApplication::processEvents();
        if (QLayout* layout = window->layout()) layout->activate();
        QList<QRect> now{window->geometry()};
        for (const QWidget* child : window->findChildren<QWidget*>()) now.append(child->geometry());
        if (pass > 1 && now == before) return;
        before = std::move(now);
    }
}

namespace {

// One picture of `state` in the appearance already set. Only a state that adjusts the environment
// or brings a palette of its own sets them up, and undoes that after.
QImage galleryRender(const GalleryState& state, Appearance appearance, QStringList* unfit = nullptr) {
    std::optional<GalleryScope> scope;
    if (state.environment || state.palette) {
        scope.emplace();
        if (state.environment) state.environment(ViewEnvironment::application());
        if (state.palette) ThemePalette::setCurrent(*state.palette);
    }
    // The appearance follows the environment by itself; the accent it takes from the palette of
    // this picture.
    galleryAppearance().apply();

    QWidget* made = state.make ? state.make() : nullptr;
    if (!made) return {};
    QWidget* window = state.host ? state.host(made) : made;
    std::unique_ptr<QWidget> owned(state.windowLivesOn ? nullptr : window);
    const bool hosted = state.host || state.windowLivesOn;
    window->setAttribute(Qt::WA_DontShowOnScreen);
    if (!hosted) window->resize(state.size);
    window->show();
    window->ensurePolished();
    // Laid out as a person first sees it: the layouts a state's data asked for have run.
    settleHost(window);

    const QSize size = hosted ? window->size() : state.size;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Color::canvas().resolve(appearance));
    {
        QPainter painter(&image);
        window->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    if (unfit)
        for (const AppearanceFinding& finding : auditFit(window))
            unfit->append(state.view + u'/' + state.state + QStringLiteral(" | ") + finding.kindName() + QStringLiteral(" | ") +
                          finding.widget + QStringLiteral(" | \"") + finding.text + QStringLiteral("\" ") + finding.detail);
    window->hide();
    return image;
}

} // namespace

QImage renderState(const GalleryState& state, Appearance appearance) {
    GalleryScope scope;
    ViewEnvironment::application().setPreferredAppearance(appearance);
    ThemePalette::setCurrent(ThemePalette::defaultPalette());
    return galleryRender(state, appearance);
}

bool isSingleColour(const QImage& image) {
    if (image.isNull()) return true;
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = img.pixel(0, 0);
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (line[x] != first) return false;
    }
    return true;
}

RenderOutcome renderAll(const Gallery& gallery, const RenderOptions& options, QTextStream& log) {
    RenderOutcome outcome;
    FrameClock::fix(options.frameSeconds);
    std::vector<const GalleryState*> selected;
    for (const GalleryState& state : gallery.states()) {
        const QString name = state.view + u'/' + state.state;
        if (options.only && !options.only->match(name).hasMatch()) continue;
        if (options.group && state.group != *options.group) continue;
        selected.push_back(&state);
        QDir().mkpath(options.outDir + u'/' + state.view);
    }

    // All light pictures, then all dark ones: the appearance and the default palette are set once
    // a pass, not around every picture. A state that failed in light is not rendered in dark.
    std::vector<QString> errors(selected.size());
    QSet<QString> knownSeen;
    {
        GalleryScope scope;
        ThemePalette::setCurrent(ThemePalette::defaultPalette());
        for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            ViewEnvironment::application().setPreferredAppearance(appearance);
            const QString side = galleryAppearanceName(appearance);
            for (std::size_t i = 0; i < selected.size(); ++i) {
                if (!errors[i].isEmpty()) continue;
                const GalleryState& state = *selected[i];
                QString& error = errors[i];
                try {
                    QStringList unfit;
                    const bool fit = options.fit && appearance == Appearance::Light;
                    const QImage image = galleryRender(state, appearance, fit ? &unfit : nullptr);
                    const QString path = options.outDir + u'/' + state.view + u'/' + state.state + u'.' + side + QStringLiteral(".png");
                    if (image.isNull())
                        error = QStringLiteral("no image (%1)").arg(side);
                    else if (!state.singleColourAllowed && isSingleColour(image))
                        error = QStringLiteral("a single colour (%1)").arg(side);
                    else if (!image.save(path, "PNG"))
                        error = QStringLiteral("could not write %1").arg(path);
                    QStringList failing;
                    for (const QString& finding : std::as_const(unfit)) {
                        const QString key = finding.section(QStringLiteral(" | "), 0, 2);
                        if (options.knownUnfit.contains(key)) {
                            knownSeen.insert(key);
                            log << "known, not fitting yet: " << finding << '\n';
                        } else {
                            failing << finding;
                        }
                    }
                    if (error.isEmpty() && !failing.isEmpty())
                        error = QStringLiteral("texts that do not fit (view/state | kind | widget | text and measure):\n  ") +
                                failing.join(QStringLiteral("\n  "));
                } catch (const std::exception& e) {
                    error = QStringLiteral("threw: %1").arg(QString::fromUtf8(e.what()));
                } catch (...) {
                    error = QStringLiteral("threw an unknown exception");
                }
            }
        }
    }

    QStringList failures;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        if (errors[i].isEmpty()) {
            ++outcome.passed;
            continue;
        }
        const QString name = selected[i]->view + u'/' + selected[i]->state;
        ++outcome.failed;
        failures.append(name);
        log << "FAILED " << name << ": " << errors[i] << '\n';
    }
    if (options.fit && !options.only && !options.group)
        for (const QString& key : options.knownUnfit)
            if (!knownSeen.contains(key)) log << "fits now (its known line can go): " << key << '\n';
    FrameClock::release();
    if (!galleryWriteIndex(options.outDir, selected, failures)) {
        ++outcome.failed;
        log << "FAILED index.html: could not write it\n";
    }
    log << outcome.passed << " passed, " << outcome.failed << " failed\n";
    log.flush();
    return outcome;
}

} // namespace pemmo::gallery
