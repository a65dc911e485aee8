#include "phone/views/WrapUpView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QShortcut>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/Formatting.h"
#include "ui/KitAccessibility.h"
#include "ui/PlainToolTip.h"
#include "foundation/L10n.h"
#include "phone/PhoneController.h"
#include "phone/PhoneEngine.h"
#include "phone/PhoneNumbers.h"
#include "phone/views/CallPanes.h"
#include "phone/views/CoverageRing.h"
#include "phone/views/PhoneStyle.h"
#include "platform/Clock.h"
#include "ui/AccentButton.h"
#include "ui/CallColors.h"
#include "ui/FlowLayout.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/PhoneCard.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"
#include "phone/views/WrapUpViewParts.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace {

QWidget* wrapColumn(int spacing, QVBoxLayout** out, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    *out = l;
    return w;
}

QLabel* wrapHeading(const QString& s, QWidget* parent) {
    return phoneui::text(s.toUpper(), 11, FontWeight::Medium, phoneui::Ink::tertiary, parent);
}

QString shortcutSuffix() {
    return QStringLiteral(" (") + QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText) + QLatin1Char(')');
}

// One outcome: a capsule with a checkmark when chosen; red when a chosen outcome is destructive,
// the palette's primary when another is chosen, a faint fill with a wash edge otherwise.
class OutcomeChip final : public PemmoButton {
public:
    OutcomeChip(const CallOutcome& outcome, std::function<void()> action, QWidget* parent)
        : PemmoButton(std::move(action), new QWidget, parent), destructive_(outcome.destructive) {
        setObjectName(QStringLiteral("outcome:") + outcome.value);
        setCheckable(true);
        auto* row = new QHBoxLayout(label());
        row->setContentsMargins(12, 7, 12, 7);
        row->setSpacing(5);
        check_ = new SymbolIcon(QStringLiteral("checkmark"), 10, FontWeight::Semibold, label());
        row->addWidget(check_, 0, Qt::AlignVCenter);
        title_ = phoneui::text(outcome.label, 13, FontWeight::Medium, phoneui::Ink::secondary, label());
        // Inside a button a label would draw with the button-text role.
        title_->setForegroundRole(QPalette::WindowText);
        row->addWidget(title_, 0, Qt::AlignVCenter);
        setPlainToolTip(this, outcome.hint.value_or(QString()));
        KitAccessibility::setName(this, outcome.label);
        setChosen(false);
    }

    void setChosen(bool chosen) {
        chosen_ = chosen;
        setChecked(chosen);
        check_->setVisible(chosen);
        QColor ink = phoneui::inkColor(phoneui::Ink::secondary, this);
        if (chosen && destructive_) ink = Qt::white;
        else if (chosen) ink = Color::fromHex(contrastingTextHex(ThemePalette::current().primaryHex));
        check_->setForeground(ink);
        QPalette p = title_->palette();
        p.setColor(QPalette::WindowText, ink);
        title_->setPalette(p);
        // The checkmark widens the chip.
        if (label()->layout()) label()->layout()->activate();
        label()->updateGeometry();
        updateGeometry();
        update();
    }
    bool chosen() const { return chosen_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = Kit::capsule(r);
        if (chosen_) {
            p.fillPath(shape, destructive_ ? Color::callRedColor() : Color::fromHex(ThemePalette::current().primaryHex));
        } else {
            p.fillPath(shape, Color::ink().opacity(0.06).resolve(this));
            p.setPen(QPen(Color::callWashColor().resolve(this), 1));
            p.drawPath(shape);
        }
        if (!isEnabled()) {
            // Disabled chips fade a little, like the kit's other controls.
            p.fillPath(shape, Kit::withOpacity(Color::canvas().resolve(this), 0.35));
        }
    }

private:
    bool destructive_;
    bool chosen_ = false;
    SymbolIcon* check_;
    QLabel* title_;
};

} // namespace

// ---- Sections

