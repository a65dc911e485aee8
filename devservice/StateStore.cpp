#include "StateStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace pemmo::dev {

namespace {

std::optional<qsizetype> arrayIndex(const QString& key) {
    bool ok = false;
    const qsizetype i = key.toLongLong(&ok);
    if (!ok || i < 0) return std::nullopt;
    return i;
}

// Rebuilds `node` with the value at path[from...] set (or removed, when `value` is absent).
QJsonValue withValue(const QJsonValue& node, const QStringList& path, qsizetype from,
                     const std::optional<QJsonValue>& value, bool* changed) {
    if (from == path.size()) {
        *changed = true;
        return value.value_or(QJsonValue(QJsonValue::Undefined));
    }
    const QString& key = path[from];
    if (node.isArray()) {
        QJsonArray array = node.toArray();
        if (const auto i = arrayIndex(key)) {
            if (*i < array.size()) {
                const QJsonValue child = withValue(array.at(*i), path, from + 1, value, changed);
                if (child.isUndefined())
                    array.removeAt(*i);
                else
                    array.replace(*i, child);
                return array;
            }
            if (*i == array.size() && value) {
                array.append(withValue(QJsonValue::Undefined, path, from + 1, value, changed));
                return array;
            }
        }
        if (!value) return node;
    }
    if (!node.isObject() && !value) return node;
    QJsonObject object = node.toObject();
    if (!value && !object.contains(key)) return node;
    const QJsonValue child = withValue(object.value(key), path, from + 1, value, changed);
    if (child.isUndefined())
        object.remove(key);
    else
        object.insert(key, child);
    return object;
}

} // namespace

QJsonValue StateStore::value(const QStringList& path) const {
    QJsonValue node = root_;
    for (const QString& key : path) {
        if (node.isObject()) {
            node = node.toObject().value(key);
        } else if (node.isArray()) {
            const auto i = arrayIndex(key);
            const QJsonArray array = node.toArray();
            if (!i || *i >= array.size()) return QJsonValue::Undefined;
            node = array.at(*i);
        } else {
            return QJsonValue::Undefined;
        }
    }
    return node;
}

void StateStore::setValue(const QStringList& path, const QJsonValue& value) {
    if (path.isEmpty()) {
        root_ = value.toObject();
        return;
    }
    bool changed = false;
    root_ = withValue(root_, path, 0, value, &changed).toObject();
}

bool StateStore::remove(const QStringList& path) {
    if (path.isEmpty() || value(path).isUndefined()) return false;
    bool changed = false;
    root_ = withValue(root_, path, 0, std::nullopt, &changed).toObject();
    return changed;
}

qsizetype StateStore::append(const QStringList& path, const QJsonValue& value) {
    QJsonArray array = this->value(path).toArray();
    array.append(value);
    setValue(path, array);
    return array.size();
}

QString StateStore::nextId(const QString& prefix) {
    return prefix + QLatin1Char('-') + QString::number(++counters_[prefix]);
}

std::expected<QJsonObject, QString> StateStore::readSeedFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("cannot read the seed file %1: %2").arg(path, file.errorString()));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("the seed file %1 is not JSON: %2 at offset %3")
                                   .arg(path, error.errorString())
                                   .arg(error.offset));
    if (!doc.isObject())
        return std::unexpected(QStringLiteral("the seed file %1 must hold a JSON object").arg(path));
    return doc.object();
}

} // namespace pemmo::dev
