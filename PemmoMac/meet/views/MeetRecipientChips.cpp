#include "meet/views/MeetRecipientChips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "meet/MeetLinks.h"
#include "meet/views/MeetStyle.h"
#include "ui/FlowLayout.h"
#include "ui/KitAccessibility.h"
#include "ui/SymbolIcon.h"

namespace pemmo {

using namespace meetui;

MeetRecipientChips::MeetRecipientChips(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MeetRecipientChips"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    hint_ = meetui::text(L10n::tr("Correct or remove the highlighted addresses before sending invitations."), 11, FontWeight::Regular,
                 Ink::warning, this);
    hint_->setWordWrap(true);
    layout->addWidget(hint_);
    flowHost_ = new QWidget(this);
    flow_ = new FlowLayout(5, flowHost_);
    flow_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(flowHost_);
    followEnvironment(this);
    rebuild();
}

QList<MeetRecipientChips::Entry> MeetRecipientChips::entries(const QString& text) {
    const GuestEmails parsed = parseGuestEmails(splitGuestEmails(text));
    QList<Entry> list;
    for (const QString& valid : parsed.valid) list.append({valid, false});
    for (const QString& invalid : parsed.invalid) list.append({invalid, true});
    return list;
}

QString MeetRecipientChips::removing(const QString& text, const QString& entry) {
    QStringList kept;
    for (const QString& piece : splitGuestEmails(text))
        if (piece.compare(entry, Qt::CaseInsensitive) != 0) kept.append(piece);
    return kept.join(QStringLiteral(", "));
}

void MeetRecipientChips::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    rebuild();
}

QList<QWidget*> MeetRecipientChips::chips() const {
    QList<QWidget*> list;
    for (int i = 0; i < flow_->count(); ++i)
        if (QWidget* w = flow_->itemAt(i)->widget()) list.append(w);
    return list;
}

void MeetRecipientChips::remove(const QString& entry) {
    const QString rewritten = removing(text_, entry);
    setText(rewritten);
    if (onTextChanged) onTextChanged(rewritten);
}

void MeetRecipientChips::rebuild() {
    clearLayout(flow_);
    const QList<Entry> list = entries(text_);
    bool anyInvalid = false;
    for (const Entry& entry : list) {
        anyInvalid = anyInvalid || entry.invalid;
        auto* chip = new Plate(-1, entry.invalid ? adaptive(Color::warning().opacity(0.10)) : inkAt(0.10),
                               {}, flowHost_);
        chip->setObjectName(entry.invalid ? QStringLiteral("invalidChip") : QStringLiteral("validChip"));
        chip->setProperty("entry", entry.text);
        const Ink ink = entry.invalid ? Ink::warning : Ink::secondary;
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(7, 2, 2, 2);
        row->setSpacing(4);
        auto* mark = new SymbolIcon(entry.invalid ? QStringLiteral("exclamationmark.circle") : QStringLiteral("checkmark"),
                                    11, FontWeight::Regular, chip);
        mark->setForeground(ink);
        row->addWidget(mark);
        row->addWidget(meetui::text(entry.text, 11, FontWeight::Regular, ink, chip));
        auto* close = new SymbolIcon(QStringLiteral("xmark"), 9, FontWeight::Semibold);
        close->setForeground(ink);
        const QString value = entry.text;
        auto* button = new PemmoButton([this, value] { remove(value); }, close, chip);
        button->setFixedSize(20, 20);
        KitAccessibility::setName(button, L10n::format(L10n::tr("Remove %@"), {value}));
        row->addWidget(button);
        flow_->addWidget(chip);
    }
    hint_->setVisible(anyInvalid);
    restyle(this);
    updateGeometry();
}

} // namespace pemmo