void WrapUpView::build() {
    using namespace phoneui;
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(14);
    column_->addWidget(buildHeader());
    column_->addWidget(buildOutcomes());
    column_->addWidget(buildRecap());
    column_->addWidget(buildDoNotCall());

    pendingNotice_ = text(L10n::tr("A save is pending. Retry it to finish all follow-up actions without duplicates."), 12,
                          FontWeight::Regular, Ink::warning, this);
    pendingNotice_->setObjectName(QStringLiteral("pendingNotice"));
    pendingNotice_->setWordWrap(true);
    column_->addWidget(pendingNotice_);

    errorRow_ = new QWidget(this);
    errorRow_->setObjectName(QStringLiteral("formError"));
    auto* errorLayout = new QHBoxLayout(errorRow_);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(6);
    auto* errorIcon = new SymbolIcon(QStringLiteral("exclamationmark.circle"), 12, FontWeight::Regular, errorRow_);
    errorIcon->setObjectName(QStringLiteral("formErrorIcon"));
    errorIcon->setForeground(Ink::danger);
    errorLayout->addWidget(errorIcon, 0, Qt::AlignTop);
    errorText_ = text(QString(), 12, FontWeight::Regular, Ink::danger, errorRow_);
    errorText_->setObjectName(QStringLiteral("formErrorText"));
    errorText_->setWordWrap(true);
    errorLayout->addWidget(errorText_, 1);
    column_->addWidget(errorRow_);

    followUpBox_ = new QCheckBox(literalText(L10n::tr("Create a follow-up task")), this);
    followUpBox_->setObjectName(QStringLiteral("followUpBox"));
    connect(followUpBox_, &QCheckBox::toggled, this, [this](bool on) {
        followUp_ = on;
        render();
    });
    column_->addWidget(followUpBox_);
    column_->addWidget(buildFollowUp());

    QVBoxLayout* notesColumn = nullptr;
    QWidget* notesBox = wrapColumn(5, &notesColumn, this);
    notesColumn->addWidget(wrapHeading(L10n::tr("Call notes"), notesBox));
    notesEditor_ = new NotesEditor(L10n::tr("What did they say? Objections, next steps…"), 80, notesBox);
    notesColumn->addWidget(notesEditor_);
    connect(notesEditor_, &NotesEditor::edited, this, &WrapUpView::editNotes);
    column_->addWidget(notesBox);

    column_->addWidget(buildActions());
    column_->addStretch(1);

    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* s = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, &WrapUpView::shortcut);
        if (!shortcut_) shortcut_ = s;
    }
}

QWidget* WrapUpView::buildHeader() {
    using namespace phoneui;
    QVBoxLayout* l = nullptr;
    QWidget* header = wrapColumn(3, &l, this);
    header->setObjectName(QStringLiteral("wrapHeader"));
    QLabel* heading = wrapHeading(L10n::tr("How did it go?"), header);
    heading->setObjectName(QStringLiteral("wrapHeading"));
    l->addWidget(heading);
    endLabel_ = text(QString(), 16, FontWeight::Medium, Ink::primary, header);
    endLabel_->setObjectName(QStringLiteral("endReason"));
    endLabel_->setWordWrap(true);
    l->addWidget(endLabel_);
    errorMessage_ = text(QString(), 12, FontWeight::Regular, Ink::warning, header);
    errorMessage_->setObjectName(QStringLiteral("errorMessage"));
    errorMessage_->setWordWrap(true);
    l->addWidget(errorMessage_);
    // The microphone's privacy page has no counterpart the desktop can open: no settings button.
    return header;
}

QWidget* WrapUpView::buildOutcomes() {
    using namespace phoneui;
    QVBoxLayout* l = nullptr;
    QWidget* section = wrapColumn(10, &l, this);
    QVBoxLayout* g = nullptr;
    outcomeGroup_ = wrapColumn(5, &g, section);
    outcomeGroup_->setObjectName(QStringLiteral("outcomeGroup"));
    g->addWidget(wrapHeading(L10n::tr("Call outcome · choose one"), outcomeGroup_));
    auto* flowHost = new QWidget(outcomeGroup_);
    chips_ = new FlowLayout(6, flowHost);
    chips_->setContentsMargins(0, 0, 0, 0);
    g->addWidget(flowHost);
    l->addWidget(outcomeGroup_);
    QLabel* hint = text(L10n::tr("Choose one outcome. Add a follow-up task separately below."), 11, FontWeight::Regular, Ink::tertiary, section);
    hint->setWordWrap(true);
    l->addWidget(hint);
    return section;
}

