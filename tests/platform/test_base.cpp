#include "support/fixture.h"
#include "platform/appPath.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "song/song.h"
#include "support/fullDisk.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include "platform/fs.h"

class PlatformBase : public VqTest {};

TEST_F(PlatformBase, ProgramFolderIsAWindowsPathOfVelloquinHome)
{
    EXPECT_EQ(App::Path(), appPath());
    EXPECT_TRUE(App::Path().startsWith("C:\\"));
    EXPECT_EQ(drives::toHost(App::Path() + "\\debug.log"), home() + "/debug.log");
}

TEST_F(PlatformBase, DriveLettersTranslateBothWaysWithTheLongestMountWinning)
{
    EXPECT_EQ(drives::toHost("E:\\Music\\a.mp3"), playerDir() + "/Music/a.mp3");
    EXPECT_EQ(drives::toWindows(playerDir() + "/Music/a.mp3"), "E:\\Music\\a.mp3");
    EXPECT_EQ(drives::toWindows("/usr/share"), "C:\\usr\\share");
    EXPECT_EQ(drives::toHost("Q:\\x"), "");
}

TEST_F(PlatformBase, SettingsCompareWithoutCaseAndKeepLineBreaks)
{
    registry::saveSetting("velloquin", "General", "LibraryFile", "a\r\nb=c\\d");
    EXPECT_EQ(registry::getSetting("VELLOQUIN", "general", "libraryfile"), "a\r\nb=c\\d");
    registry::reset(); // read back from the file
    EXPECT_EQ(registry::getSetting("velloquin", "GENERAL", "libraryFile"), "a\r\nb=c\\d");
    EXPECT_EQ(registry::getSetting("velloquin", "general", "missing", "dflt"), "dflt");
    registry::saveSetting("velloquin", "general", "LIBRARYFILE", "x");
    EXPECT_EQ(registry::getAllSettings("velloquin", "general").size(), 1u);
    EXPECT_TRUE(registry::deleteSetting("velloquin", "general", "libraryfile"));
    EXPECT_EQ(registry::getSetting("velloquin", "general", "libraryFile", "none"), "none");
    registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
    EXPECT_TRUE(registry::deleteSection("velloquin", "FILETYPES"));
    EXPECT_TRUE(registry::getAllSettings("velloquin", "fileTypes").empty());
}

// Lines of the settings file that hold no setting (a note, a line without "=", lines before the
// first section) are written back with their section; Windows-1252 text reads as itself and is
// written back so; a file that could not be read is never written over.
TEST_F(PlatformBase, TheSettingsFileKeepsWhatItCouldNotReadThroughAChange)
{
    const QString path = registry::filePath();
    writeFile(path, "; my notes\n[velloquin\\general]\nLibraryFile=caf\xE9.vql\nno equals sign\n=only value\n\n"
                    "[velloquin\\other]\n; about other\n");
    registry::reset();
    EXPECT_EQ(registry::getSetting("velloquin", "general", "LibraryFile"), QString::fromUtf8("caf\u00e9.vql"));
    ASSERT_TRUE(registry::saveSetting("velloquin", "general", "Added", "1"));
    EXPECT_EQ(readFile(path).toStdString(), "; my notes\n\n[velloquin\\general]\nLibraryFile=caf\xE9.vql\nAdded=1\n"
                                            "no equals sign\n=only value\n\n[velloquin\\other]\n; about other\n\n");
    registry::reset();
    EXPECT_EQ(registry::getSetting("velloquin", "general", "Added"), "1");

    QFile::remove(path);
    QDir().mkpath(path); // a folder where the file belongs: there, but not readable as a file
    registry::reset();
    EXPECT_FALSE(registry::saveSetting("velloquin", "general", "Added", "2"));
    EXPECT_TRUE(QFileInfo(path).isDir());
    QDir(path).removeRecursively();
    registry::reset();
}

