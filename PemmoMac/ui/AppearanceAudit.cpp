#include "ui/AppearanceAudit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHash>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaEnum>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTabBar>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include "foundation/L10n.h"
#include "ui/ApplicationAppearance.h"
#include "ui/ElidedLabel.h"
#include "ui/PemmoConfirm.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {

QString auditName(const QWidget* w) {
    const QString cls = QString::fromLatin1(w->metaObject()->className()).section(QStringLiteral("::"), -1);
    return w->objectName().isEmpty() ? cls : cls + u'#' + w->objectName();
}

// "QLabel#title < PhoneDialPad < PhoneWindow": the widget and its nearest ancestors of our own.
QString auditPath(const QWidget* w, const QWidget* window) {
    QString path = auditName(w);
    int added = 0;
    for (const QWidget* a = w == window ? nullptr : w->parentWidget(); a && added < 2; a = a->parentWidget()) {
        const QString cls = QString::fromLatin1(a->metaObject()->className());
        if (cls.startsWith(u'Q') && !cls.contains(QStringLiteral("::")) && a != window) continue;
        path += QStringLiteral(" < ") + auditName(a);
        ++added;
        if (a == window) break;
    }
    return path;
}

bool auditIsViewport(const QWidget* w) {
    const auto* area = w->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(w->parentWidget()) : nullptr;
    return area && area->viewport() == w;
}

// The part of `w` the window shows, in window coordinates: clipped by every ancestor.
QRect auditVisibleRect(const QWidget* w, const QWidget* window) {
    QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    // Clipped by its ancestors up to the window, none beyond: a window's own parent (a popup's
    // owner) is another window.
    for (const QWidget* a = w; a != window && (a = a->parentWidget());) r &= QRect(a->mapTo(window, QPoint(0, 0)), a->size());
    return r;
}

// Whether the scroll area `w` lies in shows only part of it: the rest is scrolled out of view, and
// what shows may be a slice above or below its glyphs. A person scrolls to read it.
bool auditScrolledPartlyOut(const QWidget* w) {
    for (const QWidget* a = w->parentWidget(); a; a = a->parentWidget()) {
        if (a->isWindow()) break;
        if (!auditIsViewport(a)) continue;
        return !a->rect().contains(QRect(w->mapTo(a, QPoint(0, 0)), w->size()));
    }
    return false;
}

bool auditShown(const QWidget* w) {
    return w->isVisible();
}

// Whether a confirmation's scrim lies over `w`: it is dimmed on purpose while the confirmation
// asks, and read again once it has gone.
bool auditUnderConfirmation(const QWidget* w, const QWidget* window) {
    for (const PemmoConfirmOverlay* overlay : window->findChildren<PemmoConfirmOverlay*>()) {
        if (!overlay->isVisible() || !overlay->request() || overlay == w || overlay->isAncestorOf(w)) continue;
        if (QRect(overlay->mapTo(window, QPoint()), overlay->size()).intersects(QRect(w->mapTo(window, QPoint()), w->size()))) return true;
    }
    return false;
}

struct AuditText {
    QString text;
    bool rich = false;
};

// A text with no letter or digit (a separator dot, an arrow) decorates: it carries nothing to read.
bool auditReadable(const QString& text) {
    for (QChar c : text)
        if (c.isLetterOrNumber()) return true;
    return false;
}

std::optional<AuditText> auditTextOf(const QWidget* w);

// Whether `w` is or holds a text to read (layout decorations lying over each other do no harm).
bool auditHoldsText(const QWidget* w) {
    if (auditTextOf(w)) return true;
    for (const QWidget* c : w->findChildren<QWidget*>())
        if (c->isVisible() && auditTextOf(c)) return true;
    return false;
}

std::optional<AuditText> auditTextOf(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (!label->pixmap().isNull() || label->text().trimmed().isEmpty()) return std::nullopt;
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (!rich) return AuditText{label->text(), false};
        QTextDocument doc;
        doc.setHtml(label->text());
        const QString plain = doc.toPlainText().trimmed();
        if (plain.isEmpty()) return std::nullopt;
        return AuditText{plain, true};
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        QString text = button->text();
        text.remove(u'&');
        if (text.trimmed().isEmpty()) return std::nullopt;
        return AuditText{text, false};
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
        if (edit->echoMode() != QLineEdit::Normal) return std::nullopt;
        const QString text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
        if (text.trimmed().isEmpty()) return std::nullopt;
        return AuditText{text, false};
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        if (combo->currentText().trimmed().isEmpty()) return std::nullopt;
        return AuditText{combo->currentText(), false};
    }
    if (const QVariant painted = w->property(kPaintedText); painted.typeId() == QMetaType::QString) {
        if (painted.toString().trimmed().isEmpty()) return std::nullopt;
        return AuditText{painted.toString(), false};
    }
    return std::nullopt;
}

