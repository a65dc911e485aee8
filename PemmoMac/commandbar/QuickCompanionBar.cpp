// The bar: its construction (the section, composer, context row, content area and footer) and its
// events. Its reactions and refresh are in QuickCompanionBarRefresh.cpp, its actions in
// QuickCompanionBarActions.cpp.
#include "commandbar/QuickCompanionBar.h"

#include "assistant/OruAttachmentDropTarget.h"
#include "commandbar/QuickCompanionBarParts.h"
#include "foundation/L10n.h"
#include "ui/KitAccessibility.h"
#include "ui/LiteralText.h"
#include "ui/MenuKeys.h"

namespace pemmo {

using namespace quickbar;
using namespace quickbarparts;

// ---------------------------------------------------------------------------------------------
// Construction

QuickCompanionBar::QuickCompanionBar(Models models, Hooks hooks, QWidget* parent)
    : QWidget(parent), service_(models.service), palette_(models.palette), ui_(models.ui), layout_(models.layout),
      prefs_(models.prefs), defaults_(models.defaults), clock_(models.clock), pulse_(models.pulse),
      tasks_(models.tasks), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("quickCompanionBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Files dropped anywhere on the bar go to the composer's attachments, while the bar takes
    // them; the overlay shows while a drag it would take hovers.
    auto* dropTarget = new OruAttachmentDropTarget(this, &service_.attachments());
    dropTarget->canDrop = [this] { return !refusesDrop(barState()); };
    dropTarget->onHover = [this](bool hovering) { setDropActive(hovering); };
    focusSeen_ = ui_.focusToken();
    pulseSeen_ = ui_.pulse();
    questionSeen_ = service_.question();
    recentsSeen_ = int(palette_.recents().size());
    dictationIdleSeen_ = phaseOf(service_) == OruDictation::Phase::idle;
    build();

    connect(&service_, &WorkspaceCompanion::changed, this, [this] {
        followThread();
        questionChanged();
        refresh();
    });
    connect(&palette_, &CommandPalette::changed, this, &QuickCompanionBar::paletteChanged);
    connect(&ui_, &QuickCompanionUI::changed, this, &QuickCompanionBar::uiChanged);
    connect(&service_.attachments(), &OruAttachmentStore::changed, this, &QuickCompanionBar::refresh);
    connect(&service_.dictation(), &OruDictation::changed, this, [this] {
        const bool idle = phaseOf(service_) == OruDictation::Phase::idle;
        if (idle && !dictationIdleSeen_) {
            typing_ = true;
            focusComposer();
        }
        dictationIdleSeen_ = idle;
        refresh();
    });
    connect(&layout_, &PanelLayoutPreferences::changed, this, &QuickCompanionBar::refresh);
    if (pulse_) connect(pulse_, &PulseService::changed, this, &QuickCompanionBar::refresh);
    // refresh() restyles first and then gives the status line the ink its case takes.
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        refresh();
        update();
    });

    auto* search = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    search->setContext(Qt::WidgetWithChildrenShortcut);
    connect(search, &QShortcut::activated, this, [this] {
        const bool open = service_.pane() == QStringLiteral("search");
        service_.setPane(open ? std::nullopt : std::optional<QString>(QStringLiteral("search")));
    });
    auto* send = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    send->setContext(Qt::WidgetWithChildrenShortcut);
    connect(send, &QShortcut::activated, this, [this] { submit(); });

    followThread();
    messageCountSeen_ = int(activeThread().messages().size());
    noticeSeen_ = activeThread().notice();
    refresh();
    scheduleNoticeClear();
}

QuickCompanionBar::~QuickCompanionBar() {
    if (keyboardHelpPopup_) delete keyboardHelpPopup_;
    // The composer is deleted with the bar's children, after the bar's own members; its focus
    // and text changes on the way out must not reach them.
    if (composer_) composer_->disconnect(this);
}

OruThread& QuickCompanionBar::activeThread() const {
    if (hooks_.activeThread)
        if (OruThread* thread = hooks_.activeThread()) return *thread;
    return service_.thread();
}

