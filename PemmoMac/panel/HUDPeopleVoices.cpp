// The People tab's voices: one row per voice heard, with its avatar, name, talk share and the way
// to name it (an attendee, a typed name, or the assistant's guess), or to take its name off.
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "panel/HUDPeopleParts.h"
#include "panel/HUDPanel.h"
#include "panel/HUDPeopleView.h"
#include "panel/PanelStyle.h"
#include "panel/PeopleRules.h"
#include "ui/AccentButton.h"
#include "ui/ComposerField.h"
#include "ui/Glass.h"
#include "ui/HUDAccentCard.h"
#include "ui/HUDCardAction.h"
#include "ui/HUDSectionLabel.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SignalIcon.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"
#include "ui/LiteralText.h"
#include "ui/InkText.h"

namespace pemmo {

using namespace peopleparts;

namespace {

// A voice's round mark: its colour at 22 %, its initials, and a ring while it speaks.
class PvAvatar final : public QWidget {
public:
    PvAvatar(const Voice& voice) : voice_(voice) { setFixedSize(32, 32); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Kit::withOpacity(voice_.color, 0.22));
        p.drawEllipse(QRectF(3, 3, 26, 26));
        QFont font = p.font();
        font.setPixelSize(10);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(Color::textPrimary().resolve(ViewEnvironment::of(this)));
        p.drawText(QRectF(rect()), Qt::AlignCenter, Voice::initials(voice_.name.value_or(voice_.key)));
        if (voice_.speakingNow) Kit::strokeInside(p, QRectF(rect()), voice_.color, 2, true);
    }

private:
    Voice voice_;
};

// The talk bar: an ink track up to 120 wide with the share in the voice's colour, at least 2.
class PvTalkBar final : public QWidget {
public:
    PvTalkBar(QColor color, double percent) : color_(color), percent_(percent) {
        setFixedHeight(4);
        setMaximumWidth(120);
        setMinimumWidth(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        p.fillPath(Kit::capsule(r), Kit::withOpacity(Color::ink().resolve(ViewEnvironment::of(this)), 0.1));
        const qreal w = std::max<qreal>(2, std::clamp(percent_, 0.0, 100.0) / 100 * r.width());
        p.fillPath(Kit::capsule(QRectF(0, 0, w, r.height())), color_);
    }

private:
    QColor color_;
    double percent_;
};

// The "Who is this?" face: a soft ink capsule.
class PvSoftCapsule final : public QWidget {
public:
    PvSoftCapsule() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal h = std::min<qreal>(height(), 24);
        p.fillPath(Kit::capsule(QRectF(0, (height() - h) / 2, width(), h)),
                   Kit::withOpacity(Color::ink().resolve(ViewEnvironment::of(this)), 0.08));
    }
};

} // namespace

QWidget* HUDPeopleView::buildVoices() {
    auto* block = new QWidget;
    auto* layout = column(block, 8);
    layout->addWidget(new HUDSectionLabel(L10n::string(QStringLiteral("Voices")), QStringLiteral("waveform"),
                                          PanelStyle::accent()));
    for (const Voice& v : facts_.voices) layout->addWidget(buildVoiceRow(v));
    return block;
}