// The settings file's lines end at CR LF, CR or LF, as every file's: each is read whole, and a
// change writes the user's values and notes back, none of them taken for defaults.
TEST_F(PlatformBase, TheSettingsFileIsReadInEveryLineEnding)
{
    const QString path = registry::filePath();
    for (const char* end : {"\r\n", "\r", "\n"}) {
        SCOPED_TRACE(QByteArray(end).toHex().toStdString());
        const QByteArray lines[] = {"; my notes", "[velloquin\\general]", "libraryFile=mine.vql", "statusFadeSpeed=3",
                                    "[velloquin\\rss]", "feedsList=feeds.rfl"};
        QByteArray file;
        for (const QByteArray& line : lines)
            file += line + end;
        writeFile(path, file);
        registry::reset();
        EXPECT_EQ(registry::getSetting("velloquin", "general", "libraryFile", "none"), "mine.vql");
        EXPECT_EQ(registry::getSetting("velloquin", "general", "statusFadeSpeed", "10"), "3");
        EXPECT_EQ(registry::getSetting("velloquin", "rss", "feedsList", "none"), "feeds.rfl");
        ASSERT_TRUE(registry::saveSetting("velloquin", "general", "mouseWheel", "0"));
        registry::reset();
        EXPECT_EQ(registry::getSetting("velloquin", "general", "libraryFile", "none"), "mine.vql");
        EXPECT_EQ(registry::getSetting("velloquin", "general", "mouseWheel", "1"), "0");
        EXPECT_EQ(registry::getSetting("velloquin", "rss", "feedsList", "none"), "feeds.rfl");
        const QByteArray saved = readFile(path);
        EXPECT_EQ(saved.count("; my notes"), 1) << saved.toStdString();
        EXPECT_EQ(saved.count("libraryFile="), 1) << saved.toStdString();
        const QByteArray otherEnds = QByteArray(saved).replace(end, "");
        EXPECT_FALSE(otherEnds.contains('\r') || otherEnds.contains('\n')) << "written back with its own line ends";
    }
    // Saved by an editor in UTF-16 with a byte-order mark: read, and written back so.
    QStringEncoder wide(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
    writeFile(path, wide(QString::fromUtf8("[velloquin\\general]\r\nlibraryFile=caf\u00e9 \u266a.vql\r\n")));
    registry::reset();
    EXPECT_EQ(registry::getSetting("velloquin", "general", "libraryFile", "none"), QString::fromUtf8("caf\u00e9 \u266a.vql"));
    ASSERT_TRUE(registry::saveSetting("velloquin", "general", "mouseWheel", "0"));
    QStringDecoder fromWide(QStringConverter::Utf16LE);
    const QByteArray saved = readFile(path);
    EXPECT_TRUE(saved.startsWith("\xFF\xFE")) << saved.toHex().toStdString();
    EXPECT_EQ(QString(fromWide(saved.mid(2))),
              QString::fromUtf8("[velloquin\\general]\r\nlibraryFile=caf\u00e9 \u266a.vql\r\nmouseWheel=0\r\n\r\n"));
}

// A settings file edited by hand holds paths with single backslashes: each is read as typed
// ("C:\Music\x.vql", not "C:Musicx.vql") and a change writes those lines back as they were. A
// file the store wrote before, with every backslash doubled, still reads the same.
TEST_F(PlatformBase, BackslashesTypedByHandIntoTheSettingsFileAreKept)
{
    const QString path = registry::filePath();
    const QByteArray typed = "[velloquin\\general]\nlibraryFile=C:\\Music\\x.vql\nnote=a \\q \\t \\\" \\; end\\\n\n"
                             "[velloquin\\fileCopying]\nlibHDDCopyPath=D:\\My Imported Music\\Rock\\\n\n"
                             "[velloquin\\rss]\ntempPath=C:\\\\old\\\\temp\n\n";
    writeFile(path, typed);
    registry::reset();
    EXPECT_EQ(registry::getSetting("velloquin", "general", "libraryFile"), "C:\\Music\\x.vql");
    EXPECT_EQ(registry::getSetting("velloquin", "general", "note"), "a \\q \\t \\\" \\; end\\");
    EXPECT_EQ(registry::getSetting("velloquin", "fileCopying", "libHDDCopyPath"), "D:\\My Imported Music\\Rock\\");
    EXPECT_EQ(registry::getSetting("velloquin", "rss", "tempPath"), "C:\\old\\temp"); // as the store wrote it
    ASSERT_TRUE(registry::saveSetting("velloquin", "general", "mouseWheel", "0"));
    EXPECT_EQ(readFile(path), "[velloquin\\general]\nlibraryFile=C:\\Music\\x.vql\nnote=a \\q \\t \\\" \\; end\\\n"
                              "mouseWheel=0\n\n[velloquin\\fileCopying]\nlibHDDCopyPath=D:\\My Imported Music\\Rock\\\n\n"
                              "[velloquin\\rss]\ntempPath=C:\\old\\temp\n\n");

    // What the store writes reads back exactly, whatever the value holds.
    const QString values[] = {"C:\\Music\\x.vql",
                              "C:\\new\\rock\\n",
                              "\\\\server\\share\\",
                              "\\",
                              "\\\\",
                              "two characters: \\n and \\r",
                              "a backslash\\\r\nbefore a line break",
                              "\\\n\\\r",
                              "say \"hi\"; and ; \"quoted\\\"",
                              "  blanks before and after  ",
                              QString::fromUtf8("caf\u00e9 \u65e5\u672c \\\u00fc"),
                              "line 1\r\nline 2\nline 3\r",
                              "a=b=c"};
    for (const QString& value : values)
        ASSERT_TRUE(registry::saveSetting("velloquin", "roundTrip", "k" + QString::number(&value - values), value));
    registry::reset();
    for (const QString& value : values)
        EXPECT_EQ(registry::getSetting("velloquin", "roundTrip", "k" + QString::number(&value - values)), value)
            << value.toStdString();
    EXPECT_EQ(registry::getSetting("velloquin", "general", "libraryFile"), "C:\\Music\\x.vql");
}

// A settings file edited by hand in the forms INI files take everywhere (an indented header,
// "key = value", notes that hold "=") reads as python3's configparser reads it; the notes stay
// notes and are written back.
TEST_F(PlatformBase, ASettingsFileEditedByHandReadsAsAnIniReaderReadsIt)
{
    const QString path = registry::filePath();
    const QByteArray typed = "; libraryFile = C:\\old.vql\n"
                             "  [velloquin\\general]\n"
                             "  statusFadeSpeed=3\n"
                             "libraryFile = C:\\Music\\mine.vql\n"
                             "mouseWheel\t=\t0  \n"
                             "# skin = blue\n"
                             "; skin = red\n"
                             "[velloquin\\rss]\n"
                             "feedsList =feeds.rfl\n";
    writeFile(path, typed);
    writeFile(tmp("ini.py"), "import configparser, sys\n"
                             "c = configparser.RawConfigParser(interpolation=None)\n"
                             "c.optionxform = str\n"
                             "c.read(sys.argv[1], encoding='utf-8')\n"
                             "for s in c.sections():\n"
                             "    for k, v in c.items(s):\n"
                             "        print('%s|%s|%s' % (s.split('\\\\')[1], k, v))\n");
    QProcess python;
    python.start("/usr/bin/python3", {tmp("ini.py"), path});
    ASSERT_TRUE(python.waitForFinished(60000)) << "python3 did not run";
    const QStringList expected = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), 4) << python.readAllStandardError().toStdString();
    registry::reset();
    QStringList read;
    for (const char* section : {"general", "rss"})
        for (const auto& [key, value] : registry::getAllSettings("velloquin", section))
            read << QString(section) + "|" + key + "|" + value;
    EXPECT_EQ(read, expected) << read.join('\n').toStdString();
    // A change writes the notes back and the hand-edited settings in the store's own form.
    ASSERT_TRUE(registry::saveSetting("velloquin", "rss", "tempPath", "t"));
    EXPECT_EQ(readFile(path), "; libraryFile = C:\\old.vql\n\n[velloquin\\general]\nstatusFadeSpeed=3\n"
                              "libraryFile=C:\\Music\\mine.vql\nmouseWheel=0\n# skin = blue\n; skin = red\n\n"
                              "[velloquin\\rss]\nfeedsList=feeds.rfl\ntempPath=t\n\n");
    registry::reset();
    EXPECT_EQ(registry::getSetting("velloquin", "general", "libraryFile"), "C:\\Music\\mine.vql");
}

