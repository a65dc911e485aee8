#include "panel/HUDInboxSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "panel/HUDRows.h"
#include "panel/HUDView.h"
#include "panel/PanelStyle.h"
#include "ui/HUDSectionLabel.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

HUDInboxSection::Mark HUDInboxSection::mark(HUDInbox::Content::Kind kind, bool important) {
    using Kind = HUDInbox::Content::Kind;
    QString symbol;
    switch (kind) {
    case Kind::whisper: symbol = QStringLiteral("bubble.left"); break;
    case Kind::battleCard: symbol = QStringLiteral("shield.lefthalf.filled"); break;
    case Kind::nudge: symbol = QStringLiteral("signal"); break; // the assistant's still mark
    case Kind::flare: symbol = QStringLiteral("flag"); break;
    case Kind::notice: symbol = QStringLiteral("megaphone"); break;
    }
    return Mark{symbol, important};
}

HUDInboxSection::HUDInboxSection(std::function<void(const QString& id)> onOpen, QWidget* parent)
    : QWidget(parent), onOpen_(std::move(onOpen)) {
    setObjectName(QStringLiteral("hudSection_inbox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new HUDSectionLabel(L10n::string(QStringLiteral("Cues and team messages")),
                                          QStringLiteral("tray"), PanelStyle::accent()));
    empty_ = HUDRows::plainLabel("hudInboxEmpty");
    empty_->setText(L10n::string(QStringLiteral("You're up to date.")));
    layout->addWidget(empty_);
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(0);
    layout->addLayout(rowsLayout_);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        applied_ = false;
        setState(state_);
    });
    apply();
}

void HUDInboxSection::setState(const State& state) {
    if (applied_ && state == state_) return;
    state_ = state;
    apply();
}

QStringList HUDInboxSection::rowIds() const {
    QStringList ids;
    for (PemmoButton* row : rows_) ids << row->property("itemId").toString();
    return ids;
}

void HUDInboxSection::apply() {
    applied_ = true;
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    HUDRows::setShown(empty_, state_.items.isEmpty());
    HUDRows::setReadingFont(empty_, HUDView::textSize(14, 12, state_.size), FontWeight::Regular);
    HUDRows::setInk(empty_, PanelStyle::primaryText(environment));
    // The inbox changes a few times a meeting: its rows are made again whole.
    // A row may be the one whose click brought this change: it goes after the click has ended.
    for (PemmoButton* row : rows_) {
        rowsLayout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    for (const HUDInbox::Item& item : state_.items) {
        PemmoButton* row = makeRow(item);
        rowsLayout_->addWidget(row);
        rows_ << row;
    }
}

PemmoButton* HUDInboxSection::makeRow(const HUDInbox::Item& item) {
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    const int body = HUDView::textSize(14, 12, state_.size);
    const QColor secondary = PanelStyle::secondaryText(environment);
    auto* label = new QWidget;
    auto* line = new QHBoxLayout(label);
    line->setContentsMargins(0, 5, 0, 5);
    const Mark shown = mark(item.content.kind(), item.important);
    auto* symbol = new SymbolIcon(shown.symbol, shown.symbol == QLatin1String("signal") ? 16 : body, FontWeight::Regular);
    symbol->setObjectName(QStringLiteral("hudInboxMark"));
    symbol->setForeground(shown.warning ? PanelStyle::important(environment) : PanelStyle::accent());
    line->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = HUDRows::plainLabel("hudInboxTitle");
    title->setWordWrap(false);
    title->setText(item.title());
    HUDRows::setReadingFont(title, body, FontWeight::Medium);
    HUDRows::setInk(title, PanelStyle::primaryText(environment));
    texts->addWidget(title);
    auto* text = HUDRows::plainLabel("hudInboxText");
    // At most two lines: the text is cut to what two lines of the row's width hold.
    text->setText(item.text());
    HUDRows::setReadingFont(text, HUDView::textSize(13, 11, state_.size), FontWeight::Regular);
    HUDRows::setInk(text, secondary);
    text->setMaximumHeight(QFontMetrics(text->font()).lineSpacing() * 2 + 2);
    texts->addWidget(text);
    line->addLayout(texts, 1);
    auto* chevron = new SymbolIcon(QStringLiteral("chevron.right"), 12, FontWeight::Medium);
    chevron->setForeground(secondary);
    line->addWidget(chevron, 0, Qt::AlignVCenter);
    const QString id = item.id;
    auto* row = new PemmoButton(
        [this, id] {
            if (onOpen_) onOpen_(id);
        },
        label);
    row->setObjectName(QStringLiteral("hudInboxRow"));
    row->setProperty("itemId", id);
    KitAccessibility::setName(row, item.title());
    return row;
}

} // namespace pemmo
