#include "panel/HUDTranscriptView.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <chrono>

#include "foundation/Announcer.h"
#include "foundation/L10n.h"
#include "ui/KitAccessibility.h"
#include "ui/PlainToolTip.h"
#include "panel/HUDTranscriptRow.h"
#include "panel/PanelStyle.h"
#include "panel/ScrollViewTuner.h"
#include "platform/Clock.h"
#include "ui/FlowLayout.h"
#include "ui/FrameClock.h"
#include "ui/Glass.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

using namespace std::chrono_literals;
using transcript::Mode;

namespace {

QString tvText(const char* key) { return L10n::string(QString::fromUtf8(key)); }

QLabel* tvLabel(const QString& text, const QFont& font, const QColor& color) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setForegroundRole(QPalette::WindowText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void tvColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    if (palette.color(QPalette::WindowText) == color) return;
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Puts a new icon of `symbol` in place of `icon` (in its layout) unless it already shows it.
void tvSwapSymbol(SymbolIcon*& icon, const QString& symbol, qreal size, FontWeight weight) {
    if (icon->symbol() == symbol) return;
    auto* next = new SymbolIcon(symbol, size, weight);
    if (QWidget* parent = icon->parentWidget(); parent && parent->layout()) {
        delete parent->layout()->replaceWidget(icon, next);
    }
    delete icon;
    icon = next;
    icon->show();
}

QWidget* tvPadded(QWidget* content, QMargins margins) {
    auto* holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(margins);
    layout->addWidget(content);
    return holder;
}

// A speaker chip: a dot in the voice's colour and the name on a capsule, stronger while selected.
class TvChipFace final : public QWidget {
public:
    TvChipFace(const QString& name, QColor color, bool selected, QFont font)
        : name_(name), color_(color), selected_(selected), font_(font) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setMinimumHeight(28);
    }
    QSize sizeHint() const override {
        const QFontMetricsF fm(font_);
        return QSize(int(std::ceil(8 + 6 + 5 + fm.horizontalAdvance(name_) + 8)), std::max(28, int(fm.height() + 8)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ViewEnvironment& env = ViewEnvironment::of(this);
        const QFontMetricsF fm(font_);
        const qreal h = fm.height() + 8;
        const QRectF r(0, (height() - h) / 2, width(), h);
        const QPainterPath shape = Kit::capsule(r);
        p.fillPath(shape, selected_ ? Kit::withOpacity(color_, 0.28) : Kit::withOpacity(Color::ink().resolve(env), 0.07));
        Kit::strokeInside(p, r, selected_ ? Kit::withOpacity(color_, 0.6) : Kit::withOpacity(Color::ink().resolve(env), 0.1), 1, false);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawEllipse(QRectF(8, r.center().y() - 3, 6, 6));
        p.setFont(font_);
        p.setPen(selected_ ? Color::textPrimary().resolve(env) : PanelStyle::secondaryText(env));
        p.drawText(QRectF(19, r.top(), width() - 19, h), Qt::AlignVCenter | Qt::AlignLeft, name_);
    }

private:
    QString name_;
    QColor color_;
    bool selected_;
    QFont font_;
};

// The jump button's face: an arrow and the label on a capsule in the palette's primary colour.
class TvJumpFace final : public QWidget {
public:
    // The shadow's blur (8) around the capsule, less the margins the capsule already had, with
    // its 3-point drop below.
    static constexpr int kShadowSide = 6;
    static constexpr int kShadowTop = 5;
    static constexpr int kShadowBottom = 7;

    explicit TvJumpFace(QLabel* text) : text_(text) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(this);
        // Room around the capsule for its whole shadow: one cut off at the face's edges shows as
        // a faint box over the list.
        row->setContentsMargins(11 + kShadowSide, 6 + kShadowTop, 11 + kShadowSide, 6 + kShadowBottom);
        row->setSpacing(5);
        icon_ = new SymbolIcon(QStringLiteral("arrow.down"), 10, FontWeight::Semibold);
        row->addWidget(icon_, 0, Qt::AlignVCenter);
        row->addWidget(text_, 0, Qt::AlignVCenter);
    }
    void sync() {
        const QColor fill = PanelStyle::accent();
        // Readable on the primary colour by the 4.5 contrast rule.
        const QColor ink = readableOn(fill);
        icon_->setForeground(ink);
        tvColor(text_, ink);
        update();
    }
    static QColor readableOn(const QColor& fill) {
        auto lum = [](const QColor& c) {
            auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
        };
        auto contrast = [&](const QColor& a, const QColor& b) {
            const double la = lum(a), lb = lum(b);
            return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
        };
        for (const QColor& c : {QColor(Qt::white), QColor(0x0F, 0x17, 0x2A)})
            if (contrast(c, fill) >= 4.5) return c;
        return QColor(Qt::black);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(2 + kShadowSide, kShadowTop, -2 - kShadowSide, -4 - kShadowBottom);
        const QColor fill = PanelStyle::accent();
        Kit::paintShadow(p, Kit::capsule(r), QColor(0, 0, 0, int(255 * 0.35)), 8, QPointF(0, 3));
        p.fillPath(Kit::capsule(r), fill);
        Kit::strokeInside(p, r, Kit::withOpacity(Kit::mix(fill, QColor(Qt::black), 0.22), 0.55), 1, false);
    }

private:
    QLabel* text_;
    SymbolIcon* icon_ = nullptr;
};

} // namespace

HUDTranscriptView::HUDTranscriptView(Source source, HUDPrefs& prefs, Clock& clock, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), prefs_(prefs), clock_(clock) {
    setObjectName(QStringLiteral("hudTranscript"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Every ink of the header, the notes and the rows is resolved when the view refreshes: a
    // change of appearance refreshes it (the rows' looks carry the appearance they were inked in).
    connect(&ViewEnvironment::of(parent), &ViewEnvironment::changed, this, [this] { scheduleRefresh(); });
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    buildHeader();
    root->addWidget(headerHolder_);

    filterBar_ = new QWidget;
    filterBar_->setObjectName(QStringLiteral("transcriptFilterBar"));
    filterBar_->setAttribute(Qt::WA_TranslucentBackground);
    auto* flow = new FlowLayout(5, filterBar_);
    flow->setContentsMargins(18, 0, 18, 6);
    root->addWidget(filterBar_);

    statusText_ = tvLabel(QString(), QFont(), QColor());
    statusText_->setWordWrap(true);
    statusPlate_ = new GlassPlate(statusText_, 8, 6, std::nullopt, prefs_);
    statusRow_ = tvPadded(statusPlate_, QMargins(12, 0, 12, 6));
    root->addWidget(statusRow_);

    // The list, with the jump button over its bottom centre.
    listHost_ = new QWidget;
    listHost_->setAttribute(Qt::WA_TranslucentBackground);
    auto* grid = new QGridLayout(listHost_);
    grid->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("transcriptScroll"));
    // The lines' list, to a reader.
    KitAccessibility::setRole(scroll_, QAccessible::List);
    KitAccessibility::setName(scroll_, L10n::string(QStringLiteral("Transcript")));
    scroll_->setWidgetResizable(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new TranscriptListContent;
    truncatedNote_ = tvLabel(tvText("Earlier lines are in the full transcript in Pemmo."), QFont(), QColor());
    truncatedNote_->setWordWrap(true);
    truncatedNote_->setParent(content_);
    content_->setNote(truncatedNote_);
    scroll_->setWidget(content_);
    ScrollViewTuner::tune(scroll_);
    scroll_->viewport()->installEventFilter(this);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { measure(); });
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { measure(); });
    grid->addWidget(scroll_, 0, 0);
    jumpText_ = tvLabel(QString(), QFont(), QColor());
    auto* jumpFace = new TvJumpFace(jumpText_);
    jumpButton_ = new PemmoButton([this] { jumpToLatest(); }, jumpFace);
    jumpButton_->setObjectName(QStringLiteral("transcriptJump"));
    jumpButton_->setToolTip(tvText("Scroll to the newest line and follow the conversation again"));
    // The face's shadow room takes up what this margin gave below the capsule.
    jumpHolder_ = tvPadded(jumpButton_, QMargins(0, 0, 0, 10 - TvJumpFace::kShadowBottom));
    // Placed by hand over the list's bottom centre (placeJump) so that it can slide in from
    // below the list's bottom edge while it fades in.
    jumpHolder_->setParent(listHost_);
    jumpHolder_->hide();
    jumpAnimation_ = new QVariantAnimation(this);
    connect(jumpAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (jumpAnimation_->state() == QAbstractAnimation::Running) applyJumpShown(v.toDouble());
    });
    connect(jumpAnimation_, &QAbstractAnimation::finished, this,
            [this] { applyJumpShown(jumpAnimation_->endValue().toDouble()); });
    listHost_->installEventFilter(this);
    scroll_->installEventFilter(this);
    root->addWidget(listHost_, 1);

