// Download naming and reservation, the shelf's list, the hand-off's decisions without the engine,
// the failure and retry decisions, the script panels' texts and sheets, and the opacity text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "support/TestSupport.h"
#include "workspace/PageLoadFailure.h"
#include "workspace/WorkspaceDownloadHandoff.h"
#include "workspace/WorkspaceDownloads.h"
#include "workspace/WorkspaceGlass.h"
#include "workspace/WorkspaceScriptPanels.h"

namespace pemmo {
namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(WorkspaceDownloadNames, SuggestedNamesBecomeSafeFileNames) {
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("a:b.txt"), QStringLiteral("a-b.txt")},
        {QStringLiteral("../../x.zip"), QStringLiteral("x.zip")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("folder/"), QStringLiteral("folder")},
        {QStringLiteral("  notes.txt \n"), QStringLiteral("notes.txt")},
        {QStringLiteral(".hidden"), QStringLiteral("Download")},
        {QStringLiteral(""), QStringLiteral("Download")},
        {QStringLiteral("/"), QStringLiteral("Download")},
        {QStringLiteral("..."), QStringLiteral("Download")},
        // Bidirectional, invisible and control characters go.
        {QString::fromUtf8("x\u202Etxt.exe"), QStringLiteral("xtxt.exe")},
        {QString::fromUtf8("in\u2066voice\u2069.pdf"), QStringLiteral("invoice.pdf")},
        {QString::fromUtf8("a\u200Bb\u200F.txt"), QStringLiteral("ab.txt")},
        {QString::fromUtf8("line\u2028two\x01.txt"), QStringLiteral("linetwo.txt")},
        {QString::fromUtf8("\u202E"), QStringLiteral("Download")},
    };
    for (const auto& [suggested, expected] : cases) EXPECT_EQ(downloadFileName(suggested), expected) << suggested.toStdString();

    EXPECT_EQ(numberedDownloadName(QStringLiteral("report.pdf"), 1), QStringLiteral("report.pdf"));
    EXPECT_EQ(numberedDownloadName(QStringLiteral("report.pdf"), 2), QStringLiteral("report 2.pdf"));
    EXPECT_EQ(numberedDownloadName(QStringLiteral("README"), 3), QStringLiteral("README 3"));
    EXPECT_EQ(numberedDownloadName(QStringLiteral("data.tar.gz"), 2), QStringLiteral("data.tar 2.gz"));
    EXPECT_EQ(numberedDownloadName(QStringLiteral("Download"), 10000), QStringLiteral("Download 10000"));
}

TEST(WorkspaceDownloadNames, RunnableFilesAreToldByNameTypeAndContents) {
    QTemporaryDir dir;
    const auto make = [&](const char* name, const QByteArray& contents, bool executable = false) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        writeFile(path, contents);
        if (executable) QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return path;
    };
    const std::vector<std::pair<QString, bool>> cases{
        {make("launch.desktop", "[Desktop Entry]\nExec=sh -c x\n"), true},
        {make("setup.sh", "echo hi\n"), true},
        {make("tool.AppImage", "x"), true},
        {make("Setup.EXE", "MZ"), true},
        {make("notes", "#!/bin/sh\nrm -rf ~\n"), true},
        {make("readme.txt", "#!/bin/sh\n"), true},
        {make("report", QByteArray::fromHex("7f454c4602010100000000000000000002003e00010000000000000000000000")), true},
        {make("data.bin.txt", "plain", true), true},
        {make("report.pdf", "%PDF-1.4\n"), false},
        {make("photo.png", "\x89PNG\r\n\x1a\n"), false},
        {make("notes.txt", "just text\n"), false},
        {make("sheet.csv", "a,b\n1,2\n"), false},
    };
    for (const auto& [path, runnable] : cases) EXPECT_EQ(isRunnableDownload(path), runnable) << QFileInfo(path).fileName().toStdString();
}

