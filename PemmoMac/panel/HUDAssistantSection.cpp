#include "panel/HUDAssistantSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "assistant/OruThread.h"
#include "assistant/views/OruMessageRow.h"
#include "assistant/views/OruPersonaChip.h"
#include "assistant/views/OruReadingScroll.h"
#include "assistant/views/OruStarterRows.h"
#include "foundation/L10n.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDDictationButton.h"
#include "panel/HUDDictationStatus.h"
#include "panel/HUDView.h"
#include "panel/HUDViewModel.h"
#include "panel/PanelStyle.h"
#include "tasks/TaskService.h"
#include "ui/ComposerField.h"
#include "ui/Glass.h"
#include "ui/HUDCardAction.h"
#include "ui/IconButton.h"
#include "ui/OruThinking.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

std::vector<OruStarter> assistantPromptVector(const QList<OruStarter>& prompts) {
    return std::vector<OruStarter>(prompts.begin(), prompts.end());
}

void assistantSetInk(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QLabel* assistantLabel() {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The card of a screen being asked about: the accent wash and outline under its content.
class HUDAssistantSection::ScreenCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = PanelStyle::accent();
        fill.setAlphaF(0.08);
        QColor stroke = PanelStyle::accent();
        stroke.setAlphaF(0.22);
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(bounds, 12, 12);
        p.fillPath(path, fill);
        p.setPen(QPen(stroke, 1));
        p.drawPath(path);
    }
};

// ---- Rules

bool HUDAssistantSection::dictating(const Facts& facts) {
    return facts.dictation && *facts.dictation != OruDictation::Phase::idle;
}

bool HUDAssistantSection::showsHeader(const Facts& facts) {
    return facts.persona != OruPersona::general || !facts.messages.empty() || facts.screenFocus.has_value();
}

bool HUDAssistantSection::showsIntro(const Facts& facts) {
    return facts.messages.empty() && !facts.busy;
}

bool HUDAssistantSection::showsThinking(const Facts& facts) {
    if (!facts.busy) return false;
    return std::none_of(facts.messages.begin(), facts.messages.end(), [](const OruMessage& m) { return m.streaming; });
}

HUDAssistantSection::FollowUps HUDAssistantSection::followUps(const Facts& facts) {
    if (facts.messages.empty() || facts.busy) return FollowUps::none;
    const OruMessage& last = facts.messages.back();
    if (last.isUser() || last.streaming || last.notice) return FollowUps::none;
    if (facts.screenFocus) return FollowUps::screen;
    if (facts.live) return FollowUps::justDiscussed;
    return FollowUps::none;
}

bool HUDAssistantSection::showsDictationStatus(const Facts& facts) {
    return facts.dictation && (*facts.dictation != OruDictation::Phase::idle || facts.dictationError.has_value());
}

bool HUDAssistantSection::canSend(const Facts& facts, const QString& question) {
    return !question.trimmed().isEmpty() && canAsk(facts) && !dictating(facts);
}

bool HUDAssistantSection::continueEnabled(const Facts& facts) {
    return facts.conversationID.has_value() && facts.lastReplySaved;
}

QString HUDAssistantSection::introHeading(bool live) {
    return L10n::string(live ? QStringLiteral("While you're live") : QStringLiteral("Reviewing this meeting"));
}

QString HUDAssistantSection::continueText(bool live) {
    return L10n::string(live ? QStringLiteral("Listening to your live meeting")
                             : QStringLiteral("Reviewing this meeting with you"));
}

QString HUDAssistantSection::placeholder(bool screenFocus) {
    return L10n::string(screenFocus ? QStringLiteral("Ask about this screen…") : QStringLiteral("Ask about this meeting…"));
}

// ---- The real source