// A settings file there that this user may write but not read (mode 0200) is not read and never
// written over: the change is refused, and why is said.
TEST_F(PlatformBase, ASettingsFileThatCanBeWrittenButNotReadIsNeverWrittenOver)
{
    const QString path = registry::filePath();
    const QByteArray mine = "[velloquin\\general]\r\nlibraryFile=C:\\mine.vql\r\n";
    writeWriteOnlyFile(path, mine);
    if (!asUserWithoutRights([&] {
            registry::reset();
            EXPECT_EQ(registry::getSetting("velloquin", "general", "libraryFile", "none"), "none");
            EXPECT_FALSE(registry::saveSetting("velloquin", "general", "mouseWheel", "0"));
            EXPECT_EQ(registry::whyNotWritten(), "it could not be read, and writing it would replace what it holds");
            registry::beginBatch();
            registry::saveSetting("velloquin", "general", "statusFadeSpeed", "4");
            EXPECT_FALSE(registry::endBatch());
            EXPECT_TRUE(QFileInfo(path).isWritable()) << "only the rule keeps the file as it was";
        }))
        return;
    EXPECT_EQ(readFile(path), mine);
}

// Another program edits the settings file while this copy runs (an editor, sed -i, a backup put
// back): this copy's next write, one change or a whole run of them, sets its own values over the
// file as it is then, and every other key, note and line stays as the other program left it.
TEST_F(PlatformBase, AnotherProgramsEditOfTheSettingsFileOutlivesThisCopysWrites)
{
    const QString path = registry::filePath();
    const QByteArray start = "[velloquin\\general]\nlibraryFile=C:\\old.vql\nmouseWheel=1\ngone=x\n\n"
                             "[velloquin\\rss]\nfeedsList=feeds.rfl\n\n";
    const struct {
        const char* name;
        std::function<void()> edit;
        QByteArray kept; // a line of the other program's that must stay
    } edits[] = {
        {"sed -i",
         [&] {
             ASSERT_EQ(QProcess::execute("sed", {"-i", "s/^libraryFile=.*/libraryFile=C:\\\\theirs.vql/", path}), 0);
         },
         "libraryFile=C:\\theirs.vql\n"},
        {"a backup renamed over it",
         [&] {
             writeFile(path + ".bak", "; restored\n[velloquin\\general]\nlibraryFile=C:\\backup.vql\nmouseWheel=1\n"
                                      "gone=x\nfromBackup=1\n\n[velloquin\\rss]\nfeedsList=feeds.rfl\n\n");
             ASSERT_EQ(::rename(QFile::encodeName(path + ".bak").constData(), QFile::encodeName(path).constData()), 0);
         },
         "fromBackup=1\n"},
        {"a line appended",
         [&] {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("[velloquin\\theirs]\nadded=yes\n");
         },
         "added=yes\n"},
    };
    for (const auto& row : edits) {
        SCOPED_TRACE(row.name);
        for (const bool batch : {false, true}) {
            SCOPED_TRACE(batch ? "a run of changes" : "one change at a time");
            writeFile(path, start);
            registry::reset();
            ASSERT_EQ(registry::getSetting("velloquin", "general", "libraryFile"), "C:\\old.vql");
            ASSERT_TRUE(registry::saveSetting("velloquin", "general", "statusFadeSpeed", "3"));
            row.edit();
            if (batch)
                registry::beginBatch();
            EXPECT_TRUE(registry::saveSetting("velloquin", "general", "mouseWheel", "0"));
            EXPECT_TRUE(registry::deleteSetting("velloquin", "general", "gone"));
            EXPECT_TRUE(registry::saveSetting("velloquin", "rss", "tempPath", "C:\\t"));
            if (batch)
                EXPECT_TRUE(registry::endBatch());
            const QByteArray file = readFile(path);
            EXPECT_TRUE(file.contains(row.kept)) << file.toStdString();
            EXPECT_TRUE(file.contains("mouseWheel=0\n")) << file.toStdString();
            EXPECT_TRUE(file.contains("tempPath=C:\\t\n")) << file.toStdString();
            EXPECT_FALSE(file.contains("gone=")) << file.toStdString();
            EXPECT_TRUE(file.contains("feedsList=feeds.rfl\n")) << file.toStdString();
            // What this copy wrote before the edit is the other program's to keep or drop.
            EXPECT_EQ(file.contains("statusFadeSpeed=3\n"), QByteArray(row.name) != "a backup renamed over it")
                << file.toStdString();
            // And what this copy reads from now on is the file.
            registry::reset();
            EXPECT_EQ(registry::getSetting("velloquin", "general", "mouseWheel"), "0");
        }
    }
}

