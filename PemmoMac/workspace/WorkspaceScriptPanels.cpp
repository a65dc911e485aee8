#include "workspace/WorkspaceScriptPanels.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "foundation/L10n.h"
#include "workspace/WebBridge.h"
#include "ui/LiteralText.h"

namespace pemmo {

struct WorkspaceScriptPanels::Running {
    QPointer<QDialog> sheet;
    QEventLoop* loop = nullptr;
    bool done = false;
    bool ended = false; // answered by answerDefaults()
};

WorkspaceScriptPanels::WorkspaceScriptPanels(QUrl appBase, std::function<QWidget*()> window, QObject* parent)
    : QObject(parent), appBase_(std::move(appBase)), window_(std::move(window)) {}

WorkspaceScriptPanels::~WorkspaceScriptPanels() {
    answerDefaults();
}

void WorkspaceScriptPanels::attach(WebEngineBackend& engine, QWidget* view) {
    QPointer<WorkspaceScriptPanels> self(this);
    WebEngineBackend::ScriptPanels panels;
    panels.alert = [self](const QUrl& origin, const QString& message) {
        if (self) self->alert(origin, message);
    };
    panels.confirm = [self](const QUrl& origin, const QString& message) {
        return self ? self->confirm(origin, message) : false;
    };
    panels.chooseFiles = [self](WebEngineBackend::FileChoice mode, const QStringList& suggested, const QStringList& types) {
        return self ? self->chooseFiles(mode, suggested, types) : QStringList();
    };
    engine.setScriptPanels(view, std::move(panels));
}

WorkspaceScriptPanels::Texts WorkspaceScriptPanels::panelTexts(const QString& message) {
    // The first line that holds text, then everything after the line break that ends it.
    qsizetype start = 0;
    while (start < message.size() && (message[start] == u'\n' || message[start] == u'\r')) ++start;
    if (start >= message.size()) return {QStringLiteral("Pemmo"), std::nullopt};
    qsizetype end = start;
    while (end < message.size() && message[end] != u'\n' && message[end] != u'\r') ++end;
    Texts texts{message.mid(start, end - start), std::nullopt};
    const QString rest = message.mid(end).trimmed();
    if (!rest.isEmpty()) texts.informative = rest;
    return texts;
}

QWidget* WorkspaceScriptPanels::visibleWindow() const {
    QWidget* window = window_ ? window_() : nullptr;
    // A minimised window is still visible to the toolkit; a hidden one is not.
    return window && window->isVisible() ? window : nullptr;
}

bool WorkspaceScriptPanels::mayAlert(const QUrl& securityOrigin) const {
    return isSameAppOrigin(securityOrigin, appBase_) && visibleWindow();
}

std::optional<int> WorkspaceScriptPanels::runSheet(QPointer<WorkspaceScriptPanels> self, QDialog* sheet) {
    auto running = std::make_shared<Running>();
    running->sheet = sheet;
    std::optional<int> result;
    QEventLoop loop;
    QObject::connect(sheet, &QDialog::finished, &loop, [&result, &loop, running](int code) {
        if (!running->ended) result = code;
        running->done = true;
        loop.quit();
    });
    QObject::connect(sheet, &QObject::destroyed, &loop, [&loop, running] {
        running->done = true;
        loop.quit();
    });
    self->running_.push_back(running);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    Q_EMIT self->presented(sheet);
    running->loop = &loop;
    if (!running->done && !running->ended) loop.exec();
    running->loop = nullptr;
    // The panels may have gone meanwhile (their window's teardown): only the shared state is ours.
    if (self) std::erase(self->running_, running);
    if (running->sheet) {
        running->sheet->hide();
        running->sheet->deleteLater();
    }
    return result;
}

void WorkspaceScriptPanels::answerDefaults() {
    const auto running = running_;
    for (const auto& panel : running) {
        panel->ended = true;
        if (panel->loop) panel->loop->quit();
    }
}

namespace {

// Texts from a page or from the engine are never markup, the informative line included.
void setPlainTexts(QMessageBox* box, const QString& text, const std::optional<QString>& informative) {
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    if (informative) box->setInformativeText(*informative);
    for (QLabel* label : box->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

QMessageBox* scriptSheet(QWidget* window, const QString& message, bool withCancel) {
    const auto texts = WorkspaceScriptPanels::panelTexts(message);
    auto* box = new QMessageBox(window);
    setPlainTexts(box, texts.text, texts.informative);
    box->setIcon(QMessageBox::NoIcon);
    QPushButton* ok = box->addButton(literalText(L10n::string(QStringLiteral("OK"))), QMessageBox::AcceptRole);
    if (withCancel) box->addButton(literalText(L10n::string(QStringLiteral("Cancel"))), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    return box;
}

} // namespace

void WorkspaceScriptPanels::alert(const QUrl& securityOrigin, const QString& message) {
    if (!mayAlert(securityOrigin)) return;
    runSheet(this, scriptSheet(visibleWindow(), message, false));
}

bool WorkspaceScriptPanels::confirm(const QUrl& securityOrigin, const QString& message) {
    if (!mayAlert(securityOrigin)) return false;
    QMessageBox* box = scriptSheet(visibleWindow(), message, true);
    QPointer<QAbstractButton> ok = box->buttons().value(0);
    bool accepted = false;
    connect(box, &QMessageBox::buttonClicked, box, [&accepted, ok](QAbstractButton* button) { accepted = button == ok; });
    const auto result = runSheet(this, box);
    return result.has_value() && accepted;
}

bool WorkspaceScriptPanels::confirmDownload(const QString& fileName, const QString& site) {
    QWidget* window = visibleWindow();
    if (!window) return false;
    auto* box = new QMessageBox(window);
    setPlainTexts(box, L10n::format(L10n::string(QStringLiteral("Download “%@” from %@?")), {fileName, site}),
                  L10n::string(QStringLiteral("The page started this download without you asking for it.")));
    box->setIcon(QMessageBox::NoIcon);
    QPointer<QAbstractButton> download = box->addButton(literalText(L10n::string(QStringLiteral("Download"))), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(literalText(L10n::string(QStringLiteral("Cancel"))), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    bool accepted = false;
    connect(box, &QMessageBox::buttonClicked, box, [&accepted, download](QAbstractButton* button) { accepted = button == download; });
    const auto result = runSheet(this, box);
    return result.has_value() && accepted;
}

QStringList WorkspaceScriptPanels::chooseFiles(WebEngineBackend::FileChoice mode, const QStringList& suggested,
                                               const QStringList&) {
    QWidget* window = visibleWindow();
    if (!window) return {};
    auto* panel = new QFileDialog(window);
    switch (mode) {
    case WebEngineBackend::FileChoice::OpenFile: panel->setFileMode(QFileDialog::ExistingFile); break;
    case WebEngineBackend::FileChoice::OpenFiles: panel->setFileMode(QFileDialog::ExistingFiles); break;
    case WebEngineBackend::FileChoice::OpenFolder: panel->setFileMode(QFileDialog::Directory); break;
    case WebEngineBackend::FileChoice::Save:
        panel->setFileMode(QFileDialog::AnyFile);
        panel->setAcceptMode(QFileDialog::AcceptSave);
        break;
    }
    if (!suggested.isEmpty()) panel->selectFile(suggested.first());
    QStringList chosen;
    connect(panel, &QFileDialog::filesSelected, panel, [&chosen](const QStringList& files) { chosen = files; });
    const auto result = runSheet(this, panel);
    if (!result || *result != QDialog::Accepted) return {};
    return chosen;
}

void showFailureAlert(QWidget* window, const QString& title, const QString& detail) {
    if (!window || !window->isVisible()) return;
    auto* box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    setPlainTexts(box, title, detail);
    box->setIcon(QMessageBox::NoIcon);
    box->addButton(literalText(L10n::string(QStringLiteral("OK"))), QMessageBox::AcceptRole);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

} // namespace pemmo
