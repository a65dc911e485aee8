#pragma once
// The persona under which the assistant answers a turn: a general one and six specialists. "Auto"
// (the service chooses per question) is not a persona but the absence of a pinned one, so pinned
// and per-message personas are std::optional<OruPersona>.
#include <QString>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "ui/AdaptiveColor.h"

namespace pemmo {

class OruPersona {
public:
    // Declaration order is the order of allCases().
    enum Case { general, strategist, hunter, ninja, whisperer, orchestrator, analyst };

    constexpr OruPersona(Case c) : case_(c) {}
    constexpr Case value() const { return case_; }

    // Exact, case-sensitive match of the seven raw values ("ninja"); "Ninja", "" and "auto" give
    // nothing. Raw values are what the service sends as "persona_mode" and the defaults hold.
    static std::optional<OruPersona> fromRawValue(const QString& raw);
    QString rawValue() const;
    QString id() const { return rawValue(); }

    // Localized texts: the name ("Lead Ninja"), the one-line description and the working verb
    // shown while the persona answers ("Prioritizing").
    QString title() const;
    QString summary() const;
    QString workingVerb() const;

    // The persona's colour. General follows the workspace accent as it is when the colour is made
    // (the same on both sides); the specialists have fixed light and dark colours.
    AdaptiveColor tint() const;
    // The symbol shown beside the persona's name ("sparkles" for general, drawn as the signal bars).
    QString symbol() const;

    static const std::array<OruPersona, 7>& allCases();
    // The six personas other than general, in allCases() order (the persona menu offers Auto
    // followed by these).
    static const std::vector<OruPersona>& specialists();

    // The persona a text suggests, by keywords tried group by group (analyst, orchestrator,
    // hunter, whisperer, ninja, strategist) as plain substrings of the lower-cased text; general
    // when none is contained.
    static OruPersona matching(const QString& text);

    friend constexpr bool operator==(OruPersona a, OruPersona b) { return a.case_ == b.case_; }

private:
    Case case_;
};

// Hashing feeds the raw value, as the stored and sent forms do.
size_t qHash(OruPersona persona, size_t seed = 0);

} // namespace pemmo

template <>
struct std::hash<pemmo::OruPersona> {
    size_t operator()(pemmo::OruPersona persona) const noexcept { return pemmo::qHash(persona); }
};