QWidget* WrapUpView::buildRecap() {
    using namespace phoneui;
    QVBoxLayout* l = nullptr;
    recap_ = wrapColumn(8, &l, this);
    recap_->setObjectName(QStringLiteral("recap"));
    recapToggle_ = new QToolButton(recap_);
    recapToggle_->setObjectName(QStringLiteral("recapToggle"));
    recapToggle_->setText(L10n::tr("Qualification recap"));
    recapToggle_->setCheckable(true);
    recapToggle_->setChecked(false);
    recapToggle_->setAutoRaise(true);
    // A disclosure line, not a button bezel.
    recapToggle_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    recapToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    recapToggle_->setArrowType(Qt::RightArrow);
    connect(recapToggle_, &QToolButton::toggled, this, [this](bool open) {
        recapToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        recapCard_->setVisible(open);
    });
    l->addWidget(recapToggle_, 0, Qt::AlignLeft);
    auto* content = new QWidget;
    recapColumn_ = new QVBoxLayout(content);
    recapColumn_->setContentsMargins(0, 0, 0, 0);
    recapColumn_->setSpacing(8);
    recapCard_ = new PhoneCard(12, false, content, recap_);
    recapCard_->setObjectName(QStringLiteral("recapCard"));
    recapCard_->hide();
    l->addWidget(recapCard_);
    return recap_;
}

void WrapUpView::renderRecap() {
    using namespace phoneui;
    if (shownDims_ == dims_ && recapColumn_->count() > 0) return;
    shownDims_ = dims_;
    clearLayout(recapColumn_);
    QWidget* content = static_cast<PhoneCard*>(recapCard_)->content();
    const ScorecardCoverage coverage = scorecardCoverage(dims_);
    const QLocale locale(L10n::language());

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(wrapHeading(L10n::tr("Qualification recap"), content));
    QLabel* count = text(L10n::format(L10n::tr("%lld of %lld dimensions covered on this call"),
                                      {locale.toString(coverage.covered), locale.toString(coverage.total)}),
                         12, FontWeight::Regular, Ink::secondary, content);
    count->setObjectName(QStringLiteral("recapCount"));
    texts->addWidget(count);
    top->addLayout(texts, 1);
    top->addWidget(new CoverageRing(coverage.percent, 40, content), 0, Qt::AlignVCenter);
    recapColumn_->addLayout(top);

    auto* flowHost = new QWidget(content);
    auto* flow = new FlowLayout(6, flowHost);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const ScorecardDimension& d : dims_) {
        auto* item = new QWidget(flowHost);
        auto* row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        const char* symbol = d.value >= 0.6 ? "checkmark.circle.fill" : d.value >= 0.2 ? "circle.dashed" : "circle";
        const Ink ink = d.value >= 0.6 ? Ink::success : d.value >= 0.2 ? Ink::warning : Ink::tertiary;
        auto* icon = new SymbolIcon(QString::fromUtf8(symbol), 10, FontWeight::Regular, item);
        icon->setForeground(ink);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        row->addWidget(text(d.label, 11, FontWeight::Regular, ink, item), 0, Qt::AlignVCenter);
        flow->addWidget(item);
    }
    recapColumn_->addWidget(flowHost);

    if (const std::optional<QString> open = ScorecardDimension::stillToQualify(dims_)) {
        auto* label = new QWidget;
        auto* row = new QHBoxLayout(label);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        auto* icon = new SymbolIcon(QStringLiteral("note.text.badge.plus"), 12, FontWeight::Medium, label);
        icon->setForeground(Ink::accent);
        row->addWidget(icon);
        QLabel* addText = text(L10n::tr("Add open items to notes"), 12, FontWeight::Medium, Ink::accent, label);
        addText->setForegroundRole(QPalette::WindowText);
        row->addWidget(addText);
        const QString still = *open;
        auto* button = new PemmoButton([this, still] { addOpenItemsToNotes(still); }, label, content);
        button->setObjectName(QStringLiteral("addOpenItems"));
        recapColumn_->addWidget(button, 0, Qt::AlignLeft);
    } else {
        QLabel* done = text(L10n::tr("You covered every dimension. The recording gets its score once it lands."), 11, FontWeight::Regular,
                            Ink::tertiary, content);
        done->setObjectName(QStringLiteral("allCovered"));
        done->setWordWrap(true);
        recapColumn_->addWidget(done);
    }
    restyle(recapCard_);
}

