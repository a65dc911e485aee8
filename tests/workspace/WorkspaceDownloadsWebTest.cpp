// Downloads and script panels of real pages in the engine, on the test display, against the
// development service: same-named downloads land side by side, intact; a dropped connection fails
// its entry and leaves no file; a cancelled one goes at once; a page of another origin saves
// nothing; confirmations and alerts show as sheets, and a page torn down while one shows answers it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <memory>

#include "WorkspaceTestSupport.h"
#include "devservice/Fault.h"
#include "devservice/modules/WebPages.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/WebSessionHost.h"
#include "workspace/WorkspaceDownloadHandoff.h"
#include "workspace/WorkspaceDownloads.h"
#include "workspace/WorkspaceDownloadHandoff.h"
#include "workspace/WorkspaceScriptPanels.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;

// A window with one page and the download and panel handling a workspace window gives it.
struct DownloadWindow {
    explicit DownloadWindow(WorkspaceFixture& f)
        : fixture(f), handoff(downloads, f.environment.appBase),
          panels(f.environment.appBase, [this] { return window.get(); }) {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        view = CockpitWindowController::makeWebView(nullptr, QStringLiteral("pemmoMac"), *f.host);
        EXPECT_TRUE(view);
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(view);
        handoff.folder = [this] { return DownloadFolder{folder.path(), true}; };
        handoff.onAnnounce = [this](const QString& text) { announced.append(text); };
        handoff.userActed = [this] { return acted; };
        handoff.confirm = [this](const QString& file, const QString& site) {
            asked << file + u'@' + site;
            return confirmAnswer;
        };
        handoff.attach(*f.host->engine(), view);
        panels.attach(*f.host->engine(), view);
        window->show();
    }

    void open(const QUrl& url, const QJsonArray& actions) {
        dev::WebPagesModule::of(*fixture.dev)->setPageScript(url.path(), actions);
        fixture.host->engine()->load(view, url);
    }
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    bool allEnded(int count) const {
        if (downloads.entries().size() != count) return false;
        return std::none_of(downloads.entries().begin(), downloads.entries().end(), [](const auto& e) { return e.isRunning(); });
    }

    WorkspaceFixture& fixture;
    QTemporaryDir folder;
    WorkspaceDownloads downloads;
    WorkspaceDownloadHandoff handoff;
    WorkspaceScriptPanels panels;
    std::unique_ptr<QWidget> window;
    QPointer<QWidget> view;
    QStringList announced;
    // Whether the user just acted in the page, and what a confirmation answers.
    bool acted = true;
    bool confirmAnswer = false;
    QStringList asked;
};

// Counts the downloads the page's profile was asked for.
int* countRequests(WorkspaceFixture& f) {
    auto* seen = new int(0);
    auto* profile = qobject_cast<QWebEngineProfile*>(f.host->profile());
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, [seen](QWebEngineDownloadRequest*) { ++*seen; });
    return seen;
}

