#pragma once
// Reading and writing the members of the calendar records. Reading is strict: a required member
// that is missing or null, or any member of the wrong JSON type, fails the whole record with a
// text that says which member of which record was wrong (for logs, never shown).
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo::recordfields {

// A JSON number that is a whole number within the signed 64-bit range; absent otherwise.
std::optional<qint64> wholeNumber(const JSONValue& value);

class StrictReader {
public:
    // `record` names the record in error texts.
    StrictReader(const JSONValue& json, const char* record);

    bool failed() const { return !error_.isEmpty(); }
    const QString& error() const { return error_; }

    QString requiredText(const char* key);
    std::optional<QString> text(const char* key);
    std::optional<bool> flag(const char* key);
    std::optional<qint64> integer(const char* key);
    std::optional<QStringList> texts(const char* key);
    QDateTime requiredDate(const char* key);

    // A nested record (T::fromJson returns std::expected<T, QString>).
    template <typename T>
    std::optional<T> record(const char* key) {
        const JSONValue* value = member(key, false);
        if (!value) return std::nullopt;
        auto decoded = T::fromJson(*value);
        if (!decoded) {
            fail(key, decoded.error());
            return std::nullopt;
        }
        return std::move(*decoded);
    }

    // A list of nested records; one failing element fails the list.
    template <typename T>
    std::optional<QList<T>> records(const char* key, bool required = false) {
        const JSONValue* value = member(key, required);
        if (!value) return std::nullopt;
        if (!value->isArray()) {
            fail(key, QStringLiteral("not a list"));
            return std::nullopt;
        }
        QList<T> list;
        list.reserve(qsizetype(value->arrayValue().size()));
        for (const JSONValue& element : value->arrayValue()) {
            auto decoded = T::fromJson(element);
            if (!decoded) {
                fail(key, QStringLiteral("element %1: %2").arg(list.size()).arg(decoded.error()));
                return std::nullopt;
            }
            list.append(std::move(*decoded));
        }
        return list;
    }

    // The record when nothing failed, else the first error.
    template <typename T>
    std::expected<T, QString> finish(T value) const {
        if (failed()) return std::unexpected(error_);
        return value;
    }

private:
    // The member's value; null when it is missing or null (a failure when `required`).
    const JSONValue* member(const char* key, bool required);
    void fail(const char* key, const QString& what);

    const JSONValue& json_;
    QString record_;
    QString error_;
};

// Writing: optional members are left out when absent.
void put(JSONObject& object, const char* key, const std::optional<QString>& value);
void put(JSONObject& object, const char* key, const std::optional<bool>& value);
void put(JSONObject& object, const char* key, const std::optional<qint64>& value);
void put(JSONObject& object, const char* key, const std::optional<QStringList>& value);
void putDate(JSONObject& object, const char* key, const QDateTime& value);

template <typename T>
void putRecord(JSONObject& object, const char* key, const std::optional<T>& value) {
    if (value) object.insert(QString::fromUtf8(key), value->toJson());
}

template <typename T>
void putRecords(JSONObject& object, const char* key, const std::optional<QList<T>>& values) {
    if (!values) return;
    JSONValue::Array array;
    array.reserve(size_t(values->size()));
    for (const T& value : *values) array.push_back(value.toJson());
    object.insert(QString::fromUtf8(key), JSONValue(std::move(array)));
}

} // namespace pemmo::recordfields
