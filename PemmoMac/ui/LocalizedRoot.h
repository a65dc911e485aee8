#pragma once
// The root of a hosted window's views. It hands the interface language (as the subtree's locale),
// the workspace accent (as the palette's Highlight) and the reading preferences down to its
// content, and repaints the content when the application's light/dark appearance changes.
// A new workspace palette gives the content a new identity: the content is destroyed and built
// again from the factory, so nothing below keeps colours or state of the old palette. Language,
// appearance and reading changes update the content in place.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "ui/Theme.h"

namespace pemmo {

class LanguageService;
class ReadingPreferences;
class ThemeStore;
class ViewEnvironment;

class LocalizedRoot final : public QWidget {
    Q_OBJECT

public:
    using ContentFactory = std::function<QWidget*()>;

    // The services must outlive the root. The reading preferences are applied to the environment
    // the root draws against (the application's unless an ancestor carries its own).
    LocalizedRoot(LanguageService& languages, ThemeStore& theme, ReadingPreferences& reading, ContentFactory content,
                  QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    // The identity of the content now shown ("84CC16-BEF264").
    const QString& identity() const { return identity_; }

    // "%06X-%06X" of the palette's primary and secondary colours.
    static QString identityText(const ThemePalette& palette);

Q_SIGNALS:
    // The content was built again (a new palette).
    void rebuilt();

private:
    void applyLanguage();
    void applyAccent();
    void applyTheme();
    void rebuild();
    void repaintContent();

    QPointer<LanguageService> languages_;
    QPointer<ThemeStore> theme_;
    ContentFactory factory_;
    QPointer<QWidget> content_;
    QString identity_;
};

} // namespace pemmo
