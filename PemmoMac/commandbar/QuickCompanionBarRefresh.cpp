// The bar's reactions to its models and the refresh that redraws it from the bar's state.
#include "commandbar/QuickCompanionBar.h"

#include "commandbar/QuickCompanionBarParts.h"
#include "platform/x11/ShareableContent.h"
#include "ui/KitAccessibility.h"
#include "ui/PlainToolTip.h"

namespace pemmo {

using namespace quickbar;
using namespace quickbarparts;

// ---------------------------------------------------------------------------------------------
// Reactions

void QuickCompanionBar::followThread() {
    OruThread* thread = &activeThread();
    if (thread_ == thread) return;
    if (thread_) disconnect(thread_, nullptr, this, nullptr);
    thread_ = thread;
    connect(thread, &OruThread::changed, this, &QuickCompanionBar::threadChanged);
    messageCountSeen_ = int(thread->messages().size());
    shownPane_ = ContentPane::none; // the conversation pane follows the new thread
    if (contentPane_) {
        contentPane_->deleteLater();
        contentPane_ = nullptr;
    }
    noticeSeen_ = thread->notice();
    scheduleNoticeClear();
}

void QuickCompanionBar::threadChanged() {
    const int count = int(activeThread().messages().size());
    if (count != messageCountSeen_) {
        messageCountSeen_ = count;
        refreshPalette();
        checkUnfinishedQuestion();
    }
    if (activeThread().notice() != noticeSeen_) {
        noticeSeen_ = activeThread().notice();
        scheduleNoticeClear();
    }
    refresh();
}

void QuickCompanionBar::questionChanged() {
    if (service_.question() == questionSeen_) return;
    questionSeen_ = service_.question();
    if (composer_->text() != questionSeen_) composer_->setText(questionSeen_);
    resetPointer();
    palette_.update(questionSeen_, hasThread());
}

void QuickCompanionBar::paletteChanged() {
    const int recents = int(palette_.recents().size());
    if (recents != recentsSeen_) {
        recentsSeen_ = recents;
        if (service_.question().trimmed().isEmpty()) palette_.rebuild(hasThread());
    }
    const bool rebuilt = results_->setRows(palette_.rows());
    const bool moved = results_->highlighted() != palette_.highlighted();
    results_->setHighlighted(palette_.highlighted());
    refresh();
    if (rebuilt) scrollToHighlighted(false);
    else if (moved) scrollToHighlighted(true);
}

void QuickCompanionBar::uiChanged() {
    if (ui_.focusToken() != focusSeen_) {
        focusSeen_ = ui_.focusToken();
        typing_ = true;
        ui_.setHistory(false);
        resetPointer();
        refreshPalette();
        focusComposer();
    }
    if (ui_.pulse() != pulseSeen_) {
        pulseSeen_ = ui_.pulse();
        if (pulseSeen_) service_.dictation().cancel();
    }
    if (ui_.choosingAttachments()) openChooser();
    else if (auto* chooser = findChild<QFileDialog*>(QStringLiteral("attachmentChooser")); chooser && chooser->isVisible())
        chooser->reject(); // the bar closed or the choice was withdrawn
    if (keyboardHelpPopup_ && !ui_.showingKeyboardHelp()) keyboardHelpPopup_->hide();
    if (ui_.showingKeyboardHelp() && isVisible()) {
        if (!keyboardHelpPopup_) {
            // Shown beside the bar without taking the focus from the composer; the help button,
            // Escape or closing the bar hides it.
            keyboardHelpPopup_ = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                       Qt::WindowDoesNotAcceptFocus);
            keyboardHelpPopup_->setAttribute(Qt::WA_ShowWithoutActivating);
            keyboardHelpPopup_->setObjectName(QStringLiteral("keyboardHelpPopup"));
            buildKeyboardHelp(keyboardHelpPopup_);
            keyboardHelpPopup_->installEventFilter(this);
            connect(keyboardHelpPopup_, &QObject::destroyed, this, [this] { keyboardHelpPopup_ = nullptr; });
        }
        if (!keyboardHelpPopup_->isVisible()) {
            QPalette background = keyboardHelpPopup_->palette();
            background.setColor(QPalette::Window, Color::canvas().resolve(this));
            keyboardHelpPopup_->setPalette(background);
            keyboardHelpPopup_->adjustSize();
            const QPoint anchor = keyHelpButton_->mapToGlobal(QPoint(0, 0));
            keyboardHelpPopup_->move(anchor.x(), anchor.y() - keyboardHelpPopup_->height() - 4);
            keyboardHelpPopup_->show();
        }
    }
    // The confirmation asked over the bar; answering it clears the shared request.
    const std::optional<PemmoConfirm>& confirm = ui_.confirm();
    if (confirm || confirmOverlay_) {
        if (!confirmOverlay_) {
            confirmOverlay_ = confirmOverlay(this);
            confirmOverlay_->installEventFilter(this);
            // What the bar asks about (a conversation's delete) is answered, then the person types
            // on: the keyboard goes to the composer, not back to a row of the history.
            QPointer<QuickCompanionBar> self(this);
            confirmOverlay_->focusAfterClose = [self] {
                if (self) self->focusComposer();
            };
        }
        const auto& shown = confirmOverlay_->request();
        if ((shown ? std::optional<QUuid>(shown->id) : std::nullopt) != (confirm ? std::optional<QUuid>(confirm->id) : std::nullopt))
            confirmOverlay_->setRequest(confirm);
    }
    if (width() != int(ui_.width())) setFixedWidth(int(ui_.width()));
    setEnabled(!ui_.closing());
    refresh();
}

