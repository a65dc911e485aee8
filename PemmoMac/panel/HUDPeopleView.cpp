#include "panel/HUDPeopleView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDPanel.h"
#include "panel/HUDPeopleParts.h"
#include "panel/HUDView.h"
#include "panel/HUDViewModel.h"
#include "panel/PanelParts.h"
#include "panel/PanelStyle.h"
#include "panel/PeopleRules.h"
#include "ui/DotView.h"
#include "ui/AccentButton.h"
#include "ui/Avatar.h"
#include "ui/ComposerField.h"
#include "ui/FlowLayout.h"
#include "ui/Glass.h"
#include "ui/HUDAccentCard.h"
#include "ui/HUDCardAction.h"
#include "ui/HUDSectionLabel.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace peopleparts {

QLabel* peopleLabel(const QWidget* owner, const QString& text, int size, FontWeight weight, const QColor& color, bool wrap) {
    return panelLabel(owner, text, size, weight, color, wrap);
}

QWidget* peopleRow(const QList<QWidget*>& parts, int spacing) {
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* part : parts) {
        if (part) layout->addWidget(part, 0, Qt::AlignVCenter);
        else layout->addStretch(1);
    }
    return w;
}

QVBoxLayout* column(QWidget* owner, int spacing, int indent) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(indent, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

PemmoButton* menuButton(QWidget* face, std::function<QMenu*()> make) {
    auto* button = new PemmoButton(nullptr, face);
    QPointer<PemmoButton> guard(button);
    button->action = [guard, make] {
        if (!guard) return;
        std::unique_ptr<QMenu> menu(make());
        if (menu) menu->exec(guard->mapToGlobal(QPoint(0, guard->height())));
    };
    return button;
}

namespace {
class PpEscapeFilter final : public QObject {
public:
    PpEscapeFilter(QObject* parent, std::function<void()> cancel) : QObject(parent), cancel_(std::move(cancel)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            QTimer::singleShot(0, parent(), cancel_); // not while the field handles its own key
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> cancel_;
};
} // namespace

void onEscape(ComposerField* field, std::function<void()> cancel) {
    field->editor()->installEventFilter(new PpEscapeFilter(field, std::move(cancel)));
}

bool blank(const QString& text) { return trimSpacesAndTabs(text).isEmpty(); }

QString trimSpacesAndTabs(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t')) ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    return text.mid(start, end - start);
}

} // namespace peopleparts

using namespace peopleparts;

namespace {

// The speaking ring over an attendee's avatar: a 2-point circle, 125 % of the avatar, in the voice's
// colour while one of its voices speaks.
class PpRingedAvatar final : public QWidget {
public:
    PpRingedAvatar(const RoomAttendee& attendee, QColor ring, bool speaking) : ring_(ring), speaking_(speaking) {
        setFixedSize(34, 34);
        auto* avatar = new Avatar(attendee.displayName(), attendee.profileImage, 26, this);
        avatar->setGeometry(4, 4, 26, 26);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!speaking_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Kit::strokeInside(p, QRectF(0.75, 0.75, 32.5, 32.5), ring_, 2, true);
    }

private:
    QColor ring_;
    bool speaking_;
};

// A voice chip under its attendee: a dot, the label, the talk share, and a detach button.
class PpChipShape final : public QWidget {
public:
    explicit PpChipShape(QColor color) : color_(color) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        p.fillPath(Kit::capsule(r), Kit::withOpacity(color_, 0.18));
        Kit::strokeInside(p, r, Kit::withOpacity(color_, 0.35), 0.5, false);
    }

private:
    QColor color_;
};

// The "voice" menu's face: an outlined capsule.
class PpOutline final : public QWidget {
public:
    PpOutline() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal h = std::min<qreal>(height(), 24);
        const QRectF r(0, (height() - h) / 2, width(), h);
        Kit::strokeInside(p, r, Kit::withOpacity(Color::ink().resolve(ViewEnvironment::of(this)), 0.22), 1, false);
    }
};

} // namespace

