#include "assistant/views/OruMarkdownView.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>

#include "assistant/views/OruThreadActions.h"
#include "ui/ReadingPreferences.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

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

QFont mdSystemFont(qreal size, FontWeight weight, bool italic) {
    return mdFont(MdFace::system, size, weight, italic);
}

QFont mdMonoFont(qreal size) {
    return mdFont(MdFace::mono, size, FontWeight::Regular, false);
}

QFont mdBrandFont(qreal size, FontWeight weight) {
    return mdFont(MdFace::brand, size, weight, false);
}

int mdRound(qreal v) {
    return int(std::round(v)); // std::round rounds halves away from zero
}

// Block texts keep their line breaks inside one paragraph of the document, so that positions in
// the document are positions in the text.
QString mdOneParagraph(QString text) {
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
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

QTextCharFormat mdRunFormat(const OruInlineRun& run, const OruInlineStyle& style) {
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

// A text of one block: a document laid out at the widget's width and painted, with links that
// open on a click and a selection made with the pointer and copied with Ctrl+C.
class MdTextBlock final : public QWidget {
public:
    MdTextBlock(qreal lineSpacing, QWidget* parent = nullptr) : QWidget(parent), lineSpacing_(lineSpacing) {
        document_.setDocumentMargin(0);
        document_.setUndoRedoEnabled(false);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    QTextDocument& document() { return document_; }

    void setInline(const QString& text, const OruInlineStyle& style, std::optional<int> ink) {
        OruMarkdownView::fillInline(document_, text, style);
        finish(ink);
    }

    void setPlain(const QString& text, const QFont& font, const QColor& color) {
        document_.clear();
        document_.setDefaultFont(font);
        QTextCursor cursor(&document_);
        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(color);
        cursor.insertText(mdOneParagraph(text), format);
        finish(std::nullopt);
    }

    // Layouts ask for several widths (the preferred one, the one given); each is laid out once per
    // content, since laying a document out again is what costs.
    int heightForWidth(int width) const override {
        const QMargins m = contentsMargins();
        const int inner = std::max(1, width - m.left() - m.right());
        auto it = heights_.constFind(inner);
        if (it == heights_.constEnd()) {
            layOutAt(inner);
            it = heights_.insert(inner, int(std::ceil(document_.size().height())));
        }
        return *it + m.top() + m.bottom();
    }
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        if (!ideal_) {
            // The widest line measured in the default face: close enough for a preferred width and
            // far cheaper than laying the document out a second time.
            const QFontMetricsF metrics(document_.defaultFont());
            qreal widest = 0;
            for (const QString& line : document_.toPlainText().split(QChar::LineSeparator))
                widest = std::max(widest, metrics.horizontalAdvance(line));
            ideal_ = std::ceil(widest * 1.05) + 2;
        }
        const int w = int(std::min<qreal>(*ideal_, 600)) + m.left() + m.right();
        return QSize(w, heightForWidth(w));
    }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void paintEvent(QPaintEvent*) override {
        layOutAt(std::max(1, width() - contentsMargins().left() - contentsMargins().right()));
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QMargins m = contentsMargins();
        p.translate(m.left(), m.top());
        QAbstractTextDocumentLayout::PaintContext context;
        if (selectionStart_ != selectionEnd_) {
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = QTextCursor(&document_);
            selection.cursor.setPosition(selectionStart_);
            selection.cursor.setPosition(selectionEnd_, QTextCursor::KeepAnchor);
            selection.format.setBackground(palette().highlight());
            selection.format.setForeground(palette().highlightedText());
            context.selections.append(selection);
        }
        document_.documentLayout()->draw(&p, context);
    }
    void resizeEvent(QResizeEvent*) override {}

    void mousePressEvent(QMouseEvent* event) override {
        pressAnchor_ = anchorAt(event->position());
        selectionStart_ = selectionEnd_ = positionAt(event->position());
        update();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const bool overLink = !anchorAt(event->position()).isEmpty();
        setCursor(overLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
        if (event->buttons() & Qt::LeftButton) {
            selectionEnd_ = positionAt(event->position());
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QString anchor = anchorAt(event->position());
        if (selectionStart_ == selectionEnd_ && !anchor.isEmpty() && anchor == pressAnchor_) {
            const QUrl url(anchor);
            if (OruMarkdownView::opensLink(url)) openOruURL(url);
        }
        pressAnchor_.clear();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy) && selectionStart_ != selectionEnd_) {
            QTextCursor cursor(&document_);
            cursor.setPosition(selectionStart_);
            cursor.setPosition(selectionEnd_, QTextCursor::KeepAnchor);
            QString text = cursor.selectedText();
            text.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
            QGuiApplication::clipboard()->setText(text);
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        selectionStart_ = selectionEnd_ = 0;
        update();
        QWidget::focusOutEvent(event);
    }

private:
    void finish(std::optional<int> ink) {
        if (ink) OruMarkdownView::fadeTail(document_, *ink);
        QTextCursor cursor(&document_);
        QTextBlockFormat block;
        block.setLineHeight(lineSpacing_, QTextBlockFormat::LineDistanceHeight);
        cursor.select(QTextCursor::Document);
        cursor.mergeBlockFormat(block);
        selectionStart_ = selectionEnd_ = 0;
        heights_.clear();
        ideal_.reset();
        laidOutWidth_ = -1;
        if (parentWidget()) {
            updateGeometry();
            update();
        }
    }
    QPointF inner(QPointF pos) const { return pos - QPointF(contentsMargins().left(), contentsMargins().top()); }
    void layOutAt(int width) const {
        if (laidOutWidth_ == width) return;
        document_.setTextWidth(width);
        laidOutWidth_ = width;
    }
    // Lays the document out at the current width before asking where a point falls.
    void ensureLayout() const {
        layOutAt(std::max(1, width() - contentsMargins().left() - contentsMargins().right()));
        (void)document_.size();
    }
    QString anchorAt(QPointF pos) const {
        ensureLayout();
        return document_.documentLayout()->anchorAt(inner(pos));
    }
    int positionAt(QPointF pos) const {
        ensureLayout();
        const int at = document_.documentLayout()->hitTest(inner(pos), Qt::FuzzyHit);
        return std::max(at, 0);
    }

    qreal lineSpacing_;
    mutable QTextDocument document_;
    mutable int laidOutWidth_ = -1;
    mutable QHash<int, int> heights_;
    mutable std::optional<qreal> ideal_;
    int selectionStart_ = 0;
    int selectionEnd_ = 0;
    QString pressAnchor_;
};

// A hairline across the width.
class MdDivider final : public QWidget {
public:
    MdDivider(QColor color, QWidget* parent = nullptr) : QWidget(parent), color_(std::move(color)) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};

// The quote's bar: 2 points wide, rounded, in the theme's primary colour.
class MdQuoteBar final : public QWidget {
public:
    explicit MdQuoteBar(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedWidth(2);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 1, 1);
        p.fillPath(path, Color::fromHex(ThemePalette::current().primaryHex));
    }
};

// A list marker, right-aligned within its minimum width.
class MdMarker final : public QWidget {
public:
    MdMarker(QString text, QFont font, QColor color, qreal minWidth, QWidget* parent = nullptr)
        : QWidget(parent), text_(std::move(text)), font_(std::move(font)), color_(std::move(color)) {
        const QFontMetricsF metrics(font_);
        setFixedSize(int(std::ceil(std::max(minWidth, metrics.horizontalAdvance(text_)))),
                     int(std::ceil(metrics.height())));
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font_);
        p.setPen(color_);
        p.drawText(QRectF(rect()), Qt::AlignRight | Qt::AlignTop, text_);
    }

private:
    QString text_;
    QFont font_;
    QColor color_;
};

// A rounded box behind a code block or a table: a fill and a 1-point border inside it.
class MdBox final : public QWidget {
public:
    MdBox(QColor fill, QColor border, QWidget* parent = nullptr)
        : QWidget(parent), fill_(std::move(fill)), border_(std::move(border)) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, 8, 8);
        p.fillPath(path, fill_);
        p.setPen(QPen(border_, 1));
        p.drawPath(path);
    }