bool auditLargeText(const QWidget* w) {
    const QFontInfo info(w->font());
    return info.pixelSize() >= 24 || (info.pixelSize() >= 18 && info.weight() >= QFont::Bold);
}

// The background (the commonest colour) and the strongest ink of `rect` in `image`.
std::pair<QColor, QColor> auditInks(const QImage& image, const QRect& rect) {
    QHash<QRgb, int> counts;
    const QRect r = rect & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) ++counts[line[x] | 0xFF000000];
    }
    QRgb background = 0xFF000000;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) { best = it.value(); background = it.key(); }
    QColor bg = QColor::fromRgb(background);
    QColor ink = bg;
    double strongest = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double c = contrastRatio(QColor::fromRgb(it.key()), bg);
        if (c > strongest) { strongest = c; ink = QColor::fromRgb(it.key()); }
    }
    return {bg, ink};
}

// How much wider or taller than its room `w`'s text is (0 when it fits or is elided on purpose).
QString auditCut(const QWidget* w, const AuditText& text) {
    // A label that paints its text shortened with an ellipsis keeps the whole text: it is never cut.
    if (text.rich || text.text.contains(QChar(0x2026)) || w->property(kElidesProperty).toBool()) return {};
    const QFontMetrics fm(w->font());
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        // A label that shortens its line keeps its whole text and paints it with an ellipsis.
        if (label->property(kElidesProperty).toBool()) return {};
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        if (label->wordWrap()) {
            // A word wider than the line cannot wrap: it runs past the label's edges.
            int widestWord = 0;
            QString word;
            for (const QString& part : text.text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
                if (const int advance = fm.horizontalAdvance(part); advance > widestWord) {
                    widestWord = advance;
                    word = part;
                }
            }
            const int indent = label->indent() > 0 ? label->indent() : 0;
            if (widestWord > room.width() - indent + 1)
                return QStringLiteral("\"%1\" needs %2 px wide, has %3 px").arg(word).arg(widestWord).arg(room.width() - indent);
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height() + 3)
                return QStringLiteral("needs %1 px high, has %2 px").arg(needed).arg(label->height());
            return {};
        }
        int widest = 0;
        const QStringList lines = text.text.split(u'\n');
        for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
        const int indent = label->indent() > 0 ? label->indent() : 0;
        if (widest > room.width() - indent + 1)
            return QStringLiteral("needs %1 px wide, has %2 px").arg(widest).arg(room.width() - indent);
        const int high = int(lines.size()) * fm.height();
        if (high > room.height() + 2) return QStringLiteral("needs %1 px high, has %2 px").arg(high).arg(room.height());
        return {};
    }
    if (const auto* button = qobject_cast<const QPushButton*>(w)) {
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        const int needed = fm.horizontalAdvance(text.text) + icon;
        const int room = button->contentsRect().width() - 8;
        if (needed > room + 1) return QStringLiteral("needs %1 px wide, has %2 px").arg(needed).arg(room);
    }
    return {};
}

// The fill role a native control paints its face with, if it is one.
std::optional<QPalette::ColorRole> auditNativeRole(const QWidget* w) {
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
        qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
        qobject_cast<const QAbstractSpinBox*>(w))
        return QPalette::Base;
    if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QPushButton*>(w)) return QPalette::Button;
    if (qobject_cast<const QMenu*>(w) || qobject_cast<const QMenuBar*>(w) || qobject_cast<const QToolBar*>(w) ||
        qobject_cast<const QTabBar*>(w))
        return QPalette::Window;
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) return QPalette::Base;
    return std::nullopt;
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a.rgb() & 0xFFFFFF);
    const double lb = relativeLuminance(b.rgb() & 0xFFFFFF);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

