#include "assistant/views/OruPersonaMenuItems.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

#include "assistant/OruPersona.h"
#include "ui/PlainToolTip.h"
#include "assistant/OruThread.h"
#include "foundation/L10n.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace {

QIcon personaMenuIcon(const QString& symbol, const QMenu* menu) {
    const QColor ink = Color::ink().resolve(ViewEnvironment::of(menu));
    const qreal ratio = menu ? menu->devicePixelRatioF() : 1;
    return QIcon(QPixmap::fromImage(Symbols::image(symbol, 16, FontWeight::Regular, ink, ratio)));
}

} // namespace

OruPersonaMenuItems::OruPersonaMenuItems(QMenu* menu, OruThread* thread) : QObject(menu), menu_(menu), thread_(thread) {
    menu->setToolTipsVisible(true);
    if (thread) connect(thread, &OruThread::changed, this, [this] {
        // Only a change of the pinned mode moves the mark; other changes leave the items be.
        if (thread_ && shownMode_ == thread_->pinnedMode() && !items_.isEmpty()) return;
        fill();
    });
    fill();
}

QAction* OruPersonaMenuItems::checkedItem() const {
    for (QAction* item : items_)
        if (item->property("chosen").toBool()) return item;
    return nullptr;
}

void OruPersonaMenuItems::fill() {
    if (!menu_) return;
    for (QAction* item : items_) {
        menu_->removeAction(item);
        item->deleteLater();
    }
    items_.clear();
    if (section_) {
        menu_->removeAction(section_);
        section_->deleteLater();
    }
    section_ = menu_->addSection(L10n::string(QStringLiteral("Oru mode")));
    const std::optional<OruPersona> pinned = thread_ ? thread_->pinnedMode() : std::nullopt;
    shownMode_ = pinned;
    const QIcon check = personaMenuIcon(QStringLiteral("checkmark"), menu_);

    QAction* autoItem = menu_->addAction(literalText(L10n::string(QStringLiteral("Auto · Oru decides per question"))));
    autoItem->setProperty("chosen", !pinned);
    if (!pinned) autoItem->setIcon(check);
    connect(autoItem, &QAction::triggered, this, [this] {
        if (thread_) thread_->setPinnedMode(std::nullopt);
    });
    items_.append(autoItem);

    for (const OruPersona persona : OruPersona::specialists()) {
        const bool chosen = pinned == persona;
        QAction* item = menu_->addAction(literalText(persona.title()));
        item->setProperty("chosen", chosen);
        item->setIcon(chosen ? check : personaMenuIcon(persona.symbol(), menu_));
        setPlainToolTip(item, persona.summary());
        connect(item, &QAction::triggered, this, [this, persona] {
            if (thread_) thread_->setPinnedMode(persona);
        });
        items_.append(item);
    }
}

} // namespace pemmo