private:
    QColor fill_;
    QColor border_;
};

// The text blocks inside `widget`, in order (the block classes carry no meta-object of their own,
// so findChild cannot tell them apart).
QList<MdTextBlock*> mdTextBlocks(const QWidget* widget) {
    QList<MdTextBlock*> out;
    if (auto* self = dynamic_cast<MdTextBlock*>(const_cast<QWidget*>(widget))) out.append(self);
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (auto* block = dynamic_cast<MdTextBlock*>(child)) out.append(block);
    return out;
}

} // namespace

struct OruMarkdownView::Entry {
    OruMarkdownBlock block;
    bool isFirst = false;
    std::optional<int> ink;
    QWidget* widget = nullptr;
    MdTextBlock* text = nullptr;          // paragraph, heading, quote, code
    QVBoxLayout* rows = nullptr;          // list
    QList<MdTextBlock*> items;            // list item texts
    QList<QWidget*> itemRows;             // list rows
};

OruMarkdownView::OruMarkdownView(OruMarkdownStyle style, QWidget* parent) : QWidget(parent), style_(std::move(style)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(mdRound(0.6 * style_.size));
    layout->addStretch(1); // blocks keep their heights when the view is given more
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { rebuild(); });
}

OruMarkdownView::~OruMarkdownView() = default;