// A wrapped label whose last line is one short word: wrapped earlier than its words need (a
// paragraph's last word alone is ordinary; a word of three letters or fewer alone is not).
QString auditWidow(const QWidget* w, const AuditText& text) {
    const auto* label = qobject_cast<const QLabel*>(w);
    if (!label || !label->wordWrap() || text.rich || text.text.contains(u'\n')) return {};
    const int width = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
    if (width <= 0) return {};
    QTextLayout layout(text.text, label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<int, int>> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    if (lines.size() < 2) return {};
    const QString last = text.text.mid(lines.last().first, lines.last().second).trimmed();
    if (last.contains(u' ') || last.size() > 3) return {};
    return QStringLiteral("\"%1\" alone on line %2 of %3 px").arg(last).arg(lines.size()).arg(width);
}

constexpr const char* kPaintedLineText = "paintedLineText";
constexpr const char* kPaintedLineFont = "paintedLineFont";
constexpr const char* kPaintedLineRoom = "paintedLineRoom";
constexpr const char* kPaintedLineElides = "paintedLineElides";

// A line the widget painted itself that is wider than where it was painted: elided (the painter
// shortened it) or cut (clipped at the room's edges, at both ends when centred).
std::optional<AppearanceFinding> auditPaintedLine(const QWidget* w, const QWidget* window, const QString& windowName) {
    const QString text = w->property(kPaintedLineText).toString();
    if (text.trimmed().isEmpty() || !auditReadable(text)) return std::nullopt;
    const QRectF room = w->property(kPaintedLineRoom).toRectF();
    const qreal needed = QFontMetricsF(w->property(kPaintedLineFont).value<QFont>()).horizontalAdvance(text);
    if (needed <= room.width() + 1) return std::nullopt;
    const bool elides = w->property(kPaintedLineElides).toBool();
    if (elides && !L10n::isInterfaceText(text)) return std::nullopt;
    return AppearanceFinding{elides ? AppearanceFinding::Kind::Elided : AppearanceFinding::Kind::Cut, windowName,
                             auditPath(w, window), text.left(80),
                             QStringLiteral("painted: needs %1 px wide, has %2 px").arg(qCeil(needed)).arg(qFloor(room.width()))};
}

// A label that shortens its line with an ellipsis and does so now, where its text is the
// interface's own.
QString auditElided(const QWidget* w, const AuditText& text) {
    const auto* label = qobject_cast<const QLabel*>(w);
    if (!label || text.rich || !label->property(kElidesProperty).toBool()) return {};
    const int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
    const int needed = QFontMetrics(label->font()).horizontalAdvance(text.text);
    if (needed <= room + 1 || !L10n::isInterfaceText(text.text)) return {};
    return QStringLiteral("needs %1 px wide, has %2 px").arg(needed).arg(room);
}

} // namespace

void notePaintedLine(QWidget* widget, const QString& text, const QFont& font, const QRectF& room, bool elides) {
    // Compared first: setting a dynamic property sends an event, and this runs on every paint.
    const auto keep = [widget](const char* name, const QVariant& value) {
        if (widget->property(name) != value) widget->setProperty(name, value);
    };
    keep(kPaintedLineText, text);
    keep(kPaintedLineFont, font);
    keep(kPaintedLineRoom, room);
    keep(kPaintedLineElides, elides);
}

std::vector<AppearanceFinding> auditFit(QWidget* window) {
    std::vector<AppearanceFinding> findings;
    if (!window) return findings;
    const QString windowName = auditName(window);
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (w->window() != window || !auditShown(w)) continue;
        const QRect visible = auditVisibleRect(w, window);
        if (visible.width() < 4 || visible.height() < 4 || auditScrolledPartlyOut(w)) continue;
        if (auto painted = auditPaintedLine(w, window, windowName)) findings.push_back(*painted);
        const std::optional<AuditText> text = auditTextOf(w);
        if (!text || !auditReadable(text->text)) continue;
        if (const QString elided = auditElided(w, *text); !elided.isEmpty())
            findings.push_back({AppearanceFinding::Kind::Elided, windowName, auditPath(w, window), text->text.left(80), elided});
        if (const QString cut = auditCut(w, *text); !cut.isEmpty())
            findings.push_back({AppearanceFinding::Kind::Cut, windowName, auditPath(w, window), text->text.left(80), cut});
        if (const QString widow = auditWidow(w, *text); !widow.isEmpty())
            findings.push_back({AppearanceFinding::Kind::Widow, windowName, auditPath(w, window), text->text.left(80), widow});
    }
    return findings;
}