void QuickCompanionBar::resetPointer() {
    restingPointer_ = QCursor::pos();
    hoveredRow_ = -1;
}

void QuickCompanionBar::refreshPalette() {
    palette_.update(service_.question(), hasThread());
}

void QuickCompanionBar::checkUnfinishedQuestion() {
    if (!ui_.revealed() || ui_.pulse() || !service_.question().isEmpty()) return;
    const auto& messages = activeThread().messages();
    if (messages.empty()) return;
    const OruMessage& newest = messages.back();
    const qint64 age = newest.timestamp.msecsTo(clock_.now());
    if (age >= kUnfinishedQuestionMs) return;
    if (const std::optional<QString> question = activeThread().restorableQuestion(newest)) {
        service_.setQuestion(*question);
        typing_ = true;
        focusComposer();
    }
}

void QuickCompanionBar::scheduleNoticeClear() {
    const quint64 generation = ++noticeGeneration_;
    const std::optional<QString> notice = activeThread().notice();
    if (!notice || !isSuccessNotice(*notice)) return;
    QPointer<OruThread> thread(&activeThread());
    fireAfter(
        this, clock_, std::chrono::milliseconds(kNoticeClearMs), CancellationToken::none(),
        [this, generation, notice, thread] {
            if (generation != noticeGeneration_ || !thread) return;
            if (thread->notice() == notice) thread->clearNotice();
        },
        "success notice");
}

void QuickCompanionBar::focusComposer() {
    typing_ = true;
    // On the search pane what the person types is the search's: the pane's query field (its
    // focus proxy) takes the keyboard, wherever the bar would otherwise give it to the composer.
    if (shownPane_ == ContentPane::companion && service_.pane() == QLatin1String("search") && paneContent_ &&
        paneContent_->focusProxy()) {
        paneContent_->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (composer_->isEnabled()) composer_->setFocused(true);
}

// ---------------------------------------------------------------------------------------------
// Refresh

// Colours resolved when a piece was made follow a later change of appearance or contrast: plain
// labels keep their alpha over the new ink or primary colour, symbols are drawn again. The pieces a
// refresh colours by the bar's state (the status line, the conversations selector, the context row)
// are refreshed too: outside a refresh one is posted, since restyling may run inside a paint.
void QuickCompanionBar::restyle() {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const int look = (env.isDark() ? 1 : 0) | (env.increaseContrast() ? 2 : 0);
    if (look == styledLook_) return;
    const bool first = styledLook_ < 0;
    styledLook_ = look;
    if (!first && !refreshing_) QMetaObject::invokeMethod(this, &QuickCompanionBar::refresh, Qt::QueuedConnection);
    const QColor ink = Color::ink().resolve(env);
    const QColor primary = Color::textPrimary().resolve(env);
    for (QLabel* label : findChildren<QLabel*>()) {
        if (!label->property("inkAlpha").isValid() || label == statusLabel_) continue; // coloured by its state
        const qreal alpha = label->property("inkAlpha").toReal();
        QColor color = alpha >= 0.999 ? primary : ink;
        if (alpha < 0.999) color.setAlphaF(ink.alphaF() * alpha);
        if (label->property("symbolSize").isValid()) {
            const QColor old = label->property("symbolColor").value<QColor>();
            // Accent and status colours keep their hue; ink-drawn symbols follow the ink.
            if (old.alphaF() < 0.999 || old == Color::ink().light() || old == Color::ink().dark()) {
                setSymbol(label, label->objectName(), label->property("symbolSize").toReal(),
                          FontWeight(label->property("symbolWeight").toInt()), color);
                label->setProperty("symbolColor", color);
            }
        } else if (label->palette().color(QPalette::WindowText).alphaF() < 0.999 ||
                   label->palette().color(QPalette::WindowText) == Color::textPrimary().light() ||
                   label->palette().color(QPalette::WindowText) == Color::textPrimary().dark()) {
            setLabelColor(label, color);
        }
    }
    for (QWidget* line : findChildren<QWidget*>()) {
        const QVariant lineInk = line->property("lineInk");
        if (!lineInk.isValid()) continue;
        const QPointF o = lineInk.toPointF();
        QPalette p = line->palette();
        p.setColor(QPalette::Window, barInk(this, o.x(), o.y()));
        line->setPalette(p);
    }
}

void QuickCompanionBar::refresh() {
    if (refreshing_) return;
    refreshing_ = true;
    restyle();
    const QuickBarState s = barState();
    refreshSection(s);
    refreshContent(s);
    refreshFooter(s);
    if (header_) header_->arrange();
    const bool overlay = showsDropOverlay(dropActive_, s);
    dropOverlay_->setVisible(overlay);
    if (overlay) {
        dropOverlay_->setGeometry(rect());
        dropOverlay_->raise();
    }
    refreshing_ = false;
    QPointer<QuickCompanionBar> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        // The composer's second line may now fit on one line, or need two.
        if (self->header_) self->header_->arrange();
        self->reportHeights();
    });
}

