#include "popover/MenuBarView.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <optional>

#include "voice/OruCallCapsule.h"
#include "companion/WorkspaceCompanion.h"
#include "popover/MenuBarActivityRow.h"
#include "popover/MenuBarCommandRow.h"
#include "popover/MenuBarContext.h"
#include "popover/MenuBarFooter.h"
#include "popover/MenuBarHeader.h"
#include "popover/MenuBarKit.h"
#include "popover/MenuBarSlots.h"
#include "popover/MenuBarState.h"
#include "popover/MenuBarTabBar.h"
#include "companionviews/CompanionPane.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "glance/GlanceService.h"
#include "glance/views/WorkQueueView.h"
#include "meetings/CalendarService.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "pulse/PulseService.h"
#include "pulse/views/PulseNativeWorkspace.h"
#include "shell/HotKeys.h"
#include "shell/Permissions.h"
#include "tasks/views/TasksView.h"
#include "ui/AuroraWash.h"
#include "ui/KeptBackdrop.h"
#include "ui/LayerCache.h"
#include "ui/PaintCache.h"
#include "ui/ClearScrollArea.h"
#include "ui/EmptyStateCard.h"
#include "ui/PemmoSegmented.h"
#include "ui/ReadingPreferences.h"
#include "ui/SeasonalAtmosphere.h"
#include "ui/Theme.h"
#include "ui/ThemeStore.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr int kBackdropHeight = 170;
constexpr int kSeasonalCount = 18;
constexpr int kContentFadeMs = 180;