QByteArray pattern(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject download(const QUrl& url) {
    return QJsonObject{{QStringLiteral("download"), url.toString()}};
}

QList<QJsonObject> reports(WorkspaceFixture& f, const QString& type) {
    QList<QJsonObject> found;
    for (const QJsonObject& report : dev::WebPagesModule::of(*f.dev)->reports()) {
        const QJsonObject state = report.value(QStringLiteral("state")).toObject();
        if (state.value(QStringLiteral("type")).toString() == type) found.append(state);
    }
    return found;
}

TEST(WorkspaceDownloadsWeb, SameNamedDownloadsLandSideBySideIntact) {
    WorkspaceFixture f(false);
    DownloadWindow w(f);
    {
        QFile mine(w.folder.filePath(QStringLiteral("report.pdf")));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("the user's own report");
    }
    // Two at once, slow enough that both run together.
    const QUrl file = f.dev.webUrl(QStringLiteral("/dev/files/report.pdf?size=300000&rate=600000"));
    w.open(f.dev.webUrl(QStringLiteral("/files")), QJsonArray{download(file), download(file)});
    ASSERT_TRUE(waitUntil([&] { return w.downloads.entries().size() == 2; }));
    EXPECT_TRUE(w.downloads.entries()[0].isRunning() && w.downloads.entries()[1].isRunning());
    ASSERT_TRUE(waitUntil([&] { return w.allEnded(2); }));

    EXPECT_EQ(w.files(), (QStringList{QStringLiteral("report 2.pdf"), QStringLiteral("report 3.pdf"), QStringLiteral("report.pdf")}));
    EXPECT_EQ(contents(w.folder.filePath(QStringLiteral("report.pdf"))), QByteArray("the user's own report"));
    for (const auto& entry : w.downloads.entries()) {
        EXPECT_TRUE(entry.isSaved()) << entry.error.value_or(QString()).toStdString();
        EXPECT_TRUE(contents(entry.file) == pattern(300000)) << entry.file.toStdString();
    }
    EXPECT_EQ(w.announced.size(), 2);
    EXPECT_TRUE(w.announced.contains(QStringLiteral("Saved to Downloads: report 2.pdf")));
}

TEST(WorkspaceDownloadsWeb, DroppedConnectionFailsAndCancelRemoves) {
    WorkspaceFixture f(false);
    DownloadWindow w(f);
    f.dev->injectFault(QStringLiteral("GET"), QStringLiteral("/dev/files/{name}"), dev::Fault::dropAfterBytes(20000));
    w.open(f.dev.webUrl(QStringLiteral("/broken")),
           QJsonArray{download(f.dev.webUrl(QStringLiteral("/dev/files/broken.bin?size=100000")))});
    // An interrupted download is ended, not left to resume.
    ASSERT_TRUE(waitUntil([&] { return w.allEnded(1); }));
    const auto failed = w.downloads.entries()[0];
    EXPECT_TRUE(failed.isFailed());
    EXPECT_FALSE(failed.error.value_or(QString()).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return w.files().isEmpty(); })) << w.files().join(u',').toStdString();
    EXPECT_TRUE(w.announced.isEmpty());

    // A slow one, of unknown length, cancelled from the shelf while it runs.
    w.downloads.clear();
    w.open(f.dev.webUrl(QStringLiteral("/slow")),
           QJsonArray{download(f.dev.webUrl(QStringLiteral("/dev/files/slow.bin?size=2000000&rate=40000&unknown=1")))});
    ASSERT_TRUE(waitUntil([&] {
        return w.downloads.entries().size() == 1 && w.downloads.entries()[0].isRunning() &&
               w.downloads.entries()[0].progress().completed > 0;
    }));
    EXPECT_LE(w.downloads.entries()[0].progress().total, 0); // no length: the shelf says "Downloading…"
    const auto running = w.downloads.entries()[0];
    running.cancel();
    w.downloads.remove(running.id);
    EXPECT_TRUE(w.downloads.entries().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return w.files().isEmpty(); })) << w.files().join(u',').toStdString();
    // The engine's late failure report finds no entry.
    EXPECT_TRUE(w.downloads.entries().isEmpty());
}

TEST(WorkspaceDownloadsWeb, PagesOfAnotherOriginSaveNothing) {
    WorkspaceFixture f(false);
    DownloadWindow w(f);
    // The same server under another host name is another origin.
    QUrl other = f.dev.webUrl(QStringLiteral("/elsewhere"));
    other.setHost(QStringLiteral("localhost"));
    int seen = 0;
    auto* profile = qobject_cast<QWebEngineProfile*>(f.host->profile());
    ASSERT_TRUE(profile);
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, [&](QWebEngineDownloadRequest* request) {
        ++seen;
        EXPECT_NE(request->state(), QWebEngineDownloadRequest::DownloadInProgress);
    });
    QUrl file = f.dev.webUrl(QStringLiteral("/dev/files/x.bin?size=1000"));
    file.setHost(QStringLiteral("localhost"));
    w.open(other, QJsonArray{download(file), QJsonObject{{QStringLiteral("confirm"), QStringLiteral("Allow?")}}});
    // Its confirmation gets the default without a sheet.
    ASSERT_TRUE(waitUntil([&] { return !reports(f, QStringLiteral("confirm_result")).isEmpty(); }));
    EXPECT_FALSE(reports(f, QStringLiteral("confirm_result"))[0].value(QStringLiteral("ok")).toBool());
    ASSERT_TRUE(waitUntil([&] { return seen == 1; }));
    EXPECT_TRUE(w.downloads.entries().isEmpty());
    EXPECT_TRUE(w.files().isEmpty());
}

TEST(WorkspaceDownloadsWeb, UnaskedDownloadsAreConfirmedAFewPerPageWithCleanNames) {
    WorkspaceFixture f(false);
    DownloadWindow w(f);
    std::unique_ptr<int> seen(countRequests(f));
    w.acted = false;
    w.confirmAnswer = true;
    // Ten downloads started by script alone, named to read backwards.
    const QUrl file = f.dev.webUrl(QStringLiteral("/dev/files/invoice%E2%80%AEfdp.exe?size=1000"));
    QJsonArray ten;
    for (int i = 0; i < 10; ++i) ten.append(download(file));
    w.open(f.dev.webUrl(QStringLiteral("/burst")), ten);
    ASSERT_TRUE(waitUntil([&] { return *seen == 10 && w.allEnded(WorkspaceDownloadHandoff::kMaxDownloadsPerLoad); }));
    // Each of the five was asked about by name and site; the other five were refused unasked.
    ASSERT_EQ(w.asked.size(), WorkspaceDownloadHandoff::kMaxDownloadsPerLoad);
    EXPECT_EQ(w.asked[0], QStringLiteral("invoicefdp.exe@") + f.environment.appBase.host());
    for (const QString& name : w.files()) EXPECT_FALSE(name.contains(QChar(0x202E))) << name.toStdString();
    EXPECT_EQ(w.files().size(), WorkspaceDownloadHandoff::kMaxDownloadsPerLoad);

}

