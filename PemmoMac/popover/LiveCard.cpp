#include "popover/LiveCard.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "capture/CaptureEngine.h"
#include "ui/KitAccessibility.h"
#include "ui/PlainToolTip.h"
#include "capture/VideoCaptureController.h"
#include "popover/LiveStatusText.h"
#include "popover/PopoverButtons.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "records/MeetingLink.h"
#include "meetings/views/NotetakerJourney.h"
#include "meetings/views/NotetakerMark.h"
#include "meetings/views/VideoCaptureStatusRow.h"
#include "platform/Clock.h"
#include "ui/AccentButton.h"
#include "ui/ArmedButton.h"
#include "ui/Chip.h"
#include "ui/DesktopLinks.h"
#include "ui/DurationRing.h"
#include "ui/InkText.h"
#include "ui/ProgressSpinner.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {

using Ink = inktext::Ink;
using PhaseKind = RecordingCoordinator::Phase::Kind;

QString liveText(const char* key) {
    return L10n::string(QString::fromUtf8(key));
}

QString countText(qint64 number) {
    return QLocale(L10n::language()).toString(number);
}

AdaptiveColor palettePrimary() {
    return AdaptiveColor::fixed(Color::fromHex(ThemePalette::current().primaryHex));
}

QLabel* cardLabel(qreal size, FontWeight weight, Ink ink, QWidget* parent) {
    QLabel* label = inktext::label(QString(), size, weight, ink, inktext::Face::reading, parent);
    return label;
}

QLabel* wrappingLabel(qreal size, Ink ink, QWidget* parent) {
    QLabel* label = cardLabel(size, FontWeight::Regular, ink, parent);
    label->setWordWrap(true);
    return label;
}

// The object name of a button: the action it runs, as the popover names its card actions.
QString actionName(const LiveCard::Button& button) {
    using Action = LiveCard::Action;
    if (button.kind == LiveCard::Button::Kind::progress) return QStringLiteral("progress");
    switch (button.action) {
    case Action::close: return QStringLiteral("onDone");
    case Action::review: return QStringLiteral("onOpenReview");
    case Action::retrySave: return QStringLiteral("onRetrySave");
    case Action::openMeeting: return QStringLiteral("onOpenMeeting");
    case Action::cancelNotetaker: return QStringLiteral("onCancelNotetaker");
    case Action::openWindow: return QStringLiteral("onOpenCockpit");
    case Action::stop: return QStringLiteral("onStop");
    }
    return {};
}

bool isJourneyPhase(PhaseKind kind) {
    return kind == PhaseKind::preparing || kind == PhaseKind::waiting || kind == PhaseKind::connecting || kind == PhaseKind::live;
}

} // namespace

// ---- The value.

double LiveCard::Value::progress() const {
    if (!scheduled) return 0;
    return double(elapsed) / double(std::max<qint64>(*scheduled, 1));
}

bool LiveCard::Value::overtime() const {
    return scheduled && elapsed > *scheduled;
}

bool LiveCard::Value::journeyShown() const {
    return method == CaptureMethod::notetaker && isJourneyPhase(phase.kind());
}

bool LiveCard::Value::markShown() const {
    return method == CaptureMethod::notetaker && (phase.kind() == PhaseKind::preparing || phase.kind() == PhaseKind::waiting);
}

LiveCard::Value LiveCard::derive(const RecordingCoordinator& recorder, const QDateTime& now) {
    auto& coordinator = const_cast<RecordingCoordinator&>(recorder); // the engine and video getters are not const
    Value v;
    v.phase = recorder.phase();
    v.method = recorder.method();
    v.title = recorder.title();
    v.statusLine = liveStatusText(recorder);
    v.elapsed = recorder.elapsed();
    v.scheduled = recorder.scheduledDuration();
    v.paused = recorder.isPaused();
    v.goalsTotal = recorder.goalsTotal();
    v.goalsAddressed = recorder.goalsAddressed();
    v.participants = int(recorder.participants().size());
    v.notetaker = recorder.notetaker();
    v.notetakerAdopted = recorder.notetakerAdopted();
    v.notetakerError = recorder.notetakerError();
    const auto& since = recorder.notetakerWaitingSince();
    v.waitingLong = since && since->secsTo(now) > kWaitingLongSeconds;
    v.sourceLabel = coordinator.capture().sourceLabel();
    v.video = coordinator.video().liveState();
    if (recorder.event()) {
        if (const auto link = MeetingLink::forEvent(*recorder.event())) v.meetingUrl = link->url;
    }
    if (const auto& summary = v.phase.summary()) {
        v.savePending = recorder.pendingRecordings().contains(summary->id);
        v.retryingSave = recorder.retryingSaves().contains(summary->id);
    }
    return v;
}

