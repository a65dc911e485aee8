#include "assistant/views/OruStarterRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "assistant/OruPersona.h"
#include "ui/PlainToolTip.h"
#include "foundation/L10n.h"
#include "ui/FlowLayout.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

QColor starterInk(const QWidget* widget, qreal opacity, qreal contrastOpacity) {
    const ViewEnvironment& env = ViewEnvironment::of(widget);
    QColor c = Color::ink().resolve(env);
    c.setAlphaF(c.alphaF() * (env.increaseContrast() ? contrastOpacity : opacity));
    return c;
}

void starterSetInk(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    label->setPalette(palette);
}

QLabel* starterLabel(const QString& text, const QFont& font, const QColor& color) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    starterSetInk(label, color);
    // Inside a button a label would take the button text role; it keeps its own colour.
    label->setForegroundRole(QPalette::WindowText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The capsule behind a follow-up chip: the palette primary at 9 %, a 1-point border at 26 %.
class ChipCapsule final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor primary = Color::fromHex(ThemePalette::current().primaryHex);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = r.height() / 2;
        QColor fill = primary;
        fill.setAlphaF(0.09);
        QColor border = primary;
        border.setAlphaF(0.26);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, radius, radius);
    }
};

} // namespace

int OruStarterRows::refreshTextSize(qreal size) { return std::max(int(std::round(size - 2)), 11); }

OruStarterRows::OruStarterRows(std::vector<OruStarter> starters, qreal size, bool canRefresh, bool disabled,
                               std::function<void(const OruStarter&)> send, std::function<void()> refresh, qreal gap,
                               QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const QColor faint = starterInk(this, 0.65, 0.82);
    // The inks read now are read again at every change of appearance (the rows may be hidden then).
    QList<QLabel*> texts;
    QList<QLabel*> faintTexts;
    QList<SymbolIcon*> faintIcons;
    QList<std::pair<SymbolIcon*, OruPersona>> personaIcons;
    for (const OruStarter& starter : starters) {
        const OruPersona persona = OruPersona::matching(starter.label + u' ' + starter.message);
        auto* symbol = new SymbolIcon(persona.symbol(), size - 1, FontWeight::Medium);
        personaIcons.append({symbol, persona});
        auto* symbolFrame = new QWidget;
        symbolFrame->setFixedWidth(18);
        auto* frameLayout = new QHBoxLayout(symbolFrame);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        frameLayout->addWidget(symbol, 0, Qt::AlignCenter);

        auto* label = new QWidget;
        auto* row = new QHBoxLayout(label);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(int(gap));
        row->addWidget(symbolFrame);
        QLabel* text = starterLabel(starter.label, readingFont(this, size, FontWeight::Regular),
                                    Color::textPrimary().resolve(ViewEnvironment::of(this)));
        text->setWordWrap(false);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(text, 1);
        texts.append(text);
        auto* arrow = new SymbolIcon(QStringLiteral("arrow.up.right"), size - 4, FontWeight::Semibold);
        faintIcons.append(arrow);
        row->addWidget(arrow);
        for (QWidget* child : label->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);

        auto* button = new PemmoButton([send, starter] { if (send) send(starter); }, label);
        button->setText(starter.label);
        setPlainToolTip(button, starter.message);
        button->setEnabled(!disabled);
        column->addWidget(button);
        rows_.append(button);
    }
    if (canRefresh) {
        const int textSize = refreshTextSize(size);
        auto* label = new QWidget;
        auto* row = new QHBoxLayout(label);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(5);
        auto* icon = new SymbolIcon(QStringLiteral("arrow.triangle.2.circlepath"), textSize, FontWeight::Medium);
        faintIcons.append(icon);
        row->addWidget(icon);
        const QString title = L10n::string(QStringLiteral("Refresh prompts"));
        QLabel* refreshText = starterLabel(title, readingFont(this, textSize, FontWeight::Medium), faint);
        faintTexts.append(refreshText);
        row->addWidget(refreshText);
        row->addStretch(1);
        label->setMinimumHeight(28);
        refresh_ = new PemmoButton([refresh] { if (refresh) refresh(); }, label);
        refresh_->setText(title);
        refresh_->setEnabled(!disabled);
        column->addWidget(refresh_);
    }
    const auto ink = [this, texts, faintTexts, faintIcons, personaIcons] {
        const ViewEnvironment& env = ViewEnvironment::of(this);
        const QColor faintInk = starterInk(this, 0.65, 0.82);
        for (QLabel* text : texts) starterSetInk(text, Color::textPrimary().resolve(env));
        for (QLabel* text : faintTexts) starterSetInk(text, faintInk);
        for (SymbolIcon* icon : faintIcons) icon->setForeground(faintInk);
        for (const auto& [icon, persona] : personaIcons)
            icon->setForeground(persona == OruPersona::general ? starterInk(this, 0.76, 0.9) : persona.tint().resolve(env));
    };
    ink();
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, ink);
}

int OruFollowUpChips::labelSize(qreal size) { return std::max(int(std::round(size - 1)), 11); }

OruFollowUpChips::OruFollowUpChips(std::vector<OruStarter> prompts, qreal size, bool disabled,
                                   std::function<void(const OruStarter&)> send, QWidget* parent)
    : QWidget(parent) {
    auto* flow = new FlowLayout(6, this);
    flow->setContentsMargins(0, 0, 0, 0);
    const ThemePalette& palette = ThemePalette::current();
    const QColor accent = Color::themeAccent(palette.primaryHex, palette.secondaryHex).resolve(ViewEnvironment::of(this));
    const QFont font = readingFont(this, labelSize(size), FontWeight::Medium);
    QList<QLabel*> texts;
    for (const OruStarter& prompt : prompts) {
        auto* capsule = new ChipCapsule;
        auto* row = new QHBoxLayout(capsule);
        row->setContentsMargins(10, 5, 10, 5);
        texts.append(starterLabel(prompt.label, font, accent));
        row->addWidget(texts.last());
        auto* chip = new PemmoButton([send, prompt] { if (send) send(prompt); }, capsule);
        chip->setText(prompt.label);
        setPlainToolTip(chip, prompt.message);
        chip->setEnabled(!disabled);
        flow->addWidget(chip);
        chips_.append(chip);
    }
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, [this, texts] {
        const ThemePalette& now = ThemePalette::current();
        const QColor ink = Color::themeAccent(now.primaryHex, now.secondaryHex).resolve(ViewEnvironment::of(this));
        for (QLabel* text : texts) starterSetInk(text, ink);
    });
}

int OruFollowUpChips::heightForWidth(int width) const { return layout()->heightForWidth(width); }

} // namespace pemmo
