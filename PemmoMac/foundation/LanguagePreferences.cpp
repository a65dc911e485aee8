#include "foundation/LanguagePreferences.h"

#include "foundation/L10n.h"

namespace pemmo {

namespace PemmoLanguages {

const QList<Option>& interface() {
    static const QList<Option> table{
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("it"), QStringLiteral("Italiano")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("pt"), QStringLiteral("Português")},
    };
    return table;
}

const QList<Option>& spoken() {
    static const QList<Option> table{
        {QStringLiteral("en-US"), QStringLiteral("English (US)")},
        {QStringLiteral("en-GB"), QStringLiteral("English (UK)")},
        {QStringLiteral("it-IT"), QStringLiteral("Italiano")},
        {QStringLiteral("es-US"), QStringLiteral("Español (América)")},
        {QStringLiteral("es-ES"), QStringLiteral("Español (España)")},
        {QStringLiteral("fr-FR"), QStringLiteral("Français")},
        {QStringLiteral("de-DE"), QStringLiteral("Deutsch")},
        {QStringLiteral("pt-BR"), QStringLiteral("Português (Brasil)")},
    };
    return table;
}

const QList<Option>& transcript() {
    static const QList<Option> table{
        {QStringLiteral("en-US"), QStringLiteral("English (US)")},
        {QStringLiteral("en-GB"), QStringLiteral("English (UK)")},
        {QStringLiteral("en-AU"), QStringLiteral("English (AU)")},
        {QStringLiteral("es-US"), QStringLiteral("Español (América)")},
        {QStringLiteral("es-ES"), QStringLiteral("Español (España)")},
        {QStringLiteral("fr-FR"), QStringLiteral("Français")},
        {QStringLiteral("fr-CA"), QStringLiteral("Français (CA)")},
        {QStringLiteral("de-DE"), QStringLiteral("Deutsch")},
        {QStringLiteral("it-IT"), QStringLiteral("Italiano")},
        {QStringLiteral("pt-BR"), QStringLiteral("Português (BR)")},
        {QStringLiteral("ja-JP"), QStringLiteral("日本語")},
        {QStringLiteral("ko-KR"), QStringLiteral("한국어")},
        {QStringLiteral("zh-CN"), QStringLiteral("中文 (简体)")},
        {QStringLiteral("hi-IN"), QStringLiteral("हिन्दी")},
    };
    return table;
}

const QList<Option>& captions() {
    static const QList<Option> table{
        {QStringLiteral("en"), QStringLiteral("English")},  {QStringLiteral("it"), QStringLiteral("Italiano")},
        {QStringLiteral("es"), QStringLiteral("Español")},  {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},  {QStringLiteral("pt"), QStringLiteral("Português")},
    };
    return table;
}

QString label(const QString& code) {
    for (const auto* table : {&transcript(), &spoken(), &interface(), &captions()}) {
        for (const Option& option : *table)
            if (option.code == code) return option.label;
    }
    return code;
}

std::optional<QString> canonicalTag(const std::optional<QString>& code) {
    if (!code) return std::nullopt;
    QString s = code->trimmed();
    if (s.isEmpty()) return std::nullopt;
    s.replace(u'_', u'-');
    return s.toLower();
}

std::optional<QString> spokenCode(const std::optional<QString>& code) {
    const std::optional<QString> s = canonicalTag(code);
    if (!s) return std::nullopt;
    for (const Option& option : spoken())
        if (option.code.toLower() == *s) return option.code;
    const QStringList pieces = s->split(u'-', Qt::SkipEmptyParts);
    const QString base = pieces.isEmpty() ? *s : pieces.first();
    for (const Option& option : spoken())
        if (option.code.section(u'-', 0, 0).toLower() == base) return option.code;
    return std::nullopt;
}

} // namespace PemmoLanguages

std::optional<LanguagePreferences> LanguagePreferences::fromStored(const QByteArray& bytes) {
    const std::optional<JSONValue> json = parseJSON(bytes);
    if (!json || !json->isObject()) return std::nullopt;
    const auto ui = (*json)["uiLanguage"].stringValue();
    const auto spokenLanguage = (*json)["spokenLanguage"].stringValue();
    if (!ui || !spokenLanguage) return std::nullopt;
    const JSONValue& response = (*json)["responsePreference"];
    if (!response.isNull() && !response.isString()) return std::nullopt;
    return LanguagePreferences{*ui, *spokenLanguage, response.stringValue()};
}

QByteArray LanguagePreferences::toStored() const {
    JSONValue::Object members{{QStringLiteral("uiLanguage"), JSONValue(uiLanguage)},
                              {QStringLiteral("spokenLanguage"), JSONValue(spokenLanguage)}};
    if (responsePreference) members.insert(QStringLiteral("responsePreference"), JSONValue(*responsePreference));
    return writeJSON(JSONValue(std::move(members)));
}

LanguagePreferences LanguagePreferences::defaults(const QStringList& preferredLanguages) {
    const QString ui = L10n::supportedLanguage(preferredLanguages);
    return {ui, PemmoLanguages::spokenCode(ui).value_or(QStringLiteral("en-US")), std::nullopt};
}

LanguagePreferences LanguagePreferences::fromSettings(const JSONValue& userSettings,
                                                      const std::optional<QString>& fallbackTag,
                                                      const QStringList& preferredLanguages) {
    std::optional<QString> uiSetting, languageSetting, spokenSetting, responseSetting;
    if (userSettings.isObject()) {
        uiSetting = userSettings["ui_language"].stringValue();
        languageSetting = userSettings["language"].stringValue();
        spokenSetting = userSettings["spoken_language"].stringValue();
        responseSetting = userSettings["response_language"].stringValue();
        // The service's default value of "language" is no choice of the user's.
        if (languageSetting && (languageSetting->isEmpty() || *languageSetting == u"en" || *languageSetting == u"en-US"))
            languageSetting.reset();
    }

    LanguagePreferences result;
    if (auto code = L10n::interfaceCode(uiSetting)) result.uiLanguage = *code;
    else if (auto code = L10n::interfaceCode(languageSetting)) result.uiLanguage = *code;
    else if (auto code = L10n::interfaceCode(fallbackTag)) result.uiLanguage = *code;
    else result.uiLanguage = L10n::supportedLanguage(preferredLanguages);

    if (auto code = PemmoLanguages::spokenCode(spokenSetting)) result.spokenLanguage = *code;
    else if (auto code = PemmoLanguages::spokenCode(result.uiLanguage)) result.spokenLanguage = *code;
    else result.spokenLanguage = QStringLiteral("en-US");

    result.responsePreference = PemmoLanguages::spokenCode(responseSetting);
    return result;
}

} // namespace pemmo
