#include "meet/views/MeetNotesControl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "meet/views/MeetCallView.h"
#include "meet/views/MeetStyle.h"
#include "ui/CallColors.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/SignalIcon.h"
#include "ui/ReadingPreferences.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"
#include "foundation/L10n.h"

namespace pemmo {

using namespace meetui;

namespace {
constexpr quint32 kBrandLime = 0x84CC16;
}

QString MeetCallView::notesHelp(const std::optional<MeetNotes>& notes) {
    if (notes && notes->someoneElse)
        return L10n::format(L10n::tr("%@ is taking notes"), {notes->takenByName.value_or(L10n::tr("Someone"))});
    if (notes && notes->enabled) return L10n::tr("Stop Oru notes");
    return L10n::tr("Oru notes: live captions + a recap in the chat (uses AI credits)");
}

MeetNotesControl::MeetNotesControl(std::function<void(const QVariantMap&)> send, QWidget* parent)
    : PemmoButton(parent), send_(std::move(send)) {
    setObjectName(QStringLiteral("notes"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(7);
    signal_ = new SignalIcon(14, false, false, std::nullopt, this);
    signal_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(signal_);
    // Coloured here, not by the Meet labels' restyle: on the lime pill it is not the primary ink.
    title_ = new QLabel(L10n::tr("Oru notes"), this);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(title_);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The value is the one shown when the press lands, not a later report.
    action = [this] { send_(QVariantMap{{QStringLiteral("value"), !enabled_}}); };
    apply(std::nullopt);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &MeetNotesControl::refreshLook);
}

void MeetNotesControl::apply(const std::optional<MeetNotes>& notes) {
    if (applied_ && notes == shown_) return;
    applied_ = true;
    shown_ = notes;
    const bool starting = notes && notes->starting;
    const bool someoneElse = notes && notes->someoneElse;
    enabled_ = notes && notes->enabled;
    setEnabled(!starting && !someoneElse);
    dimWhenDisabled(this);
    signal_->setActive(starting);
    title_->setText(enabled_ ? L10n::tr("Notes on") : L10n::tr("Oru notes"));
    const QString help = MeetCallView::notesHelp(notes);
    setToolTip(help);
    KitAccessibility::setName(this, help);
    refreshLook();
}

void MeetNotesControl::refreshLook() {
    title_->setFont(readingFont(this, 13, FontWeight::Medium));
    const QColor ink = enabled_ ? Color::fromHex(contrastingTextHex(kBrandLime)) : inkColor(Ink::primary, this);
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::ButtonText, ink);
    title_->setPalette(palette);
    signal_->setForeground(ink);
    setMinimumWidth(sizeHint().width());
    update();
}

void MeetNotesControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    if (enabled_) {
        p.fillPath(path, Color::fromHex(kBrandLime));
    } else {
        p.fillPath(path, Color::ink().opacity(0.08).resolve(this));
        p.setPen(QPen(Color::callWashColor().resolve(this), 1));
        p.drawPath(path);
    }
}

} // namespace pemmo