    scrollAnimation_ = new QVariantAnimation(this);
    connect(scrollAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) {
                // Setting the ends of a stopped animation reports a value too; only a running one scrolls.
                if (scrollAnimation_->state() == QAbstractAnimation::Running) scroll_->verticalScrollBar()->setValue(v.toInt());
            });

    // Lines were heard, but none from the selected speakers.
    filteredOut_ = new QWidget;
    filteredOut_->setAttribute(Qt::WA_TranslucentBackground);
    {
        auto* column = new QVBoxLayout(filteredOut_);
        column->setSpacing(8);
        column->addStretch(1);
        filteredOutText_ = tvLabel(tvText("No lines from the selected speakers yet."), QFont(), QColor());
        filteredOutText_->setWordWrap(true);
        filteredOutText_->setAlignment(Qt::AlignCenter);
        // The whole width, its lines centred: a wrapped label aligned in its cell gets one line.
        column->addWidget(filteredOutText_);
        auto* everyone = new PemmoButton([this] { showEveryone(); }, L10n::string(QStringLiteral("Show everyone")));
        PemmoSoftButtonStyle soft;
        soft.compact = true;
        everyone->setButtonStyle(soft);
        column->addWidget(everyone, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
    root->addWidget(filteredOut_, 1);

    // Nothing heard yet.
    empty_ = new QWidget;
    empty_->setAttribute(Qt::WA_TranslucentBackground);
    {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(28, 0, 28, 0);
        column->setSpacing(8);
        emptyIcon_ = new SymbolIcon(QStringLiteral("captions.bubble"), 22, FontWeight::Light);
        column->addWidget(emptyIcon_, 0, Qt::AlignHCenter);
        emptyText_ = tvLabel(QString(), QFont(), QColor());
        emptyText_->setWordWrap(true);
        emptyText_->setAlignment(Qt::AlignCenter);
        column->addWidget(emptyText_);
        auto* outer = new QVBoxLayout(empty_);
        outer->setContentsMargins(12, 0, 12, 12);
        outer->addStretch(1);
        outer->addWidget(new GlassPlate(body, 10, 12, std::nullopt, prefs_));
        outer->addStretch(1);
    }
    root->addWidget(empty_, 1);

    refresh();
}

HUDTranscriptView::~HUDTranscriptView() {
    highlightToken_.cancel();
    copiedToken_.cancel();
    if (namingPopup_) delete namingPopup_.data();
}

void HUDTranscriptView::buildHeader() {
    headerRow_ = new QWidget;
    headerRow_->setAttribute(Qt::WA_TranslucentBackground);
    headerRow_->setMinimumHeight(28);
    auto* row = new QHBoxLayout(headerRow_);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(8);
    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(5);
    headerIcon_ = new SymbolIcon(QStringLiteral("captions.bubble"), 12, FontWeight::Medium);
    headerTitle_ = tvLabel(QString(), QFont(), QColor());
    titleRow->addWidget(headerIcon_, 0, Qt::AlignVCenter);
    titleRow->addWidget(headerTitle_, 0, Qt::AlignVCenter);
    row->addWidget(title);
    row->addStretch(1);
    row->addSpacing(8);
    auto* copyFace = new QWidget;
    copyFace->setMinimumHeight(28);
    auto* copyRow = new QHBoxLayout(copyFace);
    copyRow->setContentsMargins(0, 0, 0, 0);
    copyRow->setSpacing(4);
    copyIcon_ = new SymbolIcon(QStringLiteral("doc.on.doc"), 11, FontWeight::Medium);
    copyText_ = tvLabel(QString(), QFont(), QColor());
    copyRow->addWidget(copyIcon_, 0, Qt::AlignVCenter);
    copyRow->addWidget(copyText_, 0, Qt::AlignVCenter);
    copyButton_ = new PemmoButton([this] { copyTranscript(); }, copyFace);
    copyButton_->setObjectName(QStringLiteral("transcriptCopyAll"));
    copyButton_->setToolTip(tvText("Copy every line with its speaker"));
    row->addWidget(copyButton_);
    headerPlate_ = new GlassPlate(headerRow_, 8, 0, std::nullopt, prefs_);
    headerHolder_ = new QWidget;
    headerHolder_->setAttribute(Qt::WA_TranslucentBackground);
    headerMargins_ = new QVBoxLayout(headerHolder_);
    headerMargins_->setContentsMargins(12, 8, 12, 8);
    headerMargins_->addWidget(headerPlate_);
}

void HUDTranscriptView::scheduleRefresh() {
    deferred_.schedule();
}

void HUDTranscriptView::refresh() {
    deferred_.begin();
    facts_ = source_.facts();
    actions_ = source_.actions ? source_.actions() : Actions{};
    const bool livePartials = facts_.isLive && !facts_.isPaused;
    built_ = HUDTranscriptLine::buildLines(facts_.utterances, livePartials ? facts_.partials : QHash<QString, Utterance>{},
                                          facts_.speakerNames);
    chips_ = speakerChips(built_);
    const QList<HUDTranscriptLine> filtered = transcript::filtered(built_, filter_);
    filteredCount_ = int(filtered.size());
    TranscriptLineWindow window = transcriptLineWindow(filtered);
    shown_ = std::move(window.lines);
    truncated_ = window.leftOut;

    const Mode mode = transcript::mode(facts_.isLive, facts_.isPaused);
    syncHeader(mode);
    syncChips();
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const int label = transcript::labelSize(facts_.textSize);
    statusRow_->setVisible(facts_.isLive && facts_.status.has_value());
    if (statusRow_->isVisibleTo(this)) {
        statusText_->setText(*facts_.status);
        statusText_->setFont(readingFont(this, label, FontWeight::Regular));
        tvColor(statusText_, Color::warning().resolve(env));
    }
    statusPlate_->setOpacityOverride(facts_.panelOpacity);
    headerPlate_->setOpacityOverride(facts_.panelOpacity);

    listHost_->setVisible(!shown_.isEmpty());
    filteredOut_->setVisible(shown_.isEmpty() && !built_.isEmpty());
    empty_->setVisible(built_.isEmpty());
    filteredOutText_->setFont(readingFont(this, facts_.textSize, FontWeight::Regular));
    tvColor(filteredOutText_, PanelStyle::secondaryText(env));
    emptyText_->setText(transcript::emptyText(mode));
    emptyText_->setFont(readingFont(this, facts_.textSize, FontWeight::Regular));
    tvColor(emptyText_, PanelStyle::secondaryText(env));
    tvSwapSymbol(emptyIcon_, transcript::emptySymbol(mode), 22, FontWeight::Light);
    emptyIcon_->setForeground(PanelStyle::tertiaryText(env));

    truncatedNote_->setVisible(truncated_);
    truncatedNote_->setFont(readingFont(this, transcript::smallSize(facts_.textSize), FontWeight::Regular));
    tvColor(truncatedNote_, PanelStyle::tertiaryText(env));
    syncRows();

    if (facts_.revealLineId && facts_.revealToken != revealSeen_) {
        revealSeen_ = facts_.revealToken;
        if (appeared_) revealLine(*facts_.revealLineId);
    }
}

QString HUDTranscriptView::title() const { return headerTitle_->text(); }

void HUDTranscriptView::syncHeader(Mode mode) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const QColor tint = mode == Mode::paused ? Color::warning().resolve(env) : PanelStyle::themeAccent(env);
    const int label = transcript::labelSize(facts_.textSize);
    const int small = transcript::smallSize(facts_.textSize);
    headerTitle_->setText(transcript::headerTitle(mode));
    headerTitle_->setFont(readingFont(this, label, FontWeight::Medium));
    tvColor(headerTitle_, tint);
    tvSwapSymbol(headerIcon_, transcript::headerSymbol(mode), label, FontWeight::Medium);
    headerIcon_->setForeground(tint);

    // Unfinished lines show the button, but only a final line can be copied.
    copyButton_->setVisible(!built_.isEmpty());
    const bool canCopy = std::any_of(built_.cbegin(), built_.cend(), [](const HUDTranscriptLine& l) { return !l.isPartial; });
    copyButton_->setEnabled(canCopy);
    const QColor copyTint = copiedAll_ ? PanelStyle::themeAccent(env) : PanelStyle::secondaryText(env);
    copyText_->setText(copiedAll_ ? tvText("Copied") : tvText("Copy transcript"));
    copyText_->setFont(readingFont(this, small, FontWeight::Medium));
    tvColor(copyText_, canCopy ? copyTint : Kit::withOpacity(copyTint, 0.5));
    const QString copySymbol = copiedAll_ ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc");
    tvSwapSymbol(copyIcon_, copySymbol, small, FontWeight::Medium);
    copyIcon_->setForeground(canCopy ? copyTint : Kit::withOpacity(copyTint, 0.5));

    const int bottom = chips_.size() >= 2 ? 4 : shown_.isEmpty() ? 8 : 2;
    headerMargins_->setContentsMargins(12, 8, 12, bottom);
}