TEST(WorkspaceDownloadNames, ReservationsNeverShareOrOverwriteAFile) {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("report.pdf"));
    writeFile(existing, "the user's own report");

    // Two downloads of one name while neither has written anything yet.
    const auto first = reserveDownloadFile(QStringLiteral("report.pdf"), dir.path());
    const auto second = reserveDownloadFile(QStringLiteral("report.pdf"), dir.path());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(QFileInfo(*first).fileName(), QStringLiteral("report 2.pdf"));
    EXPECT_EQ(QFileInfo(*second).fileName(), QStringLiteral("report 3.pdf"));
    EXPECT_EQ(readFile(existing), QByteArray("the user's own report"));

    // A kept file stays taken; an unused reservation is dropped and its name is free again.
    writeFile(*first, "downloaded");
    keepDownloadFile(*first);
    releaseDownloadFile(*second);
    EXPECT_FALSE(QFileInfo::exists(*second));
    EXPECT_EQ(QFileInfo(*reserveDownloadFile(QStringLiteral("report.pdf"), dir.path())).fileName(), QStringLiteral("report 3.pdf"));
    // Once kept, a file is the user's: releasing it again leaves it alone.
    releaseDownloadFile(*first);
    EXPECT_EQ(readFile(*first), QByteArray("downloaded"));
}

TEST(WorkspaceDownloadNames, CountingGoesPastNineThousandNineHundredNinetyNine) {
    QTemporaryDir dir;
    for (int n = 1; n <= 9999; ++n) writeFile(dir.filePath(numberedDownloadName(QStringLiteral("Download"), n)), "x");
    const auto reserved = reserveDownloadFile(QStringLiteral(".hidden"), dir.path());
    ASSERT_TRUE(reserved);
    EXPECT_EQ(QFileInfo(*reserved).fileName(), QStringLiteral("Download 10000"));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("Download 9999"))), QByteArray("x"));
}

TEST(WorkspaceDownloadNames, FolderThatCannotHoldFiles) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain-file"));
    writeFile(file, "x");
    // A folder below a plain file can be neither created nor written.
    const auto reserved = reserveDownloadFile(QStringLiteral("a.txt"), file + QStringLiteral("/sub"));
    ASSERT_FALSE(reserved);
    EXPECT_FALSE(reserved.error().isEmpty());

    const DownloadFolder fallback = downloadFolderAt(file + QStringLiteral("/Downloads"));
    EXPECT_FALSE(fallback.isDownloads);
    EXPECT_EQ(fallback.path, QDir::tempPath());
    const DownloadFolder created = downloadFolderAt(dir.filePath(QStringLiteral("new/Downloads")));
    EXPECT_TRUE(created.isDownloads);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("new/Downloads"))).isDir());
}

WorkspaceDownloads::Entry runningEntry(const QString& file, std::function<void()> cancel = [] {}) {
    WorkspaceDownloads::Entry entry;
    entry.id = QUuid::createUuid();
    entry.file = file;
    entry.progress = [] { return DownloadProgress{10, 100}; };
    entry.cancel = std::move(cancel);
    return entry;
}

TEST(WorkspaceDownloadsList, FinishRemoveAndClear) {
    WorkspaceDownloads downloads;
    int cancelled = 0;
    for (int i = 1; i <= 4; ++i) downloads.append(runningEntry(QStringLiteral("/d/f%1").arg(i), [&] { ++cancelled; }));
    const auto ids = [&] {
        QStringList files;
        for (const auto& e : downloads.shelfEntries()) files.append(e.file);
        return files;
    };
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("/d/f2"), QStringLiteral("/d/f3"), QStringLiteral("/d/f4")}));

    const QUuid second = downloads.entries()[1].id;
    downloads.finish(second, std::nullopt);
    EXPECT_TRUE(downloads.entries()[1].isSaved());
    downloads.finish(downloads.entries()[2].id, QStringLiteral("Network error"));
    EXPECT_TRUE(downloads.entries()[2].isFailed());
    EXPECT_EQ(downloads.entries()[2].error, QStringLiteral("Network error"));

    // An id that is not on the list changes nothing and says nothing.
    int changes = 0;
    QObject::connect(&downloads, &WorkspaceDownloads::changed, [&] { ++changes; });
    downloads.finish(QUuid::createUuid(), QStringLiteral("late failure"));
    EXPECT_EQ(changes, 0);

    // Dismissing one of the three newest brings the oldest back.
    downloads.remove(downloads.entries()[3].id);
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("/d/f1"), QStringLiteral("/d/f2"), QStringLiteral("/d/f3")}));

    // The reset cancels the two still running and empties the list.
    downloads.clear();
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(downloads.entries().isEmpty());
}

