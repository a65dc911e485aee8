#include "settings/SettingsSearchEntry.h"

#include "foundation/L10n.h"

namespace pemmo {

QString SettingsSearchEntry::id() const {
    return SettingsTabs::rawValue(section) + QLatin1Char(':') + anchor + QLatin1Char(':') + title;
}

QList<SettingsSearchEntry> SettingsSearchEntry::catalog() {
    struct Row {
        const char* title;
        SettingsTab tab;
        const char* anchor;
        const char* scope;
        const char* keywords;
    };
    static const Row rows[] = {
        {"Account (user)", SettingsTab::general, "Account (user)", "Account (user)", "email sign in sign out workspace"},
        {"Interface language", SettingsTab::general, "Language", "Account (user)", "language locale translation"},
        {"Keyboard shortcut", SettingsTab::general, "Ask Oru anywhere", "This Mac", "shortcut hotkey ask oru command"},
        {"Launch at login and Dock", SettingsTab::general, "General", "This Mac", "startup dock version updates"},
        {"Preferred capture", SettingsTab::recording, "Capture", "This Mac", "record listen notetaker bot"},
        {"Meeting video", SettingsTab::recording, "Meeting video", "Account (user)", "video recording camera"},
        {"Meeting detection", SettingsTab::recording, "Meeting detection", "This Mac", "automatic start prompt"},
        {"Microphone and meeting audio", SettingsTab::recording, "Audio", "This Mac", "microphone sound input device audio"},
        {"Transcript and captions", SettingsTab::recording, "Meeting languages", "Mac and meeting",
         "language translate translation captions subtitles transcript"},
        {"Panel position, size and text", SettingsTab::panel, "Layout", "This Mac", "layout notch floating placement text size expand"},
        {"Panel transparency", SettingsTab::panel, "Transparency", "This Mac", "opacity glass blur"},
        {"Captions or coaching", SettingsTab::panel, "What the panel shows", "This Mac", "glance insights cues goals captions coaching"},
        {"Private voice questions", SettingsTab::panel, "Oru in the meeting", "This Mac",
         "whisper headset speak output right option accessibility"},
        {"Text Oru", SettingsTab::textOru, kSettingsTopAnchor, "Account (user)", "sms mobile number text phone"},
        {"Notifications", SettingsTab::notifications, kSettingsTopAnchor, "This Mac",
         "notifications alerts presence quiet do not disturb phone"},
        {"Privacy and permissions", SettingsTab::privacy, kSettingsTopAnchor, "This Mac",
         "privacy screen share permissions private details microphone access"},
        {"Text size and density", SettingsTab::appearance, "Reading", "This Mac",
         "reading fonts text size large larger comfortable compact density"},
        {"Light and dark appearance", SettingsTab::appearance, "Appearance", "This Mac", "theme dark light system color appearance"},
        {"Window and Oru bar transparency", SettingsTab::appearance, "Transparency", "This Mac", "opacity glass blur window oru"},
    };
    QList<SettingsSearchEntry> out;
    out.reserve(std::size(rows));
    for (const Row& row : rows) {
        const QString anchor = QString::fromUtf8(row.anchor);
        out.append(SettingsSearchEntry{L10n::string(QString::fromUtf8(row.title)), row.tab,
                                       anchor == QLatin1String(kSettingsTopAnchor) ? anchor : L10n::string(anchor),
                                       L10n::string(QString::fromUtf8(row.scope)), QString::fromUtf8(row.keywords)});
    }
    return out;
}

QString SettingsSearchEntry::folded(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing) continue;
        out.append(c);
    }
    return out.toCaseFolded();
}

QStringList SettingsSearchEntry::tokens(const QString& query) {
    QStringList out;
    QString current;
    for (QChar c : query) {
        if (c.isSpace()) {
            if (!current.isEmpty()) out.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty()) out.append(current);
    return out;
}

QList<SettingsSearchEntry> SettingsSearchEntry::search(const QString& query) {
    QStringList wanted;
    for (const QString& token : tokens(query)) wanted.append(folded(token));
    QList<SettingsSearchEntry> matches;
    for (const SettingsSearchEntry& entry : catalog()) {
        const QString text =
            folded(entry.title + QLatin1Char(' ') + SettingsTabs::title(entry.section) + QLatin1Char(' ') + entry.scope + QLatin1Char(' ') + entry.keywords);
        bool all = true;
        for (const QString& token : wanted) {
            if (!text.contains(token)) {
                all = false;
                break;
            }
        }
        if (all) matches.append(entry);
    }
    return matches;
}

} // namespace pemmo