void HUDTranscriptView::syncChips() {
    filterBar_->setVisible(chips_.size() >= 2);
    // Voices change with every partial (who speaks, talk time); only their colours matter here.
    QList<QColor> colors;
    for (const SpeakerChip& chip : chips_) colors.append(colorFor(chip.speakerKey, chip.isMic));
    const int inkLook = ViewEnvironment::of(this).inkLook();
    if (chips_.size() < 2 ||
        (chips_ == chipsDrawn_ && filter_ == filterDrawn_ && colors == colorsDrawn_ && inkLook == inkLookDrawn_))
        return;
    chipsDrawn_ = chips_;
    filterDrawn_ = filter_;
    colorsDrawn_ = colors;
    inkLookDrawn_ = inkLook;
    QLayout* flow = filterBar_->layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QFont medium = readingFont(this, transcript::smallSize(facts_.textSize), FontWeight::Medium);
    const QFont semibold = readingFont(this, transcript::smallSize(facts_.textSize), FontWeight::Semibold);
    for (const SpeakerChip& chip : chips_) {
        const bool selected = filter_.contains(chip.key);
        auto* face = new TvChipFace(chip.name, colorFor(chip.speakerKey, chip.isMic), selected, selected ? semibold : medium);
        const QString key = chip.key;
        auto* button = new PemmoButton([this, key] { toggleSpeaker(key); }, face);
        button->setObjectName(QStringLiteral("transcriptChip"));
        setPlainToolTip(button, transcript::chipTooltip(chip.name, selected));
        KitAccessibility::setName(button, chip.name);
        button->setCheckable(true);
        button->setChecked(selected);
        flow->addWidget(button);
        button->show();
    }
    if (!filter_.isEmpty()) {
        auto* text = tvLabel(L10n::string(QStringLiteral("Everyone")), readingFont(this, transcript::smallSize(facts_.textSize), FontWeight::Medium),
                             PanelStyle::themeAccent(ViewEnvironment::of(this)));
        auto* face = tvPadded(text, QMargins(6, 0, 6, 0));
        face->setMinimumHeight(28);
        auto* everyone = new PemmoButton([this] { showEveryone(); }, face);
        everyone->setObjectName(QStringLiteral("transcriptEveryone"));
        flow->addWidget(everyone);
        everyone->show();
    }
}

