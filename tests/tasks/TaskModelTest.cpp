#include <QTimeZone>
#include <gtest/gtest.h>

#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "tasks/model/DayDate.h"
#include "tasks/model/PemmoTask.h"
#include "tasks/model/TaskDraft.h"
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

// A task object from JSON text; the test fails when the text is not a task.
PemmoTask taskFrom(const char* json) {
    const auto value = parseJSON(QByteArray(json));
    const auto task = value ? PemmoTask::fromJson(*value) : std::nullopt;
    EXPECT_TRUE(task.has_value()) << json;
    return task.value_or(PemmoTask{});
}

TEST_F(TaskModelTest, RecordReading) {
    const struct {
        const char* json;
        bool isTask;
    } cases[] = {
        {R"({"task_id":"t1","title":"Call back"})", true},
        {R"({"task_id":"t1","title":""})", true},
        {R"({"task_id":"t1"})", false},
        {R"({"task_id":"t1","title":null})", false},
        {R"({"task_id":7,"title":"x"})", false},
        {R"({"task_id":"","title":"x"})", false},
        {R"(["t1"])", false},
        {R"("t1")", false},
    };
    for (const auto& c : cases) {
        const auto task = PemmoTask::fromJson(*parseJSON(QByteArray(c.json)));
        EXPECT_EQ(task.has_value(), c.isTask) << c.json;
    }
    const PemmoTask task = taskFrom(R"({"task_id":"t1","title":"  Call back ","status":5,"updated_at":"v1"})");
    EXPECT_EQ(task.title, QStringLiteral("  Call back "));
    EXPECT_EQ(task.status(), QStringLiteral("todo")); // a number is no status
    EXPECT_EQ(task.updatedAt(), QStringLiteral("v1"));
}

