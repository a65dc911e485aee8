// What the bar does when the user acts: submit, stop, attach, dictate, choose a row, follow a
// link, hover, drop files, escape.
#include "commandbar/QuickCompanionBar.h"

#include "commandbar/QuickCompanionBarParts.h"

namespace pemmo {

using namespace quickbar;
using namespace quickbarparts;

// ---------------------------------------------------------------------------------------------
// Actions

void QuickCompanionBar::submit() {
    const QuickBarState s = barState();
    if (!quickbar::canSubmit(s)) return;
    if (s.closing || s.confirm) return;
    if (submitsToPalette(s)) {
        if (!s.attachmentsHaveContent() && s.hasHighlightedRow()) {
            const PaletteRow& row = palette_.rows()[s.highlighted];
            if (row.fill) {
                fillComposer(*row.fill);
                return;
            }
        }
        ui_.setHistory(false);
        if (hooks_.submitCommandBar) hooks_.submitCommandBar();
        return;
    }
    if (s.student) return;
    ui_.setHistory(false);
    service_.setPane(std::nullopt);
    if (hooks_.ask) hooks_.ask(std::nullopt);
}

void QuickCompanionBar::stopAnswer() {
    activeThread().stop();
    service_.thread().stop();
    focusComposer();
}

void QuickCompanionBar::chooseAttachments() {
    pickerRevision_ = service_.attachments().revision();
    ui_.setChoosingAttachments(true);
}

void QuickCompanionBar::openChooser() {
    if (findChild<QFileDialog*>(QStringLiteral("attachmentChooser"))) return;
    auto* dialog = new QFileDialog(window(), L10n::string(QStringLiteral("Attach images, PDF, CSV, Excel, or PowerPoint")));
    dialog->setObjectName(QStringLiteral("attachmentChooser"));
    dialog->setParent(this, dialog->windowFlags());
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(OruAttachment::allowedNameFilters());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
        const QList<QUrl> files = result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>{};
        ui_.setChoosingAttachments(false);
        chooserFinished(files, std::nullopt);
    });
    dialog->open();
}

void QuickCompanionBar::chooserFinished(const QList<QUrl>& files, const std::optional<QString>& failure) {
    OruAttachmentStore& store = service_.attachments();
    if (ui_.choosingAttachments()) ui_.setChoosingAttachments(false);
    if (pickerRevision_ != store.revision()) return;
    if (failure) store.setError(*failure);
    else if (!files.isEmpty()) spawn(&store, store.add(files, pickerRevision_), "chosen attachments");
    typing_ = true;
    focusComposer();
}

void QuickCompanionBar::buildKeyboardHelp(QWidget* parent) {
    // The canvas of the bar's own look (the window palette is the desktop's, light in dark mode).
    parent->setAutoFillBackground(true);
    QPalette background = parent->palette();
    background.setColor(QPalette::Window, Color::canvas().resolve(parent));
    parent->setPalette(background);
    parent->setFixedWidth(340);
    auto* col = new QVBoxLayout(parent);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(10);
    auto* first = barLabel(L10n::string(QStringLiteral("Return sends. Shift+Return starts a new line.")),
                           readingFont(parent, 12, FontWeight::Medium), Color::textPrimary().resolve(parent));
    first->setWordWrap(true);
    col->addWidget(first);
    for (const char* key : {"Try “task Call Acme tomorrow !high”, “msg #design shipping today”, “focus 45”, "
                            "“open pipeline”, “/find pricing”",
                            "⌘N starts a new chat. ⌘. stops an answer. Esc steps back one level, then closes."}) {
        auto* line = barLabel(L10n::string(QString::fromUtf8(key)), readingFont(parent, 12, FontWeight::Regular),
                              barInk(parent, 0.65, 0.82));
        line->setWordWrap(true);
        col->addWidget(line);
    }
}

void QuickCompanionBar::toggleDictation() {
    OruDictation& dictation = service_.dictation();
    if (dictation.phase() != OruDictation::Phase::idle) {
        dictation.finish();
        return;
    }
    const QUuid revision = service_.attachments().revision();
    const QString draft = service_.question();
    const QLocale locale(hooks_.spokenLanguage ? hooks_.spokenLanguage() : QLocale().name());
    QPointer<WorkspaceCompanion> companion(&service_);
    QTimer::singleShot(0, this, [companion, revision, draft, locale] {
        if (!companion || companion->attachments().revision() != revision) return;
        spawn(companion, companion->dictation().start(draft, locale, [companion](const QString& text) {
            if (companion) companion->setQuestion(text);
        }), "dictation");
    });
}

void QuickCompanionBar::fillComposer(const QString& text) {
    service_.setQuestion(text);
    focusComposer();
}

void QuickCompanionBar::chooseRow(const PaletteRow& row) {
    if (row.kind == PaletteRow::Kind::Hint) return;
    if (row.fill) {
        fillComposer(*row.fill);
        return;
    }
    if (hooks_.runPaletteRow) hooks_.runPaletteRow(row);
}

void QuickCompanionBar::openLink(const QString& link) {
    const std::optional<WorkspaceCompanion::LinkTarget> target = service_.linkTarget(link);
    if (!target) return;
    if (!target->inApp) openOruURL(target->url);
    else if (hooks_.openDeepLink) hooks_.openDeepLink(target->url);
}

void QuickCompanionBar::hoverRow(int index, const QPoint& screenPointer) {
    if (screenPointer == restingPointer_) return;
    if (index < 0 || index >= palette_.rows().size()) return;
    hoveredRow_ = index;
    if (palette_.highlighted() != index) palette_.setHighlighted(index);
}

void QuickCompanionBar::scrollToHighlighted(bool skipWhenHovered) {
    const int index = palette_.highlighted();
    if (index < 0 || index >= palette_.rows().size()) return;
    if (skipWhenHovered && index == hoveredRow_) return;
    hoveredRow_ = -1;
    // Once the list has its new rows and height laid out.
    QPointer<QuickResultList> list(results_);
    QTimer::singleShot(0, results_, [list, index] {
        if (list) list->reveal(index);
    });
}

void QuickCompanionBar::escape() {
    if (ui_.onEscape) ui_.onEscape();
    else if (hooks_.dismiss) hooks_.dismiss();
}

void QuickCompanionBar::setDropActive(bool active) {
    if (dropActive_ == active) return;
    dropActive_ = active;
    refresh();
}

QString QuickCompanionBar::statusText() const {
    return statusRow_->isVisibleTo(this) ? statusLabel_->property("fullText").toString() : QString();
}

QStringList QuickCompanionBar::exampleChipTitles() const {
    QStringList titles;
    if (!chips_->isVisibleTo(this)) return titles;
    for (auto* chip : chips_->findChildren<QuickComposerActionChip*>()) titles << chip->title();
    return titles;
}

QWidget* QuickCompanionBar::findPiece(const QString& name) const {
    return findChild<QWidget*>(name);
}

RecentConversationsList* QuickCompanionBar::historyList() const {
    return contentPane_ ? contentPane_->findChild<RecentConversationsList*>() : nullptr;
}


} // namespace pemmo
