#include "pulse/views/PulseViewKit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "ui/KitDrawing.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"

namespace pemmo::pulseview {

namespace {
constexpr auto kMovedByRebuild = "pulseMovedByRebuild";
} // namespace

QString l10n(const QString& key) {
    return L10n::string(key);
}

QString number(qint64 count) {
    return QLocale(L10n::language()).toString(count);
}

QString trCount(const QString& key, qint64 count) {
    return L10n::format(L10n::string(key), {number(count)});
}

QString trText(const QString& key, const QStringList& texts) {
    return L10n::format(L10n::string(key), texts);
}

QLabel* text(const QString& value, qreal size, FontWeight weight, Ink ink, bool wrap) {
    QLabel* label = inktext::label(value, size, weight, ink, inktext::Face::reading);
    if (wrap) {
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }
    return label;
}

QWidget* symbolText(const QString& symbol, const QString& value, qreal size, FontWeight weight, Ink ink, bool wrap) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* icon = new SymbolIcon(symbol, size, weight);
    icon->setForeground(ink);
    layout->addWidget(icon, 0, wrap ? Qt::AlignTop : Qt::AlignVCenter);
    layout->addWidget(text(value, size, weight, ink, wrap), 1);
    holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    return holder;
}

QColor primary(qreal opacity) {
    QColor colour = Color::fromHex(ThemePalette::current().primaryHex);
    colour.setAlphaF(float(opacity));
    return colour;
}

QColor ink(const QWidget* widget, qreal opacity) {
    return Kit::withOpacity(Color::ink().resolve(widget), opacity);
}

PemmoButton* plainButton(QWidget* label, std::function<void()> action, const QString& name) {
    auto* button = new PemmoButton(std::move(action), label);
    if (!name.isEmpty()) button->setObjectName(name);
    return button;
}

PemmoButton* linkButton(const QString& title, qreal size, FontWeight weight, Ink ink, std::function<void()> action,
                        const QString& name) {
    QLabel* label = text(title, size, weight, ink);
    PemmoButton* button = plainButton(label, std::move(action), name);
    button->setText(title);
    button->setMinimumHeight(28);
    return button;
}

PemmoButton* softButton(const QString& title, std::function<void()> action, std::optional<qreal> minHeight,
                        const QString& name) {
    auto* button = new PemmoButton(std::move(action), title);
    PemmoSoftButtonStyle style = inktext::compactSoftStyle();
    style.minHeight = minHeight;
    button->setButtonStyle(style);
    if (!name.isEmpty()) button->setObjectName(name);
    return button;
}

Plate::Plate(qreal radius, std::function<QColor(const QWidget*)> fill, std::function<QColor(const QWidget*)> stroke,
             QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(std::move(fill)), stroke_(std::move(stroke)) {}

void Plate::setOpacity(qreal opacity) {
    opacity_ = opacity;
    update();
}

void Plate::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, radius_, radius_);
    if (fill_) painter.fillPath(path, fill_(this));
    if (stroke_) {
        painter.setPen(QPen(stroke_(this), 1));
        painter.drawPath(path);
    }
}

QVBoxLayout* column(QWidget* owner, int spacing, int margin) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* row(int spacing) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget* rowWidget(std::initializer_list<QWidget*> widgets, int spacing, bool stretchAtEnd) {
    auto* holder = new QWidget;
    QHBoxLayout* layout = row(spacing);
    holder->setLayout(layout);
    for (QWidget* widget : widgets)
        if (widget) layout->addWidget(widget);
    if (stretchAtEnd) layout->addStretch(1);
    return holder;
}

Rebuild::Rebuild(QLayout* layout, const QList<QWidget*>& keep) {
    view_ = layout->parentWidget();
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* widget : keep)
        if (widget && focus && (focus == widget || widget->isAncestorOf(focus))) focused_ = focus;
    // A focused widget that is hidden hands the focus to the next one, and the scroll area around
    // scrolls to that one (the view's first control, at its top). Let go of it quietly instead:
    // restore() gives it back, or to the new widget of the same name when it was rebuilt.
    if (focus && view_ && view_->isAncestorOf(focus)) {
        if (!focused_) focusedName_ = focus->objectName();
        focus->clearFocus();
    }
    for (QWidget* up = view_; up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            scroll_ = area;
            scrolled_ = area->verticalScrollBar()->value();
            // A place an earlier rebuild is still waiting to give back counts, not its clamp.
            if (QObject* keeper = area->verticalScrollBar()->findChild<QObject*>(QStringLiteral("rebuildPlace"), Qt::FindDirectChildrenOnly))
                scrolled_ = std::max(scrolled_, keeper->property("place").toInt());
            break;
        }
    clearLayout(layout, keep);
}