QColor HUDTranscriptView::colorFor(const QString& speakerKey, bool isMic) const {
    return transcript::voiceColor(facts_.voices, speakerKey, isMic, PanelStyle::accent());
}

void HUDTranscriptView::syncRows() {
    const bool voiceMenus = bool(actions_.assignSpeaker) || bool(actions_.nameSpeaker);
    QStringList ids;
    ids.reserve(shown_.size());
    QList<TranscriptRow*> rows;
    rows.reserve(shown_.size());
    QList<int> spacing;
    spacing.reserve(shown_.size());
    QSet<QString> keep;
    for (qsizetype i = 0; i < shown_.size(); ++i) {
        const HUDTranscriptLine& line = shown_[i];
        TranscriptRow::Look look;
        look.line = line;
        look.continues = i > 0 && transcript::continuesPrevious(shown_[i - 1], line);
        look.color = colorFor(line.speakerKey, line.isMic);
        look.textSize = facts_.textSize;
        look.panelOpacity = facts_.panelOpacity;
        look.voiceMenu = voiceMenus && !line.isMic && !line.speakerKey.isEmpty();
        look.openAt = bool(actions_.openAt);
        look.copied = copiedId_ == line.id;
        look.highlighted = highlightedId_ == line.id;
        look.inkLook = ViewEnvironment::of(this).inkLook();
        TranscriptRow* row = rows_.value(line.id);
        if (!row) {
            row = new TranscriptRow(*this);
            row->setParent(content_);
            rows_.insert(line.id, row);
        }
        row->setLook(look);
        row->show();
        ids.append(line.id);
        rows.append(row);
        spacing.append(transcript::rowSpacing(int(i), look.continues));
        keep.insert(line.id);
    }
    if (ids != order_) {
        for (auto it = rows_.begin(); it != rows_.end();) {
            if (keep.contains(it.key())) {
                ++it;
            } else {
                delete it.value();
                it = rows_.erase(it);
            }
        }
        order_ = ids;
    }
    announceNewLines(keep);
    content_->setRows(rows, spacing);
    content_->relayout(scroll_->viewport()->width());
    measure();
}