HUDPeopleView::HUDPeopleView(HUDViewModel& model, HUDPrefs& prefs, QWidget* parent)
    : HUDPeopleView(Source{}, prefs, parent) {
    RecordingCoordinator* recorder = &model.recorder();
    HUDPrefs* p = &prefs;
    source_.facts = [recorder, p] {
        Facts f;
        f.roster = recorder->roster();
        f.voices = recorder->voices();
        f.spotted = recorder->visibleAttendeeSuggestions();
        f.host = recorder->live().host();
        f.size = p->size();
        return f;
    };
    Actions& a = source_.actions;
    a.acceptSpotted = [recorder](const AttendeeSuggestion& s) { recorder->acceptAttendeeSuggestion(s); };
    a.dismissSpotted = [recorder](const std::optional<QString>& key) {
        recorder->live().commands().dismissAttendeeSuggestion(key);
    };
    a.setSpeakerName = [recorder](const QString& key, const QString& name) {
        recorder->live().commands().setSpeakerName(key, name);
    };
    a.updateRoster = [recorder](const QString& name, const QString& email, const QString& source) {
        return recorder->updateRoster(name, email, source);
    };
    a.renameAttendee = [recorder](const RoomAttendee& entry, const QString& name) { recorder->renameRosterEntry(entry, name); };
    a.removeAttendee = [recorder](const RoomAttendee& entry) { recorder->removeRosterEntry(entry); };
    a.dismissSpeakerSuggestion = [recorder](const SpeakerSuggestion& s) {
        recorder->live().commands().dismissSpeakerSuggestion(s);
    };
    a.acceptSpeakerSuggestion = [recorder](const SpeakerSuggestion& s) { recorder->acceptSpeakerSuggestion(s); };
    connect(recorder, &RecordingCoordinator::changed, this, &HUDPeopleView::scheduleRefresh);
    connect(&recorder->live(), &LiveSessionClient::changed, this, &HUDPeopleView::scheduleRefresh);
    connect(&prefs, &HUDPrefs::changed, this, &HUDPeopleView::scheduleRefresh);
    refresh();
}

HUDPeopleView::HUDPeopleView(Source source, HUDPrefs& prefs, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), prefs_(prefs) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* root = column(this, 14);
    topBlock_ = new QWidget;
    top_ = column(topBlock_, 14);
    root->addWidget(topBlock_);

    // The add row stays put, so typing survives every rebuild around it.
    addField_ = new ComposerField(L10n::string(QStringLiteral("Add attendee")), {1, 1}, 13, FontWeight::Regular,
                                  ComposerField::Chrome::glass, L10n::string(QStringLiteral("New attendee name")));
    addButton_ = new AccentButton(L10n::string(QStringLiteral("Add")), QStringLiteral("plus"), false, true, false, false,
                                  [this] { addAttendee(); });
    addButton_->setEnabled(false);
    connect(addField_, &ComposerField::textChanged, this, [this](const QString& text) {
        newName_ = text;
        addButton_->setEnabled(!blank(text));
    });
    addField_->onSubmit = [this] { addAttendee(); };
    auto* addRow = new QWidget;
    auto* addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(0, 0, 0, 0);
    addLayout->setSpacing(8);
    addLayout->addWidget(addField_, 1);
    addLayout->addWidget(addButton_);
    root->addWidget(addRow);

    bottomBlock_ = new QWidget;
    bottom_ = column(bottomBlock_, 8);
    root->addWidget(bottomBlock_);
    root->addStretch(1);
    // Rows are built with the inks of the moment: a switch of appearance or contrast builds them
    // again (a name being typed is kept, as for any rebuild).
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        if (built_ && ViewEnvironment::of(this).inkLook() != builtLook_) rebuild();
    });
    if (source_.facts) refresh();
}

HUDPeopleView::~HUDPeopleView() = default;

void HUDPeopleView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    deferred_.shown();
}

void HUDPeopleView::scheduleRefresh() {
    deferred_.schedule();
}