QList<LiveCard::Button> LiveCard::buttons(const Value& value) {
    auto soft = [](Action action, const QString& symbol, const char* title, const QString& help = {}) {
        Button b;
        b.kind = Button::Kind::soft;
        b.action = action;
        b.symbol = symbol;
        b.title = liveText(title);
        b.help = help;
        return b;
    };
    auto accent = [](Action action, std::optional<QString> symbol, const char* title) {
        Button b;
        b.kind = Button::Kind::accent;
        b.action = action;
        b.symbol = std::move(symbol);
        b.title = liveText(title);
        return b;
    };
    switch (value.phase.kind()) {
    case PhaseKind::done: {
        QList<Button> row{soft(Action::close, QStringLiteral("checkmark"), "Done", liveText("Close this meeting on your Mac"))};
        const auto& summary = value.phase.summary();
        if (summary && summary->isSaved()) {
            row.append(accent(Action::review, QStringLiteral("arrow.up.right"), "Review (verb)"));
        } else if (value.savePending) {
            Button retry = accent(Action::retrySave, QStringLiteral("arrow.clockwise"),
                                  value.retryingSave ? "Retrying…" : "Retry save");
            retry.enabled = !value.retryingSave;
            row.append(retry);
        }
        return row;
    }
    case PhaseKind::failed: return {accent(Action::close, std::nullopt, "Done")};
    case PhaseKind::waiting: {
        QList<Button> row;
        if (value.meetingUrl) row.append(soft(Action::openMeeting, QStringLiteral("arrow.up.right"), "Open meeting"));
        Button cancel = accent(Action::cancelNotetaker, QStringLiteral("xmark"), "Cancel notetaker");
        cancel.destructive = true;
        row.append(cancel);
        return row;
    }
    case PhaseKind::connecting:
    case PhaseKind::live: {
        Button stop;
        stop.kind = Button::Kind::armed;
        stop.action = Action::stop;
        stop.symbol = QStringLiteral("stop.fill");
        const bool mac = value.method == CaptureMethod::mac;
        stop.title = liveText(mac ? "Stop & save" : "End & review");
        stop.armedTitle = liveText(mac ? "Stop now?" : "End now?");
        return {soft(Action::openWindow, QStringLiteral("macwindow"), "Open Pemmo window"), stop};
    }
    case PhaseKind::idle:
    case PhaseKind::preparing:
    case PhaseKind::stopping:
    case PhaseKind::finalizing: return {Button{}};
    }
    return {};
}

QStringList LiveCard::chipTexts(const Value& value) {
    QStringList chips;
    if (value.goalsTotal >= 1)
        chips.append(L10n::format(liveText("%lld/%lld goals"), {countText(value.goalsAddressed), countText(value.goalsTotal)}));
    if (value.participants > 0) chips.append(L10n::format(liveText("%lld in room"), {countText(value.participants)}));
    return chips;
}

// ---- The card.

LiveCard::LiveCard(RecordingCoordinator& recorder, Clock& clock, std::function<void()> onOpenWindow,
                   std::function<void(const QString& eventId)> onOpenReview, QWidget* parent)
    : PopoverCardSurface(Kind::Meeting, parent), clock_(&clock), recorder_(&recorder) {
    actions_.openWindow = std::move(onOpenWindow);
    actions_.openReview = std::move(onOpenReview);
    actions_.stop = [&recorder] { recorder.stop(); };
    actions_.close = [&recorder] { recorder.dismissFinished(); };
    actions_.retrySave = [&recorder](const RecordingCoordinator::Summary& summary) { recorder.retrySave(summary); };
    actions_.openMeeting = [](const QUrl& url) { openInBrowser(url); };
    value_ = derive(recorder, clock.now());
    build();
    connect(&recorder, &RecordingCoordinator::changed, this, &LiveCard::refresh);
    connect(&recorder, &RecordingCoordinator::elapsedChanged, this, &LiveCard::refresh);
    connect(&recorder.capture(), &CaptureEngine::changed, this, &LiveCard::refresh);
    connect(&recorder.video(), &VideoCaptureController::changed, this, &LiveCard::refresh);
    // While the notetaker waits, the long-wait look depends on time alone.
    waitingTimer_ = new QTimer(this);
    waitingTimer_->setInterval(1000);
    connect(waitingTimer_, &QTimer::timeout, this, &LiveCard::refresh);
    followPhaseTimer();
}