void QuickCompanionBar::refreshSection(const QuickBarState& s) {
    const SectionForm form = sectionForm(s);
    signInSlot_->setVisible(form == SectionForm::signIn);
    pulseHeader_->setVisible(form == SectionForm::pulse);
    searchHeader_->setVisible(form == SectionForm::search);
    ask_->setVisible(form == SectionForm::ask);
    if (form == SectionForm::pulse && pulse_)
        if (auto* orb = pulseHeader_->findChild<OruOrbView*>()) orb->setState(pulse_->state());
    if (form != SectionForm::ask) return;

    refreshComposer(s);
    OruAttachmentStore& store = service_.attachments();
    const bool hasError = store.error().has_value() || service_.dictation().error().has_value();
    const std::optional<QString>& notice = activeThread().notice();
    const bool hasStarters = !service_.visibleStarters().empty();
    const AskPieces pieces = askPieces(s, hasError, !service_.selection().isEmpty(), notice.has_value(), hasStarters,
                                       palette_.searchError().has_value());
    if (auto* holder = qobject_cast<QWidget*>(attachmentsPlate_->property("holder").value<QObject*>()))
        holder->setVisible(pieces.attachmentsStrip);
    if (pieces.attachmentsStrip) refreshAttachments();
    selectionChip_->setVisible(pieces.selectionChip);
    if (selectionText_->text() != service_.selection()) selectionText_->setText(service_.selection());

    // Notice banner above an empty conversation.
    const QString noticeKey = pieces.noticeBanner ? *notice + (isSuccessNotice(*notice) ? u'1' : u'0') : QString();
    if (noticeHolder_->property("key").toString() != noticeKey) {
        noticeHolder_->setProperty("key", noticeKey);
        clearLayout(noticeHolder_->layout());
        if (pieces.noticeBanner) {
            QPointer<QuickCompanionBar> self(this);
            noticeHolder_->layout()->addWidget(noticeBanner(isSuccessNotice(*notice), *notice, [self] {
                if (self) self->activeThread().clearNotice();
            }, this));
        }
    }
    noticeHolder_->setVisible(pieces.noticeBanner);
    refreshSuggestions(s, pieces.suggestions, pieces.starters);
    paletteDivider_->setVisible(pieces.resultList);
    resultPlate_->setVisible(pieces.resultList);
    if (pieces.resultList) {
        results_->setRows(palette_.rows());
        results_->setHighlighted(palette_.highlighted());
        const int height = int(std::ceil(resultListHeight(results_->contentHeight())));
        if (results_->height() != height) results_->setFixedHeight(height);
    }
    retryButton_->setVisible(pieces.retry);
}