// A write that fails (here the disk takes no more) leaves the store as the file holds it: the
// value not written is not read back, and a later write does not carry it into the file.
TEST_F(PlatformBase, AFailedSettingsWriteLeavesTheStoreAsTheFileHoldsIt)
{
    const QString path = registry::filePath();
    const QByteArray start = "[velloquin\\general]\nmouseWheel=1\n\n[velloquin\\rss]\nfeedsList=feeds.rfl\n\n";
    writeFile(path, start);
    registry::reset();
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "a run of changes" : "one change");
        {
            FileSizeLimit full(8);
            ASSERT_TRUE(full.ok());
            if (batch)
                registry::beginBatch();
            const bool set = registry::saveSetting("velloquin", "general", "mouseWheel", "0");
            const bool deleted = registry::deleteSection("velloquin", "rss");
            EXPECT_FALSE(batch ? registry::endBatch() : set || deleted);
        }
        EXPECT_EQ(registry::getSetting("velloquin", "general", "mouseWheel"), "1");
        EXPECT_EQ(registry::getSetting("velloquin", "rss", "feedsList"), "feeds.rfl");
        ASSERT_TRUE(registry::saveSetting("velloquin", "rss", "tempPath", "C:\\t"));
        EXPECT_EQ(readFile(path), "[velloquin\\general]\nmouseWheel=1\n\n[velloquin\\rss]\nfeedsList=feeds.rfl\n"
                                  "tempPath=C:\\t\n\n");
        ASSERT_TRUE(registry::deleteSetting("velloquin", "rss", "tempPath"));
    }
}