LiveCard::LiveCard(Value value, Actions actions, Clock* clock, QWidget* parent)
    : PopoverCardSurface(Kind::Meeting, parent), value_(std::move(value)), actions_(std::move(actions)), clock_(clock) {
    build();
}

LiveCard::~LiveCard() = default;

void LiveCard::refresh() {
    if (!recorder_ || deferred_.deferWhileHidden()) return;
    deferred_.begin();
    setValue(derive(*recorder_, clock_ ? clock_->now() : QDateTime::currentDateTimeUtc()));
}

void LiveCard::followPhaseTimer() {
    if (!waitingTimer_) return;
    const bool waiting = value_.phase.kind() == PhaseKind::waiting;
    if (waiting && !waitingTimer_->isActive()) waitingTimer_->start();
    if (!waiting) waitingTimer_->stop();
}

void LiveCard::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(contentMargins(QMargins(14, 14, 14, 14)));
    column->setSpacing(10);

    // Header: ring or mark, title and status, the running time.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    ring_ = new DurationRing(0, false, false, 34, this);
    mark_ = new NotetakerMark(28, true, palettePrimary(), this);
    header->addWidget(ring_, 0, Qt::AlignVCenter);
    header->addWidget(mark_, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    title_ = cardLabel(14, FontWeight::Semibold, Ink::primary, this);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title_->installEventFilter(this);
    status_ = cardLabel(11, FontWeight::Medium, Ink::secondary, this);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_->installEventFilter(this);
    titles->addWidget(title_);
    titles->addWidget(status_);
    header->addLayout(titles, 1);
    overtimeIcon_ = new SymbolIcon(QStringLiteral("clock.badge.exclamationmark"), 12, FontWeight::Medium, this);
    overtimeIcon_->setToolTip(liveText("Over the scheduled time"));
    header->addWidget(overtimeIcon_, 0, Qt::AlignVCenter);
    time_ = new QLabel(this);
    time_->setTextFormat(Qt::PlainText);
    header->addWidget(time_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Middle, capture on this computer: the audio source (or the status line) and the video row.
    macSection_ = new QWidget(this);
    auto* mac = new QVBoxLayout(macSection_);
    mac->setContentsMargins(0, 0, 0, 0);
    mac->setSpacing(6);
    sourceLine_ = wrappingLabel(13, Ink::secondary, macSection_);
    videoRow_ = new VideoCaptureStatusRow({}, macSection_);
    mac->addWidget(sourceLine_);
    mac->addWidget(videoRow_);
    column->addWidget(macSection_);

    // Middle, the notetaker: its journey and what it is doing.
    journeySection_ = new QWidget(this);
    auto* journey = new QVBoxLayout(journeySection_);
    journey->setContentsMargins(0, 0, 0, 0);
    journey->setSpacing(6);
    journey_ = new NotetakerJourney(value_.notetaker, value_.waitingLong, true, true, journeySection_);
    detail_ = wrappingLabel(13, Ink::secondary, journeySection_);
    liveLine_ = wrappingLabel(13, Ink::secondary, journeySection_);
    sentByRow_ = new QHBoxLayout;
    sentByRow_->setContentsMargins(0, 0, 0, 0);
    notetakerError_ = wrappingLabel(13, Ink::warning, journeySection_);
    journey->addWidget(journey_);
    journey->addWidget(detail_);
    journey->addWidget(liveLine_);
    journey->addLayout(sentByRow_);
    journey->addWidget(notetakerError_);
    column->addWidget(journeySection_);

    chipRow_ = new QWidget(this);
    chipLayout_ = new QHBoxLayout(chipRow_);
    chipLayout_->setContentsMargins(0, 0, 0, 0);
    chipLayout_->setSpacing(6);
    column->addWidget(chipRow_);

    buttonLayout_ = new QHBoxLayout;
    buttonLayout_->setContentsMargins(0, 2, 0, 0);
    buttonLayout_->setSpacing(8);
    column->addLayout(buttonLayout_);

    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &LiveCard::restyle);
    apply(value_, true);
}