HUDAssistantSection::Source HUDAssistantSection::sourceFor(HUDViewModel& model, std::function<QString()> question,
                                                           std::function<void(const QString&)> setQuestion) {
    MeetingCompanion* companion = &model.companion();
    RecordingCoordinator* recorder = &model.recorder();
    OruThread* thread = &companion->thread();
    QPointer<HUDViewModel> owner(&model);
    Source source;
    source.thread = thread;
    source.dictation = qobject_cast<OruDictation*>(model.dictation());
    source.facts = [companion, recorder, thread, dictation = QPointer<OruDictation>(source.dictation)] {
        Facts f;
        f.live = recorder->phase().kind() == RecordingCoordinator::Phase::Kind::live;
        f.hasEvent = recorder->event().has_value();
        f.busy = thread->busy();
        f.messages = thread->messages();
        f.persona = thread->persona();
        f.conversationID = thread->conversationID();
        f.activity = thread->activity();
        f.activityForm = thread->activityForm();
        f.screenFocus = companion->screenFocus();
        f.lastReplySaved = companion->lastReplySaved();
        if (dictation) {
            f.dictation = dictation->phase();
            f.dictationError = dictation->error();
        }
        return f;
    };
    source.question = std::move(question);
    source.setQuestion = std::move(setQuestion);
    source.spokenLocale = [owner] { return owner && owner->spokenLocale ? owner->spokenLocale() : QLocale::system(); };
    source.ask = [companion, recorder](const QString& message) { companion->meetingContext(message, *recorder); };
    source.stop = [thread] { thread->stop(); };
    source.newChat = [companion, thread] {
        companion->setScreenFocus(std::nullopt);
        thread->load(std::nullopt, {});
    };
    source.stopScreenQuestion = [companion] { companion->setScreenFocus(std::nullopt); };
    source.continueInWorkspace = [owner] {
        if (owner && owner->onOpenOru) owner->onOpenOru();
    };
    source.rowActions.tasks = model.tasks();
    source.rowActions.openPath = model.openPathHandler();
    return source;
}

HUDAssistantSection* HUDAssistantSection::forModel(HUDViewModel& model, std::function<QString()> question,
                                                   std::function<void(const QString&)> setQuestion, HUDPrefs& prefs) {
    auto* section = new HUDAssistantSection(sourceFor(model, std::move(question), std::move(setQuestion)), prefs);
    section->refreshOn(&model.companion());
    section->refreshOn(&model.recorder());
    return section;
}

// ---- The view

HUDAssistantSection::HUDAssistantSection(Source source, HUDPrefs& prefs, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), prefs_(prefs) {
    setObjectName(QStringLiteral("hudSection_oru"));
    if (source_.facts) facts_ = source_.facts();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    headerPlate_ = new GlassPlate(makeHeader(), 10, 6, std::nullopt, prefs_);
    layout->addWidget(headerPlate_);

    scroll_ = new OruReadingScroll(
        14, QMargins(0, 2, 0, 2), [this] { return makeIntro(); },
        [this](const OruMessage& message) { return makeRow(message); }, [this] { return makeTail(); });
    scroll_->setMinimumHeight(120);
    layout->addWidget(scroll_, 1);

    screenCard_ = makeScreenCard();
    layout->addWidget(screenCard_);

    if (source_.dictation) {
        dictationStatus_ = new HUDDictationStatus(source_.dictation, prefs_);
        layout->addWidget(dictationStatus_);
    }

    layout->addWidget(new GlassPlate(makeAskBar(), 10, 6, std::nullopt, prefs_));
    layout->addWidget(new GlassPlate(makeContinueRow(), 10, 6, std::nullopt, prefs_));

    if (source_.thread) {
        scroll_->follow(source_.thread);
        connect(source_.thread, &OruThread::changed, this, &HUDAssistantSection::refresh);
    }
    if (source_.dictation) connect(source_.dictation, &OruDictation::changed, this, &HUDAssistantSection::refresh);
    connect(&prefs_, &HUDPrefs::changed, this, &HUDAssistantSection::refreshFonts);
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, &HUDAssistantSection::refresh);
    refreshFonts();
    refresh();
}

HUDAssistantSection::~HUDAssistantSection() = default;

void HUDAssistantSection::refreshOn(QObject* publisher) {
    if (publisher) connect(publisher, SIGNAL(changed()), this, SLOT(refresh()));
}

int HUDAssistantSection::scaled(qreal base, int floor) const {
    return PanelStyle::textSize(base, floor, prefs_.size());
}

QWidget* HUDAssistantSection::header() const {
    return headerPlate_;
}

