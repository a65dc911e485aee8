// The block widgets of the markdown view (see OruMarkdownBlocks.h): paragraphs, headings, quotes,
// code blocks and rules.
#include "assistant/views/OruMarkdownBlocks.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "assistant/views/OruMarkdownText.h"
#include "assistant/views/OruMarkdownView.h"

namespace pemmo {

namespace {

// A text of one block: its text painted at the widget's width, with links that open on a click
// and a selection made with the pointer and copied with Ctrl+C.
class MdTextBlock final : public QWidget {
public:
    MdTextBlock(qreal lineSpacing, QWidget* parent = nullptr) : QWidget(parent), text_(lineSpacing) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    QTextDocument& document() { return text_.document(); }

    void setInline(const QString& text, const OruInlineStyle& style, std::optional<int> ink) {
        text_.setInline(text, style, ink);
        changed();
    }

    void setPlain(const QString& text, const QFont& font, const QColor& color) {
        text_.setPlain(text, font, color);
        changed();
    }

    int heightForWidth(int width) const override {
        const QMargins m = contentsMargins();
        return text_.heightAt(width - m.left() - m.right()) + m.top() + m.bottom();
    }
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        const int w = text_.preferredWidth() + m.left() + m.right();
        return QSize(w, heightForWidth(w));
    }
    void setExpectedWidth(int width) {
        const QMargins m = contentsMargins();
        text_.setExpectedWidth(width > 0 ? width - m.left() - m.right() : 0);
    }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

    // A code block's text sits in a box of its own, inside the margins.
    void setBox(QColor fill, QColor border) { box_ = std::pair(std::move(fill), std::move(border)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (box_) mdPaintBox(p, QRectF(rect()), box_->first, box_->second);
        p.setRenderHint(QPainter::Antialiasing);
        const QMargins m = contentsMargins();
        p.translate(m.left(), m.top());
        text_.draw(p, innerWidth(), selectionStart_, selectionEnd_, palette());
    }
    void resizeEvent(QResizeEvent*) override {}

    void mousePressEvent(QMouseEvent* event) override {
        pressAnchor_ = text_.anchorAt(inner(event->position()), innerWidth());
        for (MdTextBlock* peer : peers()) peer->select(0, 0);
        selectionStart_ = selectionEnd_ = text_.positionAt(inner(event->position()), innerWidth());
        update();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const bool overLink = !text_.anchorAt(inner(event->position()), innerWidth()).isEmpty();
        setCursor(overLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
        if (event->buttons() & Qt::LeftButton) dragTo(event->globalPosition());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QString anchor = text_.anchorAt(inner(event->position()), innerWidth());
        if (selectionStart_ == selectionEnd_ && !anchor.isEmpty() && anchor == pressAnchor_) {
            const QUrl url(anchor);
            if (OruMarkdownView::opensLink(url)) openOruURL(url);
        }
        pressAnchor_.clear();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            // The selection may run over several blocks of the answer: each selected part, in
            // reading order, a blank line between blocks.
            QStringList parts;
            for (MdTextBlock* peer : peers())
                if (peer->selectionStart_ != peer->selectionEnd_)
                    parts << peer->text_.selectedText(peer->selectionStart_, peer->selectionEnd_);
            if (!parts.isEmpty()) {
                mdCopyToClipboard(parts.join(QStringLiteral("\n\n")));
                return;
            }
        }
        QWidget::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        for (MdTextBlock* peer : peers()) peer->select(0, 0);
        QWidget::focusOutEvent(event);
    }

private:
    // Every text block of the same answer (this one included), in reading order.
    QList<MdTextBlock*> peers() {
        QWidget* view = this;
        while (view->parentWidget() && !qobject_cast<OruMarkdownView*>(view)) view = view->parentWidget();
        if (!qobject_cast<OruMarkdownView*>(view)) return {this};
        QList<MdTextBlock*> blocks;
        for (QWidget* child : view->findChildren<QWidget*>())
            if (auto* block = dynamic_cast<MdTextBlock*>(child); block && block->isVisible()) blocks << block;
        if (!blocks.contains(this)) blocks << this;
        return blocks;
    }
    void select(int start, int end) {
        if (selectionStart_ == start && selectionEnd_ == end) return;
        selectionStart_ = start;
        selectionEnd_ = end;
        update();
    }
    int endPosition() { return std::max(text_.document().characterCount() - 1, 0); }
    int positionAtGlobal(QPointF global) {
        return text_.positionAt(inner(mapFromGlobal(global)), innerWidth());
    }
    // The selection from this block's press to the point under the pointer, which may lie in
    // another block of the answer (above this one or below it).
    void dragTo(QPointF global) {
        const QList<MdTextBlock*> blocks = peers();
        const qsizetype from = blocks.indexOf(this);
        qsizetype to = blocks.size() - 1;
        int position = blocks.isEmpty() ? 0 : blocks.last()->endPosition();
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            const QRect r(blocks[i]->mapToGlobal(QPoint(0, 0)), blocks[i]->size());
            if (global.y() < r.top()) {
                to = i;
                position = 0;
                break;
            }
            if (global.y() <= r.bottom()) {
                to = i;
                position = blocks[i]->positionAtGlobal(global);
                break;
            }
        }
        const int anchor = selectionStart_;
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            MdTextBlock* block = blocks[i];
            if (i == from && i == to) block->select(anchor, position);
            else if (i == from) block->select(anchor, to > from ? block->endPosition() : 0);
            else if (i == to) block->select(to > from ? 0 : block->endPosition(), position);
            else if ((i > from && i < to) || (i < from && i > to)) block->select(0, block->endPosition());
            else block->select(0, 0);
        }
    }

    void changed() {
        selectionStart_ = selectionEnd_ = 0;
        if (parentWidget()) {
            updateGeometry();
            update();
        }
    }
    int innerWidth() const { return width() - contentsMargins().left() - contentsMargins().right(); }
    QPointF inner(QPointF pos) const { return pos - QPointF(contentsMargins().left(), contentsMargins().top()); }

    MdText text_;
    std::optional<std::pair<QColor, QColor>> box_;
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

QWidget* mdMakeText(qreal lineSpacing) {
    return new MdTextBlock(lineSpacing);
}

QWidget* mdMakeQuote(qreal lineSpacing) {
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

QWidget* mdMakeCode(qreal lineSpacing, const QColor& fill, const QColor& border) {
    auto* text = new MdTextBlock(lineSpacing);
    text->setBox(fill, border);
    text->setContentsMargins(10, 10, 10, 10);
    return text;
}

QWidget* mdMakeRule(const QColor& color) {
    return new MdDivider(color);
}

void mdSetInline(QWidget* block, const QString& text, const OruInlineStyle& style, std::optional<int> ink,
                 int expectedWidth) {
    if (MdTextBlock* textBlock = mdTextBlocks(block).value(0)) {
        textBlock->setExpectedWidth(expectedWidth);
        textBlock->setInline(text, style, ink);
    }
}

void mdSetPlain(QWidget* block, const QString& text, const QFont& font, const QColor& color) {
    if (MdTextBlock* textBlock = mdTextBlocks(block).value(0)) textBlock->setPlain(text, font, color);
}

QList<QTextDocument*> mdDocuments(const QWidget* block) {
    if (std::optional<QList<QTextDocument*>> group = mdGroupDocuments(block)) return *group;
    QList<QTextDocument*> out;
    for (MdTextBlock* text : mdTextBlocks(block)) out.append(&text->document());
    return out;
}

} // namespace pemmo