quickbar::QuickBarState QuickCompanionBar::barState() const {
    QuickBarState s;
    s.signedIn = !hooks_.isSignedIn || hooks_.isSignedIn();
    s.student = service_.student();
    s.chatBusy = service_.chatBusy() || activeThread().busy();
    s.pulse = ui_.pulse();
    s.history = ui_.history();
    s.closing = ui_.closing();
    s.confirm = ui_.confirm().has_value();
    s.pane = service_.pane();
    s.question = service_.question();
    s.messageCount = int(activeThread().messages().size());
    OruAttachmentStore& store = service_.attachments();
    s.attachmentItems = int(store.items().size());
    s.attachmentsLoading = store.isLoading();
    s.dictationIdle = phaseOf(service_) == OruDictation::Phase::idle;
    const QList<PaletteRow>& rows = palette_.rows();
    s.rowCount = int(rows.size());
    s.highlighted = palette_.highlighted();
    if (s.highlighted >= 0 && s.highlighted < s.rowCount) s.highlightedKind = rows[s.highlighted].kind;
    return s;
}

bool QuickCompanionBar::hasThread() const {
    return quickbar::hasThread(int(activeThread().messages().size()), service_.chatBusy() || activeThread().busy());
}

QString QuickCompanionBar::conversationTitle() const {
    const bool bound = hooks_.meetingBinding && hooks_.meetingBinding().has_value();
    return quickbar::conversationTitle(bound, activeThread().conversationID(), service_.conversations(), hasThread());
}

bool QuickCompanionBar::isSuccessNotice(const QString& text) const {
    QStringList templates;
    for (const QString& key : successNoticeTemplates()) templates << L10n::string(key);
    const auto& last = palette_.lastNotice();
    return quickbar::isSuccessNotice(text, activeThread().noticeSucceeded(),
                                     last ? std::optional<QString>(last->text) : std::nullopt, last && last->failed,
                                     templates);
}