QWidget* HUDAssistantSection::makeHeader() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    personaSlot_ = new QWidget;
    auto* slot = new QHBoxLayout(personaSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    if (facts_.persona != OruPersona::general) {
        personaChip_ = new OruPersonaChip(facts_.persona, false, scaled(14, 12) - 1, false);
        chipPersona_ = facts_.persona;
        slot->addWidget(personaChip_);
    }
    layout->addWidget(personaSlot_);
    layout->addStretch(1);
    const AdaptiveColor secondary = Color::ink().opacity(0.76);
    stop_ = new HUDCardAction(QStringLiteral("stop.fill"), L10n::string(QStringLiteral("Stop")), secondary, [this] {
        if (source_.stop) source_.stop();
    });
    newChat_ = new HUDCardAction(QStringLiteral("square.and.pencil"), L10n::string(QStringLiteral("New chat")), secondary,
                                 [this] { startNewChat(); });
    layout->addWidget(stop_);
    layout->addWidget(newChat_);
    return row;
}

QWidget* HUDAssistantSection::makeIntro() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    introHeading_ = assistantLabel();
    introHeading_->setContentsMargins(10, 0, 10, 0);
    layout->addWidget(introHeading_);
    const bool disabled = !canAsk(facts_);
    introRows_ = new OruStarterRows(assistantPromptVector(HUDView::livePrompts()), scaled(14, 12), false, disabled,
                                    [this](const OruStarter& prompt) { sendPrompt(prompt); }, [] {}, 10);
    layout->addWidget(introRows_);
    intro_ = new GlassPlate(column, 10, 6, std::nullopt, prefs_);
    intro_->setObjectName(QStringLiteral("hudAssistantIntro"));
    return intro_;
}

QWidget* HUDAssistantSection::makeTail() {
    tail_ = new QWidget;
    auto* layout = new QVBoxLayout(tail_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    return tail_;
}

QWidget* HUDAssistantSection::makeRow(const OruMessage& message) {
    auto* row = new OruMessageRow(source_.thread, message, scaled(14, 12), source_.rowActions, 10);
    return new GlassPlate(row, 10, 10, std::nullopt, prefs_);
}

QWidget* HUDAssistantSection::makeScreenCard() {
    auto* card = new ScreenCard;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* symbol = new SymbolIcon(QStringLiteral("rectangle.on.rectangle"), 12, FontWeight::Medium);
    symbol->setContentsMargins(0, 2, 0, 0);
    header->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    screenCaption_ = assistantLabel();
    screenTitle_ = assistantLabel();
    screenTitle_->setWordWrap(true);
    screenAt_ = assistantLabel();
    texts->addWidget(screenCaption_);
    texts->addWidget(screenTitle_);
    texts->addWidget(screenAt_);
    header->addLayout(texts, 1);
    stopScreen_ = new HUDCardAction(QStringLiteral("xmark"), L10n::string(QStringLiteral("Stop asking about this screen")),
                                    Color::ink().opacity(0.76), [this] {
                                        if (source_.stopScreenQuestion) source_.stopScreenQuestion();
                                    });
    header->addWidget(stopScreen_, 0, Qt::AlignTop);
    column->addLayout(header);
    symbol->setForeground(PanelStyle::themeAccent(ViewEnvironment::of(this)));

    auto* plate = new GlassPlate(card, 12, 0, std::nullopt, prefs_);
    plate->setObjectName(QStringLiteral("hudScreenQuestionCard"));
    return plate;
}

QWidget* HUDAssistantSection::makeAskBar() {
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    composer_ = new ComposerField(placeholder(facts_.screenFocus.has_value()), {1, 5}, scaled(13, 12),
                                  FontWeight::Regular, ComposerField::Chrome::glass,
                                  L10n::string(QStringLiteral("Question for Oru")));
    composer_->onSubmit = [this] { sendQuestion(); };
    if (source_.question) composer_->setText(source_.question());
    connect(composer_, &ComposerField::textChanged, this, [this](const QString& text) {
        if (syncingQuestion_) return;
        if (source_.setQuestion) source_.setQuestion(text);
        refresh();
    });
    layout->addWidget(composer_, 1, Qt::AlignBottom);
    if (source_.dictation) {
        dictationButton_ = new HUDDictationButton(
            source_.dictation, [this] { return composer_->text(); },
            [this](const QString& text) {
                if (source_.setQuestion) source_.setQuestion(text);
                syncingQuestion_ = true;
                composer_->setText(text);
                syncingQuestion_ = false;
                refresh();
            },
            [this] { return source_.spokenLocale ? source_.spokenLocale() : QLocale::system(); }, !canAsk(facts_));
        layout->addWidget(dictationButton_, 0, Qt::AlignBottom);
    }
    const quint32 accent = ThemePalette::current().primaryHex;
    send_ = new IconButton(QStringLiteral("arrow.up"), AdaptiveColor::fixed(Color::fromHex(contrastingTextHex(accent))),
                           AdaptiveColor::fixed(Color::fromHex(accent)), 30, L10n::string(QStringLiteral("Send to Oru")),
                           [this] { sendQuestion(); });
    layout->addWidget(send_, 0, Qt::AlignBottom);
    return bar;
}

QWidget* HUDAssistantSection::makeContinueRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    continueLabel_ = assistantLabel();
    layout->addWidget(continueLabel_);
    layout->addStretch(1);
    auto* title = assistantLabel();
    title->setText(L10n::string(QStringLiteral("Continue in Pemmo")));
    title->setObjectName(QStringLiteral("hudContinueTitle"));
    continue_ = new PemmoButton(
        [this] {
            if (continueEnabled(facts_) && source_.continueInWorkspace) source_.continueInWorkspace();
        },
        title);
    continue_->setMinimumHeight(28);
    layout->addWidget(continue_);
    return row;
}

