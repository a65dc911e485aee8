#pragma once
// What the bar's source files share: its stored keys, the small widgets it draws (labels, symbols,
// the spinner, the round glyph button, the boxes, the drop overlay, notice banners, chip rows) and
// the dictation phase it shows. Only the bar's own files include it.

#include <QCursor>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "assistant/OruAttachment.h"
#include "assistant/OruAttachmentChip.h"
#include "assistant/OruAttachmentStore.h"
#include "assistant/OruPersona.h"
#include "assistant/OruThread.h"
#include "assistant/views/OruMessageRow.h"
#include "assistant/views/OruPersonaMenuItems.h"
#include "assistant/views/OruReadingScroll.h"
#include "assistant/views/OruStarterRows.h"
#include "assistant/views/OruThreadActions.h"
#include "voice/OruDictation.h"
#include "palette/CommandPalette.h"
#include "commandbar/QuickComposerActionChip.h"
#include "commandbar/QuickComposerHeader.h"
#include "commandbar/QuickCompanionUI.h"
#include "commandbar/QuickResultList.h"
#include "companion/WorkspaceCompanion.h"
#include "foundation/L10n.h"
#include "foundation/APIClient.h"
#include "panelmodel/HUDPrefs.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "pulse/PulseService.h"
#include "tasks/TaskService.h"
#include "ui/ComposerField.h"
#include "ui/Glass.h"
#include "ui/HUDCardAction.h"
#include "ui/IconButton.h"
#include "ui/KitAccessibility.h"
#include "ui/OruOrbView.h"
#include "ui/OruThinking.h"
#include "ui/PanelLayout.h"
#include "ui/PanelResizeHandle.h"
#include "ui/PemmoConfirm.h"
#include "ui/PemmoButton.h"
#include "ui/PinToggle.h"
#include "ui/PulseDot.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::quickbarparts {

using namespace quickbar;


inline constexpr auto kOpacityKey = "pemmo.oru.opacity";
inline constexpr double kDefaultBarOpacity = 0.94;

inline QColor barInk(const QWidget* w, qreal opacity, qreal contrastOpacity) {
    const ViewEnvironment& env = ViewEnvironment::of(w);
    QColor c = Color::ink().resolve(env);
    c.setAlphaF(c.alphaF() * (env.increaseContrast() ? contrastOpacity : opacity));
    return c;
}

inline QLabel* barLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setProperty("inkAlpha", color.alphaF());
    // Inside a button a label would take the button's text role; it keeps its own colour.
    label->setForegroundRole(QPalette::WindowText);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

inline void setLabelColor(QLabel* label, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

inline QLabel* symbolLabel(const QString& symbol, qreal size, FontWeight weight, const QColor& color, QWidget* parent = nullptr) {
    auto* label = new QLabel(parent);
    const qreal dpr = parent ? parent->devicePixelRatioF() : 2.0;
    QImage image = Symbols::image(symbol, size, weight, color, std::max<qreal>(dpr, 2.0));
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(std::max<qreal>(dpr, 2.0));
    label->setPixmap(pixmap);
    label->setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    label->setObjectName(symbol);
    label->setProperty("symbolSize", size);
    label->setProperty("symbolWeight", int(weight));
    label->setProperty("inkAlpha", color.alphaF());
    label->setProperty("symbolColor", color);
    return label;
}

inline void setSymbol(QLabel* label, const QString& symbol, qreal size, FontWeight weight, const QColor& color) {
    QImage image = Symbols::image(symbol, size, weight, color, 2.0);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(2.0);
    label->setPixmap(pixmap);
    label->setObjectName(symbol);
}

inline QWidget* hline(QWidget* owner) {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("divider"));
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, barInk(owner, 0.10, 0.36));
    line->setPalette(p);
    line->setProperty("lineInk", QPointF(0.10, 0.36));
    return line;
}

inline QString elideMiddle(const QString& text, const QFont& font, int width) {
    return QFontMetrics(font).elidedText(text, Qt::ElideMiddle, width);
}

// The small turning arc of work in progress. Still under Reduce Motion.
class MiniSpinner final : public QWidget {
public:
    explicit MiniSpinner(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(12, 12);
        timer_.setInterval(80);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override {
        if (!ViewEnvironment::of(this).reduceMotion()) timer_.start();
    }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(barInk(this, 0.65, 0.82), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), -angle_ * 16, 270 * 16);
    }

private:
    QTimer timer_;
    int angle_ = 0;
};

