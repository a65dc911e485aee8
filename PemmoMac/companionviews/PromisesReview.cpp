#include "companionviews/PromisesReview.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "companion/WorkspaceCompanion.h"
#include "companionviews/CompanionSectionParts.h"
#include "foundation/L10n.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "tasks/model/DayDate.h"
#include "ui/AccentButton.h"
#include "ui/Binding.h"
#include "ui/EmptyStateCard.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/PemmoSegmented.h"
#include "ui/Theme.h"

namespace pemmo {

namespace {

QString promiseText(const JSONValue& data, const char* key) {
    return data[key].stringValue().value_or(QString());
}

// A promise row: title over subtitle on a faint primary plate.
class PromiseRowLabel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        QColor fill = Color::fromHex(ThemePalette::current().primaryHex);
        fill.setAlphaF(0.04);
        painter.fillPath(shape, fill);
    }
};

PemmoSoftButtonStyle promiseSoftStyle() {
    return PemmoSoftButtonStyle{true, std::nullopt, false, std::nullopt};
}

} // namespace

QString PromisesReview::subtitle(const JSONValue& data) {
    if (const std::optional<QString> meeting = data["meeting_title"].stringValue()) return *meeting;
    return promiseText(data, "source_title");
}

bool PromisesReview::sourceGone(const JSONValue& data) {
    return data["source_available"].boolValue() == false;
}

QString PromisesReview::dueLine(const JSONValue& data, const QDateTime& now) {
    if (const std::optional<QDateTime> due = parseDayDate(data["due_date"].stringValue()))
        return L10n::format(L10n::string(QStringLiteral("Due %@")), {relativeDayLabel(*due, now)});
    return L10n::string(QStringLiteral("No due date"));
}

bool PromisesReview::waitsForReview(const JSONValue& data) {
    return data["status"].stringValue() == QStringLiteral("review");
}

PromisesReview::CopyDraft PromisesReview::copyDraft(const JSONValue& followup) {
    const JSONValue& draft = followup["draft"];
    if (!draft["body"].stringValue()) return CopyDraft::hidden;
    return draft["stale"].boolValue() == true ? CopyDraft::disabled : CopyDraft::shown;
}

QString PromisesReview::initialParty(const JSONValue& data) {
    return data["party"].stringValue() == QStringLiteral("theirs") ? QStringLiteral("theirs") : QStringLiteral("ours");
}

QDate PromisesReview::initialDate(const JSONValue& data, const QDateTime& now) {
    if (const std::optional<QDateTime> due = parseDayDate(data["due_date"].stringValue())) return due->toLocalTime().date();
    return now.toLocalTime().date();
}

PromisesReview::PromisesReview(WorkspaceCompanion& service, Clock& clock, std::function<void(const QUrl&)> openURL,
                               QWidget* parent)
    : QWidget(parent), service_(service), clock_(clock), openURL_(std::move(openURL)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    promiseDate_ = clock_.now().toLocalTime().date();
    connect(&service_, &WorkspaceCompanion::changed, this, &PromisesReview::refresh);
    refresh();
}

void PromisesReview::resetForm() {
    const std::optional<CompanionRow>& selected = service_.selectedPromise();
    const JSONValue data = selected ? selected->data : JSONValue();
    party_ = initialParty(data);
    promiseDate_ = initialDate(data, clock_.now());
    formFor_ = selected ? std::optional<QString>(selected->id) : std::nullopt;
}

void PromisesReview::refresh() {
    const std::optional<CompanionRow>& selected = service_.selectedPromise();
    const std::optional<QString> id = selected ? std::optional<QString>(selected->id) : std::nullopt;
    if (id != formFor_) resetForm();
    // Redraw only when what the tab shows changed.
    QString key;
    for (const CompanionRow& row : service_.promises()) key += QString::fromUtf8(writeJSON(row.data)) + u'\x1e';
    key += u'\x1d' + (selected ? QString::fromUtf8(writeJSON(selected->data)) : QString());
    key += u'\x1d' + QString::fromUtf8(writeJSON(service_.followup()));
    for (const char* k : {"promises", "followup", "review", "draft"}) {
        const QString name = QString::fromLatin1(k);
        key += u'\x1d' + name + (service_.busy().contains(name) ? u'1' : u'0') + service_.errors().value(name);
    }
    if (key == shownKey_ && content_) return;
    shownKey_ = key;
    rebuild();
}

