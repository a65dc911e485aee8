#include "pulse/views/PulseNativeProposal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "pulse/PulseService.h"
#include "pulse/views/PulseFormField.h"
#include "pulse/views/PulseViewKit.h"
#include "tasks/model/DayDate.h"
#include "ui/AccentButton.h"
#include "ui/Chip.h"
#include "ui/PemmoConfirm.h"

namespace pemmo {

using namespace pulseview;

namespace {

QString plainForm(const QString& key) {
    QString text = key;
    text.replace(u'_', u' ');
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

JSONObject textParams(const PulseNativeProposal::Draft& draft) {
    JSONObject params;
    for (auto it = draft.cbegin(); it != draft.cend(); ++it) params.insert(it.key(), JSONValue(it.value()));
    return params;
}

} // namespace

// ---- Rules -------------------------------------------------------------------------------------

JSONValue PulseNativeProposal::proposal(const PulseWork& item) {
    if (!item.data.isObject() || !item.data.contains(QStringLiteral("proposal"))) return JSONValue();
    return item.data["proposal"];
}

QString PulseNativeProposal::actionType(const PulseWork& item) {
    return proposal(item)["action_type"].stringValue().value_or(QString());
}

QStringList PulseNativeProposal::editableKeys(const PulseWork& item) {
    const QString type = actionType(item);
    if (type == QLatin1String("send_rep_email")) return {QStringLiteral("subject"), QStringLiteral("body")};
    if (type == QLatin1String("create_task")) return {QStringLiteral("title"), QStringLiteral("description")};
    if (type == QLatin1String("notify")) return {QStringLiteral("title"), QStringLiteral("message")};
    return {};
}

QStringList PulseNativeProposal::otherParamKeys(const PulseWork& item) {
    const JSONValue params = proposal(item)["params"];
    if (!params.isObject()) return {};
    QStringList keys = params.objectValue().keys();
    std::sort(keys.begin(), keys.end());
    const QStringList editable = editableKeys(item);
    keys.removeIf([&editable](const QString& key) { return editable.contains(key); });
    return keys;
}

std::optional<QString> PulseNativeProposal::recipient(const PulseWork& item) {
    if (actionType(item) != QLatin1String("send_rep_email")) return std::nullopt;
    const JSONValue params = proposal(item)["params"];
    if (params.isObject()) {
        for (const char* key : {"to_name", "recipient_name", "to", "to_email", "recipient", "recipient_email"}) {
            if (const QString* value = params[key].asString(); value && !value->trimmed().isEmpty()) return value->trimmed();
        }
    }
    if (item.data["entity_type"].stringValue() == QStringLiteral("contact")) {
        if (const QString* label = item.data["entity_label"].asString(); label && !label->isEmpty()) return *label;
    }
    return std::nullopt;
}

QString PulseNativeProposal::approveTitle(const PulseWork& item) {
    const QString type = actionType(item);
    if (type == QLatin1String("send_rep_email")) {
        if (const auto to = recipient(item)) return trText(QStringLiteral("Send to %@…"), {*to});
        return l10n(QStringLiteral("Send email…"));
    }
    if (type == QLatin1String("create_task")) return l10n(QStringLiteral("Create task…"));
    return l10n(QStringLiteral("Approve…"));
}

QString PulseNativeProposal::paramLabel(const QString& key) {
    static const QList<std::pair<QStringList, const char*>> labels{
        {{"to", "to_email", "recipient", "recipient_email"}, "To"},
        {{"to_name", "recipient_name"}, "Recipient"},
        {{"template_id"}, "Template"},
        {{"cadence_id"}, "Cadence"},
        {{"priority"}, "Priority"},
        {{"due_in_days"}, "Due in days"},
        {{"due_date", "expected_close_date"}, "Due date"},
        {{"field"}, "Field"},
        {{"value"}, "Value"},
        {{"name"}, "Name"},
        {{"stage"}, "Stage"},
        {{"start_time"}, "Starts"},
        {{"end_time"}, "Ends"},
        {{"attendees"}, "Attendees"},
        {{"location"}, "Location"},
        {{"next_steps"}, "Next steps"},
    };
    for (const auto& [keys, label] : labels)
        if (keys.contains(key)) return l10n(QString::fromUtf8(label));
    return plainForm(key);
}

QString PulseNativeProposal::fieldLabel(const QString& key) {
    if (key == QLatin1String("subject")) return l10n(QStringLiteral("Subject"));
    if (key == QLatin1String("body") || key == QLatin1String("message")) return l10n(QStringLiteral("Message"));
    if (key == QLatin1String("title")) return l10n(QStringLiteral("Title"));
    if (key == QLatin1String("description")) return l10n(QStringLiteral("Description"));
    return plainForm(key);
}

QString PulseNativeProposal::paramValueText(const QString& key, const JSONValue& value, const QDateTime& now) {
    switch (value.kind()) {
    case JSONValue::Kind::String: {
        const QString& text = *value.asString();
        if (key.endsWith(QLatin1String("_time")) || key.endsWith(QLatin1String("_at"))) {
            if (const auto at = parseISODate(text)) {
                const QDateTime local = at->toLocalTime();
                return formatMonthDay(*at, QTimeZone::systemTimeZone()) + QStringLiteral(" · ") +
                       formatLocaleTime(QLocale(), local.time());
            }
        }
        if (key.endsWith(QLatin1String("_date"))) {
            if (const auto day = parseDayDate(text)) return relativeDayLabel(*day, now);
        }
        return text;
    }
    case JSONValue::Kind::Number: {
        const double number = value.asNumber().value_or(0);
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 15);
    }
    case JSONValue::Kind::Bool: return *value.asBool() ? l10n(QStringLiteral("Yes")) : l10n(QStringLiteral("No"));
    case JSONValue::Kind::Array: {
        QStringList parts;
        for (const JSONValue& element : value.arrayValue()) {
            const QString part = paramValueText(key, element, now);
            if (!part.isEmpty()) parts << part;
        }
        return parts.join(QStringLiteral(", "));
    }
    case JSONValue::Kind::Object: {
        if (const QString* name = value["name"].asString()) return *name;
        if (const QString* email = value["email"].asString()) return *email;
        QStringList lines;
        for (const auto& [member, inner] : value.objectValue().entries())
            lines << plainForm(member) + QStringLiteral(": ") + paramValueText(member, inner, now);
        return lines.join(u'\n');
    }
    case JSONValue::Kind::Null: break;
    }
    return {};
}

PulseNativeProposal::Draft PulseNativeProposal::revisedDraft(const Draft& draft, const JSONValue& preview,
                                                             const PulseWork& item) {
    Draft revised = draft;
    for (const QString& key : editableKeys(item)) {
        if (!preview.isObject()) continue;
        if (const QString* text = preview[key].asString()) revised.insert(key, *text);
    }
    return revised;
}

PemmoConfirm PulseNativeProposal::approvalConfirm(const PulseWork& item) {
    const QString type = actionType(item);
    const bool email = type == QLatin1String("send_rep_email");
    PemmoConfirm request;
    request.cancel = l10n(QStringLiteral("Cancel"));
    request.symbol = email ? QStringLiteral("paperplane") : QStringLiteral("checkmark");
    if (email) {
        if (const auto to = recipient(item)) {
            request.title = trText(QStringLiteral("Send this email to %@?"), {*to});
            request.message = l10n(QStringLiteral("It goes out from the connected mailbox as soon as you approve. It can’t be unsent."));
        } else {
            request.title = l10n(QStringLiteral("Send this email?"));
            request.message = l10n(QStringLiteral("It goes to the contact this work is about, from the connected mailbox, as soon "
                                                "as you approve. It can’t be unsent."));
        }
        request.action = l10n(QStringLiteral("Send email"));
    } else if (type == QLatin1String("create_task")) {
        request.title = l10n(QStringLiteral("Create this task?"));
        request.message = l10n(QStringLiteral("Oru adds it to the tasks in your workspace as soon as you approve."));
        request.action = l10n(QStringLiteral("Create task"));
    } else {
        request.title = l10n(QStringLiteral("Approve this step?"));
        request.message = l10n(QStringLiteral("Oru carries it out in your workspace as soon as you approve."));
        request.action = l10n(QStringLiteral("Approve"));
    }
    return request;
}

// ---- The card ----------------------------------------------------------------------------------

PulseNativeProposal::PulseNativeProposal(PulseWork item, PulseService& pulse, std::function<void(const PemmoConfirm&)> confirm,
                                         QWidget* parent)
    : QWidget(parent), item_(std::move(item)), pulse_(&pulse), confirm_(std::move(confirm)),
      guide_(new PulseFormField(l10n(QStringLiteral("Guide this draft…")), {2, 4})) {
    setObjectName(QStringLiteral("pulseNativeProposal"));
    layout_ = column(this, 12, 15);
    guide_->setObjectName(QStringLiteral("guideField"));
    guide_->onChanged = [this](const QString& text) {
        instruction_ = text;
        if (previewButton_)
            previewButton_->setEnabled(!isLocked() && !isBlank(instruction_) && instruction_.size() <= 2000);
    };
    connect(&pulse, &PulseService::changed, this, &PulseNativeProposal::scheduleRefresh);
    rebuild();
}

void PulseNativeProposal::setItem(const PulseWork& item) {
    if (item == item_) return;
    item_ = item;
    scheduleRefresh();
}

void PulseNativeProposal::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous() && !movedByRebuild(this)) syncFromItem();
}