TEST(WorkspaceDownloadsWeb, AFrameOfAnotherSiteSavesNothingAndBigFilesStopAtTheCap) {
    WorkspaceFixture f(false);
    DownloadWindow w(f);
    std::unique_ptr<int> seen(countRequests(f));
    // A page of the application holds a frame of another site that downloads that site's file.
    QUrl foreign = f.dev.webUrl(QStringLiteral("/dev/files/payload.desktop?size=100"));
    foreign.setHost(foreign.host() == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : QStringLiteral("localhost"));
    w.open(f.dev.webUrl(QStringLiteral("/framed")), QJsonArray{QJsonObject{{QStringLiteral("frame"), foreign.toString()}}});
    ASSERT_TRUE(waitUntil([&] { return *seen == 1; }));
    EXPECT_TRUE(w.downloads.entries().isEmpty());
    EXPECT_TRUE(w.files().isEmpty());

    // Past the cap: a known length stops at once, an unknown one when the bytes pass it.
    w.handoff.maxBytes = 100000;
    w.handoff.attach(*f.host->engine(), w.view);
    w.open(f.dev.webUrl(QStringLiteral("/big")),
           QJsonArray{download(f.dev.webUrl(QStringLiteral("/dev/files/big.zip?size=5000000"))),
                      download(f.dev.webUrl(QStringLiteral("/dev/files/stream.zip?size=5000000&rate=2000000&unknown=1")))});
    ASSERT_TRUE(waitUntil([&] { return w.allEnded(2); }));
    for (const auto& entry : w.downloads.entries()) {
        EXPECT_TRUE(entry.isFailed());
        EXPECT_TRUE(entry.error.value_or(QString()).startsWith(QStringLiteral("This file is larger than"))) << entry.error->toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return w.files().isEmpty(); })) << w.files().join(u',').toStdString();
}

TEST(WorkspaceDownloadsWeb, ConfirmAndAlertShowAsSheets) {
    WorkspaceFixture f(false);
    DownloadWindow w(f);
    QStringList shown;
    QObject::connect(&w.panels, &WorkspaceScriptPanels::presented, [&](QDialog* sheet) {
        auto* box = qobject_cast<QMessageBox*>(sheet);
        ASSERT_TRUE(box);
        shown << box->text();
        const QString answer = box->buttons().size() > 1 ? QStringLiteral("Cancel") : QStringLiteral("OK");
        QTimer::singleShot(0, box, [box, answer] {
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == answer) button->click();
            }
        });
    });
    w.open(f.dev.webUrl(QStringLiteral("/panels")),
           QJsonArray{QJsonObject{{QStringLiteral("alert"), QStringLiteral("Saved")}},
                      QJsonObject{{QStringLiteral("confirm"), QStringLiteral("Delete this?\nThis cannot be undone.")}}});
    ASSERT_TRUE(waitUntil([&] { return !reports(f, QStringLiteral("confirm_result")).isEmpty(); }));
    EXPECT_FALSE(reports(f, QStringLiteral("confirm_result"))[0].value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Saved"), QStringLiteral("Delete this?")}));
}

TEST(WorkspaceDownloadsWeb, TearingDownWhileASheetShowsAnswersIt) {
    WorkspaceFixture f(false);
    DownloadWindow w(f);
    QObject::connect(&w.panels, &WorkspaceScriptPanels::presented, [&](QDialog*) {
        // The window's teardown: the panel is answered, the view goes later, never inside its call.
        QTimer::singleShot(0, [&] {
            w.panels.answerDefaults();
            w.view->deleteLater();
        });
    });
    w.open(f.dev.webUrl(QStringLiteral("/teardown")), QJsonArray{QJsonObject{{QStringLiteral("confirm"), QStringLiteral("Still there?")}}});
    ASSERT_TRUE(waitUntil([&] { return w.view.isNull(); }));
    EXPECT_FALSE(w.panels.isPresenting());
}

} // namespace
} // namespace pemmo::test