void LiveCard::showEvent(QShowEvent* event) {
    PopoverCardSurface::showEvent(event);
    deferred_.shown();
}

void LiveCard::setValue(const Value& value) {
    if (value == value_) return;
    const Value old = value_;
    value_ = value;
    apply(old, false);
    followPhaseTimer();
}

void LiveCard::apply(const Value& old, bool first) {
    const Value& v = value_;
    const PhaseKind kind = v.phase.kind();
    const bool mark = v.markShown();

    ring_->setVisible(!mark);
    mark_->setVisible(mark);
    ring_->setProgress(v.progress());
    ring_->setOvertime(v.overtime());
    ring_->setPaused(v.paused);

    setPlainToolTip(title_, v.title);
    overtimeIcon_->setVisible(!mark && v.overtime());
    time_->setVisible(!mark);
    const QString time = formatDuration(v.elapsed);
    time_->setText(time);
    KitAccessibility::setName(time_, liveText(v.overtime() ? "Over the scheduled time" : "Elapsed"));
    KitAccessibility::setDescription(time_, time);

    const bool journeyShown = v.journeyShown();
    journeySection_->setVisible(journeyShown);
    macSection_->setVisible(!journeyShown);
    if (journeyShown) {
        if (first || old.notetaker != v.notetaker || old.waitingLong != v.waitingLong)
            journey_->setBot(v.notetaker, v.waitingLong);
        const auto detail = v.notetaker ? v.notetaker->statusDetail(v.waitingLong) : std::nullopt;
        detail_->setVisible(detail.has_value());
        detail_->setText(detail.value_or(QString()));
        inktext::setInk(detail_, v.waitingLong ? Ink::warning : Ink::secondary);
        liveLine_->setVisible(kind == PhaseKind::live);
        liveLine_->setText(liveText(v.paused ? "Notetaker paused · the live transcript resumes when you do"
                                             : "Pemmo Notetaker is in the call · Oru follows its live transcript here"));
        const bool sentBy = v.notetakerAdopted && v.notetaker && v.notetaker->dispatchedByName;
        const QString sentByText =
            sentBy ? L10n::format(liveText("Sent by %@"), {*v.notetaker->dispatchedByName}) : QString();
        if (sentByText != (sentBy_ ? sentBy_->property("chipText").toString() : QString())) {
            inktext::clearLayout(sentByRow_);
            sentBy_ = nullptr;
            if (sentBy) {
                sentBy_ = new Chip(sentByText, Color::info(), QStringLiteral("person.2"), journeySection_);
                sentBy_->setProperty("chipText", sentByText);
                sentByRow_->addWidget(sentBy_);
                sentByRow_->addStretch(1);
            }
        }
        notetakerError_->setVisible(v.notetakerError.has_value());
        notetakerError_->setText(v.notetakerError.value_or(QString()));
    } else {
        sourceLine_->setText(kind == PhaseKind::live ? v.sourceLabel : v.statusLine);
        videoRow_->setVisible(kind == PhaseKind::live && v.video.kind() != VideoRecorder::State::Kind::off);
        if (first || old.video != v.video) videoRow_->setState(v.video);
    }

    const QStringList chips = chipTexts(v);
    if (first || chips != shownChips_) {
        shownChips_ = chips;
        rebuildChips();
    }
    const QList<Button> row = buttons(v);
    if (first || row != shownButtons_) {
        shownButtons_ = row;
        rebuildButtons();
    }
    // Fonts and inks change with the environment only; a new value moves at most the time's
    // colour and the title's cut.
    if (first) {
        restyle();
        return;
    }
    if (old.overtime() != v.overtime()) styleTime();
    if (old.title != v.title || old.statusLine != v.statusLine) elideTitle();
}

void LiveCard::rebuildChips() {
    ++rebuilds_;
    inktext::clearLayout(chipLayout_);
    chipRow_->setVisible(!shownChips_.isEmpty());
    if (value_.goalsTotal >= 1)
        chipLayout_->addWidget(new Chip(shownChips_.value(0), palettePrimary(), QStringLiteral("scope"), chipRow_));
    if (value_.participants > 0)
        chipLayout_->addWidget(new Chip(shownChips_.last(), Color::info(), QStringLiteral("person.2"), chipRow_));
    chipLayout_->addStretch(1);
}

