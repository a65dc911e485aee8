#pragma once
// The development service's in-memory state: one JSON object, seeded at start, that modules read
// and write. Paths are lists of keys ("calendar", "events", id); a numeric key indexes an array.
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <expected>

namespace pemmo::dev {

class StateStore {
public:
    explicit StateStore(QJsonObject seed = {}) : root_(std::move(seed)) {}

    QJsonObject& root() { return root_; }
    const QJsonObject& root() const { return root_; }

    // The value at `path`; undefined when any step is missing.
    QJsonValue value(const QStringList& path) const;
    QJsonObject object(const QStringList& path) const { return value(path).toObject(); }
    // Sets the value at `path`, creating the objects on the way (a step through a non-object is
    // replaced by an object, except an existing array indexed by a number).
    void setValue(const QStringList& path, const QJsonValue& value);
    // Removes the value at `path`; false when there was none.
    bool remove(const QStringList& path);
    // Appends to the array at `path` (created when absent); returns the new length.
    qsizetype append(const QStringList& path, const QJsonValue& value);

    // A fresh identifier "<prefix>-<n>" (n = 1, 2, ... per prefix).
    QString nextId(const QString& prefix);

    // Reads a seed file: a JSON object. The error names the file and what is wrong with it.
    static std::expected<QJsonObject, QString> readSeedFile(const QString& path);

private:
    QJsonObject root_;
    QHash<QString, int> counters_;
};

} // namespace pemmo::dev
