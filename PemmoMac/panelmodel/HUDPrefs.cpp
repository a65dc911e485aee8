#include "panelmodel/HUDPrefs.h"

#include <QMetaType>
#include <QVariant>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

#include "foundation/L10n.h"
#include "platform/UserDefaults.h"

namespace pemmo {

namespace {

QString hudPrefsKey(const char* key) { return QString::fromLatin1(key); }

// A number in the store, whatever numeric type the settings backend kept it as.
std::optional<double> hudPrefsNumber(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

} // namespace

HUDPrefs::HUDPrefs(UserDefaults& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {
    placement_ = placementFrom(defaults_.string(hudPrefsKey(kPlacementKey)).value_or(QString()));
    glanceMode_ = glanceModeFrom(defaults_.string(hudPrefsKey(kGlanceKey)).value_or(QString()));
    detail_ = detailFrom(defaults_.string(hudPrefsKey(kDetailKey)).value_or(QString()));
    showUpcoming_ = defaults_.boolean(hudPrefsKey(kUpcomingKey)).value_or(true);
    pinned_ = defaults_.boolean(hudPrefsKey(kPinnedKey)).value_or(false);
    privateMode_ = defaults_.boolean(hudPrefsKey(kPrivateKey)).value_or(false);
    autoExpandImportant_ = defaults_.boolean(hudPrefsKey(kImportantKey)).value_or(false);
    hideFromScreenShare_ = defaults_.boolean(hudPrefsKey(kHideFromShareKey)).value_or(true);
    opacity_ = clampOpacity(defaults_.number(hudPrefsKey(kOpacityKey)).value_or(1.0));

    // The remembered opacities are taken whole or not at all; they are limited when used.
    const QVariant stored = defaults_.value(hudPrefsKey(kOpacityByPlatformKey));
    if (stored.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap map = stored.toMap();
        QHash<QString, double> loaded;
        bool allNumbers = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const std::optional<double> n = hudPrefsNumber(it.value());
            if (!n) {
                allNumbers = false;
                break;
            }
            loaded.insert(it.key(), *n);
        }
        if (allNumbers) opacityByPlatform_ = std::move(loaded);
    }
    size_ = sizeFrom(defaults_.string(hudPrefsKey(kSizeKey)).value_or(QString()));
}

HUDPrefs& HUDPrefs::shared() {
    static HUDPrefs* prefs = new HUDPrefs(UserDefaults::standard());
    return *prefs;
}

template <typename T>
void HUDPrefs::assign(T& field, T value, const char* key, const QVariant& stored) {
    field = value;
    Q_EMIT changed();
    defaults_.set(hudPrefsKey(key), stored);
}

void HUDPrefs::setPlacement(Placement value) { assign(placement_, value, kPlacementKey, rawValue(value)); }
void HUDPrefs::setGlanceMode(GlanceMode value) { assign(glanceMode_, value, kGlanceKey, rawValue(value)); }
void HUDPrefs::setDetail(Detail value) { assign(detail_, value, kDetailKey, rawValue(value)); }
void HUDPrefs::setShowUpcoming(bool value) { assign(showUpcoming_, value, kUpcomingKey, value); }
void HUDPrefs::setPinned(bool value) { assign(pinned_, value, kPinnedKey, value); }
void HUDPrefs::setPrivateMode(bool value) { assign(privateMode_, value, kPrivateKey, value); }
void HUDPrefs::setAutoExpandImportant(bool value) { assign(autoExpandImportant_, value, kImportantKey, value); }
void HUDPrefs::setHideFromScreenShare(bool value) { assign(hideFromScreenShare_, value, kHideFromShareKey, value); }
void HUDPrefs::setSize(Size value) { assign(size_, value, kSizeKey, rawValue(value)); }

void HUDPrefs::setOpacity(double value) {
    opacity_ = value;
    Q_EMIT changed();
    storeOpacity();
}

void HUDPrefs::storeOpacity() {
    defaults_.set(hudPrefsKey(kOpacityKey), opacity_);
    if (!activePlatform_) return;
    opacityByPlatform_.insert(*activePlatform_, opacity_);
    QVariantMap map;
    for (auto it = opacityByPlatform_.cbegin(); it != opacityByPlatform_.cend(); ++it) map.insert(it.key(), it.value());
    defaults_.set(hudPrefsKey(kOpacityByPlatformKey), map);
}

void HUDPrefs::setActivePlatform(std::optional<MeetingLink::Platform> platform) {
    if (!platform) {
        activePlatform_.reset();
        return;
    }
    const QString key = MeetingLink::rawValue(*platform);
    activePlatform_ = key;
    const auto remembered = opacityByPlatform_.constFind(key);
    if (remembered == opacityByPlatform_.cend()) return;
    // A remembered value within a hair of the current one is the same choice; leave it be.
    if (!(std::abs(*remembered - opacity_) > 0.001)) return;
    setOpacity(clampOpacity(*remembered));
}

double HUDPrefs::clampOpacity(double value) {
    if (!std::isfinite(value)) return 1.0;
    return std::clamp(value, kMinOpacity, kMaxOpacity);
}

QString HUDPrefs::rawValue(Placement value) {
    return value == Placement::floating ? QStringLiteral("floating") : QStringLiteral("automatic");
}

QString HUDPrefs::rawValue(GlanceMode value) {
    return value == GlanceMode::coaching ? QStringLiteral("coaching") : QStringLiteral("captions");
}

QString HUDPrefs::rawValue(Detail value) {
    return value == Detail::detailed ? QStringLiteral("detailed") : QStringLiteral("focused");
}

QString HUDPrefs::rawValue(Size value) {
    switch (value) {
    case Size::compact: return QStringLiteral("compact");
    case Size::large: return QStringLiteral("large");
    case Size::regular: break;
    }
    return QStringLiteral("regular");
}

HUDPrefs::Placement HUDPrefs::placementFrom(const QString& raw) {
    return raw == u"floating" ? Placement::floating : Placement::automatic;
}

HUDPrefs::GlanceMode HUDPrefs::glanceModeFrom(const QString& raw) {
    return raw == u"coaching" ? GlanceMode::coaching : GlanceMode::captions;
}

HUDPrefs::Detail HUDPrefs::detailFrom(const QString& raw) {
    return raw == u"detailed" ? Detail::detailed : Detail::focused;
}

HUDPrefs::Size HUDPrefs::sizeFrom(const QString& raw) {
    if (raw == u"compact") return Size::compact;
    if (raw == u"large") return Size::large;
    return Size::regular;
}

const QList<HUDPrefs::Placement>& HUDPrefs::allPlacements() {
    static const QList<Placement> all{Placement::automatic, Placement::floating};
    return all;
}

const QList<HUDPrefs::GlanceMode>& HUDPrefs::allGlanceModes() {
    static const QList<GlanceMode> all{GlanceMode::captions, GlanceMode::coaching};
    return all;
}

const QList<HUDPrefs::Detail>& HUDPrefs::allDetails() {
    static const QList<Detail> all{Detail::focused, Detail::detailed};
    return all;
}

const QList<HUDPrefs::Size>& HUDPrefs::allSizes() {
    static const QList<Size> all{Size::compact, Size::regular, Size::large};
    return all;
}

QString HUDPrefs::label(Placement value) {
    return L10n::string(value == Placement::floating ? QStringLiteral("Floating panel")
                                                     : QStringLiteral("Notch dock · floating on other displays"));
}

QString HUDPrefs::label(GlanceMode value) {
    return L10n::string(value == GlanceMode::coaching ? QStringLiteral("Coaching cues") : QStringLiteral("Live captions"));
}

QString HUDPrefs::label(Detail value) {
    return L10n::string(value == Detail::detailed ? QStringLiteral("All insights") : QStringLiteral("Focused"));
}

} // namespace pemmo
