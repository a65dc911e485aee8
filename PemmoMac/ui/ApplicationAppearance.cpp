#include "ui/ApplicationAppearance.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QStyleOptionSlider>

#include "platform/DesktopSettings.h"
#include "ui/FocusMark.h"
#include "ui/FocusOrder.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/ThemeStore.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr int kScrollBarExtent = 10;
constexpr int kScrollBarSliderMin = 24;

// `top` drawn at `opacity` over the opaque `bottom`.
QColor appearanceOver(const QColor& top, const QColor& bottom, qreal opacity) {
    return Color::blend(bottom.rgb() & 0xFFFFFF, top, opacity);
}

double appearanceContrast(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a.rgb() & 0xFFFFFF);
    const double lb = relativeLuminance(b.rgb() & 0xFFFFFF);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The faintest ink over `background`, starting at `opacity`, that still reaches `ratio`.
QColor appearanceReadableInk(const QColor& ink, const QColor& background, qreal opacity, double ratio) {
    QColor c = appearanceOver(ink, background, opacity);
    while (appearanceContrast(c, background) < ratio && opacity < 1.0) {
        opacity = std::min(1.0, opacity + 0.04);
        c = appearanceOver(ink, background, opacity);
    }
    return c;
}

// Hands a wheel over an unfocused value control inside a scrolled page on to the page: the event
// is refused without reaching the control, so the application passes it to the control's parents
// and the scroll area under it scrolls.
class WheelToPage final : public QObject {
public:
    static WheelToPage& shared() {
        static auto* filter = new WheelToPage(qApp);
        return *filter;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* control = qobject_cast<QWidget*>(watched);
        if (!control || control->hasFocus() || !insideScrolledPage(control)) return false;
        event->ignore();
        return true;
    }

private:
    using QObject::QObject;

    static bool insideScrolledPage(const QWidget* control) {
        for (const QWidget* w = control->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
            if (qobject_cast<const QAbstractScrollArea*>(w)) return true;
        return false;
    }
};

} // namespace

QPalette applicationPalette(const ViewEnvironment& environment, const ThemePalette& accent) {
    const Appearance appearance = environment.appearance();
    const bool dark = appearance == Appearance::Dark;
    const bool contrast = environment.increaseContrast();
    const QColor ink = Color::ink().resolve(appearance);
    const QColor canvas = Color::canvas().resolve(appearance);
    const QColor surface = Color::surface().resolve(appearance);
    const QColor text = appearanceOver(ink, canvas, 0.96);
    const QColor button = dark ? appearanceOver(ink, surface, 0.06) : surface;
    const QColor highlight = Color::themeAccent(accent.primaryHex, accent.secondaryHex).resolve(appearance);
    const QColor onHighlight = Color::fromHex(contrastingTextHex(highlight.rgb() & 0xFFFFFF));
    // Secondary and disabled ink: placeholders read at 4.5:1 also on the tinted fields and strips
    // a little darker than the surface, disabled controls at 3:1 (more under Increase Contrast).
    const QColor placeholder = appearanceReadableInk(ink, surface, contrast ? 0.72 : 0.55, 5.6);
    const QColor disabledText = appearanceReadableInk(ink, surface, contrast ? 0.6 : 0.45, contrast ? 4.5 : 3.4);
    const QColor hairline = appearanceOver(ink, canvas, contrast ? 0.52 : 0.18);

    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, canvas);
        p.setColor(group, QPalette::WindowText, off ? disabledText : text);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, appearanceOver(ink, surface, 0.04));
        p.setColor(group, QPalette::Text, off ? disabledText : text);
        p.setColor(group, QPalette::PlaceholderText, off ? disabledText : placeholder);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, off ? disabledText : text);
        p.setColor(group, QPalette::BrightText, dark ? QColor(Qt::black) : QColor(Qt::white));
        p.setColor(group, QPalette::ToolTipBase, surface);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Highlight, off ? appearanceOver(ink, surface, 0.18) : highlight);
        p.setColor(group, QPalette::HighlightedText, off ? disabledText : onHighlight);
        p.setColor(group, QPalette::Link, Color::info().resolve(appearance));
        p.setColor(group, QPalette::LinkVisited, Color::info().resolve(appearance));
        // The frame and bevel roles Fusion draws outlines, grooves and check-box borders with.
        p.setColor(group, QPalette::Light, dark ? appearanceOver(ink, surface, 0.14) : QColor(Qt::white));
        p.setColor(group, QPalette::Midlight, appearanceOver(ink, canvas, 0.10));
        p.setColor(group, QPalette::Mid, hairline);
        p.setColor(group, QPalette::Dark, appearanceOver(ink, canvas, contrast ? 0.6 : 0.3));
        p.setColor(group, QPalette::Shadow, dark ? QColor(Qt::black) : appearanceOver(ink, canvas, 0.4));
    }
    return p;
}

KitStyle::KitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int KitStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_ScrollBarExtent: return kScrollBarExtent;
    case PM_ScrollBarSliderMin: return kScrollBarSliderMin;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QIcon KitStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    // Every tool bar asks for its overflow button's picture when it is made. Fusion's is a file
    // read without naming its format, and finding the reader for it loads every image plugin
    // (with the libraries they link) into the process for good.
    switch (icon) {
    case SP_ToolBarHorizontalExtensionButton: {
        const Qt::LayoutDirection direction = option   ? option->direction
                                              : widget ? widget->layoutDirection()
                                                       : QGuiApplication::layoutDirection();
        const QString chevron = direction == Qt::RightToLeft ? QStringLiteral("chevron.left") : QStringLiteral("chevron.right");
        return Symbols::icon(chevron, 12, FontWeight::Semibold);
    }
    case SP_ToolBarVerticalExtensionButton:
        return Symbols::icon(QStringLiteral("chevron.down"), 12, FontWeight::Semibold);
    default: return QProxyStyle::standardIcon(icon, option, widget);
    }
}

