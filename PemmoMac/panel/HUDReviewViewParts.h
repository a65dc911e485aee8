#pragma once
// What the review's source files share: the small widgets its cards are made of (a rounded
// fill, the step row's hairline, the clip that lets the deliverables card ease between heights,
// the pending ring, the status badge, the bullet) and the label, symbol, row and column helpers.
// Private to the panel library.
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "foundation/L10n.h"
#include "panel/PanelParts.h"
#include "panel/PanelStyle.h"
#include "panel/HUDReviewView.h"
#include "panel/ReviewRules.h"
#include "panelmodel/HUDPrefs.h"
#include "ui/DotView.h"
#include "ui/SignalIcon.h"
#include "ui/SymbolIcon.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

// The facts the review's content was last drawn from; every source file of the review reads them.
struct HUDReviewView::Built {
    review::ReviewFacts facts;
    HUDPrefs::Size size = HUDPrefs::Size::regular;
    Appearance appearance = Appearance::Light;
    bool contrast = false;
    double readingScale = 1;
    bool showsDeliverables = false;
    bool copied = false;
    quint32 palette = 0;
    bool operator==(const Built&) const = default;
};

inline QString rvTr(const char* key) { return L10n::string(QString::fromUtf8(key)); }

inline QColor rvInk(const ViewEnvironment& env, qreal opacity) {
    QColor c = Color::ink().resolve(env);
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

inline QLabel* rvLabel(const QWidget* owner, const QString& text, int size, FontWeight weight, const QColor& color,
                bool wrap = true) {
    return panelLabel(owner, text, size, weight, color, wrap);
}

inline SymbolIcon* rvSymbol(const QString& symbol, qreal size, FontWeight weight, const QColor& color) {
    return panelSymbol(symbol, size, weight, color);
}

inline QWidget* rvRow(QList<QWidget*> parts, int spacing, Qt::Alignment align = Qt::AlignVCenter) {
    auto* row = new QWidget;
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* part : parts) {
        if (!part) layout->addStretch(1);
        else layout->addWidget(part, 0, align);
    }
    return row;
}

inline QVBoxLayout* rvColumn(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A step row: draws the hairline that starts where the step's symbol starts.
class RvStepFrame final : public QWidget {
public:
    explicit RvStepFrame(QColor line) : line_(line) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(40, height() - 1, width() - 40, 1), line_);
    }

private:
    QColor line_;
};

// Holds a card at its natural height and shows as much of it as its own height allows, so the
// card can grow or shrink smoothly without its rows being squeezed.
class RvClip final : public QWidget {
public:
    explicit RvClip(QWidget* child) : child_(child) {
        setAttribute(Qt::WA_TranslucentBackground);
        child->setParent(this);
        setSizePolicy(child->sizePolicy());
    }
    int naturalHeight(int width) const {
        return child_->hasHeightForWidth() ? child_->heightForWidth(width) : child_->sizeHint().height();
    }
    QSize sizeHint() const override { return child_->sizeHint(); }
    QSize minimumSizeHint() const override { return child_->minimumSizeHint(); }
    bool hasHeightForWidth() const override { return child_->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return child_->heightForWidth(width); }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::event(event);
    }

private:
    // Taller than its natural height while the holder shrinks, so the card's shape follows it.
    void place() { child_->setGeometry(0, 0, width(), std::max(height(), naturalHeight(width()))); }

    QWidget* child_;
};

// The glyph of a pending step: a thin ring.
class RvRing final : public QWidget {
public:
    explicit RvRing(QColor color) : color_(color) { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color_, 1.5));
        p.drawEllipse(QRectF(2 + 0.75, 2 + 0.75, 14 - 1.5, 14 - 1.5));
    }

private:
    QColor color_;
};

// The status badge: a soft disc with the signal bars or the status symbol over it.
class RvBadge final : public QWidget {
public:
    RvBadge(QColor color, QWidget* inner) : color_(color) {
        setFixedSize(34, 34);
        inner->setParent(this);
        inner->adjustSize();
        inner->move((34 - inner->width()) / 2, (34 - inner->height()) / 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = color_;
        fill.setAlphaF(0.18);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(rect());
    }

private:
    QColor color_;
};

// A bullet: a 5 × 5 dot set 7 points down, level with the first line of its text.
inline QWidget* rvBullet(QColor color) {
    auto* dot = new DotView(5, color);
    dot->setBox(12, 7);
    return dot;
}

inline QWidget* rvStepGlyph(review::ReviewStepState state, const ViewEnvironment& env) {
    const QColor accent = PanelStyle::themeAccent(env);
    QWidget* glyph = nullptr;
    switch (state) {
    case review::ReviewStepState::pending: return new RvRing(rvInk(env, 0.25));
    case review::ReviewStepState::active: {
        auto* signal = new SignalIcon(13, true, false);
        signal->setForeground(accent);
        glyph = signal;
        break;
    }
    case review::ReviewStepState::ready: glyph = rvSymbol(QStringLiteral("circle.dashed"), 15, FontWeight::Regular, accent); break;
    case review::ReviewStepState::done: glyph = rvSymbol(QStringLiteral("checkmark.circle.fill"), 15, FontWeight::Regular, accent); break;
    case review::ReviewStepState::failed:
        glyph = rvSymbol(QStringLiteral("exclamationmark.circle.fill"), 15, FontWeight::Regular, PanelStyle::important(env));
        break;
    }
    auto* frame = new QWidget;
    frame->setFixedSize(18, 18);
    glyph->setParent(frame);
    glyph->adjustSize();
    glyph->move((18 - glyph->width()) / 2, (18 - glyph->height()) / 2);
    return frame;
}

} // namespace pemmo