// The hand-off's decisions, called as the engine calls them (no engine: no progress to read).
struct HandoffFixture {
    HandoffFixture() : handoff(downloads, QUrl(QStringLiteral("http://localhost:5173"))) {
        handoff.folder = [this] { return DownloadFolder{dir.path(), true}; };
        handoff.onAnnounce = [this](const QString& text) { announced.append(text); };
        handoff.userActed = [this] { return acted; };
        handoff.confirm = [this](const QString& file, const QString& site) {
            asked << file + u'@' + site;
            return confirmAnswer;
        };
    }
    // A download of the application's own files, as a page of it starts one.
    QString decide(QObject* download, const QString& name, const QUrl& page,
                   const QUrl& file = QUrl(QStringLiteral("http://localhost:5173/files/x"))) {
        return handoff.decideDestination(download, file, name, page);
    }
    bool acted = true;
    bool confirmAnswer = false;
    QStringList asked;
    QTemporaryDir dir;
    WorkspaceDownloads downloads;
    WorkspaceDownloadHandoff handoff;
    QStringList announced;
    QObject a, b;
};

TEST(WorkspaceDownloadHandoff, OnlyPagesOfTheAppSaveAndEachShows) {
    HandoffFixture f;
    // Another port, host or scheme is another site: refused, nothing on the shelf, no file.
    for (const char* page : {"http://localhost:8000/x", "http://127.0.0.1:5173/x", "https://localhost:5173/x", "about:blank"})
        EXPECT_TRUE(f.decide(&f.a, QStringLiteral("r.pdf"), QUrl(QString::fromLatin1(page))).isEmpty()) << page;
    EXPECT_TRUE(f.downloads.entries().isEmpty());
    EXPECT_TRUE(QDir(f.dir.path()).isEmpty());

    const QString path = f.decide(&f.a, QStringLiteral("r.pdf"), QUrl(QStringLiteral("http://localhost:5173/calendar")));
    EXPECT_EQ(path, f.dir.filePath(QStringLiteral("r.pdf")));
    ASSERT_EQ(f.downloads.entries().size(), 1);
    EXPECT_TRUE(f.downloads.entries()[0].isRunning());

    writeFile(path, "pdf");
    f.handoff.downloadFinished(&f.a);
    EXPECT_TRUE(f.downloads.entries()[0].isSaved());
    EXPECT_EQ(f.announced, QStringList{QStringLiteral("Saved to Downloads: r.pdf")});
    EXPECT_EQ(WorkspaceDownloadHandoff::savedText(f.downloads.entries()[0]), QStringLiteral("Saved to Downloads"));
    // A second end for the same download, or one never decided, is ignored.
    f.handoff.downloadFinished(&f.a);
    f.handoff.downloadFailed(&f.b, QStringLiteral("x"));
    EXPECT_EQ(f.announced.size(), 1);
    EXPECT_EQ(f.downloads.entries().size(), 1);
}

