// The service's in-memory state and its seed file.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "devservice/StateStore.h"

using pemmo::dev::StateStore;

TEST(StateStore, ReadsWritesAndRemovesAlongPaths) {
    StateStore state(QJsonObject{{"users", QJsonObject{{"u1", QJsonObject{{"name", "Ada"}}}}},
                                 {"events", QJsonArray{QJsonObject{{"id", "e1"}}}}});
    EXPECT_EQ(state.value({"users", "u1", "name"}), "Ada");
    EXPECT_EQ(state.value({"events", "0", "id"}), "e1");
    EXPECT_TRUE(state.value({"events", "1", "id"}).isUndefined());
    EXPECT_TRUE(state.value({"users", "u1", "name", "deeper"}).isUndefined());

    state.setValue({"streams", "s1", "segments", "0"}, 1234);
    EXPECT_EQ(state.value({"streams", "s1", "segments", "0"}).toInt(), 1234);
    state.setValue({"events", "0", "title"}, "Standup");
    EXPECT_EQ(state.value({"events", "0"}).toObject(), QJsonObject({{"id", "e1"}, {"title", "Standup"}}));
    EXPECT_EQ(state.value({"users", "u1", "name"}), "Ada"); // siblings untouched

    EXPECT_EQ(state.append({"streams", "s1", "heartbeats"}, 1), 1);
    EXPECT_EQ(state.append({"streams", "s1", "heartbeats"}, 2), 2);
    EXPECT_EQ(state.value({"streams", "s1", "heartbeats"}).toArray(), QJsonArray({1, 2}));

    EXPECT_TRUE(state.remove({"users", "u1"}));
    EXPECT_FALSE(state.remove({"users", "u1"}));
    EXPECT_TRUE(state.remove({"events", "0"}));
    EXPECT_EQ(state.value({"events"}).toArray().size(), 0);
    EXPECT_TRUE(state.root().contains("users"));

    EXPECT_EQ(state.nextId("stream"), "stream-1");
    EXPECT_EQ(state.nextId("stream"), "stream-2");
    EXPECT_EQ(state.nextId("session"), "session-1");
}

TEST(StateStore, SeedFilesMustHoldAJsonObject) {
    QTemporaryDir dir;
    auto write = [&](const char* name, const QByteArray& text) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    const auto good = StateStore::readSeedFile(write("good.json", R"({"users":{"u1":{}}})"));
    ASSERT_TRUE(good);
    EXPECT_TRUE(good->contains("users"));

    const auto missing = StateStore::readSeedFile(dir.filePath("missing.json"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().contains("missing.json"));
    const auto broken = StateStore::readSeedFile(write("broken.json", "{\"users\":"));
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().contains("not JSON"));
    const auto array = StateStore::readSeedFile(write("array.json", "[1,2]"));
    ASSERT_FALSE(array);
    EXPECT_TRUE(array.error().contains("JSON object"));
}
