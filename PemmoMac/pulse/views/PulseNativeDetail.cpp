#include "pulse/views/PulseNativeDetail.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "pulse/PulseService.h"
#include "pulse/views/PulseFormField.h"
#include "pulse/views/PulseNativePromise.h"
#include "pulse/views/PulseNativeProposal.h"
#include "pulse/views/PulseViewKit.h"
#include "ui/AccentButton.h"
#include "ui/ComposerField.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoConfirm.h"
#include "ui/SymbolIcon.h"

namespace pemmo {

using namespace pulseview;

namespace {

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(127,127,127,60);"));
    return line;
}

const QStringList& runControls() {
    static const QStringList controls{QStringLiteral("retry"), QStringLiteral("pause"), QStringLiteral("resume"),
                                      QStringLiteral("cancel"), QStringLiteral("dismiss")};
    return controls;
}

} // namespace

// ---- Rules -------------------------------------------------------------------------------------

bool PulseNativeDetail::sendDisabled(const QString& instruction, bool busy, bool controlQueued) {
    return busy || isBlank(instruction) || instruction.size() > maxInstruction || controlQueued;
}

bool PulseNativeDetail::saveDisabled(const QString& title, const QString& text, bool busy) {
    return busy || isBlank(title) || isBlank(text) || title.size() > maxMemoryTitle || text.size() > maxMemoryText;
}

bool PulseNativeDetail::stepFailed(const JSONValue& entry) {
    if (!entry.isObject() || !entry.contains(QStringLiteral("ok"))) return false;
    const std::optional<bool> ok = entry["ok"].boolValue();
    return ok.has_value() && !*ok;
}

QString PulseNativeDetail::actNotice(const QString& action, const QString& status) {
    if (action == QLatin1String("dismiss")) return l10n(QStringLiteral("Dismissed. It is out of your queue and kept under Handled."));
    if (status == QLatin1String("running") && (action == QLatin1String("pause") || action == QLatin1String("cancel")))
        return l10n(QStringLiteral("Requested. The step in progress may finish first."));
    return l10n(QStringLiteral("Saved."));
}

QString PulseNativeDetail::directionStatus(const JSONValue& entry, const QString& state) {
    if (entry["applied_at"].isString()) return l10n(QStringLiteral("Applied"));
    if (state == QLatin1String("handled")) return l10n(QStringLiteral("Run ended before this direction could apply"));
    return l10n(QStringLiteral("Waiting for the next step"));
}

QString PulseNativeDetail::controlLabel(const QString& action) {
    if (action == QLatin1String("pause")) return l10n(QStringLiteral("Pause run"));
    if (action == QLatin1String("resume")) return l10n(QStringLiteral("Resume run"));
    if (action == QLatin1String("cancel")) return l10n(QStringLiteral("Stop run"));
    return l10n(QStringLiteral("Dismiss"));
}

// ---- The pane ----------------------------------------------------------------------------------

PulseNativeDetail::PulseNativeDetail(PulseWork item, PulseService& pulse, std::function<void()> openMeeting,
                                     std::function<void(const PemmoConfirm&)> ask, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), pulse_(&pulse), openMeeting_(std::move(openMeeting)), ask_(std::move(ask)),
      instruction_(new ComposerField(l10n(QStringLiteral("Focus on the renewal risk…")), {2, 5}, 12, FontWeight::Regular,
                                     ComposerField::Chrome::native)),
      memoryTitle_(new PulseFormField(l10n(QStringLiteral("Memory title")), {1, 1})),
      memoryText_(new PulseFormField(l10n(QStringLiteral("What should Oru remember?")), {3, 7})) {
    setObjectName(QStringLiteral("pulseNativeDetail"));
    layout_ = column(this, 16);
    instruction_->setObjectName(QStringLiteral("directionField"));
    memoryTitle_->setObjectName(QStringLiteral("memoryTitle"));
    memoryText_->setObjectName(QStringLiteral("memoryText"));
    instruction_->onSubmit = [this] {
        if (!sendDisabled(instruction_->text(), isBusy(), controlQueued())) sendDirection();
    };
    connect(instruction_, &ComposerField::textChanged, this, &PulseNativeDetail::updateEnabled);
    memoryTitle_->onChanged = [this](const QString&) { updateEnabled(); };
    memoryText_->onChanged = [this](const QString&) { updateEnabled(); };
    connect(&pulse, &PulseService::changed, this, &PulseNativeDetail::scheduleRefresh);
    rebuild();
}

