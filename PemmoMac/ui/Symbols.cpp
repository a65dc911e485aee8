#include "ui/Symbols.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPalette>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/Log.h"

namespace pemmo::Symbols {

namespace {

const QHash<QString, QString>& symbolTable() {
    static const QHash<QString, QString> table{
        {QStringLiteral("mic"), QStringLiteral("mic")},
        {QStringLiteral("mic.slash"), QStringLiteral("mic-off")},
        {QStringLiteral("waveform"), QStringLiteral("audio-waveform")},
        {QStringLiteral("waveform.path"), QStringLiteral("audio-lines")},
        {QStringLiteral("xmark"), QStringLiteral("x")},
        {QStringLiteral("xmark.circle"), QStringLiteral("circle-x")},
        {QStringLiteral("xmark.octagon"), QStringLiteral("octagon-x")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("circle-check")},
        {QStringLiteral("checkmark.seal"), QStringLiteral("badge-check")},
        {QStringLiteral("checkmark.square"), QStringLiteral("square-check")},
        {QStringLiteral("exclamationmark"), QStringLiteral("circle-alert")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("triangle-alert")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("circle-alert")},
        {QStringLiteral("info.circle"), QStringLiteral("info")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("circle-question-mark")},
        {QStringLiteral("questionmark.bubble"), QStringLiteral("message-circle-question-mark")},
        {QStringLiteral("person"), QStringLiteral("user")},
        {QStringLiteral("person.2"), QStringLiteral("users")},
        {QStringLiteral("person.3"), QStringLiteral("users")},
        {QStringLiteral("person.wave.2"), QStringLiteral("user-round")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("circle-user")},
        {QStringLiteral("person.crop.square"), QStringLiteral("square-user")},
        {QStringLiteral("person.crop.rectangle"), QStringLiteral("id-card")},
        {QStringLiteral("person.badge.plus"), QStringLiteral("user-plus")},
        {QStringLiteral("person.badge.minus"), QStringLiteral("user-minus")},
        {QStringLiteral("person.xmark"), QStringLiteral("user-x")},
        {QStringLiteral("person.questionmark"), QStringLiteral("user-search")},
        {QStringLiteral("person.crop.circle.badge.checkmark"), QStringLiteral("user-check")},
        {QStringLiteral("pause"), QStringLiteral("pause")},
        {QStringLiteral("pause.circle"), QStringLiteral("circle-pause")},
        {QStringLiteral("play"), QStringLiteral("play")},
        {QStringLiteral("stop"), QStringLiteral("square")},
        {QStringLiteral("square"), QStringLiteral("square")},
        {QStringLiteral("stop.circle"), QStringLiteral("circle-stop")},
        {QStringLiteral("record.circle"), QStringLiteral("circle-dot")},
        {QStringLiteral("video"), QStringLiteral("video")},
        {QStringLiteral("video.slash"), QStringLiteral("video-off")},
        {QStringLiteral("video.badge.waveform"), QStringLiteral("video")},
        {QStringLiteral("video.badge.ellipsis"), QStringLiteral("video")},
        {QStringLiteral("phone"), QStringLiteral("phone")},
        {QStringLiteral("phone.down"), QStringLiteral("phone-off")},
        {QStringLiteral("phone.arrow.down.left"), QStringLiteral("phone-incoming")},
        {QStringLiteral("phone.arrow.up.right"), QStringLiteral("phone-outgoing")},
        {QStringLiteral("phone.badge.waveform"), QStringLiteral("phone-call")},
        {QStringLiteral("phone.connection"), QStringLiteral("phone-call")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("rotate-cw")},
        {QStringLiteral("arrow.up"), QStringLiteral("arrow-up")},
        {QStringLiteral("arrow.down"), QStringLiteral("arrow-down")},
        {QStringLiteral("arrow.left"), QStringLiteral("arrow-left")},
        {QStringLiteral("arrow.right"), QStringLiteral("arrow-right")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("arrow-up-right")},
        {QStringLiteral("arrow.up.circle"), QStringLiteral("circle-arrow-up")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("circle-arrow-down")},
        {QStringLiteral("arrow.up.right.square"), QStringLiteral("square-arrow-out-up-right")},
        {QStringLiteral("arrow.right.square"), QStringLiteral("square-arrow-right")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("undo-2")},
        {QStringLiteral("arrow.uturn.forward"), QStringLiteral("redo-2")},
        {QStringLiteral("arrow.triangle.swap"), QStringLiteral("repeat")},
        {QStringLiteral("arrow.triangle.branch"), QStringLiteral("git-branch")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("refresh-cw")},
        {QStringLiteral("arrow.left.arrow.right"), QStringLiteral("arrow-left-right")},
        {QStringLiteral("arrow.turn.down.right"), QStringLiteral("corner-down-right")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("maximize-2")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("minimize-2")},
        {QStringLiteral("arrowshape.turn.up.left"), QStringLiteral("reply")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("chevron.left"), QStringLiteral("chevron-left")},
        {QStringLiteral("chevron.up"), QStringLiteral("chevron-up")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron-down")},
        {QStringLiteral("building.2"), QStringLiteral("building-2")},
        {QStringLiteral("building.2.crop.circle"), QStringLiteral("building")},
        {QStringLiteral("building.2.crop.circle.badge.plus"), QStringLiteral("building")},
        {QStringLiteral("timer"), QStringLiteral("hourglass")},
        {QStringLiteral("doc"), QStringLiteral("file")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("copy")},
        {QStringLiteral("doc.text"), QStringLiteral("file-text")},
        {QStringLiteral("doc.richtext"), QStringLiteral("file-text")},
        {QStringLiteral("tablecells"), QStringLiteral("layout-grid")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("file-search")},
        {QStringLiteral("wifi.exclamationmark"), QStringLiteral("wifi-off")},
        {QStringLiteral("calendar"), QStringLiteral("calendar")},
        {QStringLiteral("calendar.badge.clock"), QStringLiteral("calendar-clock")},
        {QStringLiteral("calendar.badge.plus"), QStringLiteral("calendar-plus")},
        {QStringLiteral("bubble.left"), QStringLiteral("message-square")},
        {QStringLiteral("message"), QStringLiteral("message-circle")},
        {QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("messages-square")},
        {QStringLiteral("quote.bubble"), QStringLiteral("message-square-quote")},
        {QStringLiteral("text.bubble"), QStringLiteral("message-square-text")},
        {QStringLiteral("captions.bubble"), QStringLiteral("captions")},
        {QStringLiteral("sun.max"), QStringLiteral("sun")},
        {QStringLiteral("moon"), QStringLiteral("moon")},
        {QStringLiteral("moon.stars"), QStringLiteral("moon-star")},
        {QStringLiteral("moon.zzz"), QStringLiteral("moon")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("sliders-horizontal")},
        {QStringLiteral("rectangle.on.rectangle"), QStringLiteral("copy")},
        {QStringLiteral("rectangle.on.rectangle.slash"), QStringLiteral("copy-x")},
        {QStringLiteral("rectangle.stack"), QStringLiteral("layers")},
        {QStringLiteral("rectangle.split.3x1"), QStringLiteral("columns-3")},
        {QStringLiteral("rectangle.portrait.and.arrow.right"), QStringLiteral("log-out")},
        {QStringLiteral("rectangle.inset.filled.and.person.filled"), QStringLiteral("presentation")},
        {QStringLiteral("macwindow.on.rectangle"), QStringLiteral("app-window")},
        {QStringLiteral("macwindow"), QStringLiteral("app-window")},
        {QStringLiteral("point.3.connected.trianglepath.dotted"), QStringLiteral("waypoints")},
        {QStringLiteral("pencil"), QStringLiteral("pencil")},
        {QStringLiteral("pencil.and.outline"), QStringLiteral("pencil-line")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("square-pen")},
        {QStringLiteral("pencil.tip.crop.circle.badge.plus"), QStringLiteral("pen-line")},
        {QStringLiteral("hand.raised"), QStringLiteral("hand")},
        {QStringLiteral("hand.thumbsup"), QStringLiteral("thumbs-up")},
        {QStringLiteral("hand.thumbsdown"), QStringLiteral("thumbs-down")},
        {QStringLiteral("circle"), QStringLiteral("circle")},
        {QStringLiteral("circle.dotted"), QStringLiteral("circle-dashed")},
        {QStringLiteral("circle.dashed"), QStringLiteral("circle-dashed")},
        {QStringLiteral("circle.lefthalf.filled"), QStringLiteral("contrast")},
        {QStringLiteral("shield.lefthalf.filled"), QStringLiteral("shield-half")},
        {QStringLiteral("megaphone"), QStringLiteral("megaphone")},
        {QStringLiteral("shield.slash"), QStringLiteral("shield-off")},
        {QStringLiteral("lock"), QStringLiteral("lock")},
        {QStringLiteral("lock.shield"), QStringLiteral("shield-check")},
        {QStringLiteral("eye"), QStringLiteral("eye")},
        {QStringLiteral("eye.slash"), QStringLiteral("eye-off")},
        {QStringLiteral("door.left.hand.open"), QStringLiteral("door-open")},
        {QStringLiteral("chart.bar"), QStringLiteral("chart-column")},
        {QStringLiteral("chart.bar.xaxis"), QStringLiteral("chart-bar")},
        {QStringLiteral("chart.pie"), QStringLiteral("chart-pie")},
        {QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("chart-line")},
        {QStringLiteral("book"), QStringLiteral("book")},
        {QStringLiteral("books.vertical"), QStringLiteral("library")},
        {QStringLiteral("book.closed"), QStringLiteral("book")},
        {QStringLiteral("bell"), QStringLiteral("bell")},
        {QStringLiteral("bell.slash"), QStringLiteral("bell-off")},
        {QStringLiteral("bell.badge"), QStringLiteral("bell-dot")},
        {QStringLiteral("envelope"), QStringLiteral("mail")},
        {QStringLiteral("envelope.badge"), QStringLiteral("mail-warning")},
        {QStringLiteral("cylinder"), QStringLiteral("database")},
        {QStringLiteral("tray"), QStringLiteral("inbox")},
        {QStringLiteral("tray.2"), QStringLiteral("inbox")},
        {QStringLiteral("tray.and.arrow.down"), QStringLiteral("archive")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("layout-grid")},
        {QStringLiteral("speaker.wave.2"), QStringLiteral("volume-2")},
        {QStringLiteral("speaker.slash"), QStringLiteral("volume-x")},
        {QStringLiteral("star"), QStringLiteral("star")},
        {QStringLiteral("pin"), QStringLiteral("pin")},
        {QStringLiteral("location"), QStringLiteral("navigation")},
        {QStringLiteral("mappin.and.ellipse"), QStringLiteral("map-pin")},
        {QStringLiteral("paperplane"), QStringLiteral("send")},
        {QStringLiteral("plus"), QStringLiteral("plus")},
        {QStringLiteral("minus"), QStringLiteral("minus")},
        {QStringLiteral("list.clipboard"), QStringLiteral("clipboard-list")},
        {QStringLiteral("list.bullet"), QStringLiteral("list")},
        {QStringLiteral("list.bullet.rectangle"), QStringLiteral("list")},
        {QStringLiteral("list.bullet.clipboard"), QStringLiteral("clipboard-list")},
        {QStringLiteral("link"), QStringLiteral("link")},
        {QStringLiteral("gearshape"), QStringLiteral("settings")},
        {QStringLiteral("macwindow"), QStringLiteral("app-window")},
        {QStringLiteral("gearshape.2"), QStringLiteral("settings-2")},
        {QStringLiteral("gear"), QStringLiteral("settings")},
        {QStringLiteral("flag"), QStringLiteral("flag")},
        {QStringLiteral("face.smiling"), QStringLiteral("smile")},
        {QStringLiteral("ellipsis"), QStringLiteral("ellipsis")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("circle-ellipsis")},
        {QStringLiteral("delete.left"), QStringLiteral("delete")},
        {QStringLiteral("clock"), QStringLiteral("clock")},
        {QStringLiteral("power"), QStringLiteral("power")},
        {QStringLiteral("clock.badge.exclamationmark"), QStringLiteral("clock-alert")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("history")},
        {QStringLiteral("bookmark"), QStringLiteral("bookmark")},
        {QStringLiteral("sparkles"), QStringLiteral("sparkles")},
        {QStringLiteral("signal"), QStringLiteral("signal")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("text.quote"), QStringLiteral("quote")},
        {QStringLiteral("text.cursor"), QStringLiteral("text-cursor")},
        {QStringLiteral("text.alignleft"), QStringLiteral("align-left")},
        {QStringLiteral("text.badge.checkmark"), QStringLiteral("list-checks")},
        {QStringLiteral("checklist"), QStringLiteral("list-checks")},
        {QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("radio")},
        {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("radio-tower")},
        {QStringLiteral("scribble.variable"), QStringLiteral("signature")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("share")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("download")},
        {QStringLiteral("plus.rectangle.on.folder"), QStringLiteral("folder-plus")},
        {QStringLiteral("note.text.badge.plus"), QStringLiteral("notebook-pen")},
        {QStringLiteral("bolt"), QStringLiteral("zap")},
        {QStringLiteral("recordingtape"), QStringLiteral("voicemail")},
        {QStringLiteral("banknote"), QStringLiteral("banknote")},
        {QStringLiteral("briefcase"), QStringLiteral("briefcase")},
        {QStringLiteral("newspaper"), QStringLiteral("newspaper")},
        {QStringLiteral("brain"), QStringLiteral("brain")},
        {QStringLiteral("lightbulb"), QStringLiteral("lightbulb")},
        {QStringLiteral("target"), QStringLiteral("target")},
        {QStringLiteral("scope"), QStringLiteral("target")},
        {QStringLiteral("viewfinder"), QStringLiteral("scan")},
        {QStringLiteral("globe"), QStringLiteral("globe")},
        {QStringLiteral("house"), QStringLiteral("house")},
        {QStringLiteral("trash"), QStringLiteral("trash-2")},
        {QStringLiteral("keyboard"), QStringLiteral("keyboard")},
        {QStringLiteral("command"), QStringLiteral("command")},
        {QStringLiteral("return"), QStringLiteral("corner-down-left")},
        {QStringLiteral("hourglass"), QStringLiteral("hourglass")},
        {QStringLiteral("headphones"), QStringLiteral("headphones")},
        {QStringLiteral("display"), QStringLiteral("monitor")},
        {QStringLiteral("camera"), QStringLiteral("camera")},
        {QStringLiteral("photo"), QStringLiteral("image")},
        {QStringLiteral("paperclip"), QStringLiteral("paperclip")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("tag"), QStringLiteral("tag")},
        // The workspace's routes without an icon of their own in the set.
        {QStringLiteral("shippingbox"), QStringLiteral("archive")},
        {QStringLiteral("cube"), QStringLiteral("layers")},
        {QStringLiteral("ticket"), QStringLiteral("tag")},
        {QStringLiteral("heart"), QStringLiteral("smile")},
        {QStringLiteral("theatermasks"), QStringLiteral("users")},
        // The workspace toolbar's "Ask Oru", "Open in browser" and sidebar toggle.
        {QStringLiteral("sparkle"), QStringLiteral("sparkles")},
        {QStringLiteral("safari"), QStringLiteral("globe")},
        {QStringLiteral("sidebar.left"), QStringLiteral("columns-3")},
    };
    return table;
}

QString symbolColorText(const QColor& color) {
    return color.name(QColor::HexRgb);
}

// The drawable elements of an icon file, each as its own tag.
QStringList symbolElements(const QByteArray& svg) {
    static const QRegularExpression element(
        QStringLiteral(R"(<(?:path|circle|rect|line|polyline|polygon|ellipse)\b[^>]*?/>)"));
    QStringList out;
    auto it = element.globalMatch(QString::fromUtf8(svg));
    while (it.hasNext()) out.append(it.next().captured(0));
    return out;
}

QByteArray symbolDocument(const QStringList& elements, const QColor& color, qreal stroke, bool fill) {
    const QString c = symbolColorText(color);
    QString doc = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
                                 "viewBox=\"0 0 24 24\" fill=\"%1\" stroke=\"%2\" stroke-width=\"%3\" "
                                 "stroke-opacity=\"%4\" fill-opacity=\"%4\" "
                                 "stroke-linecap=\"round\" stroke-linejoin=\"round\">")
                      .arg(fill ? c : QStringLiteral("none"), c, QString::number(stroke), QString::number(color.alphaF()));
    for (const QString& e : elements) doc += e;
    doc += QStringLiteral("</svg>");
    return doc.toUtf8();
}

QByteArray symbolFile(const QString& icon) {
    QFile file(QStringLiteral(":/icons/") + icon + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The index of the element with the largest bounds: the shape a filled form paints.
qsizetype symbolContainerIndex(const QStringList& elements) {
    qsizetype best = 0;
    qreal bestArea = -1;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        QString tagged = elements[i];
        tagged.insert(tagged.indexOf(QLatin1Char(' ')), QStringLiteral(" id=\"symbol-part\""));
        QSvgRenderer renderer(symbolDocument({tagged}, Qt::black, 2, true));
        const QRectF bounds = renderer.boundsOnElement(QStringLiteral("symbol-part"));
        const qreal area = bounds.width() * bounds.height();
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

void symbolLogUnknown(const QString& symbol) {
    static QSet<QString> logged;
    if (logged.contains(symbol)) return;
    logged.insert(symbol);
    pemmoWarning(logApp).noquote() << "no icon for the symbol" << Public(symbol);
}

} // namespace

Resolved resolve(const QString& symbol) {
    QStringList parts = symbol.split(QLatin1Char('.'));
    const bool filled = parts.removeAll(QStringLiteral("fill")) > 0;
    const QString base = parts.join(QLatin1Char('.'));
    const auto found = symbolTable().constFind(base);
    if (found == symbolTable().constEnd()) return Resolved{neutralIcon(), false, false};
    return Resolved{*found, filled, true};
}

QStringList names() {
    QStringList all = symbolTable().keys();
    all.sort();
    return all;
}

QString neutralIcon() {
    return QStringLiteral("circle-dashed");
}

qreal strokeWidth(FontWeight weight) {
    switch (weight) {
    case FontWeight::UltraLight: return 1.0;
    case FontWeight::Thin: return 1.25;
    case FontWeight::Light: return 1.5;
    case FontWeight::Regular: return 2.0;
    case FontWeight::Medium: return 2.25;
    case FontWeight::Semibold: return 2.5;
    case FontWeight::Bold: return 2.75;
    case FontWeight::Heavy: return 3.0;
    case FontWeight::Black: return 3.25;
    }
    return 2.0;
}

QByteArray tintedSvg(const QString& icon, const QColor& color, FontWeight weight, bool filled) {
    const QStringList elements = symbolElements(symbolFile(icon));
    if (elements.isEmpty()) return {};
    return symbolDocument(elements, color, strokeWidth(weight), filled);
}

QImage image(const QString& symbol, qreal size, FontWeight weight, const QColor& color, qreal devicePixelRatio) {
    static QHash<QString, QImage> cache;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(symbol, QString::number(size), QString::number(int(weight)),
                                 QString::number(color.rgba(), 16), QString::number(devicePixelRatio));
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;

    const Resolved resolved = resolve(symbol);
    if (!resolved.known) symbolLogUnknown(symbol);
    const int side = std::max(1, int(std::ceil(size * devicePixelRatio)));
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QStringList elements = symbolElements(symbolFile(resolved.icon));
    if (!elements.isEmpty()) {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF target(0, 0, side, side);
        const qreal stroke = strokeWidth(weight);
        if (!resolved.filled) {
            QSvgRenderer(symbolDocument(elements, color, stroke, false)).render(&painter, target);
        } else {
            // The main shape filled; the other marks stroked where they lie outside it and cut
            // out of it where they cross it.
            QStringList rest = elements;
            const QString container = rest.takeAt(symbolContainerIndex(elements));
            QSvgRenderer(symbolDocument({container}, color, stroke, true)).render(&painter, target);
            if (!rest.isEmpty()) {
                painter.setCompositionMode(QPainter::CompositionMode_Xor);
                QSvgRenderer(symbolDocument(rest, color, stroke, false)).render(&painter, target);
            }
        }
    }
    // A picture once painted on keeps its raster engine (a kilobyte or so of state and buffers)
    // for as long as it lives; the copy kept carries the pixels alone.
    QImage kept = out.copy();
    kept.setDevicePixelRatio(devicePixelRatio);
    if (cache.size() > 512) cache.clear();
    cache.insert(key, kept);
    return kept;
}

void paint(QPainter& painter, const QRectF& rect, const QString& symbol, FontWeight weight, const QColor& color) {
    const qreal side = std::min(rect.width(), rect.height());
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage img = image(symbol, side, weight, color, dpr);
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.drawImage(target, img);
}

namespace {

class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString symbol, qreal size, FontWeight weight) : symbol_(std::move(symbol)), size_(size), weight_(weight) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QPalette palette = QGuiApplication::palette();
        const QColor ink = palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
        Symbols::paint(*painter, QRectF(rect), symbol_, weight_, ink);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min({size.width(), size.height(), int(std::ceil(size_))});
        return QSize(side, side);
    }
    QIconEngine* clone() const override { return new SymbolIconEngine(symbol_, size_, weight_); }
    QString key() const override { return QStringLiteral("pemmo.symbol"); }

private:
    QString symbol_;
    qreal size_;
    FontWeight weight_;
};

} // namespace

QIcon icon(const QString& symbol, qreal size, FontWeight weight) {
    return QIcon(new SymbolIconEngine(symbol, size, weight));
}

} // namespace pemmo::Symbols