QString AppearanceFinding::kindName() const {
    switch (kind) {
    case Kind::Contrast: return QStringLiteral("contrast");
    case Kind::Cut: return QStringLiteral("cut");
    case Kind::Outside: return QStringLiteral("outside");
    case Kind::Overlap: return QStringLiteral("overlap");
    case Kind::NativePalette: return QStringLiteral("native-palette");
    case Kind::Widow: return QStringLiteral("widow");
    case Kind::Elided: return QStringLiteral("elided");
    }
    return {};
}

QString AppearanceFinding::describe() const {
    return QStringLiteral("%1 in %2: %3 \"%4\" %5").arg(kindName(), window, widget, text, detail);
}

QJsonArray findingsJson(const std::vector<AppearanceFinding>& findings) {
    QJsonArray list;
    for (const AppearanceFinding& f : findings)
        list.append(QJsonObject{{QStringLiteral("kind"), f.kindName()},
                                {QStringLiteral("window"), f.window},
                                {QStringLiteral("widget"), f.widget},
                                {QStringLiteral("text"), f.text},
                                {QStringLiteral("detail"), f.detail}});
    return list;
}

AppearanceAuditResult auditWindow(QWidget* window, bool dark) {
    AppearanceAuditResult result;
    if (!window) return result;
    const QString windowName = auditName(window);
    const Appearance appearance = dark ? Appearance::Dark : Appearance::Light;

    // What a person sees: a translucent window over a canvas of the same appearance.
    const QImage grabbed = window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage picture(grabbed.size(), QImage::Format_ARGB32);
    picture.setDevicePixelRatio(grabbed.devicePixelRatio());
    picture.fill(Color::canvas().resolve(appearance));
    {
        QPainter p(&picture);
        p.drawImage(QPoint(0, 0), grabbed);
    }
    const qreal dpr = picture.devicePixelRatio();

    auto add = [&](AppearanceFinding::Kind kind, const QWidget* w, const QString& text, const QString& detail) {
        result.findings.push_back({kind, windowName, auditPath(w, window), text.left(80), detail});
    };

    if (dark && !qobject_cast<KitStyle*>(QApplication::style()))
        add(AppearanceFinding::Kind::NativePalette, window, {}, QStringLiteral("the application style is not the kit's"));
    if (dark && !window->testAttribute(Qt::WA_TranslucentBackground) &&
        relativeLuminance(window->palette().color(QPalette::Window).rgb() & 0xFFFFFF) > 0.4)
        add(AppearanceFinding::Kind::NativePalette, window, {},
            QStringLiteral("window background %1").arg(window->palette().color(QPalette::Window).name()));

    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : std::as_const(widgets)) {
        // A window of its own among the children (a popup and what it holds) is read as that window.
        if (w != window && (w->window() != window || !auditShown(w))) continue;
        // A widget folded to nothing (a collapsed row) shows nothing to read.
        const QRect visible = auditVisibleRect(w, window);
        if (visible.width() < 4 || visible.height() < 4) continue;
        // A line it paints itself, clipped where it paints it (a tab's title cut at both ends).
        if (auto painted = auditPaintedLine(w, window, windowName); painted && painted->kind == AppearanceFinding::Kind::Cut)
            result.findings.push_back(*painted);

        if (dark) {
            if (auto role = auditNativeRole(w)) {
                // A translucent fill is seen over the window's canvas.
                const QColor given = w->palette().color(*role);
                const QColor fill = Color::blend(Color::canvas().resolve(appearance).rgb() & 0xFFFFFF, given, given.alphaF());
                if (given.alpha() > 0 && relativeLuminance(fill.rgb() & 0xFFFFFF) > 0.4)
                    add(AppearanceFinding::Kind::NativePalette, w, {},
                        QStringLiteral("%1 %2").arg(QString::fromLatin1(QMetaEnum::fromType<QPalette::ColorRole>().valueToKey(*role)),
                                                    fill.name()));
            }
        }

        // Layout siblings lying over each other (a stacked layout piles them on purpose, and so
        // do widgets put in one cell of a grid: a placeholder over what it stands for).
        if (QLayout* layout = w->layout(); layout && !qobject_cast<QStackedLayout*>(layout)) {
            QList<QWidget*> managed;
            QList<std::pair<int, int>> cells;
            const auto* grid = qobject_cast<QGridLayout*>(layout);
            for (int i = 0; i < layout->count(); ++i)
                if (QWidget* c = layout->itemAt(i)->widget(); c && c->isVisible()) {
                    managed.append(c);
                    int row = -1, column = -1, rows = 0, columns = 0;
                    if (grid) grid->getItemPosition(i, &row, &column, &rows, &columns);
                    cells.append({row, column});
                }
            for (qsizetype i = 0; i < managed.size(); ++i)
                for (qsizetype j = i + 1; j < managed.size(); ++j) {
                    if (grid && cells[i] == cells[j]) continue;
                    const QRect overlap = managed[i]->geometry() & managed[j]->geometry();
                    if (overlap.width() > 2 && overlap.height() > 2 && (auditHoldsText(managed[i]) || auditHoldsText(managed[j])))
                        add(AppearanceFinding::Kind::Overlap, managed[i], auditTextOf(managed[i]).value_or(AuditText{}).text,
                            QStringLiteral("under %1 by %2 × %3 px").arg(auditName(managed[j])).arg(overlap.width()).arg(overlap.height()));
                }
        }

        // An icon is seen, or it is not: its strongest ink against the commonest colour around it.
        if (const auto* icon = qobject_cast<const SymbolIcon*>(w)) {
            if (!icon->isEnabled() || auditScrolledPartlyOut(w)) continue;
            const QRect pixels(QPointF(visible.topLeft()).toPoint() * dpr, visible.size() * dpr);
            const auto [background, ink] = auditInks(picture, pixels);
            const double ratio = contrastRatio(background, ink);
            if (ratio + 0.05 < kIconVisibleContrast)
                add(AppearanceFinding::Kind::Contrast, w, icon->symbol(),
                    QStringLiteral("icon %1:1 (needs %2:1), ink %3 on %4")
                        .arg(ratio, 0, 'f', 2).arg(kIconVisibleContrast, 0, 'f', 1).arg(ink.name(), background.name()));
            continue;
        }

        const std::optional<AuditText> text = w == window ? std::nullopt : auditTextOf(w);
        if (!text || !auditReadable(text->text)) continue;

        // Outside its parent (a scroll area's viewport clips on purpose). Its pixels then are not
        // what a person reads: no contrast is measured on them.
        bool outside = false;
        for (const QWidget* a = w->parentWidget(); a; a = a->parentWidget()) {
            if (auditIsViewport(a)) break;
            const QRect inside(w->mapTo(a, QPoint(0, 0)), w->size());
            if (!a->rect().adjusted(-1, -1, 1, 1).contains(inside)) {
                add(AppearanceFinding::Kind::Outside, w, text->text,
                    QStringLiteral("reaches %1 px outside %2").arg(std::max({a->rect().left() - inside.left(), inside.right() - a->rect().right(),
                                                                             a->rect().top() - inside.top(), inside.bottom() - a->rect().bottom()}))
                        .arg(auditName(a)));
                outside = true;
                break;
            }
            if (a == window) break;
        }

        if (const QString cut = auditCut(w, *text); !cut.isEmpty()) add(AppearanceFinding::Kind::Cut, w, text->text, cut);
        if (outside || auditScrolledPartlyOut(w) || auditUnderConfirmation(w, window)) continue;

        // Contrast on the pixels: the commonest colour is the background, the strongest ink the text.
        QRect area = visible;
        if (const auto* label = qobject_cast<const QLabel*>(w))
            area = visible & QRect(label->mapTo(window, label->contentsRect().topLeft()), label->contentsRect().size());
        if (area.width() < 3 || area.height() < 3) continue;
        const QRect pixels(QPointF(area.topLeft()).toPoint() * dpr, area.size() * dpr);
        const auto [background, ink] = auditInks(picture, pixels);
        const bool relaxed = !w->isEnabled() || auditLargeText(w);
        const double needed = relaxed ? 3.0 : 4.5;
        const double ratio = contrastRatio(background, ink);
        if (ratio + 0.05 < needed)
            add(AppearanceFinding::Kind::Contrast, w, text->text,
                QStringLiteral("%1:1 (needs %2:1), ink %3 on %4")
                    .arg(ratio, 0, 'f', 2).arg(needed, 0, 'f', 1).arg(ink.name(), background.name()));
    }
    result.picture = picture;
    return result;
}

} // namespace pemmo
