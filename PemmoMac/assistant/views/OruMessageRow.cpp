#include "assistant/views/OruMessageRow.h"

#include "foundation/Formatting.h"

#include <QClipboard>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "assistant/OruAttachmentChip.h"
#include "assistant/OruThread.h"
#include "assistant/views/OruActionCard.h"
#include "assistant/views/OruMarkdownView.h"
#include "assistant/views/OruPacer.h"
#include "assistant/views/OruPersonaChip.h"
#include "assistant/views/OruTraceChips.h"
#include "foundation/L10n.h"
#include "platform/Async.h"
#include "ui/HUDCardAction.h"
#include "ui/KitAccessibility.h"
#include "ui/OruReveal.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SignalIcon.h"
#include "ui/SymbolIcon.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {

// Widgets replaced on a change may hold the button whose click caused it: they go once the event
// is over.
void rowDiscard(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

QColor rowInk(const QWidget* w, qreal normal, qreal contrast) {
    return Color::ink().opacity(ViewEnvironment::of(w).increaseContrast() ? contrast : normal).resolve(w);
}

AdaptiveColor rowMutedInk(const QWidget* w) {
    return Color::ink().opacity(ViewEnvironment::of(w).increaseContrast() ? 0.9 : 0.76);
}

void setRowInk(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QLabel* rowText(const QString& text, const QFont& font, const QColor& color, bool wrap) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setRowInk(label, color);
    label->setWordWrap(wrap);
    return label;
}

// The text of the user's bubble: as wide as its longest line, on one line while the row has the
// room, wrapping only where it has not. (A wrapping label's own size hint is a narrow block of
// about the text's square, which would wrap a short question onto several lines in a wide row.)
class BubbleText final : public QLabel {
public:
    explicit BubbleText(const QString& text) : QLabel(text) {}

    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        int widest = 0;
        for (const QString& line : text().split(u'\n')) widest = std::max(widest, fontMetrics().horizontalAdvance(line));
        const int width = widest + m.left() + m.right() + 2 * margin() + 1;
        return {width, heightForWidth(width)};
    }
};

// The user's bubble: rounded 18 except the bottom-right corner (6).
class RowBubble final : public QWidget {
public:
    RowBubble() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        const qreal big = 18, small = 6;
        QPainterPath path;
        path.moveTo(r.left() + big, r.top());
        path.lineTo(r.right() - big, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + big);
        path.lineTo(r.right(), r.bottom() - small);
        path.quadTo(r.right(), r.bottom(), r.right() - small, r.bottom());
        path.lineTo(r.left() + big, r.bottom());
        path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - big);
        path.lineTo(r.left(), r.top() + big);
        path.quadTo(r.left(), r.top(), r.left() + big, r.top());
        p.fillPath(path, OruMessageRow::bubbleColor(ViewEnvironment::of(this).isDark()));
    }
};

// A text with a leading symbol, wrapping.
QWidget* rowSymbolLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& color,
                        QLabel** labelOut) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto* icon = new SymbolIcon(symbol, QFontInfo(font).pixelSize(), FontWeight::Regular);
    icon->setForeground(color);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* label = rowText(text, font, color, true);
    row->addWidget(label, 1);
    if (labelOut) *labelOut = label;
    return w;
}

} // namespace

OruMessageRow::OruMessageRow(OruThread* thread, OruMessage message, qreal size, OruThreadActions actions, qreal gutter,
                             QWidget* parent)
    : QWidget(parent), thread_(thread), message_(std::move(message)), size_(size), actions_(std::move(actions)),
      gutter_(gutter) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    copyReset_.setSingleShot(true);
    copyReset_.setInterval(kCopiedMs);
    connect(&copyReset_, &QTimer::timeout, this, [this] {
        copied_ = false;
        refreshFooter(false);
        updateHoverCopy();
    });
    if (message_.isUser()) buildUser();
    else buildAssistant();
    if (thread_) connect(thread_, &OruThread::changed, this, &OruMessageRow::sync);
    // The row's texts, symbols and cards take inks resolved when they are made: a switch of
    // appearance or contrast picks them again.
    styledLook_ = ViewEnvironment::of(this).inkLook();
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &OruMessageRow::restyle);
}

