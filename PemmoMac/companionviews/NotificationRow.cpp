#include "companionviews/NotificationRow.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "companionviews/CompanionSectionParts.h"
#include "ui/KitAccessibility.h"
#include "ui/PlainToolTip.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "ui/KitDrawing.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"
#include "ui/LiteralText.h"
#include "ui/InkText.h"

namespace pemmo {

namespace {

// One icon per colour for every row's "…" button.
QIcon ellipsisIcon(const QColor& color) {
    static QHash<QRgb, QIcon> icons;
    const auto it = icons.constFind(color.rgba());
    if (it != icons.constEnd()) return *it;
    const QIcon icon(QPixmap::fromImage(Symbols::image(QStringLiteral("ellipsis"), 14, FontWeight::Regular, color, 2)));
    icons.insert(color.rgba(), icon);
    return icon;
}

} // namespace

// The row's large button: dot, title line and detail on a faint primary plate.
class NotificationRowMain final : public QWidget {
public:
    explicit NotificationRowMain(NotificationRow* row) : QWidget(row), row_(row) {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setMinimumHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ViewEnvironment& environment = ViewEnvironment::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        QColor fill = Color::fromHex(ThemePalette::current().primaryHex);
        fill.setAlphaF(0.04 + 0.03 * row_->hoverAmount_);
        painter.fillPath(plate, fill);
        if (environment.increaseContrast()) {
            painter.setPen(QPen(Color::tintedPanel(environment).resolve(environment), 1));
            painter.drawPath(plate);
        }
        // The dot keeps its place on a read row, so titles line up.
        if (row_->unread_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Color::themeAccent().resolve(environment));
            const QMargins m = contentsMargins();
            painter.drawEllipse(QRectF(m.left(), m.top() + 5, 8, 8));
        }
    }
    void enterEvent(QEnterEvent* event) override {
        row_->setHover(true);
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        row_->setHover(false);
        QWidget::leaveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && row_->actions_.open)
            row_->actions_.open();
        QWidget::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
            row_->actions_.open) {
            row_->actions_.open();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    NotificationRow* row_;
};

NotificationRow::NotificationRow(QString title, QString detail, bool unread, std::optional<QDateTime> createdAt,
                                 Actions actions, std::function<QDateTime()> now, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), detailText_(std::move(detail)), unread_(unread),
      createdAt_(std::move(createdAt)), actions_(std::move(actions)), now_(std::move(now)) {
    if (!now_) now_ = [] { return QDateTime::currentDateTimeUtc(); };
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);

    auto* main = new NotificationRowMain(this);
    main_ = main;
    main->setObjectName(QStringLiteral("notificationMain"));
    const bool compact = ViewEnvironment::of(this).readingDensity() == ReadingDensity::Compact;
    const int vertical = compact ? 5 : 9;
    main->setContentsMargins(10, vertical, 10, vertical);
    auto* content = new QHBoxLayout(main);
    content->setContentsMargins(10, vertical, 10, vertical);
    content->setSpacing(8);
    content->addSpacing(16); // the dot (8) and its gap, painted by the plate
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    auto* titleLabel = new SectionText(title_, 13, unread_ ? FontWeight::Semibold : FontWeight::Regular,
                                       Color::labelPrimary(), main);
    titleLabel->setObjectName(QStringLiteral("notificationTitle"));
    titleLabel->setWordWrap(true);
    titleLine->addWidget(titleLabel, 1, Qt::AlignTop);
    if (createdAt_) {
        time_ = new SectionText(relativeTime(), 11, FontWeight::Regular, Color::labelSecondary(), main);
        time_->setObjectName(QStringLiteral("notificationTime"));
        time_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        titleLine->addWidget(time_, 0, Qt::AlignTop);
    }
    text->addLayout(titleLine);
    if (!detailText_.isEmpty()) {
        detail_ = new SectionText(detailText_, 12, FontWeight::Regular, Color::labelSecondary(), main);
        detail_->setObjectName(QStringLiteral("notificationDetail"));
        detail_->setWordWrap(true);
        // Two whole lines at most, the second ending in an ellipsis.
        inktext::keepToLines(detail_, detailText_, 2);
        text->addWidget(detail_);
    }
    content->addLayout(text, 1);
    setPlainToolTip(main, detailText_.isEmpty() ? title_ : detailText_);
    KitAccessibility::setRole(main, QAccessible::Button);
    // A reader's press opens the notification, as a click or Return does.
    KitAccessibility::setPressHandler(main, [this] {
        if (actions_.open) actions_.open();
    });
    KitAccessibility::setName(main, accessibilityLabel());
    KitAccessibility::setDescription(main, unread_ ? L10n::string(QStringLiteral("Unread")) : QString());
    main->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(main, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = makeMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(main_->mapToGlobal(pos));
    });
    outer->addWidget(main, 1);

    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName(QStringLiteral("notificationMenu"));
    menuButton_->setAutoRaise(true);
    menuButton_->setFixedSize(28, 32);
    menuButton_->setIcon(ellipsisIcon(Color::labelSecondary().resolve(this)));
    menuButton_->setIconSize(QSize(14, 14));
    menuButton_->setToolTip(L10n::string(QStringLiteral("Notification actions")));
    KitAccessibility::setName(menuButton_, L10n::format(L10n::string(QStringLiteral("Actions for %@")), {title_}));
    // The menu is made when asked for: an inbox builds hundreds of rows and opens few menus.
    connect(menuButton_, &QToolButton::clicked, this, [this] {
        QMenu* menu = makeMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
    });
    auto* menuColumn = new QVBoxLayout;
    menuColumn->setContentsMargins(0, 7, 0, 0);
    menuColumn->addWidget(menuButton_);
    menuColumn->addStretch(1);
    outer->addLayout(menuColumn);
    // The main content's margins live on the inner layout only.
    main->setContentsMargins(10, vertical, 10, vertical);
    content->setContentsMargins(0, 0, 0, 0);
}