QWidget* HUDPeopleView::buildVoiceRow(const Voice& v) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const int small = size(11, 11);

    // The name line and the talk line.
    QList<QWidget*> nameParts{peopleLabel(this, v.isHost ? L10n::string(QStringLiteral("You")) : v.label, size(14, 12),
                                    FontWeight::Medium, PanelStyle::primaryText(env))};
    if (v.isNamed && !v.isHost)
        nameParts.append(peopleLabel(this, VoiceModel::speakerLabel(v.key), small, FontWeight::Medium, PanelStyle::tertiaryText(env)));
    if (v.speakingNow)
        nameParts.append(peopleLabel(this, L10n::string(QStringLiteral("Speaking…")), small, FontWeight::Medium,
                               PanelStyle::themeAccent(env)));
    nameParts.append(nullptr);
    auto* share = new QLabel(people::talkShareText(v));
    share->setObjectName(QStringLiteral("peopleTalkShare"));
    share->setFont(Font::brand(small * env.readingScale(), FontWeight::Medium));
    QPalette palette = share->palette();
    palette.setColor(QPalette::WindowText, PanelStyle::tertiaryText(env));
    share->setPalette(palette);
    auto* lines = new QWidget;
    auto* linesColumn = column(lines, 2);
    linesColumn->addWidget(peopleRow(nameParts, 6));
    linesColumn->addWidget(peopleRow({new PvTalkBar(v.color, v.talkPercent), share, nullptr}, 8));

    QList<QWidget*> head{new PvAvatar(v), lines, nullptr};
    if (v.isNamed && !v.isHost) {
        head.append(new HUDCardAction(QStringLiteral("person.badge.minus"), L10n::string(QStringLiteral("Detach this voice")),
                                      AdaptiveColor::fixed(PanelStyle::secondaryText(env)),
                                      [this, key = v.key] { detachVoice(key); }));
    } else if (!v.isNamed) {
        auto* face = new PvSoftCapsule;
        auto* faceRow = new QHBoxLayout(face);
        faceRow->setContentsMargins(8, 4, 8, 4);
        faceRow->setSpacing(4);
        auto* icon = new SymbolIcon(QStringLiteral("person.fill.questionmark"), small, FontWeight::Medium);
        icon->setForeground(PanelStyle::primaryText(env));
        faceRow->addWidget(icon);
        faceRow->addWidget(peopleLabel(this, L10n::string(QStringLiteral("Who is this?")), small, FontWeight::Medium,
                                 PanelStyle::primaryText(env)));
        face->setMinimumHeight(28);
        auto* who = menuButton(face, [this, key = v.key] { return whoIsThisMenu(key); });
        who->setObjectName(QStringLiteral("peopleWhoIsThis"));
        head.append(who);
    }

    auto* body = new QWidget;
    auto* layout = column(body, 6);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(peopleRow(head, 10));
    auto indented = [](QWidget* w) {
        auto* holder = new QWidget;
        auto* l = new QVBoxLayout(holder);
        l->setContentsMargins(42, 0, 0, 0);
        l->addWidget(w);
        return holder;
    };
    if (namingVoice_ == v.key) {
        auto* field = new ComposerField(L10n::string(QStringLiteral("Name")), {1, 1}, size(13, 12), FontWeight::Regular,
                                        ComposerField::Chrome::glass);
        field->setObjectName(QStringLiteral("peopleVoiceNameField"));
        field->setText(voiceNameText_);
        auto* name = new AccentButton(L10n::string(QStringLiteral("Name")), std::nullopt, false, true, false, false,
                                      [this] { commitVoiceName(); });
        name->setEnabled(!blank(voiceNameText_));
        connect(field, &ComposerField::textChanged, name, [this, name](const QString& text) {
            voiceNameText_ = text;
            name->setEnabled(!blank(text));
        });
        field->onSubmit = [this] { QTimer::singleShot(0, this, [this] { commitVoiceName(); }); };
        onEscape(field, [this] { cancelVoiceName(); });
        auto* fieldRow = new QWidget;
        auto* fl = new QHBoxLayout(fieldRow);
        fl->setContentsMargins(0, 0, 0, 0);
        fl->setSpacing(8);
        fl->addWidget(field, 1);
        fl->addWidget(name);
        layout->addWidget(indented(fieldRow));
        QTimer::singleShot(0, field, [field] { field->setFocused(true); });
    }
    if (!v.lastLines.isEmpty() && !v.isHost) {
        QFont italic = readingFont(this, size(13, 11), FontWeight::Regular);
        italic.setItalic(true);
        auto* quote = peopleLabel(this, L10n::format(L10n::string(QStringLiteral("“%@”")), {v.lastLines.last()}), size(13, 11),
                            FontWeight::Regular, PanelStyle::secondaryText(env));
        quote->setFont(italic);
        layout->addWidget(indented(quote));
    }
    if (v.suggestion && !v.isNamed) layout->addWidget(indented(buildSuggestionCard(v)));
    auto* plate = new GlassPlate(body, 10, 8, std::nullopt, prefs_);
    plate->setObjectName(QStringLiteral("peopleVoice"));
    return plate;
}

