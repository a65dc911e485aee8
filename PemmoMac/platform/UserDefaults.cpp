#include "platform/UserDefaults.h"

#include <QSettings>
#include <QStandardPaths>

namespace pemmo {

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent), settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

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
        settings_->setValue(storageKey(key), value);
    }
    Q_EMIT valueChanged(key);
}

void UserDefaults::remove(const QString& key) {
    {
        std::lock_guard lock(mutex_);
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
