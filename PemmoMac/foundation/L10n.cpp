#include "foundation/L10n.h"

#include <limits>
#include <optional>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <mutex>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/Log.h"
#include "platform/UserText.h"

namespace pemmo::L10n {
namespace {

// One language folder: its "Localizable" table, the merge of every module file in it.
struct Bundle {
    QString folder;
    QHash<QString, QString> localizable;
};
using BundleList = std::vector<std::shared_ptr<const Bundle>>;

// Everything lookups read, never changed once published: a change makes a new snapshot.
struct State {
    quint64 generation = 0;
    QString language;
    QStringList roots;
    QHash<QString, std::shared_ptr<const BundleList>> cache;
};

std::atomic<std::shared_ptr<const State>> g_state;

// The platform layer's texts for people are keys of these tables too.
const bool l10nServesPlatformTexts = (setUserTextLookup([](const char* key) { return L10n::tr(key); }), true);

QStringList defaultRoots() {
    return {QStringLiteral(":/l10n")};
}

std::shared_ptr<const State> currentState() {
    auto state = g_state.load(std::memory_order_acquire);
    if (state) return state;
    auto fresh = std::make_shared<State>();
    fresh->language = supportedLanguage(QLocale::system().uiLanguages());
    fresh->roots = defaultRoots();
    std::shared_ptr<const State> expected;
    std::shared_ptr<const State> desired = fresh;
    if (g_state.compare_exchange_strong(expected, desired, std::memory_order_acq_rel)) return desired;
    return expected; // another thread made the first snapshot
}

std::shared_ptr<const Bundle> loadBundle(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists()) return nullptr;
    auto bundle = std::make_shared<Bundle>();
    bundle->folder = folder;
    const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            pemmoWarning(logApp) << "cannot read localized table" << Public(file.fileName());
            continue;
        }
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (!doc.isObject()) {
            pemmoWarning(logApp) << "localized table is not a JSON object:" << Public(file.fileName())
                              << Public(error.errorString());
            continue;
        }
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString()) continue;
            const QString key = it.key();
            const QString text = it.value().toString();
            auto existing = bundle->localizable.constFind(key);
            if (existing != bundle->localizable.constEnd()) {
                if (*existing != text)
                    pemmoWarning(logApp) << "localized key defined twice with different texts in"
                                      << Public(folder) << Public(key);
                continue; // the first module file (by name) keeps it
            }
            bundle->localizable.insert(key, text);
        }
    }
    return bundle;
}

// The bundles of `code` under `state`, loading and publishing them on first use.
std::shared_ptr<const BundleList> bundlesOf(std::shared_ptr<const State> state, const QString& code) {
    if (auto it = state->cache.constFind(code); it != state->cache.constEnd()) return *it;

    auto list = std::make_shared<BundleList>();
    for (const QString& root : state->roots) {
        if (auto bundle = loadBundle(root + u'/' + code)) list->push_back(std::move(bundle));
    }
    std::shared_ptr<const BundleList> loaded = std::move(list);

    // Publish into the snapshot unless the language changed meanwhile (then the tables are used
    // for this one lookup only, as if read just before the change).
    while (true) {
        if (state->cache.contains(code)) return state->cache.value(code);
        auto next = std::make_shared<State>(*state);
        next->cache.insert(code, loaded);
        std::shared_ptr<const State> desired = std::move(next);
        std::shared_ptr<const State> expected = state;
        if (g_state.compare_exchange_weak(expected, desired, std::memory_order_acq_rel)) return loaded;
        if (!expected || expected->generation != state->generation) return loaded;
        state = std::move(expected);
    }
}

std::optional<QString> lookUp(const BundleList& bundles, const QString& key, QStringView table) {
    if (table != defaultTable) return std::nullopt; // only "Localizable" is shipped
    for (const auto& bundle : bundles) {
        if (auto it = bundle->localizable.constFind(key); it != bundle->localizable.constEnd()) return *it;
    }
    return std::nullopt;
}

void replaceState(const std::function<void(State&)>& change, bool onlyIfLanguageDiffers, const QString& code) {
    auto current = currentState();
    while (true) {
        if (onlyIfLanguageDiffers && current->language == code) return;
        auto next = std::make_shared<State>();
        next->generation = current->generation + 1;
        next->language = current->language;
        next->roots = current->roots;
        change(*next);
        std::shared_ptr<const State> desired = std::move(next);
        if (g_state.compare_exchange_weak(current, desired, std::memory_order_acq_rel)) return;
    }
}

} // namespace

const QStringList& interfaceCodes() {
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("it"), QStringLiteral("es"),
                                   QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("pt")};
    return codes;
}

