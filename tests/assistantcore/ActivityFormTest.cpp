// The tool table behind the assistant's activity forms.
#include <gtest/gtest.h>

#include <QSet>

#include "assistantcore/OruActivityForm.h"

namespace pemmo {
namespace {

TEST(OruActivityForm, ToolNames) {
    struct Case {
        std::optional<QString> tool;
        std::optional<OruActivityForm::Kind> form;
    };
    const QList<Case> cases{
        {QStringLiteral("query_crm"), OruActivityForm::crm},
        {QStringLiteral("web_search"), OruActivityForm::web},
        {QStringLiteral("watch"), OruActivityForm::act},
        {QStringLiteral("get_agenda"), OruActivityForm::schedule},
        {QStringLiteral("generate_image"), OruActivityForm::write},
        {QStringLiteral("Query_CRM"), std::nullopt},
        {QStringLiteral(" query_crm"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
        {QStringLiteral("think"), std::nullopt},
        {QStringLiteral("done"), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<OruActivityForm> form = OruActivityForm::forTool(c.tool);
        EXPECT_EQ(form.has_value(), c.form.has_value()) << c.tool.value_or("<none>").toStdString();
        if (form && c.form) {
            EXPECT_EQ(form->kind(), *c.form);
        }
    }
    EXPECT_EQ(OruActivityForm::fromRawValue(QStringLiteral("think"))->kind(), OruActivityForm::think);
    EXPECT_EQ(OruActivityForm::fromRawValue(QStringLiteral("done"))->kind(), OruActivityForm::done);
    EXPECT_FALSE(OruActivityForm::fromRawValue(QStringLiteral("Done")).has_value());
}

TEST(OruActivityForm, TableHoldsEachOfTheToolsOnce) {
    int total = 0;
    QSet<QString> seen;
    for (const QStringList& tools : OruActivityForm::toolNames()) {
        total += tools.size();
        for (const QString& t : tools) seen.insert(t);
    }
    EXPECT_EQ(total, 77);
    EXPECT_EQ(seen.size(), 77);
    EXPECT_EQ(OruActivityForm::formByTool().size(), 77);
    EXPECT_FALSE(OruActivityForm::toolNames().contains(OruActivityForm::think));
    EXPECT_FALSE(OruActivityForm::toolNames().contains(OruActivityForm::done));
    QStringList raw;
    for (OruActivityForm f : OruActivityForm::allCases()) raw << f.rawValue();
    EXPECT_EQ(raw, (QStringList{"think", "crm", "web", "read", "analyze", "people", "schedule", "write", "act", "done"}));
}

} // namespace
} // namespace pemmo
