#include <QLocale>
#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"

using namespace pemmo;

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// A United States English user with the interface in English, restored afterwards.
class FormattingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        savedLocale_ = QLocale();
        savedLanguage_ = L10n::language();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        L10n::setLanguage("en");
    }
    void TearDown() override {
        QLocale::setDefault(savedLocale_);
        L10n::setLanguage(savedLanguage_);
    }
    QLocale savedLocale_;
    QString savedLanguage_;
};

} // namespace

TEST(ParseISODate, Forms) {
    struct Case {
        std::optional<QString> text;
        std::optional<QDateTime> expected;
    };
    const Case cases[] = {
        {"2024-03-01T09:30:00.250Z", utc(2024, 3, 1, 9, 30, 0, 250)},
        {"2024-03-01T09:30:00Z", utc(2024, 3, 1, 9, 30)},
        {"2024-03-01T09:30:00", utc(2024, 3, 1, 9, 30)},          // no zone: UTC
        {"2024-03-01T09:30:00.5", utc(2024, 3, 1, 9, 30, 0, 500)}, // no zone, with fraction
        {"2024-03-01T09:30:00+02:00", utc(2024, 3, 1, 7, 30)},
        {"2024-03-01T09:30:00.123456-05:30", utc(2024, 3, 1, 15, 0, 0, 123)},
        {" \t2024-03-01T09:30:00Z\t ", utc(2024, 3, 1, 9, 30)},
        {"  2024-03-01T09:30:00  ", utc(2024, 3, 1, 9, 30)},
        {"2024-03-01", std::nullopt},                  // a date alone is not a date-time
        {"2024-03-01T09:30", std::nullopt},
        {"2024-03-01T09:30:00+25:00", std::nullopt},   // names a zone, does not parse
        {"2024-03-01T09:30:00 +02:00", std::nullopt},
        {"2024-02-30T09:30:00Z", std::nullopt},
        {"2024-03-01T24:00:00Z", std::nullopt},
        {"2024-03-01T09:30:00.Z", std::nullopt},
        {"\n2024-03-01T09:30:00Z", std::nullopt},      // line breaks are not trimmed
        {"", std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
        {"not a date", std::nullopt},
        {"9999-12-31T23:59:59+00:00", utc(9999, 12, 31, 23, 59, 59)},
        {"9999-12-31T23:59:59-23:59", std::nullopt},  // the offset carries it into year 10000
        {"0001-01-01T00:00:00+00:01", std::nullopt},  // and this one before year 1
        {"0001-01-01T00:00:00-00:01", utc(1, 1, 1, 0, 1)},
    };
    for (const auto& c : cases) {
        const auto got = parseISODate(c.text);
        EXPECT_EQ(got, c.expected) << c.text.value_or("<absent>").toStdString();
        if (got) {
            EXPECT_EQ(got->timeSpec(), Qt::UTC);
        }
    }
}

TEST(ParseISODate, PrintsUtcWithAndWithoutFraction) {
    const QDateTime d = QDateTime(QDate(2025, 3, 6), QTime(9, 0), QTimeZone(7200));
    EXPECT_EQ(formatISODateFractional(d), "2025-03-06T07:00:00.000Z");
    EXPECT_EQ(formatISODatePlain(d), "2025-03-06T07:00:00Z");
    EXPECT_EQ(parseISODate(formatISODateFractional(utc(2024, 1, 2, 3, 4, 5, 678))), utc(2024, 1, 2, 3, 4, 5, 678));
    EXPECT_EQ(formatISODatePlain(QDateTime()), "");
}

TEST(FormatDuration, Table) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "0:00"}, {59, "0:59"}, {65, "1:05"}, {3599, "59:59"}, {3600, "1:00:00"},
        {25 * 3600 + 61, "25:01:01"}, {-10, "0:00"}, {std::numeric_limits<qint64>::min(), "0:00"},
    };
    for (const auto& [s, text] : cases) EXPECT_EQ(formatDuration(s), text) << s;
}