void HUDTranscriptView::announceNewLines(const QSet<QString>& shownIds) {
    // A line said since the view first had lines is read out politely once it is final, while the
    // view is on screen and its speaker is not filtered out; what was said before, while hidden
    // or filtered out is not replayed later.
    const bool speak = heardSeeded_ && facts_.isLive && isVisible();
    for (const HUDTranscriptLine& line : built_) {
        if (line.isPartial || heard_.contains(line.id)) continue;
        heard_.insert(line.id);
        if (speak && shownIds.contains(line.id)) announce(TranscriptRow::spokenText(line), false);
    }
    if (!built_.isEmpty()) heardSeeded_ = true;
}

void HUDTranscriptView::measure() {
    if (measuring_ || !content_) return;
    measuring_ = true;
    QScrollBar* bar = scroll_->verticalScrollBar();
    const transcript::TranscriptScrollMetrics metrics{double(content_->contentHeight()),
                                                      double(content_->contentHeight() - bar->value())};
    const double viewport = listHost_->isVisibleTo(this) ? scroll_->viewport()->height() : 0;
    const auto decision = transcript::updateFollow(follow_, metrics, viewport, filteredCount_);
    follow_ = decision.follow;
    if (decision.scrollToBottom) scrollToBottom(true);
    syncState();
    measuring_ = false;
}

