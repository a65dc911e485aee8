#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QUtf8StringView>
#include <algorithm>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace pemmo {

namespace {

// Why the settings file at `path` cannot be trusted as a whole, if it cannot. QSettings reads
// anything without complaint (binary junk gives odd keys, a file cut short a value cut short),
// so the file is looked at first: what QSettings writes is UTF-8 text of "[section]" and
// "key=value" lines, each ended by a newline.
struct DefaultsDamage {
    QString reason;
    bool textual = false; // settings text, whose whole lines can still be read
};

std::optional<DefaultsDamage> defaultsDamage(const QString& path) {
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) return DefaultsDamage{QStringLiteral("cannot be read (%1)").arg(file.errorString())};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return DefaultsDamage{QStringLiteral("cannot be read (%1)").arg(file.errorString())};
    if (bytes.isEmpty()) return DefaultsDamage{QStringLiteral("is empty")};
    if (bytes.contains('\0') || !QUtf8StringView(bytes).isValidUtf8()) return DefaultsDamage{QStringLiteral("is not text")};
    if (!bytes.endsWith('\n')) return DefaultsDamage{QStringLiteral("is cut short"), true};
    for (QByteArray line : bytes.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
        if (line.startsWith('[') && line.endsWith(']')) continue;
        if (line.indexOf('=') <= 0) return DefaultsDamage{QStringLiteral("is not a settings file"), true};
    }
    return std::nullopt;
}

// A typed value (a list, a map, bytes) that was cut short comes back from QSettings as the text
// of its beginning ("@Variant(\0\0..."), which would be written back as text. (A stored text
// that begins with "@" is written escaped, as "@@", and never reads like this.)
bool defaultsValueUnreadable(const QVariant& value) {
    if (value.userType() != QMetaType::QString) return false;
    static const QRegularExpression typed(QStringLiteral("^@(ByteArray|Variant|Rect|Size|Point|DateTime)\\("));
    return typed.match(value.toString()).hasMatch();
}

