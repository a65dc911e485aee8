#include "commandbar/QuickResultList.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include "commandbar/QuickCompanionBarRules.h"
#include "foundation/L10n.h"
#include "ui/KitAccessibility.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

// A result row reads as a list item: named by its title, described by its subtitle, selected
// while it is the highlighted row, and pressed like a click (hint rows offer no press).
class ResultRowAccessible final : public QAccessibleWidget {
public:
    explicit ResultRowAccessible(QuickResultRow* row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const auto* row = static_cast<const QuickResultRow*>(widget());
        state.selectable = row->isEnabled();
        state.selected = row->emphasized();
        return state;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description)
            return static_cast<const QuickResultRow*>(widget())->row().subtitle.value_or(QString());
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return widget()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        auto* row = static_cast<QuickResultRow*>(widget());
        if (name == pressAction() && row->isEnabled() && row->onClick) row->onClick();
    }
};

// Section headers ("sectionHeader" labels) read as headings, result rows as above.
void installResultAccessibility() {
    static const bool installed = [] {
        // Asked about every object, other libraries' too (some with no type information to cast
        // with), once per class up its hierarchy: only the class name is looked at before the cast.
        QAccessible::installFactory([](const QString& className, QObject* object) -> QAccessibleInterface* {
            if (className == QLatin1String(QuickResultRow::staticMetaObject.className()))
                return new ResultRowAccessible(static_cast<QuickResultRow*>(object));
            if (className != QLatin1String("QLabel")) return nullptr;
            auto* label = static_cast<QLabel*>(object);
            if (label->objectName() == QLatin1String("sectionHeader")) return new QAccessibleWidget(label, QAccessible::Heading);
            return nullptr;
        });
        return true;
    }();
    (void)installed;
}

} // namespace

namespace {

QColor resultInk(const QWidget* w, qreal opacity, qreal contrastOpacity) {
    const ViewEnvironment& env = ViewEnvironment::of(w);
    QColor c = Color::ink().resolve(env);
    c.setAlphaF(c.alphaF() * (env.increaseContrast() ? contrastOpacity : opacity));
    return c;
}

QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

constexpr int kRowHeight = 40; // 30 tile + 2 × 5 padding

} // namespace

QuickResultList::QuickResultList(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("quickResultList"));
    installResultAccessibility();
    KitAccessibility::setRole(this, QAccessible::List);
    KitAccessibility::setName(this, L10n::string(QStringLiteral("Results")));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(6, 8, 6, 8);
    column_->setSpacing(2);
    column_->addStretch(1);
    setWidget(content_);
    content_->setAutoFillBackground(false); // setWidget turns it on: the plate shows through
    // The section headers keep their ink in their palette: a new appearance recolours them.
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, [this] {
        for (QWidget* header : std::as_const(headerWidgets_)) {
            QPalette p = header->palette();
            p.setColor(QPalette::WindowText, resultInk(this, 0.65, 0.82));
            header->setPalette(p);
        }
    });
}

QuickResultList::~QuickResultList() = default;

bool QuickResultList::setRows(const QList<PaletteRow>& rows) {
    bool same = rows.size() == rows_.size();
    for (qsizetype i = 0; same && i < rows.size(); ++i)
        same = rows[i] == rows_[i] && rows[i].kind == rows_[i].kind && rows[i].symbol == rows_[i].symbol &&
               rows[i].fill == rows_[i].fill;
    if (same) {
        rows_ = rows;
        return false;
    }
    rows_ = rows;
    for (QWidget* w : headerWidgets_) delete w;
    for (QWidget* w : rowWidgets_) delete w;
    headerWidgets_.clear();
    rowWidgets_.clear();
    QString previous;
    int at = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const QString title = quickbar::sectionTitle(rows[i].kind);
        if (i == 0 || title != previous) {
            // Named before its text is set: setting the text can already make its accessible
            // interface, which must be the heading's.
            auto* header = new QLabel;
            header->setObjectName(QStringLiteral("sectionHeader"));
            header->setText(title.toUpper());
            header->setTextFormat(Qt::PlainText);
            QFont font = readingFont(this, 11, FontWeight::Semibold);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
            header->setFont(font);
            QPalette p = header->palette();
            p.setColor(QPalette::WindowText, resultInk(this, 0.65, 0.82));
            header->setPalette(p);
            header->setContentsMargins(12, i == 0 ? 2 : 8, 12, 2);
            KitAccessibility::setName(header, title);
            column_->insertWidget(at++, header);
            headerWidgets_ << header;
        }
        previous = title;
        auto* row = new QuickResultRow(rows[i], i, content_);
        const PaletteRow value = rows[i];
        row->onClick = [this, value] {
            if (onChoose) onChoose(value);
        };
        row->onEnter = [this, i] {
            if (onHover) onHover(i);
        };
        row->setEmphasized(quickbar::rowEmphasized(i, highlighted_, value.kind));
        column_->insertWidget(at++, row);
        rowWidgets_ << row;
    }
    // A widget added to a shown parent stays hidden until a posted show, and a layout leaves hidden
    // widgets out: shown now, the rows count in the height measured right after.
    for (QWidget* w : std::as_const(headerWidgets_)) w->show();
    for (QWidget* w : std::as_const(rowWidgets_)) w->show();
    content_->adjustSize();
    updateGeometry();
    return true;
}