TEST_F(FormattingFixture, Currency) {
    EXPECT_EQ(formatCurrency(12345, QStringLiteral("usd"), true), "$12.3K");
    EXPECT_EQ(formatCurrency(-25000, QStringLiteral("USD"), true), "-$25K");
    EXPECT_EQ(formatCurrency(9999, QStringLiteral("USD"), true), "$9,999");
    EXPECT_EQ(formatCurrency(1234567, std::nullopt, true), "$1.2M");
    EXPECT_EQ(formatCurrency(999960, std::nullopt, true), "$1M"); // rounding moves up a unit
    EXPECT_EQ(formatCurrency(1234.4, std::nullopt, false), "$1,234");
    EXPECT_EQ(formatCurrency(1234.4, QStringLiteral("us"), false), "$1,234");   // 2 letters: ignored
    EXPECT_EQ(formatCurrency(1234.4, QStringLiteral("EURO"), false), "$1,234"); // 4 letters: ignored
    EXPECT_EQ(formatCurrency(1234.4, QStringLiteral(" eur "), false), "€1,234");
    EXPECT_EQ(formatCurrency(15000, QStringLiteral("eur"), true), "€15K");
    const QString cad = formatCurrency(1234.4, QStringLiteral("CAD"), false);
    EXPECT_FALSE(cad.startsWith('$')) << cad.toStdString(); // never mistaken for the user's dollars
    EXPECT_TRUE(cad.contains("1,234"));
    EXPECT_EQ(formatCurrency(std::nan(""), QStringLiteral("USD"), false), "");
    EXPECT_EQ(formatCurrency(INFINITY, QStringLiteral("USD"), true), "");
}

// Money follows the interface language's rules: an English interface on a desktop set to another
// language (or to none) writes English amounts; the desktop's region counts while it speaks the
// interface language.
TEST_F(FormattingFixture, CurrencyFollowsTheInterfaceLanguage) {
    const struct {
        QLocale desktop;
        const char* language;
        const char* text;
    } cases[] = {
        {QLocale::c(), "en", "$162,500"},
        {QLocale(QLocale::French, QLocale::France), "en", "$162,500"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "en", "$162,500"},
        {QLocale(QLocale::German, QLocale::Germany), "de", "162.500\u00A0$"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.desktop);
        L10n::setLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(formatCurrency(162500, QStringLiteral("USD"), false), QString::fromUtf8(c.text))
            << c.desktop.name().toStdString() << " " << c.language;
    }
}

TEST_F(FormattingFixture, RelativeTime) {
    const QDateTime now = utc(2024, 3, 10, 12, 0);
    struct Case {
        qint64 seconds;
        const char* text;
    };
    const Case cases[] = {
        {20, "now"},
        {0, "now"},
        {-29, "just now"},
        {-30, "1 min ago"},
        {150, "in 3 min"},
        {-62 * 60, "1 h ago"},
        {-63 * 60, "1 h 5 min ago"},
        {-150 * 60, "2 h 30 min ago"},
        {-178 * 60, "3 h ago"},
        {179 * 60, "in 3 h"},
        {180 * 60, "in 3 h"},
        {-23 * 3600, "23 h ago"},
        {-(23 * 3600 + 1800), "1 d ago"},
        {5 * 86400, "in 5 d"},
        {-156 * 3600, "Mar 4"}, // 6.5 days round to 7: the date
    };
    for (const auto& c : cases) EXPECT_EQ(formatRelativeTime(now.addSecs(c.seconds), now), c.text) << c.seconds;
    L10n::setLanguage("de");
    EXPECT_EQ(formatRelativeTime(now.addSecs(-63 * 60), now), "vor 1 Std. 5 Min.");
    EXPECT_EQ(formatRelativeTime(now, now), "jetzt");
}

