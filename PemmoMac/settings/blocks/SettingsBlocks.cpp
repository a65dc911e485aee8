#include "settings/blocks/SettingsBlocks.h"

#include <QAccessible>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace SettingsColors {

AdaptiveColor cardSurface() {
    const HueSaturation hs = tintHue(ThemePalette::current().primaryHex);
    return AdaptiveColor(QColor(Qt::white), Color::fromHex(hexFromHSL(hs.hue, 0.17 * hs.saturation, 0.12)));
}

const AdaptiveColor& hairlineSoft() {
    static const AdaptiveColor color = Color::ink().opacity(0.06);
    return color;
}

AdaptiveColor windowBackground() {
    const quint32 primary = ThemePalette::current().primaryHex;
    const HueSaturation hs = tintHue(primary);
    return AdaptiveColor(Color::fromHex(mixHex(0xF4F4F1, primary, 0.025)), Color::fromHex(hexFromHSL(hs.hue, 0.2 * hs.saturation, 0.08)));
}

} // namespace SettingsColors

namespace SettingsText {

void setColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QLabel* label(const QString& text, qreal size, FontWeight weight, Tone tone, QWidget* context) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(readingFont(context, size, weight));
    const ViewEnvironment& environment = ViewEnvironment::of(context);
    setColor(label, tone == Tone::primary ? Color::textPrimary().resolve(environment) : Color::labelSecondary().resolve(environment));
    return label;
}

} // namespace SettingsText

namespace {

// A rounded rectangle filled with a colour of the environment, behind the widget's children.
class SettingsRoundedFill : public QWidget {
public:
    SettingsRoundedFill(std::function<AdaptiveColor()> fill, qreal radius, QWidget* parent = nullptr)
        : QWidget(parent), fill_(std::move(fill)), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius_, radius_);
        painter.fillPath(path, fill_().resolve(this));
    }

private:
    std::function<AdaptiveColor()> fill_;
    qreal radius_;
};

// One option of a choice's segments.
class SettingsSegmentButton final : public QAbstractButton {
public:
    SettingsSegmentButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(readingFont(this, 13, FontWeight::Medium));
        return {metrics.horizontalAdvance(text()) + 20, metrics.height() + 14};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ViewEnvironment& environment = ViewEnvironment::of(this);
        if (isChecked()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 7, 7);
            painter.fillPath(path, SettingsColors::cardSurface().resolve(environment));
        }
        painter.setFont(readingFont(this, 13, isChecked() ? FontWeight::Medium : FontWeight::Regular));
        painter.setPen(isChecked() ? Color::textPrimary().resolve(environment) : Color::labelSecondary().resolve(environment));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
    void nextCheckState() override {}
};