void LiveCard::rebuildButtons() {
    ++rebuilds_;
    inktext::clearLayout(buttonLayout_);
    buttonWidgets_.clear();
    for (const Button& b : shownButtons_) {
        QWidget* widget = nullptr;
        const Action action = b.action;
        auto onClick = [this, action] { run(action); };
        switch (b.kind) {
        case Button::Kind::soft:
            widget = popoverSoftButton(b.symbol.value_or(QString()), b.title, b.help, onClick, this);
            break;
        case Button::Kind::accent: {
            auto* accent = new AccentButton(b.title, b.symbol, b.destructive, true, false, true, onClick, this);
            accent->setEnabled(b.enabled);
            widget = accent;
            break;
        }
        case Button::Kind::armed:
            widget = new ArmedButton(b.title, b.armedTitle, b.symbol, b.help, 3, onClick, clock_, this);
            widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            break;
        case Button::Kind::progress: widget = new ProgressSpinner(18, Ink::primary, this); break;
        }
        widget->setObjectName(actionName(b));
        buttonWidgets_.append(widget);
        if (b.kind == Button::Kind::progress) {
            buttonLayout_->addStretch(1);
            buttonLayout_->addWidget(widget);
            buttonLayout_->addStretch(1);
        } else {
            buttonLayout_->addWidget(widget, 1);
        }
    }
}

void LiveCard::run(Action action) {
    const auto& summary = value_.phase.summary();
    switch (action) {
    case Action::close:
        if (value_.phase.isFinished() && actions_.close) actions_.close();
        break;
    case Action::review:
        if (summary && actions_.openReview) actions_.openReview(summary->eventId);
        break;
    case Action::retrySave:
        if (summary && !value_.retryingSave && actions_.retrySave) actions_.retrySave(*summary);
        break;
    case Action::openMeeting:
        if (value_.meetingUrl && actions_.openMeeting) actions_.openMeeting(*value_.meetingUrl);
        break;
    case Action::cancelNotetaker:
    case Action::stop:
        if (actions_.stop) actions_.stop();
        break;
    case Action::openWindow:
        if (actions_.openWindow) actions_.openWindow();
        break;
    }
}

void LiveCard::restyle() {
    inktext::restyle(this);
    time_->setFont(Font::timer());
    styleTime();
    overtimeIcon_->setForeground(Color::danger());
    mark_->update();
    elideTitle();
}

void LiveCard::styleTime() {
    QPalette palette = time_->palette();
    palette.setColor(QPalette::WindowText, (value_.overtime() ? Color::danger() : Color::textPrimary()).resolve(this));
    time_->setPalette(palette);
}

void LiveCard::elideTitle() {
    // The title and the status line: one line each, cut to the room the header leaves them.
    const auto cut = [](QLabel* label, const QString& text) {
        const int room = label->width();
        label->setText(room > 0 ? QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, room) : text);
    };
    cut(title_, value_.title);
    cut(status_, value_.statusLine);
    setPlainToolTip(status_, status_->text() == value_.statusLine ? QString() : value_.statusLine);
}

bool LiveCard::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == title_ || watched == status_) && event->type() == QEvent::Resize) elideTitle();
    return PopoverCardSurface::eventFilter(watched, event);
}

QString LiveCard::titleText() const {
    return value_.title;
}

QString LiveCard::statusText() const {
    return value_.statusLine;
}

QString LiveCard::timeText() const {
    return time_->isVisibleTo(this) ? time_->text() : QString();
}

QColor LiveCard::timeColor() const {
    return time_->palette().color(QPalette::WindowText);
}

bool LiveCard::showsOvertimeMark() const {
    return overtimeIcon_->isVisibleTo(this);
}

QStringList LiveCard::buttonTitles() const {
    QStringList titles;
    for (QWidget* widget : buttonWidgets_) {
        if (auto* armed = qobject_cast<ArmedButton*>(widget))
            titles.append(armed->currentTitle());
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            titles.append(button->text());
        else
            titles.append(QString());
    }
    return titles;
}

QWidget* LiveCard::buttonAt(int index) const {
    return buttonWidgets_.value(index);
}

QString LiveCard::middleText() const {
    if (!journeySection_->isVisibleTo(this)) return sourceLine_->text();
    QStringList lines;
    for (QLabel* label : {detail_, liveLine_, notetakerError_})
        if (label->isVisibleTo(this)) lines.append(label->text());
    if (sentBy_) lines.append(sentBy_->property("chipText").toString());
    return lines.join(u'\n');
}

} // namespace pemmo