void QuickCompanionBar::refreshComposer(const QuickBarState& s) {
    const QString placeholder = s.student ? L10n::string(QStringLiteral("Search, open a page or add a task…"))
                                : hasThread() ? L10n::string(QStringLiteral("Ask a follow-up…"))
                                              : L10n::string(QStringLiteral("Ask Oru…"));
    if (composer_->editor()->placeholderText() != placeholder) composer_->editor()->setPlaceholderText(placeholder);
    if (composer_->text() != s.question) composer_->setText(s.question);
    const OruDictation::Phase phase = phaseOf(service_);
    composer_->setEnabled(phase == OruDictation::Phase::idle);

    attachButton_->setVisible(!s.student);
    dictateButton_->setVisible(!s.student);
    controlsDivider_->setVisible(!s.student);
    attachButton_->setEnabled(!s.chatBusy && !s.attachmentsLoading && s.dictationIdle);
    dictateButton_->setEnabled(!s.chatBusy && !s.attachmentsLoading);
    const bool dictating = phase != OruDictation::Phase::idle;
    dictateButton_->setSymbol(dictating ? QStringLiteral("stop.fill") : QStringLiteral("mic"));
    const QString dictateLabel = L10n::string(dictating ? QStringLiteral("Stop dictation") : QStringLiteral("Dictate text"));
    dictateButton_->setToolTip(dictateLabel);
    KitAccessibility::setName(dictateButton_, dictateLabel);
    dictateButton_->setProperty("active", dictating);
    const bool contrast = ViewEnvironment::of(this).increaseContrast();
    dictateButton_->setTint(dictating ? Color::danger() : Color::ink().opacity(contrast ? 0.9 : 0.76));

    sendButton_->setVisible(!s.chatBusy);
    stopButton_->setVisible(s.chatBusy);
    sendButton_->setEnabled(quickbar::canSubmit(s));
    const bool oru = sendsToOru(s);
    static_cast<RoundGlyphButton*>(sendButton_)
        ->setLabels(oru ? QStringLiteral("arrow.up") : QStringLiteral("return"),
                    L10n::string(oru ? QStringLiteral("Send to Oru") : QStringLiteral("Run")));

    // Status line.
    const StatusCase status = statusCase(s, dictationPhase(phase));
    QString text;
    QString symbol;
    bool spinner = false;
    QString help;
    switch (status) {
    case StatusCase::authorizing:
        spinner = true;
        text = L10n::string(QStringLiteral("Allow microphone and speech access to dictate."));
        break;
    case StatusCase::listening:
        symbol = QStringLiteral("waveform");
        text = L10n::string(QStringLiteral("Dictating… Stop to edit and send."));
        break;
    case StatusCase::finishing:
        spinner = true;
        text = L10n::string(QStringLiteral("Finishing dictation…"));
        break;
    case StatusCase::preparing:
        spinner = true;
        text = L10n::string(QStringLiteral("Preparing attachments…"));
        break;
    case StatusCase::attachments:
        symbol = QStringLiteral("paperclip");
        text = L10n::string(QStringLiteral("Send to Oru"));
        help = L10n::string(QStringLiteral("Send these files to Oru with an optional message."));
        break;
    case StatusCase::reply:
        symbol = QStringLiteral("bubble.left");
        text = L10n::string(QStringLiteral("Return sends your reply to Oru"));
        break;
    case StatusCase::hint: symbol = QStringLiteral("info.circle"); text = palette_.rows()[s.highlighted].title; break;
    case StatusCase::run:
        symbol = QStringLiteral("return");
        text = L10n::format(L10n::string(QStringLiteral("Return · %@")), {palette_.rows()[s.highlighted].actionLabel()});
        break;
    case StatusCase::chips:
    case StatusCase::none: break;
    }
    const bool line = status != StatusCase::none && status != StatusCase::chips;
    statusRow_->setVisible(line);
    if (line) {
        const QColor color = status == StatusCase::listening ? Color::danger().resolve(this) : barInk(this, 0.76, 0.90);
        statusSpinner_->setVisible(spinner);
        statusSymbol_->setVisible(!symbol.isEmpty());
        if (!symbol.isEmpty()) setSymbol(statusSymbol_, symbol, 12, FontWeight::Regular, color);
        setLabelColor(statusLabel_, color);
        statusLabel_->setText(QFontMetrics(statusLabel_->font()).elidedText(text, Qt::ElideRight, 340 - 19));
        statusLabel_->setProperty("fullText", text);
        setPlainToolTip(statusRow_, help.isEmpty() ? text : text + u'\n' + help);
    }
    const bool showChips = status == StatusCase::chips;
    if (showChips && chips_->layout()->count() == 0) {
        QList<QWidget*> chips;
        const struct {
            const char* title;
            const char* symbol;
            const char* fill;
        } examples[] = {{"Create task", "checkmark.circle", "task "},
                        {"Search Pemmo", "magnifyingglass", "search "},
                        {"Focus", "timer", "focus 25"}};
        for (const auto& example : examples) {
            const QString fill = QString::fromLatin1(example.fill);
            chips << new QuickComposerActionChip(L10n::string(QString::fromLatin1(example.title)),
                                                 QString::fromLatin1(example.symbol), [this, fill] { fillComposer(fill); });
        }
        chips_->layout()->addWidget(chipsRow(chips, int(ui_.width()) - 36));
    }
    chips_->setVisible(showChips);
    contextRow_->setVisible(!s.student);
    if (!s.student) refreshContextRow();
}