void OruMessageRow::restyle() {
    const int look = ViewEnvironment::of(this).inkLook();
    if (look == styledLook_) return;
    styledLook_ = look;
    if (message_.isUser()) {
        if (bubbleText_) setRowInk(bubbleText_, Color::textPrimary().resolve(this));
        if (userTime_) setRowInk(userTime_, rowInk(this, 0.65, 0.82));
        return;
    }
    const ThemePalette& palette = ThemePalette::current();
    mark_->setForeground(Color::themeAccent(palette.primaryHex, palette.secondaryHex).resolve(this));
    headerKey_.reset();
    // A notice's symbol and text are built with its ink: build the body again.
    if (noticeMode_.value_or(false)) noticeMode_.reset();
    refresh();
    refreshAfter(true);
    refreshFooter(true);
}

int OruMessageRow::derivedSize(qreal size, qreal minus, int floor) {
    return std::max(int(std::round(size - minus)), floor);
}

QColor OruMessageRow::bubbleColor(bool dark) {
    const QColor primary = Color::fromHex(ThemePalette::current().primaryHex);
    return dark ? Color::blend(0x182233, primary, 0.15) : Color::blend(0xEFF1EC, primary, 0.09);
}

QString OruMessageRow::thinkingText(int seconds) {
    return L10n::format(L10n::string(QStringLiteral("Thought for %lld s")),
                        {QLocale(L10n::language()).toString(seconds)});
}

QString OruMessageRow::timeText(const QDateTime& timestamp) {
    // Hours and minutes only, whatever the locale's short time holds.
    return formatShortTime(timestamp);
}

bool OruMessageRow::isLastMessage() const {
    return thread_ && !thread_->messages().empty() && thread_->messages().back().id == message_.id;
}

bool OruMessageRow::canRetry() const {
    return thread_ && thread_->canRetry(message_.id);
}

void OruMessageRow::sync() {
    if (!thread_) return;
    for (const OruMessage& m : thread_->messages()) {
        if (m.id != message_.id) continue;
        if (!(m == message_)) {
            message_ = m;
            if (!message_.isUser()) refresh();
        } else if (!message_.isUser()) {
            refreshFooter(false); // the last message or the retry state may have changed
            updateHoverCopy();
        }
        return;
    }
    if (!message_.isUser()) {
        refreshFooter(false);
        updateHoverCopy();
    }
}

void OruMessageRow::buildUser() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(3);
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    line->addSpacing(int(std::round(3.5 * size_)));
    line->addStretch(1);
    auto* bubble = new RowBubble;
    auto* content = new QVBoxLayout(bubble);
    content->setContentsMargins(14, 9, 14, 9);
    content->setSpacing(8);
    for (const OruAttachment& attachment : message_.attachments)
        content->addWidget(new OruAttachmentChip(attachment), 0, Qt::AlignLeft);
    if (!message_.text.isEmpty()) {
        bubbleText_ = new BubbleText(message_.text);
        bubbleText_->setTextFormat(Qt::PlainText);
        bubbleText_->setFont(readingFont(this, size_, FontWeight::Medium));
        setRowInk(bubbleText_, Color::textPrimary().resolve(this));
        bubbleText_->setWordWrap(true);
        bubbleText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        content->addWidget(bubbleText_);
    }
    line->addWidget(bubble, 0, Qt::AlignBottom);
    outer->addLayout(line);
    auto* time = rowText(timeText(message_.timestamp),
                         readingFont(this, derivedSize(size_, 3, 11), FontWeight::Regular), rowInk(this, 0.65, 0.82),
                         false);
    time->setObjectName(QStringLiteral("timeStamp"));
    userTime_ = time;
    outer->addWidget(time, 0, Qt::AlignRight);
    KitAccessibility::setName(this, L10n::string(QStringLiteral("You")));
    QStringList value{message_.text};
    for (const OruAttachment& attachment : message_.attachments) value.append(attachment.name);
    KitAccessibility::setDescription(this, value.join(QStringLiteral(", ")));
}

