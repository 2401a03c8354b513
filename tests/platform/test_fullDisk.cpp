#include "support/fixture.h"
#include "support/fullDisk.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include <QFile>
#include <functional>

// Every way the program writes a file, on a disk that fills up under it: the write fails, says
// so, and the old file stays byte for byte; once there is room again the same write works.
namespace {

struct Writer {
    const char* name;
    // Writes `bytes` (or a file holding them) at the host path; true when it says it did.
    std::function<bool(const QString& hostPath, const QByteArray& bytes)> write;
    // What the file holds after a write of `bytes` over `old` that worked.
    std::function<QByteArray(const QByteArray& old, const QByteArray& bytes)> after;
};

const std::vector<Writer>& writers()
{
    static const std::vector<Writer> list = {
        {"a whole file", [](const QString& h, const QByteArray& b) { return fs::writeAll(drives::toWindows(h), b); },
         [](const QByteArray&, const QByteArray& b) { return b; }},
        {"a file a block at a time",
         [](const QString& h, const QByteArray& b) {
             fs::BlockWriter w(drives::toWindows(h));
             for (qsizetype at = 0; at < b.size(); at += 700)
                 w.write(b.mid(at, 700));
             return w.commit();
         },
         [](const QByteArray&, const QByteArray& b) { return b; }},
        {"a line appended", [](const QString& h, const QByteArray& b) { return fs::appendAll(drives::toWindows(h), b); },
         [](const QByteArray& old, const QByteArray& b) { return old + b; }},
    };
    return list;
}

class FullDisk : public VqTest {
protected:
    static QByteArray text(int bytes, char c)
    {
        QByteArray b;
        while (b.size() < bytes)
            b += QByteArray(60, c) + "\r\n";
        b.truncate(bytes);
        return b;
    }
    // Runs every writer against a disk made full by `fill` and given room again by `room`.
    void everyWriterOn(const QString& folder, const std::function<void()>& fill, const std::function<void()>& room)
    {
        for (const Writer& w : writers()) {
            SCOPED_TRACE(w.name);
            const QString path = folder + "/file.txt";
            const QByteArray old = text(3171, 'o');
            writeFile(path, old);
            const QByteArray bytes = text(6000, 'n');
            fill();
            EXPECT_FALSE(w.write(path, bytes)) << "a write to a full disk said it worked";
            room();
            EXPECT_EQ(readFile(path), old) << "the old file was not left as it was";
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"file.txt"})
                << "a temporary file was left";
            EXPECT_TRUE(w.write(path, bytes)) << "the write with room again";
            EXPECT_EQ(readFile(path), w.after(old, bytes));
            QFile::remove(path);
        }
    }
};
}

TEST_F(FullDisk, AWriteOverAFileSizeLimitLeavesTheOldFileAndTheNextWithRoomWorks)
{
    std::unique_ptr<FileSizeLimit> limit;
    everyWriterOn(
        tmp("disk"),
        [&] {
            limit = std::make_unique<FileSizeLimit>(4096);
            ASSERT_TRUE(limit->ok());
        },
        [&] { limit.reset(); });
}

TEST_F(FullDisk, AWriteToAFullFileSystemLeavesTheOldFileAndTheNextWithRoomWorks)
{
    SmallDisk disk(tmp("small"), 64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    everyWriterOn(
        tmp("small/files"), [&] { ASSERT_TRUE(disk.fill()); }, [&] { disk.makeRoom(); });
}

// A copy on the same file system and onto another is its source byte for byte, whatever its
// size; a copy onto a full one says it failed and leaves no part of itself.
TEST_F(FullDisk, ACopyIsItsSourceAcrossFileSystemsAndLeavesNothingOnAFullOne)
{
    SmallDisk disk(tmp("small"), 4096);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    for (const int size : {0, 1, 3 * 1048576 + 5}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 7919) >> 3);
        writeFile(tmp("src/song.mp3"), bytes);
        QDir().mkpath(tmp("dst"));
        for (const QString& copy : {tmp("small/song.mp3"), tmp("dst/song.mp3")}) {
            ASSERT_TRUE(fs::copy(drives::toWindows(tmp("src/song.mp3")), drives::toWindows(copy))) << size;
            EXPECT_EQ(readFile(copy), bytes) << size;
            QFile::remove(copy);
        }
    }
    ASSERT_TRUE(disk.fill());
    EXPECT_FALSE(fs::copy(drives::toWindows(tmp("src/song.mp3")), drives::toWindows(tmp("small/song.mp3"))));
    EXPECT_EQ(QDir(tmp("small")).entryList(QDir::Files | QDir::Hidden), QStringList{"filler"});
}

// Every byte written, and then the sync fails: each write that replaces a file says it failed
// and leaves the old file, under a name of text and one whose bytes are not text (written
// apart from the Qt file classes); once the disk works again the same write works.
TEST_F(FullDisk, AWriteWhoseSyncFailsLeavesTheOldFileAndTheNextWorks)
{
    const QString folder = tmp("sync");
    QDir().mkpath(folder);
    const std::pair<const char*, QString> names[] = {{"a name of text", "file.txt"},
                                                     {"a name not text", drives::fromHostBytes("f\xFFile.txt")}};
    for (const auto& [kind, name] : names)
        for (const Writer& w : writers()) {
            if (QString(w.name).startsWith("a line appended"))
                continue; // an append replaces nothing
            SCOPED_TRACE(std::string(w.name) + ", " + kind);
            const QString path = drives::toWindows(folder + "/" + name);
            const QByteArray old = text(3171, 'o'), bytes = text(6000, 'n');
            ASSERT_TRUE(fs::writeAll(path, old));
            QByteArray now;
            {
                FailingSync sync;
                EXPECT_FALSE(w.write(folder + "/" + name, bytes)) << "a write that never reached the disk said it worked";
                EXPECT_GT(sync.tried(), 0);
            }
            ASSERT_TRUE(fs::readAll(path, now));
            EXPECT_EQ(now, old) << "the old file was not left as it was";
            EXPECT_EQ(fs::listFiles(drives::toWindows(folder)), QStringList{name}) << "a temporary file was left";
            EXPECT_TRUE(w.write(folder + "/" + name, bytes));
            ASSERT_TRUE(fs::readAll(path, now));
            EXPECT_EQ(now, bytes);
            EXPECT_TRUE(fs::remove(path));
        }
}

TEST_F(FullDisk, SettingsThatCannotBeWrittenLeaveTheSettingsFileAsItWas)
{
    ASSERT_TRUE(registry::saveSetting("Velloquin", "Main", "libraryFile", "C:\\music\\lib.vql"));
    ASSERT_TRUE(registry::saveSetting("Velloquin", "Main", "mainLeft", "1200"));
    const QString file = registry::filePath();
    const QByteArray before = readFile(file);
    ASSERT_FALSE(before.isEmpty());
    {
        FileSizeLimit limit(before.size() / 2);
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(registry::saveSetting("Velloquin", "Main", "mainTop", QString(before.size(), 'x')));
    }
    EXPECT_EQ(readFile(file), before);
    registry::reset();
    EXPECT_EQ(registry::getSetting("Velloquin", "Main", "libraryFile", ""), "C:\\music\\lib.vql");
    EXPECT_EQ(registry::getSetting("Velloquin", "Main", "mainLeft", ""), "1200");
}