TEST(WorkspaceDownloadHandoff, OnlyTheAppsOwnFilesWithTheUsersSayAndAFewPerPage) {
    HandoffFixture f;
    const QUrl page(QStringLiteral("http://localhost:5173/files"));
    // The file's own address must be of the application too (a frame of another site starts
    // downloads of its own files); a blob the page made is its own.
    struct Row {
        const char* file;
        bool saved;
    };
    std::vector<std::unique_ptr<QObject>> downloads;
    for (const Row& row : {Row{"http://localhost:8000/files/a", false}, Row{"https://evil.test/a.exe", false},
                           Row{"http://user:pw@localhost:5173/a", false}, Row{"data:text/plain,hi", false},
                           Row{"blob:http://evil.test/1234", false}, Row{"blob:http://localhost:5173/1234", true},
                           Row{"http://localhost:5173/files/b", true}}) {
        downloads.push_back(std::make_unique<QObject>());
        EXPECT_EQ(!f.decide(downloads.back().get(), QStringLiteral("f.txt"), page, QUrl(QString::fromLatin1(row.file))).isEmpty(), row.saved)
            << row.file;
    }
    EXPECT_EQ(f.downloads.entries().size(), 2);

    // Without a user act the user is asked, naming the file and the site; Cancel refuses.
    f.acted = false;
    downloads.push_back(std::make_unique<QObject>());
    EXPECT_TRUE(f.decide(downloads.back().get(), QStringLiteral("x\u202Etxt.exe"), page).isEmpty());
    EXPECT_EQ(f.asked, QStringList{QStringLiteral("xtxt.exe@localhost")});
    f.confirmAnswer = true;
    downloads.push_back(std::make_unique<QObject>());
    EXPECT_FALSE(f.decide(downloads.back().get(), QStringLiteral("y.txt"), page).isEmpty());
    EXPECT_EQ(f.downloads.entries().size(), 3);

    // One page load starts at most five; the next load starts its own five.
    f.acted = true;
    for (int i = 0; i < 4; ++i) {
        downloads.push_back(std::make_unique<QObject>());
        f.decide(downloads.back().get(), QStringLiteral("n.txt"), page);
    }
    EXPECT_EQ(f.downloads.entries().size(), WorkspaceDownloadHandoff::kMaxDownloadsPerLoad);
    f.handoff.pageLoadStarted();
    downloads.push_back(std::make_unique<QObject>());
    EXPECT_FALSE(f.decide(downloads.back().get(), QStringLiteral("n.txt"), page).isEmpty());
}

TEST(WorkspaceDownloadHandoff, FailureDropsThePlaceholderAndKeepsTheEntry) {
    HandoffFixture f;
    const QUrl page(QStringLiteral("http://localhost:5173/files"));
    const QString path = f.decide(&f.a, QStringLiteral("big.zip"), page);
    ASSERT_TRUE(QFileInfo::exists(path));
    writeFile(path, "the first part"); // what the engine wrote before the connection went
    f.handoff.downloadFailed(&f.a, QStringLiteral("Network disconnected"));
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_EQ(f.downloads.entries().size(), 1);
    EXPECT_EQ(f.downloads.entries()[0].error, QStringLiteral("Network disconnected"));
    EXPECT_TRUE(f.announced.isEmpty());

    // Without a usable folder the download fails visibly, naming why.
    f.handoff.folder = [] { return DownloadFolder{QStringLiteral("/proc/no-such-folder"), true}; };
    EXPECT_TRUE(f.decide(&f.b, QStringLiteral("c.txt"), page).isEmpty());
    ASSERT_EQ(f.downloads.entries().size(), 2);
    EXPECT_TRUE(f.downloads.entries()[1].isFailed());
    EXPECT_FALSE(f.downloads.entries()[1].error->isEmpty());
}

TEST(WorkspaceDownloadHandoff, OutsideTheDownloadsFolderTheTextsNameTheFolder) {
    HandoffFixture f;
    f.handoff.folder = [&] { return DownloadFolder{f.dir.path(), false}; };
    const QString path = f.decide(&f.a, QStringLiteral("r.pdf"), QUrl(QStringLiteral("http://localhost:5173/")));
    f.handoff.downloadFinished(&f.a);
    EXPECT_EQ(f.announced, QStringList{QStringLiteral("Saved to %1").arg(path)});
    EXPECT_EQ(WorkspaceDownloadHandoff::savedText(f.downloads.entries()[0]), QStringLiteral("Saved to %1").arg(f.dir.path()));
}

