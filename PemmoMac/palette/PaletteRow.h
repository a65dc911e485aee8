#pragma once
// One row under the command bar's line: its identifier says what running it does ("cmd:task",
// "dest:pipeline", "rec:<id>", "recent:<type>/<id>", "hit:<id>", "verb:<id>", "quicktask", "ask",
// "search", "search:error"), its kind how the bar presents and runs it, its texts what the user
// reads. Two rows are equal when identifier, title and subtitle are.
#include <QString>
#include <optional>

namespace pemmo {

struct PaletteRow {
    enum class Kind { Command, Destination, Record, Recent, Ask, Search, Hint, Transcript };

    QString id;
    Kind kind = Kind::Command;
    QString symbol; // symbol name, mapped to an icon by the kit
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> badge;
    std::optional<QString> fill; // replaces the typed line when the row is chosen (verb rows)

    // The localized label of what Return does for this row.
    QString actionLabel() const;

    bool operator==(const PaletteRow& other) const {
        return id == other.id && title == other.title && subtitle == other.subtitle;
    }
};

// The symbol of a record type ("account", "deal", ...); other types and none give "doc". Its
// label is recordTypeLabel (assistant/RecordLinks.h), shared with the assistant's record links.
QString recordTypeSymbol(const std::optional<QString>& type);

} // namespace pemmo