void QuickCompanionBar::build() {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->setSizeConstraint(QLayout::SetMinAndMaxSize);

    // ---- Top section.
    section_ = new QWidget;
    section_->setObjectName(QStringLiteral("section"));
    auto* sectionColumn = new QVBoxLayout(section_);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    sectionColumn->setSpacing(0);

    signInSlot_ = new QWidget;
    signInSlot_->setObjectName(QStringLiteral("signIn"));
    auto* signInLayout = new QVBoxLayout(signInSlot_);
    signInLayout->setContentsMargins(0, 8, 0, 8);
    if (hooks_.signInView)
        if (QWidget* view = hooks_.signInView()) signInLayout->addWidget(view);
    sectionColumn->addWidget(signInSlot_);

    const std::optional<double> opacity = defaults_.number(QString::fromLatin1(kOpacityKey)).value_or(kDefaultBarOpacity);
    auto soft = [](QWidget* button) {
        if (auto* b = qobject_cast<PemmoButton*>(button)) {
            PemmoSoftButtonStyle style;
            style.compact = true;
            b->setButtonStyle(style);
        }
    };

    // Pulse header.
    {
        auto* inner = new QWidget;
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(12);
        row->addWidget(new OruOrbView(pulse_ ? pulse_->state() : PulseState::calm, 35, false));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(barLabel(L10n::string(QStringLiteral("Oru Pulse")), readingFont(this, 13, FontWeight::Semibold),
                                  Color::textPrimary().resolve(this)));
        texts->addWidget(barLabel(L10n::string(QStringLiteral("Your work, in motion")),
                                  readingFont(this, 11, FontWeight::Regular), barInk(this, 0.65, 0.82)));
        row->addLayout(texts);
        row->addStretch(1);
        auto* ask = new PemmoButton(
            [this] {
                ui_.setPulse(false);
                ui_.setPinned(false);
                typing_ = true;
                focusComposer();
            },
            L10n::string(QStringLiteral("Ask Oru")));
        ask->setObjectName(QStringLiteral("pulseAskOru"));
        soft(ask);
        row->addWidget(ask);
        pulseHeader_ = new GlassPlate(inner, 20, 0, opacity, prefs_);
        pulseHeader_->setObjectName(QStringLiteral("pulseHeader"));
        sectionColumn->addWidget(pulseHeader_);
    }
    // Search header.
    {
        auto* inner = new QWidget;
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(10);
        row->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), 16, FontWeight::Medium,
                                   Color::themeAccent().resolve(this)));
        row->addWidget(barLabel(L10n::string(QStringLiteral("Search Pemmo")), readingFont(this, 17, FontWeight::Medium),
                                Color::textPrimary().resolve(this)));
        row->addStretch(1);
        auto* ask = new PemmoButton(
            [this] {
                service_.setPane(std::nullopt);
                typing_ = true;
                focusComposer();
            },
            L10n::string(QStringLiteral("Ask Oru")));
        ask->setObjectName(QStringLiteral("searchAskOru"));
        soft(ask);
        row->addWidget(ask);
        searchHeader_ = new GlassPlate(inner, 20, 0, opacity, prefs_);
        searchHeader_->setObjectName(QStringLiteral("searchHeader"));
        sectionColumn->addWidget(searchHeader_);
    }

    // Ask section.
    ask_ = new QWidget;
    ask_->setObjectName(QStringLiteral("askSection"));
    auto* askColumn = new QVBoxLayout(ask_);
    askColumn->setContentsMargins(0, 0, 0, 0);
    askColumn->setSpacing(0);
    auto* composerPlate = new GlassPlate(buildComposer(), 20, 0, opacity, prefs_);
    composerPlate->setObjectName(QStringLiteral("composerPlate"));
    askColumn->addWidget(composerPlate);

    {
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(10, 10, 10, 10);
        col->setSpacing(8);
        attachmentChips_ = new QWidget;
        auto* chipsLayout = new QHBoxLayout(attachmentChips_);
        chipsLayout->setContentsMargins(0, 0, 0, 0);
        chipsLayout->setSpacing(8);
        auto* scroller = new QScrollArea;
        scroller->setObjectName(QStringLiteral("attachmentsScroller"));
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidgetResizable(true);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->viewport()->setAutoFillBackground(false);
        scroller->setWidget(attachmentChips_);
        attachmentChips_->setAutoFillBackground(false);
        col->addWidget(scroller);
        attachmentError_ = barLabel(QString(), readingFont(this, 12, FontWeight::Regular), Color::warning().resolve(this));
        attachmentError_->setObjectName(QStringLiteral("attachmentError"));
        attachmentError_->setWordWrap(true);
        col->addWidget(attachmentError_);
        attachmentsPlate_ = new GlassPlate(inner, 16, 0, opacity, prefs_);
        attachmentsPlate_->setObjectName(QStringLiteral("attachmentsStrip"));
        auto* wrap = new QWidget;
        auto* wrapLayout = new QVBoxLayout(wrap);
        wrapLayout->setContentsMargins(18, 0, 18, 10);
        wrapLayout->addWidget(attachmentsPlate_);
        askColumn->addWidget(wrap);
        attachmentsPlate_->setProperty("holder", QVariant::fromValue<QObject*>(wrap));
    }

    if (hooks_.companionStatus)
        if (QWidget* status = hooks_.companionStatus({QStringLiteral("setup")})) {
            setupStatus_ = new QWidget;
            auto* l = new QVBoxLayout(setupStatus_);
            l->setContentsMargins(18, 0, 18, 0);
            l->addWidget(status);
            askColumn->addWidget(setupStatus_);
        }

    // Selection chip.
    {
        selectionChip_ = new QWidget;
        selectionChip_->setObjectName(QStringLiteral("selectionChip"));
        auto* outer = new QVBoxLayout(selectionChip_);
        outer->setContentsMargins(18, 0, 18, 12);
        auto* box = new AccentBox;
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(8);
        auto* quote = symbolLabel(QStringLiteral("text.quote"), 11, FontWeight::Medium, Color::themeAccent().resolve(this));
        row->addWidget(quote, 0, Qt::AlignTop);
        selectionText_ = barLabel(QString(), readingFont(this, 12, FontWeight::Regular), barInk(this, 0.76, 0.90));
        selectionText_->setWordWrap(true);
        selectionText_->setMaximumHeight(QFontMetrics(selectionText_->font()).lineSpacing() * 3 + 2);
        row->addWidget(selectionText_, 1, Qt::AlignTop);
        auto* remove = new HUDCardAction(QStringLiteral("xmark"), L10n::string(QStringLiteral("Remove context")),
                                         Color::ink().opacity(0.76), [this] { service_.setSelection(QString()); });
        remove->setObjectName(QStringLiteral("removeSelection"));
        row->addWidget(remove, 0, Qt::AlignTop);
        outer->addWidget(box);
        askColumn->addWidget(selectionChip_);
    }

    noticeHolder_ = new QWidget;
    noticeHolder_->setObjectName(QStringLiteral("sectionNotice"));
    auto* noticeLayout = new QVBoxLayout(noticeHolder_);
    noticeLayout->setContentsMargins(18, 0, 18, 10);
    askColumn->addWidget(noticeHolder_);

    suggestions_ = new QWidget;
    suggestions_->setObjectName(QStringLiteral("suggestions"));
    auto* suggestionsColumn = new QVBoxLayout(suggestions_);
    suggestionsColumn->setContentsMargins(0, 0, 0, 0);
    suggestionsColumn->setSpacing(0);
    whisperSlot_ = new QWidget;
    auto* whisperLayout = new QVBoxLayout(whisperSlot_);
    whisperLayout->setContentsMargins(18, 0, 18, 10);
    if (hooks_.pulseWhisper) {
        QPointer<QuickCompanionBar> self(this);
        if (QWidget* whisper = hooks_.pulseWhisper([self] {
                if (!self) return;
                if (self->pulse_) {
                    self->pulse_->closeWork();
                    self->pulse_->setShowsUpdates(true);
                }
                if (self->hooks_.openOru) self->hooks_.openOru();
            }))
            whisperLayout->addWidget(whisper);
    }
    whisperSlot_->setVisible(whisperLayout->count() > 0);
    suggestionsColumn->addWidget(whisperSlot_);
    startersSlot_ = new QWidget;
    startersSlot_->setObjectName(QStringLiteral("starters"));
    auto* startersLayout = new QVBoxLayout(startersSlot_);
    startersLayout->setContentsMargins(10, 0, 10, 8);
    suggestionsColumn->addWidget(startersSlot_);
    askColumn->addWidget(suggestions_);

    paletteDivider_ = hline(this);
    askColumn->addWidget(paletteDivider_);
    results_ = new QuickResultList;
    results_->onChoose = [this](const PaletteRow& row) { chooseRow(row); };
    results_->onHover = [this](int index) { hoverRow(index, QCursor::pos()); };
    resultPlate_ = new GlassPlate(results_, 10, 0, opacity, prefs_);
    resultPlate_->setObjectName(QStringLiteral("resultList"));
    askColumn->addWidget(resultPlate_);

    {
        retryButton_ = new QWidget;
        retryButton_->setObjectName(QStringLiteral("retryHolder"));
        auto* l = new QHBoxLayout(retryButton_);
        l->setContentsMargins(18, 0, 18, 10);
        auto* retry = new PemmoButton(
            [this] {
                if (!palette_.recordTerm().isEmpty()) palette_.update(palette_.rawQuery(), palette_.hasThread());
            },
            L10n::string(QStringLiteral("Retry record search")));
        retry->setObjectName(QStringLiteral("retrySearch"));
        soft(retry);
        l->addWidget(retry);
        l->addStretch(1);
        askColumn->addWidget(retryButton_);
    }
    sectionColumn->addWidget(ask_);
    column_->addWidget(section_);

    // ---- Content area.
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("contentArea"));
    auto* contentColumn = new QVBoxLayout(content_);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    column_->addWidget(content_);

    // ---- Divider and footer.
    column_->addWidget(hline(this));
    footer_ = buildFooter();
    column_->addWidget(footer_);

    dropOverlay_ = new DropOverlay(this);
    dropOverlay_->hide();
}

