#include "workspace/views/WorkspaceDownloadShelf.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/L10n.h"
#include "platform/FileManager.h"
#include "ui/CompanionCard.h"
#include "ui/IconButton.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/ViewEnvironment.h"
#include "workspace/WorkspaceDownloadHandoff.h"
#include "workspace/WorkspaceDownloads.h"

namespace pemmo {

namespace {

constexpr qreal kSymbolSize = 16;
constexpr qreal kRowSpacing = 10;
constexpr qreal kLineSpacing = 4;
constexpr qreal kBarHeight = 4;

// The row's text column: as tall as its name and status need at the width the row's layout gives
// it beside the buttons (the row paints the text into it).
class DownloadShelfText final : public QWidget {
public:
    explicit DownloadShelfText(const DownloadShelfRow& row) : QWidget(const_cast<DownloadShelfRow*>(&row)), row_(row) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return static_cast<int>(std::ceil(std::max<qreal>({row_.textHeight(width), kSymbolSize, 24})));
    }
    QSize sizeHint() const override {
        const int width = static_cast<int>(DownloadShelfRow::kTextWidth);
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {40, 0}; }

private:
    const DownloadShelfRow& row_;
};

const WorkspaceDownloads::Entry* findEntry(const WorkspaceDownloads& downloads, const QUuid& id) {
    for (const auto& entry : downloads.entries()) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

} // namespace

// ---- The shelf ---------------------------------------------------------------------------------

WorkspaceDownloadShelf::WorkspaceDownloadShelf(WorkspaceDownloads& downloads, QWidget* parent)
    : QWidget(parent), downloads_(downloads), column_(new QVBoxLayout(this)), progressTimer_(new QTimer(this)) {
    // Room for the shadow around the card, then the card's padding.
    const QMargins shadow(12, 8, 12, 16);
    column_->setContentsMargins(shadow + QMargins(kPadding, kPadding, kPadding, kPadding));
    column_->setSpacing(static_cast<int>(kRowSpacing));
    progressTimer_->setInterval(kProgressInterval);
    connect(progressTimer_, &QTimer::timeout, this, &WorkspaceDownloadShelf::refreshProgress);
    connect(&downloads_, &WorkspaceDownloads::changed, this, &WorkspaceDownloadShelf::rebuild);
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
    rebuild();
}

void WorkspaceDownloadShelf::rebuild() {
    const auto entries = downloads_.shelfEntries();
    // Rows are keyed by id: a row whose entry stays is kept (and refreshed), the rest replaced.
    QList<DownloadShelfRow*> kept;
    for (DownloadShelfRow* row : std::as_const(rows_)) {
        const bool stays = std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.id == row->id(); });
        if (stays) {
            kept.append(row);
        } else {
            column_->removeWidget(row);
            row->hide();
            row->deleteLater();
        }
    }
    rows_.clear();
    bool running = false;
    for (const auto& entry : entries) {
        auto found = std::find_if(kept.begin(), kept.end(), [&](DownloadShelfRow* row) { return row->id() == entry.id; });
        DownloadShelfRow* row = found != kept.end() ? *found : new DownloadShelfRow(downloads_, entry.id, this);
        column_->removeWidget(row);
        column_->addWidget(row);
        row->refresh();
        row->show();
        rows_.append(row);
        running = running || entry.isRunning();
    }
    if (running) {
        if (!progressTimer_->isActive()) progressTimer_->start();
    } else {
        progressTimer_->stop();
    }
    setVisible(!rows_.isEmpty());
    updateGeometry();
    adjustSize();
    update();
}

void WorkspaceDownloadShelf::refreshProgress() {
    for (DownloadShelfRow* row : std::as_const(rows_)) row->refresh();
}

void WorkspaceDownloadShelf::paintEvent(QPaintEvent*) {
    if (rows_.isEmpty()) return;
    const ViewEnvironment& env = ViewEnvironment::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).marginsRemoved(kCardMargins);
    QPainterPath shape;
    shape.addRoundedRect(card, kCornerRadius, kCornerRadius);
    Kit::paintShadow(p, shape, QColor(0, 0, 0, static_cast<int>(0.12 * 255)), 12, QPointF(0, 4));
    p.fillPath(shape, companionCardFill(env));
    // The border inside the edge, 1 point wide.
    QPainterPath border;
    border.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
    QPen pen(Color::tintedPanel(env).resolve(env), 1);
    pen.setMiterLimit(10);
    p.strokePath(border, pen);
}

// ---- A row -------------------------------------------------------------------------------------