// The aurora wash and the seasonal layer at the top of the popover, faded out toward the bottom:
// opaque, 60 % at the middle, clear at the bottom. From its first step on it is opaque to the
// window's painting over a kept picture of the popover's frame and background beneath it, so a
// step of the wash (five a second while the popover is open) composes its own region alone: that
// picture, the moved wash faded row by row, and the column kept as a picture over it (the popover's
// frame and background are not painted again, and no layer renders its children through the
// widget machinery). The popover's first paint after it shows draws it over its parents as they
// paint (the kept picture would cost the first pixels a render of them). The wash and the seasonal
// layer stay its children for their clocks and frames, drawn here into one picture.
class WashBackdrop final : public QWidget {
public:
    WashBackdrop(UserDefaults& defaults, QWidget* parent)
        : QWidget(parent), wash_(new AuroraWash(1.0, this)),
          seasonal_(new SeasonalAtmosphere(kSeasonalCount, defaults, this)) {
        setObjectName(QStringLiteral("backdrop"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        wash_->setDrawnByHost(true);
        seasonal_->setDrawnByHost(true);
    }

    AuroraWash* wash() const { return wash_; }

    // Before a step: from now on opaque over the kept picture of what lies beneath.
    void keepBeneath() {
        if (!beneath_) beneath_.emplace(this);
    }

    // The fade's strength at `y` of `height` rows, 0 to 256.
    static quint32 strength(int y, int height) {
        const double t = height > 1 ? (y + 0.5) / height : 0;
        const double alpha = t < 0.5 ? 1 - 0.8 * t : 1.2 * (1 - t);
        return quint32(std::lround(std::clamp(alpha, 0.0, 1.0) * 256));
    }

    // Scales `count` premultiplied pixels at `row` by a / 256 (a < 256), channel by channel: a plain
    // loop over bytes, which the compiler turns into vector multiplies. The wash is faded anew at
    // every one of its steps, five a second while the popover is open.
    static void scaleRow(uchar* __restrict row, int count, quint32 a) {
        const int bytes = 4 * count;
        const auto factor = quint16(a);
        for (int i = 0; i < bytes; ++i) row[i] = uchar((quint16(row[i]) * factor) >> 8);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        wash_->setGeometry(rect());
        seasonal_->setGeometry(rect());
    }

    // A hidden backdrop keeps no picture.
    void hideEvent(QHideEvent* event) override {
        layer_ = QImage();
        beneath_.reset();
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        QWidget::hideEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (beneath_) beneath_->draw(painter);
        const qreal dpr = std::max<qreal>(0.25, std::abs(painter.deviceTransform().m11()));
        const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
        if (pixels.isEmpty()) return;
        if (layer_.size() != pixels || layer_.devicePixelRatio() != dpr) {
            layer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            layer_.setDevicePixelRatio(dpr);
        }
        layer_.fill(Qt::transparent);
        {
            QPainter layer(&layer_);
            wash_->paintWash(layer);
            seasonal_->paintScene(layer);
        }
        for (int y = 0; y < pixels.height(); ++y) {
            const quint32 a = strength(y, pixels.height());
            if (a >= 256) continue;
            scaleRow(layer_.scanLine(y), pixels.width(), a);
        }
        drawPictureInBands(painter, QPointF(0, 0), layer_);
    }

private:
    std::optional<KeptBackdrop> beneath_;
    AuroraWash* wash_;
    SeasonalAtmosphere* seasonal_;
    QImage layer_; // the wash and the seasonal layer, faded
};

// The wash drifts under the column in 0.2 s steps: the column keeps its picture, so a step blends
// that picture over the moved wash instead of painting every row of the column again.
void layOverBackdrop(QWidget& content, WashBackdrop& backdrop) {
    auto* layer = new LayerCache(content);
    if (AuroraWash* wash = backdrop.wash())
        wash->setStepHandler([layer = QPointer<LayerCache>(layer), wash, &backdrop] {
            backdrop.keepBeneath();
            if (layer)
                layer->repaintBeneath(*wash);
            else
                wash->update();
        });
}

// A slot of the signed-in column: `content` with margins, as tall as it asks to be.
QWidget* paddedSlot(QWidget* content, const QMargins& margins, QWidget* parent) {
    auto* slot = new QWidget(parent);
    auto* layout = new QHBoxLayout(slot);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    layout->addWidget(content);
    slot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return slot;
}

// A vertical scroller that sizes its content itself: as wide as its viewport and as tall as the
// content's rows need at that width (wrapped lines included), at least the viewport's height.
// It measures again whenever the viewport's width changes (its scroll bar came or went) or the
// content's size hint changes, so a row is never left a line short.
class ColumnScroller final : public QScrollArea {
public:
    ColumnScroller() {
        setWidgetResizable(false);
        viewport()->installEventFilter(this);
    }

    void setColumn(QWidget* column) {
        setWidget(column);
        column->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A new viewport width is followed at once, so no frame shows the column at the old one.
        // The column's requests come to it, and a change of its hint to the viewport, which has
        // no layout of its own; a column that grows has grown already (FittingColumnLayout), so
        // these mostly take back what a column that shrank no longer needs.
        if ((watched == viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) ||
            (watched == widget() && event->type() == QEvent::LayoutRequest))
            fit();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    void fit() {
        QWidget* column = widget();
        if (!column) return;
        const int width = viewport()->width();
        const int height = column->hasHeightForWidth() ? column->heightForWidth(width) : column->sizeHint().height();
        const QSize size(width, std::max(height, viewport()->height()));
        if (column->size() != size) column->resize(size);
    }
};

// A tab's content in a vertical scroller as wide as the popover: `body` takes the height its rows
// ask for at that width (wrapped lines included) and scrolls when that is more than the tab has;
// it never scrolls sideways. Transparent, so the popover's background shows through.
QScrollArea* tabScroller(const QString& name, QWidget* body, const QMargins& margins) {
    auto* scroller = new ColumnScroller;
    // Tab goes to the controls inside (each scrolled into view as it takes the focus), not to the area.
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setObjectName(name);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    inner->setObjectName(name + QStringLiteral("Body"));
    auto* stack = new FittingColumnLayout(inner);
    stack->setContentsMargins(margins);
    stack->setSpacing(0);
    stack->addWidget(body);
    stack->addStretch(1);
    scroller->setColumn(inner);
    clearBackground(*scroller);
    return scroller;
}

} // namespace

MenuBarView::MenuBarView(MenuBarContext& context, int contentHeight, QWidget* parent)
    : QWidget(parent), context_(context), state_(new MenuBarState(context.services.defaults, this)),
      contentHeight_(contentHeight), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("MenuBarView"));
    // The popover is 372 wide whatever it shows: long texts elide or wrap inside that width, and
    // the column never asks its window for more.
    setFixedWidth(kWidth);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    backdrop_ = new WashBackdrop(context_.services.defaults, this);
    backdrop_->lower();

    MenuBarServices& s = context_.services;
    MenuBarActions& a = context_.actions;
    lastTab_ = s.workspace.tab();
    lastSetupRequested_ = call(a.captureSetupRequested);
    lastSetupTick_ = call(a.captureSetupTick);
    connect(&s.auth, &AuthService::changed, this, &MenuBarView::refreshGate);
    connect(&s.workspace, &WorkspaceCompanion::changed, this, &MenuBarView::workspaceChanged);
    connect(state_, &MenuBarState::changed, this, [this] { refreshContent(); });
    connect(&s.oruCall, &OruCallMonitor::changed, this, &MenuBarView::refreshCallCapsule);
    connect(&s.theme, &ThemeStore::changed, this, qOverload<>(&QWidget::update));
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
    for (QObject* source : {a.stateSource, a.routingSource})
        if (source) connect(source, SIGNAL(changed()), this, SLOT(appStateChanged()));