QWidget* QuickCompanionBar::buildComposer() {
    composer_ = new ComposerField(L10n::string(QStringLiteral("Ask Oru…")), {1, 6}, 19, FontWeight::Regular,
                                  ComposerField::Chrome::bare, L10n::string(QStringLiteral("Question for Oru")));
    composer_->setText(service_.question());
    composer_->onSubmit = [this] { submit(); };
    connect(composer_, &ComposerField::textChanged, this, [this](const QString& text) {
        if (text != service_.question()) service_.setQuestion(text);
    });
    connect(composer_, &ComposerField::focusChanged, this, [this](bool focused) { typing_ = focused; });

    trailing_ = new QWidget;
    trailing_->setObjectName(QStringLiteral("trailingControls"));
    auto* controls = new QHBoxLayout(trailing_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(4);
    attachButton_ = new IconButton(QStringLiteral("paperclip"), Color::textPrimary(), std::nullopt, 32,
                                   L10n::string(QStringLiteral("Attach images, PDF, CSV, Excel, or PowerPoint")),
                                   [this] { chooseAttachments(); });
    attachButton_->setObjectName(QStringLiteral("attachButton"));
    controls->addWidget(attachButton_);
    dictateButton_ = new IconButton(QStringLiteral("mic"), Color::ink().opacity(0.76), std::nullopt, 32,
                                    L10n::string(QStringLiteral("Dictate text")), [this] { toggleDictation(); });
    dictateButton_->setObjectName(QStringLiteral("dictateButton"));
    controls->addWidget(dictateButton_);
    controlsDivider_ = new QWidget;
    controlsDivider_->setFixedSize(9, 18);
    controlsDivider_->setObjectName(QStringLiteral("controlsDivider"));
    {
        auto* l = new QHBoxLayout(controlsDivider_);
        l->setContentsMargins(4, 0, 4, 0);
        auto* line = new QWidget;
        line->setFixedSize(1, 18);
        line->setProperty("lineInk", QPointF(0.18, 0.52));
        line->setAutoFillBackground(true);
        QPalette p = line->palette();
        p.setColor(QPalette::Window, barInk(this, 0.18, 0.52));
        line->setPalette(p);
        l->addWidget(line);
    }
    controls->addWidget(controlsDivider_);
    sendButton_ = new RoundGlyphButton(false, [this] { submit(); }, [](bool) {});
    controls->addWidget(sendButton_);
    stopButton_ = new RoundGlyphButton(true, [this] { stopAnswer(); }, [](bool) {});
    controls->addWidget(stopButton_);

    // The hint line and the example chips share the header's actions.
    auto* actions = new QWidget;
    actions->setObjectName(QStringLiteral("composerActions"));
    auto* column = new QVBoxLayout(actions);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    statusRow_ = new QWidget;
    statusRow_->setObjectName(QStringLiteral("statusLine"));
    statusRow_->setMinimumHeight(32);
    statusRow_->setMaximumWidth(340);
    auto* status = new QHBoxLayout(statusRow_);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(7);
    statusSpinner_ = new MiniSpinner;
    status->addWidget(statusSpinner_);
    statusSymbol_ = new QLabel;
    statusSymbol_->setFixedSize(12, 12);
    status->addWidget(statusSymbol_);
    statusLabel_ = barLabel(QString(), readingFont(this, 12, FontWeight::Regular), barInk(this, 0.76, 0.90));
    statusLabel_->setObjectName(QStringLiteral("statusText"));
    status->addWidget(statusLabel_, 1);
    column->addWidget(statusRow_);

    chips_ = new QWidget;
    chips_->setObjectName(QStringLiteral("chipsHolder"));
    // Keeps the chips at their own height when the section has room to spare (a student's bar has
    // no context row below them).
    chips_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* chipsLayout = new QVBoxLayout(chips_);
    chipsLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(chips_);

    contextRow_ = buildContextRow();
    header_ = new QuickComposerHeader(composer_, trailing_, actions, contextRow_);
    header_->setObjectName(QStringLiteral("composer"));
    return header_;
}

QWidget* QuickCompanionBar::buildContextRow() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("contextRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* selectedLabel = new QWidget;
    auto* selectedRow = new QHBoxLayout(selectedLabel);
    selectedRow->setContentsMargins(0, 0, 0, 0);
    selectedRow->setSpacing(5);
    selectedRow->addWidget(symbolLabel(QStringLiteral("text.cursor"), 13, FontWeight::Regular, barInk(this, 0.76, 0.90)));
    selectedTextLabel_ = barLabel(L10n::string(QStringLiteral("Use selected text")),
                                  readingFont(this, 12, FontWeight::Regular), barInk(this, 0.76, 0.90));
    selectedRow->addWidget(selectedTextLabel_);
    auto* selected = new PemmoButton(
        [this] {
            if (hooks_.captureSelectedText) hooks_.captureSelectedText();
        },
        selectedLabel);
    selected->setObjectName(QStringLiteral("useSelectedText"));
    selected->setToolTip(L10n::string(QStringLiteral("Use selected text")));
    KitAccessibility::setName(selected, L10n::string(QStringLiteral("Use selected text")));
    selected->setMinimumSize(30, 32);
    selectedTextButton_ = selected;
    layout->addWidget(selected);

    auto* divider = new QWidget;
    divider->setFixedSize(1, 14);
    divider->setProperty("lineInk", QPointF(0.10, 0.36));
    divider->setAutoFillBackground(true);
    QPalette p = divider->palette();
    p.setColor(QPalette::Window, barInk(this, 0.10, 0.36));
    divider->setPalette(p);
    layout->addWidget(divider);
    selectedTextDivider_ = divider;

    meetingSlot_ = new QWidget;
    meetingSlot_->setObjectName(QStringLiteral("meetingSlot"));
    auto* meetingLayout = new QHBoxLayout(meetingSlot_);
    meetingLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(meetingSlot_);

    conversationsButton_ = new QToolButton;
    conversationsButton_->setObjectName(QStringLiteral("conversationsMenu"));
    conversationsButton_->setAutoRaise(true);
    conversationsButton_->setPopupMode(QToolButton::InstantPopup);
    conversationsButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    conversationsButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    conversationsButton_->setToolTip(L10n::string(QStringLiteral("Conversations")));
    conversationsButton_->setFont(readingFont(this, 12, FontWeight::Regular));
    conversationsButton_->setMinimumHeight(32);
    conversationsMenu_ = new QMenu(conversationsButton_);
    conversationsButton_->setMenu(conversationsMenu_);
    connect(conversationsMenu_, &QMenu::aboutToShow, this, [this] {
        conversationsMenu_->clear();
        for (QObject* child : conversationsMenu_->children())
            if (child->objectName() == QLatin1String("personaItems")) child->deleteLater();
        const bool busy = service_.chatBusy() || activeThread().busy();
        QAction* newChat = conversationsMenu_->addAction(literalText(L10n::string(QStringLiteral("New chat"))), this, [this] {
            if (service_.chatBusy() || activeThread().busy()) return;
            if (hooks_.openConversation) hooks_.openConversation(std::nullopt);
            ui_.setHistory(false);
            focusComposer();
        });
        // The panel's key hook answers Ctrl+N and the bar's shortcut Ctrl+K: the items only name them.
        showKeyOwnedElsewhere(newChat, QKeySequence(Qt::CTRL | Qt::Key_N));
        newChat->setEnabled(!busy);
        conversationsMenu_->addAction(literalText(L10n::string(QStringLiteral("Recent conversations…"))), this, [this] {
            const bool open = !ui_.history();
            ui_.setHistory(open);
            if (open) spawn(&service_, service_.loadConversations(false), "conversation history");
        });
        conversationsMenu_->addSeparator();
        auto* items = new OruPersonaMenuItems(conversationsMenu_, &activeThread());
        items->setObjectName(QStringLiteral("personaItems"));
        conversationsMenu_->addSeparator();
        QAction* search = conversationsMenu_->addAction(literalText(L10n::string(QStringLiteral("Search Pemmo"))), this, [this] {
            const bool open = service_.pane() == QStringLiteral("search");
            service_.setPane(open ? std::nullopt : std::optional<QString>(QStringLiteral("search")));
        });
        showKeyOwnedElsewhere(search, QKeySequence(Qt::CTRL | Qt::Key_K));
        conversationsMenu_->addAction(literalText(L10n::string(QStringLiteral("Open in browser"))), this, [this] {
            APIClient::Query query;
            if (const auto& id = activeThread().conversationID()) query.insert(QStringLiteral("conversation"), *id);
            const QUrl url = service_.webURL(QStringLiteral("/oru-chat"), query);
            if (url.isValid() && !url.isEmpty()) openOruURL(url);
            if (hooks_.dismiss) hooks_.dismiss();
        });
    });
    layout->addWidget(conversationsButton_);
    layout->addStretch(1);
    return row;
}

QWidget* QuickCompanionBar::buildFooter() {
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(4);

    oruLabel_ = barLabel(QStringLiteral("Oru"), readingFont(this, 11, FontWeight::Medium), barInk(this, 0.65, 0.82));
    oruLabel_->setObjectName(QStringLiteral("oruLabel"));
    row->addWidget(oruLabel_);

    auto* helpLabel = new QWidget;
    auto* helpRow = new QHBoxLayout(helpLabel);
    helpRow->setContentsMargins(0, 0, 0, 0);
    helpRow->setSpacing(8);
    helpRow->addWidget(symbolLabel(QStringLiteral("keyboard"), 13, FontWeight::Regular, barInk(this, 0.65, 0.82)));
    keyHintLabel_ = barLabel(QString(), readingFont(this, 11, FontWeight::Regular), barInk(this, 0.65, 0.82));
    keyHintLabel_->setObjectName(QStringLiteral("keyHint"));
    helpRow->addWidget(keyHintLabel_);
    auto* help = new PemmoButton([this] { ui_.setShowingKeyboardHelp(!ui_.showingKeyboardHelp()); }, helpLabel);
    help->setObjectName(QStringLiteral("keyboardHelp"));
    help->setFixedHeight(32);
    keyHelpButton_ = help;
    row->addWidget(help);
    busySpinner_ = new QWidget;
    {
        auto* l = new QHBoxLayout(busySpinner_);
        l->setContentsMargins(4, 0, 0, 0);
        auto* spinner = new MiniSpinner;
        KitAccessibility::setName(spinner, L10n::string(QStringLiteral("Oru is thinking…")));
        l->addWidget(spinner);
    }
    busySpinner_->setObjectName(QStringLiteral("paletteBusy"));
    row->addWidget(busySpinner_);
    row->addStretch(1);

    detachButton_ = new IconButton(QStringLiteral("rectangle.portrait.and.arrow.right"), Color::textPrimary(), std::nullopt,
                                   24, L10n::string(QStringLiteral("Detach from notch")), [this] {
                                       if (ui_.onDetach) ui_.onDetach();
                                   });
    detachButton_->setObjectName(QStringLiteral("detach"));
    row->addWidget(detachButton_);
    auto* pin = new PinToggle(ui_.pinned(), 24, QString(), [this] { ui_.setPinned(!ui_.pinned()); });
    pin->setObjectName(QStringLiteral("pin"));
    pinToggle_ = pin;
    row->addWidget(pin);
    expandButton_ = new IconButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), Color::textPrimary(), std::nullopt,
                                   24, L10n::string(QStringLiteral("Expand window")),
                                   [this] { layout_.toggleSize(PanelLayout::Surface::Oru); });
    expandButton_->setObjectName(QStringLiteral("expand"));
    row->addWidget(expandButton_);
    auto* close = new IconButton(QStringLiteral("xmark"), Color::textPrimary(), std::nullopt, 24,
                                 L10n::string(QStringLiteral("Close")), [this] {
                                     if (hooks_.dismiss) hooks_.dismiss();
                                 });
    close->setObjectName(QStringLiteral("close"));
    row->addWidget(close);
    auto* grip = new PanelResizeHandle;
    grip->setFixedSize(24, 24);
    grip->setToolTip(L10n::string(QStringLiteral("Drag to resize")));
    grip->onResize = [this](QSizeF delta) {
        if (ui_.onResize) ui_.onResize(delta);
    };
    grip->onEnd = [this] {
        if (ui_.onResizeEnd) ui_.onResizeEnd();
    };
    row->addWidget(grip);

    auto* plate = new GlassPlate(inner, 16, 0, defaults_.number(QString::fromLatin1(kOpacityKey)).value_or(kDefaultBarOpacity),
                                 prefs_);
    plate->setObjectName(QStringLiteral("footer"));
    plate->setFixedHeight(36);
    return plate;
}