void QuickResultList::setHighlighted(int index) {
    highlighted_ = index;
    for (QuickResultRow* row : rowWidgets_)
        row->setEmphasized(quickbar::rowEmphasized(row->index(), index, row->row().kind));
}

void QuickResultList::reveal(int index) {
    if (index < 0 || index >= rowWidgets_.size()) return;
    content_->adjustSize();
    ensureWidgetVisible(rowWidgets_[index], 0, 0);
}

qreal QuickResultList::contentHeight() const {
    if (rows_.isEmpty()) return 0;
    return column_->sizeHint().height();
}

QStringList QuickResultList::headers() const {
    QStringList titles;
    for (QWidget* w : headerWidgets_) titles << w->accessibleName();
    return titles;
}

QSize QuickResultList::sizeHint() const {
    return QSize(QScrollArea::sizeHint().width(), int(std::ceil(quickbar::resultListHeight(contentHeight()))));
}

QuickResultRow::QuickResultRow(const PaletteRow& row, int index, QWidget* parent)
    : QWidget(parent), row_(row), index_(index) {
    setObjectName(QStringLiteral("row:") + row.id);
    setAttribute(Qt::WA_Hover);
    setEnabled(row.kind != PaletteRow::Kind::Hint);
    KitAccessibility::setName(this, row.title);
    setFocusPolicy(Qt::NoFocus);
    setCursor(row.kind == PaletteRow::Kind::Hint ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void QuickResultRow::setEmphasized(bool emphasized) {
    if (emphasized_ == emphasized) return;
    emphasized_ = emphasized;
    // Screen readers hear the highlighted row as the selected one. The desktop's bridge passes a
    // selection event on (as the row's "selected" state changing); a bare state change it drops.
    if (isVisible()) {
        QAccessibleEvent event(this, emphasized ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

QSize QuickResultRow::sizeHint() const {
    return QSize(200, kRowHeight);
}

void QuickResultRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()) && onClick)
        onClick();
}

void QuickResultRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (onEnter) onEnter();
}

void QuickResultRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hint = row_.kind == PaletteRow::Kind::Hint;
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const QColor accent = Color::themeAccent().resolve(env);
    QColor tint;
    switch (quickbar::rowTint(row_.kind)) {
    case quickbar::RowTint::secondary: tint = resultInk(this, 0.65, 0.82); break;
    case quickbar::RowTint::info: tint = Color::info().resolve(env); break;
    case quickbar::RowTint::accent: tint = accent; break;
    }
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (emphasized_) {
        p.setPen(QPen(withAlpha(accent, 0.28), 1));
        p.setBrush(withAlpha(accent, 0.10));
        p.drawRoundedRect(bounds, 12, 12);
    }
    // Icon tile.
    const QRectF tile(8, (height() - 30) / 2.0, 30, 30);
    if (!hint) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Color::ink().resolve(env), 0.06));
        p.drawRoundedRect(tile, 8, 8);
    }
    const qreal dpr = devicePixelRatioF();
    const QImage icon = Symbols::image(row_.symbol, 14, FontWeight::Medium, tint, dpr);
    p.drawImage(QRectF(tile.center().x() - 7, tile.center().y() - 7, 14, 14), icon);

    // Key cap on the right.
    qreal right = width() - 8;
    if (emphasized_) {
        const QFont capFont = readingFont(this, 11, FontWeight::Medium);
        const QString cap = QStringLiteral("⏎");
        const qreal w = QFontMetricsF(capFont).horizontalAdvance(cap) + 12;
        const qreal h = QFontMetricsF(capFont).height() + 6;
        const QRectF capRect(right - w, (height() - h) / 2.0, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Color::ink().resolve(env), 0.08));
        p.drawRoundedRect(capRect, 5, 5);
        p.setFont(capFont);
        p.setPen(resultInk(this, 0.65, 0.82));
        p.drawText(capRect, Qt::AlignCenter, cap);
        right = capRect.left() - 8;
    }
    // Texts.
    const qreal left = tile.right() + 8;
    const qreal textWidth = std::max<qreal>(0, right - left);
    const QFont titleFont = readingFont(this, 14, hint ? FontWeight::Regular : FontWeight::Medium);
    const bool subtitle = row_.subtitle && !row_.subtitle->isEmpty() && row_.kind != PaletteRow::Kind::Ask;
    const QFont subFont = readingFont(this, 12, FontWeight::Regular);
    const qreal titleH = QFontMetricsF(titleFont).height();
    const qreal subH = subtitle ? QFontMetricsF(subFont).height() + 2 : 0;
    qreal y = (height() - titleH - subH) / 2.0;
    p.setFont(titleFont);
    p.setPen(hint ? resultInk(this, 0.76, 0.90) : Color::textPrimary().resolve(env));
    p.drawText(QRectF(left, y, textWidth, titleH), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(row_.title, Qt::ElideRight, textWidth));
    if (subtitle) {
        y += titleH + 2;
        p.setFont(subFont);
        p.setPen(resultInk(this, 0.65, 0.82));
        p.drawText(QRectF(left, y, textWidth, subH - 2), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(subFont).elidedText(*row_.subtitle, Qt::ElideRight, textWidth));
    }
}

} // namespace pemmo