TEST(WorkspacePageLoadFailure, Responses) {
    using Action = LoadFailureResponse::Action;
    const QUrl url(QStringLiteral("http://localhost:5173/calendar"));
    const PageLoadError failed{PageLoadError::End::Failed, QStringLiteral("Connection refused"), url};
    const PageLoadError aborted{PageLoadError::End::Aborted, QString(), url};
    const PageLoadError stopped{PageLoadError::End::Stopped, QString(), url};
    struct Case {
        PageLoadError error;
        PageLoadState state;
        Action action;
    };
    const std::vector<Case> cases{
        // Ignorable ends: nothing while another load runs or the overlay shows; a covered page is
        // revealed later.
        {aborted, {.loading = true, .covered = true}, Action::Nothing},
        {aborted, {.covered = true}, Action::ArmRevealFallback},
        {stopped, {.overlayShowing = true, .covered = true}, Action::Nothing},
        {stopped, {.pageReady = true}, Action::Nothing},
        // Failures: an alert over a ready page, else the overlay.
        {failed, {.pageReady = true}, Action::Alert},
        {failed, {.covered = true}, Action::Overlay},
        {failed, {.loading = true, .covered = true}, Action::Overlay},
    };
    for (const auto& c : cases) EXPECT_EQ(respondToLoadFailure(c.error, c.state).action, c.action);

    const auto alert = respondToLoadFailure(failed, {.pageReady = true});
    EXPECT_EQ(alert.title, QStringLiteral("That page did not load"));
    EXPECT_EQ(alert.detail, QStringLiteral("Connection refused"));
    EXPECT_TRUE(alert.finishProgress);
    const auto overlay = respondToLoadFailure(failed, {});
    EXPECT_EQ(overlay.detail, QStringLiteral("Connection refused"));
    EXPECT_EQ(overlay.failedURL, url);
    const auto server = respondToServerFailure(url, false);
    EXPECT_EQ(server.action, Action::Overlay);
    EXPECT_EQ(server.detail, QStringLiteral("Pemmo is not responding right now. Try again in a moment."));
    EXPECT_EQ(respondToServerFailure(url, true).action, Action::Alert);
}

TEST(WorkspacePageLoadFailure, RetryPlans) {
    using Kind = RetryPlan::Kind;
    const QUrl page(QStringLiteral("http://localhost:5173/tasks"));
    const QUrl sso(QStringLiteral("http://localhost:5173/sso/complete?code=x"));
    EXPECT_EQ(planRetry(true, page, true, true), (RetryPlan{Kind::LoadURL, page}));
    EXPECT_EQ(planRetry(true, sso, true, true).kind, Kind::Reload);
    EXPECT_EQ(planRetry(true, QUrl(QStringLiteral("https://elsewhere.test/")), false, true).kind, Kind::Reload);
    EXPECT_EQ(planRetry(true, std::nullopt, false, false).kind, Kind::Reload);
    EXPECT_EQ(planRetry(false, page, true, true).kind, Kind::LoadDestination);
    EXPECT_EQ(planRetry(false, page, true, false).kind, Kind::StayCovered);
}