void QuickCompanionBar::refreshContextRow() {
    // A Wayland session lets no program read another's selection: the action is not offered.
    const bool selectionReadable = !ShareableContent::isWaylandSession();
    if (selectedTextButton_->isVisibleTo(this) != selectionReadable) {
        selectedTextButton_->setVisible(selectionReadable);
        selectedTextDivider_->setVisible(selectionReadable);
    }
    const bool compact = ui_.width() < kCompactWidth;
    if (selectedTextLabel_->isVisibleTo(selectedTextButton_) == compact) {
        selectedTextLabel_->setVisible(!compact);
        if (QWidget* label = selectedTextLabel_->parentWidget()) label->adjustSize();
        selectedTextButton_->updateGeometry();
    }
    const std::optional<MeetingBinding> binding = hooks_.meetingBinding ? hooks_.meetingBinding() : std::nullopt;
    const std::optional<CalendarEvent> detached =
        !binding && hooks_.detachedLiveMeeting ? hooks_.detachedLiveMeeting() : std::nullopt;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(binding ? (binding->live ? u'L' : u'U') : u'-')
                            .arg(binding ? binding->event.title : QString())
                            .arg(detached ? detached->title : QString())
                            .arg(compact)
                            .arg(ViewEnvironment::of(this).isDark());
    if (key != contextKey_) {
        contextKey_ = key;
        clearLayout(meetingSlot_->layout());
        const QColor ink = barInk(this, 0.76, 0.90);
        if (binding) {
            auto* chip = new CapsuleBox;
            chip->setObjectName(binding->live ? QStringLiteral("liveChip") : QStringLiteral("upNextChip"));
            auto* row = new QHBoxLayout(chip);
            row->setContentsMargins(8, 0, 0, 0);
            row->setSpacing(2);
            auto* group = new QWidget;
            auto* g = new QHBoxLayout(group);
            g->setContentsMargins(0, 0, 0, 0);
            g->setSpacing(5);
            if (binding->live) g->addWidget(new PulseDot(AdaptiveColor::fixed(Color::liveRed()), 6, true));
            else
                g->addWidget(symbolLabel(QStringLiteral("calendar"), 10, FontWeight::Semibold,
                                         Color::themeAccent().resolve(this)));
            const QString title = L10n::format(
                L10n::string(binding->live ? QStringLiteral("Live · %@") : QStringLiteral("Up next · %@")),
                {binding->event.title});
            const QFont font = readingFont(this, 11, FontWeight::Medium);
            auto* label = barLabel(elideMiddle(title, font, compact ? 140 : 200), font, Color::textPrimary().resolve(this));
            label->setObjectName(QStringLiteral("meetingTitle"));
            KitAccessibility::setName(label, title);
            g->addWidget(label);
            group->setToolTip(L10n::string(
                binding->live ? QStringLiteral("Oru hears this meeting. Questions here continue the companion's conversation.")
                              : QStringLiteral("Oru has this meeting's details and CRM context.")));
            row->addWidget(group);
            auto* close = new IconButton(QStringLiteral("xmark"), Color::ink().opacity(0.76), std::nullopt, 28,
                                         L10n::string(QStringLiteral("Ask about something else")), [this] {
                                             if (hooks_.dismissMeetingBinding) hooks_.dismissMeetingBinding();
                                             focusComposer();
                                         });
            close->setObjectName(QStringLiteral("dismissMeeting"));
            row->addWidget(close);
            meetingSlot_->layout()->addWidget(chip);
        } else if (detached) {
            auto* labelRow = new QWidget;
            auto* l = new QHBoxLayout(labelRow);
            l->setContentsMargins(0, 0, 0, 0);
            l->setSpacing(5);
            l->addWidget(new PulseDot(AdaptiveColor::fixed(Color::liveRed()), 6, true));
            const QString title = L10n::format(L10n::string(QStringLiteral("Back to %@")), {detached->title});
            const QFont font = readingFont(this, 11, FontWeight::Regular);
            l->addWidget(barLabel(elideMiddle(title, font, 160), font, ink));
            auto* back = new PemmoButton(
                [this] {
                    service_.setDetachedMeetingId(std::nullopt);
                    focusComposer();
                },
                labelRow);
            back->setObjectName(QStringLiteral("backToMeeting"));
            KitAccessibility::setName(back, title);
            back->setToolTip(L10n::string(QStringLiteral("Return to the live meeting's conversation")));
            back->setFixedHeight(32);
            meetingSlot_->layout()->addWidget(back);
        }
        meetingSlot_->setVisible(binding || detached);
    }

    // The Conversations menu's label: mode chip, title, chevron.
    const OruThread& thread = activeThread();
    const bool showsMode = thread.persona().value() != OruPersona::general || thread.pinnedMode().has_value();
    const OruPersona mode = thread.pinnedMode().value_or(thread.persona());
    if (showsMode) {
        QImage icon = Symbols::image(modeSymbol(mode), 10, FontWeight::Semibold, mode.tint().resolve(this), 2.0);
        QPixmap pixmap = QPixmap::fromImage(icon);
        pixmap.setDevicePixelRatio(2.0);
        conversationsButton_->setIcon(QIcon(pixmap));
        conversationsButton_->setIconSize(QSize(10, 10));
        conversationsButton_->setProperty("modeSymbol", modeSymbol(mode));
        conversationsButton_->setProperty(
            "modeHelp", L10n::format(L10n::string(thread.pinnedMode() ? QStringLiteral("%@ mode · pinned")
                                                                      : QStringLiteral("%@ mode")),
                                     {mode.title()}));
    } else {
        conversationsButton_->setIcon(QIcon());
        conversationsButton_->setProperty("modeSymbol", QString());
        conversationsButton_->setProperty("modeHelp", QString());
    }
    const QString title = conversationTitle();
    const QString shown = elideMiddle(title, conversationsButton_->font(), compact ? 120 : 160) + QStringLiteral("  ⌄");
    if (conversationsButton_->text() != shown) conversationsButton_->setText(shown);
    conversationsButton_->setProperty("conversationTitle", title);
    const QString help = conversationsButton_->property("modeHelp").toString();
    conversationsButton_->setToolTip(help.isEmpty() ? L10n::string(QStringLiteral("Conversations"))
                                                    : L10n::string(QStringLiteral("Conversations")) + u'\n' + help);
    QPalette p = conversationsButton_->palette();
    p.setColor(QPalette::ButtonText, barInk(this, 0.76, 0.90));
    conversationsButton_->setPalette(p);
}