QWidget* WrapUpView::buildDoNotCall() {
    using namespace phoneui;
    auto* content = new QWidget;
    auto* l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    auto* title = new QHBoxLayout;
    title->setSpacing(5);
    auto* hand = new SymbolIcon(QStringLiteral("hand.raised.fill"), 12, FontWeight::Medium, content);
    hand->setForeground(Ink::danger);
    title->addWidget(hand);
    title->addWidget(text(L10n::tr("Who asked not to be called?"), 12, FontWeight::Medium, Ink::danger, content));
    title->addStretch();
    l->addLayout(title);

    scopeGroup_ = new QButtonGroup(content);
    scopeContact_ = new QRadioButton(content);
    scopeContact_->setObjectName(QStringLiteral("scope:contact"));
    scopeNumber_ = new QRadioButton(content);
    scopeNumber_->setObjectName(QStringLiteral("scope:number"));
    scopeAccount_ = new QRadioButton(content);
    scopeAccount_->setObjectName(QStringLiteral("scope:account"));
    for (QRadioButton* b : {scopeContact_, scopeNumber_, scopeAccount_}) {
        scopeGroup_->addButton(b);
        l->addWidget(b);
        connect(b, &QRadioButton::toggled, this, [this, b](bool on) {
            if (!on) return;
            dncScope_ = b->objectName().mid(6);
            render();
        });
    }
    scopeFixed_ = text(QString(), 12, FontWeight::Regular, Ink::secondary, content);
    scopeFixed_->setObjectName(QStringLiteral("scopeFixed"));
    l->addWidget(scopeFixed_);

    reasonField_ = new QLineEdit(content);
    reasonField_->setObjectName(QStringLiteral("dncReason"));
    reasonField_->setPlaceholderText(L10n::tr("Reason (optional)"));
    connect(reasonField_, &QLineEdit::textEdited, this, [this](const QString& s) { dncReason_ = s; });
    l->addWidget(reasonField_);

    unsubscribe_ = new QCheckBox(content);
    unsubscribe_->setObjectName(QStringLiteral("unsubscribe"));
    connect(unsubscribe_, &QCheckBox::toggled, this, [this](bool on) { dncUnsubscribe_ = on; });
    l->addWidget(unsubscribe_);

    QLabel* warning = text(L10n::tr("Blocks every rep in the workspace and ends every cadence they are in."), 11, FontWeight::Regular,
                           Ink::danger, content);
    warning->setWordWrap(true);
    l->addWidget(warning);
    dncCard_ = new PhoneCard(12, false, content, this);
    dncCard_->setObjectName(QStringLiteral("doNotCallCard"));
    return dncCard_;
}

QWidget* WrapUpView::buildFollowUp() {
    using namespace phoneui;
    auto* content = new QWidget;
    auto* l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    followUpTitleField_ = new QLineEdit(content);
    followUpTitleField_->setObjectName(QStringLiteral("followUpTitle"));
    followUpTitleField_->setPlaceholderText(L10n::tr("Follow-up title"));
    followUpTitleField_->setText(followUpTitle_);
    connect(followUpTitleField_, &QLineEdit::textEdited, this, [this](const QString& s) { followUpTitle_ = s; });
    l->addWidget(followUpTitleField_);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    callbackEdit_ = new QDateTimeEdit(content);
    callbackEdit_->setObjectName(QStringLiteral("callbackAt"));
    KitAccessibility::setName(callbackEdit_, L10n::tr("Callback date & time"));
    callbackEdit_->setCalendarPopup(true);
    // The edit shows the wall clock of the chosen zone as if it were UTC, so the computer's own
    // zone never shifts what the user picks.
    callbackEdit_->setTimeSpec(Qt::UTC);
    callbackEdit_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                                    QLocale().timeFormat(QLocale::ShortFormat).remove(QStringLiteral(":ss")));
    connect(callbackEdit_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& wall) {
        callbackAt_ = fromWallClock(wall, callbackZone_);
    });
    row->addWidget(callbackEdit_, 1);
    zonePicker_ = new QComboBox(content);
    zonePicker_->setObjectName(QStringLiteral("timezone"));
    KitAccessibility::setName(zonePicker_, L10n::tr("Timezone"));
    connect(zonePicker_, &QComboBox::activated, this, [this](int index) {
        setCallbackZone(zonePicker_->itemData(index).toString());
    });
    row->addWidget(zonePicker_);
    l->addLayout(row);
    QLabel* hint = text(L10n::tr("Saved as a task assigned to you, with the exact callback time."), 11, FontWeight::Regular, Ink::tertiary,
                        content);
    hint->setWordWrap(true);
    l->addWidget(hint);
    followUpCard_ = new PhoneCard(12, false, content, this);
    followUpCard_->setObjectName(QStringLiteral("followUpCard"));
    return followUpCard_;
}