void HUDTranscriptView::syncState() {
    const bool show = !follow_.following && listHost_->isVisibleTo(this);
    if (show) {
        jumpText_->setText(transcript::jumpLabel(transcript::newLineCount(follow_, filteredCount_)));
        jumpText_->setFont(readingFont(this, transcript::labelSize(facts_.textSize), FontWeight::Medium));
        static_cast<TvJumpFace*>(jumpButton_->label())->sync();
        jumpHolder_->adjustSize();
    }
    setJumpShown(show);
}

void HUDTranscriptView::setJumpShown(bool shown) {
    const double target = shown ? 1.0 : 0.0;
    const bool running = jumpAnimation_->state() == QAbstractAnimation::Running;
    if (running ? jumpAnimation_->endValue().toDouble() == target : jumpShown_ == target) {
        if (shown) placeJump(); // its label may have changed width
        return;
    }
    jumpAnimation_->stop();
    if (ViewEnvironment::of(this).reduceMotion() || !isVisible() || FrameClock::isFixed()) {
        applyJumpShown(target);
        return;
    }
    if (shown) {
        // On screen from the first frame of the fade, still transparent and below the edge.
        fadeJump(jumpShown_);
        placeJump();
        jumpHolder_->show();
        jumpHolder_->raise();
    }
    // Fades and slides together over the quick ease-out, from where an interrupted one stopped.
    jumpAnimation_->setStartValue(jumpShown_);
    jumpAnimation_->setEndValue(target);
    jumpAnimation_->setDuration(Animation::quick().durationMs);
    jumpAnimation_->setEasingCurve(Animation::quick().easing);
    jumpAnimation_->start();
}

