#include <QTimeZone>
#include <gtest/gtest.h>

#include "foundation/L10n.h"
#include "tasks/model/DayDate.h"
#include "tasks/model/TaskLabels.h"

namespace pemmo {
namespace {

class TaskModelTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(QStringLiteral("en")); }
};

TEST_F(TaskModelTest, StatusLabels) {
    const struct {
        const char* status;
        const char* label;
    } cases[] = {
        {"todo", "To do"},         {"in_progress", "In progress"}, {"in-progress", "In progress"},
        {"review", "In review"},   {"blocked", "Blocked"},         {"done", "Done"},
        {"archived", "Archived"},  {"Done", "Done"},               {"waiting_on-client", "Waiting On Client"},
        {"ON_HOLD", "On Hold"},    {"", ""},                       {"__", "  "},
    };
    for (const auto& c : cases) EXPECT_EQ(taskStatusLabel(QString::fromUtf8(c.status)), QString::fromUtf8(c.label)) << c.status;
}

TEST_F(TaskModelTest, PriorityLabels) {
    const struct {
        const char* priority;
        const char* label;
    } cases[] = {
        {"low", "Low priority"},     {"medium", "Medium priority"}, {"high", "High priority"},
        {"urgent", "Urgent priority"}, {"High", "High priority"},   {"very high", "Very High priority"},
        {"", " priority"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(taskPriorityLabel(QString::fromUtf8(c.priority)), QString::fromUtf8(c.label)) << c.priority;
}

TEST_F(TaskModelTest, DayDates) {
    const QTimeZone utc = QTimeZone::utc();
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone tokyo("Asia/Tokyo");
    const auto at = [](int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc()); };
    const struct {
        std::optional<QString> text;
        QTimeZone zone;
        std::optional<QDateTime> expected;
    } cases[] = {
        {std::nullopt, utc, std::nullopt},
        {QStringLiteral("2024-03-10"), utc, at(2024, 3, 10, 0, 0)},
        {QStringLiteral("2024-03-10"), berlin, at(2024, 3, 9, 23, 0)},
        {QStringLiteral("2024-03-10"), tokyo, at(2024, 3, 9, 15, 0)},
        {QStringLiteral("2024-02-29"), utc, at(2024, 2, 29, 0, 0)},
        {QStringLiteral("2024-02-30"), utc, std::nullopt},
        {QStringLiteral("2023-02-29"), utc, std::nullopt},
        {QStringLiteral("2024-13-01"), utc, std::nullopt},
        {QStringLiteral("2024/03/10"), utc, std::nullopt},
        {QStringLiteral("+024-03-10"), utc, std::nullopt},
        {QStringLiteral("2024-03-1 "), utc, std::nullopt},
        {QStringLiteral("２０２４-03-10"), utc, std::nullopt}, // fullwidth digits are not digits here
        {QStringLiteral("2024-3-10"), utc, std::nullopt},      // 9 characters: the ISO reader refuses it
        {QStringLiteral("2024-03-10T09:00:00Z"), berlin, at(2024, 3, 10, 9, 0)},
        {QStringLiteral("2024-03-10T09:00:00.250+02:00"), utc, QDateTime(QDate(2024, 3, 10), QTime(7, 0, 0, 250), QTimeZone::utc())},
        {QString(), utc, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDayDate(c.text, c.zone), c.expected) << c.text.value_or(QStringLiteral("<none>")).toStdString();
    // A zone whose clocks skip midnight (Santiago on 2022-09-11) starts the day at 01:00.
    EXPECT_EQ(parseDayDate(QStringLiteral("2022-09-11"), QTimeZone("America/Santiago")), at(2022, 9, 11, 4, 0));
}

} // namespace
} // namespace pemmo