    // Ctrl+1…Ctrl+4 choose the tab at that place; Ctrl+K opens the search.
    for (int n = 0; n < 4; ++n) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + n)), this);
        connect(shortcut, &QShortcut::activated, this, [this, n] {
            if (!signedIn_) return;
            const QStringList ids = MenuBarRules::tabIds(context_.services.workspace.student());
            for (int i = 0; i < ids.size(); ++i)
                if (MenuBarRules::tabShortcutDigit(i) == n + 1) return selectTab(ids[i]);
        });
    }
    auto* search = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    connect(search, &QShortcut::activated, this, [this] {
        if (signedIn_) call(context_.actions.showCommandBar, true, false);
    });

    refreshGate();
}

MenuBarView::~MenuBarView() = default;

QScrollArea* MenuBarView::meetingsScroller() const { return scroller_; }

QString MenuBarView::tabTitle(const QString& tabId) {
    if (tabId == MenuBarRules::kOruTab) return L10n::string(QStringLiteral("Oru"));
    if (tabId == MenuBarRules::kMeetingsTab) return L10n::string(QStringLiteral("Today"));
    if (tabId == MenuBarRules::kTasksTab) return L10n::string(QStringLiteral("Tasks"));
    return L10n::string(QStringLiteral("Inbox"));
}

QString MenuBarView::countBadgeText(qint64 count) {
    if (count <= 0) return {};
    if (count < 100) return QString::number(count);
    return QStringLiteral("99+");
}

QSize MenuBarView::sizeHint() const {
    if (signedIn_) return {kWidth, contentHeight_};
    // Signed out the text wraps: as tall as it is at the width it has.
    const int width = isVisible() && this->width() > 0 ? this->width() : kWidth;
    if (layout_->hasHeightForWidth()) return {kWidth, layout_->totalHeightForWidth(width)};
    return {kWidth, layout_->sizeHint().height()};
}

// ---- The gate.