bool KitStyle::takesWheelForValue(const QWidget* widget) {
    // A scroll bar is a slider whose value is the page's place: the wheel is what it is for.
    if (qobject_cast<const QScrollBar*>(widget)) return false;
    return qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget);
}

void KitStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (!takesWheelForValue(widget)) return;
    // A wheel turned over a control with wheel focus focuses it before it arrives.
    if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(&WheelToPage::shared());
}

void KitStyle::unpolish(QWidget* widget) {
    if (takesWheelForValue(widget)) widget->removeEventFilter(&WheelToPage::shared());
    QProxyStyle::unpolish(widget);
}

QRect KitStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                               const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, sub, widget);
    // The whole bar is the groove: no arrow buttons, no first/last buttons.
    const QRect r = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? r.width() : r.height();
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    int sliderLength = length;
    if (range > 0) {
        sliderLength = int(qint64(length) * bar->pageStep / (range + bar->pageStep));
        sliderLength = std::clamp(sliderLength, std::min(kScrollBarSliderMin, length), length);
    }
    const int position = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                 length - sliderLength, bar->upsideDown);
    auto span = [&](int from, int size) {
        return horizontal ? QRect(r.x() + from, r.y(), size, r.height()) : QRect(r.x(), r.y() + from, r.width(), size);
    };
    switch (sub) {
    case SC_ScrollBarGroove: return r;
    case SC_ScrollBarSlider: return span(position, sliderLength);
    case SC_ScrollBarSubPage: return span(0, position);
    case SC_ScrollBarAddPage: return span(position + sliderLength, length - position - sliderLength);
    default: return QRect();
    }
}

void KitStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    const bool bar = element == CE_ToolBar || element == CE_MenuBarEmptyArea || element == CE_MenuBarItem;
    if (!bar || !option || !widget || !widget->window()->testAttribute(Qt::WA_TranslucentBackground)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Fusion fills these with the Window role (a gradient of it for tool bars): a clear one leaves
    // the pixels to the window behind; the separator lines and a hovered item's highlight stay.
    const auto clearWindow = [](QStyleOption& copy) { copy.palette.setBrush(QPalette::Window, Qt::transparent); };
    if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
        QStyleOptionMenuItem copy = *item;
        clearWindow(copy);
        QProxyStyle::drawControl(element, &copy, painter, widget);
    } else if (const auto* toolBar = qstyleoption_cast<const QStyleOptionToolBar*>(option)) {
        QStyleOptionToolBar copy = *toolBar;
        clearWindow(copy);
        QProxyStyle::drawControl(element, &copy, painter, widget);
    } else {
        QStyleOption copy = *option;
        clearWindow(copy);
        QProxyStyle::drawControl(element, &copy, painter, widget);
    }
}

void KitStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // A clear track and a rounded handle in the ink of the bar's own environment.
    const ViewEnvironment& environment = ViewEnvironment::of(widget);
    const bool pressed = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_Sunken);
    const bool hovered = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_MouseOver);
    qreal opacity = environment.increaseContrast() ? 0.5 : 0.22;
    if (pressed) opacity += 0.2;
    else if (hovered) opacity += 0.12;
    const QRect handle = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget).adjusted(2, 2, -2, -2);
    if (bar->maximum == bar->minimum || handle.isEmpty()) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Color::ink().opacity(opacity).resolve(environment));
    const qreal radius = std::min(handle.width(), handle.height()) / 2.0;
    painter->drawRoundedRect(QRectF(handle), radius, radius);
    painter->restore();
}

ApplicationAppearance::ApplicationAppearance(ViewEnvironment& environment, ThemeStore* theme, QObject* parent)
    : QObject(parent), environment_(environment), theme_(theme) {
    // The keyboard focus is shown the kit's way on every control, and Tab follows what is seen.
    FocusMark::install();
    FocusOrder::install();
    QApplication::setStyle(new KitStyle());
    connect(&environment, &ViewEnvironment::changed, this, &ApplicationAppearance::apply);
    if (theme) connect(theme, &ThemeStore::changed, this, &ApplicationAppearance::apply);
    apply();
}

void ApplicationAppearance::apply() {
    const QPalette next = applicationPalette(environment_, theme_ ? theme_->palette() : ThemePalette::current());
    if (next == QApplication::palette()) return;
    // Top-level windows fill themselves with the new Window role.
    QApplication::setPalette(next);
    // Qt tells a top-level widget of the new palette through its platform window, which a window
    // never shown yet does not have: its children would go on inheriting the old colours. Each
    // top-level widget resolves again here and hands the result down to its subtree.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QEvent change(QEvent::ApplicationPaletteChange);
        QCoreApplication::sendEvent(window, &change);
    }
    // A widget with a style sheet keeps the palette its sheet was applied over: the sheet is
    // applied again over the new one.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->styleSheet().isEmpty()) continue;
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

DesktopAppearance::DesktopAppearance() : desktop_(std::make_unique<DesktopSettings>()) {
    ViewEnvironment::application().followDesktop(*desktop_);
    ReadingPreferences::shared().applyTo(ViewEnvironment::application());
    appearance_ = std::make_unique<ApplicationAppearance>(ViewEnvironment::application(), &ThemeStore::shared());
}

DesktopAppearance::~DesktopAppearance() = default;

} // namespace pemmo