void HUDTranscriptView::applyJumpShown(double shown) {
    jumpShown_ = shown;
    fadeJump(shown);
    if (shown <= 0) {
        jumpHolder_->hide();
        return;
    }
    placeJump();
    jumpHolder_->show();
    jumpHolder_->raise();
}

// The fade's effect exists only while the button is part-way: at rest it draws as it is.
void HUDTranscriptView::fadeJump(double opacity) {
    if (opacity >= 1) {
        if (jumpFade_) jumpHolder_->setGraphicsEffect(nullptr); // deletes it
        jumpFade_ = nullptr;
        return;
    }
    if (!jumpFade_) {
        jumpFade_ = new QGraphicsOpacityEffect(jumpHolder_);
        jumpHolder_->setGraphicsEffect(jumpFade_);
    }
    jumpFade_->setOpacity(opacity);
}

void HUDTranscriptView::placeJump() {
    const QSize size = jumpHolder_->sizeHint();
    const int rest = listHost_->height() - size.height();
    // Out of sight, it sits its own height lower: just below the list's bottom edge.
    const int y = rest + int(std::lround((1 - jumpShown_) * size.height()));
    jumpHolder_->setGeometry((listHost_->width() - size.width()) / 2, y, size.width(), size.height());
}

// The list is clipped to a rounded rectangle (corner radius 12), scroll bar included, so rows
// scrolling past its ends do not show square corners against the panel.
void HUDTranscriptView::clipList() {
    const QRect r = scroll_->rect();
    if (r.isEmpty()) {
        scroll_->clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(r), 12, 12);
    scroll_->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

std::optional<QString> HUDTranscriptView::jumpText() const {
    if (follow_.following) return std::nullopt;
    return transcript::jumpLabel(transcript::newLineCount(follow_, filteredCount_));
}

void HUDTranscriptView::scrollToBottom(bool animated) {
    QScrollBar* bar = scroll_->verticalScrollBar();
    scrollAnimation_->stop();
    if (!animated || ViewEnvironment::of(this).reduceMotion() || !isVisible()) {
        bar->setValue(bar->maximum());
        return;
    }
    scrollAnimation_->setStartValue(bar->value());
    scrollAnimation_->setEndValue(bar->maximum());
    scrollAnimation_->setDuration(200);
    scrollAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    scrollAnimation_->start();
}

void HUDTranscriptView::scrollTo(int value) {
    scrollAnimation_->stop();
    scroll_->verticalScrollBar()->setValue(value);
}

bool HUDTranscriptView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == listHost_ && event->type() == QEvent::Resize) placeJump();
    if (watched == scroll_ && event->type() == QEvent::Resize) clipList();
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        content_->relayout(scroll_->viewport()->width());
        measure();
    }
    if (namingPopup_ && watched == namingPopup_.data() && event->type() == QEvent::Paint) {
        // The popover's own edge: the canvas with a hairline of ink, as the opacity popover has,
        // so it stands apart from the panel beneath.
        QPainter p(namingPopup_.data());
        const ViewEnvironment& environment = ViewEnvironment::of(this);
        p.fillRect(namingPopup_->rect(), Color::canvas().resolve(environment));
        QColor edge = Color::ink().resolve(environment);
        edge.setAlphaF(0.18f);
        p.setPen(QPen(edge, 1));
        p.drawRect(QRectF(namingPopup_->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        return true;
    }
    if (namingPopup_ && watched == namingPopup_.data() && event->type() == QEvent::Hide) {
        // However the popover closes, the naming ends; the draft stays for the next time.
        namingKey_.reset();
        namingLineId_.reset();
        namingPopup_->deleteLater();
    }
    return QWidget::eventFilter(watched, event);
}

void HUDTranscriptView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    deferred_.shown();
    if (appeared_) return;
    appeared_ = true;
    content_->relayout(scroll_->viewport()->width());
    scrollToBottom(false);
    if (facts_.revealLineId) revealLine(*facts_.revealLineId);
}

