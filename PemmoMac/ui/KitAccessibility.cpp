#include "ui/KitAccessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>
#include <QMetaObject>
#include <QTextDocument>
#include <QVariant>
#include <QWidget>

namespace pemmo::KitAccessibility {

namespace {

constexpr const char* kRoleProperty = "pemmoAccessibleRole";
constexpr const char* kSelectedProperty = "pemmoAccessibleSelected";

std::optional<QAccessible::Role> setRoleOf(const QObject* object) {
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid()) return std::nullopt;
    return QAccessible::Role(role.toInt());
}

bool isKitButton(const QObject* object) {
    for (const QMetaObject* mo = object->metaObject(); mo; mo = mo->superClass())
        if (qstrcmp(mo->className(), "pemmo::PemmoButton") == 0) return true;
    return false;
}

// The first class above ours that is Qt's own: a window drawn by a plain QWidget has no
// interface of its own and would read as an unnamed filler.
bool isPlainWidgetWindow(const QWidget* widget) {
    if (!widget->isWindow()) return false;
    for (const QMetaObject* mo = widget->metaObject(); mo; mo = mo->superClass()) {
        if (qstrncmp(mo->className(), "pemmo::", 7) == 0) continue;
        return qstrcmp(mo->className(), "QWidget") == 0;
    }
    return false;
}

QString labelText(const QLabel* label) {
    if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text())) return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// The press handler set with setPressHandler, kept as a child of its widget.
class PressHandler final : public QObject {
public:
    PressHandler(std::function<void()> press, QObject* parent) : QObject(parent), press(std::move(press)) {}
    std::function<void()> press;
};

PressHandler* pressHandlerOf(const QObject* object) {
    for (QObject* child : object->children())
        if (auto* handler = dynamic_cast<PressHandler*>(child)) return handler;
    return nullptr;
}

class KitWidgetAccessible : public QAccessibleWidget {
public:
    KitWidgetAccessible(QWidget* widget, QAccessible::Role fallback) : QAccessibleWidget(widget, fallback), fallback_(fallback) {}

    QAccessible::Role role() const override { return setRoleOf(object()).value_or(defaultRole()); }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        const QWidget* w = widget();
        if (!w->accessibleName().isEmpty()) return w->accessibleName();
        if (isKitButton(w) || qobject_cast<const QAbstractButton*>(w)) return buttonName(w);
        if (const auto* label = qobject_cast<const QLabel*>(w)) return labelText(label);
        if (w->isWindow()) return w->windowTitle();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const QVariant selected = object()->property(kSelectedProperty);
        const auto* button = qobject_cast<const QAbstractButton*>(widget());
        const QAccessible::Role r = role();
        if (r == QAccessible::PageTab || r == QAccessible::ListItem) {
            s.selectable = true;
            s.selected = selected.isValid() ? selected.toBool() : (button && button->isChecked());
        } else if (button && button->isCheckable()) {
            s.checkable = true;
            s.checked = button->isChecked();
        } else if (selected.isValid() && r == QAccessible::RadioButton) {
            s.checkable = true;
            s.checked = selected.toBool();
        }
        if (button && button->isDown()) s.pressed = true;
        return s;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        const auto* button = qobject_cast<const QAbstractButton*>(widget());
        if ((button || pressHandlerOf(widget())) && !names.contains(pressAction())) names.prepend(pressAction());
        if (button && button->isCheckable() && !names.contains(toggleAction())) names.insert(1, toggleAction());
        return names;
    }
    void doAction(const QString& name) override {
        auto* button = qobject_cast<QAbstractButton*>(widget());
        // Toggling a checkable button is what a click on it does: whoever listens to its clicks
        // applies the change.
        if ((name == pressAction() || (name == toggleAction() && button && button->isCheckable())) && widget()->isEnabled()) {
            if (button) {
                button->click();
                return;
            }
            if (PressHandler* handler = pressHandlerOf(widget()); handler && handler->press) {
                handler->press();
                return;
            }
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QAccessible::Role defaultRole() const {
        const auto* button = qobject_cast<const QAbstractButton*>(widget());
        if (button && isKitButton(button) && button->isCheckable())
            return button->autoExclusive() || button->group() || button->property("pemmoExclusiveChoice").toBool()
                       ? QAccessible::RadioButton
                       : QAccessible::CheckBox;
        return fallback_;
    }

    QAccessible::Role fallback_;
};

// A view made without a parent is a window at its first accessibility event, and Qt keeps the
// interface made then; readers keep the role they were told with it. Once the view is placed in
// another window its interface is dropped, so that the next reading makes one of a part.
class PlacedWindowWatch final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ParentChange && watched->isWidgetType() && !static_cast<QWidget*>(watched)->isWindow()) {
            watched->removeEventFilter(this);
            if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(watched))
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
        }
        return false;
    }
};

PlacedWindowWatch* placedWindowWatch() {
    static auto* watch = new PlacedWindowWatch;
    return watch;
}

QAccessibleInterface* kitFactory(const QString& key, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // Asked once per class up the hierarchy, the object's own class first.
    const bool ownClass = key == QLatin1String(object->metaObject()->className());
    if (ownClass && setRoleOf(object)) return new KitWidgetAccessible(widget, QAccessible::Client);
    if (key == QLatin1String("pemmo::PemmoButton")) return new KitWidgetAccessible(widget, QAccessible::Button);
    if (ownClass && isPlainWidgetWindow(widget)) {
        widget->installEventFilter(placedWindowWatch());
        return new KitWidgetAccessible(widget, QAccessible::Window);
    }
    return nullptr;
}

} // namespace

void install() {
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        return true;
    }();
    (void)installed;
}

void setRole(QWidget* widget, QAccessible::Role role) {
    install();
    widget->setProperty(kRoleProperty, int(role));
    // Qt makes a widget's interface at its first accessibility event (a name set, a text changed),
    // even with no reader listening, and keeps it: one made before the role was known is dropped
    // so that the next reading makes ours.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(widget);
    if (existing && !dynamic_cast<KitWidgetAccessible*>(existing)) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

void setSelected(QWidget* widget, bool selected) {
    install();
    const QVariant before = widget->property(kSelectedProperty);
    if (before.isValid() && before.toBool() == selected) return;
    widget->setProperty(kSelectedProperty, selected);
    if (!QAccessible::isActive()) return;
    QAccessible::State changed;
    changed.selected = true;
    changed.checked = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void setPressHandler(QWidget* widget, std::function<void()> press) {
    install();
    delete pressHandlerOf(widget);
    if (press) new PressHandler(std::move(press), widget);
}

void setName(QWidget* widget, const QString& name) {
    if (widget->accessibleName() != name) widget->setAccessibleName(name);
}

void setDescription(QWidget* widget, const QString& description) {
    if (widget->accessibleDescription() != description) widget->setAccessibleDescription(description);
}

QString buttonName(const QWidget* widget) {
    if (!widget->accessibleName().isEmpty()) return widget->accessibleName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
        return button->text();
    QStringList parts;
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        if (label->isHidden()) continue;
        const QString text = labelText(label).simplified();
        if (!text.isEmpty() && !parts.contains(text)) parts << text;
    }
    if (!parts.isEmpty()) return parts.join(QStringLiteral(", "));
    return widget->toolTip();
}

} // namespace pemmo::KitAccessibility
