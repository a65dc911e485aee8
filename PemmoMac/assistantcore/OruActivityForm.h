#pragma once
// What kind of work the assistant is doing, as the shape its strands mark takes: the vocabulary of
// the mark, and the table that maps each tool the assistant runs to its form.
#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace pemmo {

class OruActivityForm {
public:
    // In this order; the raw value of each is its name.
    enum Kind { think, crm, web, read, analyze, people, schedule, write, act, done };

    constexpr OruActivityForm(Kind kind) : kind_(kind) {}
    constexpr Kind kind() const { return kind_; }
    constexpr operator Kind() const { return kind_; }
    QString rawValue() const;

    // Exactly a raw value gives its form.
    static std::optional<OruActivityForm> fromRawValue(const QString& raw);
    // The form of a streamed tool start: a tool name of the table gives its form, compared exactly
    // as received; no name, or any other name ("think" and "done" included), gives none.
    static std::optional<OruActivityForm> forTool(const std::optional<QString>& tool);
    // Every form, in order.
    static const QList<OruActivityForm>& allCases();
    // The tool names of each form that has any (think and done have none).
    static const QHash<int, QStringList>& toolNames();
    // The same table inverted, built once on first use.
    static const QHash<QString, OruActivityForm>& formByTool();

private:
    Kind kind_;
};

// Hashed through the raw value's identity, the case.
inline size_t qHash(OruActivityForm form, size_t seed = 0) noexcept { return ::qHash(int(form.kind()), seed); }

} // namespace pemmo
