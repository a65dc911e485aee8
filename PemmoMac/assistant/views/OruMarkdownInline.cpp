// The inline pass of the markdown view: a block's text read into runs (emphasis, strong, code
// spans, strikethrough, links; anything else stays text as written), the runs written into a
// document as character formats, and the trailing fade of a text being revealed.
#include "assistant/views/OruMarkdownView.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>
#include <unordered_map>

#include "assistant/views/OruMarkdownFonts.h"

namespace pemmo {

namespace {

qreal mdPoints(qreal pixels) {
    qreal dpi = 96;
    if (auto* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInchY();
    return pixels * 72.0 / (dpi > 0 ? dpi : 96);
}

QFont::Weight mdQtWeight(FontWeight weight) {
    switch (weight) {
    case FontWeight::UltraLight: return QFont::ExtraLight;
    case FontWeight::Thin: return QFont::Thin;
    case FontWeight::Light: return QFont::Light;
    case FontWeight::Regular: return QFont::Normal;
    case FontWeight::Medium: return QFont::Medium;
    case FontWeight::Semibold: return QFont::DemiBold;
    case FontWeight::Bold: return QFont::Bold;
    case FontWeight::Heavy: return QFont::ExtraBold;
    case FontWeight::Black: return QFont::Black;
    }
    return QFont::Normal;
}

// Fonts are asked for once per run of every block, and a long answer has thousands of runs: they
// are made once per face, size and weight.
enum class MdFace { brand, system, mono };

QFont mdFont(MdFace face, qreal size, FontWeight weight, bool italic) {
    static QHash<quint64, QFont> cache;
    const quint64 key = (quint64(std::llround(size * 100)) << 8) | (quint64(weight) << 3) | (quint64(face) << 1)
        | quint64(italic);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    QFont font;
    switch (face) {
    case MdFace::brand: font = Font::brand(size, weight); break;
    case MdFace::system:
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(mdPoints(size));
        font.setWeight(mdQtWeight(weight));
        break;
    case MdFace::mono:
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(mdPoints(size));
        break;
    }
    font.setItalic(italic);
    cache.insert(key, font);
    return font;
}

bool mdIsPunct(QChar c) {
    return c.isPunct() || c.isSymbol();
}

// The inline pass: one level of a text, with the marks in force.
class InlineScanner {
public:
    explicit InlineScanner(QList<OruInlineRun>& out) : out_(out) {}

    void scan(QStringView s, OruInlineRun marks) {
        QString literal;
        auto flush = [&] {
            if (literal.isEmpty()) return;
            emit(marks, literal);
            literal.clear();
        };
        qsizetype i = 0;
        const qsizetype n = s.size();
        while (i < n) {
            const QChar c = s[i];
            if (c == QLatin1Char('\\') && i + 1 < n && mdIsPunct(s[i + 1])) {
                literal += s[i + 1];
                i += 2;
                continue;
            }
            if (c == QLatin1Char('`')) {
                qsizetype run = 0;
                while (i + run < n && s[i + run] == QLatin1Char('`')) ++run;
                const qsizetype close = findBackticks(s, i + run, run);
                if (close >= 0) {
                    QString code = s.mid(i + run, close - i - run).toString();
                    if (code.size() >= 2 && code.startsWith(QLatin1Char(' ')) && code.endsWith(QLatin1Char(' '))
                        && !code.trimmed().isEmpty())
                        code = code.mid(1, code.size() - 2);
                    flush();
                    OruInlineRun m = marks;
                    m.code = true;
                    emit(m, code);
                    i = close + run;
                    continue;
                }
                literal += s.mid(i, run);
                i += run;
                continue;
            }
            if (c == QLatin1Char('[')) {
                if (auto link = parseLink(s, i)) {
                    flush();
                    OruInlineRun m = marks;
                    m.link = link->target;
                    scan(s.mid(i + 1, link->textEnd - i - 1), m);
                    i = link->end;
                    continue;
                }
            }
            if (c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('~')) {
                qsizetype run = 0;
                while (i + run < n && s[i + run] == c) ++run;
                if (tryDelimited(s, i, c, run, marks, literal, flush, i)) continue;
                literal += s.mid(i, run);
                i += run;
                continue;
            }
            literal += c;
            ++i;
        }
        flush();
    }

private:
    struct Link {
        qsizetype textEnd; // index of "]"
        qsizetype end;     // index after ")"
        QString target;
    };

    void emit(const OruInlineRun& marks, const QString& text) {
        if (text.isEmpty()) return;
        if (!out_.isEmpty()) {
            OruInlineRun& last = out_.last();
            OruInlineRun probe = marks;
            probe.text = last.text;
            if (probe == last) {
                last.text += text;
                return;
            }
        }
        OruInlineRun run = marks;
        run.text = text;
        out_.append(run);
    }

    static qsizetype findBackticks(QStringView s, qsizetype from, qsizetype run) {
        qsizetype i = from;
        while (i < s.size()) {
            if (s[i] != QLatin1Char('`')) {
                ++i;
                continue;
            }
            qsizetype r = 0;
            while (i + r < s.size() && s[i + r] == QLatin1Char('`')) ++r;
            if (r == run) return i;
            i += r;
        }
        return -1;
    }

    static std::optional<Link> parseLink(QStringView s, qsizetype open) {
        int depth = 0;
        qsizetype close = -1;
        for (qsizetype i = open; i < s.size(); ++i) {
            const QChar c = s[i];
            if (c == QLatin1Char('\\')) {
                ++i;
                continue;
            }
            if (c == QLatin1Char('`')) {
                const qsizetype end = s.indexOf(QLatin1Char('`'), i + 1);
                if (end > 0) i = end;
                continue;
            }
            if (c == QLatin1Char('[')) ++depth;
            else if (c == QLatin1Char(']') && --depth == 0) {
                close = i;
                break;
            }
        }
        if (close < 0 || close + 1 >= s.size() || s[close + 1] != QLatin1Char('(')) return std::nullopt;
        int parens = 0;
        for (qsizetype i = close + 1; i < s.size(); ++i) {
            if (s[i] == QLatin1Char('(')) ++parens;
            else if (s[i] == QLatin1Char(')') && --parens == 0) {
                QString target = s.mid(close + 2, i - close - 2).trimmed().toString();
                // An optional title after the target ("url "title"") is dropped.
                const qsizetype space = target.indexOf(QLatin1Char(' '));
                if (space > 0) target = target.left(space);
                if (target.startsWith(QLatin1Char('<')) && target.endsWith(QLatin1Char('>')))
                    target = target.mid(1, target.size() - 2);
                return Link{close, i + 1, target};
            }
        }
        return std::nullopt;
    }

    // A delimiter run at `i` of `run` characters `c`: strong (2), emphasis (1), both (3), or
    // strikethrough ("~~"), when a closing run of the same length follows. An opener must be
    // followed by a non-blank, a closer preceded by one; "_" does not open or close inside a word.
    template <typename Flush>
    bool tryDelimited(QStringView s, qsizetype i, QChar c, qsizetype run, const OruInlineRun& marks, QString&,
                      Flush& flush, qsizetype& next) {
        if (c == QLatin1Char('~') && run != 2) return false;
        if (run > 3) return false;
        const qsizetype after = i + run;
        if (after >= s.size() || s[after].isSpace()) return false;
        if (c == QLatin1Char('_') && i > 0 && s[i - 1].isLetterOrNumber()) return false;
        qsizetype j = after;
        while (j < s.size()) {
            j = s.indexOf(c, j);
            if (j < 0) return false;
            qsizetype r = 0;
            while (j + r < s.size() && s[j + r] == c) ++r;
            const bool blankBefore = s[j - 1].isSpace();
            const bool wordAfter = c == QLatin1Char('_') && j + r < s.size() && s[j + r].isLetterOrNumber();
            if (r == run && j > after && !blankBefore && !wordAfter) break;
            j += r;
        }
        if (j < 0 || j >= s.size()) return false;
        flush();
        OruInlineRun m = marks;
        if (c == QLatin1Char('~')) m.strikethrough = true;
        else {
            if (run == 1 || run == 3) m.emphasized = true;
            if (run >= 2) m.strong = true;
        }
        scan(s.mid(after, j - after), m);
        next = j + run;
        return true;
    }

    QList<OruInlineRun>& out_;
};

QTextCharFormat mdMakeRunFormat(const OruInlineRun& run, const OruInlineStyle& style) {
    QTextCharFormat format;
    QFont font = style.italic ? mdSystemFont(style.size, style.weight, true) : mdBrandFont(style.size, style.weight);
    QColor color = style.base;
    if (style.italic || run.code) {
        if (run.code) {
            font = mdMonoFont(0.88 * style.size);
            format.setBackground(style.codeBackground);
        } else {
            font = mdSystemFont(style.size, run.strong ? FontWeight::Semibold : style.weight, true);
            if (run.strong) color = style.strong;
        }
    } else if (run.strong) {
        font = run.emphasized ? mdSystemFont(style.size, FontWeight::Semibold, true)
                              : mdBrandFont(style.size, FontWeight::Semibold);
        color = style.strong;
    } else if (run.emphasized) {
        font = mdSystemFont(style.size, style.weight, true);
    }
    if (run.strikethrough) font.setStrikeOut(true);
    if (run.link && OruMarkdownView::opensLink(QUrl(*run.link))) {
        color = style.accent;
        font.setUnderline(true);
        format.setAnchor(true);
        format.setAnchorHref(*run.link);
    }
    format.setFont(font);
    format.setForeground(color);
    return format;
}

// A long answer writes thousands of runs in a handful of styles: a format is made once per style
// and kind of run, and shared (its hash stays computed, so the document finds it at once).
QTextCharFormat mdRunFormat(const OruInlineRun& run, const OruInlineStyle& style) {
    if (run.link) return mdMakeRunFormat(run, style); // links carry their own target
    struct Key {
        QRgb base, strong, accent, codeBackground;
        quint64 size;
        int weight;
        unsigned flags;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return qHashMulti(0, k.base, k.strong, k.accent, k.codeBackground, k.size, k.weight, k.flags);
        }
    };
    static std::unordered_map<Key, QTextCharFormat, KeyHash> cache;
    const Key key{style.base.rgba(), style.strong.rgba(), style.accent.rgba(), style.codeBackground.rgba(),
                  quint64(std::llround(style.size * 100)), int(style.weight),
                  unsigned(style.italic) | unsigned(run.emphasized) << 1 | unsigned(run.strong) << 2
                      | unsigned(run.code) << 3 | unsigned(run.strikethrough) << 4};
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 256) cache.clear(); // colours change with the appearance; keep it small
        it = cache.emplace(key, mdMakeRunFormat(run, style)).first;
    }
    return it->second;
}

} // namespace

