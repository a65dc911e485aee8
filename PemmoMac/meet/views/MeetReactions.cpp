#include "meet/views/MeetReactions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

#include "meet/views/MeetCallView.h"
#include "meet/views/MeetStyle.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/LiteralText.h"

namespace pemmo {

using namespace meetui;

const QStringList& MeetCallView::reactionEmoji() {
    static const QStringList list{QStringLiteral(u"\U0001F44D"), QStringLiteral(u"\U0001F44F"),
                                  QStringLiteral(u"\u2764\uFE0F"), QStringLiteral(u"\U0001F602"),
                                  QStringLiteral(u"\U0001F62E"), QStringLiteral(u"\U0001F389"),
                                  QStringLiteral(u"\U0001F64C"), QStringLiteral(u"\U0001F44B")};
    return list;
}

bool MeetMoreMenu::opensInBrowser(const std::optional<QUrl>& url) {
    if (!url || !url->isValid() || url->host().isEmpty()) return false;
    const QString scheme = url->scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QStringList MeetCallView::moreItems(const MeetState& state, const std::optional<QUrl>& shareURL, bool compact) {
    QStringList items;
    if (compact) {
        items << (state.handRaised ? L10n::tr("Lower hand") : L10n::tr("Raise hand"));
        items << L10n::tr("React");
    }
    if (state.pinnedUserId) items << L10n::tr("Unpin");
    if (state.conversationId) items << L10n::tr("Open the conversation in Pemmo");
    if (MeetMoreMenu::opensInBrowser(shareURL)) items << L10n::tr("Open in the browser");
    return items;
}

void MeetMoreMenu::fill(QMenu& menu, const MeetState& state, const std::optional<QUrl>& shareURL, bool compact,
                        const Hooks& hooks) {
    const Send send = hooks.send;
    if (compact) {
        QObject::connect(menu.addAction(literalText(state.handRaised ? L10n::tr("Lower hand") : L10n::tr("Raise hand"))),
                         &QAction::triggered, &menu, [send] { send(QStringLiteral("hand"), {}); });
        QMenu* react = menu.addMenu(literalText(L10n::tr("React")));
        for (const QString& emoji : MeetCallView::reactionEmoji())
            QObject::connect(react->addAction(literalText(emoji)), &QAction::triggered, &menu,
                             [send, emoji] { send(QStringLiteral("reaction"), QVariantMap{{QStringLiteral("value"), emoji}}); });
        menu.addSeparator();
    }
    if (state.pinnedUserId) {
        // A JSON null, not an empty text: the stage reads null as "nobody".
        QObject::connect(menu.addAction(literalText(L10n::tr("Unpin"))), &QAction::triggered, &menu,
                         [send] { send(QStringLiteral("pin"), QVariantMap{{QStringLiteral("value"), QVariant::fromValue(nullptr)}}); });
        menu.addSeparator();
    }
    if (state.conversationId) {
        QObject::connect(menu.addAction(literalText(L10n::tr("Open the conversation in Pemmo"))), &QAction::triggered, &menu,
                         [openChat = hooks.openChat, id = *state.conversationId] {
                             if (openChat) openChat(id);
                         });
    }
    if (opensInBrowser(shareURL)) {
        QObject::connect(menu.addAction(literalText(L10n::tr("Open in the browser"))), &QAction::triggered, &menu,
                         [open = hooks.openURL, url = *shareURL] {
                             if (open) open(url);
                         });
    }
}

MeetReactionPicker::MeetReactionPicker(std::function<void(const QString&)> onPick, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reactionPicker"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    for (const QString& emoji : MeetCallView::reactionEmoji()) {
        QLabel* face = meetui::text(emoji, 22, FontWeight::Regular, Ink::primary);
        face->setAlignment(Qt::AlignCenter);
        auto* button = new PemmoButton([onPick, emoji] { onPick(emoji); }, face, this);
        button->setObjectName(QStringLiteral("reaction"));
        KitAccessibility::setName(button, emoji);
        button->setFixedSize(36, 36);
        row->addWidget(button, 0, Qt::AlignVCenter);
        buttons_ << button;
    }
    restyle(this);
}

} // namespace pemmo
