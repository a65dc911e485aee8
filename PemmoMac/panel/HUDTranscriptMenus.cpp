// The transcript's menus and the naming popover: the line's context menu (copy, bookmark, open
// the recording there), the voice menu under a line's speaker name (assign the voice to an
// attendee, name it, clear its name) and the small popover in which a name is typed.
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "panel/HUDPanel.h"
#include "panel/HUDTranscriptRow.h"
#include "panel/HUDTranscriptView.h"
#include "panel/PanelStyle.h"
#include "ui/AccentButton.h"
#include "ui/ComposerField.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"
#include "ui/LiteralText.h"

namespace pemmo {

QMenu* HUDTranscriptView::lineMenu(const QString& lineId) {
    const HUDTranscriptLine* found = lineById(lineId);
    if (!found) return nullptr;
    const HUDTranscriptLine line = *found;
    auto* menu = new QMenu;
    menu->setProperty(HUDPanel::kFloatingPanelProperty, true); // a click in it keeps the panel open
    menu->addAction(literalText(L10n::string(QStringLiteral("Copy line"))), this, [this, lineId] { copyLine(lineId, false); });
    menu->addAction(literalText(L10n::string(QStringLiteral("Copy with speaker"))), this, [this, lineId] { copyLine(lineId, true); });
    if (actions_.bookmark && !line.isPartial) {
        menu->addSeparator();
        menu->addAction(literalText(L10n::string(QStringLiteral("Bookmark this line"))), this, [this, line] {
            if (actions_.bookmark) actions_.bookmark(line);
        });
    }
    if (actions_.openAt) {
        const qint64 seconds = std::max<qint64>(0, line.startMs / 1000);
        menu->addAction(literalText(L10n::string(QStringLiteral("Open the recording here"))), this, [this, seconds] {
            if (actions_.openAt) actions_.openAt(seconds);
        });
    }
    menu->addSeparator();
    menu->addAction(literalText(L10n::string(QStringLiteral("Copy transcript"))), this, [this] { copyTranscript(); });
    return menu;
}

QMenu* HUDTranscriptView::voiceMenu(const QString& lineId) {
    const HUDTranscriptLine* found = lineById(lineId);
    if (!found || found->isMic || found->speakerKey.isEmpty()) return nullptr;
    if (!actions_.assignSpeaker && !actions_.nameSpeaker) return nullptr;
    const QString key = found->speakerKey;
    const QString current = facts_.speakerNames.value(key).trimmed();
    auto* menu = new QMenu;
    menu->setProperty(HUDPanel::kFloatingPanelProperty, true); // a click in it keeps the panel open
    if (!facts_.attendees.isEmpty() && actions_.assignSpeaker) {
        menu->addSection(L10n::string(QStringLiteral("Assign this voice to")));
        for (const RoomAttendee& attendee : facts_.attendees) {
            QAction* action = menu->addAction(literalText(attendee.displayName()), this, [this, key, attendee] {
                if (actions_.assignSpeaker) actions_.assignSpeaker(key, attendee);
            });
            if (!current.isEmpty() && facts_.speakerNames.value(key) == attendee.name) {
                action->setCheckable(true);
                action->setChecked(true);
            }
        }
    }
    if (actions_.nameSpeaker)
        menu->addAction(literalText(L10n::string(QStringLiteral("Name this voice…"))), this, [this, lineId] { startNaming(lineId); });
    if (!current.isEmpty() && actions_.unassignSpeaker) {
        menu->addSeparator();
        menu->addAction(literalText(L10n::string(QStringLiteral("Clear name"))), this, [this, key] {
            if (actions_.unassignSpeaker) actions_.unassignSpeaker(key);
        });
    }
    return menu;
}

void HUDTranscriptView::startNaming(const QString& lineId) {
    const HUDTranscriptLine* line = lineById(lineId);
    if (!line) return;
    namingDraft_ = facts_.speakerNames.value(line->speakerKey).trimmed();
    const QString key = line->speakerKey;
    // One popover at a time: opening it on another line replaces the open one.
    if (namingPopup_) {
        namingPopup_->removeEventFilter(this);
        namingPopup_->hide();
        namingPopup_->deleteLater();
    }
    namingKey_ = key;
    namingLineId_ = lineId;
    openNamingPopup(rows_.value(lineId));
}

void HUDTranscriptView::openNamingPopup(TranscriptRow* row) {
    auto* popup = new QWidget(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("transcriptNamingPopup"));
    popup->setProperty(HUDPanel::kFloatingPanelProperty, true); // typing in it keeps the panel open
    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* title = new QLabel(L10n::string(QStringLiteral("Name this voice")));
    title->setTextFormat(Qt::PlainText);
    title->setFont(readingFont(this, 12, FontWeight::Medium));
    column->addWidget(title);
    namingField_ = new ComposerField(L10n::string(QStringLiteral("Name")), {1, 1}, 13, FontWeight::Regular,
                                     ComposerField::Chrome::native);
    namingField_->setFixedWidth(220);
    namingField_->setText(namingDraft_);
    column->addWidget(namingField_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new PemmoButton([this] { cancelNaming(); }, L10n::string(QStringLiteral("Cancel")));
    PemmoSoftButtonStyle soft;
    soft.compact = true;
    cancel->setButtonStyle(soft);
    buttons->addWidget(cancel);
    auto* assign = new AccentButton(L10n::string(QStringLiteral("Assign")), std::nullopt, false, true, false, false,
                                    [this] { commitName(namingDraft_); });
    assign->setObjectName(QStringLiteral("transcriptNamingAssign"));
    buttons->addWidget(assign);
    column->addLayout(buttons);
    auto blank = [](const QString& text) {
        for (QChar c : text)
            if (c != u' ' && c != u'\t') return false;
        return true;
    };
    assign->setEnabled(!blank(namingDraft_));
    connect(namingField_, &ComposerField::textChanged, popup, [this, assign, blank](const QString& text) {
        namingDraft_ = text;
        assign->setEnabled(!blank(text));
    });
    namingField_->onSubmit = [this] { commitName(namingDraft_); };
    popup->installEventFilter(this);
    namingPopup_ = popup;
    popup->adjustSize();
    QWidget* anchor = row && row->speakerButton() ? static_cast<QWidget*>(row->speakerButton()) : this;
    popup->move(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
    popup->show();
    namingField_->setFocused(true);
}

void HUDTranscriptView::commitName(const QString& draft) {
    const QString name = draft.trimmed();
    if (name.isEmpty() || !namingKey_) return; // the popover stays open
    const QString key = *namingKey_;
    if (actions_.nameSpeaker) actions_.nameSpeaker(key, name);
    cancelNaming();
}

void HUDTranscriptView::cancelNaming() {
    namingKey_.reset();
    namingLineId_.reset();
    if (namingPopup_) {
        namingPopup_->removeEventFilter(this);
        namingPopup_->hide();
        namingPopup_->deleteLater();
    }
}

} // namespace pemmo