void HUDPeopleView::refresh() {
    deferred_.begin();
    if (!source_.facts) return;
    Facts next = source_.facts();
    if (built_ && next == facts_) return;
    // While a name is being typed, talk times and who is speaking wait, so the field is not made
    // again under the user's fingers; a change of names or people still shows.
    if (built_ && (renaming_ || namingVoice_) && next.roster == facts_.roster && next.spotted == facts_.spotted &&
        next.host == facts_.host && next.size == facts_.size && next.voices.size() == facts_.voices.size()) {
        bool same = true;
        for (qsizetype i = 0; same && i < next.voices.size(); ++i)
            same = next.voices[i].key == facts_.voices[i].key && next.voices[i].name == facts_.voices[i].name &&
                   next.voices[i].suggestion == facts_.voices[i].suggestion;
        if (same) return;
    }
    facts_ = std::move(next);
    rebuild();
}

int HUDPeopleView::size(double base, int floor) const { return PanelStyle::textSize(base, floor, facts_.size); }

std::optional<Voice> HUDPeopleView::voice(const QString& key) const {
    for (const Voice& v : facts_.voices)
        if (v.key == key) return v;
    return std::nullopt;
}

void HUDPeopleView::rebuild() {
    built_ = true;
    builtLook_ = ViewEnvironment::of(this).inkLook();
    for (QLayout* layout : {static_cast<QLayout*>(top_), static_cast<QLayout*>(bottom_)}) {
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
    }
    // The section titles size themselves by the panel's text scale, which this view may be built
    // before it hangs under the panel to inherit: it carries the scale itself, as the Now tab does.
    setHUDTextScale(this, HUDView::textScale(facts_.size));
    addField_->setTextSize(size(13, 11));
    const ViewEnvironment& env = ViewEnvironment::of(this);
    top_->addWidget(buildHeader());
    if (!facts_.spotted.isEmpty()) top_->addWidget(buildSpotted());

    auto* attendees = new QWidget;
    auto* list = column(attendees, 6);
    list->addWidget(new HUDSectionLabel(L10n::string(QStringLiteral("Attendees")), QStringLiteral("person.crop.circle"),
                                        PanelStyle::accent()));
    if (facts_.roster.isEmpty()) {
        auto* text = peopleLabel(this,
                           L10n::string(QStringLiteral("No attendees yet. Add the people on the call so their voices and "
                                                       "notes get the right names.")),
                           size(13, 11), FontWeight::Regular, PanelStyle::secondaryText(env), true);
        list->addWidget(new GlassPlate(text, 10, 10, std::nullopt, prefs_));
    }
    for (const RoomAttendee& attendee : facts_.roster) list->addWidget(buildAttendeeRow(attendee));
    top_->addWidget(attendees);

    bottomBlock_->setVisible(!facts_.voices.isEmpty());
    if (!facts_.voices.isEmpty()) bottom_->addWidget(buildVoices());
    // Widgets added to a shown parent would only show from the event loop; show them now.
    for (QLayout* layout : {static_cast<QLayout*>(top_), static_cast<QLayout*>(bottom_)})
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget* w = layout->itemAt(i)->widget()) w->show();
    updateGeometry();
}

QWidget* HUDPeopleView::buildHeader() {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    auto* header = new QWidget;
    auto* layout = column(header, 3);
    layout->addWidget(new HUDSectionLabel(L10n::string(QStringLiteral("People")), QStringLiteral("person.2"),
                                          PanelStyle::accent()));
    int named = 0;
    for (const Voice& v : facts_.voices) named += v.isNamed ? 1 : 0;
    auto* counts = peopleLabel(this, people::countsLine(int(facts_.roster.size()), named, int(facts_.voices.size())),
                         size(13, 11), FontWeight::Regular, PanelStyle::secondaryText(env));
    counts->setObjectName(QStringLiteral("peopleCounts"));
    layout->addWidget(counts);
    return header;
}