void QuickCompanionBar::refreshAttachments() {
    OruAttachmentStore& store = service_.attachments();
    QString key;
    for (const OruAttachment& item : store.items()) key += item.id.toString();
    if (key != attachmentsKey_) {
        attachmentsKey_ = key;
        clearLayout(attachmentChips_->layout());
        for (const OruAttachment& item : store.items()) {
            const QUuid id = item.id;
            QPointer<OruAttachmentStore> owner(&store);
            attachmentChips_->layout()->addWidget(new OruAttachmentChip(item, [owner, id] {
                if (owner) owner->remove(id);
            }));
        }
        static_cast<QHBoxLayout*>(attachmentChips_->layout())->addStretch(1);
    }
    if (auto* scroller = attachmentsPlate_->findChild<QScrollArea*>(QStringLiteral("attachmentsScroller"))) {
        scroller->setVisible(!store.items().isEmpty());
        scroller->setFixedHeight(store.items().isEmpty() ? 0 : attachmentChips_->sizeHint().height());
    }
    const std::optional<QString> error = store.error() ? store.error() : service_.dictation().error();
    attachmentError_->setVisible(error.has_value());
    if (error) attachmentError_->setText(QStringLiteral("⚠ ") + *error);
}

void QuickCompanionBar::refreshSuggestions(const QuickBarState& s, bool show, bool starters) {
    suggestions_->setVisible(show);
    if (!show) return;
    startersSlot_->setVisible(starters);
    if (!starters) return;
    QString key = QString::number(s.chatBusy) + QString::number(service_.starters().size());
    const std::vector<OruStarter> visible = service_.visibleStarters();
    for (const OruStarter& starter : visible) key += starter.label + u'\x1f';
    if (key == startersKey_) return;
    startersKey_ = key;
    clearLayout(startersSlot_->layout());
    QPointer<QuickCompanionBar> self(this);
    startersSlot_->layout()->addWidget(new OruStarterRows(
        visible, 13, service_.starters().size() > 3, s.chatBusy,
        [self](const OruStarter& starter) {
            if (self && self->hooks_.ask) self->hooks_.ask(starter.message);
        },
        [self] {
            if (self) self->service_.rotateStarters();
        },
        14));
}