void PulseNativeDetail::setItem(const PulseWork& item) {
    if (item == item_) return;
    item_ = item;
    scheduleRefresh();
}

QString PulseNativeDetail::instruction() const {
    return instruction_->text();
}

void PulseNativeDetail::setInstruction(const QString& text) {
    instruction_->setText(text);
    updateEnabled();
}

bool PulseNativeDetail::isBusy() const {
    return pulse_ && (pulse_->busy().contains(QStringLiteral("work-action")) || pulse_->busy().contains(QStringLiteral("work-memory")));
}

bool PulseNativeDetail::controlQueued() const {
    return item_.data["control_requested"].isString();
}

void PulseNativeDetail::routeConfirm(const PemmoConfirm& request) {
    if (ask_) ask_(request);
    else confirmOverlay(this)->setRequest(request);
}

void PulseNativeDetail::act(const QString& action) {
    if (!pulse_) return;
    QPointer<PulseNativeDetail> self(this);
    QPointer<PulseService> pulse = pulse_;
    auto run = [](QPointer<PulseNativeDetail> self, QPointer<PulseService> pulse, PulseWork item,
                  QString action) -> QCoro::Task<void> {
        const std::optional<JSONValue> answer = co_await pulse->performWorkAction(item, action, JSONObject(), QString());
        if (!answer || !pulse) co_return;
        if (const std::optional<QString> next = (*answer)["result"]["next_work_id"].stringValue()) {
            co_await pulse->loadWorkDetail(*next);
            co_return;
        }
        if (!self) co_return;
        self->notice_ = actNotice(action, item.status);
        self->scheduleRefresh();
    };
    spawn(pulse_, run(self, pulse, item_, action), "pulse work action");
}

void PulseNativeDetail::confirmStop() {
    QPointer<PulseNativeDetail> self(this);
    routeConfirm(PemmoConfirm(l10n(QStringLiteral("Stop this run?")),
                              l10n(QStringLiteral("It stops when the current step finishes. What it has already done stays done.")),
                              l10n(QStringLiteral("Stop this run")), l10n(QStringLiteral("Keep running")),
                              QStringLiteral("stop.circle"), true, std::nullopt, {}, [self] {
                                  if (self) self->act(QStringLiteral("cancel"));
                              }));
}

void PulseNativeDetail::sendDirection() {
    if (!pulse_) return;
    QPointer<PulseNativeDetail> self(this);
    QPointer<PulseService> pulse = pulse_;
    auto run = [](QPointer<PulseNativeDetail> self, QPointer<PulseService> pulse, PulseWork item,
                  QString instruction) -> QCoro::Task<void> {
        const std::optional<JSONValue> answer =
            co_await pulse->performWorkAction(item, QStringLiteral("guide"), JSONObject(), instruction);
        if (!answer || !self) co_return;
        self->instruction_->setText(QString());
        self->notice_ = l10n(QStringLiteral("Sent. Oru picks it up at the next step."));
        self->scheduleRefresh();
    };
    spawn(pulse_, run(self, pulse, item_, instruction_->text()), "pulse direction");
}

void PulseNativeDetail::savePrivateMemory() {
    if (!pulse_) return;
    QPointer<PulseNativeDetail> self(this);
    QPointer<PulseService> pulse = pulse_;
    auto run = [](QPointer<PulseNativeDetail> self, QPointer<PulseService> pulse, PulseWork item, QString title,
                  QString content) -> QCoro::Task<void> {
        const bool saved = co_await pulse->saveMemory(item, title, content);
        if (!saved || !self) co_return;
        self->showMemory_ = false;
        self->notice_ = l10n(QStringLiteral("Saved privately. Manage or share it from Memory."));
        self->scheduleRefresh();
    };
    spawn(pulse_, run(self, pulse, item_, memoryTitle_->text(), memoryText_->text()), "pulse memory");
}

