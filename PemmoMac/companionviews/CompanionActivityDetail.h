#pragma once
// The small card that describes the current companion activity and offers its actions: open it,
// join an upcoming meeting, end a focus session, hide the panel, and the panel's own options
// (placement, upcoming meetings, appearance). The meeting panel shows it for every activity but a
// meeting. It keeps no state of its own: each control calls one action or writes one preference.
// Text sizes follow the panel size; ink opacities follow Increase Contrast.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "companion/CompanionActivity.h"
#include "meetings/CaptureMethod.h"
#include "panelmodel/HUDPrefs.h"
#include "ui/AppearancePicker.h"
#include "ui/Binding.h"

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace pemmo {

class AccentButton;
class PemmoButton;

// Which buttons the card shows for an activity, and what they run.
struct ActivityDetailButtons {
    enum class Target { open, join, endFocus };
    QString primaryTitle;
    QString primarySymbol;
    Target primary = Target::open;
    std::optional<QString> secondaryTitle;
    Target secondary = Target::open;
};
ActivityDetailButtons activityDetailButtons(const CompanionActivity& activity, bool canJoin, CaptureMethod storedMethod);

// Point sizes (before the reading size) of the title, the status and the footer row.
struct ActivityDetailSizes {
    int title;
    int status;
    int footer;
    bool operator==(const ActivityDetailSizes&) const = default;
};
ActivityDetailSizes activityDetailSizes(HUDPrefs::Size size);

class CompanionActivityDetail final : public QWidget {
    Q_OBJECT

public:
    using Action = std::function<void()>;
    struct Actions {
        Action onOpen;
        Action onEndFocus;
        Action onHide;
        Action onJoin; // only for an upcoming meeting; absent hides the join button
    };

    CompanionActivityDetail(CompanionActivity activity, Actions actions, HUDPrefs& prefs, CaptureMethod storedMethod,
                            Binding<AppearanceChoice> appearance, QWidget* parent = nullptr);

    const CompanionActivity& activity() const { return activity_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* statusLabel() const { return status_; }
    AccentButton* primaryButton() const { return primary_; }
    PemmoButton* secondaryButton() const { return secondary_; }
    PemmoButton* hideButton() const { return hide_; }
    QToolButton* optionsButton() const { return options_; }
    QMenu* optionsMenu() const { return menu_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyStyle();
    void buildMenu();
    // The menu's checks, read from the preferences each time it opens.
    void syncMenu();
    Action actionFor(ActivityDetailButtons::Target target) const;

    CompanionActivity activity_;
    Actions actions_;
    QPointer<HUDPrefs> prefs_;
    Binding<AppearanceChoice> appearance_;
    QLabel* title_ = nullptr;
    QLabel* status_ = nullptr;
    AccentButton* primary_ = nullptr;
    PemmoButton* secondary_ = nullptr;
    QWidget* divider_ = nullptr;
    QToolButton* options_ = nullptr;
    QMenu* menu_ = nullptr;
    QList<QAction*> placementActions_;
    QAction* upcomingAction_ = nullptr;
    PemmoButton* hide_ = nullptr;
    QLabel* hideLabel_ = nullptr;
};

} // namespace pemmo
