#pragma once
// The texts of a receipt card, from the receipt builder to the action. Private to the assistant
// library's sources.
#include <QString>
#include <optional>

#include "assistant/OruClientAction.h"

namespace pemmo {

struct OruClientAction::Meta {
    QString label;
    std::optional<QString> title;
    std::optional<QString> detail;
    std::optional<QString> path;
};

} // namespace pemmo