void OruMarkdownView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange) rebuild();
    QWidget::changeEvent(event);
}

QWidget* OruMarkdownView::blockWidget(int index) const {
    return index >= 0 && index < int(entries_.size()) ? entries_[index].widget : nullptr;
}

QList<QTextDocument*> OruMarkdownView::documents() const {
    QList<QTextDocument*> ordered;
    for (const Entry& entry : entries_)
        for (MdTextBlock* block : mdTextBlocks(entry.widget)) ordered.append(&block->document());
    return ordered;
}

int OruMarkdownView::headingSize(int level, qreal size) {
    const qreal factor = level == 1 ? 1.4 : level == 2 ? 1.2 : 1.05;
    return mdRound(size * factor);
}

qreal OruMarkdownView::fadeOpacity(int ink, int distance) {
    if (ink + distance >= 14) return 1;
    return std::min((ink + 1 + distance) / 15.0, 1.0);
}

bool OruMarkdownView::opensLink(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto") return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QList<OruInlineRun> OruMarkdownView::inlineRuns(const QString& text) {
    QList<OruInlineRun> out;
    InlineScanner(out).scan(text, OruInlineRun{});
    return out;
}

void OruMarkdownView::fillInline(QTextDocument& document, const QString& text, const OruInlineStyle& style) {
    document.clear();
    QTextCursor cursor(&document);
    const QList<OruInlineRun> runs = inlineRuns(text);
    document.setDefaultFont(style.italic ? mdSystemFont(style.size, style.weight, true)
                                         : mdBrandFont(style.size, style.weight));
    for (const OruInlineRun& run : runs) cursor.insertText(mdOneParagraph(run.text), mdRunFormat(run, style));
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

void OruMarkdownView::setText(const QString& text, std::optional<int> ink) {
    if (text == text_ && ink == ink_ && built_) return;
    built_ = true;
    text_ = text;
    ink_ = ink;
    blocks_ = OruMarkdown::parse(text_);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    const int count = int(blocks_.size());
    // Widgets added to a shown view are shown one by one, each laying out its part again; a whole
    // answer at once (a finished reveal, a reopened conversation) is shown in one pass instead.
    const bool bulk = isVisible() && count - int(entries_.size()) > 4;
    if (bulk) setVisible(false);
    for (int i = 0; i < count; ++i) {
        const OruMarkdownBlock& block = blocks_[i];
        const bool isFirst = i == 0;
        std::optional<int> blockInk;
        if (ink && i == count - 1) blockInk = ink;
        if (i < int(entries_.size())) {
            Entry& entry = entries_[i];
            if (entry.block == block && entry.isFirst == isFirst && entry.ink == blockInk) continue;
            if (refill(entry, block, isFirst, blockInk, false)) continue;
            layout->removeWidget(entry.widget);
            delete entry.widget;
            entry = Entry{};
        } else {
            entries_.emplace_back();
        }
        Entry& entry = entries_[i];
        entry.block.kind = block.kind;
        entry.widget = makeBlock(block);
        layout->insertWidget(i, entry.widget);
        refill(entry, block, isFirst, blockInk, true);
    }
    while (int(entries_.size()) > count) {
        QWidget* old = entries_.back().widget;
        entries_.pop_back();
        layout->removeWidget(old);
        delete old;
    }
    if (bulk) setVisible(true);
    updateGeometry();
}

void OruMarkdownView::rebuild() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    for (Entry& entry : entries_) {
        layout->removeWidget(entry.widget);
        delete entry.widget;
    }
    entries_.clear();
    built_ = false;
    setText(QString(text_), ink_);
}