bool PulseNativeProposal::isLocked() const {
    if (!pulse_) return true;
    return pulse_->busy().contains(QStringLiteral("work-action")) || !base_ || base_->revision != item_.revision ||
           !pulse_->workCanWrite() || item_.status != QLatin1String("pending");
}

void PulseNativeProposal::setDraftValue(const QString& key, const QString& text) {
    draft_.insert(key, text);
    if (PulseFormField* field = fields_.value(key)) field->setText(text);
}

void PulseNativeProposal::setInstruction(const QString& text) {
    instruction_ = text;
    guide_->setText(text);
    scheduleRefresh();
}

void PulseNativeProposal::syncFromItem() {
    base_ = item_;
    draft_.clear();
    const JSONValue params = proposal(item_)["params"];
    for (const QString& key : editableKeys(item_)) draft_.insert(key, params[key].stringValue().value_or(QString()));
    preview_.reset();
    shown_.clear();
    scheduleRefresh();
}

void PulseNativeProposal::previewRevision() {
    if (!base_ || !pulse_) return;
    QPointer<PulseNativeProposal> self(this);
    QPointer<PulseService> pulse = pulse_;
    auto run = [](QPointer<PulseNativeProposal> self, QPointer<PulseService> pulse, PulseWork base, JSONObject params,
                  QString instruction) -> QCoro::Task<void> {
        const std::optional<JSONValue> reply =
            co_await pulse->performWorkAction(base, QStringLiteral("revise"), params, instruction);
        if (!reply || !self) co_return;
        self->applyPreview(reply->isObject() && reply->contains(QStringLiteral("preview")) ? (*reply)["preview"] : JSONValue());
    };
    spawn(pulse_, run(self, pulse, *base_, textParams(draft_), instruction_), "pulse revise");
}