QFont mdSystemFont(qreal size, FontWeight weight, bool italic) {
    return mdFont(MdFace::system, size, weight, italic);
}

QFont mdMonoFont(qreal size) {
    return mdFont(MdFace::mono, size, FontWeight::Regular, false);
}

QFont mdBrandFont(qreal size, FontWeight weight) {
    return mdFont(MdFace::brand, size, weight, false);
}

QString mdOneParagraph(QString text) {
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

qreal OruMarkdownView::fadeOpacity(int ink, int distance) {
    if (ink + distance >= 14) return 1;
    return std::min((ink + 1 + distance) / 15.0, 1.0);
}

QList<OruInlineRun> OruMarkdownView::inlineRuns(const QString& text) {
    QList<OruInlineRun> out;
    InlineScanner(out).scan(text, OruInlineRun{});
    return out;
}

void OruMarkdownView::fillInline(QTextDocument& document, const QString& text, const OruInlineStyle& style) {
    if (!document.isEmpty()) document.clear(); // clearing makes the document's frame and formats anew
    QTextCursor cursor(&document);
    const QList<OruInlineRun> runs = inlineRuns(text);
    document.setDefaultFont(style.italic ? mdSystemFont(style.size, style.weight, true)
                                         : mdBrandFont(style.size, style.weight));
    // One edit: the cursor does not look for its place in a layout after every run.
    cursor.beginEditBlock();
    for (const OruInlineRun& run : runs) cursor.insertText(mdOneParagraph(run.text), mdRunFormat(run, style));
    cursor.endEditBlock();
}

void OruMarkdownView::fadeTail(QTextDocument& document, int ink) {
    if (ink >= 14) return;
    const QString text = document.toPlainText();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype end = text.size();
    QTextCursor cursor(&document);
    for (int d = 0; ink + d < 14; ++d) {
        const qsizetype start = finder.toPreviousBoundary();
        if (start < 0) break;
        cursor.setPosition(int(start));
        cursor.setPosition(int(end), QTextCursor::KeepAnchor);
        QTextCharFormat format = cursor.charFormat();
        QColor color = format.foreground().style() == Qt::NoBrush ? QColor(Qt::black) : format.foreground().color();
        color.setAlphaF(color.alphaF() * fadeOpacity(ink, d));
        QTextCharFormat fade;
        fade.setForeground(color);
        cursor.mergeCharFormat(fade);
        end = start;
    }
}

} // namespace pemmo
