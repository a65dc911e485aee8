#include "phone/views/OruPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "live/LiveSessionClient.h"
#include "phone/PhoneController.h"
#include "phone/views/PhoneStyle.h"
#include "phone/views/ScorecardTracker.h"
#include "ui/AccentButton.h"
#include "ui/IconButton.h"
#include "ui/PemmoButton.h"
#include "ui/PhoneCard.h"
#include "ui/SignalIcon.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

using namespace phoneui;

namespace {

QWidget* oruColumn(int spacing, QVBoxLayout** out, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    *out = l;
    return w;
}

// A label with a symbol in front, as one unit for a plain button.
QWidget* oruSymbolLabel(const QString& symbol, const QString& s, qreal size, Ink ink, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(5);
    auto* icon = new SymbolIcon(symbol, size, FontWeight::Medium, box);
    icon->setForeground(ink);
    l->addWidget(icon);
    QLabel* label = text(s, size, FontWeight::Medium, ink, box);
    // Inside a button a label would draw with the button-text role.
    label->setForegroundRole(QPalette::WindowText);
    l->addWidget(label);
    return box;
}

} // namespace

QList<Nudge> OruPane::noticedNudges(const QList<Nudge>& nudges, const QList<ScorecardDimension>& dims) {
    QList<Nudge> kept;
    for (const Nudge& n : nudges) {
        const std::optional<QString> dimension = n.dimension();
        const bool belongs = dimension && std::any_of(dims.begin(), dims.end(), [&](const ScorecardDimension& d) {
                                 return d.key.compare(*dimension, Qt::CaseInsensitive) == 0;
                             });
        if (!belongs) kept.append(n);
    }
    return kept.size() > 3 ? kept.mid(kept.size() - 3) : kept;
}

bool OruPane::warns(const QString& severity) {
    const QString s = severity.toLower();
    return s == u"warn" || s == u"warning" || s == u"high" || s == u"important";
}

OruPane::OruPane(PhoneController& controller, QWidget* parent) : QWidget(parent), controller_(&controller) {
    build();
    connect(&controller, &PhoneController::changed, this, &OruPane::refresh);
    refresh();
}

OruPane::OruPane(const PhoneSnapshot& snapshot, Live live, QWidget* parent)
    : QWidget(parent), still_(snapshot), stillLive_(std::move(live)) {
    build();
    refresh();
}

PhoneSnapshot OruPane::snapshot() const {
    return controller_ ? controller_->engine().snapshot() : still_;
}

OruPane::Live OruPane::readLive() const {
    if (!controller_) return stillLive_;
    if (!live_) return {};
    return {live_->status(), live_->methodology(), live_->assist()};
}

void OruPane::follow(LiveSessionClient* live) {
    if (live_ == live) return;
    if (live_) disconnect(live_, nullptr, this, nullptr);
    live_ = live;
    if (live_) connect(live_, &LiveSessionClient::changed, this, &OruPane::refresh);
}

void OruPane::build() {
    setObjectName(QStringLiteral("OruPane"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);

    status_ = new QWidget(this);
    status_->setObjectName(QStringLiteral("oruStatus"));
    auto* statusRow = new QHBoxLayout(status_);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(8);
    statusIcon_ = new SignalIcon(13, false, false, std::nullopt, status_);
    statusRow->addWidget(statusIcon_, 0, Qt::AlignVCenter);
    statusText_ = text(QString(), 12, FontWeight::Regular, Ink::secondary, status_);
    statusText_->setObjectName(QStringLiteral("oruStatusText"));
    statusRow->addWidget(statusText_, 1);
    column_->addWidget(status_);

    tracker_ = new ScorecardTracker({}, this);
    column_->addWidget(tracker_);

    assist_ = oruColumn(12, &assistColumn_, this);
    assist_->setObjectName(QStringLiteral("oruAssist"));
    column_->addWidget(assist_);

    flag_ = new PemmoButton([this] { flagMoment(); },
                            oruSymbolLabel(QStringLiteral("bookmark"), L10n::tr("Flag this moment"), 12, Ink::accent, this), this);
    flag_->setObjectName(QStringLiteral("flagMoment"));
    column_->addWidget(flag_, 0, Qt::AlignLeft);
    column_->addStretch(1);
    followEnvironment(this);
    // The icons of the assist rows take the new appearance's colours.
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        shownAssist_.reset();
        refresh();
    });
}