// ---------------------------------------------------------------------------------------------
// Events

void QuickCompanionBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restyle();
    typing_ = true;
    resetPointer();
    refreshPalette();
    focusComposer();
}

void QuickCompanionBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (dropOverlay_->isVisible()) dropOverlay_->setGeometry(rect());
}

void QuickCompanionBar::paintEvent(QPaintEvent*) {
    restyle(); // an environment set on an ancestor after the bar was made
    if (!drawsPlate_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    QColor fill = Color::canvas().resolve(this);
    fill.setAlphaF(glassDrawsOpaque(this) ? 1.0 : defaults_.number(QString::fromLatin1(kOpacityKey)).value_or(kDefaultBarOpacity));
    painter.fillPath(plate, fill);
    painter.setPen(QPen(barInk(this, 0.10, 0.36), 1));
    painter.drawPath(plate);
}

bool QuickCompanionBar::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The layout has just been redone (Qt does that before the widget sees the request): a size
    // change anywhere inside has now reached the bar, so its height is final.
    if (event->type() == QEvent::LayoutRequest) reportHeights();
    return handled;
}

bool QuickCompanionBar::eventFilter(QObject* watched, QEvent* event) {
    // The help closed by the window system: the shared flag follows.
    if (watched == keyboardHelpPopup_ && event->type() == QEvent::Close && ui_.showingKeyboardHelp())
        ui_.setShowingKeyboardHelp(false);
    if (watched == confirmOverlay_ && event->type() == QEvent::ChildRemoved && !confirmOverlay_->request() &&
        ui_.confirm())
        ui_.setConfirm(std::nullopt);
    return QWidget::eventFilter(watched, event);
}


} // namespace pemmo