QStringList NotificationRow::menuItems(bool reply, bool markRead) {
    QStringList items{QStringLiteral("Open in Pemmo")};
    if (reply) items << QStringLiteral("Reply");
    if (markRead) items << QStringLiteral("Mark read");
    items << QStringLiteral("Snooze 1 hour") << QStringLiteral("Snooze until tomorrow morning") << QString()
          << QStringLiteral("Copy link") << QStringLiteral("Open in browser");
    return items;
}

QMenu* NotificationRow::makeMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    const Actions& a = actions_;
    const std::vector<std::pair<QString, Action>> entries{
        {QStringLiteral("Open in Pemmo"), a.open},
        {QStringLiteral("Reply"), a.reply},
        {QStringLiteral("Mark read"), a.markRead},
        {QStringLiteral("Snooze 1 hour"), a.snooze},
        {QStringLiteral("Snooze until tomorrow morning"), a.snoozeUntilTomorrow},
        {QString(), {}},
        {QStringLiteral("Copy link"), a.copyLink},
        {QStringLiteral("Open in browser"), a.openInBrowser},
    };
    for (const auto& [key, action] : entries) {
        if (key.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        if (!action && (key == u"Reply" || key == u"Mark read")) continue;
        QAction* item = menu->addAction(literalText(L10n::string(key)));
        item->setData(key);
        if (action) QObject::connect(item, &QAction::triggered, menu, [action] { action(); });
    }
    return menu;
}

bool NotificationRow::trigger(const QString& text) {
    QMenu* menu = makeMenu();
    bool found = false;
    for (QAction* action : menu->actions()) {
        if (action->data().toString() == text) {
            action->trigger();
            found = true;
            break;
        }
    }
    delete menu;
    return found;
}

QString NotificationRow::relativeTime() const {
    return createdAt_ ? formatRelativeTime(*createdAt_, now_()) : QString();
}

QString NotificationRow::accessibilityLabel() const {
    QStringList parts{title_};
    if (!detailText_.isEmpty()) parts << detailText_;
    if (createdAt_) parts << relativeTime();
    return parts.join(QStringLiteral(", "));
}

QStringList NotificationRow::accessibilityActions() const {
    QStringList names{L10n::string(QStringLiteral("Snooze 1 hour"))};
    if (actions_.reply) names << L10n::string(QStringLiteral("Reply"));
    if (actions_.markRead) names << L10n::string(QStringLiteral("Mark read"));
    return names;
}

void NotificationRow::setHover(bool hover) {
    if (hover_ == hover) return;
    hover_ = hover;
    const double target = hover ? 1 : 0;
    if (ViewEnvironment::of(this).reduceMotion()) {
        hoverAmount_ = target;
        main_->update();
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(hoverAmount_);
    animation->setEndValue(target);
    animation->setDuration(Animation::quick().durationMs);
    animation->setEasingCurve(Animation::quick().easing);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hoverAmount_ = value.toDouble();
        main_->update();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace pemmo