void OruPane::refresh() {
    if (controller_) follow(controller_->callLive());
    const PhoneSnapshot s = snapshot();
    const PhoneCall call = s.call.value_or(PhoneCall{});
    const Live live = readLive();
    const bool inCall = s.state == QLatin1String("in_call");
    const bool listening = live.status.kind() == LiveSessionStatus::Kind::live;
    const QList<ScorecardDimension>& dims = s.scorecard;

    // A call the service gives no live session (none named for it) is one Oru never joins:
    // "listening in" would stay on screen for the whole call without being true.
    const bool joining = inCall && call.liveEventId.has_value();
    status_->setVisible(!listening);
    statusIcon_->setActive(joining);
    statusIcon_->setForeground(inkColor(joining ? Ink::accent : Ink::tertiary, this));
    if (joining) statusText_->setText(L10n::tr("Oru is listening in…"));
    else if (inCall) statusText_->setText(L10n::tr("Oru isn't listening to this call."));
    else statusText_->setText(L10n::tr("Oru joins once the call connects."));

    tracker_->setVisible(!call.isTest);
    if (!call.isTest) {
        ScorecardTracker::Props props;
        props.dims = dims;
        props.methodology = live.methodology ? live.methodology : call.methodology ? call.methodology : s.scorecardMethodology;
        props.elapsed = s.elapsed;
        props.inCall = inCall;
        props.listening = listening;
        props.nudges = live.assist.nudges();
        props.isAdmin = s.isAdmin;
        props.recap = false;
        tracker_->setProps(std::move(props));
    }

    if (!shownAssist_ || shownAssist_->first != live.assist || shownAssist_->second != dims) {
        shownAssist_ = std::pair{live.assist, dims};
        rebuildAssist(live, dims);
    }
    flag_->setVisible(inCall);
}

QWidget* OruPane::heading(const char* key, QWidget* parent) {
    QLabel* label = text(L10n::tr(key).toUpper(), 11, FontWeight::Medium, Ink::tertiary, parent);
    return label;
}

