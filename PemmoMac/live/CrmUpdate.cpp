#include "live/CrmUpdate.h"

#include <cmath>
#include <utility>

#include "foundation/Formatting.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "live/LiveReading.h"

namespace pemmo {
namespace {

// "old → new", or the new text alone when the two read the same.
QString crmArrowForm(const QString& oldText, const QString& newText) {
    if (oldText == newText) return newText;
    return oldText + QStringLiteral(" \u2192 ") + newText;
}

QString crmPercent(const QString& text) { return text.endsWith(u'%') ? text : text + u'%'; }

// The deal's currency: three characters after trimming spaces and tabs, upper-cased; else USD.
QString crmCurrencyCode(const JSONValue& current) {
    if (const QString* text = current["currency"].asString()) {
        qsizetype from = 0, to = text->size();
        while (from < to && (text->at(from) == u' ' || text->at(from) == u'\t')) ++from;
        while (to > from && (text->at(to - 1) == u' ' || text->at(to - 1) == u'\t')) --to;
        const QString code = text->mid(from, to - from).toUpper();
        if (code.size() == 3) return code;
    }
    return QStringLiteral("USD");
}

QString crmAmountText(const CrmUpdate& update, const JSONValue& current) {
    const QString code = crmCurrencyCode(current);
    const auto proposed = liveread::finiteNumber(update.value);
    QString newText;
    if (proposed && *proposed > 0) {
        newText = formatCurrency(*proposed, code, false);
    } else {
        newText = update.label.isEmpty() ? update.value : update.label;
    }
    const JSONValue& amount = current["amount"];
    std::optional<double> old = amount.asNumber();
    if (const QString* text = amount.asString()) old = liveread::finiteNumber(*text);
    if (old && std::isfinite(*old) && *old > 0) return crmArrowForm(formatCurrency(*old, code, false), newText);
    return newText;
}

QString crmCloseDateText(const CrmUpdate& update, const JSONValue& current) {
    // Only the date part of an ISO-8601 time shows.
    const QString newText = liveread::leadingCharacters(update.value, 10);
    const QString oldText = liveread::leadingCharacters(liveread::string(current, "close_date", QString()), 10);
    return oldText.isEmpty() ? newText : crmArrowForm(oldText, newText);
}

QString crmStageText(const CrmUpdate& update, const JSONValue& current) {
    const QString newText = CrmUpdate::stageLabel(update.value).value_or(update.value);
    const auto oldText = CrmUpdate::stageLabel(liveread::string(current, "stage"));
    return oldText ? crmArrowForm(*oldText, newText) : newText;
}

QString crmProbabilityText(const CrmUpdate& update, const JSONValue& current) {
    const QString newText = crmPercent(update.value);
    const JSONValue& probability = current["probability"];
    std::optional<QString> oldText;
    if (auto whole = probability.intValue()) {
        oldText = QString::number(*whole) + u'%';
    } else if (const QString* text = probability.asString()) {
        oldText = crmPercent(*text);
    }
    return oldText ? crmArrowForm(*oldText, newText) : newText;
}

// The localized label of `name` in a table of (value, English label) rows; absent without a row.
template <size_t N>
std::optional<QString> crmTableLabel(const std::pair<QStringView, const char*> (&rows)[N], const QString& name) {
    for (const auto& [value, label] : rows) {
        if (name == value) return L10n::string(QString::fromLatin1(label));
    }
    return std::nullopt;
}

} // namespace

std::optional<CrmUpdate> CrmUpdate::parse(const JSONValue& json) {
    auto id = liveread::nonEmptyString(json, "id");
    auto field = liveread::nonEmptyString(json, "field");
    auto value = liveread::nonEmptyString(json, "value");
    if (!id || !field || !value) return std::nullopt;
    CrmUpdate update;
    update.id = std::move(*id);
    update.field = std::move(*field);
    update.value = std::move(*value);
    update.label = liveread::string(json, "label", QString());
    update.quote = liveread::string(json, "quote", QString());
    update.source = liveread::string(json, "source", update.source);
    const JSONValue& evidence = json["evidence"];
    update.evidenceTitle = liveread::nonEmptyString(evidence, "title");
    update.evidenceAtLabel = liveread::nonEmptyString(evidence, "at_label");
    return update;
}

QString CrmUpdate::fieldLabel() const {
    static constexpr std::pair<QStringView, const char*> labels[] = {{u"value", "Deal amount"},
                                                                     {u"expected_close_date", "Close date"},
                                                                     {u"next_steps", "Next steps"},
                                                                     {u"stage", "Stage"},
                                                                     {u"probability", "Probability"}};
    return crmTableLabel(labels, field).value_or(field);
}

std::optional<QString> CrmUpdate::stageLabel(const std::optional<QString>& stage) {
    const QString lower = stage.value_or(QString()).toLower();
    if (lower.isEmpty()) return std::nullopt;
    static constexpr std::pair<QStringView, const char*> labels[] = {{u"qualification", "Qualification"},
                                                                     {u"proposal", "Proposal"},
                                                                     {u"negotiation", "Negotiation"},
                                                                     {u"closed-won", "Closed won"},
                                                                     {u"closed-lost", "Closed lost"}};
    if (auto label = crmTableLabel(labels, lower)) return label;
    return stage;
}

QString CrmUpdate::displayText(const JSONValue& current) const {
    if (field == u"value") return crmAmountText(*this, current);
    if (field == u"expected_close_date") return crmCloseDateText(*this, current);
    if (field == u"stage") return crmStageText(*this, current);
    if (field == u"probability") return crmProbabilityText(*this, current);
    return label.isEmpty() ? value : label;
}

} // namespace pemmo