void Rebuild::restore() {
    if (focused_) {
        focused_->setFocus(Qt::OtherFocusReason);
    } else if (!focusedName_.isEmpty() && view_) {
        for (QWidget* widget : view_->findChildren<QWidget*>(focusedName_))
            if (widget->isVisibleTo(view_) && widget->focusPolicy() != Qt::NoFocus) {
                widget->setFocus(Qt::OtherFocusReason);
                break;
            }
    }
    if (!scroll_) return;
    // The new rows' height reaches the scroll bar's range with the layout pass the rebuild asked
    // for; the place can be set back only after it.
    for (QWidget* widget : {view_.data(), scroll_->widget()})
        if (widget && widget->layout()) {
            QCoreApplication::sendPostedEvents(widget, QEvent::LayoutRequest);
            widget->layout()->activate();
        }
    QCoreApplication::sendPostedEvents(scroll_, QEvent::LayoutRequest);
    QScrollBar* bar = scroll_->verticalScrollBar();
    bar->setValue(scrolled_);
    // A card that is briefly shorter afterwards (rebuilt while busy) clamps the place; it comes
    // back when the content grows again. The keeper ends with the first move that is no clamp
    // (the person scrolls, a control takes the focus); a rebuild meanwhile keeps its place.
    delete bar->findChild<QObject*>(QStringLiteral("rebuildPlace"), Qt::FindDirectChildrenOnly);
    auto* keeper = new QObject(bar);
    keeper->setObjectName(QStringLiteral("rebuildPlace"));
    keeper->setProperty("place", scrolled_);
    const int place = scrolled_;
    QObject::connect(bar, &QScrollBar::rangeChanged, keeper, [bar, keeper, place](int, int maximum) {
        if (bar->value() >= place || maximum < place) return;
        bar->setValue(place);
        keeper->deleteLater();
    });
    QObject::connect(bar, &QScrollBar::valueChanged, keeper, [bar, keeper, place](int value) {
        if (value != place && value != bar->maximum()) keeper->deleteLater();
    });
    QObject::connect(bar, &QScrollBar::actionTriggered, keeper, [keeper] { keeper->deleteLater(); });
}

void clearLayout(QLayout* layout, const QList<QWidget*>& keep) {
    for (QWidget* widget : keep)
        if (widget) {
            if (QLayout* owner = widget->parentWidget() ? widget->parentWidget()->layout() : nullptr)
                owner->removeWidget(widget);
            // Being placed again is not coming on screen: views that start afresh when shown
            // skip the next show (movedByRebuild()).
            if (widget->isVisible()) widget->setProperty(kMovedByRebuild, true);
            widget->hide();
            widget->setParent(nullptr);
        }
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the tree at once (lookups no longer find it), deleted once the event that
            // may have started the rebuild (a click on it) has finished.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* child = item->layout()) {
            clearLayout(child);
        }
        delete item;
    }
}

QLabel* capsHeading(const QString& value, qreal size) {
    QLabel* label = text(value.toUpper(), size, FontWeight::Semibold, Ink::secondary);
    label->setProperty("pulseTracking", 0.8);
    return label;
}

void strikeOut(QLabel* label) {
    label->setProperty("pulseStruck", true);
}

void restyle(QWidget* root) {
    inktext::restyle(root);
    for (QLabel* label : root->findChildren<QLabel*>()) {
        const bool struck = label->property("pulseStruck").toBool();
        const qreal tracking = label->property("pulseTracking").toReal();
        if (!struck && tracking == 0) continue;
        QFont font = label->font();
        font.setStrikeOut(struck);
        if (tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
        label->setFont(font);
    }
}

bool movedByRebuild(QWidget* widget) {
    if (!widget->property(kMovedByRebuild).toBool()) return false;
    widget->setProperty(kMovedByRebuild, false);
    return true;
}

bool isBlank(const QString& value) {
    return value.trimmed().isEmpty();
}

} // namespace pemmo::pulseview