void OruPane::rebuildAssist(const Live& live, const QList<ScorecardDimension>& dims) {
    // The buttons being clicked may be among the rows replaced: they go once the click is over.
    clearLayout(assistColumn_);
    const LiveAssistState& assist = live.assist;
    QPointer<LiveSessionClient> client = live_;

    const std::optional<QString> summary = assist.summary();
    if (summary && !summary->isEmpty()) {
        QVBoxLayout* l = nullptr;
        QWidget* content = oruColumn(6, &l, nullptr);
        auto* row = new QHBoxLayout;
        row->addWidget(heading("So far", content));
        row->addStretch(1);
        if (const std::optional<QString> topic = assist.currentTopic()) {
            QLabel* t = text(*topic, 11, FontWeight::Regular, Ink::accent, content);
            t->setObjectName(QStringLiteral("currentTopic"));
            row->addWidget(t);
        }
        l->addLayout(row);
        QLabel* body = text(*summary, 13, FontWeight::Regular, Ink::primary, content);
        body->setObjectName(QStringLiteral("summary"));
        wrapLines(body);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->addWidget(body);
        auto* card = new PhoneCard(14, false, content, assist_);
        card->setObjectName(QStringLiteral("soFar"));
        assistColumn_->addWidget(card);
    }

    const QList<Suggestion> suggestions = assist.suggestions();
    if (!suggestions.isEmpty()) {
        QVBoxLayout* l = nullptr;
        QWidget* section = oruColumn(6, &l, assist_);
        section->setObjectName(QStringLiteral("suggestedMoves"));
        l->addWidget(heading("Suggested moves", section));
        for (const Suggestion& suggestion : suggestions) {
            auto* content = new QWidget;
            auto* row = new QHBoxLayout(content);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            QLabel* kind = text(suggestion.kindLabel(), 11, FontWeight::Medium, Ink::accent, content);
            kind->setContentsMargins(0, 2, 0, 0);
            row->addWidget(kind, 0, Qt::AlignTop);
            QLabel* body = text(suggestion.text, 13, FontWeight::Regular, Ink::primary, content);
            wrapLines(body);
            row->addWidget(body, 1, Qt::AlignTop);
            auto* handled = new IconButton(QStringLiteral("checkmark"), Color::themeAccent(), std::nullopt, 24, L10n::tr("Handled"),
                                           [client, suggestion] {
                                               if (client) client->commands().sendSuggestionAction(suggestion, QStringLiteral("handled"));
                                           },
                                           content);
            handled->setObjectName(QStringLiteral("handled"));
            row->addWidget(handled, 0, Qt::AlignTop);
            auto* dismiss = new IconButton(QStringLiteral("xmark"), Color::ink().opacity(0.65), std::nullopt, 24, L10n::tr("Dismiss"),
                                           [client, suggestion] {
                                               if (client) client->commands().dismissSuggestion(suggestion);
                                           },
                                           content);
            dismiss->setObjectName(QStringLiteral("dismiss"));
            row->addWidget(dismiss, 0, Qt::AlignTop);
            auto* card = new PhoneCard(10, false, content, section);
            card->setObjectName(QStringLiteral("suggestion:") + suggestion.id);
            l->addWidget(card);
        }
        assistColumn_->addWidget(section);
    }

    const QList<Commitment> commitments = assist.commitments();
    if (!commitments.isEmpty()) {
        QVBoxLayout* l = nullptr;
        QWidget* section = oruColumn(6, &l, assist_);
        section->setObjectName(QStringLiteral("confirmCapture"));
        l->addWidget(heading("Confirm capture", section));
        for (const Commitment& commitment : commitments) {
            QVBoxLayout* cl = nullptr;
            QWidget* content = oruColumn(6, &cl, nullptr);
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            row->addWidget(text(commitment.kindLabel(), 11, FontWeight::Medium, Ink::accent, content), 0, Qt::AlignTop);
            QLabel* body = text(commitment.text, 13, FontWeight::Medium, Ink::primary, content);
            wrapLines(body);
            row->addWidget(body, 1);
            cl->addLayout(row);
            if (!commitment.quote.isEmpty()) {
                QLabel* quote = text(QStringLiteral("“%1”").arg(commitment.quote), 12, FontWeight::Regular, Ink::secondary, content);
                QFont italic = quote->font();
                italic.setItalic(true);
                quote->setFont(italic);
                quote->setProperty("phoneItalic", true);
                quote->setObjectName(QStringLiteral("quote"));
                quote->setWordWrap(true);
                cl->addWidget(quote);
            }
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            auto* confirm = new AccentButton(L10n::tr("Confirm"), QStringLiteral("checkmark"), false, true, false, false,
                                             [client, commitment] {
                                                 if (client)
                                                     client->commands().resolveCommitment(
                                                         commitment, LiveSessionCommands::CommitmentResolution::confirm);
                                             },
                                             content);
            confirm->setObjectName(QStringLiteral("confirm"));
            buttons->addWidget(confirm);
            auto* dismissLabel = text(L10n::tr("Dismiss"), 12, FontWeight::Medium, Ink::secondary, nullptr);
            dismissLabel->setForegroundRole(QPalette::WindowText);
            auto* dismiss = new PemmoButton(
                [client, commitment] {
                    if (client) client->commands().resolveCommitment(commitment, LiveSessionCommands::CommitmentResolution::dismiss);
                },
                dismissLabel, content);
            dismiss->setObjectName(QStringLiteral("dismissCommitment"));
            buttons->addWidget(dismiss);
            buttons->addStretch(1);
            cl->addLayout(buttons);
            auto* card = new PhoneCard(10, false, content, section);
            card->setObjectName(QStringLiteral("commitment:") + commitment.id);
            l->addWidget(card);
        }
        assistColumn_->addWidget(section);
    }

    const QList<Nudge> noticed = noticedNudges(assist.nudges(), dims);
    if (!noticed.isEmpty()) {
        QVBoxLayout* l = nullptr;
        QWidget* section = oruColumn(6, &l, assist_);
        section->setObjectName(QStringLiteral("oruNoticed"));
        l->addWidget(heading("Oru noticed", section));
        for (const Nudge& nudge : noticed) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            auto* icon = new SignalIcon(12, false, false, std::nullopt, section);
            icon->setForeground(warns(nudge.severity) ? Color::warning().resolve(this)
                                                      : Color::fromHex(ThemePalette::current().primaryHex));
            icon->setContentsMargins(0, 2, 0, 0);
            row->addWidget(icon, 0, Qt::AlignTop);
            QLabel* body = text(nudge.text, 13, FontWeight::Regular, Ink::primary, section);
            body->setObjectName(QStringLiteral("noticed"));
            wrapLines(body);
            row->addWidget(body, 1);
            l->addLayout(row);
        }
        assistColumn_->addWidget(section);
    }
    assist_->setVisible(assistColumn_->count() > 0);
    restyle(assist_);
    // The quotes keep their italic after the reading font is applied.
    for (QLabel* label : assist_->findChildren<QLabel*>()) {
        if (!label->property("phoneItalic").toBool()) continue;
        QFont f = label->font();
        f.setItalic(true);
        label->setFont(f);
    }
}

void OruPane::flagMoment() {
    if (!live_) return;
    const PhoneSnapshot s = snapshot();
    // No label: the moment is named later, in the recording.
    live_->commands().bookmark(std::nullopt, s.elapsed);
}

} // namespace pemmo