// A change is in force at once and written by a thread of its own, in the order the changes were
// made, over the file as it is then: the window's thread goes on while the disk takes the bytes,
// and whoever reads a change's result waits for its write and learns whether it took.
TEST_F(PlatformBase, SettingsAreWrittenAsideInTheOrderMadeAndTheirResultsStillRead)
{
    const QString path = registry::filePath();
    writeFile(path, "[velloquin\\general]\nkept=1\n\n");
    registry::reset();
    const std::thread::id window = std::this_thread::get_id();
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    std::vector<std::thread::id> writers;
    int failNext = 0; // the next writes' syncs that fail, as a failing disk's do
    fs::setDiskSync([&](int fd) {
        std::unique_lock<std::mutex> hold(lock);
        writers.push_back(std::this_thread::get_id());
        // The first write waits until the window's thread has made its later changes; a write on
        // the window's thread itself cannot wait for it.
        if (std::this_thread::get_id() != window)
            released.wait(hold, [&] { return release; });
        if (failNext > 0) {
            --failNext;
            errno = EIO;
            return -1;
        }
        return ::fdatasync(fd);
    });
    registry::saveSetting("velloquin", "general", "order", "1");
    EXPECT_EQ(registry::getSetting("velloquin", "general", "order"), "1");
    registry::saveSetting("velloquin", "general", "order", "2");
    registry::saveSetting("velloquin", "general", "gone", "x");
    registry::deleteSetting("velloquin", "general", "gone");
    registry::saveSetting("velloquin", "rss", "feedsList", "f.rfl");
    EXPECT_EQ(registry::getSetting("velloquin", "general", "order"), "2");
    {
        const std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    released.notify_all();
    EXPECT_TRUE(registry::saveSetting("velloquin", "general", "last", "3"));
    EXPECT_EQ(readFile(path), "[velloquin\\general]\nkept=1\norder=2\nlast=3\n\n[velloquin\\rss]\nfeedsList=f.rfl\n\n");

    // A write that fails is said to whoever reads its result, and its change is not in force.
    failNext = 1;
    EXPECT_FALSE(registry::saveSetting("velloquin", "general", "order", "4"));
    EXPECT_EQ(registry::getSetting("velloquin", "general", "order"), "2");
    EXPECT_TRUE(registry::saveSetting("velloquin", "general", "order", "5"));
    fs::setDiskSync({});
    EXPECT_TRUE(readFile(path).contains("order=5\n"));
    ASSERT_FALSE(writers.empty());
    for (const std::thread::id& w : writers)
        EXPECT_NE(w, window) << "a settings write ran on the window's thread";
}

namespace {
// Starts a test of SettingsChild in a copy of this test program, with these variables set.
void startSettingsChild(QProcess& child, const char* test, const std::map<QString, QString>& vars)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : vars)
        env.insert(name, value);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString("--gtest_filter=SettingsChild.") + test});
}

// Whether the child's test ran and passed (what it said when not).
::testing::AssertionResult childPassed(QProcess& child)
{
    child.waitForFinished(-1);
    const QByteArray said = child.readAll();
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && said.contains("[       OK ] SettingsChild."))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << said.toStdString();
}
}

// The end of the program waits for the last write: a process that changes a setting on a slow
// disk and ends at once leaves it in the file. (The child is this test program, running the
// test below.)
TEST_F(PlatformBase, TheEndOfTheProgramWaitsForTheLastSettingsWrite)
{
    const QString path = tmp("child.ini");
    QProcess child;
    startSettingsChild(child, "WritesOnASlowDiskAndEnds", {{"VQ_SETTINGS_CHILD", path}});
    ASSERT_TRUE(childPassed(child));
    EXPECT_EQ(readFile(path), "[velloquin\\general]\nlast=written\n\n");
}

TEST(SettingsChild, WritesOnASlowDiskAndEnds)
{
    const QByteArray path = qgetenv("VQ_SETTINGS_CHILD");
    if (path.isEmpty())
        GTEST_SKIP() << "run by TheEndOfTheProgramWaitsForTheLastSettingsWrite";
    qputenv("VELLOQUIN_SETTINGS", path);
    registry::reset();
    fs::setDiskSync([](int fd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return ::fdatasync(fd);
    });
    registry::saveSetting("velloquin", "general", "last", "written");
}

// The settings file is missing when this copy's writer looks at it before the first write, and is
// there at once after that look: another start of the program made it, empty, as a start does when
// it finds none. The writer writes this copy's changes all the same (the file it found missing is
// not one it cannot read), and they stay in force. (The child is this test program, running the
// test below, with a library preloaded that makes the file right after the writer's look.)
TEST_F(PlatformBase, SettingsChangesOutliveAFileMadeEmptyRightAfterTheWritersLookFoundNone)
{
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "a run of changes" : "one change at a time");
        const QString path = tmp(batch ? "run.ini" : "one.ini");
        QProcess child;
        startSettingsChild(child, "ChangesSettingsWhileAnotherStartMakesTheFile",
                           {{"VQ_SETTINGS_CHILD_BATCH", batch ? "1" : "0"},
                            {"VQ_MADE_AFTER_MISS", path},
                            {"LD_PRELOAD", VQ_MADE_AFTER_MISS_LIB}});
        EXPECT_TRUE(childPassed(child));
        EXPECT_EQ(readFile(path).toStdString(),
                  "[velloquin\\general]\ndebugLogEverything=True\n\n[velloquin\\confirmations]\ncheckUpdates=0\n\n");
    }
}