void OruMessageRow::buildAssistant() {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 26, 0);
    outer->setSpacing(int(std::round(gutter_)));
    auto* markHolder = new QWidget;
    auto* markLayout = new QVBoxLayout(markHolder);
    markLayout->setContentsMargins(0, int(std::round(0.2 * size_)), 0, 0);
    mark_ = new SignalIcon(16, message_.streaming, true, OruActivityForm::write);
    const ThemePalette& palette = ThemePalette::current();
    mark_->setForeground(Color::themeAccent(palette.primaryHex, palette.secondaryHex).resolve(this));
    markLayout->addWidget(mark_);
    markLayout->addStretch(1);
    outer->addWidget(markHolder, 0, Qt::AlignTop);

    column_ = new QWidget;
    column_->setMaximumWidth(int(std::round(40 * size_)));
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(int(std::round(0.55 * size_)));
    outer->addWidget(column_, 1, Qt::AlignTop);

    hoverCopy_ = new HUDCardAction(QStringLiteral("doc.on.doc"), L10n::string(QStringLiteral("Copy")),
                                   rowMutedInk(this), [this] { copyText(); }, this);
    KitAccessibility::setName(this, L10n::string(QStringLiteral("Oru")));
    refresh();
    // A message that arrived a moment ago comes in with the reveal; an older one shows at once.
    const bool isNew = message_.timestamp.isValid()
        && message_.timestamp.msecsTo(QDateTime::currentDateTimeUtc()) < 2000;
    OruReveal::apply(column_, isNew);
}

void OruMessageRow::refresh() {
    mark_->setActive(message_.streaming);
    refreshHeader();
    const bool noticeMode = message_.notice.has_value();
    if (noticeMode_ != noticeMode) {
        noticeMode_ = noticeMode;
        rebuildBody();
    }
    if (noticeMode) {
        markdown_->setText(message_.text);
        markdown_->setVisible(!message_.text.isEmpty());
        const bool stopped = *message_.notice == L10n::string(QStringLiteral("Stopped"));
        if (notice_) {
            notice_->setText(*message_.notice);
            QPalette palette = notice_->palette();
            palette.setColor(QPalette::WindowText,
                             stopped ? rowInk(this, 0.76, 0.9) : Color::warning().resolve(this));
            notice_->setPalette(palette);
        }
        setDone(!message_.streaming);
    } else {
        paced_->setText(message_.text, message_.streaming);
    }
    refreshAfter(false);
    refreshFooter(false);
    updateHoverCopy();
}

void OruMessageRow::refreshHeader() {
    const OruPersona persona = message_.persona.value_or(OruPersona::general);
    const HeaderKey key{int(persona.value()), message_.personaInferred, message_.streaming, message_.thinkingSeconds};
    if (headerKey_ == key) return;
    headerKey_ = key;
    if (header_) {
        columnLayout_->removeWidget(header_);
        rowDiscard(header_);
        header_ = nullptr;
    }
    const bool thinking = !message_.streaming && message_.thinkingSeconds && *message_.thinkingSeconds >= 1;
    if (persona == OruPersona::general && !thinking) return;
    header_ = new QWidget;
    header_->setObjectName(QStringLiteral("header"));
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (!(persona == OruPersona::general))
        row->addWidget(new OruPersonaChip(persona, message_.personaInferred, size_, message_.streaming));
    if (thinking) {
        auto* text = rowText(thinkingText(*message_.thinkingSeconds),
                             readingFont(this, derivedSize(size_, 2, 11), FontWeight::Regular),
                             rowInk(this, 0.65, 0.82), false);
        text->setObjectName(QStringLiteral("thinking"));
        row->addWidget(text);
    }
    row->addStretch(1);
    columnLayout_->insertWidget(0, header_);
}