QWidget* HUDPeopleView::buildSpotted() {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    auto* block = new QWidget;
    auto* layout = column(block, 8);
    QList<QWidget*> head{new HUDSectionLabel(people::spottedTitle(int(facts_.spotted.size())), std::nullopt,
                                             PanelStyle::accent()),
                         nullptr};
    if (facts_.spotted.size() >= 2) {
        auto* all = new PemmoButton([this] { dismissSpotted(std::nullopt); }, L10n::string(QStringLiteral("Dismiss all")));
        PemmoSoftButtonStyle soft;
        soft.compact = true;
        all->setButtonStyle(soft);
        head.append(all);
    }
    layout->addWidget(peopleRow(head, 6));
    for (const AttendeeSuggestion& s : facts_.spotted) {
        auto* text = new QWidget;
        auto* lines = column(text, 2);
        lines->addWidget(peopleLabel(this, s.name, size(14, 12), FontWeight::Medium, PanelStyle::primaryText(env)));
        lines->addWidget(peopleLabel(this, people::spottedDetail(s), size(13, 11), FontWeight::Regular,
                               PanelStyle::secondaryText(env)));
        auto* dismiss = new HUDCardAction(QStringLiteral("xmark"), L10n::string(QStringLiteral("Not in this meeting")),
                                          AdaptiveColor::fixed(PanelStyle::secondaryText(env)),
                                          [this, key = s.key] { dismissSpotted(key); });
        auto* add = new AccentButton(L10n::string(QStringLiteral("Add")), QStringLiteral("plus"), false, true, false,
                                     false, [this, s] { acceptSpotted(s); });
        auto* content = peopleRow({new Avatar(s.name, std::nullopt, 26), text, nullptr, dismiss, add}, 10);
        layout->addWidget(new HUDAccentCard(AdaptiveColor::fixed(PanelStyle::accent()), content));
    }
    return block;
}

QWidget* HUDPeopleView::buildAttendeeRow(const RoomAttendee& attendee) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const QList<Voice> mine = people::attendeeVoices(attendee, facts_.voices);
    const QList<Voice> free = people::freeVoices(facts_.voices);
    bool speaking = false;
    for (const Voice& v : mine) speaking = speaking || v.speakingNow;
    const QColor ring = mine.isEmpty() ? VoiceModel::fallbackColor() : mine.first().color;

    auto* name = new QWidget;
    auto* nameColumn = column(name, 2);
    if (renaming_ && renaming_->key() == attendee.key()) {
        auto* field = new ComposerField(L10n::string(QStringLiteral("Name")), {1, 1}, size(13, 12), FontWeight::Regular,
                                        ComposerField::Chrome::glass);
        field->setObjectName(QStringLiteral("peopleRenameField"));
        field->setText(renameText_);
        connect(field, &ComposerField::textChanged, this, [this](const QString& text) { renameText_ = text; });
        field->onSubmit = [this] { QTimer::singleShot(0, this, [this] { commitRename(); }); };
        onEscape(field, [this] { cancelRename(); });
        nameColumn->addWidget(field);
        QTimer::singleShot(0, field, [field] { field->setFocused(true); });
    } else {
        nameColumn->addWidget(
            peopleLabel(this, attendee.displayName(), size(14, 12), FontWeight::Medium, PanelStyle::primaryText(env)));
    }
    nameColumn->addWidget(peopleLabel(this, people::attendeeDetail(attendee, facts_.host, !mine.isEmpty()), size(11, 11),
                                FontWeight::Medium, PanelStyle::tertiaryText(env)));

    QList<QWidget*> parts{new PpRingedAvatar(attendee, ring, speaking), name, nullptr};
    if (!free.isEmpty() && !attendee.name.isEmpty()) {
        auto* face = new PpOutline;
        auto* faceRow = new QHBoxLayout(face);
        faceRow->setContentsMargins(7, 4, 7, 4);
        faceRow->setSpacing(4);
        auto* icon = new SymbolIcon(QStringLiteral("waveform"), size(11, 11), FontWeight::Medium);
        icon->setForeground(PanelStyle::secondaryText(env));
        faceRow->addWidget(icon);
        faceRow->addWidget(peopleLabel(this, L10n::string(QStringLiteral("voice")), size(11, 11), FontWeight::Medium,
                                 PanelStyle::secondaryText(env)));
        face->setMinimumHeight(28);
        auto* attach = menuButton(face, [this, attendee] { return attachMenu(attendee); });
        attach->setToolTip(L10n::string(QStringLiteral("Attach a voice to this person")));
        parts.append(attach);
    }
    auto* dots = new SymbolIcon(QStringLiteral("ellipsis"), 12, FontWeight::Medium);
    dots->setForeground(PanelStyle::secondaryText(env));
    auto* dotsFace = peopleRow({nullptr, dots, nullptr}, 0);
    dotsFace->setFixedSize(28, 28);
    auto* options = menuButton(dotsFace, [this, attendee] { return optionsMenu(attendee); });
    options->setToolTip(L10n::string(QStringLiteral("Attendee options")));
    KitAccessibility::setName(options, L10n::string(QStringLiteral("Attendee options")));
    parts.append(options);

    auto* body = new QWidget;
    auto* layout = column(body, 6);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(peopleRow(parts, 10));
    if (!mine.isEmpty()) {
        auto* chips = new QWidget;
        auto* flow = new FlowLayout(5, chips);
        flow->setContentsMargins(36, 0, 0, 0);
        for (const Voice& v : mine) flow->addWidget(buildVoiceChip(v));
        layout->addWidget(chips);
    }
    auto* plate = new GlassPlate(body, 10, 8, std::nullopt, prefs_);
    plate->setObjectName(QStringLiteral("peopleAttendee"));
    return plate;
}

