// The block widgets of the markdown view (see OruMarkdownBlocks.h): paragraphs, headings, quotes,
// code blocks and rules.
#include "assistant/views/OruMarkdownBlocks.h"

#include <QHBoxLayout>

#include "assistant/views/OruMarkdownText.h"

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
        selectionStart_ = selectionEnd_ = text_.positionAt(inner(event->position()), innerWidth());
        update();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const bool overLink = !text_.anchorAt(inner(event->position()), innerWidth()).isEmpty();
        setCursor(overLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
        if (event->buttons() & Qt::LeftButton) {
            selectionEnd_ = text_.positionAt(inner(event->position()), innerWidth());
            update();
        }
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
        if (event->matches(QKeySequence::Copy) && selectionStart_ != selectionEnd_) {
            mdCopyToClipboard(text_.selectedText(selectionStart_, selectionEnd_));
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