// Keys and values QSettings reads out of junk: control characters never appear in our keys.
bool defaultsKeyUnreadable(const QString& key) {
    return std::any_of(key.begin(), key.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The settings name the user, the workspace and recent recordings: their folder and every file
// written there are the user's alone. QSettings writes through QSaveFile, which keeps the mode of
// a file that exists and otherwise takes the umask's, so the file is made owner-only before
// anything is written to it.
void makeDefaultsFilePrivate(const QString& path) {
    if (QFileInfo(path).isFile()) QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

UserDefaults::UserDefaults(const QString& filePath, QObject* parent) : QObject(parent) {
    if (!filePath.isEmpty()) Paths::createPrivateDirectory(QFileInfo(filePath).absolutePath());
    recoverDamagedFile(filePath);
    if (!settings_) settings_ = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    makeDefaultsFilePrivate(filePath);
    dropUnreadableValues();
}

void UserDefaults::ensurePrivateFile() {
    // An empty file in its place until the first write lands; a start in between finds it empty
    // and keeps it aside, which loses nothing.
    if (fileMade_) return;
    fileMade_ = true;
    const QString path = settings_->fileName();
    if (!path.isEmpty() && !QFileInfo::exists(path)) Paths::createPrivateFile(path);
}

void UserDefaults::recoverDamagedFile(const QString& filePath) {
    const std::optional<DefaultsDamage> damage = defaultsDamage(filePath);
    if (!damage) return;
    const QString aside =
        filePath + QStringLiteral(".damaged-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(filePath, aside)) {
        // Not overwritten either way: the settings live in memory only for this run.
        pemmoCritical(logApp) << "the settings file" << Private(filePath) << Public(damage->reason)
                              << "and cannot be kept aside; settings are not saved in this run";
        settings_ = std::make_unique<QSettings>(QString(), QSettings::IniFormat);
        return;
    }
    damagedFileKeptAs_ = aside;
    makeDefaultsFilePrivate(aside);
    pemmoWarning(logApp) << "the settings file" << Private(filePath) << Public(damage->reason) << "; kept aside as"
                         << Private(aside);
    // What can still be read from a text file is carried over into a new one; from anything else
    // (empty, unreadable, binary) nothing can be trusted.
    if (!damage->textual) return;
    QSettings old(aside, QSettings::IniFormat);
    QList<std::pair<QString, QVariant>> carried;
    int dropped = 0;
    for (const QString& key : old.allKeys()) {
        const QVariant value = old.value(key);
        if (defaultsKeyUnreadable(key) || defaultsValueUnreadable(value)) {
            ++dropped;
            continue;
        }
        carried.append({key, value});
    }
    const int kept = int(carried.size());
    if (kept > 0) {
        Paths::createPrivateFile(filePath);
        QSettings fresh(filePath, QSettings::IniFormat);
        for (const auto& [key, value] : carried) fresh.setValue(key, value);
        fresh.sync();
    }
    pemmoWarning(logApp) << "settings carried over from the damaged file:" << Public(kept) << "kept," << Public(dropped)
                         << "dropped";
}

void UserDefaults::dropUnreadableValues() {
    bool changed = false;
    for (const QString& key : settings_->allKeys()) {
        if (!defaultsKeyUnreadable(key) && !defaultsValueUnreadable(settings_->value(key))) continue;
        pemmoWarning(logApp) << "dropped the unreadable setting" << Public(key);
        settings_->remove(key);
        changed = true;
    }
    if (changed) settings_->sync();
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard() {
    static UserDefaults* defaults = [] {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        return new UserDefaults(dir + QStringLiteral("/Pemmo/Pemmo.conf"));
    }();
    return *defaults;
}

QString UserDefaults::storageKey(const QString& key) {
    QString out;
    out.reserve(key.size());
    for (QChar c : key) {
        if (c == u'%') out += QStringLiteral("%25");
        else if (c == u'/') out += QStringLiteral("%2F");
        else if (c == u'\\') out += QStringLiteral("%5C");
        else out += c;
    }
    return out;
}

bool UserDefaults::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    return settings_->contains(storageKey(key));
}

QStringList UserDefaults::keys() const {
    std::lock_guard lock(mutex_);
    QStringList keys;
    for (const QString& stored : settings_->allKeys()) keys.append(QString::fromUtf8(QByteArray::fromPercentEncoding(stored.toUtf8())));
    return keys;
}

QVariant UserDefaults::value(const QString& key) const {
    std::lock_guard lock(mutex_);
    return settings_->value(storageKey(key));
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    const QVariant v = value(key);
    if (!v.isValid() || v.userType() == QMetaType::QStringList) return std::nullopt;
    return v.toString();
}

std::optional<qint64> UserDefaults::integer(const QString& key) const {
    const QVariant v = value(key);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok) return n;
    const double d = v.toDouble(&ok);
    if (ok && d >= -9.2e18 && d <= 9.2e18) return static_cast<qint64>(d);
    return std::nullopt;
}

std::optional<double> UserDefaults::number(const QString& key) const {
    bool ok = false;
    const double d = value(key).toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<bool> UserDefaults::boolean(const QString& key) const {
    const QVariant v = value(key);
    if (!v.isValid()) return std::nullopt;
    if (v.userType() == QMetaType::Bool) return v.toBool();
    const QString s = v.toString().trimmed().toLower();
    if (s == u"true" || s == u"1" || s == u"yes") return true;
    if (s == u"false" || s == u"0" || s == u"no" || s.isEmpty()) return false;
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    const QVariant v = value(key);
    if (!v.isValid()) return std::nullopt;
    return v.toByteArray();
}

QStringList UserDefaults::stringList(const QString& key) const { return value(key).toStringList(); }

void UserDefaults::set(const QString& key, const QVariant& value) {
    {
        std::lock_guard lock(mutex_);
        ensurePrivateFile();
        settings_->setValue(storageKey(key), value);
    }
    Q_EMIT valueChanged(key);
}

void UserDefaults::remove(const QString& key) {
    {
        std::lock_guard lock(mutex_);
        ensurePrivateFile();
        settings_->remove(storageKey(key));
    }
    Q_EMIT valueChanged(key);
}

void UserDefaults::sync() {
    std::lock_guard lock(mutex_);
    settings_->sync();
}

QString UserDefaults::filePath() const { return settings_->fileName(); }

} // namespace pemmo