void PulseNativeProposal::applyPreview(const JSONValue& preview) {
    preview_ = preview;
    scheduleRefresh();
}

void PulseNativeProposal::useRevision() {
    if (!preview_) return;
    draft_ = revisedDraft(draft_, *preview_, item_);
    for (auto it = fields_.cbegin(); it != fields_.cend(); ++it) it.value()->setText(draft_.value(it.key()));
    preview_.reset();
    scheduleRefresh();
}

void PulseNativeProposal::discardRevision() {
    preview_.reset();
    scheduleRefresh();
}

void PulseNativeProposal::reject() {
    if (!base_ || !pulse_) return;
    spawn(pulse_,
          [](QPointer<PulseService> pulse, PulseWork base) -> QCoro::Task<void> {
              co_await pulse->performWorkAction(base, QStringLiteral("reject"), JSONObject(), QString());
          }(pulse_, *base_),
          "pulse reject");
}

void PulseNativeProposal::askApproval() {
    if (!base_) return;
    // What the user saw when asked: the approval sends exactly this.
    const PulseWork base = *base_;
    const Draft draft = draft_;
    PemmoConfirm request = approvalConfirm(base);
    QPointer<PulseService> pulse = pulse_;
    request.perform = [pulse, base, draft] {
        if (!pulse) return;
        spawn(pulse,
              [](QPointer<PulseService> pulse, PulseWork base, Draft draft) -> QCoro::Task<void> {
                  co_await pulse->performWorkAction(base, QStringLiteral("approve"), textParams(draft), QString());
              }(pulse, base, draft),
              "pulse approve");
    };
    if (confirm_) confirm_(request);
    else confirmOverlay(this)->setRequest(request);
}