// The round send, run and stop buttons: a 38 × 38 circle with one glyph.
class RoundGlyphButton final : public QWidget {
public:
    RoundGlyphButton(bool stop, std::function<void()> action, std::function<void(bool)> onHover)
        : stop_(stop), action_(std::move(action)), onHover_(std::move(onHover)) {
        setFixedSize(38, 38);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setObjectName(stop ? QStringLiteral("stopButton") : QStringLiteral("sendButton"));
        if (stop) setLabels(QStringLiteral("stop.fill"), L10n::string(QStringLiteral("Stop")));
    }
    void setLabels(const QString& symbol, const QString& label) {
        if (symbol_ == symbol && label_ == label) return;
        symbol_ = symbol;
        label_ = label;
        setToolTip(label);
        KitAccessibility::setName(this, label);
        update();
    }
    const QString& symbol() const { return symbol_; }
    void click() {
        if ((isEnabled() || stop_) && action_) action_();
    }

protected:
    void enterEvent(QEnterEvent*) override {
        hover_ = true;
        if (onHover_) onHover_(true);
        update();
    }
    void leaveEvent(QEvent*) override {
        hover_ = false;
        if (onHover_) onHover_(false);
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ViewEnvironment& env = ViewEnvironment::of(this);
        const bool enabled = isEnabled() || stop_;
        QColor circle;
        QColor glyph;
        if (enabled) {
            circle = (hover_ ? Color::accentFill() : Color::accentInk()).resolve(env);
            // Readable on the circle as drawn (the accent's ink is darker than the accent itself).
            glyph = Color::fromHex(contrastingTextHex(circle.rgb() & 0xFFFFFF));
        } else {
            circle = barInk(this, 0.08, 0.08);
            glyph = barInk(this, 0.65, 0.82);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(circle);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        const qreal size = stop_ ? 13 : 15;
        const QImage icon = Symbols::image(symbol_, size, FontWeight::Semibold, glyph, devicePixelRatioF());
        p.drawImage(QRectF((width() - size) / 2, (height() - size) / 2, size, size), icon);
    }

private:
    bool stop_;
    std::function<void()> action_;
    std::function<void(bool)> onHover_;
    QString symbol_;
    QString label_;
    bool hover_ = false;
};

// A rounded box tinted with the accent: the captured selection.
class AccentBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor accent = Color::fromHex(ThemePalette::current().primaryHex);
        QColor fill = accent;
        fill.setAlphaF(0.08);
        QColor border = accent;
        border.setAlphaF(0.22);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// A capsule of faint ink with a hairline: the meeting chip.
class CapsuleBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(barInk(this, 0.10, 0.36), 1));
        p.setBrush(barInk(this, 0.05, 0.05));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

// The outline shown while files are dragged over the bar. Never takes the pointer.
class DropOverlay final : public QWidget {
public:
    explicit DropOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("dropOverlay"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ViewEnvironment& env = ViewEnvironment::of(this);
        const QColor accent = Color::fromHex(ThemePalette::current().primaryHex);
        p.setPen(QPen(accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 20, 20);
        const QString text = L10n::string(QStringLiteral("Drop files to attach"));
        const QFont font = readingFont(this, 13, FontWeight::Semibold);
        const QFontMetricsF metrics(font);
        const QSizeF size(metrics.horizontalAdvance(text) + 28, metrics.height() + 28);
        const QRectF capsule(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        p.setPen(Qt::NoPen);
        p.setBrush(Color::canvas().resolve(env));
        p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        p.setFont(font);
        p.setPen(Color::textPrimary().resolve(env));
        p.drawText(capsule, Qt::AlignCenter, text);
    }
};

inline QWidget* noticeBanner(bool success, const QString& text, std::function<void()> dismiss, QWidget* owner) {
    auto* banner = new QWidget;
    banner->setObjectName(QStringLiteral("noticeBanner"));
    banner->setProperty("success", success);
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const ViewEnvironment& env = ViewEnvironment::of(owner);
    auto* mark = symbolLabel(success ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"),
                             14, FontWeight::Medium, (success ? Color::success() : Color::warning()).resolve(env));
    mark->setFixedWidth(22);
    mark->setAlignment(Qt::AlignCenter);
    row->addWidget(mark);
    auto* label = barLabel(text, readingFont(owner, 13, FontWeight::Regular), Color::textPrimary().resolve(env));
    label->setWordWrap(true);
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * 3 + 2);
    label->setObjectName(QStringLiteral("noticeText"));
    row->addWidget(label, 1);
    auto* close = new HUDCardAction(QStringLiteral("xmark"), L10n::string(QStringLiteral("Dismiss")),
                                    Color::ink().opacity(env.increaseContrast() ? 0.9 : 0.76), std::move(dismiss));
    close->setObjectName(QStringLiteral("dismissNotice"));
    row->addWidget(close);
    return banner;
}

// Empties `layout`. Its widgets are hidden at once and deleted on a later turn of the loop: one
// left showing until then keeps its last place outside any layout and still follows its models,
// so a replaced pane would draw over the one that replaced it.
inline void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

// A row of widgets that falls back to a column when the width is too small.
inline QWidget* chipsRow(const QList<QWidget*>& chips, int available) {
    int needed = 0;
    for (QWidget* chip : chips) needed += chip->sizeHint().width() + 6;
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("exampleChips"));
    QBoxLayout* layout = needed - 6 <= available ? static_cast<QBoxLayout*>(new QHBoxLayout(holder))
                                                 : static_cast<QBoxLayout*>(new QVBoxLayout(holder));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (QWidget* chip : chips) layout->addWidget(chip, 0, Qt::AlignLeft);
    layout->addStretch(1);
    return holder;
}

inline OruDictation::Phase phaseOf(const WorkspaceCompanion& service) {
    return const_cast<WorkspaceCompanion&>(service).dictation().phase();
}

inline DictationPhase dictationPhase(OruDictation::Phase phase) {
    switch (phase) {
    case OruDictation::Phase::idle: return DictationPhase::idle;
    case OruDictation::Phase::authorizing: return DictationPhase::authorizing;
    case OruDictation::Phase::listening: return DictationPhase::listening;
    case OruDictation::Phase::finishing: return DictationPhase::finishing;
    }
    return DictationPhase::idle;
}


} // namespace pemmo::quickbarparts
