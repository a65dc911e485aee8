#include "companion/views/CompanionSectionParts.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "companion/WorkspaceCompanion.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "ui/IconButton.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

// The accent-tinted rounded plate behind a notice.
class NoticePlate final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        QColor fill = Color::fromHex(ThemePalette::current().primaryHex);
        fill.setAlphaF(0.10);
        painter.fillPath(shape, fill);
    }
};

} // namespace

QWidget* makeCompanionStatus(WorkspaceCompanion& service, const QStringList& keys, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("companionStatus"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (const QString& key : keys) {
        if (service.busy().contains(key)) {
            auto* icon = new SymbolIcon(QStringLiteral("sparkles"), 14, FontWeight::Regular, box);
            icon->setForeground(Color::themeAccent().resolve(box));
            icon->setAccessibleName(L10n::string(QStringLiteral("Oru is thinking…")));
            layout->addWidget(icon, 0, Qt::AlignLeft);
            break;
        }
    }
    for (const QString& key : keys) {
        const auto it = service.errors().constFind(key);
        if (it == service.errors().constEnd()) continue;
        layout->addWidget(makeSymbolLabel(QStringLiteral("exclamationmark.circle"), *it, 12, FontWeight::Regular,
                                          Color::warning(), box, true));
    }
    box->setVisible(layout->count() > 0);
    return box;
}

QWidget* makeCompanionNotice(const QString& text, const QString& symbol, std::function<void()> undo,
                             std::function<void()> dismiss, QWidget* parent) {
    auto* plate = new NoticePlate(parent);
    plate->setObjectName(QStringLiteral("companionNotice"));
    auto* row = new QHBoxLayout(plate);
    row->setContentsMargins(10, 4, 4, 4);
    row->setSpacing(8);
    auto* icon = new SymbolIcon(symbol, 12, FontWeight::Medium, plate);
    icon->setForeground(Color::themeAccent().resolve(plate));
    row->addWidget(icon);
    auto* label = new SectionText(text, 12, FontWeight::Medium, Color::labelPrimary(), plate);
    label->setObjectName(QStringLiteral("noticeText"));
    row->addWidget(label, 1);
    if (undo) {
        auto* button = new PemmoButton(std::move(undo), L10n::string(QStringLiteral("Undo")), plate);
        button->setObjectName(QStringLiteral("noticeUndo"));
        row->addWidget(button);
    }
    if (dismiss) {
        auto* close = new IconButton(QStringLiteral("xmark"), mutedInk(plate), std::nullopt, 28,
                                     L10n::string(QStringLiteral("Dismiss")), std::move(dismiss), plate);
        close->setObjectName(QStringLiteral("noticeDismiss"));
        row->addWidget(close);
    }
    return plate;
}

QWidget* makeFocusEndCard(const DayService::FocusSession& session, std::function<void()> again,
                          std::function<void()> dismiss, QWidget* parent) {
    auto* plate = new NoticePlate(parent);
    plate->setObjectName(QStringLiteral("focusEndCard"));
    auto* row = new QHBoxLayout(plate);
    row->setContentsMargins(10, 6, 4, 6);
    row->setSpacing(8);
    auto* icon = new SymbolIcon(QStringLiteral("checkmark.seal"), 14, FontWeight::Medium, plate);
    icon->setForeground(Color::themeAccent().resolve(plate));
    row->addWidget(icon);
    const qint64 minutes = std::max<qint64>(1, session.startedAt.secsTo(session.endsAt) / 60);
    const QString text = L10n::format(L10n::string(QStringLiteral("%lld minutes of focus. Nice.")), {QString::number(minutes)});
    row->addWidget(new SectionText(session.title ? *session.title + QStringLiteral(" · ") + text : text, 12,
                                   FontWeight::Medium, Color::labelPrimary(), plate),
                   1);
    auto* go = new PemmoButton(std::move(again), L10n::string(QStringLiteral("Go again")), plate);
    go->setObjectName(QStringLiteral("focusAgain"));
    row->addWidget(go);
    auto* close = new IconButton(QStringLiteral("xmark"), mutedInk(plate), std::nullopt, 28,
                                 L10n::string(QStringLiteral("Dismiss")), std::move(dismiss), plate);
    close->setObjectName(QStringLiteral("focusDismiss"));
    row->addWidget(close);
    return plate;
}

void copyPlainText(const QString& text) {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

bool openInBrowser(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https")) return false;
    return QDesktopServices::openUrl(url);
}

SectionText::SectionText(const QString& text, qreal size, FontWeight weight, AdaptiveColor color, QWidget* parent)
    : QLabel(text, parent), size_(size), weight_(weight), color_(std::move(color)) {
    setTextFormat(Qt::PlainText);
    apply();
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { apply(); });
}

void SectionText::setColor(AdaptiveColor color) {
    color_ = std::move(color);
    apply();
}

void SectionText::setHeading(bool heading) {
    heading_ = heading;
    if (heading) setText(text().toUpper());
    apply();
}

void SectionText::apply() {
    QFont font = readingFont(this, size_, weight_);
    if (heading_) font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    setFont(font);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color_.resolve(this));
    setPalette(p);
}

QWidget* makeSymbolLabel(const QString& symbol, const QString& text, qreal size, FontWeight weight, AdaptiveColor color,
                         QWidget* parent, bool wrap) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto* icon = new SymbolIcon(symbol, size, weight, box);
    icon->setForeground(color.resolve(box));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new SectionText(text, size, weight, color, box);
    label->setObjectName(QStringLiteral("symbolLabelText"));
    label->setWordWrap(wrap);
    row->addWidget(label, 1);
    return box;
}

AdaptiveColor mutedInk(const QWidget* widget) {
    return Color::ink().opacity(ViewEnvironment::of(widget).increaseContrast() ? 0.9 : 0.76);
}

} // namespace pemmo
