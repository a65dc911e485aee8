#include "ui/ComposerField.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/L10n.h"
#include "panelmodel/HUDPrefs.h"
#include "ui/Glass.h"
#include "ui/KitAccessibility.h"
#include "ui/ReadingPreferences.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr qreal kComposerRadius = 16;
constexpr int kComposerPadH = 13;
constexpr int kComposerPadV = 8;

QColor composerMix(const QColor& a, const QColor& b, double t) {
    auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF())), float(lerp(a.greenF(), b.greenF())),
                            float(lerp(a.blueF(), b.blueF())), float(lerp(a.alphaF(), b.alphaF())));
}

QColor composerWithAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

// The editor inside the field: a plain text edit that submits on Return.
class ComposerTextEdit final : public QPlainTextEdit {
public:
    explicit ComposerTextEdit(ComposerField* owner) : QPlainTextEdit(owner), owner_(owner) {}
    // The field is going away: the editor loses its focus while the field's own members are
    // already gone, and must not report it.
    void detach() { owner_ = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) {
            QPlainTextEdit::keyPressEvent(event);
            return;
        }
        if (composing_) {
            // Return while composing finishes the composition; it neither sends nor breaks the line.
            QGuiApplication::inputMethod()->commit();
            composing_ = false;
            event->accept();
            return;
        }
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        if (mods & Qt::ShiftModifier) {
            // Shift with Control is someone else's shortcut: pass it on untouched.
            if (mods & Qt::ControlModifier) {
                event->ignore();
                return;
            }
            insertPlainText(QStringLiteral("\n"));
            event->accept();
            return;
        }
        event->accept();
        if (owner_) owner_->submit();
    }

    void inputMethodEvent(QInputMethodEvent* event) override {
        // While the input method composes, Return belongs to it (it commits the composition).
        composing_ = !event->preeditString().isEmpty();
        QPlainTextEdit::inputMethodEvent(event);
    }

    void focusInEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusInEvent(event);
        if (owner_) owner_->editorFocusChanged(true);
    }

    void focusOutEvent(QFocusEvent* event) override {
        composing_ = false;
        QPlainTextEdit::focusOutEvent(event);
        if (owner_) owner_->editorFocusChanged(false);
    }

private:
    ComposerField* owner_;
    bool composing_ = false;
};

ComposerField::~ComposerField() {
    // The editor is deleted with the field's children, after the field's own members: what it
    // reports then (focus, text and size changes) must not reach them.
    edit_->detach();
    edit_->disconnect(this);
    edit_->document()->disconnect(this);
    edit_->document()->documentLayout()->disconnect(this);
}

ComposerField::ComposerField(const QString& placeholder, LineLimits lines, qreal textSize, FontWeight textWeight,
                             Chrome chrome, const QString& label, QWidget* parent)
    : QWidget(parent), edit_(new ComposerTextEdit(this)), chrome_(chrome),
      lines_{std::max(1, lines.least), std::max({1, lines.least, lines.most})}, textSize_(textSize),
      textWeight_(textWeight) {
    setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QVBoxLayout(this);
    if (chrome == Chrome::bare)
        layout->setContentsMargins(0, 0, 0, 0);
    else
        layout->setContentsMargins(kComposerPadH, kComposerPadV, kComposerPadH, kComposerPadV);
    layout->addWidget(edit_);

    edit_->setFrameShape(QFrame::NoFrame);
    edit_->setBackgroundVisible(false);
    edit_->viewport()->setAutoFillBackground(false);
    edit_->setAutoFillBackground(false);
    edit_->document()->setDocumentMargin(0);
    edit_->setPlaceholderText(placeholder);
    edit_->setTabChangesFocus(true);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    KitAccessibility::setName(edit_, label.isEmpty() ? placeholder : label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(edit_);

    const QString help = L10n::string(QStringLiteral("Return sends. Shift+Return starts a new line."));
    setToolTip(help);
    edit_->setToolTip(help);

    focusAnimation_.setDuration(Animation::quick().durationMs);
    focusAnimation_.setEasingCurve(Animation::quick().easing);
    connect(&focusAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        focusProgress_ = v.toDouble();
        applyStyle();
        update();
    });

    connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
        updateHeight();
        Q_EMIT textChanged(text());
    });
    connect(edit_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ComposerField::updateHeight);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        applyStyle();
        updateHeight();
        update();
    });
    if (chrome == Chrome::glass) {
        prefs_ = &HUDPrefs::shared();
        connect(prefs_, &HUDPrefs::changed, this, qOverload<>(&QWidget::update));
    }
    applyStyle();
    updateHeight();
}

QString ComposerField::text() const { return edit_->toPlainText(); }

void ComposerField::setTextSize(qreal textSize) {
    if (textSize_ == textSize) return;
    textSize_ = textSize;
    applyStyle();
    updateHeight();
}

void ComposerField::setText(const QString& text) {
    if (text == edit_->toPlainText()) return;
    edit_->setPlainText(text);
    edit_->moveCursor(QTextCursor::End);
}

QPlainTextEdit* ComposerField::editor() const { return edit_; }

bool ComposerField::isFocused() const { return edit_->hasFocus(); }

void ComposerField::setFocused(bool focused) {
    if (focused)
        edit_->setFocus(Qt::OtherFocusReason);
    else if (edit_->hasFocus())
        edit_->clearFocus();
}

void ComposerField::submit() {
    if (onSubmit) onSubmit();
}

