#pragma once
// The meeting panel's preferences: where it sits, what the collapsed panel shows, how much detail
// it shows, its size, its opacity (also remembered per meeting service), whether it stays out of
// screen sharing, stays expanded or hides private details. One shared object; each preference is
// written to user defaults the moment it is set, and changed() tells every reader.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>

#include "records/MeetingLink.h"

namespace pemmo {

class UserDefaults;

class HUDPrefs final : public QObject {
    Q_OBJECT

public:
    // Each enum's raw value is its identifier; the declaration order is the order pickers list.
    enum class Placement { automatic, floating };
    enum class GlanceMode { captions, coaching };
    enum class Detail { focused, detailed };
    enum class Size { compact, regular, large };

    static constexpr auto kPlacementKey = "pemmo.companion.placement";
    static constexpr auto kGlanceKey = "pemmo.hud.glance";
    static constexpr auto kDetailKey = "pemmo.hud.detail";
    static constexpr auto kUpcomingKey = "pemmo.companion.upcoming";
    static constexpr auto kPinnedKey = "pemmo.companion.pinned";
    static constexpr auto kPrivateKey = "pemmo.hud.private";
    static constexpr auto kImportantKey = "pemmo.hud.important";
    static constexpr auto kHideFromShareKey = "pemmo.hud.hideFromShare";
    static constexpr auto kOpacityKey = "pemmo.hud.opacity";
    static constexpr auto kOpacityByPlatformKey = "pemmo.hud.opacity.byPlatform";
    static constexpr auto kSizeKey = "pemmo.hud.size";

    static constexpr double kMinOpacity = 0.2;
    static constexpr double kMaxOpacity = 1.0;

    // Reads every key; nothing is written while loading. No meeting platform is active.
    explicit HUDPrefs(UserDefaults& defaults, QObject* parent = nullptr);
    // The one instance of the application, on the standard user defaults.
    static HUDPrefs& shared();

    Placement placement() const { return placement_; }
    GlanceMode glanceMode() const { return glanceMode_; }
    Detail detail() const { return detail_; }
    bool showUpcoming() const { return showUpcoming_; }
    bool pinned() const { return pinned_; }
    bool privateMode() const { return privateMode_; }
    bool autoExpandImportant() const { return autoExpandImportant_; }
    bool hideFromScreenShare() const { return hideFromScreenShare_; }
    double opacity() const { return opacity_; }
    Size size() const { return size_; }
    // The opacity last chosen while a meeting of each platform was active, by raw platform name.
    const QHash<QString, double>& opacityByPlatform() const { return opacityByPlatform_; }
    // The raw name of the platform of the meeting being captured, when there is one.
    const std::optional<QString>& activePlatform() const { return activePlatform_; }

    // Every assignment announces the change and then stores it, the value already held included.
    // The opacity is stored as given (the panel's slider keeps it within range); with a meeting
    // platform active it is also remembered for that platform.
    void setPlacement(Placement value);
    void setGlanceMode(GlanceMode value);
    void setDetail(Detail value);
    void setShowUpcoming(bool value);
    void setPinned(bool value);
    void setPrivateMode(bool value);
    void setAutoExpandImportant(bool value);
    void setHideFromScreenShare(bool value);
    void setOpacity(double value);
    void setSize(Size value);

    // The meeting now being captured (none when the recording is idle). Switching to a platform
    // with a remembered opacity brings that opacity back.
    void setActivePlatform(std::optional<MeetingLink::Platform> platform);

    static QString rawValue(Placement value);
    static QString rawValue(GlanceMode value);
    static QString rawValue(Detail value);
    static QString rawValue(Size value);
    // Exactly "floating" / "coaching" / "detailed" / "compact" or "large"; anything else (another
    // letter case included) is the default case.
    static Placement placementFrom(const QString& raw);
    static GlanceMode glanceModeFrom(const QString& raw);
    static Detail detailFrom(const QString& raw);
    static Size sizeFrom(const QString& raw);
    // Every case, in declaration order.
    static const QList<Placement>& allPlacements();
    static const QList<GlanceMode>& allGlanceModes();
    static const QList<Detail>& allDetails();
    static const QList<Size>& allSizes();
    // The localized label a picker shows.
    static QString label(Placement value);
    static QString label(GlanceMode value);
    static QString label(Detail value);
    // A stored or remembered opacity made usable: not finite gives 1, otherwise limited to 0.2...1.
    static double clampOpacity(double value);

Q_SIGNALS:
    void changed();

private:
    // Sets a preference, announces it, then stores it.
    template <typename T>
    void assign(T& field, T value, const char* key, const QVariant& stored);
    void storeOpacity();

    UserDefaults& defaults_;
    Placement placement_ = Placement::automatic;
    GlanceMode glanceMode_ = GlanceMode::captions;
    Detail detail_ = Detail::focused;
    bool showUpcoming_ = true;
    bool pinned_ = false;
    bool privateMode_ = false;
    bool autoExpandImportant_ = false;
    bool hideFromScreenShare_ = true;
    double opacity_ = 1.0;
    QHash<QString, double> opacityByPlatform_;
    std::optional<QString> activePlatform_;
    Size size_ = Size::regular;
};

} // namespace pemmo