void HUDTranscriptView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    content_->relayout(scroll_->viewport()->width());
}

// ---- Actions.

void HUDTranscriptView::copyTranscript() {
    const auto text = transcript::copyText(built_);
    if (!text) return;
    QGuiApplication::clipboard()->setText(*text);
    copiedAll_ = true;
    fireAfter(this, clock_, 1500ms, CancellationToken(), [self = QPointer(this)] {
        if (!self) return;
        self->copiedAll_ = false;
        self->syncHeader(transcript::mode(self->facts_.isLive, self->facts_.isPaused));
        Q_EMIT self->copiedChanged();
    }, "transcript copied mark");
    syncHeader(transcript::mode(facts_.isLive, facts_.isPaused));
    Q_EMIT copiedChanged();
}

const HUDTranscriptLine* HUDTranscriptView::lineById(const QString& id) const {
    for (const HUDTranscriptLine& line : built_)
        if (line.id == id) return &line;
    return nullptr;
}

void HUDTranscriptView::copyLine(const QString& lineId, bool withSpeaker) {
    const HUDTranscriptLine* line = lineById(lineId);
    if (!line) return;
    QGuiApplication::clipboard()->setText(withSpeaker ? line->speaker + QStringLiteral(": ") + line->text : line->text);
    copiedId_ = lineId;
    copiedToken_.cancel();
    copiedToken_ = CancellationToken();
    fireAfter(this, clock_, 1200ms, copiedToken_, [self = QPointer(this), lineId] {
        if (!self || self->copiedId_ != lineId) return;
        self->copiedId_.reset();
        self->syncRows();
        Q_EMIT self->copiedChanged();
    }, "transcript line copied mark");
    syncRows();
    Q_EMIT copiedChanged();
}

void HUDTranscriptView::toggleSpeaker(const QString& chipKey) {
    if (filter_.contains(chipKey)) filter_.remove(chipKey);
    else filter_.insert(chipKey);
    refresh();
}

void HUDTranscriptView::showEveryone() {
    filter_.clear();
    refresh();
}

void HUDTranscriptView::jumpToLatest() {
    follow_.following = true;
    syncState();
    scrollToBottom(true);
}

void HUDTranscriptView::revealLine(const QString& lineId) {
    if (!filter_.isEmpty()) {
        const HUDTranscriptLine* line = lineById(lineId);
        if (line && !filter_.contains(speakerChipKey(*line))) {
            filter_.clear();
            refresh();
        }
    }
    highlightedId_ = lineId;
    highlightToken_.cancel();
    highlightToken_ = CancellationToken();
    fireAfter(this, clock_, 2500ms, highlightToken_, [self = QPointer(this)] {
        if (!self) return;
        self->highlightedId_.reset();
        self->syncRows();
        Q_EMIT self->highlightChanged();
    }, "transcript highlight");
    syncRows();
    Q_EMIT highlightChanged();
    QTimer::singleShot(0, this, [self = QPointer(this), lineId] {
        if (!self) return;
        TranscriptRow* row = self->rows_.value(lineId);
        if (!row) return;
        QScrollBar* bar = self->scroll_->verticalScrollBar();
        const int target = std::clamp(row->y() + row->height() / 2 - self->scroll_->viewport()->height() / 2,
                                      bar->minimum(), bar->maximum());
        self->scrollAnimation_->stop();
        if (ViewEnvironment::of(self).reduceMotion() || !self->isVisible()) {
            bar->setValue(target);
            return;
        }
        self->scrollAnimation_->setStartValue(bar->value());
        self->scrollAnimation_->setEndValue(target);
        self->scrollAnimation_->setDuration(250);
        self->scrollAnimation_->setEasingCurve(QEasingCurve::OutCubic);
        self->scrollAnimation_->start();
    });
}

QStringList HUDTranscriptView::shownTexts() const {
    QStringList texts;
    for (const QLabel* label : findChildren<QLabel*>())
        if (label->isVisibleTo(this) && !label->text().isEmpty()) texts.append(label->text());
    for (const PemmoButton* button : findChildren<PemmoButton*>())
        if (button->isVisibleTo(this) && !button->text().isEmpty()) texts.append(button->text());
    return texts;
}

} // namespace pemmo