TEST(WorkspaceGlassText, PercentText) {
    const std::vector<std::pair<double, QString>> cases{
        {1.0, QStringLiteral("100%")}, {0.85, QStringLiteral("85%")},  {0.835, QStringLiteral("84%")},
        {0.5, QStringLiteral("70%")},  {1.4, QStringLiteral("100%")},  {std::nan(""), QStringLiteral("100%")},
        {0.7, QStringLiteral("70%")},  {0.994, QStringLiteral("99%")},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(WorkspaceGlass::percentText(value), text) << value;
}

TEST(WorkspaceScriptPanels, MessageTexts) {
    using Texts = WorkspaceScriptPanels::Texts;
    const std::vector<std::pair<QString, Texts>> cases{
        {QStringLiteral("Delete this?\nThis cannot be undone."), {QStringLiteral("Delete this?"), QStringLiteral("This cannot be undone.")}},
        {QStringLiteral(""), {QStringLiteral("Pemmo"), std::nullopt}},
        {QStringLiteral("\n\n"), {QStringLiteral("Pemmo"), std::nullopt}},
        {QStringLiteral("\nSaved"), {QStringLiteral("Saved"), std::nullopt}},
        {QStringLiteral("One\n\n  two\nthree \n"), {QStringLiteral("One"), QStringLiteral("two\nthree")}},
    };
    for (const auto& [message, texts] : cases) EXPECT_EQ(WorkspaceScriptPanels::panelTexts(message), texts) << message.toStdString();
}

// Clicks the sheet's button titled `title` as soon as the sheet shows.
void answerWith(WorkspaceScriptPanels& panels, const QString& title, QStringList* shown = nullptr) {
    QObject::connect(&panels, &WorkspaceScriptPanels::presented, &panels, [title, shown](QDialog* sheet) {
        auto* box = qobject_cast<QMessageBox*>(sheet);
        ASSERT_TRUE(box);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        if (shown) *shown << box->text() << box->informativeText();
        for (QAbstractButton* button : box->buttons()) {
            if (shown) *shown << button->text();
        }
        QTimer::singleShot(0, box, [box, title] {
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == title) button->click();
            }
        });
    });
}

TEST(WorkspaceScriptPanels, SheetsOnlyForTheAppWhileTheWindowShows) {
    QWidget window;
    const QUrl app(QStringLiteral("http://localhost:5173"));
    WorkspaceScriptPanels panels(app, [&] { return &window; });
    int presented = 0;
    QObject::connect(&panels, &WorkspaceScriptPanels::presented, [&] { ++presented; });

    // Hidden window: defaults at once.
    EXPECT_FALSE(panels.confirm(app, QStringLiteral("Sure?")));
    window.show();
    // A frame of another site (another port counts): defaults at once.
    EXPECT_FALSE(panels.confirm(QUrl(QStringLiteral("http://localhost:8000")), QStringLiteral("Sure?")));
    panels.alert(QUrl(QStringLiteral("https://ads.example")), QStringLiteral("Hi"));
    EXPECT_EQ(presented, 0);

    QStringList shown;
    answerWith(panels, QStringLiteral("Cancel"), &shown);
    EXPECT_FALSE(panels.confirm(app, QStringLiteral("Delete this?\nThis cannot be undone.")));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Delete this?"), QStringLiteral("This cannot be undone."), QStringLiteral("OK"),
                                  QStringLiteral("Cancel")}));
    EXPECT_FALSE(panels.isPresenting());
}

TEST(WorkspaceScriptPanels, OkConfirmsAndAResetAnswersTheDefault) {
    QWidget window;
    window.show();
    const QUrl app(QStringLiteral("http://localhost:5173"));
    {
        WorkspaceScriptPanels panels(app, [&] { return &window; });
        answerWith(panels, QStringLiteral("OK"));
        EXPECT_TRUE(panels.confirm(app, QStringLiteral("Go?")));
    }
    // A panel still showing when the page is reset (or its renderer ends) gets the default.
    WorkspaceScriptPanels panels(app, [&] { return &window; });
    QPointer<QDialog> sheet;
    QObject::connect(&panels, &WorkspaceScriptPanels::presented, [&](QDialog* shown) {
        sheet = shown;
        QTimer::singleShot(0, &panels, [&] { panels.answerDefaults(); });
    });
    EXPECT_FALSE(panels.confirm(app, QStringLiteral("Go?")));
    EXPECT_TRUE(test::waitUntil([&] { return sheet.isNull(); }));

    // The same when the panels go with their window while the sheet shows.
    auto owned = std::make_unique<WorkspaceScriptPanels>(app, [&] { return &window; });
    QObject::connect(owned.get(), &WorkspaceScriptPanels::presented, [&](QDialog*) {
        QTimer::singleShot(0, [&] { owned.reset(); });
    });
    EXPECT_FALSE(owned->confirm(app, QStringLiteral("Go?")));
    EXPECT_FALSE(owned);
}

} // namespace
} // namespace pemmo
