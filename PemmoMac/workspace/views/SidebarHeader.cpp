#include "workspace/views/SidebarHeader.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "foundation/L10n.h"
#include "shell/HotKeys.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoMark.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"
#include "workspace/WorkspaceNavigation.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace {

qreal headerDensityPadding(const QWidget* widget) {
    return ViewEnvironment::of(widget).readingDensity() == ReadingDensity::Compact ? 5 : 9;
}

void headerRepaintOnEnvironment(QWidget* widget) {
    QObject::connect(&ViewEnvironment::of(widget), &ViewEnvironment::changed, widget, [widget] {
        widget->updateGeometry();
        widget->update();
    });
}

} // namespace

// ---- Brand header.

SidebarBrandHeader::SidebarBrandHeader(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new PemmoMark(20, std::nullopt, this), 0, Qt::AlignVCenter);
    // The product's name is not translated.
    auto* name = new QLabel(QStringLiteral("Pemmo"), this);
    name->setTextFormat(Qt::PlainText);
    auto applyFont = [this, name] {
        name->setFont(readingFont(this, 17, FontWeight::Semibold));
        QPalette palette = name->palette();
        palette.setColor(QPalette::WindowText, Color::textPrimary().resolve(this));
        name->setPalette(palette);
    };
    applyFont();
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, applyFont);
    row->addWidget(name, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

// ---- Search field.

SidebarSearchField::SidebarSearchField(WorkspaceNavigation& navigation, QWidget* parent)
    : QAbstractButton(parent), navigation_(navigation) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    KitAccessibility::setName(this, L10n::string(QStringLiteral("Search or ask Oru")));
    connect(this, &QAbstractButton::clicked, this, [this] { navigation_.runCommand(); });
    headerRepaintOnEnvironment(this);
}

QString SidebarSearchField::shortcutLabel() const {
    return CompanionShortcut::currentLabel(navigation_.defaults());
}

qreal SidebarSearchField::verticalPadding() const {
    return headerDensityPadding(this);
}

QSize SidebarSearchField::sizeHint() const {
    const QFontMetricsF metrics(readingFont(this, 12, FontWeight::Regular));
    return QSize(204, int(std::ceil(std::max<qreal>(30, metrics.height() + 2 * verticalPadding()))));
}

void SidebarSearchField::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovering_ = true;
    update();
}

void SidebarSearchField::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovering_ = false;
    update();
}

void SidebarSearchField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const QColor primary = Color::textPrimary().resolve(env);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(shape, Kit::withOpacity(primary, hovering_ ? 0.085 : 0.05));
    QPainterPath edge;
    edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.strokePath(edge, QPen(Kit::withOpacity(primary, 0.08), 1));

    const QColor secondary = Color::labelSecondary().resolve(env);
    const qreal centre = height() / 2.0;
    qreal x = 9;
    Symbols::paint(p, QRectF(x, centre - 5.5, 11, 11), QStringLiteral("magnifyingglass"), FontWeight::Medium, secondary);
    x += 11 + 7;
    const QString label = shortcutLabel();
    const QFont shortcutFont = readingFont(this, 10, FontWeight::Medium);
    const qreal shortcutWidth = label.isEmpty() ? 0 : QFontMetricsF(shortcutFont).horizontalAdvance(label);
    const qreal textRoom = std::max<qreal>(0, width() - 9 - x - (label.isEmpty() ? 0 : shortcutWidth + 4 + 7));
    const QFont textFont = readingFont(this, 12, FontWeight::Regular);
    p.setFont(textFont);
    p.setPen(secondary);
    p.drawText(QRectF(x, 0, textRoom, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(textFont).elidedText(L10n::string(QStringLiteral("Search or ask Oru")), Qt::ElideRight, textRoom));
    if (!label.isEmpty()) {
        p.setFont(shortcutFont);
        p.setPen(Kit::withOpacity(secondary, 0.7));
        p.drawText(QRectF(width() - 9 - shortcutWidth, 0, shortcutWidth, height()), Qt::AlignRight | Qt::AlignVCenter, label);
    }
}

// ---- Return to Meet.

ReturnToMeetButton::ReturnToMeetButton(WorkspaceNavigation& navigation, QWidget* parent)
    : QAbstractButton(parent), navigation_(navigation) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(L10n::string(QStringLiteral("Return to Meet")));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (navigation_.returnToMeet) navigation_.returnToMeet();
        else navigation_.runOpen(QStringLiteral("/chat"));
    });
    headerRepaintOnEnvironment(this);
}

QSize ReturnToMeetButton::sizeHint() const {
    const QFontMetricsF metrics(readingFont(this, 12, FontWeight::Medium));
    return QSize(204, int(std::ceil(metrics.height() + 20)));
}

void ReturnToMeetButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const ThemePalette& palette = ThemePalette::current();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(shape, Kit::withOpacity(Color::fromHex(palette.primaryHex), 0.14));
    QColor accent = Color::themeAccent(palette.primaryHex, palette.secondaryHex).resolve(env);
    // On its own tint in light, the accent alone is too faint to read: a shade deeper.
    if (!env.isDark()) accent = Kit::mix(accent, Qt::black, 0.2);
    const QFont font = readingFont(this, 12, FontWeight::Medium);
    const QFontMetricsF metrics(font);
    const qreal icon = 13;
    const qreal textWidth = metrics.horizontalAdvance(text());
    const qreal total = icon + 6 + textWidth;
    const qreal left = std::max<qreal>(8, (width() - total) / 2);
    Symbols::paint(p, QRectF(left, (height() - icon) / 2, icon, icon), QStringLiteral("video.fill"), FontWeight::Medium, accent);
    p.setFont(font);
    p.setPen(accent);
    p.drawText(QRectF(left + icon + 6, 0, width() - left - icon - 6, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- Account menu.

SidebarAccountMenu::SidebarAccountMenu(WorkspaceNavigation& navigation, QWidget* parent)
    : QAbstractButton(parent), navigation_(navigation) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(L10n::string(QStringLiteral("Account, workspace and settings")));
    connect(this, &QAbstractButton::clicked, this, [this] {
        QMenu* menu = buildMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(QPoint(0, 0)) - QPoint(0, menu->sizeHint().height()));
    });
    connect(&navigation_, &WorkspaceNavigation::changed, this, [this] {
        KitAccessibility::setName(this, workspaceLine() + QStringLiteral(", ") + navigation_.accountName());
        updateGeometry();
        update();
    });
    KitAccessibility::setName(this, workspaceLine() + QStringLiteral(", ") + navigation_.accountName());
    headerRepaintOnEnvironment(this);
}

QString SidebarAccountMenu::workspaceLine() const {
    return navigation_.workspaceName().isEmpty() ? L10n::string(QStringLiteral("Workspace")) : navigation_.workspaceName();
}

QMenu* SidebarAccountMenu::buildMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* account = menu->addAction(literalText(navigation_.accountName()));
    account->setEnabled(false);
    menu->addSeparator();
    QPointer<WorkspaceNavigation> navigation(&navigation_);
    menu->addAction(literalText(L10n::string(QStringLiteral("Settings for this computer…"))), [navigation] {
        if (navigation) navigation->runSettings();
    });
    menu->addAction(literalText(L10n::string(QStringLiteral("Account & workspace…"))), [navigation] {
        if (navigation) navigation->runOpen(QStringLiteral("/settings"));
    });
    // The page shown when the item is chosen, not when the menu opened.
    menu->addAction(literalText(L10n::string(QStringLiteral("Open this page in a new window"))), [navigation] {
        if (navigation) navigation->runOpenInNewWindow(navigation->currentLinkPath());
    });
    return menu;
}

qreal SidebarAccountMenu::verticalPadding() const {
    return headerDensityPadding(this);
}

QRectF SidebarAccountMenu::workspaceRect(qreal width) const {
    const qreal left = 22 + 8;
    const qreal available = std::max<qreal>(1, width - left);
    const QFontMetricsF metrics(readingFont(this, 12, FontWeight::Medium));
    const QRectF wrapped = metrics.boundingRect(QRectF(0, 0, available, 1e6), Qt::TextWordWrap, workspaceLine());
    return QRectF(left, 0, available, std::ceil(std::min(wrapped.height(), 2 * metrics.lineSpacing())));
}

int SidebarAccountMenu::heightForWidth(int width) const {
    const QFontMetricsF account(readingFont(this, 11, FontWeight::Regular));
    const qreal column = workspaceRect(width).height() + 2 + account.height();
    return int(std::ceil(std::max<qreal>(22, column) + 2 * verticalPadding()));
}

QSize SidebarAccountMenu::sizeHint() const {
    return QSize(204, heightForWidth(204));
}

void SidebarAccountMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const QColor accent = Color::themeAccent().resolve(env);
    Symbols::paint(p, QRectF(0, (height() - 22) / 2.0, 22, 22), QStringLiteral("building.2.crop.circle"), FontWeight::Regular,
                   accent);
    QRectF workspace = workspaceRect(width());
    const QFont accountFont = readingFont(this, 11, FontWeight::Regular);
    const QFontMetricsF accountMetrics(accountFont);
    const qreal column = workspace.height() + 2 + accountMetrics.height();
    workspace.moveTop((height() - column) / 2);
    p.setFont(readingFont(this, 12, FontWeight::Medium));
    p.setPen(Color::textPrimary().resolve(env));
    p.save();
    p.setClipRect(workspace.adjusted(0, 0, 0, 1));
    p.drawText(workspace, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, workspaceLine());
    p.restore();
    p.setFont(accountFont);
    p.setPen(Color::labelSecondary().resolve(env));
    const QRectF accountLine(workspace.left(), workspace.bottom() + 2, workspace.width(), accountMetrics.height());
    p.drawText(accountLine, Qt::AlignLeft | Qt::AlignVCenter,
               accountMetrics.elidedText(navigation_.accountName(), Qt::ElideRight, accountLine.width()));
}

} // namespace pemmo