void PulseNativeProposal::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPending_ = false;
        refresh();
    });
}

QString PulseNativeProposal::stateKey() const {
    if (!pulse_) return {};
    QStringList parts{item_.id, item_.revision, item_.status, item_.title, QString::number(isLocked()),
                      QString::number(pulse_->workCanWrite()), QString::number(base_.has_value()),
                      QString::number(preview_.has_value()), QString::number(isBlank(instruction_))};
    if (preview_) parts << QString::fromUtf8(writeJSON(*preview_));
    for (auto it = draft_.cbegin(); it != draft_.cend(); ++it) parts << it.key();
    return parts.join(u'\x1f');
}

void PulseNativeProposal::refresh() {
    if (stateKey() != shown_) rebuild();
}

void PulseNativeProposal::rebuild() {
    if (!pulse_) return;
    QList<QWidget*> keep{guide_};
    for (PulseFormField* field : std::as_const(fields_)) keep.append(field);
    Rebuild rebuilding(layout_, keep);
    previewButton_ = nullptr;
    QPointer<PulseNativeProposal> self(this);
    const bool locked = isLocked();
    const bool email = actionType(item_) == QLatin1String("send_rep_email");
    const QDateTime now = pulse_->clock().now();
    const JSONValue prop = proposal(item_);

    auto* header = row(8);
    header->addWidget(capsHeading(l10n(QStringLiteral("Proposed next step"))));
    header->addStretch(1);
    if (const auto to = recipient(item_)) {
        auto* chip = new Chip(*to, Color::info(), QStringLiteral("envelope"));
        chip->setObjectName(QStringLiteral("recipientChip"));
        header->addWidget(chip);
    }
    layout_->addLayout(header);
    QLabel* title = text(item_.title, 14, FontWeight::Semibold, Ink::primary, true);
    title->setObjectName(QStringLiteral("proposalTitle"));
    layout_->addWidget(title);
    if (const std::optional<QString> reasoning = prop["reasoning"].stringValue(); reasoning && !reasoning->isEmpty())
        layout_->addWidget(text(*reasoning, 12, FontWeight::Regular, Ink::secondary, true));
    const JSONValue& params = prop["params"];
    for (const QString& key : otherParamKeys(item_)) {
        auto* one = new QVBoxLayout;
        one->setSpacing(2);
        one->addWidget(text(paramLabel(key), 12, FontWeight::Regular, Ink::secondary));
        QLabel* value = text(paramValueText(key, params[key], now), 12, FontWeight::Regular, Ink::primary, true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setObjectName(QStringLiteral("param-") + key);
        one->addWidget(value);
        layout_->addLayout(one);
    }
    const QStringList editable = editableKeys(item_);
    QMap<QString, PulseFormField*> previousFields = std::exchange(fields_, {});
    for (const QString& key : editable) {
        auto* one = new QVBoxLayout;
        one->setSpacing(4);
        one->addWidget(text(fieldLabel(key), 12, FontWeight::Regular, Ink::secondary));
        PulseFormField* field = previousFields.take(key);
        if (!field) {
            field = new PulseFormField(fieldLabel(key), key == QLatin1String("body") ? ComposerField::LineLimits{5, 15}
                                                                                     : ComposerField::LineLimits{1, 6});
            field->setObjectName(QStringLiteral("field-") + key);
            field->onChanged = [self, key](const QString& text) {
                if (self) self->draft_.insert(key, text);
            };
        }
        field->setText(draft_.value(key));
        field->setEnabled(!locked);
        fields_.insert(key, field);
        one->addWidget(field);
        field->show();
        layout_->addLayout(one);
    }
    for (PulseFormField* gone : std::as_const(previousFields)) gone->deleteLater();

    if (item_.status == QLatin1String("pending") && pulse_->workCanWrite()) {
        if (!base_ || base_->revision != item_.revision) {
            layout_->addWidget(softButton(L10n::string(QStringLiteral("This changed. Reload proposal")), [self] {
                if (self) self->syncFromItem();
            }, std::nullopt, QStringLiteral("reloadProposal")), 0, Qt::AlignLeft);
        }
        if (item_.actions().contains(QStringLiteral("revise"))) {
            layout_->addWidget(guide_);
            guide_->show();
            auto* usage = row(8);
            usage->addWidget(text(l10n(QStringLiteral("This proposal only · 1 credit")), 11, FontWeight::Regular, Ink::secondary));
            usage->addStretch(1);
            previewButton_ = softButton(l10n(QStringLiteral("Preview revision")), [self] {
                if (self) self->previewRevision();
            }, std::nullopt, QStringLiteral("previewRevision"));
            previewButton_->setEnabled(!locked && !isBlank(instruction_) && instruction_.size() <= 2000);
            usage->addWidget(previewButton_);
            layout_->addLayout(usage);
        }
        if (preview_) {
            auto* card = new Plate(8, [](const QWidget*) {
                QColor lime = Color::fromHex(0x84CC16);
                lime.setAlphaF(0.08f);
                return lime;
            });
            card->setObjectName(QStringLiteral("revisionCard"));
            auto* column = pulseview::column(card, 8, 12);
            column->addWidget(capsHeading(l10n(QStringLiteral("Suggested revision"))));
            for (const QString& key : editable) {
                auto* one = new QVBoxLayout;
                one->setSpacing(6);
                const QString current = draft_.value(key);
                const QString* suggested = preview_->isObject() ? (*preview_)[key].asString() : nullptr;
                if (suggested) {
                    QLabel* before = text(current, 12, FontWeight::Regular, Ink::secondary, true);
                    strikeOut(before);
                    one->addWidget(before);
                    QLabel* after = text(*suggested, 12, FontWeight::Regular, Ink::primary, true);
                    after->setTextInteractionFlags(Qt::TextSelectableByMouse);
                    after->setObjectName(QStringLiteral("suggested-") + key);
                    one->addWidget(after);
                } else {
                    // The preview leaves this field as it is.
                    QLabel* same = text(current, 12, FontWeight::Regular, Ink::primary, true);
                    same->setObjectName(QStringLiteral("unchanged-") + key);
                    one->addWidget(same);
                }
                column->addLayout(one);
            }
            auto* buttons = row(8);
            buttons->addWidget(softButton(l10n(QStringLiteral("Use revision")), [self] {
                if (self) self->useRevision();
            }, std::nullopt, QStringLiteral("useRevision")));
            buttons->addWidget(softButton(l10n(QStringLiteral("Discard")), [self] {
                if (self) self->discardRevision();
            }, std::nullopt, QStringLiteral("discardRevision")));
            buttons->addStretch(1);
            column->addLayout(buttons);
            column->addWidget(text(l10n(QStringLiteral("Nothing executes until you approve.")), 11, FontWeight::Regular, Ink::secondary));
            layout_->addWidget(card);
        }
        layout_->addWidget(text(email ? l10n(QStringLiteral("Approval sends this email using the connected mailbox."))
                                      : l10n(QStringLiteral("Approval performs this action in your workspace.")),
                                12, FontWeight::Regular, Ink::secondary, true));
        auto* decision = row(8);
        PemmoButton* rejectButton = softButton(l10n(QStringLiteral("Reject")), [self] {
            if (self) self->reject();
        }, 36, QStringLiteral("rejectProposal"));
        rejectButton->setEnabled(!locked);
        decision->addWidget(rejectButton);
        auto* approve = new AccentButton(approveTitle(item_), email ? QStringLiteral("paperplane") : QStringLiteral("checkmark"),
                                         false, true, false, true, [self] {
                                             if (self) self->askApproval();
                                         });
        approve->setObjectName(QStringLiteral("approveProposal"));
        approve->setEnabled(!locked && !preview_);
        decision->addWidget(approve, 1);
        layout_->addLayout(decision);
    }
    if (!guide_->parent()) {
        guide_->setParent(this);
        guide_->hide();
    }
    pulseview::restyle(this);
    rebuilding.restore();
    shown_ = stateKey();
}

void PulseNativeProposal::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, ink(this, 0.035));
}

} // namespace pemmo