TEST(SettingsChild, ChangesSettingsWhileAnotherStartMakesTheFile)
{
    const QByteArray path = qgetenv("VQ_MADE_AFTER_MISS");
    if (path.isEmpty())
        GTEST_SKIP() << "run by SettingsChangesOutliveAFileMadeEmptyRightAfterTheWritersLookFoundNone";
    qputenv("VELLOQUIN_SETTINGS", path);
    registry::reset();
    if (qgetenv("VQ_SETTINGS_CHILD_BATCH") == "1") {
        registry::beginBatch();
        registry::saveSetting("velloquin", "general", "debugLogEverything", "True");
        registry::saveSetting("velloquin", "confirmations", "checkUpdates", "0");
        EXPECT_TRUE(registry::endBatch());
    } else {
        EXPECT_TRUE(registry::saveSetting("velloquin", "general", "debugLogEverything", "True"));
        EXPECT_TRUE(registry::saveSetting("velloquin", "confirmations", "checkUpdates", "0"));
    }
    EXPECT_TRUE(registry::waitWritten());
    EXPECT_EQ(registry::getSetting("velloquin", "general", "debugLogEverything"), "True");
    EXPECT_EQ(registry::getSetting("velloquin", "confirmations", "checkUpdates"), "0");
}

namespace {
// Whether a thread of this process waits for a file lock (flock).
bool aThreadWaitsForAFileLock()
{
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/self/task/" + task + "/syscall");
        if (f.open(QIODevice::ReadOnly) && f.readAll().split(' ').value(0) == QByteArray::number(SYS_flock))
            return true;
    }
    return false;
}
}

// Two copies of the program write the same settings file at once: another copy (the child, this
// test program running the test below) has read the file and holds its write on the disk when
// this copy changes a setting. This copy's write waits for the other's and is made over what the
// other wrote: the file, and what each copy reads, keep both changes.
TEST_F(PlatformBase, AnotherCopysSettingsWriteOnTheDiskIsWaitedForAndBothChangesAreKept)
{
    const QString path = registry::filePath();
    writeFile(path, "[velloquin\\general]\nkept=1\n\n");
    registry::reset();
    ASSERT_EQ(registry::getSetting("velloquin", "general", "kept"), "1");
    QProcess child;
    startSettingsChild(child, "HoldsItsWriteOnTheDiskUntilLetGo", {{"VQ_SETTINGS_HELD", path}});
    ASSERT_TRUE(child.waitForStarted(-1));
    while (!QFileInfo::exists(path + ".held"))
        ASSERT_FALSE(child.waitForFinished(1)) << child.readAll().toStdString();
    const registry::Written mine = registry::saveSetting("velloquin", "parent", "theirs", "p");
    // This copy's write has either ended, or waits for the other's.
    while (!readFile(path).contains("theirs=p") && !aThreadWaitsForAFileLock())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    writeFile(path + ".go", "");
    EXPECT_TRUE(mine);
    EXPECT_TRUE(childPassed(child));
    EXPECT_EQ(readFile(path).toStdString(), "[velloquin\\general]\nkept=1\n\n[velloquin\\child]\nmine=c\n\n"
                                            "[velloquin\\parent]\ntheirs=p\n\n");
    // What this copy reads from now on is the file as both left it.
    ASSERT_TRUE(registry::saveSetting("velloquin", "general", "kept", "2"));
    EXPECT_EQ(registry::getSetting("velloquin", "parent", "theirs"), "p");
    EXPECT_EQ(registry::getSetting("velloquin", "child", "mine"), "c");
}