void QuickCompanionBar::refreshContent(const QuickBarState& s) {
    const ContentPane pane = contentPane(s);
    const QString paneKey = s.pane.value_or(QString());
    const bool same = pane == shownPane_ && contentPane_ && contentPane_->property("paneKey").toString() == paneKey;
    if (!same) {
        clearLayout(content_->layout());
        contentPane_ = nullptr;
        paneContent_ = nullptr;
        shownPane_ = pane;
        const std::optional<double> opacity = defaults_.number(QString::fromLatin1(kOpacityKey)).value_or(kDefaultBarOpacity);
        QWidget* inner = nullptr;
        switch (pane) {
        case ContentPane::none: break;
        case ContentPane::pulse:
            inner = hooks_.pulseWorkspace ? hooks_.pulseWorkspace() : nullptr;
            break;
        case ContentPane::companion:
            inner = hooks_.companionPane ? hooks_.companionPane(paneKey != QLatin1String("search")) : nullptr;
            paneContent_ = inner;
            break;
        case ContentPane::history: {
            QWidget* status = hooks_.companionStatus ? hooks_.companionStatus({QStringLiteral("history")}) : nullptr;
            auto* list = new RecentConversationsList(service_, ui_, history_, status);
            QPointer<QuickCompanionBar> self(this);
            list->onOpened = [self] {
                if (!self) return;
                self->typing_ = true;
                self->focusComposer();
            };
            list->onRenameEnded = [self] {
                if (self) self->focusComposer();
            };
            auto* panel = new QWidget;
            auto* col = new QVBoxLayout(panel);
            col->setContentsMargins(18, 12, 18, 12);
            col->setSpacing(4);
            col->addWidget(list);
            col->addStretch(1);
            auto* scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->viewport()->setAutoFillBackground(false);
            scroll->setWidget(panel);
            panel->setAutoFillBackground(false);
            scroll->setObjectName(QStringLiteral("historyPane"));
            inner = scroll;
            break;
        }
        case ContentPane::conversation: {
            QPointer<QuickCompanionBar> self(this);
            auto* reading = new OruReadingScroll(
                14, QMargins(6, 14, 6, 14), nullptr,
                [self](const OruMessage& message) -> QWidget* { return self ? self->conversationRow(message) : nullptr; },
                [self]() -> QWidget* { return self ? self->conversationTrailer() : nullptr; });
            reading->setObjectName(QStringLiteral("conversationPane"));
            reading->follow(&activeThread());
            inner = reading;
            break;
        }
        }
        if (pane != ContentPane::none) {
            auto* holder = new QWidget;
            holder->setProperty("paneKey", paneKey);
            auto* col = new QVBoxLayout(holder);
            col->setContentsMargins(0, 0, 0, 0);
            col->setSpacing(0);
            if (pane != ContentPane::pulse) col->addWidget(hline(this));
            auto* plate = new GlassPlate(inner ? inner : new QWidget, 10, 0, opacity, prefs_);
            plate->setObjectName(QStringLiteral("pane"));
            col->addWidget(plate, 1);
            content_->layout()->addWidget(holder);
            contentPane_ = holder;
        }
    }
    content_->setVisible(s.signedIn && pane != ContentPane::none);
    if (contentPane_) {
        const int height = int(std::round(ui_.readingHeight())) + (shownPane_ == ContentPane::pulse ? 0 : 1);
        if (contentPane_->height() != height) contentPane_->setFixedHeight(height);
    }
}

QWidget* QuickCompanionBar::conversationRow(const OruMessage& message) {
    OruThreadActions actions;
    actions.tasks = tasks_;
    QPointer<QuickCompanionBar> self(this);
    actions.openPath = [self](const QString& path) {
        if (self) self->openLink(path);
    };
    auto* row = new OruMessageRow(&activeThread(), message, 14, actions, 15);
    auto* padded = new QWidget;
    auto* l = new QVBoxLayout(padded);
    l->setContentsMargins(15, 12, 15, 12);
    l->addWidget(row);
    return new GlassPlate(padded, 10, 0, defaults_.number(QString::fromLatin1(kOpacityKey)).value_or(kDefaultBarOpacity),
                          HUDPrefs::shared());
}

