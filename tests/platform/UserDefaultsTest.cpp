#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

using namespace pemmo;

TEST(UserDefaults, TypedValuesPersistAcrossInstances) {
    test::TempDefaults defaults;
    defaults->set(QStringLiteral("pemmo.environment"), QStringLiteral("development"));
    defaults->set(QStringLiteral("pemmo.hud.opacity"), 0.75);
    defaults->set(QStringLiteral("pemmo.capture.processTap"), true);
    defaults->set(QStringLiteral("pemmo.count"), 42);
    defaults->sync();

    UserDefaults reopened(defaults->filePath());
    EXPECT_EQ(reopened.string(QStringLiteral("pemmo.environment")), QStringLiteral("development"));
    EXPECT_DOUBLE_EQ(*reopened.number(QStringLiteral("pemmo.hud.opacity")), 0.75);
    EXPECT_EQ(reopened.boolean(QStringLiteral("pemmo.capture.processTap")), true);
    EXPECT_EQ(reopened.integer(QStringLiteral("pemmo.count")), 42);
    EXPECT_FALSE(reopened.string(QStringLiteral("pemmo.absent")).has_value());
    EXPECT_FALSE(reopened.boolean(QStringLiteral("pemmo.absent")).has_value());
}

TEST(UserDefaults, KeysFromOutsideIdentifiersStayFlat) {
    test::TempDefaults defaults;
    const QStringList keys = {QStringLiteral("pemmo.theme.ws/../1"), QStringLiteral("pemmo.x\\y"),
                              QStringLiteral("pemmo.100%/done"), QStringLiteral("pemmo.theme.ws%2F1")};
    for (int i = 0; i < keys.size(); ++i) defaults->set(keys[i], i);
    defaults->sync();
    QSettings raw(defaults->filePath(), QSettings::IniFormat);
    EXPECT_TRUE(raw.childGroups().isEmpty());
    EXPECT_EQ(raw.allKeys().size(), keys.size());
    for (int i = 0; i < keys.size(); ++i) EXPECT_EQ(defaults->integer(keys[i]), i) << keys[i].toStdString();
    defaults->remove(keys[0]);
    EXPECT_FALSE(defaults->contains(keys[0]));
    EXPECT_TRUE(defaults->contains(keys[3]));
}

namespace {

QStringList keptAside(const QDir& dir) {
    return dir.entryList({QStringLiteral("Pemmo.conf.damaged-*")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

// A damaged settings file is reported, kept aside under a dated name rather than overwritten, and
// what can still be read from it carries over; nothing unreadable is written back as text.
TEST(UserDefaults, ADamagedFileIsReportedKeptAsideAndWhatCanBeReadCarriesOver) {
    // A sound file to damage: the environment, a list and a typed value (a map).
    QTemporaryDir sound;
    const QString soundPath = sound.filePath(QStringLiteral("Pemmo.conf"));
    {
        UserDefaults defaults(soundPath);
        defaults.set(QStringLiteral("pemmo.environment"), QStringLiteral("development"));
        defaults.set(QStringLiteral("pemmo.savedMeetings"),
                     QVariantMap{{QStringLiteral("ev-1"), QStringList{QStringLiteral("a"), QStringLiteral("b")}}});
        defaults.sync();
    }
    const QByteArray original = test::readFile(soundPath);
    ASSERT_TRUE(original.contains("@Variant(")) << original.toStdString();
    const qsizetype inMap = original.indexOf("@Variant(") + 12;

    struct Case {
        const char* name;
        QByteArray content;
        const char* reason;
        bool keepsEnvironment;
    };
    const Case cases[] = {
        {"empty", QByteArray(), "is empty", false},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR junk=1\n", 24), "is not text", false},
        {"not settings", QByteArray("hello world\nthis is not a settings file\n"), "is not a settings file", false},
        // Cut inside the map: the lines before it are whole (the map is written after the environment).
        {"cut short", original.left(inMap), "is cut short", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Pemmo.conf"));
        ASSERT_TRUE(test::writeFile(path, c.content));
        test::LogCapture log;
        UserDefaults defaults(path);
        EXPECT_EQ(log.count(QString::fromLatin1(c.reason)), 1) << log.messages().join('\n').toStdString();
        const QStringList aside = keptAside(QDir(dir.path()));
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(defaults.damagedFileKeptAs(), dir.filePath(aside.first()));
        EXPECT_EQ(test::readFile(dir.filePath(aside.first())), c.content) << "kept exactly as found";
        EXPECT_EQ(defaults.string(QStringLiteral("pemmo.environment")).has_value(), c.keepsEnvironment);
        if (c.keepsEnvironment) {
            EXPECT_EQ(defaults.string(QStringLiteral("pemmo.environment")), "development");
        }
        EXPECT_FALSE(defaults.contains(QStringLiteral("pemmo.savedMeetings"))) << "dropped, not kept as text";

        defaults.set(QStringLiteral("pemmo.count"), 3);
        defaults.sync();
        const QByteArray written = test::readFile(path);
        EXPECT_FALSE(written.contains("Variant")) << written.toStdString();
        EXPECT_FALSE(written.contains("junk")) << written.toStdString();
        // Opened again, the new file is sound: nothing more is set aside.
        test::LogCapture again;
        UserDefaults reopened(path);
        EXPECT_FALSE(reopened.damagedFileKeptAs());
        EXPECT_EQ(keptAside(QDir(dir.path())).size(), 1);
        EXPECT_EQ(reopened.integer(QStringLiteral("pemmo.count")), 3);
    }
}

TEST(UserDefaults, AFileThatCannotBeReadIsKeptAsideToo) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pemmo.conf"));
    // A folder in the file's place cannot be read as one, whoever runs the test.
    ASSERT_TRUE(QDir().mkdir(path));
    test::LogCapture log;
    UserDefaults defaults(path);
    EXPECT_EQ(log.count(QStringLiteral("cannot be read")), 1) << log.messages().join('\n').toStdString();
    ASSERT_TRUE(defaults.damagedFileKeptAs());
    EXPECT_TRUE(QFileInfo(*defaults.damagedFileKeptAs()).isDir());
    defaults.set(QStringLiteral("pemmo.count"), 1);
    defaults.sync();
    EXPECT_TRUE(QFileInfo(path).isFile());
}

// The settings name the user and the meetings they record: whatever the umask lets through, the
// folder, the file, a copy kept aside and the file rebuilt from it are the user's alone.
TEST(UserDefaults, TheFolderAndEveryFileAreOwnerOnly) {
    const auto modeOf = [](const QString& p) {
        struct stat st {};
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const mode_t previous = ::umask(022);
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Pemmo"));
    const QString path = folder + QStringLiteral("/Pemmo.conf");
    {
        UserDefaults fresh(path);
        fresh.set(QStringLiteral("pemmo.environment"), QStringLiteral("development"));
        fresh.sync();
    }
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(path), 0600);

    // A file left readable by an earlier version is closed up at start.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    { UserDefaults reopened(path); }
    EXPECT_EQ(modeOf(path), 0600);

    // A damaged one, cut short, is kept aside and what can be read carried into a new file.
    const QByteArray sound = test::readFile(path);
    ASSERT_TRUE(test::writeFile(path, sound + "pemmo.cut=ab"));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    UserDefaults recovered(path);
    ASSERT_TRUE(recovered.damagedFileKeptAs());
    EXPECT_EQ(recovered.string(QStringLiteral("pemmo.environment")), "development");
    EXPECT_EQ(modeOf(*recovered.damagedFileKeptAs()), 0600);
    EXPECT_EQ(modeOf(path), 0600);
    ::umask(previous);
}
