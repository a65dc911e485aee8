#include "meet/views/MeetTeammatePicker.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "meet/MeetController.h"
#include "meet/views/MeetStyle.h"
#include "platform/Async.h"
#include "ui/AccentButton.h"
#include "ui/Avatar.h"
#include "ui/ClearScrollArea.h"
#include "ui/SignalIcon.h"
#include "ui/SymbolIcon.h"

namespace pemmo {

using namespace meetui;

namespace {

// The avatar with its presence dot at the bottom-trailing corner.
class PresenceAvatar final : public QWidget {
public:
    PresenceAvatar(const MeetTeammate& teammate, QWidget* parent) : QWidget(parent), online_(teammate.online) {
        setFixedSize(30, 30);
        auto* avatar = new Avatar(teammate.name, teammate.profileImage, 28, this);
        avatar->move(0, 0);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF dot(20.5, 20.5, 8, 8);
        p.setPen(QPen(palette().color(QPalette::Window), 1.5));
        p.setBrush(online_ ? Color::success().resolve(this) : QColor(Qt::gray));
        p.drawEllipse(dot);
    }

private:
    bool online_;
};

} // namespace

MeetTeammatePicker::MeetTeammatePicker(MeetController& controller, QList<MeetTeammate> selected, Mode mode,
                                       std::function<void()> onDone, QWidget* parent)
    : QWidget(parent), controller_(controller), selected_(std::move(selected)), mode_(std::move(mode)),
      onDone_(std::move(onDone)) {
    setObjectName(QStringLiteral("MeetTeammatePicker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    const bool invite = mode_.kind == Mode::Kind::invite;
    layout->addWidget(meetui::text(L10n::tr(invite ? "Add people to the Meet" : "Invite teammates"), 14, FontWeight::Medium, Ink::primary, this));
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("search"));
    markField(search_);
    search_->setPlaceholderText(L10n::tr("Search teammates"));
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    layout->addWidget(search_);

    loadingBox_ = new QWidget(this);
    auto* loadingRow = new QHBoxLayout(loadingBox_);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    loadingRow->setSpacing(8);
    loadingRow->addStretch();
    auto* signal = new SignalIcon(13, true, false, std::nullopt, loadingBox_);
    signal->setForeground(Color::themeAccent().resolve(this));
    loadingRow->addWidget(signal);
    loadingText_ = meetui::text(L10n::tr("Loading teammates…"), 12, FontWeight::Regular, Ink::secondary, loadingBox_);
    loadingRow->addWidget(loadingText_);
    loadingRow->addStretch();
    layout->addWidget(loadingBox_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(2);
    rows_ = new QVBoxLayout();
    rows_->setSpacing(2);
    listLayout->addLayout(rows_);
    empty_ = meetui::text(L10n::tr("No teammates match."), 12, FontWeight::Regular, Ink::secondary, list);
    empty_->setContentsMargins(6, 6, 6, 6);
    listLayout->addWidget(empty_);
    listLayout->addStretch();
    scroll->setWidget(list);
    clearBackground(*scroll);
    layout->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout();
    footer->setSpacing(8);
    footer->addStretch();
    done_ = new PemmoButton([this] { if (onDone_) onDone_(); }, L10n::tr("Done"), this);
    done_->setObjectName(QStringLiteral("done"));
    done_->setButtonStyle(compactSoftStyle());
    footer->addWidget(done_);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { if (onDone_) onDone_(); });
    if (invite) {
        add_ = new AccentButton(QString(), QStringLiteral("person.badge.plus"), false, true, false, false, [this] { add(); }, this);
        add_->setObjectName(QStringLiteral("add"));
        footer->addWidget(add_);
    }
    layout->addLayout(footer);
    followEnvironment(this);
    rebuild();
    spawn(this, load(), "teammates");
}

QList<MeetTeammate> MeetTeammatePicker::listed(const QList<MeetTeammate>& all, const QString& query, const Mode& mode) {
    // Blanks only: a line break in the query is kept and simply matches nothing.
    qsizetype start = 0, end = query.size();
    while (start < end && (query[start] == u' ' || query[start] == u'\t')) ++start;
    while (end > start && (query[end - 1] == u' ' || query[end - 1] == u'\t')) --end;
    const QString needle = query.mid(start, end - start).toLower();
    QList<MeetTeammate> list;
    for (const MeetTeammate& t : all) {
        if (mode.kind == Mode::Kind::invite && mode.exclude.contains(t.id)) continue;
        if (!needle.isEmpty() && !t.name.toLower().contains(needle) && !t.email.toLower().contains(needle) &&
            !t.title.value_or(QString()).toLower().contains(needle))
            continue;
        list.append(t);
    }
    return list;
}

void MeetTeammatePicker::setTeammates(QList<MeetTeammate> all) {
    all_ = std::move(all);
    loading_ = false;
    rebuild();
}

QCoro::Task<void> MeetTeammatePicker::load() {
    QPointer<MeetTeammatePicker> self(this);
    QList<MeetTeammate> loaded = co_await controller_.loadTeammates();
    if (!self || !loading_) co_return;
    setTeammates(std::move(loaded));
}

void MeetTeammatePicker::toggle(const MeetTeammate& teammate) {
    const auto same = [&](const MeetTeammate& t) { return t.id == teammate.id; };
    if (std::any_of(selected_.begin(), selected_.end(), same)) selected_.removeIf(same);
    else selected_.append(teammate);
    if (onSelectionChanged) onSelectionChanged(selected_);
    rebuild();
}

void MeetTeammatePicker::add() {
    if (sending_ || selected_.isEmpty()) return;
    sending_ = true;
    refreshFooter();
    QList<QString> ids;
    for (const MeetTeammate& t : selected_) ids.append(t.id);
    spawn(this, runAdd(std::move(ids)), "add teammates");
}

QCoro::Task<void> MeetTeammatePicker::runAdd(QList<QString> ids) {
    QPointer<MeetTeammatePicker> self(this);
    co_await controller_.addTeammates(std::move(ids));
    if (!self) co_return;
    sending_ = false;
    selected_.clear();
    if (onSelectionChanged) onSelectionChanged(selected_);
    refreshFooter();
    if (onDone_) onDone_();
}

QStringList MeetTeammatePicker::rowIds() const {
    QStringList ids;
    for (int i = 0; i < rows_->count(); ++i)
        if (QWidget* w = rows_->itemAt(i)->widget(); w && !w->property("teammate").isNull())
            ids << w->property("teammate").toString();
    return ids;
}

PemmoButton* MeetTeammatePicker::row(const QString& id) const {
    for (int i = 0; i < rows_->count(); ++i)
        if (auto* w = qobject_cast<PemmoButton*>(rows_->itemAt(i)->widget()); w && w->property("teammate").toString() == id)
            return w;
    return nullptr;
}

void MeetTeammatePicker::rebuild() {
    clearLayout(rows_);
    const QList<MeetTeammate> shown = loading_ ? QList<MeetTeammate>() : listed(all_, search_->text(), mode_);
    for (const MeetTeammate& t : shown) {
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(6, 5, 6, 5);
        row->setSpacing(9);
        row->addWidget(new PresenceAvatar(t, content));
        auto* lines = new QVBoxLayout();
        lines->setSpacing(1);
        lines->addWidget(meetui::text(t.name, 13, FontWeight::Medium, Ink::primary, content));
        const QString second = t.title && !t.title->isEmpty() ? *t.title : t.email;
        lines->addWidget(meetui::text(second, 11, FontWeight::Regular, Ink::secondary, content));
        row->addLayout(lines, 1);
        const bool on = std::any_of(selected_.begin(), selected_.end(), [&](const MeetTeammate& s) { return s.id == t.id; });
        auto* mark = new SymbolIcon(on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 16,
                                    FontWeight::Regular, content);
        if (on) mark->setForeground(accentPrimary());
        else mark->setForeground(Ink::secondary);
        mark->setObjectName(on ? QStringLiteral("selectedMark") : QStringLiteral("unselectedMark"));
        row->addWidget(mark);
        auto* button = new PemmoButton([this, t] { toggle(t); }, content);
        button->setProperty("teammate", t.id);
        button->setProperty("selected", on);
        rows_->addWidget(button);
    }
    loadingBox_->setVisible(loading_);
    empty_->setVisible(!loading_ && shown.isEmpty());
    restyle(this);
    refreshFooter();
}

void MeetTeammatePicker::refreshFooter() {
    if (!add_) return;
    add_->setTitle(sending_ ? L10n::tr("Adding…") : L10n::format(L10n::tr("Add %lld to the Meet"), {QString::number(selected_.size())}));
    add_->setEnabled(!selected_.isEmpty() && !sending_);
}

} // namespace pemmo
