#include "pulse/views/PulseNativePromise.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "companion/WorkspaceCompanion.h"
#include "foundation/L10n.h"
#include "platform/Failure.h"
#include "pulse/PulseService.h"
#include "pulse/views/PulseFormField.h"
#include "pulse/views/PulseViewKit.h"
#include "tasks/model/DayDate.h"
#include "ui/AccentButton.h"
#include "ui/KitAccessibility.h"
#include "ui/ReadingPreferences.h"
#include "ui/LiteralText.h"

namespace pemmo {

using namespace pulseview;

// ---- Rules -------------------------------------------------------------------------------------

QString PulseNativePromise::initialParty(const PulseWork& item) {
    const QString party = item.data["promise"]["evidence"]["party"].stringValue().value_or(QString());
    return party == QLatin1String("unknown") ? QString() : party;
}

std::optional<QDate> PulseNativePromise::initialDueDay(const PulseWork& item) {
    QString due = item.data["due_at"].stringValue().value_or(QString());
    if (!item.data["due_at"].isString())
        due = item.data["promise"]["evidence"]["suggested_due_date"].stringValue().value_or(QString());
    if (due.isEmpty()) return std::nullopt;
    // A full timestamp counts by its date part, as a day in the user's time zone.
    const auto day = parseDayDate(due.left(10));
    if (!day) return std::nullopt;
    return day->toLocalTime().date();
}

JSONObject PulseNativePromise::submitParams(const PulseWork& item, const QString& title, const QString& party,
                                            std::optional<QDate> due) {
    JSONObject params;
    params.insert(QStringLiteral("due_date"), due ? JSONValue(formatDayDate(*due)) : JSONValue());
    if (item.status == QLatin1String("review")) {
        params.insert(QStringLiteral("title"), party == QLatin1String("theirs")
                                                   ? JSONValue(trText(QStringLiteral("Follow up on: %@"), {title}))
                                                   : JSONValue(title));
        params.insert(QStringLiteral("party"), JSONValue(party));
    }
    return params;
}

bool PulseNativePromise::draftStillCurrent(const JSONValue& state, const JSONValue& shown, const PulseWork& item) {
    if (!state.isObject()) return false;
    if (!(state["draft"]["revision"] == shown["revision"])) return false;
    const JSONValue& promise = state["promise"];
    const QString* revision = promise.isObject() ? promise["revision"].asString() : nullptr;
    return revision && *revision == item.revision;
}

QString PulseNativePromise::copiedText(const JSONValue& draft) {
    return draft["subject"].stringValue().value_or(QString()) + QStringLiteral("\n\n") +
           draft["body"].stringValue().value_or(QString());
}

// ---- The pane ----------------------------------------------------------------------------------

PulseNativePromise::PulseNativePromise(PulseWork item, PulseService& pulse, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), pulse_(&pulse), dueDay_(QDate::currentDate()),
      titleField_(new PulseFormField(l10n(QStringLiteral("Promised action")), {1, 3})) {
    setObjectName(QStringLiteral("pulseNativePromise"));
    copyText = [](const QString& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    };
    layout_ = column(this, 12);
    titleField_->setObjectName(QStringLiteral("promiseTitle"));
    titleField_->onChanged = [this](const QString& text) {
        title_ = text;
        scheduleRefresh();
    };
    connect(&pulse, &PulseService::changed, this, &PulseNativePromise::scheduleRefresh);
    dueDay_ = pulse.clock().now().toLocalTime().date();
    loadFromItem();
    rebuild();
}

void PulseNativePromise::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous() && !movedByRebuild(this)) {
        loadFromItem();
        scheduleRefresh();
    }
}

bool PulseNativePromise::isBusy() const {
    return preparing_ || (pulse_ && pulse_->busy().contains(QStringLiteral("work-action")));
}

void PulseNativePromise::setTitle(const QString& title) {
    title_ = title;
    titleField_->setText(title);
    scheduleRefresh();
}

void PulseNativePromise::setParty(const QString& party) {
    party_ = party;
    scheduleRefresh();
}

void PulseNativePromise::setHasDate(bool on) {
    hasDate_ = on;
    scheduleRefresh();
}

void PulseNativePromise::setQuickDate(int days) {
    const QDate today = pulse_ ? pulse_->clock().now().toLocalTime().date() : QDate::currentDate();
    const QDate moved = today.addDays(days);
    dueDay_ = moved.isValid() ? moved : today;
    scheduleRefresh();
}

void PulseNativePromise::showDraft(const JSONValue& draft) {
    draft_ = draft;
    scheduleRefresh();
}

void PulseNativePromise::showError(const QString& text) {
    error_ = text;
    scheduleRefresh();
}

void PulseNativePromise::loadFromItem() {
    title_ = item_.title;
    titleField_->setText(title_);
    party_ = initialParty(item_);
    if (const auto day = initialDueDay(item_)) {
        dueDay_ = *day;
        hasDate_ = true;
    } else {
        hasDate_ = false;
    }
}

