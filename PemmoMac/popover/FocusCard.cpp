#include "popover/FocusCard.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "popover/OnboardingKit.h"
#include "ui/PlainToolTip.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "meetings/CalendarService.h"
#include "meetings/views/CaptureMethodPicker.h"
#include "platform/UserDefaults.h"
#include "ui/AccentButton.h"
#include "ui/Avatar.h"
#include "ui/IconButton.h"
#include "ui/OruThinking.h"
#include "ui/PlatformGlyph.h"
#include "ui/ReadingPreferences.h"
#include "ui/Theme.h"

namespace pemmo {

namespace {

constexpr qint64 kFocusClockHorizon = 3600; // beyond this the status line names the clock time
constexpr int kFocusFaces = 5;

} // namespace

QString FocusCard::statusLine(const CalendarEvent& event, const QDateTime& now) {
    QString line;
    if (event.startTime <= now && now < event.endTime) {
        line = L10n::string(QStringLiteral("Happening now"));
    } else {
        const qint64 ahead = now.secsTo(event.startTime);
        const QString when = ahead > kFocusClockHorizon ? formatShortTime(event.startTime)
                                                        : formatRelativeTime(event.startTime, now);
        line = onboarding::filled("Up next · %@", {when});
    }
    return QLocale(L10n::language()).toUpper(line);
}

std::optional<QString> FocusCard::briefButtonTitle(const QString& status, bool stale) {
    const bool unwritten = status == QLatin1String("not_generated") || status == QLatin1String("failed");
    if (stale) return L10n::string(QStringLiteral("Update brief"));
    if (unwritten) return L10n::string(QStringLiteral("Prepare with Oru"));
    return std::nullopt;
}

std::optional<QString> FocusCard::attendeeOverflow(qsizetype count) {
    if (count <= kFocusFaces) return std::nullopt;
    return QStringLiteral("  +") + onboarding::number(count - kFocusFaces);
}

QString FocusCard::caption(const Input& input) {
    const bool choosable = MeetingLink::forEvent(input.event).has_value() && input.notetakerAvailable;
    if (choosable && input.methodRaw == QLatin1String("notetaker"))
        return L10n::string(QStringLiteral("Joins as a visible participant · let attendees know"));
    const std::optional<QString> email = input.user.email.isEmpty() ? std::nullopt : std::optional(input.user.email);
    const std::optional<QString> userId = input.user.userId.isEmpty() ? std::nullopt : std::optional(input.user.userId);
    return explanation(input.event.isRecordingEligible(input.autoJoin, email, userId));
}

FocusCard::Look FocusCard::look(const Input& input, bool hasAsk) {
    Look look;
    const CalendarEvent& event = input.event;
    look.happeningNow = event.startTime <= input.now && input.now < event.endTime;
    look.statusLine = statusLine(event, input.now);
    look.title = event.title;
    look.link = MeetingLink::forEvent(event);
    look.timeLine = formatShortTime(event.startTime) + QStringLiteral(" – ") + formatShortTime(event.endTime);
    if (look.link) look.timeLine += QStringLiteral(" · ") + MeetingLink::displayName(look.link->platform);

    const QList<Attendee> attendees = event.attendees.value_or(QList<Attendee>{});
    for (const Attendee& attendee : attendees.mid(0, kFocusFaces))
        look.faces << Face{attendee.displayName(), attendee.resolvedProfileImage(input.user)};
    look.overflow = attendeeOverflow(attendees.size());

    look.briefShown = input.prepEventId == event.eventId;
    if (look.briefShown) {
        if (const std::optional<PrepBrief>& prep = input.prep) {
            look.stale = prep->stale;
            look.objective = prep->objective;
            if (!prep->openItems.isEmpty()) look.openItem = prep->openItems.first();
            if (!prep->talkingPoints.isEmpty()) look.talkingPoint = prep->talkingPoints.first();
            look.briefButton = briefButtonTitle(prep->status, prep->stale);
        }
        look.briefLoading = input.prepLoading;
        look.briefError = input.prepError;
    }
    look.showsAsk = hasAsk;
    look.showsPicker = look.link.has_value() && input.notetakerAvailable;
    look.notetakerChosen = look.showsPicker && input.methodRaw == QLatin1String("notetaker");
    look.caption = caption(input);
    look.captureMethod = look.notetakerChosen ? CaptureMethod::notetaker : CaptureMethod::mac;
    look.captureTitle = look.link ? CaptureMethods::joinTitle(look.captureMethod) : L10n::string(QStringLiteral("Record (verb)"));
    look.captureSymbol = look.notetakerChosen ? QStringLiteral("person.wave.2.fill") : QStringLiteral("waveform");
    look.captureTooltip =
        look.notetakerChosen
            ? L10n::string(QStringLiteral(
                  "Opens the meeting and sends Pemmo Notetaker in. No microphone or screen permission needed."))
        : input.canListen ? L10n::string(QStringLiteral("Open the meeting and listen from this Mac"))
                          : L10n::string(QStringLiteral("Grant microphone and screen audio access first"));
    return look;
}

FocusCard::Input FocusCard::derive(const CalendarEvent& event, const CalendarService& calendar,
                                   const MeetingCompanion& companion, const UserDefaults& defaults,
                                   const PemmoUser& user, bool canListen, bool notetakerAvailable, const QDateTime& now) {
    Input input;
    input.event = event;
    if (calendar.readiness()) input.autoJoin = calendar.readiness()->autoJoin;
    input.user = user;
    input.canListen = canListen;
    input.notetakerAvailable = notetakerAvailable;
    input.prepEventId = companion.prepEventId();
    input.prep = companion.prep();
    input.prepLoading = companion.prepLoading();
    input.prepError = companion.prepError();
    input.methodRaw = defaults.string(QString::fromLatin1(CaptureMethods::storageKey)).value_or(QStringLiteral("mac"));
    input.now = now;
    return input;
}

FocusCard::FocusCard(Input input, Actions actions, QWidget* parent)
    : PopoverCardSurface(Kind::Meeting, parent), input_(std::move(input)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("focusCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(contentMargins(QMargins(14, 14, 14, 14)));
    layout_->setSpacing(10);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { inktext::restyle(this); });
    rebuild();
}

FocusCard* FocusCard::bound(std::function<std::optional<CalendarEvent>()> event, CalendarService& calendar,
                            MeetingCompanion& companion, UserDefaults& defaults, std::function<PemmoUser()> user,
                            std::function<bool()> canListen, std::function<bool()> notetakerAvailable,
                            std::function<QDateTime()> now, Actions actions, QWidget* parent) {
    const auto derived = [=, &calendar, &companion, &defaults]() -> std::optional<Input> {
        const std::optional<CalendarEvent> shown = event ? event() : std::nullopt;
        if (!shown) return std::nullopt;
        return derive(*shown, calendar, companion, defaults, user ? user() : PemmoUser{}, canListen && canListen(),
                      notetakerAvailable && notetakerAvailable(), now ? now() : QDateTime::currentDateTimeUtc());
    };
    if (!actions.loadPrep) {
        actions.loadPrep = [&companion](const QString& id, bool generate, bool force) { companion.loadPrep(id, generate, force); };
    }
    if (!actions.storeMethod) {
        actions.storeMethod = [&defaults](const QString& raw) { defaults.set(QString::fromLatin1(CaptureMethods::storageKey), raw); };
    }
    const std::optional<Input> first = derived();
    Input start;
    if (first) start = *first;
    auto* card = new FocusCard(start, std::move(actions), parent);
    const auto refresh = [card, derived] {
        if (std::optional<Input> next = derived()) card->setInput(std::move(*next));
    };
    connect(&calendar, &CalendarService::changed, card, refresh);
    connect(&companion, &MeetingCompanion::changed, card, refresh);
    connect(&defaults, &UserDefaults::valueChanged, card, [refresh](const QString& key) {
        if (key == QLatin1String(CaptureMethods::storageKey)) refresh();
    });
    return card;
}

void FocusCard::setInput(Input input) {
    input_ = std::move(input);
    if (isVisible()) loadBriefIfNew();
    if (look(input_, bool(actions_.onAsk)) != shown_) rebuild();
}

void FocusCard::showEvent(QShowEvent* event) {
    PopoverCardSurface::showEvent(event);
    // Coming on screen asks again; the companion answers from what it holds for the same event.
    briefAskedFor_.reset();
    loadBriefIfNew();
}

void FocusCard::loadBriefIfNew() {
    const QString id = input_.event.eventId;
    if (id.isEmpty() || briefAskedFor_ == id) return;
    briefAskedFor_ = id;
    if (actions_.loadPrep) actions_.loadPrep(id, false, false);
}

void FocusCard::pick(CaptureMethod method) {
    const QString raw = CaptureMethods::rawValue(method);
    if (actions_.storeMethod) actions_.storeMethod(raw);
    Input next = input_;
    next.methodRaw = raw;
    setInput(std::move(next));
}

void FocusCard::rebuild() {
    onboarding::clearSection(layout_);
    shown_ = look(input_, bool(actions_.onAsk));
    const Look& look = shown_;
    const QString eventId = input_.event.eventId;

    // Header: platform, status line, title, time.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new PlatformGlyph(look.link ? std::optional(look.link->platform) : std::nullopt, 36, this), 0,
                      Qt::AlignVCenter);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(2);
    heading->addWidget(onboarding::wrappedLabel(look.statusLine, 11, FontWeight::Medium,
                                  look.happeningNow ? inktext::Ink::danger : inktext::Ink::secondary, this, "focusStatus"));
    QLabel* title = onboarding::wrappedLabel(look.title, 15, FontWeight::Medium, inktext::Ink::primary, this, "focusTitle");
    heading->addWidget(title);
    heading->addWidget(onboarding::wrappedLabel(look.timeLine, 12, FontWeight::Regular, inktext::Ink::secondary, this, "focusTime"));
    header->addLayout(heading, 1);
    layout_->addLayout(header);