void OruMessageRow::rebuildBody() {
    if (paced_) paced_->setContent({}); // it no longer feeds this row
    if (body_) {
        columnLayout_->removeWidget(body_);
        rowDiscard(body_); // with the markdown, the paced text, the after-answer section and the footer
    }
    markdown_ = nullptr;
    paced_ = nullptr;
    notice_ = nullptr;
    after_ = nullptr;
    footer_ = nullptr;
    afterKey_.reset();
    footerKey_.reset();
    done_ = false;
    OruMarkdownStyle style{size_, Color::textPrimary(), Color::ink(), Color::themeAccent(), rowMutedInk(this)};
    if (message_.notice) {
        body_ = new QWidget;
        bodyLayout_ = new QVBoxLayout(body_);
        bodyLayout_->setContentsMargins(0, 0, 0, 0);
        bodyLayout_->setSpacing(int(std::round(0.55 * size_)));
        markdown_ = new OruMarkdownView(style);
        bodyLayout_->addWidget(markdown_);
        const bool stopped = *message_.notice == L10n::string(QStringLiteral("Stopped"));
        const QFont font = stopped ? readingFont(this, derivedSize(size_, 2, 11), FontWeight::Regular)
                                   : readingFont(this, derivedSize(size_, 1, 12), FontWeight::Regular);
        const QColor color = stopped ? rowInk(this, 0.76, 0.9) : Color::warning().resolve(this);
        QWidget* label = rowSymbolLabel(stopped ? QStringLiteral("stop.circle") : QStringLiteral("exclamationmark.circle"),
                                        *message_.notice, font, color, &notice_);
        notice_->setObjectName(QStringLiteral("notice"));
        bodyLayout_->addWidget(label);
    } else {
        paced_ = new OruPacedText(0.55 * size_);
        body_ = paced_;
        bodyLayout_ = paced_->stack();
        markdown_ = new OruMarkdownView(style);
        bodyLayout_->addWidget(markdown_);
        paced_->setContent([this](const QString& visible, std::optional<int> ink, bool done) {
            markdown_->setText(visible, ink);
            setDone(done);
        });
    }
    columnLayout_->addWidget(body_);
}

void OruMessageRow::setDone(bool done) {
    if (done_ == done && (after_ || !done)) return;
    done_ = done;
    refreshAfter(true);
    refreshFooter(true);
}

bool OruMessageRow::footerShown() const {
    return done_ && isLastMessage() && (!message_.text.isEmpty() || canRetry());
}

void OruMessageRow::refreshAfter(bool force) {
    std::vector<QUuid> ids;
    for (const OruClientAction& action : message_.actions) ids.push_back(action.id);
    const AfterKey key{message_.trace, ids, message_.unsaved, message_.notice.has_value(), message_.timestamp};
    if (!force && afterKey_ == key && (after_ != nullptr) == done_) return;
    afterKey_ = key;
    if (after_) {
        bodyLayout_->removeWidget(after_);
        rowDiscard(after_);
        after_ = nullptr;
    }
    if (!done_) return;
    after_ = makeAfter();
    placeAfterAndFooter();
}

QWidget* OruMessageRow::makeAfter() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("afterAnswer"));
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(std::round(0.55 * size_)));
    if (!message_.trace.empty()) column->addWidget(new OruTraceChips(message_.trace, size_));
    for (const OruClientAction& action : message_.actions)
        column->addWidget(new OruActionCard(thread_, message_.id, action, size_, actions_));
    if (message_.unsaved) {
        auto* warning = rowText(L10n::string(QStringLiteral("This reply wasn't saved to your history.")),
                                readingFont(this, derivedSize(size_, 1, 12), FontWeight::Medium),
                                Color::warning().resolve(this), true);
        warning->setObjectName(QStringLiteral("unsaved"));
        column->addWidget(warning);
    }
    if (!message_.notice) {
        auto* time = rowText(timeText(message_.timestamp),
                             readingFont(this, derivedSize(size_, 3, 11), FontWeight::Regular),
                             rowInk(this, 0.65, 0.82), false);
        time->setObjectName(QStringLiteral("timeStamp"));
        column->addWidget(time);
    }
    return w;
}

