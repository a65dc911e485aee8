#include "ui/InkText.h"

#include <QFontDatabase>
#include <QLabel>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QTextLayout>

#include "foundation/L10n.h"
#include "ui/AppearanceAudit.h"
#include "ui/ReadingPreferences.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::inktext {

namespace {
constexpr auto kInk = "inkTextInk";
constexpr auto kSize = "inkTextSize";
constexpr auto kWeight = "inkTextWeight";
constexpr auto kFace = "inkTextFace";

QFont::Weight qtWeight(FontWeight weight) {
    switch (weight) {
    case FontWeight::Medium: return QFont::Medium;
    case FontWeight::Semibold: return QFont::DemiBold;
    case FontWeight::Bold:
    case FontWeight::Heavy:
    case FontWeight::Black: return QFont::Bold;
    default: return QFont::Normal;
    }
}

void styleOne(QLabel* label) {
    const qreal size = label->property(kSize).toReal();
    const auto weight = FontWeight(label->property(kWeight).toInt());
    const auto face = Face(label->property(kFace).toInt());
    QFont font;
    if (face == Face::reading) {
        font = readingFont(label, size, weight);
    } else {
        font = face == Face::mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
        font.setPixelSize(qRound(size));
        font.setWeight(qtWeight(weight));
    }
    if (const QVariant tracking = label->property(kInkTrackingProperty); tracking.isValid())
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking.toReal());
    label->setFont(font);
    QPalette palette = label->palette();
    // A label inside a button draws with the button's text role.
    const QColor colour = inkColor(Ink(label->property(kInk).toInt()), label);
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    label->setPalette(palette);
}
} // namespace

QLabel* label(const QString& text, qreal size, FontWeight weight, Ink ink, Face face, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setProperty(kInk, int(ink));
    label->setProperty(kSize, size);
    label->setProperty(kWeight, int(weight));
    label->setProperty(kFace, int(face));
    // Its ink and reading font follow every change of appearance, contrast or text size, shown or
    // not (a view restyling itself on top does no harm).
    QObject::connect(&ViewEnvironment::application(), &ViewEnvironment::changed, label, [label] { styleOne(label); });
    return label;
}

void setInk(QLabel* label, Ink ink) {
    if (label->property(kInk).toInt() == int(ink)) return;
    label->setProperty(kInk, int(ink));
    styleOne(label);
}

namespace {

// The accent as the call views write it. Their small texts stand on cards (the canvas under the
// ink at 7.5 % for a raised one, up to 12 % where a card is hovered or stands on another), where a
// workspace's accent may fall short of the 4.5:1 small text needs: it is then darkened (light) or
// lightened (dark) by as little as that takes. An accent that reads there already stays as it is.
QColor readableAccent(const ViewEnvironment& environment) {
    const Appearance appearance = environment.appearance();
    const QColor canvas = Color::canvas().resolve(appearance);
    const QColor ink = Color::ink().resolve(appearance);
    constexpr double kRaisedCard = 0.12;
    QColor card;
    card.setRgbF(float(canvas.redF() + (ink.redF() - canvas.redF()) * kRaisedCard),
                 float(canvas.greenF() + (ink.greenF() - canvas.greenF()) * kRaisedCard),
                 float(canvas.blueF() + (ink.blueF() - canvas.blueF()) * kRaisedCard));
    const QColor toward = appearance == Appearance::Dark ? QColor(Qt::white) : QColor(Qt::black);
    QColor accent = Color::themeAccent().resolve(environment);
    for (int step = 0; step < 20 && contrastRatio(accent, card) < 4.5; ++step) {
        accent.setRgbF(float(accent.redF() + (toward.redF() - accent.redF()) * 0.06),
                       float(accent.greenF() + (toward.greenF() - accent.greenF()) * 0.06),
                       float(accent.blueF() + (toward.blueF() - accent.blueF()) * 0.06));
    }
    return accent;
}

} // namespace

QColor inkColor(Ink ink, const QWidget* widget) {
    const ViewEnvironment& environment = ViewEnvironment::of(widget);
    const bool contrast = environment.increaseContrast();
    switch (ink) {
    case Ink::primary: return Color::textPrimary().resolve(environment);
    case Ink::secondary: return Color::ink().opacity(contrast ? 0.90 : 0.76).resolve(environment);
    case Ink::tertiary: return Color::ink().opacity(contrast ? 0.82 : 0.65).resolve(environment);
    case Ink::warning: return Color::warning().resolve(environment);
    case Ink::danger: return Color::danger().resolve(environment);
    case Ink::accent: return readableAccent(environment);
    case Ink::success: return Color::success().resolve(environment);
    case Ink::info: return Color::info().resolve(environment);
    case Ink::onAccent: return Color::fromHex(contrastingTextHex(ThemePalette::current().primaryHex));
    case Ink::darkPrimary: return Color::textPrimary().resolve(Appearance::Dark);
    case Ink::white: return Qt::white;
    }
    return Color::textPrimary().resolve(environment);
}

void restyle(QWidget* root) {
    if (auto* label = qobject_cast<QLabel*>(root); label && label->property(kInk).isValid()) styleOne(label);
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->property(kInk).isValid()) styleOne(label);
    }
}

PemmoSoftButtonStyle compactSoftStyle() {
    PemmoSoftButtonStyle style;
    style.compact = true;
    return style;
}

namespace {

class LineKeeper final : public QObject {
public:
    LineKeeper(QLabel* label, QString text, int maxLines)
        : QObject(label), label_(label), text_(std::move(text)), maxLines_(maxLines) {
        label->setWordWrap(true);
        label->setText(text_);
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) {
            const int margin = label_->margin();
            const QString shown = elideToLines(text_, label_->font(), label_->contentsRect().width() - 2 * margin, maxLines_);
            if (label_->text() != shown) label_->setText(shown);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel* label_;
    QString text_;
    int maxLines_;
};

} // namespace

void keepToLines(QLabel* label, const QString& text, int maxLines) {
    new LineKeeper(label, text, maxLines);
}

QString elideToLines(const QString& text, const QFont& font, int width, int maxLines) {
    if (width <= 0 || maxLines <= 0 || text.isEmpty()) return text;
    QString laid = text;
    laid.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    bool cut = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (int(lines.size()) == maxLines - 1) {
            const QString rest = laid.mid(line.textStart());
            cut = line.textStart() + line.textLength() < laid.size();
            QString last = rest;
            last.replace(QChar::LineSeparator, u' ');
            lines.append(cut ? QFontMetrics(font).elidedText(last.simplified(), Qt::ElideRight, width)
                             : laid.mid(line.textStart(), line.textLength()));
            break;
        }
        lines.append(laid.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    if (!cut) return text;
    for (QString& line : lines) {
        line.remove(QChar::LineSeparator);
        while (line.endsWith(u' ')) line.chop(1);
    }
    return lines.join(u'\n');
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout* child = item->layout()) clearLayout(child);
        delete item;
    }
}

void detachLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            detachLayout(inner);
        }
        delete item;
    }
}

} // namespace pemmo::inktext