QWidget* OruMarkdownView::makeBlock(const OruMarkdownBlock& block) {
    const bool contrast = ViewEnvironment::of(this).increaseContrast();
    const QColor ink = Color::ink().resolve(this);
    auto inkAt = [&](qreal o) {
        QColor c = ink;
        c.setAlphaF(c.alphaF() * o);
        return c;
    };
    const qreal size = style_.size;
    const qreal lineSpacing = 0.3 * size;
    switch (block.kind) {
    case OruMarkdownBlock::Kind::paragraph:
    case OruMarkdownBlock::Kind::heading:
        return new MdTextBlock(lineSpacing);
    case OruMarkdownBlock::Kind::quote: {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        layout->addWidget(new MdQuoteBar);
        layout->addWidget(new MdTextBlock(lineSpacing), 1);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        row->setSizePolicy(policy);
        return row;
    }
    case OruMarkdownBlock::Kind::code: {
        auto* box = new MdBox(inkAt(0.06), inkAt(contrast ? 0.36 : 0.1));
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->addWidget(new MdTextBlock(lineSpacing));
        return box;
    }
    case OruMarkdownBlock::Kind::list: {
        auto* list = new QWidget;
        auto* layout = new QVBoxLayout(list);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(mdRound(0.3 * size));
        return list;
    }
    case OruMarkdownBlock::Kind::table: {
        auto* box = new MdBox(inkAt(0.04), inkAt(contrast ? 0.36 : 0.1));
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(10, 0, 10, 0);
        grid->setHorizontalSpacing(14);
        grid->setVerticalSpacing(0);
        qsizetype columns = block.header.size();
        for (const QStringList& row : block.rows) columns = std::max(columns, row.size());
        const QColor base = style_.color.resolve(this), strong = style_.strong.resolve(this),
                     accent = style_.accent.resolve(this), muted = style_.muted.resolve(this);
        auto cell = [&](const QString& text, bool header) {
            auto* t = new MdTextBlock(lineSpacing);
            t->setContentsMargins(0, 6, 0, 6);
            t->setInline(text, OruInlineStyle{header ? muted : base, strong, accent, inkAt(0.1), false, 0.9 * size,
                                              header ? FontWeight::Medium : FontWeight::Regular},
                         std::nullopt);
            return t;
        };
        int r = 0;
        for (int c = 0; c < columns; ++c) grid->addWidget(cell(block.header.value(c), true), r, c, Qt::AlignTop);
        ++r;
        grid->addWidget(new MdDivider(inkAt(contrast ? 0.52 : 0.18)), r++, 0, 1, int(columns));
        for (qsizetype i = 0; i < block.rows.size(); ++i) {
            for (int c = 0; c < columns; ++c) grid->addWidget(cell(block.rows[i].value(c), false), r, c, Qt::AlignTop);
            ++r;
            if (i + 1 < block.rows.size())
                grid->addWidget(new MdDivider(inkAt(contrast ? 0.36 : 0.1)), r++, 0, 1, int(columns));
        }
        box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        auto* holder = new QWidget;
        auto* hl = new QHBoxLayout(holder);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->addWidget(box);
        hl->addStretch(1);
        return holder;
    }
    case OruMarkdownBlock::Kind::rule:
        return new MdDivider(inkAt(contrast ? 0.52 : 0.18));
    }
    return new QWidget;
}