void MenuBarView::refreshGate() {
    const AuthState& auth = context_.services.auth.state();
    const bool signedIn = auth.isSignedIn() && auth.user().has_value();
    const QString userId = signedIn ? auth.user()->userId : QString();
    if (signedIn && signedIn_ && userId == userId_ && column_) return;
    const bool changed = signedIn != signedIn_ || !(column_ || signIn_);
    clearColumn();
    signedIn_ = signedIn;
    userId_ = userId;
    if (signedIn) {
        buildSignedIn(*auth.user());
        setFixedHeight(contentHeight_);
    } else {
        signIn_ = makeSignInContent(context_, auth.kind() == AuthState::Kind::SigningIn);
        signIn_->setParent(this);
        layOverBackdrop(*signIn_, static_cast<WashBackdrop&>(*backdrop_));
        layout_->addWidget(signIn_);
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    updateGeometry();
    if (changed) Q_EMIT gateChanged();
}

void MenuBarView::clearColumn() {
    for (QWidget* w : {signIn_.data(), column_.data()}) {
        if (!w) continue;
        layout_->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    signIn_ = nullptr;
    column_ = nullptr;
    header_ = nullptr;
    activityRow_ = nullptr;
    callCapsule_ = nullptr;
    tabBar_ = nullptr;
    commandRow_ = nullptr;
    footer_ = nullptr;
    contentSlot_ = nullptr;
    content_ = nullptr;
    modePicker_ = nullptr;
    scroller_ = nullptr;
    meetingsColumn_ = nullptr;
    contentKey_.clear();
}

void MenuBarView::buildSignedIn(const PemmoUser& user) {
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("signedInColumn"));
    column_ = column;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    header_ = paddedSlot(makeHeader(*this, user), QMargins(), column);
    header_->setObjectName(QStringLiteral("header"));
    stack->addWidget(header_);

    activityRow_ = new MenuBarActivityRow(context_, column);
    activityRow_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    stack->addWidget(activityRow_);

    auto* capsule = new OruCallCapsule(context_.services.oruCall, context_.services.clock);
    capsule->setOnDark(false);
    capsule->onOpen = [this] {
        const std::optional<OruLiveCall>& call = context_.services.oruCall.current();
        const std::optional<QString> conversation = call ? call->conversationId : std::nullopt;
        pemmo::call(context_.actions.closePopover);
        pemmo::call(context_.actions.openOruConversation, conversation);
    };
    callCapsule_ = paddedSlot(capsule, QMargins(14, 0, 14, 8), column);
    callCapsule_->setObjectName(QStringLiteral("callCapsule"));
    stack->addWidget(callCapsule_);

    tabBar_ = new MenuBarTabBar(context_, [this](const QString& id) { selectTab(id); });
    stack->addWidget(paddedSlot(tabBar_, QMargins(14, 0, 14, 6), column));

    commandRow_ = new MenuBarCommandRow(context_, [this] { dismissShortcutNotice(); }, column);
    // The notice wraps: its height follows the width.
    QSizePolicy commandPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    commandPolicy.setHeightForWidth(true);
    commandRow_->setSizePolicy(commandPolicy);
    stack->addWidget(commandRow_);

    auto* slot = new QWidget(column);
    slot->setObjectName(QStringLiteral("tabContent"));
    contentSlot_ = new QVBoxLayout(slot);
    contentSlot_->setContentsMargins(0, 0, 0, 0);
    contentSlot_->setSpacing(0);
    stack->addWidget(slot, 1);

    footer_ = new MenuBarFooter(context_, {[this] { startQuickRecording(); }, [this] { startTour(); }}, column);
    footer_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    stack->addWidget(footer_);

    layOverBackdrop(*column, static_cast<WashBackdrop&>(*backdrop_));
    layout_->addWidget(column);
    refreshCallCapsule();
    applySelectInboxRule();
    refreshContent(true);
}

void MenuBarView::refreshCallCapsule() {
    if (callCapsule_) callCapsule_->setVisible(context_.services.oruCall.current().has_value());
}

// ---- The tab area.

void MenuBarView::workspaceChanged() {
    const QString tab = context_.services.workspace.tab();
    if (tab != lastTab_) {
        lastTab_ = tab;
        applySelectInboxRule();
    }
    refreshContent();
}

void MenuBarView::applySelectInboxRule() {
    WorkspaceCompanion& workspace = context_.services.workspace;
    if (MenuBarRules::selectsInboxPane(workspace.tab(), workspace.pane())) workspace.setPane(MenuBarRules::kInboxPane);
}

void MenuBarView::refreshContent(bool force) {
    if (!signedIn_ || !contentSlot_) return;
    WorkspaceCompanion& workspace = context_.services.workspace;
    const QString inboxMode = state_->inboxMode();
    const QString key = MenuBarRules::contentKey(workspace.tab(), workspace.pane(), inboxMode) +
                        (workspace.student() ? QStringLiteral("|student") : QString());
    if (!force && key == contentKey_) return;
    contentKey_ = key;
    const MenuBarRules::TabContentChoice choice =
        MenuBarRules::tabContent(workspace.pane(), workspace.tab(), inboxMode, workspace.student());
    if (!force && content_ && choice == contentChoice_) return;
    contentChoice_ = choice;

    if (choice.modePicker && !modePicker_) {
        modePicker_ = makeInboxPicker();
        contentSlot_->insertWidget(0, modePicker_);
    } else if (!choice.modePicker && modePicker_) {
        contentSlot_->removeWidget(modePicker_);
        modePicker_->hide();
        modePicker_->deleteLater();
        modePicker_ = nullptr;
    }
    if (modePicker_)
        if (auto* picker = modePicker_->findChild<PemmoSegmentedBase*>()) picker->refresh();
    if (content_) {
        contentSlot_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    scroller_ = nullptr;
    meetingsColumn_ = nullptr;
    content_ = makeContent(choice);
    contentSlot_->addWidget(content_, 1);
    animateContent(content_);
}

QWidget* MenuBarView::makeContent(const MenuBarRules::TabContentChoice& choice) {
    using Content = MenuBarRules::TabContent;
    MenuBarServices& s = context_.services;
    MenuBarActions& a = context_.actions;
    switch (choice.content) {
    case Content::CompanionPane: {
        CompanionPane::Callbacks callbacks;
        callbacks.openRecord = [&a](const CompanionRow& row) { call(a.openRecord, row); };
        callbacks.openURL = [&a](const QUrl& url) { call(a.openDeepLink, url); };
        callbacks.onCall = [&a](const QString& number, const std::optional<QString>& name, const QVariantMap& context) {
            call(a.openPhone, number, name, context);
        };
        callbacks.onNewTask = [&a](const CompanionRow& row) { call(a.createFollowUpTask, row); };
        auto* pane = new CompanionPane(s.workspace, std::move(callbacks), choice.showsBack, s.clock);
        pane->setObjectName(QStringLiteral("companionPane"));
        return pane;
    }
    case Content::WorkQueue: {
        auto* queue = new WorkQueueView(
            s.glance, [&a](const QString& path) { call(a.openWorkspacePath, path); },
            [&a](const QString& number, const std::optional<QString>& name) {
                call(a.openPhone, number, name, MenuBarActions::Context{});
            });
        queue->setObjectName(QStringLiteral("workQueue"));
        // The queue is a plain column: in the tab's fixed height its rows would be squeezed to
        // nothing, so it scrolls, with the mode picker's side margins.
        return tabScroller(QStringLiteral("workScroller"), queue, QMargins(14, 4, 14, 14));
    }
    case Content::Pulse: {
        WorkspaceCompanion* workspace = &s.workspace;
        auto* pulse = new PulseNativeWorkspace(
            s.pulse, [&a](const QString& id) { call(a.openPulseWork, id); }, [&a](const QString& text) { call(a.askOru, text); },
            [&a](const QUrl& url) { call(a.openDeepLink, url); },
            [workspace](const QString& link) { return workspace->appURL(link); });
        pulse->setObjectName(QStringLiteral("pulse"));
        return pulse;
    }
    case Content::Tasks: {
        std::optional<TaskMeetingContext> meeting;
        std::optional<CalendarEvent> event = s.recorder.event();
        if (!event) event = s.calendar.nextEvent({}, s.clock.now());
        if (event) meeting = TaskMeetingContext{event->eventId, event->title};
        const PemmoUser user = s.auth.state().user().value_or(PemmoUser{});
        auto* tasks = new TasksView(
            s.tasks, user, meeting,
            [&a](const QString& id) { call(a.openPage, QStringLiteral("/tasks"), MenuBarActions::Context{{QStringLiteral("task_id"), id}}); },
            [&a](const QString& eventId) { call(a.openMeeting, eventId, false); }, &s.auth.api(), s.clock);
        tasks->setObjectName(QStringLiteral("tasks"));
        return tasks;
    }
    case Content::InboxPlaceholder: {
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("inboxPlaceholder"));
        auto* stack = new QVBoxLayout(holder);
        stack->setContentsMargins(14, 14, 14, 14);
        stack->setSpacing(0);
        WorkspaceCompanion* workspace = &s.workspace;
        stack->addWidget(new EmptyStateCard(QStringLiteral("tray"), L10n::string(QStringLiteral("Inbox")), std::nullopt,
                                            L10n::string(QStringLiteral("Show inbox")),
                                            [workspace] { workspace->setPane(MenuBarRules::kInboxPane); }));
        stack->addStretch(1);
        return holder;
    }
    case Content::Meetings:
        break;
    }
    const PemmoUser user = s.auth.state().user().value_or(PemmoUser{});
    meetingsColumn_ = makeMeetingsColumn(*this, user);
    QScrollArea* scroller = tabScroller(QStringLiteral("meetingsScroller"), meetingsColumn_, QMargins(14, 6, 14, 14));
    scroller_ = scroller;
    return scroller;
}

QWidget* MenuBarView::makeInboxPicker() {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("inboxModePicker"));
    holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(14, 0, 14, 4);
    MenuBarState* state = state_;
    GlanceService* glance = &context_.services.glance;
    auto workLabel = std::make_shared<QPointer<QLabel>>();
    auto* picker = new PemmoSegmented<QString>(
        {MenuBarRules::kWorkMode, MenuBarRules::kUpdatesMode},
        Binding<QString>{[state] { return state->inboxMode(); }, [state](const QString& mode) { state->setInboxMode(mode); }},
        false, {}, [glance, workLabel](const QString& option, bool) -> QWidget* {
            const bool work = option == MenuBarRules::kWorkMode;
            auto* label = new QLabel(work ? MenuBarRules::inboxWorkLabel(glance->signalCount(), glance->stepsDue())
                                          : L10n::string(QStringLiteral("Notifications")));
            label->setTextFormat(Qt::PlainText);
            label->setFont(readingFont(label, 12, FontWeight::Medium));
            label->setObjectName(option);
            if (work) *workLabel = label;
            return label;
        });
    connect(glance, &GlanceService::changed, holder, [glance, workLabel] {
        if (QLabel* label = workLabel->data()) label->setText(MenuBarRules::inboxWorkLabel(glance->signalCount(), glance->stepsDue()));
    });
    row->addWidget(picker);
    return holder;
}