QWidget* WrapUpView::buildActions() {
    using namespace phoneui;
    QVBoxLayout* l = nullptr;
    QWidget* actions = wrapColumn(8, &l, this);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    saveNotes_ = new AccentButton(L10n::tr("Save notes"), QStringLiteral("square.and.arrow.down"), false, false, false, false,
                                  [this] { save(false, false); }, actions);
    saveNotes_->setObjectName(QStringLiteral("saveNotes"));
    row->addWidget(saveNotes_);
    primary_ = new AccentButton(QString(), QStringLiteral("checkmark"), false, false, false, false, [this] { save(true, false); }, actions);
    primary_->setObjectName(QStringLiteral("primary"));
    row->addWidget(primary_);
    primaryDnc_ = new AccentButton(QString(), QStringLiteral("hand.raised.fill"), true, false, false, false,
                                   [this] { save(true, false); }, actions);
    primaryDnc_->setObjectName(QStringLiteral("primaryDoNotCall"));
    row->addWidget(primaryDnc_);
    pauseLabel_ = text(L10n::tr("Save & pause"), 13, FontWeight::Medium, Ink::secondary, nullptr);
    pauseLabel_->setForegroundRole(QPalette::WindowText);
    saveAndPause_ = new PemmoButton([this] { save(true, true); }, pauseLabel_, actions);
    saveAndPause_->setObjectName(QStringLiteral("saveAndPause"));
    row->addWidget(saveAndPause_);
    row->addStretch(1);
    finishLabel_ = text(QString(), 13, FontWeight::Medium, Ink::secondary, nullptr);
    finishLabel_->setForegroundRole(QPalette::WindowText);
    finish_ = new PemmoButton([this] { finishLater(); }, finishLabel_, actions);
    finish_->setObjectName(QStringLiteral("finishLater"));
    row->addWidget(finish_);
    l->addLayout(row);
    pickHint_ = text(L10n::tr("Pick an outcome to log the call."), 11, FontWeight::Regular, Ink::tertiary, actions);
    pickHint_->setObjectName(QStringLiteral("pickHint"));
    l->addWidget(pickHint_);
    return actions;
}


void WrapUpView::renderChips() {
    using namespace phoneui;
    const QList<CallOutcome> outcomes = outcomeList(snapshot_.dispositions);
    if (outcomes != shownOutcomes_) {
        shownOutcomes_ = outcomes;
        shownChipOutcome_ = QStringLiteral("\x01");
        clearLayout(chips_);
        for (const CallOutcome& o : outcomes) {
            const QString value = o.value;
            chips_->addWidget(new OutcomeChip(o, [this, value] { selectOutcome(value); }, chips_->parentWidget()));
        }
        restyle(chips_->parentWidget());
    }
    const bool locked = pending() || saving_;
    for (int i = 0; i < chips_->count(); ++i) {
        auto* chip = static_cast<OutcomeChip*>(chips_->itemAt(i)->widget());
        if (!chip) continue;
        chip->setEnabled(!locked);
        const bool chosen = outcome_ && chip->objectName() == QStringLiteral("outcome:") + *outcome_;
        if (chosen != chip->chosen() || shownChipOutcome_ != outcome_) chip->setChosen(chosen);
    }
    shownChipOutcome_ = outcome_;
    outcomeGroup_->setVisible(!outcomes.isEmpty());
}

void WrapUpView::renderZones() {
    const std::optional<QString> contactZone = call_.contact ? call_.contact->timezone : std::nullopt;
    const QStringList zones = timezoneChoices(callbackZone_, QString::fromUtf8(QTimeZone::systemTimeZoneId()), contactZone);
    if (zones != shownZones_) {
        shownZones_ = zones;
        const QSignalBlocker block(zonePicker_);
        zonePicker_->clear();
        for (const QString& zone : zones) zonePicker_->addItem(timezoneLabel(zone), zone);
    }
    const QSignalBlocker block(zonePicker_);
    zonePicker_->setCurrentIndex(zones.indexOf(callbackZone_));
    const QSignalBlocker blockEdit(callbackEdit_);
    callbackEdit_->setMinimumDateTime(wallClock(clock().now(), callbackZone_));
    // Left alone while it already shows the moment, so an edit in progress keeps its place.
    const QDateTime wall = wallClock(callbackAt_, callbackZone_);
    if (callbackEdit_->dateTime() != wall) callbackEdit_->setDateTime(wall);
}

