#pragma once
// The native panels a workspace page may ask for: a script's alert and confirmation, and the
// file chooser of a file input. Each shows as a window-modal sheet on the page's window.
//
// The engine waits for the answer inside its own call, so a panel runs a local event loop until
// the user answers it, or until answerDefaults() ends it with the default answer (an alert simply
// closes, a confirmation is refused, no file is chosen). The window calls answerDefaults() when
// its page is reset, when the page's renderer ends and when it is torn down; destroying the
// panels does it too. The page is inside its own call while a panel shows: whoever tears the
// window down deletes the view with deleteLater(), never directly.
//
// Alerts and confirmations are shown only for a frame of the web application itself (the same
// scheme, host and port as its base: another server on the same host is another site) and only
// while the window is visible (minimised counts); every other one gets its default at once. The
// file chooser needs only the visible window.
//
// Contract: main thread only.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "workspace/WebEngineBackend.h"

class QDialog;
class QWidget;

namespace pemmo {

class WorkspaceScriptPanels final : public QObject {
    Q_OBJECT

public:
    // `window` answers the window the sheets belong to (null: none, every panel gets its default).
    WorkspaceScriptPanels(QUrl appBase, std::function<QWidget*()> window, QObject* parent = nullptr);
    ~WorkspaceScriptPanels() override;

    // Answers `view`'s page's panels from now on.
    void attach(WebEngineBackend& engine, QWidget* view);

    // The panels, also callable directly.
    void alert(const QUrl& securityOrigin, const QString& message);
    bool confirm(const QUrl& securityOrigin, const QString& message);
    QStringList chooseFiles(WebEngineBackend::FileChoice mode, const QStringList& suggested, const QStringList& acceptedTypes);
    // Asks whether to save a download the page started without a user act: "Download “file” from
    // site?" with Download and Cancel, Cancel the default. Refused while the window is hidden.
    bool confirmDownload(const QString& fileName, const QString& site);

    // Ends every panel that shows with its default answer.
    void answerDefaults();
    bool isPresenting() const { return !running_.empty(); }

    // A script's message as a panel shows it: the text before the first line break that follows
    // some text, and the rest, trimmed, as the informative text; "Pemmo" for a message without
    // text.
    struct Texts {
        QString text;
        std::optional<QString> informative;
        bool operator==(const Texts&) const = default;
    };
    static Texts panelTexts(const QString& message);

Q_SIGNALS:
    // A sheet is showing (its buttons are the dialog's).
    void presented(QDialog* sheet);

private:
    struct Running;
    // Shows `sheet` window-modal and waits for it; the dialog's result, or nothing when it was
    // ended by answerDefaults() or went with its window.
    static std::optional<int> runSheet(QPointer<WorkspaceScriptPanels> self, QDialog* sheet);
    QWidget* visibleWindow() const;
    bool mayAlert(const QUrl& securityOrigin) const;

    QUrl appBase_;
    std::function<QWidget*()> window_;
    std::vector<std::shared_ptr<Running>> running_;
};

// The alert a window shows when a page it had shown did not load: title, detail and "OK", as a
// sheet that needs no answer. Nothing shows while the window is hidden or gone.
void showFailureAlert(QWidget* window, const QString& title, const QString& detail);

} // namespace pemmo