QWidget* HUDPeopleView::buildVoiceChip(const Voice& v) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    auto* chip = new PpChipShape(v.color);
    chip->setMinimumHeight(28);
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(7, 0, v.isHost ? 7 : 0, 0);
    layout->setSpacing(5);
    layout->addWidget(new DotView(6, v.color), 0, Qt::AlignVCenter);
    // Labels are shown as written.
    const QString text = v.isHost ? L10n::string(QStringLiteral("Your mic")) : VoiceModel::speakerLabel(v.key);
    layout->addWidget(peopleLabel(this, text, size(11, 11), FontWeight::Medium, PanelStyle::primaryText(env)));
    if (const QString share = people::chipPercent(v); !share.isEmpty()) {
        auto* percent = new QLabel(share);
        percent->setFont(Font::brand(size(11, 11) * env.readingScale(), FontWeight::Medium));
        QPalette palette = percent->palette();
        palette.setColor(QPalette::WindowText, PanelStyle::tertiaryText(env));
        percent->setPalette(palette);
        layout->addWidget(percent);
    }
    if (!v.isHost) {
        auto* x = new SymbolIcon(QStringLiteral("xmark"), 10, FontWeight::Semibold);
        x->setForeground(PanelStyle::secondaryText(env));
        auto* face = peopleRow({nullptr, x, nullptr}, 0);
        face->setFixedSize(28, 28);
        auto* detach = new PemmoButton([this, key = v.key] { detachVoice(key); }, face);
        detach->setToolTip(L10n::string(QStringLiteral("Detach this voice")));
        KitAccessibility::setName(detach, L10n::string(QStringLiteral("Detach this voice")));
        layout->addWidget(detach);
    }
    return chip;
}

QMenu* HUDPeopleView::attachMenu(const RoomAttendee& attendee) {
    auto* menu = new QMenu;
    menu->setProperty(HUDPanel::kFloatingPanelProperty, true); // a click in it keeps the panel open
    for (const Voice& v : people::freeVoices(facts_.voices))
        menu->addAction(literalText(people::attachVoiceTitle(v)), this, [this, attendee, key = v.key] { attachVoice(attendee, key); });
    return menu;
}