QString string(const QString& key, const std::optional<QString>& language, QStringView table) {
    auto state = currentState();
    const QString lang = language.value_or(state->language);
    if (auto text = lookUp(*bundlesOf(state, lang), key, table)) return *text;
    if (lang != fallbackLanguage) {
        if (auto text = lookUp(*bundlesOf(state, fallbackLanguage.toString()), key, table)) return *text;
    }
    return key;
}

QString tr(const char* key) {
    return string(QString::fromUtf8(key));
}

namespace {

// A table's text as a pattern of the texts it becomes once filled.
QString l10nFilledPattern(const QString& text) {
    static const QRegularExpression fillSlots(QStringLiteral(R"(%(?:\d+\$)?(?:@|lld|llu|ld|lu|d|u|s|f)|%%|\{[^{}|]*(?:\|[^{}|]*)+\})"));
    QString pattern;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& m : fillSlots.globalMatch(text)) {
        pattern += QRegularExpression::escape(text.mid(from, m.capturedStart() - from));
        const QString slot = m.captured();
        if (slot == QLatin1String("%%")) {
            pattern += QStringLiteral("%");
        } else if (slot.startsWith(u'{')) {
            QStringList forms = slot.mid(1, slot.size() - 2).split(u'|');
            for (QString& form : forms) form = QRegularExpression::escape(form);
            pattern += QStringLiteral("(?:") + forms.join(u'|') + u')';
        } else {
            pattern += QStringLiteral("(.+?)");
        }
        from = m.capturedEnd();
    }
    pattern += QRegularExpression::escape(text.mid(from));
    return QRegularExpression::anchoredPattern(pattern);
}

struct InterfaceTexts {
    QSet<QString> exact;
    std::vector<QRegularExpression> filled;
};

// Letters of `text` outside its placeholders: a table's text made mostly of placeholders ("%@ · %@",
// "“%@”") says nothing of whose words fill it.
int l10nLiteralLetters(const QString& text) {
    static const QRegularExpression placeholder(QStringLiteral(R"(%(?:\d+\$)?(?:@|lld|llu|ld|lu|d|u|s|f))"));
    QString literal = text;
    literal.remove(placeholder);
    return int(std::count_if(literal.cbegin(), literal.cend(), [](QChar c) { return c.isLetter(); }));
}

} // namespace

bool isInterfaceText(const QString& text) {
    static std::mutex guard;
    static QHash<QString, std::shared_ptr<const InterfaceTexts>> byLanguage;
    const QString lang = language();
    std::shared_ptr<const InterfaceTexts> texts;
    {
        const std::lock_guard lock(guard);
        texts = byLanguage.value(lang);
    }
    if (!texts) {
        auto made = std::make_shared<InterfaceTexts>();
        auto state = currentState();
        QSet<QString> patterns;
        for (const auto& bundle : *bundlesOf(state, lang))
            for (auto it = bundle->localizable.cbegin(); it != bundle->localizable.cend(); ++it) {
                if (!it.value().contains(u'%') && !it.value().contains(u'{')) made->exact.insert(it.value());
                else if (l10nLiteralLetters(it.value()) >= 4) patterns.insert(it.value());
            }
        for (const QString& pattern : std::as_const(patterns))
            made->filled.emplace_back(l10nFilledPattern(pattern), QRegularExpression::DotMatchesEverythingOption);
        texts = made;
        const std::lock_guard lock(guard);
        byLanguage.insert(lang, texts);
    }
    if (texts->exact.contains(text)) return true;
    // Filled with a count, a time or a name: the words around it are ours. A long filling (a
    // title, an address, a message) makes the text the data's.
    constexpr qsizetype kShortFilling = 12;
    return std::any_of(texts->filled.cbegin(), texts->filled.cend(), [&](const QRegularExpression& re) {
        const QRegularExpressionMatch m = re.match(text);
        if (!m.hasMatch()) return false;
        for (int group = 1; group <= m.lastCapturedIndex(); ++group)
            if (m.capturedLength(group) > kShortFilling) return false;
        return true;
    });
}

QString keys(const QString& combination) {
    static const QRegularExpression names(QStringLiteral("\\b(Ctrl|Shift|Space)\\b"));
    QString out;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& m : names.globalMatch(combination)) {
        out += QStringView(combination).mid(from, m.capturedStart() - from);
        out += string(m.captured(1));
        from = m.capturedEnd();
    }
    out += QStringView(combination).mid(from);
    return out;
}

QString language() {
    return currentState()->language;
}

void setLanguage(const QString& code) {
    replaceState([&](State& s) { s.language = code; }, true, code);
}

void setResourceRootsForTesting(const QStringList& roots) {
    replaceState([&](State& s) { s.roots = roots.isEmpty() ? defaultRoots() : roots; }, false, {});
}

