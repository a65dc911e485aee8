#include "assistant/views/OruMarkdownView.h"

#include <QEvent>
#include <QTextDocument>
#include <QVBoxLayout>
#include <utility>

#include "assistant/views/OruMarkdownBlocks.h"
#include "assistant/views/OruMarkdownFonts.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

struct OruMarkdownView::Entry {
    OruMarkdownBlock block;
    bool isFirst = false;
    std::optional<int> ink;
    QWidget* widget = nullptr;
};

// The colours of the appearance in force, looked up once per text rather than once per block.
struct OruMarkdownView::Palette {
    bool contrast = false;
    QColor ink, base, strong, accent, muted;
    int width = 0; // the view's, once it is laid out: a paragraph or heading is shown that wide

    explicit Palette(const OruMarkdownView& view) {
        if (view.isVisible() && view.testAttribute(Qt::WA_Resized)) width = view.width();
        const ViewEnvironment& environment = ViewEnvironment::of(&view);
        contrast = environment.increaseContrast();
        ink = Color::ink().resolve(environment);
        base = view.style_.color.resolve(environment);
        strong = view.style_.strong.resolve(environment);
        accent = view.style_.accent.resolve(environment);
        muted = view.style_.muted.resolve(environment);
    }
    QColor inkAt(qreal opacity) const {
        QColor c = ink;
        c.setAlphaF(c.alphaF() * opacity);
        return c;
    }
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
    for (const Entry& entry : entries_) ordered.append(mdDocuments(entry.widget));
    return ordered;
}

int OruMarkdownView::headingSize(int level, qreal size) {
    const qreal factor = level == 1 ? 1.4 : level == 2 ? 1.2 : 1.05;
    return mdRound(size * factor);
}


bool OruMarkdownView::opensLink(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto") return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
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
    const Palette palette(*this);
    if (bulk) setVisible(false);
    for (int i = 0; i < count; ++i) {
        const OruMarkdownBlock& block = blocks_[i];
        const bool isFirst = i == 0;
        std::optional<int> blockInk;
        if (ink && i == count - 1) blockInk = ink;
        if (i < int(entries_.size())) {
            Entry& entry = entries_[i];
            if (entry.block == block && entry.isFirst == isFirst && entry.ink == blockInk) continue;
            if (refill(entry, block, isFirst, blockInk, false, palette)) continue;
            layout->removeWidget(entry.widget);
            delete entry.widget;
            entry = Entry{};
        } else {
            entries_.emplace_back();
        }
        Entry& entry = entries_[i];
        entry.block.kind = block.kind;
        entry.widget = makeBlock(block, palette);
        layout->insertWidget(i, entry.widget);
        refill(entry, block, isFirst, blockInk, true, palette);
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

QWidget* OruMarkdownView::makeBlock(const OruMarkdownBlock& block, const Palette& palette) {
    const bool contrast = palette.contrast;
    auto inkAt = [&](qreal o) { return palette.inkAt(o); };
    const qreal size = style_.size;
    const qreal lineSpacing = 0.3 * size;
    switch (block.kind) {
    case OruMarkdownBlock::Kind::paragraph:
    case OruMarkdownBlock::Kind::heading:
        return mdMakeText(lineSpacing);
    case OruMarkdownBlock::Kind::quote:
        return mdMakeQuote(lineSpacing);
    case OruMarkdownBlock::Kind::code:
        return mdMakeCode(lineSpacing, inkAt(0.06), inkAt(contrast ? 0.36 : 0.1));
    case OruMarkdownBlock::Kind::list:
        return mdMakeList(size, palette.muted);
    case OruMarkdownBlock::Kind::table: {
        const QColor &base = palette.base, &strong = palette.strong, &accent = palette.accent, &muted = palette.muted;
        return mdMakeTable(block,
                           OruInlineStyle{muted, strong, accent, inkAt(0.1), false, 0.9 * size, FontWeight::Medium},
                           OruInlineStyle{base, strong, accent, inkAt(0.1), false, 0.9 * size, FontWeight::Regular},
                           lineSpacing,
                           MdTableColours{inkAt(0.04), inkAt(contrast ? 0.36 : 0.1), inkAt(contrast ? 0.52 : 0.18),
                                          inkAt(contrast ? 0.36 : 0.1)});
    }
    case OruMarkdownBlock::Kind::rule:
        return mdMakeRule(inkAt(contrast ? 0.52 : 0.18));
    }
    return new QWidget;
}

// Fills the entry's widget with `block`; false when it must be made anew (another kind, a changed
// table). A fresh entry's widget was just made for the block.
bool OruMarkdownView::refill(Entry& entry, const OruMarkdownBlock& block, bool isFirst, std::optional<int> ink,
                             bool fresh, const Palette& palette) {
    if (!entry.widget || entry.block.kind != block.kind) return false;
    const QColor codeBackground = palette.inkAt(0.1);
    const QColor &base = palette.base, &strong = palette.strong, &accent = palette.accent, &muted = palette.muted;
    const qreal size = style_.size;
    switch (block.kind) {
    case OruMarkdownBlock::Kind::paragraph:
    case OruMarkdownBlock::Kind::heading: {
        const bool heading = block.kind == OruMarkdownBlock::Kind::heading;
        const qreal textSize = heading ? headingSize(block.level, size) : size;
        entry.widget->setContentsMargins(0, heading && !isFirst ? mdRound(0.7 * size) : 0, 0, 0);
        mdSetInline(entry.widget, block.text,
                    OruInlineStyle{heading ? strong : base, strong, accent, codeBackground, false, textSize,
                                   heading ? FontWeight::Semibold : FontWeight::Regular},
                    ink, palette.width);
        break;
    }
    case OruMarkdownBlock::Kind::quote:
        mdSetInline(entry.widget, block.text,
                    OruInlineStyle{muted, strong, accent, codeBackground, true, size, FontWeight::Regular}, ink);
        break;
    case OruMarkdownBlock::Kind::code:
        mdSetPlain(entry.widget, block.text, mdMonoFont(0.85 * size), base);
        break;
    case OruMarkdownBlock::Kind::list:
        mdFillList(entry.widget, entry.block.items, entry.ink, block.items,
                   OruInlineStyle{base, strong, accent, codeBackground, false, size, FontWeight::Regular}, ink);
        break;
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