DownloadShelfRow::DownloadShelfRow(WorkspaceDownloads& downloads, const QUuid& id, QWidget* parent)
    : QWidget(parent), downloads_(downloads), id_(id), textArea_(new DownloadShelfText(*this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(static_cast<int>(kSymbolSize + kRowSpacing), 0, 0, 0);
    row->setSpacing(static_cast<int>(kRowSpacing));
    row->addWidget(textArea_, 1);

    openButton_ = new PemmoButton([this] { open(); }, L10n::string(QStringLiteral("Open")), this);
    revealButton_ = new PemmoButton([this] { showInFileManager(); }, L10n::string(QStringLiteral("Show in Finder")), this);
    for (PemmoButton* button : {openButton_, revealButton_}) {
        button->setFont(readingFont(this, 12, FontWeight::Medium));
        // Whole words on the buttons; the file's name gives way instead.
        button->setFixedWidth(button->sizeHint().width() + 2);
        row->addWidget(button);
    }
    closeButton_ = new IconButton(QStringLiteral("xmark"), Color::labelSecondary(), std::nullopt, 24, QString(),
                                  [this] { close(); }, this);
    row->addWidget(closeButton_);
    refresh();
}

void DownloadShelfRow::refresh() {
    const WorkspaceDownloads::Entry* entry = findEntry(downloads_, id_);
    if (!entry) return;
    name_ = QFileInfo(entry->file).fileName();
    failed_ = entry->isFailed();
    saved_ = entry->isSaved();
    bar_.reset();
    status_.clear();
    if (entry->isRunning()) {
        symbol_ = QStringLiteral("arrow.down.circle");
        const DownloadProgress progress = entry->progress();
        if (progress.total <= 0) {
            status_ = L10n::string(QStringLiteral("Downloading…"));
        } else {
            bar_ = std::clamp(static_cast<double>(progress.completed) / static_cast<double>(progress.total), 0.0, 1.0);
        }
    } else if (failed_) {
        symbol_ = QStringLiteral("exclamationmark.circle");
        status_ = *entry->error;
    } else {
        symbol_ = QStringLiteral("checkmark.circle");
        status_ = WorkspaceDownloadHandoff::savedText(*entry);
    }
    openButton_->setVisible(saved_);
    revealButton_->setVisible(saved_);
    closeButton_->setToolTip(entry->isRunning() ? L10n::string(QStringLiteral("Cancel download"))
                                                : L10n::string(QStringLiteral("Dismiss")));
    textArea_->updateGeometry();
    updateGeometry();
    update();
}

QString DownloadShelfRow::symbol() const { return symbol_; }
QString DownloadShelfRow::name() const { return name_; }
QString DownloadShelfRow::statusText() const { return status_; }
std::optional<double> DownloadShelfRow::barFraction() const { return bar_; }
QString DownloadShelfRow::closeTooltip() const { return closeButton_->toolTip(); }

QStringList DownloadShelfRow::buttonTexts() const {
    QStringList texts;
    for (PemmoButton* button : {openButton_, revealButton_}) {
        if (!button->isHidden()) texts.append(button->text());
    }
    return texts;
}

void DownloadShelfRow::open() const {
    const auto* entry = findEntry(downloads_, id_);
    if (!entry) return;
    // A page may not hand the desktop something to run: such a file is only shown.
    if (isRunnableDownload(entry->file)) {
        showInFileManager();
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(entry->file));
}

void DownloadShelfRow::showInFileManager() const {
    const auto* entry = findEntry(downloads_, id_);
    if (!entry) return;
    const QString folder = QFileInfo(entry->file).absolutePath();
    pemmo::showInFileManager(entry->file, [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
}

void DownloadShelfRow::close() {
    // Removing the entry rebuilds the shelf, which lets this row go later: nothing after this
    // touches the row.
    const auto* entry = findEntry(downloads_, id_);
    if (!entry) return;
    const auto cancel = entry->cancel;
    const QUuid id = id_;
    WorkspaceDownloads& downloads = downloads_;
    if (cancel) cancel();
    downloads.remove(id);
}

QRectF DownloadShelfRow::textRect() const {
    return QRectF(textArea_->geometry());
}

qreal DownloadShelfRow::textHeight(qreal width) const {
    const QFontMetricsF nameMetrics(readingFont(this, 12, FontWeight::Medium));
    qreal height = nameMetrics.height() + kLineSpacing;
    if (bar_) return height + kBarHeight;
    const QFontMetricsF statusMetrics(readingFont(this, 11, FontWeight::Regular));
    const QRectF bound = statusMetrics.boundingRect(QRectF(0, 0, std::max<qreal>(width, 40), 1000), Qt::TextWordWrap, status_);
    return height + std::min(bound.height(), statusMetrics.lineSpacing() * 2);
}

void DownloadShelfRow::paintEvent(QPaintEvent*) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor symbolColor = failed_ ? Color::warning().resolve(env) : Color::themeAccent().resolve(env);
    Symbols::paint(p, QRectF(0, (height() - kSymbolSize) / 2, kSymbolSize, kSymbolSize), symbol_, FontWeight::Regular, symbolColor);

    const QRectF area = textRect();
    const qreal total = textHeight(area.width());
    qreal y = area.top() + std::max<qreal>(0, (area.height() - total) / 2);
    const QFont nameFont = readingFont(this, 12, FontWeight::Medium);
    const QFontMetricsF nameMetrics(nameFont);
    p.setFont(nameFont);
    p.setPen(Color::textPrimary().resolve(env));
    p.drawText(QPointF(area.left(), y + nameMetrics.ascent()), nameMetrics.elidedText(name_, Qt::ElideMiddle, area.width()));
    y += nameMetrics.height() + kLineSpacing;

    const QColor secondary = Color::labelSecondary().resolve(env);
    if (bar_) {
        const QRectF track(area.left(), y, area.width(), kBarHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(Kit::withOpacity(secondary, 0.25));
        p.drawRoundedRect(track, kBarHeight / 2, kBarHeight / 2);
        p.setBrush(Color::themeAccent().resolve(env));
        p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * *bar_, kBarHeight)), kBarHeight / 2, kBarHeight / 2);
        return;
    }
    const QFont statusFont = readingFont(this, 11, FontWeight::Regular);
    const QFontMetricsF statusMetrics(statusFont);
    p.setFont(statusFont);
    p.setPen(secondary);
    // At most two lines; the second is cut short with an ellipsis when the text runs on.
    const QRectF box(area.left(), y, area.width(), statusMetrics.lineSpacing() * 2);
    p.setClipRect(box);
    p.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, status_);
}

} // namespace pemmo
