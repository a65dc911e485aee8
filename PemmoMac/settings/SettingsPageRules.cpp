#include "settings/SettingsPageRules.h"

#include <QFontDatabase>
#include <QLocale>
#include <optional>

#include "foundation/L10n.h"
#include "foundation/LanguagePreferences.h"
#include "records/RecordingReadiness.h"

namespace pemmo::SettingsPageRules {

namespace {

QString text(const char* key) {
    return L10n::string(QString::fromUtf8(key));
}

} // namespace

QString captureMethodLabel(const QString& raw) {
    if (raw == QLatin1String("mac")) return text("Listen on this Mac");
    if (raw == QLatin1String("notetaker")) return text("Send Pemmo Notetaker");
    return raw;
}

bool showsNotetakerNote(const std::optional<RecordingReadiness>& readiness) {
    return readiness && readiness->notetakerAvailable == false;
}

bool showsNotificationWarning(MeetingDetector::Policy policy, Permissions::Status notifications) {
    return policy == MeetingDetector::Policy::ask && notifications != Permissions::Status::Granted;
}

std::optional<QString> notificationsButtonTitle(Permissions::Status notifications) {
    if (notifications == Permissions::Status::Denied || notifications == Permissions::Status::Granted) return std::nullopt;
    return text("Turn on notifications");
}

QString readableLanguageLabel(const QString& code, const QString& nativeLabel) {
    const QLocale locale(code);
    std::optional<QFontDatabase::WritingSystem> system;
    switch (locale.language()) {
    case QLocale::Japanese: system = QFontDatabase::Japanese; break;
    case QLocale::Korean: system = QFontDatabase::Korean; break;
    case QLocale::Chinese:
        system = locale.script() == QLocale::TraditionalChineseScript ? QFontDatabase::TraditionalChinese
                                                                      : QFontDatabase::SimplifiedChinese;
        break;
    case QLocale::Hindi: system = QFontDatabase::Devanagari; break;
    default: break;
    }
    if (!system || !QFontDatabase::families(*system).isEmpty()) return nativeLabel;
    return QLocale::languageToString(locale.language());
}

QString accountDefaultItem(const QString& spokenLanguage) {
    return text("Account default · %@").replace(QStringLiteral("%@"),
                                                 readableLanguageLabel(spokenLanguage, PemmoLanguages::label(spokenLanguage)));
}

QString responseLanguageValue(const std::optional<QString>& responsePreference) {
    if (responsePreference) return PemmoLanguages::label(*responsePreference);
    return text("Follows the conversation");
}

QString captionDisplayLabel(const QString& raw) {
    if (raw == QLatin1String("source")) return text("Source language");
    if (raw == QLatin1String("translated")) return text("Translated");
    if (raw == QLatin1String("both")) return text("Both");
    return raw;
}

QString nudgeLabel(const QString& raw) {
    if (raw == QLatin1String("all")) return text("All");
    if (raw == QLatin1String("important")) return text("Important only");
    return text("Off");
}

bool showsAccessibilityWarning(bool holdEnabled, bool trusted) {
    return holdEnabled && !trusted;
}

bool showsOutputWarning(const QString& whisperDevice, const std::optional<QString>& systemOutput) {
    return !whisperDevice.isEmpty() && systemOutput && *systemOutput == whisperDevice;
}

QString dialerLine(bool ringsForMe) {
    return ringsForMe ? text("Ready · incoming calls ring here") : text("Ready for outbound calls");
}

bool screenContextLocked(const std::optional<RecordingReadiness>& readiness) {
    return readiness && readiness->screenContextAvailable == false;
}

std::optional<QString> permissionButtonTitle(Permissions::Status status) {
    if (status == Permissions::Status::Granted || status == Permissions::Status::Denied) return std::nullopt;
    return text("Allow");
}

bool showsRelaunch(Permissions::Status screenRecording, bool stuck) {
    return screenRecording != Permissions::Status::Granted && stuck;
}

} // namespace pemmo::SettingsPageRules
