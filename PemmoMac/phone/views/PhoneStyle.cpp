#include "phone/views/PhoneStyle.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include "foundation/L10n.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/ViewEnvironment.h"
#include "ui/WrappedLabel.h"

namespace pemmo::phoneui {

QLabel* text(const QString& s, qreal size, FontWeight weight, Ink ink, QWidget* parent) {
    return inktext::label(s, size, weight, ink, inktext::Face::reading, parent);
}

QLabel* mono(const QString& s, qreal size, FontWeight weight, Ink ink, QWidget* parent) {
    return inktext::label(s, size, weight, ink, inktext::Face::mono, parent);
}

namespace {

// Keeps a wrapping label as tall as its lines at the width it is given: a label aligned in a row
// is sized from its hints, which a longer text (another language's) outgrows.
class WrappedLines final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            auto* label = static_cast<QLabel*>(watched);
            if (fitWrappedHeight(*label))
                if (QLayout* top = label->window()->layout()) top->activate();
        }
        return false;
    }
};

} // namespace

void wrapLines(QLabel* label) {
    label->setWordWrap(true);
    label->installEventFilter(new WrappedLines(label));
}

void followEnvironment(QWidget* root) {
    restyle(root);
    QObject::connect(&ViewEnvironment::of(root), &ViewEnvironment::changed, root, [root] { restyle(root); });
}

QWidget* errorRow(const QString& message, std::function<void()> retry, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("errorRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* label = text(message, 12, FontWeight::Regular, Ink::warning, row);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("errorText"));
    layout->addWidget(label, 1);
    auto* button = new PemmoButton(std::move(retry), L10n::string(QStringLiteral("Retry")), row);
    button->setObjectName(QStringLiteral("retry"));
    button->setButtonStyle(phoneui::compactSoftStyle());
    layout->addWidget(button, 0, Qt::AlignTop);
    restyle(row);
    return row;
}

} // namespace pemmo::phoneui