TEST_F(TaskModelTest, ShortPriorityAndTypeLabels) {
    const struct {
        const char* value;
        const char* shortPriority;
        const char* type;
    } cases[] = {
        {"low", "Low", "Low"},
        {"high", "High", "High"},
        {"urgent", "Urgent", "Urgent"},
        {"personal", "Personal", "Personal"},
        {"project", "Project", "Project task"},
        {"commitment", "Commitment", "Commitment"},
        {"follow_up", "Follow_up", "Follow Up"},
        {"waiting-list", "Waiting-list", "Waiting-list"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(taskPriorityShortLabel(QString::fromUtf8(c.value)), QString::fromUtf8(c.shortPriority)) << c.value;
        EXPECT_EQ(taskTypeLabel(QString::fromUtf8(c.value)), QString::fromUtf8(c.type)) << c.value;
    }
    EXPECT_EQ(taskPriorityShortLabel(QStringLiteral("medium")), QStringLiteral("Medium"));
    EXPECT_EQ(taskTypeLabel(QStringLiteral("meeting")), QStringLiteral("Meeting"));
    EXPECT_EQ(taskTypeLabel(QStringLiteral("workflow")), QStringLiteral("Workflow"));
}

TEST_F(TaskModelTest, AccessorsReadOnlyTheirShape) {
    const struct {
        const char* json;
        bool listed;
        const char* source;
        bool canEdit;
        int rank;
    } cases[] = {
        {R"({"task_id":"a","title":"t"})", true, "Personal", true, 1},
        {R"({"task_id":"a","title":"t","deleted_at":""})", true, "Personal", true, 1},
        {R"({"task_id":"a","title":"t","deleted_at":null})", true, "Personal", true, 1},
        {R"({"task_id":"a","title":"t","deleted_at":"2025-01-02T00:00:00Z"})", false, "Personal", true, 1},
        {R"({"task_id":"a","title":"t","status":"archived"})", false, "Personal", true, 1},
        {R"({"task_id":"a","title":"t","status":"Archived"})", true, "Personal", true, 1},
        {R"({"task_id":"a","title":"t","type":"commitment_review"})", false, "Commitment Review", true, 1},
        {R"({"task_id":"a","title":"t","type":"commitment_suppressed"})", false, "Commitment Suppressed", true, 1},
        {R"({"task_id":"a","title":"t","type":"follow_up","priority":"urgent"})", true, "Follow Up", true, 1},
        {R"({"task_id":"a","title":"t","meeting_title":"Kick-off","project_name":"P"})", true, "Kick-off", true, 1},
        {R"({"task_id":"a","title":"t","meeting_title":"","project_name":"Apollo"})", true, "Apollo", true, 1},
        {R"({"task_id":"a","title":"t","project_details":{"name":7},"project_name":"Fallback"})", true, "Fallback", true, 1},
        {R"({"task_id":"a","title":"t","project_details":{"name":"Inner"},"project_name":"Outer"})", true, "Inner", true, 1},
        {R"({"task_id":"a","title":"t","project_id":""})", true, "Project task", true, 1},
        {R"({"task_id":"a","title":"t","project_id":3,"type":"meeting"})", true, "Meeting", true, 1},
        {R"({"task_id":"a","title":"t","can_edit":false,"priority":"low"})", true, "Personal", false, 0},
        {R"({"task_id":"a","title":"t","can_edit":0,"priority":"high"})", true, "Personal", false, 2},
        {R"({"task_id":"a","title":"t","can_edit":"No"})", true, "Personal", false, 1},
        {R"({"task_id":"a","title":"t","can_edit":"TRUE"})", true, "Personal", true, 1},
        {R"({"task_id":"a","title":"t","can_edit":"Yes"})", true, "Personal", true, 1},
        {R"({"task_id":"a","title":"t","can_edit":null})", true, "Personal", true, 1},
        {R"({"task_id":"a","title":"t","can_edit":[false]})", true, "Personal", true, 1},
        {R"({"task_id":"a","title":"t","can_edit":{}})", true, "Personal", true, 1},
        {R"({"task_id":"a","title":"t","priority":"High"})", true, "Personal", true, 1},
    };
    for (const auto& c : cases) {
        const PemmoTask task = taskFrom(c.json);
        EXPECT_EQ(task.isListed(), c.listed) << c.json;
        EXPECT_EQ(task.sourceLabel(), QString::fromUtf8(c.source)) << c.json;
        EXPECT_EQ(task.canEdit(), c.canEdit) << c.json;
        EXPECT_EQ(task.priorityRank(), c.rank) << c.json;
    }
    EXPECT_EQ(taskFrom(R"({"task_id":"a","title":"t","tags":["a",1,null,"b"]})").tags(), (QStringList{"a", "b"}));
    EXPECT_TRUE(taskFrom(R"({"task_id":"a","title":"t","tags":"a"})").tags().isEmpty());
}

TEST_F(TaskModelTest, MergingDetailsKeepsWhatTheFreshCopyLacks) {
    const PemmoTask older = taskFrom(R"({"task_id":"a","title":"old","comments":[1],"subtasks":[2],"attachments":[3],
        "assignee_details":{"n":1},"project_details":{"name":"P"},"description":"old notes"})");
    const PemmoTask fresh = taskFrom(R"({"task_id":"a","title":"new","comments":null,"status":"done"})");
    const PemmoTask merged = fresh.mergingDetails(older);
    EXPECT_EQ(merged.id, QStringLiteral("a"));
    EXPECT_EQ(merged.title, QStringLiteral("new"));
    EXPECT_TRUE(merged.raw.contains(QStringLiteral("comments")));
    EXPECT_TRUE(merged.raw[QStringLiteral("comments")].isNull()); // a fresh null is kept
    EXPECT_EQ(merged.raw[QStringLiteral("subtasks")], JSONValue::array({2}));
    EXPECT_EQ(merged.raw[QStringLiteral("attachments")], JSONValue::array({3}));
    EXPECT_EQ(merged.projectName(), QStringLiteral("P"));
    EXPECT_FALSE(merged.raw.contains(QStringLiteral("description"))); // not a detail member
    EXPECT_EQ(merged.status(), QStringLiteral("done"));
}