void PromisesReview::rebuild() {
    if (content_) {
        content_->hide();
        content_->setParent(nullptr); // out of the tree at once: finds see only what shows
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    auto* box = new QVBoxLayout(content_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    box->addWidget(makeCompanionStatus(service_,
                                       {QStringLiteral("promises"), QStringLiteral("followup"), QStringLiteral("review"),
                                        QStringLiteral("draft")},
                                       content_));
    if (const std::optional<CompanionRow>& selected = service_.selectedPromise()) buildDetail(content_, *selected);
    else buildList(content_);
    box->addStretch(1);
    const bool busy = service_.busy().contains(QStringLiteral("review")) || service_.busy().contains(QStringLiteral("draft"));
    content_->setEnabled(!busy);
    layout()->addWidget(content_);
}

void PromisesReview::buildList(QWidget* box) {
    QLayout* layout = box->layout();
    const std::vector<CompanionRow>& promises = service_.promises();
    if (promises.empty() && !service_.busy().contains(QStringLiteral("promises"))) {
        layout->addWidget(new EmptyStateCard(QStringLiteral("checkmark.seal"), L10n::string(QStringLiteral("No promises to review")),
                                             L10n::string(QStringLiteral("Promises Oru hears in your meetings show up here.")),
                                             std::nullopt, {}, box));
        return;
    }
    for (const CompanionRow& row : promises) {
        auto* label = new PromiseRowLabel;
        auto* column = new QVBoxLayout(label);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(3);
        auto* title = new SectionText(promiseText(row.data, "title"), 12, FontWeight::Medium, Color::labelPrimary(), label);
        title->setWordWrap(true);
        column->addWidget(title);
        column->addWidget(new SectionText(subtitle(row.data), 11, FontWeight::Regular, Color::labelSecondary(), label));
        auto* button = new PemmoButton([this, row] { spawn(&service_, service_.openPromise(row), "open promise"); }, label, box);
        button->setObjectName(QStringLiteral("promiseRow"));
        KitAccessibility::setName(button, promiseText(row.data, "title"));
        layout->addWidget(button);
    }
}

void PromisesReview::buildDetail(QWidget* box, const CompanionRow& promise) {
    QLayout* layout = box->layout();
    const JSONValue& data = promise.data;
    auto* title = new SectionText(promiseText(data, "title"), 13, FontWeight::Semibold, Color::labelPrimary(), box);
    title->setWordWrap(true);
    layout->addWidget(title);
    const JSONValue& evidence = data["evidence"];
    auto* quote = new SectionText(promiseText(evidence, "quote"), 12, FontWeight::Regular, Color::labelPrimary(), box);
    quote->setWordWrap(true);
    quote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(quote);
    layout->addWidget(new SectionText(promiseText(evidence, "speaker"), 11, FontWeight::Regular, Color::labelSecondary(), box));
    auto* due = new SectionText(dueLine(data, clock_.now()), 12, FontWeight::Regular, Color::labelPrimary(), box);
    due->setObjectName(QStringLiteral("promiseDue"));
    layout->addWidget(due);
    if (sourceGone(data)) {
        auto* gone = new SectionText(L10n::string(QStringLiteral("Source no longer available")), 11, FontWeight::Regular,
                                     Color::labelSecondary(), box);
        gone->setObjectName(QStringLiteral("sourceGone"));
        layout->addWidget(gone);
    }
    if (const std::optional<QString> event = data["event_id"].stringValue()) {
        const QString eventID = *event;
        auto* link = new PemmoButton(
            [this, eventID] {
                if (openURL_) openURL_(service_.webURL(QStringLiteral("/calendar"), {{QStringLiteral("event"), eventID}}));
            },
            new SectionText(L10n::string(QStringLiteral("Open source meeting")), 12, FontWeight::Medium, Color::themeAccent()), box);
        link->setObjectName(QStringLiteral("openSourceMeeting"));
        layout->addWidget(link);
    }

    if (waitsForReview(data)) {
        auto* owner = new SectionText(L10n::string(QStringLiteral("Owner")), 10, FontWeight::Semibold, Color::labelSecondary(), box);
        owner->setHeading(true);
        layout->addWidget(owner);
        Binding<QString> party{[this] { return party_; }, [this](const QString& value) { party_ = value; }};
        auto* choice = new PemmoSegmented<QString>(
            {QStringLiteral("ours"), QStringLiteral("theirs")}, party, false, {},
            [](const QString& option, bool) {
                return PemmoSegmentedBase::textLabel(
                    L10n::string(option == u"ours" ? QStringLiteral("Our side") : QStringLiteral("Their side")));
            },
            box);
        choice->setObjectName(QStringLiteral("ownerChoice"));
        layout->addWidget(choice);
        auto* dateRow = new QHBoxLayout;
        dateRow->addWidget(new SectionText(L10n::string(QStringLiteral("Due date")), 12, FontWeight::Regular, Color::labelPrimary(), box));
        auto* picker = new QDateEdit(promiseDate_, box);
        picker->setObjectName(QStringLiteral("promiseDate"));
        picker->setCalendarPopup(true);
        connect(picker, &QDateEdit::dateChanged, this, [this](QDate date) { promiseDate_ = date; });
        dateRow->addWidget(picker);
        dateRow->addStretch(1);
        static_cast<QVBoxLayout*>(layout)->addLayout(dateRow);
        auto* approve = new AccentButton(
            L10n::string(QStringLiteral("Approve promise")), QStringLiteral("checkmark"), false, true, false, false,
            [this] {
                spawn(&service_, service_.reviewPromise(QStringLiteral("approve"), promiseDate_, party_), "approve promise");
            },
            box);
        approve->setObjectName(QStringLiteral("approvePromise"));
        layout->addWidget(approve);
        layout->setAlignment(approve, Qt::AlignLeft);
        return;
    }

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto* complete = new PemmoButton(
        [this] { spawn(&service_, service_.reviewPromise(QStringLiteral("complete"), std::nullopt, std::nullopt), "complete promise"); },
        L10n::string(QStringLiteral("Complete")), box);
    complete->setButtonStyle(promiseSoftStyle());
    actions->addWidget(complete);
    auto* tomorrow = new PemmoButton(
        [this] {
            spawn(&service_, service_.reviewPromise(QStringLiteral("reschedule"), service_.tomorrow(), std::nullopt),
                  "reschedule promise");
        },
        L10n::string(QStringLiteral("Move to tomorrow")), box);
    tomorrow->setButtonStyle(promiseSoftStyle());
    actions->addWidget(tomorrow);
    actions->addStretch(1);
    static_cast<QVBoxLayout*>(layout)->addLayout(actions);
    auto* line = new QFrame(box);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60)"));
    layout->addWidget(line);
    layout->addWidget(new SectionText(L10n::string(QStringLiteral("Follow-up draft")), 13, FontWeight::Semibold, Color::labelPrimary(), box));
    const JSONValue draft = service_.followup()["draft"];
    layout->addWidget(new SectionText(promiseText(draft, "subject"), 12, FontWeight::Medium, Color::labelPrimary(), box));
    const std::optional<QString> body = draft["body"].stringValue();
    auto* bodyText = new SectionText(body ? *body : L10n::string(QStringLiteral("Create a draft to review before sharing.")), 12,
                                     FontWeight::Regular, Color::labelPrimary(), box);
    bodyText->setObjectName(QStringLiteral("draftBody"));
    bodyText->setWordWrap(true);
    bodyText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(bodyText);
    auto* draftRow = new QHBoxLayout;
    draftRow->setSpacing(8);
    auto* generate = new PemmoButton([this] { spawn(&service_, service_.generateDraft(), "generate draft"); },
                                     L10n::string(QStringLiteral("Generate draft")), box);
    generate->setButtonStyle(promiseSoftStyle());
    draftRow->addWidget(generate);
    const CopyDraft copy = copyDraft(service_.followup());
    if (copy != CopyDraft::hidden) {
        auto* copyButton = new PemmoButton([this] { spawn(&service_, service_.copyDraft(), "copy draft"); },
                                           L10n::string(QStringLiteral("Copy draft")), box);
        copyButton->setButtonStyle(promiseSoftStyle());
        copyButton->setEnabled(copy == CopyDraft::shown);
        draftRow->addWidget(copyButton);
    }
    draftRow->addStretch(1);
    static_cast<QVBoxLayout*>(layout)->addLayout(draftRow);
}

QAbstractButton* PromisesReview::button(const QString& text) const {
    if (!content_) return nullptr;
    const QString localized = L10n::string(text);
    for (QAbstractButton* b : content_->findChildren<QAbstractButton*>()) {
        if (b->text() == text || b->text() == localized) return b;
        if (auto* label = qobject_cast<QLabel*>(static_cast<PemmoButton*>(b)->label()))
            if (label->text() == text || label->text() == localized) return b;
    }
    return nullptr;
}

QDateEdit* PromisesReview::dateEdit() const {
    return content_ ? content_->findChild<QDateEdit*>() : nullptr;
}

} // namespace pemmo