void PulseNativePromise::runAction(const QString& action, JSONObject params) {
    if (!pulse_) return;
    spawn(pulse_,
          [](QPointer<PulseService> pulse, PulseWork item, QString action, JSONObject params) -> QCoro::Task<void> {
              co_await pulse->performWorkAction(item, action, params, QString());
          }(pulse_, item_, action, params),
          "pulse promise action");
}

void PulseNativePromise::submit() {
    const bool review = item_.status == QLatin1String("review");
    runAction(review ? QStringLiteral("approve") : QStringLiteral("reschedule"),
              submitParams(item_, title_, party_, hasDate_ ? std::optional<QDate>(dueDay_) : std::nullopt));
}

void PulseNativePromise::rejectPromise() {
    runAction(QStringLiteral("reject"), JSONObject());
}

void PulseNativePromise::completePromise() {
    runAction(QStringLiteral("complete"), JSONObject());
}

void PulseNativePromise::prepareDraft() {
    if (!pulse_) return;
    preparing_ = true;
    error_.clear();
    scheduleRefresh();
    spawn(this, runPrepare(), "pulse follow-up draft");
}

QCoro::Task<void> PulseNativePromise::runPrepare() {
    auto guard = guardOf(this);
    QPointer<PulseService> pulse = pulse_;
    const PulseWork item = item_;
    std::optional<JSONValue> prepared;
    QString failure;
    try {
        const JSONValue state = co_await pulse->followUpDraft(item, false, JSONValue());
        if (!guard || !pulse) co_return;
        const JSONValue current = state.isObject() ? state["draft"] : JSONValue();
        prepared = co_await pulse->followUpDraft(item, true, current);
    } catch (const Failure& error) {
        failure = error.localizedDescription();
    } catch (const Cancelled&) {
    }
    if (!guard) co_return;
    if (prepared) draft_ = *prepared;
    else if (!failure.isEmpty()) error_ = failure;
    preparing_ = false;
    scheduleRefresh();
}

void PulseNativePromise::copyDraft() {
    if (!pulse_ || !draft_) return;
    preparing_ = true;
    error_.clear();
    scheduleRefresh();
    spawn(this, runCopy(*draft_), "pulse follow-up copy");
}

QCoro::Task<void> PulseNativePromise::runCopy(JSONValue shown) {
    auto guard = guardOf(this);
    QPointer<PulseService> pulse = pulse_;
    const PulseWork item = item_;
    std::optional<JSONValue> state;
    QString failure;
    try {
        state = co_await pulse->followUpDraft(item, false, JSONValue());
    } catch (const Failure& error) {
        failure = error.localizedDescription();
    } catch (const Cancelled&) {
    }
    if (!guard) co_return;
    preparing_ = false;
    if (state) {
        if (draftStillCurrent(*state, shown, item)) {
            if (copyText) copyText(copiedText(shown));
        } else {
            error_ = l10n(QStringLiteral("This changed. Prepare a fresh draft before copying."));
        }
    } else if (!failure.isEmpty()) {
        error_ = failure;
    }
    scheduleRefresh();
}

void PulseNativePromise::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPending_ = false;
        refresh();
    });
}

QString PulseNativePromise::stateKey() const {
    if (!pulse_) return {};
    return QStringList{item_.id, item_.revision, item_.status, QString::number(isBusy()),
                       QString::number(pulse_->workCanWrite()), QString::number(isBlank(title_)), party_,
                       QString::number(hasDate_), dueDay_.toString(Qt::ISODate), error_,
                       draft_ ? QString::fromUtf8(writeJSON(*draft_)) : QString()}
        .join(u'\x1f');
}

void PulseNativePromise::refresh() {
    if (stateKey() != shown_) rebuild();
}