void MenuBarView::animateContent(QWidget* content) {
    if (ViewEnvironment::of(this).reduceMotion() || !isVisible()) return;
    auto* effect = new QGraphicsOpacityEffect(content);
    effect->setOpacity(0);
    content->setGraphicsEffect(effect);
    auto* fade = new QVariantAnimation(effect);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(kContentFadeMs);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& v) { effect->setOpacity(v.toDouble()); });
    QPointer<QWidget> target(content);
    connect(fade, &QVariantAnimation::finished, this, [target] {
        if (target) target->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Operations.

void MenuBarView::selectTab(const QString& id) {
    const MenuBarRules::TabSelection selection = MenuBarRules::selectTab(id);
    MenuBarServices& s = context_.services;
    s.workspace.setTab(selection.tab);
    s.workspace.setPane(selection.pane);
    if (selection.showsDecisions) {
        s.pulse.closeWork();
        s.pulse.setShowsUpdates(false);
        s.pulse.setNativeFilter(QStringLiteral("needs_you"));
    }
}

void MenuBarView::startQuickRecording() {
    call(context_.actions.listenToEvent, std::optional<CalendarEvent>());
    MenuBarHeader::followCaptureSetup(context_);
}

void MenuBarView::startTour() {
    context_.services.workspace.setTab(MenuBarRules::kMeetingsTab);
    context_.services.workspace.setPane(std::nullopt);
    // The tour lives in the Meetings column, which the switch above has put on screen.
    startMeetingsTour(meetingsColumn_);
}

void MenuBarView::dismissShortcutNotice() { context_.services.shortcut.dismissMovedNotice(); }

void MenuBarView::appStateChanged() {
    MenuBarActions& a = context_.actions;
    const bool requested = call(a.captureSetupRequested);
    const int tick = call(a.captureSetupTick);
    const bool newlyRequested = requested && !lastSetupRequested_;
    const bool ticked = tick != lastSetupTick_;
    lastSetupRequested_ = requested;
    lastSetupTick_ = tick;
    if (newlyRequested) {
        context_.services.workspace.setTab(MenuBarRules::kMeetingsTab);
        context_.services.workspace.setPane(std::nullopt);
    }
    if (ticked) MenuBarHeader::followCaptureSetup(context_);
    if (newlyRequested || ticked) {
        scrollToSetup();
        // The card may be laid out only in the next turn of the event loop.
        QTimer::singleShot(0, this, &MenuBarView::scrollToSetup);
    }
}

void MenuBarView::scrollToSetup() {
    if (!scroller_ || !meetingsColumn_) return;
    QWidget* setup = meetingsColumn_->findChild<QWidget*>(QStringLiteral("setup"));
    if (!setup || !setup->isVisibleTo(scroller_->widget())) return;
    if (QLayout* layout = scroller_->widget()->layout()) layout->activate();
    scroller_->verticalScrollBar()->setValue(setup->mapTo(scroller_->widget(), QPoint(0, 0)).y());
}

// ---- Frame.

void MenuBarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (signedIn_) applySelectInboxRule();
    if (context_.services.permissions.screenRecording() == Permissions::Status::Granted)
        context_.services.defaults.remove(QString::fromLatin1(MenuBarState::kScreenAskedKey));
}

void MenuBarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBackdrop();
}

void MenuBarView::hideEvent(QHideEvent* event) {
    background_.clear();
    QWidget::hideEvent(event);
}

void MenuBarView::placeBackdrop() {
    backdrop_->setGeometry(0, 0, width(), kBackdropHeight);
    backdrop_->lower();
}

void MenuBarView::paintEvent(QPaintEvent*) {
    // Kept as a picture: it is drawn again only around what changes in the column (the wash's
    // steps lay a picture of it under the wash).
    QPainter p(this);
    const QColor fill = popoverBackground(ThemePalette::current().primaryHex, ViewEnvironment::of(this).isDark());
    background_.draw(p, size(), fill.rgba(), [&](QPainter& picture) {
        picture.setRenderHint(QPainter::Antialiasing);
        picture.setPen(Qt::NoPen);
        picture.setBrush(fill);
        picture.drawRoundedRect(QRectF(rect()), 11, 11);
    });
}

} // namespace pemmo