    // The people, their faces overlapping.
    if (!look.faces.isEmpty()) {
        auto* strip = new QHBoxLayout;
        strip->setSpacing(0);
        // The faces overlap by 6 points, the first on top.
        auto* faces = new QWidget(this);
        faces->setObjectName(QStringLiteral("focusFaces"));
        const int step = 22 - 6;
        faces->setFixedSize(22 + step * int(look.faces.size() - 1), 22);
        for (qsizetype i = look.faces.size() - 1; i >= 0; --i) {
            auto* avatar = new Avatar(look.faces[i].name, look.faces[i].picture, 22, faces);
            setPlainToolTip(avatar, look.faces[i].name);
            avatar->move(int(i) * step, 0);
        }
        strip->addWidget(faces);
        if (look.overflow) {
            QLabel* more = onboarding::wrappedLabel(*look.overflow, 11, FontWeight::Regular, inktext::Ink::secondary, this, "focusOverflow");
            more->setContentsMargins(8, 0, 0, 0);
            strip->addWidget(more);
        }
        strip->addStretch(1);
        layout_->addLayout(strip);
    }

    // The brief, once the companion holds this event's.
    if (look.briefShown) {
        if (input_.prep) {
            if (look.stale) {
                QWidget* stale = onboarding::symbolLabel(QStringLiteral("clock"), L10n::string(QStringLiteral("Brief may be out of date")),
                                                         11, FontWeight::Regular, inktext::Ink::warning, false, this);
                stale->setObjectName(QStringLiteral("focusStale"));
                layout_->addWidget(stale);
            }
            if (look.objective) {
                QLabel* objective = onboarding::wrappedLabel(*look.objective, 13, FontWeight::Medium, inktext::Ink::primary, this, "focusObjective");
                objective->setMaximumHeight(3 * 19);
                layout_->addWidget(objective);
            }
            if (look.openItem)
                layout_->addWidget(onboarding::symbolLabel(QStringLiteral("checklist"), *look.openItem, 12, FontWeight::Regular,
                                                           inktext::Ink::secondary, true, this));
            if (look.talkingPoint)
                layout_->addWidget(onboarding::symbolLabel(QStringLiteral("bubble.left"), *look.talkingPoint, 12,
                                                           FontWeight::Regular, inktext::Ink::secondary, true, this));
            if (look.briefButton) {
                PemmoButton* button = onboarding::softButton(
                    *look.briefButton, [this, eventId] { if (actions_.loadPrep) actions_.loadPrep(eventId, true, false); }, this);
                button->setObjectName(QStringLiteral("focusBriefButton"));
                button->setEnabled(!look.briefLoading);
                auto* holder = new QHBoxLayout;
                holder->addWidget(button);
                holder->addStretch(1);
                layout_->addLayout(holder);
            }
        }
        if (look.briefLoading) {
            OruThinking::Style style;
            style.size = 13;
            style.font = readingFont(this, 12, FontWeight::Regular);
            style.tint = Color::fromHex(ThemePalette::current().primaryHex);
            style.spacing = 8;
            auto* thinking = new OruThinking(L10n::string(QStringLiteral("Preparing your brief…")), std::nullopt, style, this);
            thinking->setObjectName(QStringLiteral("focusBriefLoading"));
            layout_->addWidget(thinking);
        }
        if (look.briefError) {
            layout_->addWidget(onboarding::wrappedLabel(*look.briefError, 12, FontWeight::Regular, inktext::Ink::secondary, this, "focusBriefError"));
            PemmoButton* retry = onboarding::softButton(
                L10n::string(QStringLiteral("Try again")), [this, eventId] { if (actions_.loadPrep) actions_.loadPrep(eventId, false, true); }, this);
            retry->setObjectName(QStringLiteral("focusBriefRetry"));
            auto* holder = new QHBoxLayout;
            holder->addWidget(retry);
            holder->addStretch(1);
            layout_->addLayout(holder);
        }
    }