void PulseNativePromise::rebuild() {
    if (!pulse_) return;
    Rebuild rebuilding(layout_, {titleField_});
    QPointer<PulseNativePromise> self(this);
    const bool busy = isBusy();
    const bool review = item_.status == QLatin1String("review");

    if (const QString* quote = item_.data["promise"]["evidence"]["quote"].asString()) {
        auto* plate = new Plate(12, [](const QWidget*) { return primary(0.07); });
        plate->setObjectName(QStringLiteral("promiseQuote"));
        auto* column = pulseview::column(plate, 0, 12);
        QLabel* label = text(QStringLiteral("“") + *quote + QStringLiteral("”"), 13, FontWeight::Regular, Ink::primary, true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
        layout_->addWidget(plate);
    }

    if (pulse_->workCanWrite() && !item_.actions().isEmpty()) {
        if (review) {
            layout_->addWidget(titleField_);
            titleField_->show();
            auto* who = new QComboBox;
            who->setObjectName(QStringLiteral("whoPromised"));
            KitAccessibility::setName(who, l10n(QStringLiteral("Who promised?")));
            who->addItem(l10n(QStringLiteral("Choose who promised")), QString());
            who->addItem(l10n(QStringLiteral("I promised")), QStringLiteral("ours"));
            who->addItem(l10n(QStringLiteral("Someone else promised")), QStringLiteral("theirs"));
            who->setCurrentIndex(std::max(0, who->findData(party_)));
            who->setFont(readingFont(this, 12, FontWeight::Regular));
            connect(who, &QComboBox::currentIndexChanged, this, [self, who](int) {
                if (self) self->setParty(who->currentData().toString());
            });
            layout_->addWidget(rowWidget({text(l10n(QStringLiteral("Who promised?")), 12, FontWeight::Regular), who}, 8, true));
            if (party_ == QLatin1String("theirs")) {
                QLabel* note = text(l10n(QStringLiteral("This creates a task for you to follow up, not to do their work.")), 11,
                                    FontWeight::Regular, Ink::secondary, true);
                note->setObjectName(QStringLiteral("theirsNote"));
                layout_->addWidget(note);
            }
        }
        auto* dated = new QCheckBox(literalText(l10n(QStringLiteral("Set a due date"))));
        dated->setObjectName(QStringLiteral("setDueDate"));
        dated->setFont(readingFont(this, 12, FontWeight::Regular));
        dated->setChecked(hasDate_);
        QPalette palette = dated->palette();
        palette.setColor(QPalette::WindowText, inktext::inkColor(Ink::primary, this));
        dated->setPalette(palette);
        connect(dated, &QCheckBox::toggled, this, [self](bool on) {
            if (self) self->setHasDate(on);
        });
        layout_->addWidget(dated);
        if (hasDate_) {
            auto* date = new QDateEdit(dueDay_);
            date->setObjectName(QStringLiteral("dueDate"));
            KitAccessibility::setName(date, l10n(QStringLiteral("Due date")));
            date->setCalendarPopup(true);
            date->setFont(readingFont(this, 12, FontWeight::Regular));
            connect(date, &QDateEdit::dateChanged, this, [self](QDate day) {
                if (self) self->dueDay_ = day;
            });
            layout_->addWidget(date, 0, Qt::AlignLeft);
            auto* quick = row(6);
            for (const auto& [label, days] : {std::pair{"Today", 0}, std::pair{"Tomorrow", 1}, std::pair{"Next week", 7}}) {
                const int n = days;
                quick->addWidget(softButton(l10n(QString::fromUtf8(label)), [self, n] {
                    if (self) self->setQuickDate(n);
                }, std::nullopt, QStringLiteral("quick-%1").arg(n)));
            }
            quick->addStretch(1);
            layout_->addLayout(quick);
        }
        auto* actions = row(8);
        auto* accent = new AccentButton(review ? l10n(QStringLiteral("Add to my tasks")) : l10n(QStringLiteral("Save date")),
                                        std::nullopt, false, true, false, false, [self] {
                                            if (self) self->submit();
                                        });
        accent->setObjectName(QStringLiteral("promiseSubmit"));
        accent->setEnabled(!busy && (!review || (!party_.isEmpty() && !isBlank(title_))));
        actions->addWidget(accent);
        PemmoButton* second = softButton(review ? l10n(QStringLiteral("Dismiss")) : l10n(QStringLiteral("Mark fulfilled")), [self, review] {
            if (!self) return;
            if (review) self->rejectPromise();
            else self->completePromise();
        }, 36, QStringLiteral("promiseSecond"));
        second->setEnabled(!busy);
        actions->addWidget(second);
        actions->addStretch(1);
        layout_->addLayout(actions);
        if (!review) {
            PemmoButton* prepare = softButton(l10n(QStringLiteral("Prepare follow-up draft")), [self] {
                if (self) self->prepareDraft();
            }, std::nullopt, QStringLiteral("prepareDraft"));
            prepare->setEnabled(!busy);
            layout_->addWidget(prepare, 0, Qt::AlignLeft);
            if (draft_) {
                QLabel* subject = text(draft_->operator[]("subject").stringValue().value_or(QString()), 12, FontWeight::Semibold,
                                       Ink::primary, true);
                subject->setObjectName(QStringLiteral("draftSubject"));
                layout_->addWidget(subject);
                QLabel* body = text((*draft_)["body"].stringValue().value_or(QString()), 12, FontWeight::Regular, Ink::primary, true);
                body->setTextInteractionFlags(Qt::TextSelectableByMouse);
                body->setObjectName(QStringLiteral("draftBody"));
                layout_->addWidget(body);
                PemmoButton* copy = softButton(l10n(QStringLiteral("Copy draft")), [self] {
                    if (self) self->copyDraft();
                }, std::nullopt, QStringLiteral("copyDraft"));
                copy->setEnabled(!busy);
                layout_->addWidget(copy, 0, Qt::AlignLeft);
                layout_->addWidget(text(l10n(QStringLiteral("Copying a draft does not send it or fulfill the promise.")), 11,
                                        FontWeight::Regular, Ink::secondary, true));
            }
        }
    }
    if (!error_.isEmpty()) {
        QLabel* error = text(error_, 12, FontWeight::Regular, Ink::warning, true);
        error->setObjectName(QStringLiteral("promiseError"));
        layout_->addWidget(error);
    }
    if (!titleField_->parent()) {
        titleField_->setParent(this);
        titleField_->hide();
    }
    pulseview::restyle(this);
    rebuilding.restore();
    shown_ = stateKey();
}

} // namespace pemmo