QMenu* HUDPeopleView::optionsMenu(const RoomAttendee& attendee) {
    auto* menu = new QMenu;
    menu->setProperty(HUDPanel::kFloatingPanelProperty, true); // a click in it keeps the panel open
    menu->addAction(literalText(L10n::string(QStringLiteral("Rename"))), this, [this, attendee] { startRename(attendee); });
    if (!people::attendeeVoices(attendee, facts_.voices).isEmpty())
        menu->addAction(literalText(L10n::string(QStringLiteral("Detach all voices"))), this, [this, attendee] { detachAllVoices(attendee); });
    menu->addSeparator();
    menu->addAction(literalText(L10n::string(QStringLiteral("Remove from meeting"))), this, [this, attendee] { removeAttendee(attendee); });
    return menu;
}

// ---- Attendee actions.

void HUDPeopleView::setNewName(const QString& text) { addField_->setText(text); newName_ = text; }

void HUDPeopleView::addAttendee() {
    const QString name = trimSpacesAndTabs(newName_);
    if (name.isEmpty()) return;
    if (source_.actions.updateRoster) source_.actions.updateRoster(name, QString(), QStringLiteral("custom"));
    newName_.clear();
    addField_->setText(QString());
    addButton_->setEnabled(false);
    refresh();
}

void HUDPeopleView::startRename(const RoomAttendee& attendee) {
    renameText_ = attendee.name;
    renaming_ = attendee;
    rebuild();
}

void HUDPeopleView::commitRename() {
    if (!renaming_) return;
    const RoomAttendee entry = *renaming_;
    renaming_.reset();
    // The coordinator ignores a blank or unchanged name; the field closes either way.
    if (source_.actions.renameAttendee) source_.actions.renameAttendee(entry, renameText_);
    built_ = false;
    refresh();
}

void HUDPeopleView::cancelRename() {
    if (!renaming_) return;
    renaming_.reset();
    rebuild();
}

void HUDPeopleView::attachVoice(const RoomAttendee& attendee, const QString& voiceKey) {
    if (attendee.name.isEmpty()) return;
    if (source_.actions.setSpeakerName) source_.actions.setSpeakerName(voiceKey, attendee.name);
}

void HUDPeopleView::detachVoice(const QString& voiceKey) {
    if (source_.actions.setSpeakerName) source_.actions.setSpeakerName(voiceKey, QString());
}

void HUDPeopleView::detachAllVoices(const RoomAttendee& attendee) {
    for (const Voice& v : people::attendeeVoices(attendee, facts_.voices)) detachVoice(v.key);
}

void HUDPeopleView::removeAttendee(const RoomAttendee& attendee) {
    if (source_.actions.removeAttendee) source_.actions.removeAttendee(attendee);
}

void HUDPeopleView::acceptSpotted(const AttendeeSuggestion& suggestion) {
    if (source_.actions.acceptSpotted) source_.actions.acceptSpotted(suggestion);
}

void HUDPeopleView::dismissSpotted(const std::optional<QString>& key) {
    if (source_.actions.dismissSpotted) source_.actions.dismissSpotted(key);
}

QStringList HUDPeopleView::shownTexts() const {
    QStringList texts;
    for (const QLabel* l : findChildren<QLabel*>())
        if (l->isVisibleTo(this) && !l->text().isEmpty()) texts.append(l->text());
    for (const HUDSectionLabel* l : findChildren<HUDSectionLabel*>())
        if (l->isVisibleTo(this)) texts.append(l->title());
    for (const PemmoButton* b : findChildren<PemmoButton*>())
        if (b->isVisibleTo(this) && !b->text().isEmpty()) texts.append(b->text());
    return texts;
}

PemmoButton* HUDPeopleView::button(const QString& textOrTip) const {
    for (PemmoButton* b : findChildren<PemmoButton*>())
        if (b->isVisibleTo(this) && (b->text() == textOrTip || b->toolTip() == textOrTip)) return b;
    return nullptr;
}

} // namespace pemmo