QString supportedLanguage(const QStringList& preferences) {
    for (const QString& tag : preferences) {
        if (auto code = interfaceCode(tag)) return *code;
    }
    return fallbackLanguage.toString();
}

std::optional<QString> interfaceCode(const std::optional<QString>& tag) {
    if (!tag) return std::nullopt;
    QString text = tag->trimmed();
    if (text.isEmpty()) return std::nullopt;
    text.replace(u'_', u'-');
    text = text.toLower();
    const QStringList pieces = text.split(u'-', Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return std::nullopt;
    const QString& base = pieces.first();
    if (interfaceCodes().contains(base)) return base;
    return std::nullopt;
}

QStringList resourceRoots() {
    return currentState()->roots;
}

QStringList bundles(const QString& code) {
    QStringList folders;
    for (const auto& bundle : *bundlesOf(currentState(), code)) folders << bundle->folder;
    return folders;
}

namespace {

// The count a filled argument shows ("1,234" is 1234), when it is a whole number.
std::optional<qint64> countOf(const QString& argument) {
    qint64 value = 0;
    bool digits = false;
    for (const QChar c : argument) {
        const int digit = c.digitValue();
        if (digit >= 0) {
            if (value > (std::numeric_limits<qint64>::max() - digit) / 10) return std::nullopt;
            value = value * 10 + digit;
            digits = true;
        } else if (c == u'.' || c == u',' || c.isSpace() || c == u'\u2019' || c == u'\'' || c == u'-' || c == u'\u2212') {
            continue;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    return value;
}

// The forms of a group "{a|b}" between `open` and `close`, split at its bars.
QStringList formsOf(const QString& format, qsizetype open, qsizetype close) {
    return format.mid(open + 1, close - open - 1).split(u'|');
}

} // namespace

QStringList pluralCategories(const QString& code) {
    Q_UNUSED(code); // every interface language has these two; see the header for one with more
    return {QStringLiteral("one"), QStringLiteral("other")};
}

QString pluralCategory(const QString& code, qint64 count) {
    // Whole counts only: the tables count items, never fractions.
    if (code == QLatin1String("fr")) return count == 0 || count == 1 ? QStringLiteral("one") : QStringLiteral("other");
    return count == 1 ? QStringLiteral("one") : QStringLiteral("other");
}

// Beside the conversions, a group after a filled count writes the form of that count's category:
// "%lld {issue|issues}". A group before any count, without "|", or whose number of forms is not
// the language's number of categories, stays as written.
QString format(const QString& format, const QStringList& arguments) {
    QString out;
    out.reserve(format.size() + 16 * arguments.size());
    qsizetype next = 0;
    const qsizetype n = format.size();
    qsizetype i = 0;
    std::optional<qint64> lastCount;
    const QString lang = language();
    while (i < n) {
        const QChar c = format[i];
        if (c == u'{' && lastCount) {
            const qsizetype close = format.indexOf(u'}', i + 1);
            const qsizetype bar = format.indexOf(u'|', i + 1);
            if (close > 0 && bar > i && bar < close) {
                const QStringList forms = formsOf(format, i, close);
                const QStringList categories = pluralCategories(lang);
                if (forms.size() == categories.size()) {
                    out += forms[categories.indexOf(pluralCategory(lang, *lastCount))];
                    i = close + 1;
                    continue;
                }
            }
        }
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < n && format[i + 1] == u'%') {
            out += u'%';
            i += 2;
            continue;
        }
        // % [position$] [flags] [width] [.precision] [length] conversion
        qsizetype j = i + 1;
        std::optional<qsizetype> position;
        qsizetype k = j;
        while (k < n && format[k].isDigit() && format[k].unicode() < 128) ++k;
        if (k > j && k < n && format[k] == u'$') {
            position = format.mid(j, k - j).toLongLong() - 1;
            j = k + 1;
        }
        while (j < n && QStringView(u"-+ 0#'").contains(format[j])) ++j;
        while (j < n && format[j].unicode() < 128 && format[j].isDigit()) ++j;
        if (j < n && format[j] == u'.') {
            ++j;
            while (j < n && format[j].unicode() < 128 && format[j].isDigit()) ++j;
        }
        while (j < n && QStringView(u"hlqLzjt").contains(format[j])) ++j;
        if (j < n && QStringView(u"@dDiuUxXoOfFeEgGcsSaA").contains(format[j])) {
            const qsizetype index = position.value_or(next);
            if (!position) ++next;
            if (index >= 0 && index < arguments.size()) {
                out += arguments[index];
                if (QStringView(u"dDiuU").contains(format[j])) lastCount = countOf(arguments[index]);
                i = j + 1;
                continue;
            }
        }
        // Not a conversion we fill: keep it as written.
        out += c;
        ++i;
    }
    return out;
}

} // namespace pemmo::L10n