void ComposerField::editorFocusChanged(bool focused) {
    const double target = focused ? 1.0 : 0.0;
    focusAnimation_.stop();
    if (chrome_ == Chrome::bare || ViewEnvironment::of(this).reduceMotion() || !isVisible()) {
        focusProgress_ = target;
        applyStyle();
        update();
    } else {
        focusAnimation_.setStartValue(focusProgress_);
        focusAnimation_.setEndValue(target);
        focusAnimation_.start();
    }
    Q_EMIT focusChanged(focused);
}

ComposerField::ChromeColors ComposerField::chromeColors(Chrome chrome, double focus, const ViewEnvironment& env) {
    const Appearance a = env.appearance();
    const quint32 accent = ThemePalette::current().primaryHex;
    const QColor primary = Color::ink().resolve(a);
    ChromeColors c;
    switch (chrome) {
    case Chrome::glass:
        c.fill = Color::ink().opacity(0.06 + 0.03 * focus).resolve(a);
        c.border = composerMix(Color::ink().opacity(env.increaseContrast() ? 0.36 : 0.10).resolve(a),
                               composerWithAlpha(Color::fromHex(accent), 0.6), focus);
        c.placeholder = Color::ink().opacity(env.increaseContrast() ? 0.82 : 0.65).resolve(a);
        c.text = Color::textPrimary().resolve(a);
        break;
    case Chrome::native: {
        const HueSaturation hs = tintHue(accent);
        const AdaptiveColor focusedFill(Qt::white, Color::fromHex(hexFromHSL(hs.hue, hs.saturation * 0.17, 0.12)));
        c.fill = composerMix(composerWithAlpha(primary, 0.055), focusedFill.resolve(a), focus);
        c.border = composerMix(composerWithAlpha(Color::fromHex(accent), 0), composerWithAlpha(Color::fromHex(accent), 0.65),
                               focus);
        c.placeholder = Color::ink().opacity(0.5).resolve(a);
        c.text = primary;
        break;
    }
    case Chrome::bare:
        c.fill = Qt::transparent;
        c.border = Qt::transparent;
        c.placeholder = Color::ink().opacity(0.5).resolve(a);
        c.text = primary;
        break;
    }
    return c;
}

void ComposerField::applyStyle() {
    const ChromeColors colors = chromeColors(chrome_, focusProgress_, ViewEnvironment::of(this));
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Text, colors.text);
    pal.setColor(QPalette::PlaceholderText, colors.placeholder);
    pal.setColor(QPalette::Base, Qt::transparent);
    edit_->setPalette(pal);
    const QFont font = readingFont(this, textSize_, textWeight_);
    if (edit_->font() != font) edit_->setFont(font);
}

int ComposerField::visibleLines() const {
    const auto* layout = edit_->document()->documentLayout();
    const int count = std::max(1, int(std::lround(layout->documentSize().height())));
    return std::clamp(count, lines_.least, lines_.most);
}

int ComposerField::editorHeightFor(int lines) const {
    // The editor lays lines out at their own height, which can exceed the font's line spacing.
    qreal lineHeight = QFontMetricsF(edit_->font()).lineSpacing();
    const QTextBlock block = edit_->document()->firstBlock();
    if (block.isValid() && block.layout() && block.layout()->lineCount() > 0)
        lineHeight = std::max(lineHeight, block.layout()->lineAt(0).height());
    return int(std::ceil(lines * lineHeight)) + 2 * edit_->frameWidth() + 2;
}

void ComposerField::updateHeight() {
    const auto* layout = edit_->document()->documentLayout();
    const bool overflows = std::lround(layout->documentSize().height()) > lines_.most;
    edit_->setVerticalScrollBarPolicy(overflows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int h = editorHeightFor(visibleLines());
    if (edit_->height() != h || edit_->minimumHeight() != h) {
        edit_->setFixedHeight(h);
        updateGeometry();
    }
}

QSize ComposerField::sizeHint() const {
    const QMargins m = layout()->contentsMargins();
    return QSize(240, editorHeightFor(visibleLines()) + m.top() + m.bottom());
}

QSize ComposerField::minimumSizeHint() const {
    const QMargins m = layout()->contentsMargins();
    return QSize(80, editorHeightFor(visibleLines()) + m.top() + m.bottom());
}

void ComposerField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        applyStyle();
        updateHeight();
    }
}

void ComposerField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateHeight();
}

void ComposerField::paintEvent(QPaintEvent*) {
    if (chrome_ == Chrome::bare) return;
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const ChromeColors colors = chromeColors(chrome_, focusProgress_, env);
    const QRectF shape = QRectF(rect());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (chrome_ == Chrome::glass) {
        // The glass plate behind the field follows the panel opacity.
        GlassPlate::paintBacking(p, shape, kComposerRadius,
                                 GlassPlate::strength(prefs_ ? prefs_->opacity() : 1.0, glassDrawsOpaque(this)),
                                 env.appearance());
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colors.fill);
    p.drawRoundedRect(shape, kComposerRadius, kComposerRadius);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), kComposerRadius - 0.5, kComposerRadius - 0.5);
}

void resignFocusUnlessEditingText(QWidget* window) {
    QPointer<QWidget> target(window);
    QMetaObject::invokeMethod(
        qApp,
        [target] {
            if (!target || !target->isVisible()) return;
            QWidget* focus = target->focusWidget();
            if (!focus) return;
            // The user is typing: leave the caret where it is.
            if (auto* plain = qobject_cast<QPlainTextEdit*>(focus); plain && !plain->isReadOnly()) return;
            if (auto* rich = qobject_cast<QTextEdit*>(focus); rich && !rich->isReadOnly()) return;
            if (auto* line = qobject_cast<QLineEdit*>(focus); line && !line->isReadOnly()) return;
            focus->clearFocus();
        },
        Qt::QueuedConnection);
}

} // namespace pemmo