    // Links.
    auto* links = new QHBoxLayout;
    links->setSpacing(14);
    PemmoButton* open = onboarding::textLink(L10n::string(QStringLiteral("Open full brief")), 12, FontWeight::Medium, inktext::Ink::accent,
                                             actions_.onOpen, this);
    open->setObjectName(QStringLiteral("focusOpen"));
    links->addWidget(open);
    if (look.showsAsk) {
        QWidget* label = onboarding::symbolLabel(QStringLiteral("sparkles"), L10n::string(QStringLiteral("Ask Oru")), 12,
                                                 FontWeight::Medium, inktext::Ink::accent, false, nullptr);
        auto* ask = new PemmoButton(actions_.onAsk, label, this);
        ask->setText(L10n::string(QStringLiteral("Ask Oru")));
        ask->setObjectName(QStringLiteral("focusAsk"));
        ask->setToolTip(L10n::string(QStringLiteral("Ask Oru about this meeting before it starts")));
        links->addWidget(ask);
    }
    links->addStretch(1);
    layout_->addLayout(links);

    if (look.showsPicker) {
        Binding<CaptureMethod> binding{[this] { return CaptureMethods::fromRaw(input_.methodRaw) == CaptureMethod::notetaker
                                                           ? CaptureMethod::notetaker
                                                           : CaptureMethod::mac; },
                                       [this](const CaptureMethod& method) { pick(method); }};
        auto* picker = new CaptureMethodPicker(std::move(binding), false, this);
        picker->setObjectName(QStringLiteral("focusPicker"));
        layout_->addWidget(picker);
    }