void OruMessageRow::refreshFooter(bool force) {
    if (message_.isUser()) return;
    const FooterKey key{footerShown(), message_.text.isEmpty(), canRetry(), copied_};
    if (!force && footerKey_ == key) return;
    footerKey_ = key;
    if (footer_) {
        bodyLayout_->removeWidget(footer_);
        rowDiscard(footer_);
        footer_ = nullptr;
    }
    if (!footerShown()) return;
    footer_ = makeFooter();
    placeAfterAndFooter();
}

QWidget* OruMessageRow::makeFooter() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("footer"));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    PemmoSoftButtonStyle style;
    style.compact = true;
    style.tint = rowMutedInk(this);
    auto button = [&](const QString& symbol, const QString& title, std::function<void()> action) {
        auto* label = new QWidget;
        auto* line = new QHBoxLayout(label);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        auto* icon = new SymbolIcon(symbol, derivedSize(size_, 3, 11), FontWeight::Medium);
        icon->setForeground(rowInk(this, 0.76, 0.9));
        line->addWidget(icon);
        line->addWidget(rowText(title, readingFont(this, derivedSize(size_, 2, 11), FontWeight::Medium),
                                rowInk(this, 0.76, 0.9), false));
        auto* b = new PemmoButton(std::move(action), label);
        KitAccessibility::setName(b, title);
        b->setButtonStyle(style);
        return b;
    };
    if (!message_.text.isEmpty())
        row->addWidget(copied_ ? button(QStringLiteral("checkmark"), L10n::string(QStringLiteral("Copied")),
                                        [this] { copyText(); })
                               : button(QStringLiteral("doc.on.doc"), L10n::string(QStringLiteral("Copy")),
                                        [this] { copyText(); }));
    if (canRetry())
        row->addWidget(button(QStringLiteral("arrow.clockwise"), L10n::string(QStringLiteral("Retry")), [this] {
            if (!thread_) return;
            if (auto task = thread_->retry(message_.id)) spawn(thread_.data(), std::move(*task), "retry answer");
        }));
    row->addStretch(1);
    return w;
}

void OruMessageRow::placeAfterAndFooter() {
    // The after-answer section, then the footer, at the end of the body.
    for (QWidget* w : {after_, footer_}) {
        if (!w) continue;
        bodyLayout_->removeWidget(w);
        bodyLayout_->addWidget(w);
    }
}

PemmoButton* OruMessageRow::footerButton(const QString& title) const {
    if (!footer_) return nullptr;
    for (PemmoButton* b : footer_->findChildren<PemmoButton*>())
        if (b->accessibleName() == title) return b;
    return nullptr;
}

void OruMessageRow::copyText() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear(QClipboard::Clipboard);
        clipboard->setText(message_.text, QClipboard::Clipboard);
    }
    copied_ = true;
    copyReset_.start(); // a copy within the wait restarts it
    refreshFooter(false);
    updateHoverCopy();
}

void OruMessageRow::updateHoverCopy() {
    if (!hoverCopy_) return;
    const bool present = !isLastMessage() && !message_.streaming && !message_.text.isEmpty();
    hoverCopy_->setVisible(present);
    hoverCopy_->setSymbol(copied_ ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    hoverCopy_->setHelp(L10n::string(copied_ ? QStringLiteral("Copied") : QStringLiteral("Copy")));
    hoverCopy_->setContentOpacity(hoverCopyOpacity());
    hoverCopy_->move(width() - hoverCopy_->width(), 0);
    hoverCopy_->raise();
}

void OruMessageRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hover_ = true;
    updateHoverCopy();
}

void OruMessageRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hover_ = false;
    updateHoverCopy();
}

void OruMessageRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (hoverCopy_) hoverCopy_->move(width() - hoverCopy_->width(), 0);
}

} // namespace pemmo
