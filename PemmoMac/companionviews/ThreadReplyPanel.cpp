#include "companionviews/ThreadReplyPanel.h"
#include "ui/InkText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "companion/WorkspaceCompanion.h"
#include "companionviews/CompanionSectionParts.h"
#include "foundation/L10n.h"
#include "platform/Async.h"
#include "ui/AccentButton.h"
#include "ui/ComposerField.h"
#include "ui/IconButton.h"
#include "ui/PemmoButton.h"
#include "ui/Theme.h"

namespace pemmo {

namespace {

ThreadReplyPanel::Message panelMessage(const JSONValue& value) {
    return {value["sender"].stringValue().value_or(QString()), value["content"].stringValue().value_or(QString())};
}

void clearPanelLayout(QLayout* layout) {
    inktext::detachLayout(layout);
}

} // namespace

ThreadReplyPanel::Shown ThreadReplyPanel::shownThread(const JSONValue& thread) {
    Shown shown;
    if (!thread.isObject()) return shown;
    const JSONValue root = thread["root"];
    if (!root.isObject() || !root["content"].stringValue()) return shown;
    shown.root = panelMessage(root);
    if (const JSONValue::Array* messages = thread["messages"].asArray()) {
        const size_t from = messages->size() > 3 ? messages->size() - 3 : 0;
        for (size_t i = from; i < messages->size(); ++i) shown.replies.push_back(panelMessage((*messages)[i]));
    }
    return shown;
}

bool ThreadReplyPanel::canSend(const QString& text) {
    return !text.trimmed().isEmpty();
}

ThreadReplyPanel::ThreadReplyPanel(WorkspaceCompanion& service, std::function<void(const QUrl&)> openURL, QWidget* parent)
    : QWidget(parent), service_(service), openURL_(std::move(openURL)) {
    setObjectName(QStringLiteral("replyComposer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->addWidget(new SectionText(L10n::string(QStringLiteral("Reply in thread")), 13, FontWeight::Semibold,
                                      Color::labelPrimary(), this));
    header->addStretch(1);
    close_ = new IconButton(QStringLiteral("xmark"), mutedInk(this), std::nullopt, 28, L10n::string(QStringLiteral("Close")),
                            [this] { service_.clearReply(); }, this);
    close_->setObjectName(QStringLiteral("replyClose"));
    header->addWidget(close_);
    layout->addLayout(header);

    // The status line follows the companion itself.
    status_ = makeCompanionStatus(service_, {QStringLiteral("reply-load"), QStringLiteral("reply-send")}, this);
    layout->addWidget(status_);

    thread_ = new QWidget(this);
    thread_->setObjectName(QStringLiteral("replyThread"));
    auto* threadLayout = new QVBoxLayout(thread_);
    threadLayout->setContentsMargins(0, 0, 0, 0);
    threadLayout->setSpacing(8);
    messages_ = new QWidget(thread_);
    auto* messagesLayout = new QVBoxLayout(messages_);
    messagesLayout->setContentsMargins(0, 0, 0, 0);
    messagesLayout->setSpacing(8);
    threadLayout->addWidget(messages_);
    field_ = new ComposerField(L10n::string(QStringLiteral("Write a reply…")), {2, 6}, 12, FontWeight::Regular,
                               ComposerField::Chrome::native, QString(), thread_);
    field_->setObjectName(QStringLiteral("replyField"));
    field_->onSubmit = [this] { submit(); };
    connect(field_, &ComposerField::textChanged, this, [this](const QString& text) {
        if (text != service_.replyText()) service_.setReplyText(text);
        send_->setEnabled(canSend(text));
    });
    threadLayout->addWidget(field_);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    openThread_ = new PemmoButton(
        [this] {
            if (!service_.replyNotification()) return;
            if (const std::optional<QUrl> url = service_.notificationURL(*service_.replyNotification()); url && openURL_)
                openURL_(*url);
        },
        new SectionText(L10n::string(QStringLiteral("Open full thread")), 12, FontWeight::Medium, Color::themeAccent()), thread_);
    openThread_->setObjectName(QStringLiteral("openFullThread"));
    actions->addWidget(openThread_);
    actions->addStretch(1);
    send_ = new AccentButton(L10n::string(QStringLiteral("Send reply")), QStringLiteral("arrow.up"), false, true, false,
                             false, [this] { submit(); }, thread_);
    send_->setObjectName(QStringLiteral("sendReply"));
    actions->addWidget(send_);
    threadLayout->addLayout(actions);
    layout->addWidget(thread_);

    connect(&service_, &WorkspaceCompanion::changed, this, &ThreadReplyPanel::refresh);
    refresh();
}

void ThreadReplyPanel::submit() {
    if (!canSend(service_.replyText()) || service_.busy().contains(QStringLiteral("reply-send"))) return;
    spawn(&service_, service_.sendReply(), "reply send");
}

void ThreadReplyPanel::refresh() {
    const Shown shown = shownThread(service_.replyThread());
    thread_->setVisible(shown.root.has_value());
    QString key;
    if (shown.root) {
        key = shown.root->sender + u'\x1f' + shown.root->content;
        for (const Message& m : shown.replies) key += u'\x1e' + m.sender + u'\x1f' + m.content;
    }
    if (key != shownKey_) {
        shownKey_ = key;
        clearPanelLayout(messages_->layout());
        if (shown.root) {
            const auto add = [this](const Message& m, int lines, const char* name) {
                auto* box = new QWidget(messages_);
                box->setObjectName(QString::fromLatin1(name));
                auto* column = new QVBoxLayout(box);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(3);
                column->addWidget(new SectionText(m.sender, 11, FontWeight::Semibold, Color::labelSecondary(), box));
                auto* content = new SectionText(m.content, 12, FontWeight::Regular, Color::labelPrimary(), box);
                content->setWordWrap(true);
                content->setMaximumHeight(content->fontMetrics().lineSpacing() * lines + 2);
                if (lines > 3) content->setTextInteractionFlags(Qt::TextSelectableByMouse);
                column->addWidget(content);
                messages_->layout()->addWidget(box);
            };
            add(*shown.root, 6, "replyRoot");
            for (const Message& m : shown.replies) add(m, 3, "replyMessage");
        }
        // Sized now, not at the next pass of the event loop, so a picture taken at once shows it.
        messages_->layout()->activate();
    }
    if (field_->text() != service_.replyText()) field_->setText(service_.replyText());
    const bool sending = service_.busy().contains(QStringLiteral("reply-send"));
    send_->setLoading(sending);
    send_->setEnabled(canSend(service_.replyText()));
    if (!shown.root) focusedOnce_ = false;
    if (shown.root && !focusedOnce_) {
        // The caret lands in the field as soon as the thread has loaded.
        focusedOnce_ = true;
        QTimer::singleShot(0, field_, [field = field_] { field->setFocused(true); });
    }
}

void ThreadReplyPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor primary = Color::fromHex(ThemePalette::current().primaryHex);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    QColor fill = primary;
    fill.setAlphaF(0.07);
    painter.fillPath(shape, fill);
    QColor border = primary;
    border.setAlphaF(0.22);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
}

} // namespace pemmo