// A process forked while a settings write holds the folder's lock (a command processor before it
// starts its program) does not keep the lock once the write is done: the next write, this copy's or
// another's, takes it. (The child tries the lock once the write is done; it does not wait for it.)
TEST_F(PlatformBase, AProcessForkedDuringASettingsWriteLeavesTheFolderUnlockedOnceTheWriteIsDone)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(registry::filePath()).absolutePath());
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    pid_t child = -1;
    fs::setDiskSync([&](int fd) {
        if (child < 0) {
            std::fflush(nullptr);
            child = ::fork();
            if (child == 0) {
                char byte = 0;
                (void)!::read(done[0], &byte, 1);
                const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ::_exit(dir >= 0 && ::flock(dir, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
            }
        }
        return ::fdatasync(fd);
    });
    EXPECT_TRUE(registry::saveSetting("velloquin", "general", "forked", "1"));
    fs::setDiskSync({});
    ASSERT_GT(child, 0);
    ASSERT_EQ(::write(done[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(done[0]);
    ::close(done[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the forked process kept the settings folder locked";
}

TEST(SettingsChild, HoldsItsWriteOnTheDiskUntilLetGo)
{
    const QByteArray path = qgetenv("VQ_SETTINGS_HELD");
    if (path.isEmpty())
        GTEST_SKIP() << "run by AnotherCopysSettingsWriteOnTheDiskIsWaitedForAndBothChangesAreKept";
    qputenv("VELLOQUIN_SETTINGS", path);
    registry::reset();
    fs::setDiskSync([path](int fd) {
        QFile(path + ".held").open(QIODevice::WriteOnly);
        while (!QFileInfo::exists(path + ".go"))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ::fdatasync(fd);
    });
    EXPECT_TRUE(registry::saveSetting("velloquin", "child", "mine", "c"));
    fs::setDiskSync({});
}

TEST_F(PlatformBase, TextFilesAreWrittenWithCrLfAndReadInEveryLineEnding)
{
    const QString p = appPath() + "\\t.txt";
    ASSERT_TRUE(textfile::writeLines(p, {"één", "two"}));
    EXPECT_EQ(readFile(home() + "/t.txt"), QByteArray("\xC3\xA9\xC3\xA9n\r\ntwo\r\n"));
    writeFile(home() + "/mixed.txt", "a\r\nb\rc\nd");
    QStringList lines;
    ASSERT_TRUE(textfile::readLines(appPath() + "\\mixed.txt", lines));
    EXPECT_EQ(lines, QStringList({"a", "b", "c", "d"}));
    writeFile(home() + "/ansi.txt", "caf\xE9 \x80\r\n");
    ASSERT_TRUE(textfile::readLines(appPath() + "\\ansi.txt", lines));
    EXPECT_EQ(lines, QStringList({QString::fromUtf8("café €")}));
    // One line that is not UTF-8 leaves the UTF-8 lines around it as they are.
    writeFile(home() + "/mixedcodes.txt", "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9\r\ncaf\xE9\r\n\xE2\x99\xAA");
    ASSERT_TRUE(textfile::readLines(appPath() + "\\mixedcodes.txt", lines));
    EXPECT_EQ(lines, QStringList({QString::fromUtf8("été"), QString::fromUtf8("café"), QString::fromUtf8("♪")}));
}

TEST_F(PlatformBase, WholeFileReadsRefuseFilesOverTheirCap)
{
    writeFile(home() + "/hundred.txt", QByteArray(99, 'x') + "\n");
    QByteArray bytes;
    fs::ReadResult r = fs::readAll(appPath() + "\\hundred.txt", bytes, 100);
    EXPECT_TRUE(r);
    EXPECT_EQ(bytes.size(), 100);
    r = fs::readAll(appPath() + "\\hundred.txt", bytes, 99);
    EXPECT_FALSE(r);
    EXPECT_TRUE(r.tooLarge());
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(r.refusal("C:\\x"), "File too large [C:\\x] : 100 bytes, at most 99");
    QStringList lines{"old"};
    EXPECT_TRUE(textfile::readLines(appPath() + "\\hundred.txt", lines, 50).tooLarge());
    EXPECT_TRUE(lines.isEmpty());
    r = fs::readAll(appPath() + "\\missing.txt", bytes, 100);
    EXPECT_FALSE(r || r.tooLarge());
    // A file that shows no size is read up to its cap and no further.
    r = fs::readAll("C:\\proc\\self\\status", bytes, 10);
    EXPECT_TRUE(r.tooLarge());
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(fs::readAll("C:\\proc\\self\\status", bytes, 1 << 20));
    EXPECT_TRUE(bytes.startsWith("Name:"));
    // A pipe in a file's place is not waited on.
    ASSERT_EQ(::mkfifo(QFile::encodeName(home() + "/pipe.txt").constData(), 0600), 0);
    EXPECT_FALSE(fs::readAll(appPath() + "\\pipe.txt", bytes, 100));
}

// A file read a block at a time is held to its cap as a whole read holds it: a file of exactly
// the cap is read whole, one a byte over is refused unread, and one that grows past the cap while
// it is read ends there, refused, and is not written over (a save would drop what it holds past
// the part read).
TEST_F(PlatformBase, BlockReadsTakeAFileOfTheCapAndRefuseOneThatIsOrGrowsPastIt)
{
    constexpr qint64 cap = 100;
    constexpr qsizetype block = 60;
    const struct {
        const char* how;
        qsizetype size;  // when the reader opens it
        qsizetype grown; // once the first block is read
        qsizetype taken; // the bytes the reads give
        bool refused;
    } cases[] = {
        {"exactly the cap", 100, 100, 100, false},
        {"a byte over", 101, 101, 0, true},
        {"grows to the cap", 60, 100, 100, false},
        {"grows a byte past the cap", 100, 101, block, true},
        {"grows far past the cap", 60, 5000, block, true},
    };
    const QString path = appPath() + "\\list.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        writeFile(home() + "/list.txt", QByteArray(c.size, 'a'));
        QByteArray read;
        {
            fs::BlockReader file(path, cap);
            EXPECT_EQ(file.result().tooLarge(), c.size > cap);
            char bytes[block];
            for (qsizetype got = 0; (got = file.read(bytes, block)) > 0;) {
                read.append(bytes, got);
                if (read.size() == block) {
                    QFile grow(home() + "/list.txt");
                    ASSERT_TRUE(grow.open(QIODevice::Append));
                    grow.write(QByteArray(c.grown - c.size, 'b'));
                }
            }
            EXPECT_EQ(file.result().tooLarge(), c.refused);
            EXPECT_EQ(bool(file.result()), !c.refused);
            // The refusal tells the size the file has, not the bytes read up to the cap.
            if (c.refused)
                EXPECT_EQ(file.result().size, c.grown);
        }
        EXPECT_EQ(read.size(), c.taken);
        EXPECT_EQ(fs::refusedUnread(path), c.refused);
        EXPECT_EQ(fs::writeAll(path, "saved over"), !c.refused);
        EXPECT_EQ(readFile(home() + "/list.txt").size(), c.refused ? c.grown : 10);
        QFile::remove(home() + "/list.txt"); // a refused file is forgotten once it is gone
    }
}

TEST(TextIn, ALineThatIsNotUtf8IsReadAsAnsiAndTheOthersStayUtf8)
{
    // The line reader of the library and the device types: one damaged line must not change how
    // every other line of the file reads.
    textIn in("\xC3\xA9t\xC3\xA9\r\ncaf\xE9 \x80\r\n\xC3\xBC");
    QStringList read;
    while (!in.atEnd())
        read << in.readLine();
    EXPECT_EQ(read, QStringList({QString::fromUtf8("\xC3\xA9t\xC3\xA9"), QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC"),
                                 QString::fromUtf8("\xC3\xBC")}));
}

TEST(Runtime, ValReadsTheLeadingNumber)
{
    struct { const char* in; double out; } cases[] = {
        {"12abc", 12}, {"abc", 0}, {" 1 2", 12}, {"-3.5x", -3.5}, {"1e3", 1000}, {"&HFF", 255},
        {"", 0}, {".5", 0.5}, {"1.2.3", 1.2}, {"+7", 7}, {"4e", 4},
        // runaway hex digits wrap around 64 bits instead of overflowing
        {"&H1FFFFFFFFFFFFFFFF", -1}, {"&O7777777777777777777777777", -1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(rt::val(c.in), c.out) << c.in;
}

TEST(Runtime, RoundingIsHalfToEvenWithOverflow)
{
    EXPECT_EQ(rt::cInt(2.5), 2);
    EXPECT_EQ(rt::cInt(3.5), 4);
    EXPECT_EQ(rt::cInt(-2.5), -2);
    bool overflow = false;
    rt::cInt(32767.4, &overflow);
    EXPECT_FALSE(overflow);
    rt::cInt(32767.5, &overflow);
    EXPECT_TRUE(overflow);
    rt::cLng(3e9, &overflow);
    EXPECT_TRUE(overflow);
    EXPECT_DOUBLE_EQ(rt::round(0.125, 2), 0.12);
    EXPECT_DOUBLE_EQ(rt::round(0.375, 2), 0.38);
    EXPECT_DOUBLE_EQ(rt::intPart(-1.5), -2);
    EXPECT_DOUBLE_EQ(rt::fix(-1.5), -1);
}

TEST(Runtime, NumberTextsAndFormats)
{
    EXPECT_EQ(rt::str(2.5), "2.5");
    EXPECT_EQ(rt::str(-7), "-7");
    EXPECT_EQ(rt::str(0.1 + 0.2), "0.3");
    EXPECT_EQ(rt::str(1e16), "1E+16");
    EXPECT_EQ(rt::str(123456789012), "123456789012");
    EXPECT_EQ(rt::format(5, "00"), "05");
    EXPECT_EQ(rt::format(1234567.891, "#,##0.00"), "1,234,567.89");
    EXPECT_EQ(rt::format(0.5, "0"), "1");
    EXPECT_EQ(rt::format(2.25, "0.0"), "2.3");
    EXPECT_EQ(rt::format(3, "0.##"), "3");
    EXPECT_EQ(rt::format(-1.5, "0.00"), "-1.50");
}

TEST_F(PlatformBase, ClockAndRandomAreFixable)
{
    fixClock(QDateTime(QDate(2007, 3, 4), QTime(13, 5, 9)));
    EXPECT_EQ(rt::timeText(), "13:05:09");
    EXPECT_EQ(rt::dateText(), "03-04-2007");
    EXPECT_DOUBLE_EQ(rt::timer(), 13 * 3600 + 5 * 60 + 9);
    const qint64 t0 = rt::tickCount();
    advanceClock(1500);
    EXPECT_EQ(rt::tickCount() - t0, 1500);
    rt::randomize(42);
    const double a = rt::rnd();
    rt::randomize(42);
    EXPECT_DOUBLE_EQ(rt::rnd(), a);
    for (int i = 0; i < 1000; ++i) {
        const double r = rt::rnd();
        ASSERT_TRUE(r >= 0 && r < 1);
    }
}

TEST_F(PlatformBase, ScriptedDialogsAnswerInOrder)
{
    expectMsgBox("Save changes?", dialogs::vbNo);
    expectInputBox("Name", "Bob");
    EXPECT_EQ(dialogs::msgBox("Save changes?", dialogs::vbYesNoCancel), dialogs::vbNo);
    EXPECT_EQ(dialogs::inputBox("Name:"), "Bob");
}