// ---- Refresh

void HUDAssistantSection::refreshFonts() {
    if (introHeading_) introHeading_->setFont(readingFont(this, std::max(scaled(14, 12) - 2, 11), FontWeight::Medium));
    QFont caption = readingFont(this, scaled(10, 10), FontWeight::Semibold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    caption.setCapitalization(QFont::AllUppercase);
    screenCaption_->setFont(caption);
    screenTitle_->setFont(readingFont(this, scaled(14, 12) - 1, FontWeight::Medium));
    screenAt_->setFont(readingFont(this, scaled(11, 11), FontWeight::Medium));
    continueLabel_->setFont(readingFont(this, scaled(11, 11), FontWeight::Medium));
    if (auto* title = continue_->label()) title->setFont(readingFont(this, scaled(13, 12), FontWeight::Medium));
    refresh();
}

void HUDAssistantSection::refreshPrompts() {
    const bool disabled = !canAsk(facts_);
    const qreal size = scaled(14, 12);
    auto send = [this](const OruStarter& prompt) { sendPrompt(prompt); };
    // Disabled prompts are the same buttons, made unclickable.
    const auto enable = [disabled](const QList<PemmoButton*>& buttons) {
        for (PemmoButton* button : buttons) button->setEnabled(!disabled);
    };

    if (introRows_) enable(introRows_->rows());

    // The follow-up set changes with the conversation: made again only when the set changes.
    const FollowUps kind = followUps(facts_);
    if (tail_ && followUpKind_ != kind) {
        followUpKind_ = kind;
        auto* layout = static_cast<QVBoxLayout*>(tail_->layout());
        if (followUpChips_) {
            layout->removeWidget(followUpChips_);
            followUpChips_->deleteLater();
            followUpChips_ = nullptr;
        }
        if (kind != FollowUps::none) {
            const QList<OruStarter>& set =
                kind == FollowUps::screen ? HUDView::screenPrompts() : HUDView::justDiscussedPrompts();
            followUpChips_ = new OruFollowUpChips(assistantPromptVector(set), size, disabled, send);
            followUpChips_->setObjectName(QStringLiteral("hudFollowUpChips"));
            layout->addWidget(followUpChips_);
        }
    }
    if (followUpChips_) enable(followUpChips_->chips());

    if (!screenChips_) {
        auto* card = static_cast<GlassPlate*>(screenCard_)->content();
        screenChips_ = new OruFollowUpChips(assistantPromptVector(HUDView::screenPrompts()), size, disabled, send);
        static_cast<QVBoxLayout*>(card->layout())->addWidget(screenChips_);
    }
    enable(screenChips_->chips());
}

void HUDAssistantSection::refresh() {
    if (source_.facts) facts_ = source_.facts();
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const QColor secondary = PanelStyle::secondaryText(env);
    const bool askable = canAsk(facts_);

    // Header.
    headerPlate_->setVisible(showsHeader(facts_));
    if (facts_.persona == OruPersona::general) {
        if (personaChip_) {
            personaChip_->deleteLater();
            personaChip_ = nullptr;
            chipPersona_.reset();
        }
    } else if (chipPersona_ != facts_.persona) {
        if (personaChip_) personaChip_->deleteLater();
        personaChip_ = new OruPersonaChip(facts_.persona, false, scaled(14, 12) - 1, false);
        personaSlot_->layout()->addWidget(personaChip_);
        chipPersona_ = facts_.persona;
    }
    stop_->setVisible(facts_.busy);
    newChat_->setVisible(!facts_.messages.empty() || facts_.screenFocus.has_value());
    newChat_->setEnabled(!facts_.busy);

    // Intro over an empty conversation.
    if (intro_) {
        intro_->setVisible(showsIntro(facts_));
        introHeading_->setText(introHeading(facts_.live));
        assistantSetInk(introHeading_, secondary);
    }

    // The thinking indicator, made afresh each time it appears (its count starts then).
    const bool thinking = showsThinking(facts_);
    if (thinking && !thinking_) {
        OruThinking::Style style;
        style.size = 14;
        style.font = Font::brand(scaled(14, 12) - 1, FontWeight::Regular);
        style.tint = PanelStyle::accent();
        style.textColor = secondary;
        style.spacing = 8;
        thinking_ = new OruThinking(facts_.activity, facts_.activityForm, style);
        thinkingPlate_ = new GlassPlate(thinking_, 10, 8, std::nullopt, prefs_);
        thinkingPlate_->setObjectName(QStringLiteral("hudAssistantThinking"));
        static_cast<QVBoxLayout*>(tail_->layout())->insertWidget(0, thinkingPlate_);
    } else if (!thinking && thinking_) {
        thinkingPlate_->deleteLater();
        thinkingPlate_ = nullptr;
        thinking_ = nullptr;
    } else if (thinking_ && thinking_->label() != facts_.activity) {
        thinking_->setLabel(facts_.activity);
    }

    if (!source_.thread) scroll_->setMessages(facts_.messages, facts_.busy);
    refreshPrompts();

    // The screen being asked about.
    screenCard_->setVisible(facts_.screenFocus.has_value());
    if (facts_.screenFocus) {
        const ScreenFrame& frame = *facts_.screenFocus;
        screenCaption_->setText(L10n::string(QStringLiteral("Asking about this screen")));
        assistantSetInk(screenCaption_, PanelStyle::themeAccent(env));
        screenTitle_->setText(frame.title.isEmpty() ? L10n::string(QStringLiteral("Shared screen")) : frame.title);
        assistantSetInk(screenTitle_, PanelStyle::primaryText(env));
        screenAt_->setVisible(!frame.atLabel.isEmpty());
        screenAt_->setText(frame.atLabel);
        assistantSetInk(screenAt_, secondary);
    }

    if (dictationStatus_) dictationStatus_->setVisible(showsDictationStatus(facts_));

    // Ask bar.
    const QString question = source_.question ? source_.question() : composer_->text();
    if (composer_->text() != question) {
        syncingQuestion_ = true;
        composer_->setText(question);
        syncingQuestion_ = false;
    }
    composer_->editor()->setPlaceholderText(placeholder(facts_.screenFocus.has_value()));
    composer_->setEnabled(!dictating(facts_));
    if (dictationButton_) dictationButton_->setHostDisabled(!askable);
    send_->setEnabled(canSend(facts_, question));

    // Continue row.
    continueLabel_->setText(continueText(facts_.live));
    assistantSetInk(continueLabel_, PanelStyle::tertiaryText(env));
    continue_->setEnabled(continueEnabled(facts_));
    if (auto* title = qobject_cast<QLabel*>(continue_->label())) {
        QColor accent = Color::themeAccent().resolve(env);
        if (!continue_->isEnabled()) accent.setAlphaF(0.45);
        assistantSetInk(title, accent);
    }
}

// ---- Actions

void HUDAssistantSection::sendQuestion() {
    if (source_.facts) facts_ = source_.facts();
    const QString question = source_.question ? source_.question() : composer_->text();
    // Return reaches here as well as the button: check all again.
    if (!facts_.hasEvent || facts_.busy || dictating(facts_)) return;
    if (question.trimmed().isEmpty()) return;
    if (source_.ask) source_.ask(question);
    if (source_.setQuestion) source_.setQuestion(QString());
    syncingQuestion_ = true;
    composer_->setText(QString());
    syncingQuestion_ = false;
    refresh();
}

void HUDAssistantSection::sendPrompt(const OruStarter& prompt) {
    if (source_.ask) source_.ask(prompt.message);
    refresh();
}

void HUDAssistantSection::startNewChat() {
    if (source_.newChat) source_.newChat();
    refresh();
}

} // namespace pemmo