TEST_F(TaskModelTest, DueTestsFollowTheZone) {
    const QTimeZone utc = QTimeZone::utc();
    const QTimeZone tokyo("Asia/Tokyo"); // 2025-12-31T20:00Z is already 1 January there
    const QDateTime now(QDate(2025, 12, 31), QTime(20, 0), QTimeZone::utc());
    const struct {
        const char* json;
        QTimeZone zone;
        bool overdue;
        bool today;
    } cases[] = {
        {R"({"task_id":"a","title":"t","due_date":"2025-12-31"})", utc, false, true},
        {R"({"task_id":"a","title":"t","due_date":"2025-12-31"})", tokyo, true, false},
        {R"({"task_id":"a","title":"t","due_date":"2026-01-01"})", tokyo, false, true},
        {R"({"task_id":"a","title":"t","due_date":"2025-12-30"})", utc, true, false},
        {R"({"task_id":"a","title":"t","due_date":"2025-12-30","status":"done"})", utc, false, false},
        {R"({"task_id":"a","title":"t","due_date":"2025-12-31","status":"done"})", utc, false, true},
        {R"({"task_id":"a","title":"t","due_date":"2025-12-30","status":"Done"})", utc, true, false},
        {R"({"task_id":"a","title":"t","due_date":"2025-12-31T23:30:00Z"})", utc, false, true},
        {R"({"task_id":"a","title":"t","due_date":"2025-12-31T23:30:00Z"})", tokyo, false, true},
        {R"({"task_id":"a","title":"t","due_date":"2024-02-30"})", utc, false, false},
        {R"({"task_id":"a","title":"t","due_date":20251230})", utc, false, false},
        {R"({"task_id":"a","title":"t"})", utc, false, false},
    };
    for (const auto& c : cases) {
        const PemmoTask task = taskFrom(c.json);
        EXPECT_EQ(task.isOverdue(now, c.zone), c.overdue) << c.json << " in " << c.zone.id().toStdString();
        EXPECT_EQ(task.isDueToday(now, c.zone), c.today) << c.json << " in " << c.zone.id().toStdString();
    }
}

