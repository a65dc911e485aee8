#include "assistant/OruTraceStep.h"

#include <QHash>

#include "foundation/JSONValue.h"

namespace pemmo {

std::vector<OruTraceStep> OruTraceStep::parseList(const JSONValue& value) {
    if (const QString* text = value.asString()) {
        // The service sometimes sends the trace as JSON text: read that text as a value and start
        // over. Each level of wrapping is shorter than the last, so this ends.
        const std::optional<JSONValue> inner = parseJSON(text->toUtf8());
        if (!inner) return {};
        return parseList(*inner);
    }
    std::vector<OruTraceStep> steps;
    for (const JSONValue& entry : value.arrayValue()) {
        if (!entry.isObject()) continue;
        const std::optional<QString> label = entry["label"].stringValue();
        if (!label || label->isEmpty()) continue;
        OruTraceStep step;
        step.label = *label;
        step.tool = entry["tool"].stringValue().value_or(QString());
        if (const std::optional<QString> detail = entry["detail"].stringValue()) {
            const QString trimmed = detail->trimmed();
            if (!trimmed.isEmpty()) step.detail = trimmed;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

std::vector<OruTraceStep::Group> OruTraceStep::groups(const std::vector<OruTraceStep>& steps) {
    std::vector<Group> out;
    QHash<QString, size_t> indexOfLabel;
    for (const OruTraceStep& step : steps) {
        if (const auto it = indexOfLabel.constFind(step.label); it != indexOfLabel.constEnd()) {
            Group& group = out[*it];
            ++group.count;
            group.detail.reset();
            continue;
        }
        indexOfLabel.insert(step.label, out.size());
        out.push_back(Group{step, 1, step.detail});
    }
    return out;
}

} // namespace pemmo
