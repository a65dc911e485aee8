#include <QSet>
#include <gtest/gtest.h>

#include "assistant/OruPersona.h"
#include "assistant/OruStarter.h"
#include "foundation/L10n.h"
#include "ui/ThemeStore.h"

namespace pemmo {
namespace {

class PersonaTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(QStringLiteral("en")); }
};

TEST_F(PersonaTest, RawValuesMatchExactly) {
    EXPECT_EQ(OruPersona::fromRawValue(QStringLiteral("ninja")), OruPersona(OruPersona::ninja));
    EXPECT_EQ(OruPersona(OruPersona::ninja).title(), QStringLiteral("Lead Ninja"));
    for (const char* raw : {"Ninja", "General", "", "auto", "Auto", " ninja"})
        EXPECT_FALSE(OruPersona::fromRawValue(QString::fromUtf8(raw))) << raw;
    for (const OruPersona persona : OruPersona::allCases()) {
        EXPECT_EQ(OruPersona::fromRawValue(persona.rawValue()), persona);
        EXPECT_EQ(persona.id(), persona.rawValue());
        EXPECT_FALSE(persona.title().isEmpty());
        EXPECT_FALSE(persona.summary().isEmpty());
        EXPECT_FALSE(persona.workingVerb().isEmpty());
    }
}

TEST_F(PersonaTest, CasesAndSpecialistsInOrder) {
    QStringList all, specialists;
    for (const OruPersona p : OruPersona::allCases()) all << p.rawValue();
    for (const OruPersona p : OruPersona::specialists()) specialists << p.rawValue();
    EXPECT_EQ(all.join(u','), QStringLiteral("general,strategist,hunter,ninja,whisperer,orchestrator,analyst"));
    EXPECT_EQ(specialists.join(u','), QStringLiteral("strategist,hunter,ninja,whisperer,orchestrator,analyst"));
    QSet<OruPersona> set(OruPersona::allCases().begin(), OruPersona::allCases().end());
    EXPECT_EQ(set.size(), 7);
}

TEST_F(PersonaTest, MatchingTriesTheGroupsInOrder) {
    const struct {
        const char* text;
        OruPersona::Case expected;
    } cases[] = {
        {"Build me a GTM report", OruPersona::analyst},      // "report" before "gtm"
        {"Help me set priorities", OruPersona::ninja},       // "prioriti" before "priorities"
        {"Ideas for our marketing", OruPersona::strategist}, // "market" inside marketing
        {"", OruPersona::general},
        {"Hi there!", OruPersona::general},
        {"DRAFT A CADENCE", OruPersona::orchestrator},
        {"Fix the router config", OruPersona::ninja}, // "route" inside router
        {"find accounts like Acme", OruPersona::hunter},
        {"Dedupe these contacts", OruPersona::whisperer},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OruPersona::matching(QString::fromUtf8(c.text)), OruPersona(c.expected)) << c.text;
}

TEST_F(PersonaTest, GeneralTintFollowsTheAccentWhenMadeSpecialistsNever) {
    ThemeStore& store = ThemeStore::shared();
    const ThemePalette before = store.palette();
    const AdaptiveColor analystBefore = OruPersona(OruPersona::analyst).tint();
    const AdaptiveColor generalBefore = OruPersona(OruPersona::general).tint();
    EXPECT_EQ(generalBefore.light(), QColor(0x84, 0xCC, 0x16));

    ThemePalette violet;
    violet.primaryHex = 0x7C3AED;
    store.setPalette(violet);
    const AdaptiveColor generalAfter = OruPersona(OruPersona::general).tint();
    EXPECT_EQ(generalAfter, AdaptiveColor::fixed(QColor(0x7C, 0x3A, 0xED)));
    EXPECT_EQ(generalBefore.light(), QColor(0x84, 0xCC, 0x16)); // made earlier: does not follow
    EXPECT_EQ(OruPersona(OruPersona::analyst).tint(), analystBefore);
    EXPECT_EQ(analystBefore, AdaptiveColor(QColor(0x0E, 0x74, 0x90), QColor(0x06, 0xB6, 0xD4)));
    EXPECT_EQ(OruPersona(OruPersona::ninja).tint().resolve(Appearance::Dark), QColor(0x10, 0xB9, 0x81));
    store.setPalette(before);
}

TEST_F(PersonaTest, StarterIdsCanCollideWhileStartersDiffer) {
    const OruStarter a{QStringLiteral("A|B"), QStringLiteral("C")};
    const OruStarter b{QStringLiteral("A"), QStringLiteral("B|C")};
    EXPECT_EQ(a.id(), QStringLiteral("A|B|C"));
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    EXPECT_EQ(a, (OruStarter{QStringLiteral("A|B"), QStringLiteral("C")}));
}

} // namespace
} // namespace pemmo