void PulseNativeDetail::toggleMemory() {
    showMemory_ = !showMemory_;
    scheduleRefresh();
}

void PulseNativeDetail::updateEnabled() {
    if (send_) send_->setEnabled(!sendDisabled(instruction_->text(), isBusy(), controlQueued()));
    if (save_) save_->setEnabled(!saveDisabled(memoryTitle_->text(), memoryText_->text(), isBusy()));
}

void PulseNativeDetail::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPending_ = false;
        refresh();
    });
}

QString PulseNativeDetail::stateKey() const {
    if (!pulse_) return {};
    return QStringList{item_.id, item_.revision, item_.state, item_.status, item_.title,
                       QString::number(isBusy()), QString::number(pulse_->workCanWrite()),
                       pulse_->workError().value_or(QStringLiteral("\x1e")), notice_, QString::number(showMemory_),
                       QString::number(historyOpen_), QString::number(memoriesOpen_)}
        .join(u'\x1f');
}

void PulseNativeDetail::refresh() {
    if (stateKey() != shown_ || !(item_ == shownItem_)) rebuild();
    updateEnabled();
}

void PulseNativeDetail::rebuild() {
    if (!pulse_) return;
    QList<QWidget*> keep{instruction_, memoryTitle_, memoryText_};
    if (promise_) keep.append(promise_);
    for (PulseNativeProposal* proposal : std::as_const(proposals_)) keep.append(proposal);
    Rebuild rebuilding(layout_, keep);
    QPointer<PulseNativeDetail> self(this);
    QPointer<PulseService> pulse = pulse_;
    const bool writable = pulse_->workCanWrite();
    const bool busy = isBusy();
    const bool queued = controlQueued();
    const QDateTime now = pulse_->clock().now();
    send_ = save_ = nullptr;

    // Back row.
    auto* back = row(8);
    PemmoButton* backButton = plainButton(symbolText(QStringLiteral("chevron.left"), l10n(QStringLiteral("Oru’s work")), 12,
                                                     FontWeight::Medium, Ink::accent),
                                          [pulse] {
                                              if (pulse) pulse->closeWork();
                                          }, QStringLiteral("detailBack"));
    backButton->setMinimumHeight(28);
    back->addWidget(backButton);
    back->addStretch(1);
    back->addWidget(text(PulseWork::bucketLabel(item_.state), 12, FontWeight::Medium, Ink::accent));
    layout_->addLayout(back);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    QLabel* title = text(item_.title, 22, FontWeight::Medium, Ink::primary, true);
    title->setObjectName(QStringLiteral("detailTitle"));
    header->addWidget(title);
    auto* meta = row(6);
    if (!item_.entityLabel().isEmpty()) meta->addWidget(text(item_.entityLabel(), 12, FontWeight::Regular, Ink::secondary));
    if (openMeeting_) {
        meta->addWidget(text(l10n(QStringLiteral("·")), 12, FontWeight::Regular, Ink::secondary));
        auto open = openMeeting_;
        meta->addWidget(linkButton(l10n(QStringLiteral("Open meeting")), 12, FontWeight::Regular, Ink::accent, [open] { open(); },
                                   QStringLiteral("openMeeting")));
    }
    if (const auto started = parseISODate(item_.data["started_at"].stringValue())) {
        meta->addWidget(text(l10n(QStringLiteral("·")), 12, FontWeight::Regular, Ink::secondary));
        meta->addWidget(text(trText(QStringLiteral("Started %@"), {formatRelativeTime(*started, now)}), 12,
                             FontWeight::Regular, Ink::secondary));
    }
    meta->addStretch(1);
    header->addLayout(meta);
    layout_->addLayout(header);

    // Status notes.
    if (pulse_->workError()) {
        QLabel* error = text(*pulse_->workError(), 12, FontWeight::Regular, Ink::warning, true);
        error->setObjectName(QStringLiteral("detailError"));
        layout_->addWidget(error);
    }
    if (!notice_.isEmpty()) {
        QLabel* notice = text(notice_, 12, FontWeight::Regular, Ink::accent, true);
        notice->setObjectName(QStringLiteral("detailNotice"));
        layout_->addWidget(notice);
    }
    if (queued) {
        QWidget* label = symbolText(QStringLiteral("clock"),
                                    l10n(QStringLiteral("Your change is queued. It applies when the current step finishes.")),
                                    12, FontWeight::Regular, Ink::secondary, true);
        label->setObjectName(QStringLiteral("controlQueued"));
        layout_->addWidget(label);
    }
    if (const std::optional<QString> summary = item_.data["summary"].stringValue(); summary && !summary->isEmpty()) {
        QLabel* label = text(*summary, 12, FontWeight::Regular, Ink::primary, true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout_->addWidget(label);
    }

    // The reviews: the promise pane starts afresh with each revision; proposals keep their state.
    auto routed = [self](const PemmoConfirm& request) {
        if (self) self->routeConfirm(request);
    };
    if (item_.kind == QLatin1String("promise")) {
        if (!promise_ || promiseRevision_ != item_.revision) {
            if (promise_) promise_->deleteLater();
            promise_ = new PulseNativePromise(item_, *pulse_);
            promiseRevision_ = item_.revision;
        }
        layout_->addWidget(promise_);
        promise_->show();
    } else if (promise_) {
        promise_->deleteLater();
        promise_ = nullptr;
    }
    QList<PulseWork> reviewed;
    if (item_.kind == QLatin1String("proposal")) reviewed.append(item_);
    reviewed.append(item_.proposals());
    QList<PulseNativeProposal*> previous = std::exchange(proposals_, {});
    for (const PulseWork& proposal : reviewed) {
        auto it = std::find_if(previous.begin(), previous.end(),
                               [&proposal](PulseNativeProposal* p) { return p->item().id == proposal.id; });
        PulseNativeProposal* card = nullptr;
        if (it != previous.end()) {
            card = *it;
            previous.erase(it);
            card->setItem(proposal);
        } else {
            card = new PulseNativeProposal(proposal, *pulse_, routed);
        }
        proposals_.append(card);
        layout_->addWidget(card);
        card->show();
    }
    for (PulseNativeProposal* gone : previous) gone->deleteLater();

    // Run controls.
    if (writable) {
        auto* controls = row(8);
        bool any = false;
        for (const QString& action : item_.actions()) {
            if (!runControls().contains(action)) continue;
            any = true;
            PemmoButton* button = nullptr;
            if (action == QLatin1String("retry")) {
                button = new AccentButton(item_.runAgainLabel(), QStringLiteral("arrow.clockwise"), false, true, false, false,
                                          [self] {
                                              if (self) self->act(QStringLiteral("retry"));
                                          });
            } else {
                button = softButton(controlLabel(action), [self, action] {
                    if (!self) return;
                    if (action == QLatin1String("cancel")) self->confirmStop();
                    else self->act(action);
                }, 36);
            }
            button->setObjectName(QStringLiteral("control-") + action);
            button->setEnabled(!busy && !queued);
            controls->addWidget(button);
        }
        controls->addStretch(1);
        if (any) layout_->addLayout(controls);
        else delete controls;
    }
    if (const std::optional<QString> next = item_.data["next_work_id"].stringValue()) {
        PemmoButton* follow = softButton(l10n(QStringLiteral("Follow the new run")), [pulse, id = *next] {
            if (pulse) spawn(pulse, pulse->loadWorkDetail(id), "pulse follow run");
        }, std::nullopt, QStringLiteral("followRun"));
        layout_->addWidget(follow, 0, Qt::AlignLeft);
    }

    // Direction.
    if (item_.actions().contains(QStringLiteral("guide")) && writable) {
        auto* box = new Plate(12, [](const QWidget*) { return primary(0.07); });
        box->setObjectName(QStringLiteral("directionBox"));
        auto* boxLayout = column(box, 9, 13);
        boxLayout->addWidget(text(l10n(QStringLiteral("Give this work direction")), 12, FontWeight::Medium));
        boxLayout->addWidget(instruction_);
        instruction_->show();
        auto* hint = row(8);
        hint->addWidget(text(l10n(QStringLiteral("This run only · applies at the next step")), 11, FontWeight::Regular, Ink::secondary));
        hint->addStretch(1);
        send_ = softButton(l10n(QStringLiteral("Send direction")), [self] {
            if (self) self->sendDirection();
        }, std::nullopt, QStringLiteral("sendDirection"));
        hint->addWidget(send_);
        boxLayout->addLayout(hint);
        layout_->addWidget(box);
    }
    const JSONValue& guidance = item_.data["guidance"];
    if (guidance.isArray() && !guidance.arrayValue().empty()) {
        auto* list = new QVBoxLayout;
        list->setSpacing(8);
        list->addWidget(capsHeading(l10n(QStringLiteral("Your direction"))));
        for (const JSONValue& entry : guidance.arrayValue()) {
            auto* one = new QVBoxLayout;
            one->setSpacing(3);
            one->addWidget(text(entry["text"].stringValue().value_or(QString()), 12, FontWeight::Regular, Ink::primary, true));
            QLabel* status = text(directionStatus(entry, item_.state), 11, FontWeight::Regular, Ink::secondary);
            status->setObjectName(QStringLiteral("directionStatus"));
            one->addWidget(status);
            list->addLayout(one);
        }
        layout_->addLayout(list);
    }

    // Timeline.
    auto* timeline = new QVBoxLayout;
    timeline->setSpacing(12);
    timeline->addWidget(divider());
    timeline->addWidget(text(l10n(QStringLiteral("How this work moved")), 12, FontWeight::Medium));
    const JSONValue& steps = item_.data["timeline"];
    if (steps.isArray()) {
        for (const JSONValue& entry : steps.arrayValue()) {
            auto* step = row(10);
            const bool failed = stepFailed(entry);
            if (failed) {
                auto* mark = new SymbolIcon(QStringLiteral("exclamationmark.triangle.fill"), 9, FontWeight::Semibold);
                mark->setForeground(Color::warning());
                KitAccessibility::setName(mark, l10n(QStringLiteral("Failed")));
                mark->setObjectName(QStringLiteral("stepFailed"));
                mark->setFixedWidth(10);
                mark->setContentsMargins(0, 3, 0, 0);
                step->addWidget(mark, 0, Qt::AlignTop);
            } else {
                auto* holder = new QWidget;
                holder->setObjectName(QStringLiteral("stepDot"));
                holder->setFixedSize(10, 11);
                auto* dot = new Plate(3, [](const QWidget* w) { return Color::themeAccent().resolve(w); }, {}, holder);
                dot->setGeometry(2, 5, 6, 6);
                step->addWidget(holder, 0, Qt::AlignTop);
            }
            auto* texts = new QVBoxLayout;
            texts->setSpacing(3);
            const std::optional<QString> label = entry["label"].stringValue();
            texts->addWidget(text(label ? l10n(*label) : l10n(QStringLiteral("Step")), 12, FontWeight::Medium));
            if (const std::optional<QString> detail = entry["detail"].stringValue(); detail && !detail->isEmpty())
                texts->addWidget(text(*detail, 11, FontWeight::Regular, Ink::secondary, true));
            if (const auto at = parseISODate(entry["at"].stringValue()))
                texts->addWidget(text(formatRelativeTime(*at, now), 11, FontWeight::Regular, Ink::secondary));
            step->addLayout(texts, 1);
            timeline->addLayout(step);
        }
    }
    layout_->addLayout(timeline);

    // History and memories, collapsed at first.
    auto disclosure = [&](const QString& title, bool open, bool PulseNativeDetail::*flag, const QString& name) {
        PemmoButton* toggle = plainButton(symbolText(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                                     title, 12, FontWeight::Medium, Ink::primary),
                                          [self, flag] {
                                              if (!self) return;
                                              self->*flag = !(self->*flag);
                                              self->scheduleRefresh();
                                          }, name);
        toggle->setMinimumHeight(28);
        layout_->addWidget(toggle);
    };
    const JSONValue& history = item_.data["history"];
    if (history.isArray() && !history.arrayValue().empty()) {
        disclosure(l10n(QStringLiteral("Status history")), historyOpen_, &PulseNativeDetail::historyOpen_, QStringLiteral("historyToggle"));
        if (historyOpen_) {
            for (const JSONValue& entry : history.arrayValue()) {
                auto* line = row(8);
                line->setContentsMargins(0, 4, 0, 4);
                line->addWidget(text(l10n(entry["label"].stringValue().value_or(QString())), 12, FontWeight::Regular));
                line->addStretch(1);
                if (const auto at = parseISODate(entry["at"].stringValue()))
                    line->addWidget(text(formatRelativeTime(*at, now), 12, FontWeight::Regular, Ink::secondary));
                layout_->addLayout(line);
            }
        }
    }
    const JSONValue& memories = item_.data["memories"];
    if (memories.isArray() && !memories.arrayValue().empty()) {
        disclosure(l10n(QStringLiteral("Memory this run could use")), memoriesOpen_, &PulseNativeDetail::memoriesOpen_,
                   QStringLiteral("memoriesToggle"));
        if (memoriesOpen_) {
            for (const JSONValue& entry : memories.arrayValue()) {
                auto* one = new QVBoxLayout;
                one->setSpacing(4);
                one->setContentsMargins(0, 6, 0, 6);
                one->addWidget(text(entry["title"].stringValue().value_or(QString()), 12, FontWeight::Semibold, Ink::primary, true));
                if (entry["changed_since_run"].boolValue().value_or(false))
                    one->addWidget(text(l10n(QStringLiteral("Edited since this run. Showing the current memory.")), 11,
                                        FontWeight::Regular, Ink::secondary, true));
                QLabel* content = text(entry["content"].stringValue().value_or(QString()), 12, FontWeight::Regular, Ink::primary, true);
                content->setTextInteractionFlags(Qt::TextSelectableByMouse);
                one->addWidget(content);
                layout_->addLayout(one);
            }
        }
    }

    // Memory form.
    if (writable) {
        auto* section = new QVBoxLayout;
        section->setSpacing(10);
        section->addWidget(divider());
        PemmoButton* toggle = plainButton(symbolText(QStringLiteral("book.closed"), l10n(QStringLiteral("Keep a useful learning")),
                                                     12, FontWeight::Medium, Ink::accent),
                                          [self] {
                                              if (self) self->toggleMemory();
                                          }, QStringLiteral("memoryToggle"));
        toggle->setMinimumHeight(28);
        section->addWidget(toggle, 0, Qt::AlignLeft);
        section->addWidget(text(l10n(QStringLiteral("Direction applies to this work. Memory is saved only when you choose.")), 11,
                                FontWeight::Regular, Ink::secondary, true));
        if (showMemory_) {
            section->addWidget(memoryTitle_);
            section->addWidget(memoryText_);
            memoryTitle_->show();
            memoryText_->show();
            save_ = softButton(l10n(QStringLiteral("Save private memory")), [self] {
                if (self) self->savePrivateMemory();
            }, std::nullopt, QStringLiteral("saveMemory"));
            section->addWidget(save_, 0, Qt::AlignLeft);
        }
        layout_->addLayout(section);
    }
    // Kept inputs that this state does not place stay out of the tree.
    for (QWidget* input : {static_cast<QWidget*>(instruction_), static_cast<QWidget*>(memoryTitle_),
                           static_cast<QWidget*>(memoryText_)})
        if (!input->parent()) input->setParent(this), input->hide();
    pulseview::restyle(this);
    rebuilding.restore();
    updateEnabled();
    shown_ = stateKey();
    shownItem_ = item_;
}

} // namespace pemmo