TEST_F(FormattingFixture, DatesForPeople) {
    const QDateTime noon = utc(2024, 3, 1, 12, 0);
    EXPECT_EQ(formatMonthDay(noon), "Mar 1");
    EXPECT_EQ(formatWeekdayDate(noon), "Friday, March 1");
    const QTime local = noon.toLocalTime().time();
    // A plain space before AM/PM, where Qt 6.8's locale data has a narrow no-break one.
    EXPECT_EQ(formatShortTime(noon), QLocale().toString(local, QLocale::ShortFormat).replace(QChar(0x202F), u' '));
    EXPECT_FALSE(formatShortTime(noon).contains(QChar(0x202F)));
    // The C locale's short time has seconds; a short time never shows them.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(formatShortTime(noon), local.toString(QStringLiteral("HH:mm")));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(formatMonthDay(noon), "1. März");
    EXPECT_EQ(formatWeekdayDate(noon), "Freitag, 1. März");
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(formatWeekdayDate(noon), "vendredi 1 mars");
}

// The month and day of each interface language, cut from its long date: the year goes with the
// word that joined it ("de" in Spanish and Portuguese), and the weekday with its comma. A
// receipt's day ("EEE MMM d") keeps the locale's own order and punctuation too.
TEST_F(FormattingFixture, MonthAndDayInEveryLanguage) {
    const QDateTime day = utc(2026, 12, 27, 12, 0);
    const struct {
        QLocale locale;
        const char* monthDay;
        const char* weekdayDate;
        const char* shortWeekdayDate;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "Dec 27", "Sunday, December 27", "Sun, Dec 27"},
        {QLocale(QLocale::German, QLocale::Germany), "27. Dez.", "Sonntag, 27. Dezember", "So., 27. Dez."},
        {QLocale(QLocale::French, QLocale::France), "27 déc.", "dimanche 27 décembre", "dim. 27 déc."},
        {QLocale(QLocale::Spanish, QLocale::Spain), "27 de dic", "domingo, 27 de diciembre", "dom, 27 de dic"},
        {QLocale(QLocale::Portuguese, QLocale::Brazil), "27 de dez.", "domingo, 27 de dezembro", "dom., 27 de dez."},
        {QLocale(QLocale::Italian, QLocale::Italy), "27 dic", "domenica 27 dicembre", "dom 27 dic"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(formatMonthDay(day), QString::fromUtf8(c.monthDay)) << c.locale.name().toStdString();
        EXPECT_EQ(formatWeekdayDate(day), QString::fromUtf8(c.weekdayDate)) << c.locale.name().toStdString();
        EXPECT_EQ(formatShortWeekdayDate(day, c.locale), QString::fromUtf8(c.shortWeekdayDate)) << c.locale.name().toStdString();
    }
}

TEST(FreeMail, Domains) {
    EXPECT_EQ(freeMailDomains().size(), 131);
    for (const QString& d : freeMailDomains()) {
        EXPECT_EQ(d, d.toLower());
        const auto labels = d.split('.').size();
        EXPECT_TRUE(labels == 2 || labels == 3) << d.toStdString();
    }
    EXPECT_TRUE(isFreeMailDomain(QStringLiteral("gmail.com")));
    EXPECT_TRUE(isFreeMailDomain(QStringLiteral("  @GMail.COM \n")));
    EXPECT_FALSE(isFreeMailDomain(QStringLiteral("mail.gmail.com")));
    EXPECT_FALSE(isFreeMailDomain(QStringLiteral("jane@gmail.com")));
    EXPECT_FALSE(isFreeMailDomain(QStringLiteral("gmail.com.evil")));
    EXPECT_FALSE(isFreeMailDomain(QStringLiteral("acme.com")));
    EXPECT_FALSE(isFreeMailDomain(QStringLiteral("")));
    EXPECT_FALSE(isFreeMailDomain(QStringLiteral("@")));
    EXPECT_FALSE(isFreeMailDomain(std::nullopt));
}