QWidget* QuickCompanionBar::conversationTrailer() {
    auto* trailer = new QWidget;
    trailer->setObjectName(QStringLiteral("conversationTrailer"));
    auto* col = new QVBoxLayout(trailer);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    OruThinking::Style style;
    style.size = 16;
    style.font = Font::brand(13, FontWeight::Regular);
    style.tint = Color::themeAccent().resolve(this);
    style.textColor = barInk(this, 0.76, 0.90);
    style.spacing = 15;
    auto* thinkingHolder = new QWidget;
    auto* th = new QHBoxLayout(thinkingHolder);
    th->setContentsMargins(15, 0, 15, 0);
    auto* thinking = new OruThinking(activeThread().activity(), activeThread().activityForm(), style);
    thinking->setObjectName(QStringLiteral("thinking"));
    th->addWidget(thinking);
    th->addStretch(1);
    col->addWidget(thinkingHolder);
    auto* noticeHolder = new QWidget;
    noticeHolder->setObjectName(QStringLiteral("trailerNotice"));
    auto* nh = new QVBoxLayout(noticeHolder);
    nh->setContentsMargins(12, 0, 12, 0);
    col->addWidget(noticeHolder);
    if (hooks_.companionStatus)
        if (QWidget* status = hooks_.companionStatus({QStringLiteral("setup"), QStringLiteral("chat")})) {
            auto* holder = new QWidget;
            auto* l = new QVBoxLayout(holder);
            l->setContentsMargins(15, 0, 15, 0);
            l->addWidget(status);
            col->addWidget(holder);
        }
    QPointer<QuickCompanionBar> self(this);
    QPointer<OruThread> thread(&activeThread());
    auto update = [self, thread, thinkingHolder, thinking, noticeHolder, nh] {
        if (!self || !thread) return;
        const bool thinks = thread->busy() && !thread->streamingReply();
        thinkingHolder->setVisible(thinks);
        thinking->setLabel(thread->activity());
        const std::optional<QString>& notice = thread->notice();
        const QString key = notice ? *notice + (self->isSuccessNotice(*notice) ? u'1' : u'0') : QString();
        if (noticeHolder->property("key").toString() != key) {
            noticeHolder->setProperty("key", key);
            clearLayout(nh);
            if (notice)
                nh->addWidget(noticeBanner(self->isSuccessNotice(*notice), *notice, [thread] {
                    if (thread) thread->clearNotice();
                }, self));
        }
        noticeHolder->setVisible(notice.has_value());
    };
    connect(&activeThread(), &OruThread::changed, trailer, update);
    update();
    return trailer;
}

void QuickCompanionBar::refreshFooter(const QuickBarState& s) {
    const bool label = !s.signedIn || s.pulse;
    oruLabel_->setVisible(label);
    keyHelpButton_->setVisible(!label);
    busySpinner_->setVisible(!label && palette_.busy());
    const QString hint = keyHint();
    if (keyHintLabel_->text() != hint) keyHintLabel_->setText(hint);
    keyHelpButton_->setToolTip(L10n::string(s.pane == QStringLiteral("search")
                                                ? QStringLiteral("Return searches. Esc goes back.")
                                                : QStringLiteral("Return sends. Shift+Return starts a new line.")));
    // The compositor places a Wayland session's windows: there is no dock to leave there.
    detachButton_->setVisible(ui_.cameraWidth().has_value() && !ShareableContent::isWaylandSession());
    auto* pin = static_cast<PinToggle*>(pinToggle_);
    pin->setVisible(s.pulse);
    pin->setOn(ui_.pinned());
    pin->setToolTip(L10n::string(ui_.pinned() ? QStringLiteral("Pinned. Click to let this close when you click elsewhere.")
                                              : QStringLiteral("Keep this work visible when you click elsewhere")));
    const bool expanded = isExpanded(layout_.oru());
    expandButton_->setSymbol(expanded ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                      : QStringLiteral("arrow.up.left.and.arrow.down.right"));
    const QString help = L10n::string(expanded ? QStringLiteral("Restore window size") : QStringLiteral("Expand window"));
    expandButton_->setToolTip(help);
    KitAccessibility::setName(expandButton_, help);
}

void QuickCompanionBar::reportHeights() {
    if (layout()) layout()->activate();
    // Docked in a dock surface, its grab strip above the bar belongs to the window too.
    const bool strip = !drawsPlate_ && ui_.cameraWidth().has_value();
    const qreal whole = sizeHint().height() + (strip ? kDockAllowance : 0);
    const qreal chrome = quickbar::chromeHeight(section_->isVisible() ? section_->sizeHint().height() : 0, ui_.cameraWidth());
    // Sent every time: the controller keeps the height it was last told and ignores a repeat.
    if (onHeight) onHeight(whole);
    if (chrome != chromeHeight_) {
        chromeHeight_ = chrome;
        if (onChromeHeight) onChromeHeight(chrome);
    }
}

QSize QuickCompanionBar::sizeHint() const {
    // The height the content takes at the bar's own width: wrapped lines (a notice, a status, the
    // composer's second line) are as many as that width makes them, not as the layout's own
    // preferred width would.
    const int width = int(ui_.width());
    QLayout* stack = layout();
    if (!stack) return QSize(width, 0);
    return QSize(width, stack->hasHeightForWidth() ? stack->totalHeightForWidth(width) : stack->sizeHint().height());
}


} // namespace pemmo