QWidget* HUDPeopleView::buildSuggestionCard(const Voice& v) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const SpeakerSuggestion& s = *v.suggestion;
    auto* body = new QWidget;
    auto* layout = column(body, 6);
    auto* signal = new SignalIcon(11, false, false);
    signal->setForeground(PanelStyle::themeAccent(env));
    layout->addWidget(peopleRow({signal,
                           peopleLabel(this, L10n::format(L10n::string(QStringLiteral("Oru thinks this is %@")), {s.name}),
                                 size(12, 11), FontWeight::Medium, PanelStyle::primaryText(env)),
                           peopleLabel(this, people::confidenceText(s.confidence), size(11, 11), FontWeight::Medium,
                                 PanelStyle::tertiaryText(env)),
                           nullptr},
                          6));
    if (!s.quote.isEmpty()) {
        QFont italic = readingFont(this, size(13, 11), FontWeight::Regular);
        italic.setItalic(true);
        auto* quote = peopleLabel(this, L10n::format(L10n::string(QStringLiteral("“%@”")), {s.quote}), size(13, 11),
                            FontWeight::Regular, PanelStyle::secondaryText(env), true);
        quote->setFont(italic);
        // Two whole lines at most, the second ending in an ellipsis (a capped height cut lines in half).
        inktext::keepToLines(quote, L10n::format(L10n::string(QStringLiteral("“%@”")), {s.quote}), 2);
        layout->addWidget(quote);
    }
    auto* refuse = new PemmoButton([this, key = v.key] { refuseSuggestion(key); }, L10n::string(QStringLiteral("Not them")));
    PemmoSoftButtonStyle soft;
    soft.compact = true;
    refuse->setButtonStyle(soft);
    auto* confirm = new AccentButton(people::confirmTitle(s.name), QStringLiteral("checkmark"), false, true, false, false,
                                     [this, key = v.key] { confirmSuggestion(key); });
    layout->addWidget(peopleRow({nullptr, refuse, confirm}, 6));
    return new HUDAccentCard(AdaptiveColor::fixed(PanelStyle::accent()), body);
}

QMenu* HUDPeopleView::whoIsThisMenu(const QString& voiceKey) {
    auto* menu = new QMenu;
    menu->setProperty(HUDPanel::kFloatingPanelProperty, true); // a click in it keeps the panel open
    for (const RoomAttendee& attendee : facts_.roster) {
        if (attendee.name.isEmpty()) continue; // a voice cannot be named after an e-mail
        menu->addAction(literalText(attendee.displayName()), this, [this, voiceKey, name = attendee.name] {
            if (source_.actions.setSpeakerName) source_.actions.setSpeakerName(voiceKey, name);
        });
    }
    menu->addSeparator();
    menu->addAction(literalText(L10n::string(QStringLiteral("Someone else…"))), this, [this, voiceKey] { startNamingVoice(voiceKey); });
    return menu;
}

void HUDPeopleView::startNamingVoice(const QString& voiceKey) {
    voiceNameText_.clear();
    namingVoice_ = voiceKey;
    rebuild();
}

void HUDPeopleView::commitVoiceName() {
    const QString name = trimSpacesAndTabs(voiceNameText_);
    if (name.isEmpty() || !namingVoice_) return;
    const QString key = *namingVoice_;
    // The roster writes the name as it knows it: an entry of the same name keeps its spelling.
    std::optional<RoomAttendee> entry;
    if (source_.actions.updateRoster) entry = source_.actions.updateRoster(name, QString(), QStringLiteral("custom"));
    if (entry && !entry->name.isEmpty() && source_.actions.setSpeakerName) source_.actions.setSpeakerName(key, entry->name);
    namingVoice_.reset();
    voiceNameText_.clear();
    built_ = false;
    refresh();
}

void HUDPeopleView::cancelVoiceName() {
    if (!namingVoice_) return;
    namingVoice_.reset();
    rebuild();
}

void HUDPeopleView::confirmSuggestion(const QString& voiceKey) {
    const auto v = voice(voiceKey);
    if (v && v->suggestion && source_.actions.acceptSpeakerSuggestion) source_.actions.acceptSpeakerSuggestion(*v->suggestion);
}

void HUDPeopleView::refuseSuggestion(const QString& voiceKey) {
    const auto v = voice(voiceKey);
    if (v && v->suggestion && source_.actions.dismissSpeakerSuggestion) source_.actions.dismissSpeakerSuggestion(*v->suggestion);
}

} // namespace pemmo