TEST_F(TaskModelTest, RelativeDayLabelsAcrossAYearEnd) {
    const QTimeZone utc = QTimeZone::utc();
    const QTimeZone tokyo("Asia/Tokyo");
    const auto at = [](int y, int m, int d, int h) { return QDateTime(QDate(y, m, d), QTime(h, 0), QTimeZone::utc()); };
    const QDateTime reference = at(2025, 12, 31, 20); // 1 January 05:00 in Tokyo
    const struct {
        QDateTime date;
        QTimeZone zone;
        const char* label;
    } cases[] = {
        {at(2025, 12, 31, 23), utc, "Today"},
        {at(2026, 1, 1, 10), utc, "Tomorrow"},
        {at(2026, 1, 1, 10), tokyo, "Today"},
        {at(2026, 1, 1, 16), tokyo, "Tomorrow"},
        {at(2026, 1, 2, 10), utc, "Jan 2, 2026"},
        {at(2026, 1, 3, 10), tokyo, "Jan 3"},
        {at(2025, 3, 1, 10), utc, "Mar 1"},
        {at(2026, 12, 31, 10), utc, "Dec 31, 2026"},
        {at(2025, 12, 30, 10), utc, "Dec 30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relativeDayLabel(c.date, reference, c.zone), QString::fromUtf8(c.label))
            << c.date.toString(Qt::ISODate).toStdString() << " in " << c.zone.id().toStdString();
}

TEST_F(TaskModelTest, DraftValidationCountsGraphemes) {
    const QString letters500(500, u'a');
    const QString accented = QString::fromUtf16(u"e\u0301").repeated(500); // 1,000 code units, 500 characters
    const QString flags = QString::fromUtf16(u"\U0001F1EB\U0001F1F7").repeated(500); // 2,000 code units, 500 flags
    const struct {
        QString title;
        QString notes;
        std::optional<QString> create;
        std::optional<QString> edit;
    } cases[] = {
        {letters500, QString(), std::nullopt, std::nullopt},
        {accented, QString(), std::nullopt, std::nullopt},
        {flags, QString(), std::nullopt, std::nullopt},
        {letters500 + u'a', QString(), "Keep the title under 501 characters.", "Keep the title under 500 characters."},
        {letters500 + QStringLiteral("  "), QString(), "Keep the title under 501 characters.", std::nullopt},
        {QStringLiteral(" \n\t "), QString(), "Give your task a title.", "Give this task a title."},
        {QString(), QString(6000, u'x'), "Give your task a title.", "Give this task a title."},
        {QStringLiteral("ok"), QString(5000, u'x'), std::nullopt, std::nullopt},
        {QStringLiteral("ok"), QString(4999, u'x') + QStringLiteral("  "), "Keep notes under 5,001 characters.",
         "Keep notes under 5,001 characters."},
        {QStringLiteral("ok"), QString::fromUtf16(u"e\u0301").repeated(5000), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        TaskDraft draft;
        draft.title = c.title;
        draft.notes = c.notes;
        TaskEditDraft edit;
        edit.title = c.title;
        edit.notes = c.notes;
        EXPECT_EQ(draft.validationMessage(), c.create) << c.title.left(20).toStdString() << " / " << c.notes.size();
        EXPECT_EQ(edit.validationMessage(), c.edit) << c.title.left(20).toStdString() << " / " << c.notes.size();
    }
}

TEST_F(TaskModelTest, CreateBody) {
    const QTimeZone paris("Europe/Paris"); // one hour east of UTC in March
    TaskDraft draft;
    draft.title = QStringLiteral("  Send the quote \n");
    draft.notes = QStringLiteral(" \n ");
    draft.priority = QStringLiteral("Urgent ");
    EXPECT_EQ(draft.requestBody(QStringLiteral("u1"), paris),
              JSONValue::object({{"title", "Send the quote"}, {"type", "personal"}, {"status", "todo"},
                                 {"priority", "Urgent "}, {"assignee", "u1"}}));

    draft.notes = QStringLiteral("  first line\nsecond  ");
    draft.dueDate = QDateTime(QDate(2024, 3, 10), QTime(18, 30), paris);
    draft.meeting = TaskMeetingContext{QStringLiteral("ev1"), QString::fromUtf16(u"\U0001F1EB\U0001F1F7").repeated(600)};
    for (int i = 1; i <= 25; ++i) draft.tags.append(QStringLiteral("tag%1").arg(i));
    draft.accountId = QString();
    draft.contactId = QStringLiteral("c1");
    const JSONValue body = draft.requestBody(QStringLiteral("u1"), paris);
    EXPECT_EQ(body["description"], JSONValue("first line\nsecond"));
    EXPECT_EQ(body["due_date"], JSONValue("2024-03-09T23:00:00.000Z"));
    EXPECT_EQ(body["event_id"], JSONValue("ev1"));
    EXPECT_EQ(body["meeting_title"], JSONValue(QString::fromUtf16(u"\U0001F1EB\U0001F1F7").repeated(500)));
    ASSERT_EQ(body["tags"].arrayValue().size(), 20u);
    EXPECT_EQ(body["tags"][19], JSONValue("tag20"));
    EXPECT_EQ(body["account_id"], JSONValue(""));
    EXPECT_EQ(body["contact_id"], JSONValue("c1"));
}

TEST_F(TaskModelTest, EditDraftAndBody) {
    const QTimeZone paris("Europe/Paris");
    const TaskEditDraft bare = TaskEditDraft::fromTask(taskFrom(R"({"task_id":"a","title":" T ","due_date":"2024-02-30"})"), paris);
    EXPECT_EQ(bare, (TaskEditDraft{QStringLiteral(" T "), QString(), QStringLiteral("medium"), std::nullopt}));
    EXPECT_EQ(bare.requestBody(paris),
              JSONValue::object({{"title", "T"}, {"description", ""}, {"priority", "medium"}, {"due_date", nullptr}}));

    const TaskEditDraft full = TaskEditDraft::fromTask(
        taskFrom(R"({"task_id":"a","title":"T","description":" notes ","priority":"high","due_date":"2024-03-10"})"), paris);
    EXPECT_EQ(full.notes, QStringLiteral(" notes "));
    EXPECT_EQ(full.dueDate, QDateTime(QDate(2024, 3, 9), QTime(23, 0), QTimeZone::utc()));
    EXPECT_EQ(full.requestBody(paris),
              JSONValue::object({{"title", "T"}, {"description", "notes"}, {"priority", "high"},
                                 {"due_date", "2024-03-09T23:00:00.000Z"}}));
}

} // namespace
} // namespace pemmo