void WrapUpView::render() {
    using namespace phoneui;
    const bool pendingSave = pending();
    const bool logged = call_.logged;
    const bool isDnc = outcome_ == QLatin1String(wrapup::kDoNotCall);
    const bool hasSession = call_.sessionId.has_value();

    // Header.
    endLabel_->setText(call_.endReasonLabel(snapshot_.elapsed).value_or(QString()));
    endLabel_->setVisible(!endLabel_->text().isEmpty());
    const bool hungUp = call_.endReason == QLatin1String("hangup_local") || call_.endReason == QLatin1String("hangup_remote");
    errorMessage_->setVisible(snapshot_.errorMessage.has_value() && !hungUp);
    errorMessage_->setText(snapshot_.errorMessage.value_or(QString()));

    renderChips();

    recap_->setVisible(!dims_.isEmpty() && !call_.isTest);
    if (recap_->isVisibleTo(this)) renderRecap();

    // Do-not-call.
    dncCard_->setVisible(isDnc && !pendingSave);
    const PhoneRegion region = currentPhoneRegion();
    const QString number = call_.to.isEmpty() ? QString() : formatPhoneNumber(call_.to, region);
    const bool record = hasContactRecord();
    scopeContact_->setVisible(record);
    scopeNumber_->setVisible(record && !call_.to.isEmpty());
    scopeAccount_->setVisible(record && call_.contact->accountId.has_value());
    if (record) {
        scopeContact_->setText(L10n::format(L10n::tr("%@ — every number on file"), {call_.contact->name}));
        scopeNumber_->setText(L10n::format(L10n::tr("Only %@"), {number}));
        scopeAccount_->setText(L10n::format(L10n::tr("Everyone at %@"), {call_.contact->company.value_or(L10n::tr("the account"))}));
        const QSignalBlocker block(scopeGroup_);
        for (QRadioButton* b : {scopeContact_, scopeNumber_, scopeAccount_}) {
            const QSignalBlocker one(b);
            b->setChecked(b->objectName().mid(6) == dncScope_);
        }
    }
    scopeFixed_->setVisible(!record);
    scopeFixed_->setText(number.isEmpty() ? L10n::tr("This number") : L10n::format(L10n::tr("Only %@"), {number}));
    const bool email = call_.contact && call_.contact->email.has_value();
    unsubscribe_->setVisible(email && dncScope_ != u"number");
    if (email) unsubscribe_->setText(L10n::format(L10n::tr("Also unsubscribe %@ from email"), {*call_.contact->email}));
    {
        const QSignalBlocker block(unsubscribe_);
        unsubscribe_->setChecked(dncUnsubscribe_);
    }
    if (reasonField_->text() != dncReason_) reasonField_->setText(dncReason_);

    pendingNotice_->setVisible(pendingSave);
    errorRow_->setVisible(formError_.has_value());
    errorText_->setText(formError_.value_or(QString()));

    // Follow-up.
    const bool required = followUpRequired();
    const bool locked = pendingSave || saving_;
    followUpBox_->setVisible(!required);
    followUpBox_->setEnabled(!locked);
    {
        const QSignalBlocker block(followUpBox_);
        followUpBox_->setChecked(followUp_);
    }
    followUpCard_->setVisible(required || followUp_);
    followUpCard_->setEnabled(!locked);
    if (followUpTitleField_->text() != followUpTitle_) followUpTitleField_->setText(followUpTitle_);
    renderZones();

    // Actions.
    saveNotes_->setVisible(logged);
    saveNotes_->setTitle(saving_ ? L10n::tr("Saving…") : L10n::tr("Save notes"));
    saveNotes_->setEnabled(!saving_);
    saveNotes_->setToolTip(L10n::tr("Save notes") + shortcutSuffix());
    const bool primaryEnabled = !saving_ && (pendingSave || outcome_.has_value());
    primary_->setVisible(!logged && !isDnc);
    primaryDnc_->setVisible(!logged && isDnc);
    for (AccentButton* b : {primary_, primaryDnc_}) {
        b->setTitle(primaryTitle());
        b->setEnabled(primaryEnabled);
    }
    primary_->setToolTip(primaryTitle() + shortcutSuffix());
    primaryDnc_->setToolTip(QString());
    saveAndPause_->setVisible(hasSession && !pendingSave && !logged);
    saveAndPause_->setEnabled(!saving_ && outcome_.has_value());
    setInk(pauseLabel_, saveAndPause_->isEnabled() ? Ink::secondary : Ink::tertiary);
    finishLabel_->setText(logged ? L10n::tr("Done") : L10n::tr("Finish later"));
    finish_->setEnabled(!saving_ && !pendingSave);
    setInk(finishLabel_, finish_->isEnabled() ? Ink::secondary : Ink::tertiary);
    pickHint_->setVisible(!outcome_ && !logged && !pendingSave);
}


} // namespace pemmo