// The disclosure header of a details section.
class SettingsDetailsHeader final : public QAbstractButton {
public:
    SettingsDetailsHeader(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(readingFont(this, 12, FontWeight::Regular));
        return {metrics.horizontalAdvance(text()) + 18, metrics.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = Color::labelSecondary().resolve(this);
        const qreal h = height();
        Symbols::paint(painter, QRectF(0, (h - 10) / 2, 10, 10), isChecked() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                       FontWeight::Semibold, color);
        painter.setFont(readingFont(this, 12, FontWeight::Regular));
        painter.setPen(color);
        painter.drawText(rect().adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

QLabel* rowTitle(const QString& title, QWidget* context) {
    QLabel* label = SettingsText::label(title, 13, FontWeight::Regular, SettingsText::Tone::primary, context);
    // The control carries the name for assistive technology.
    KitAccessibility::setName(label, QString());
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// ---- SettingsCard

SettingsCard::SettingsCard(const std::optional<QString>& title, QWidget* parent) : QWidget(parent), id_(title.value_or(QString())) {
    setObjectName(QStringLiteral("SettingsCard"));
    setProperty("settingsId", id_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (title) {
        title_ = SettingsText::label(*title, 12, FontWeight::Medium, SettingsText::Tone::secondary, this);
        title_->setContentsMargins(16, 0, 0, 0);
        KitAccessibility::setRole(title_, QAccessible::Heading);
        layout->addWidget(title_);
    }
    box_ = new SettingsRoundedFill([] { return SettingsColors::cardSurface(); }, 12, this);
    content_ = new QVBoxLayout(box_);
    content_->setContentsMargins(16, 16, 16, 16);
    content_->setSpacing(12);
    layout->addWidget(box_);
}

void SettingsCard::addWidget(QWidget* widget) {
    content_->addWidget(widget);
}

void SettingsCard::addLayout(QHBoxLayout* layout) {
    content_->addLayout(layout);
}

// ---- SettingsDetails

SettingsDetails::SettingsDetails(const QString& title, QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    header_ = new SettingsDetailsHeader(title, this);
    KitAccessibility::setName(header_, title);
    layout->addWidget(header_, 0, Qt::AlignLeft);
    content_->setParent(this);
    layout->addWidget(content_);
    content_->setVisible(false);
    connect(header_, &QAbstractButton::clicked, this, [this] { setExpanded(!expanded_); });
}

void SettingsDetails::setExpanded(bool expanded) {
    expanded_ = expanded;
    header_->setChecked(expanded);
    content_->setVisible(expanded);
}

// ---- SettingsRow

SettingsRow::SettingsRow(const QString& title, bool stacked, QWidget* control, QWidget* parent) : QWidget(parent) {
    title_ = rowTitle(title, this);
    if (stacked) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(title_);
        layout->addWidget(control);
    } else {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(title_, 1);
        layout->addSpacing(8);
        layout->addWidget(control, 0, Qt::AlignVCenter);
    }
}

// ---- SettingsValueRow

SettingsValueRow::SettingsValueRow(const QString& title, const QString& value, bool muted, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QLabel* titleLabel = rowTitle(title, this);
    layout->addWidget(titleLabel, 0, Qt::AlignTop);
    layout->addStretch(1);
    layout->addSpacing(8);
    value_ = SettingsText::label(value, 13, FontWeight::Regular, muted ? SettingsText::Tone::secondary : SettingsText::Tone::primary, this);
    value_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(value_, 0, Qt::AlignTop);
    KitAccessibility::setName(this, title + QStringLiteral(", ") + value);
}

// ---- SettingsSwitch

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A switch that cannot be changed now (locked, or a save pending) reads as such.
    if (!isEnabled()) painter.setOpacity(0.45);
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor fill = isChecked() ? Color::themeAccent().resolve(environment) : Color::ink().opacity(0.16).resolve(environment);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(Kit::capsule(track));
    const qreal d = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

// ---- SettingsToggle

SettingsToggle::SettingsToggle(const QString& title, Binding<bool> isOn, QWidget* parent) : QWidget(parent), isOn_(std::move(isOn)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    title_ = rowTitle(title, this);
    layout->addWidget(title_, 1);
    layout->addSpacing(8);
    switch_ = new SettingsSwitch(this);
    KitAccessibility::setName(switch_, title);
    layout->addWidget(switch_, 0, Qt::AlignVCenter);
    refresh();
    // Every way the switch moves applies the setting: a click, Space, and a reader's toggle
    // action (which toggles without a click); refresh() moves it silently.
    connect(switch_, &QAbstractButton::toggled, this, [this](bool checked) {
        isOn_.set(checked);
        refresh();
    });
}

bool SettingsToggle::isOn() const {
    return switch_->isChecked();
}

void SettingsToggle::refresh() {
    const bool on = isOn_.get();
    if (switch_->isChecked() == on) return;
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(on);
    switch_->update();
}

void SettingsToggle::setTitle(const QString& title) {
    if (title_->text() == title) return;
    title_->setText(title);
    switch_->setAccessibleName(title);
}

QString SettingsToggle::title() const {
    return title_->text();
}

// ---- SettingsNote

SettingsNote::SettingsNote(const QString& text, const std::optional<QString>& symbol, const std::optional<AdaptiveColor>& tint,
                           QWidget* parent)
    : QWidget(parent), symbol_(symbol) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    const QColor color = tint ? tint->resolve(environment) : Color::labelSecondary().resolve(environment);
    if (symbol) {
        auto* icon = new SymbolIcon(*symbol, 12, FontWeight::Regular, this);
        icon->setForeground(color);
        layout->addWidget(icon, 0, Qt::AlignTop);
    }
    text_ = SettingsText::label(text, 12, FontWeight::Regular, SettingsText::Tone::secondary, this);
    SettingsText::setColor(text_, color);
    layout->addWidget(text_, 1);
}

QString SettingsNote::text() const {
    return text_->text();
}

void SettingsNote::setText(const QString& text) {
    text_->setText(text);
}

// ---- SettingsChoice

SettingsChoiceBase::SettingsChoiceBase(const QString& title, bool showsTitle, QWidget* parent) : QWidget(parent), title_(title) {
    KitAccessibility::setName(this, title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (showsTitle) {
        titleLabel_ = rowTitle(title, this);
        layout->addWidget(titleLabel_);
    }
}

void SettingsChoiceBase::build(const QStringList& labels) {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    track_ = new SettingsRoundedFill([] { return AdaptiveColor(SettingsColors::hairlineSoft()); }, 10, this);
    auto* row = new QHBoxLayout(track_);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(3);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new SettingsSegmentButton(labels.at(i), track_);
        KitAccessibility::setName(segment, labels.at(i));
        KitAccessibility::setRole(segment, QAccessible::RadioButton);
        connect(segment, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        row->addWidget(segment);
        segments_.push_back(segment);
    }
    // Ignored: the segments never set the choice's minimum width, so a narrow page gets the menu.
    track_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(track_, 0, Qt::AlignLeft);

    menu_ = new QComboBox(this);
    menu_->addItems(labels);
    KitAccessibility::setName(menu_, title_);
    menu_->setFont(readingFont(this, 13, FontWeight::Regular));
    menu_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(menu_, 0, Qt::AlignLeft);
    connect(menu_, &QComboBox::activated, this, [this](int index) { choose(index); });
    // Narrower than its segments, the choice still fits as a menu.
    setMinimumWidth(0);
    refresh();
    updateForm();
}

QStringList SettingsChoiceBase::labels() const {
    QStringList out;
    for (QAbstractButton* segment : segments_) out << segment->text();
    return out;
}

int SettingsChoiceBase::segmentsWidth() const {
    int width = 6 + 3 * std::max(0, int(segments_.size()) - 1);
    for (QAbstractButton* segment : segments_) width += segment->sizeHint().width();
    return width;
}

bool SettingsChoiceBase::showsSegments() const {
    return track_ && !track_->isHidden();
}

void SettingsChoiceBase::refresh() {
    const int selected = selectedIndex();
    for (int i = 0; i < int(segments_.size()); ++i) {
        segments_[size_t(i)]->setChecked(i == selected);
        KitAccessibility::setSelected(segments_[size_t(i)], i == selected);
        segments_[size_t(i)]->update();
    }
    if (menu_ && menu_->currentIndex() != selected) menu_->setCurrentIndex(selected);
}

void SettingsChoiceBase::updateForm() {
    if (!track_) return;
    const bool fits = width() >= segmentsWidth() || width() == 0;
    track_->setVisible(fits);
    menu_->setVisible(!fits);
}

void SettingsChoiceBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateForm();
}

} // namespace pemmo