// Fills the entry's widget with `block`; false when it must be made anew (another kind, a changed
// table). A fresh entry's widget was just made for the block.
bool OruMarkdownView::refill(Entry& entry, const OruMarkdownBlock& block, bool isFirst, std::optional<int> ink,
                             bool fresh) {
    if (!entry.widget || entry.block.kind != block.kind) return false;
    const QColor inkColor = Color::ink().resolve(this);
    QColor codeBackground = inkColor;
    codeBackground.setAlphaF(codeBackground.alphaF() * 0.1);
    const QColor base = style_.color.resolve(this), strong = style_.strong.resolve(this),
                 accent = style_.accent.resolve(this), muted = style_.muted.resolve(this);
    const qreal size = style_.size;
    switch (block.kind) {
    case OruMarkdownBlock::Kind::paragraph:
    case OruMarkdownBlock::Kind::heading: {
        auto* text = static_cast<MdTextBlock*>(entry.widget);
        const bool heading = block.kind == OruMarkdownBlock::Kind::heading;
        const qreal textSize = heading ? headingSize(block.level, size) : size;
        text->setContentsMargins(0, heading && !isFirst ? mdRound(0.7 * size) : 0, 0, 0);
        text->setInline(heading ? block.text : block.text,
                        OruInlineStyle{heading ? strong : base, strong, accent, codeBackground, false, textSize,
                                       heading ? FontWeight::Semibold : FontWeight::Regular},
                        ink);
        entry.text = text;
        break;
    }
    case OruMarkdownBlock::Kind::quote: {
        auto* text = mdTextBlocks(entry.widget).value(0);
        text->setInline(block.text, OruInlineStyle{muted, strong, accent, codeBackground, true, size, FontWeight::Regular},
                        ink);
        entry.text = text;
        break;
    }
    case OruMarkdownBlock::Kind::code: {
        auto* text = mdTextBlocks(entry.widget).value(0);
        text->setPlain(block.text, mdMonoFont(0.85 * size), base);
        entry.text = text;
        break;
    }
    case OruMarkdownBlock::Kind::list: {
        if (!entry.rows) entry.rows = static_cast<QVBoxLayout*>(entry.widget->layout());
        const int count = int(block.items.size());
        // Rows whose marker or depth changed are made anew; the others keep their widgets.
        for (int k = 0; k < count; ++k) {
            const OruListItem& item = block.items[k];
            const std::optional<int> itemInk = (ink && k == count - 1) ? ink : std::nullopt;
            const bool wasFaded = entry.ink && k == entry.block.items.size() - 1;
            const bool same = k < entry.items.size() && k < entry.block.items.size()
                && entry.block.items[k] == item && !wasFaded && !itemInk;
            if (same) continue;
            const bool reuse = k < entry.items.size() && k < entry.block.items.size()
                && entry.block.items[k].depth == item.depth && entry.block.items[k].number == item.number;
            if (!reuse) {
                if (k < entry.itemRows.size()) {
                    delete entry.itemRows[k];
                    entry.itemRows.removeAt(k);
                    entry.items.removeAt(k);
                }
                auto* row = new QWidget;
                auto* layout = new QHBoxLayout(row);
                layout->setContentsMargins(mdRound(item.depth * size), 0, 0, 0);
                layout->setSpacing(7);
                MdMarker* marker = item.number
                    ? new MdMarker(QString::number(*item.number) + QLatin1Char('.'),
                                   mdSystemFont(size, FontWeight::Regular, false), muted, 1.3 * size)
                    : new MdMarker(QStringLiteral("•"), mdSystemFont(size, FontWeight::Semibold, false), muted,
                                   0.5 * size);
                layout->addWidget(marker, 0, Qt::AlignTop);
                auto* text = new MdTextBlock(0.3 * size);
                layout->addWidget(text, 1);
                QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
                policy.setHeightForWidth(true);
                row->setSizePolicy(policy);
                entry.rows->insertWidget(k, row);
                entry.itemRows.insert(k, row);
                entry.items.insert(k, text);
            }
            entry.items[k]->setInline(item.text,
                                      OruInlineStyle{base, strong, accent, codeBackground, false, size, FontWeight::Regular},
                                      itemInk);
        }
        while (entry.items.size() > count) {
            delete entry.itemRows.takeLast();
            entry.items.removeLast();
        }
        break;
    }
    case OruMarkdownBlock::Kind::table:
    case OruMarkdownBlock::Kind::rule:
        if (!fresh) return false; // made whole by makeBlock
        break;
    }
    entry.block = block;
    entry.isFirst = isFirst;
    entry.ink = ink;
    entry.widget->updateGeometry();
    return true;
}

} // namespace pemmo