    layout_->addWidget(onboarding::wrappedLabel(look.caption, 12, FontWeight::Regular, inktext::Ink::secondary, this, "focusCaption"));

    auto* actionRow = new QHBoxLayout;
    actionRow->setSpacing(4);
    if (look.link) {
        const QUrl url = look.link->url;
        auto* openLink = new IconButton(QStringLiteral("arrow.up.right.square"), Color::ink().opacity(0.76), std::nullopt, 28,
                                        L10n::string(QStringLiteral("Open the meeting link")),
                                        [this, url] {
                                            if (actions_.openLink) actions_.openLink(url);
                                            else QDesktopServices::openUrl(url);
                                        },
                                        this);
        openLink->setObjectName(QStringLiteral("focusOpenLink"));
        actionRow->addWidget(openLink);
    }
    const CaptureMethod method = look.captureMethod;
    auto* capture = new AccentButton(look.captureTitle, look.captureSymbol, false, true, false, true,
                                     [this, method] { if (actions_.onCapture) actions_.onCapture(method); }, this);
    capture->setObjectName(QStringLiteral("focusCapture"));
    capture->setToolTip(look.captureTooltip);
    actionRow->addWidget(capture, 1);
    layout_->addLayout(actionRow);

    inktext::restyle(this);
}

} // namespace pemmo
