#pragma once
// The toolbar's reaction picker (eight emoji; a pick sends one "reaction" and closes it) and the
// More menu: in the compact layout the hand and a React submenu, then Unpin while somebody is
// pinned, the Meet's conversation in Pemmo while there is one, and the Meet's web link in the
// browser. The link opens only as http or https: the service's "url" is outside input, and any
// other scheme ("file:", a custom handler) could run or reveal something on this computer.
// Main thread.
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include "meet/MeetState.h"

class QMenu;

namespace pemmo {

class PemmoButton;

class MeetReactionPicker final : public QWidget {
    Q_OBJECT

public:
    explicit MeetReactionPicker(std::function<void(const QString& emoji)> onPick, QWidget* parent = nullptr);
    const QList<PemmoButton*>& buttons() const { return buttons_; }

private:
    QList<PemmoButton*> buttons_;
};

struct MeetMoreMenu {
    using Send = std::function<void(const QString& action, const QVariantMap& args)>;
    struct Hooks {
        Send send;
        std::function<void(const QString& conversationId)> openChat; // may be empty
        std::function<void(const QUrl&)> openURL;
    };
    // Whether the browser may be handed `url`.
    static bool opensInBrowser(const std::optional<QUrl>& url);
    static void fill(QMenu& menu, const MeetState& state, const std::optional<QUrl>& shareURL, bool compact,
                     const Hooks& hooks);
};

} // namespace pemmo
