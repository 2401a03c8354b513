#include "support/fixture.h"
#include "support/batchRun.h"
#include "platform/batchText.h"
#include "platform/dirListing.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QThread>
#include <csignal>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Runs the command processor on a batch file in the program folder.
class Vqcmd : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        m_second = m_root2.path();
        qputenv("VELLOQUIN_DRIVES", QString("C=/;D=%1:CDRom:AUDIOCD;E=%2:USB:PLAYER1;F=%3:HDD:SPARE")
                                        .arg(cdDir(), playerDir(), m_second).toUtf8());
        drives::reload();
    }

    // Runs the lines; returns standard error.
    QString run(const QStringList& lines) { return runBatch(home(), lines, &m_out); }

    // A file with a fixed modification time.
    static void makeFile(const QString& hostPath, int size, const QDateTime& when)
    {
        writeFile(hostPath, QByteArray(size, 'x'));
        QFile f(hostPath);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }

    // The listing with the free bytes (which change from run to run) replaced by "#".
    static QString masked(const QByteArray& listing)
    {
        QStringList lines = QString::fromUtf8(listing).split("\r\n");
        for (QString& l : lines)
            if (l.endsWith("bytes free")) {
                const bool nt = l.contains("Dir(s)");
                const int from = nt ? 23 : 18, count = nt ? 16 : 15;
                l.replace(from, count, QString(count, '#'));
            }
        return lines.join("\r\n");
    }

    QString second() const { return m_second; }
    QString m_out;

    // One batch as the program runs it: what the command processor wrote to each output, and
    // errorlevel at its end (its exit code: the low 8 bits, so 9009 reads 49).
    struct Ran {
        QString out, err;
        int errorlevel = -1;
    };
    Ran runWhole(const QStringList& lines)
    {
        writeFile(home() + "/t.bat", (lines.join("\r\n") + "\r\n").toUtf8());
        QProcess p;
        p.setWorkingDirectory(home());
        p.start(QString(VQ_BIN_DIR) + "/vqcmd", {home() + "/t.bat"});
        EXPECT_TRUE(p.waitForFinished(60000)); // only a bound for a run that never ends
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return {QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()), p.exitCode()};
    }

    // A case of a table: the lines run on drive F:, which holds "keep.txt" ("keep") and
    // "old.txt" ("old" and a line end) before each, then standard output (exactly), a part of
    // standard error ("": nothing at all), errorlevel, and the files of F: as they must be.
    struct FileIs {
        const char* name;
        const char* bytes;  // nullptr: there is no such file or folder
        bool whole = true;  // false: the file holds these bytes somewhere
    };
    struct Case {
        const char* what;
        QStringList lines;
        QString out;
        QString err;
        int errorlevel;
        std::vector<FileIs> files;
    };
    void runTable(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            QDir(second()).removeRecursively();
            QDir().mkpath(second());
            writeFile(second() + "/keep.txt", "keep");
            writeFile(second() + "/old.txt", "old\r\n");
            const Ran ran = runWhole(QStringList{"@echo off", "F:"} + c.lines);
            EXPECT_EQ(ran.out.toStdString(), c.out.toStdString());
            if (c.err.isEmpty())
                EXPECT_EQ(ran.err.toStdString(), "");
            else
                EXPECT_TRUE(ran.err.contains(c.err)) << ran.err.toStdString();
            EXPECT_EQ(ran.errorlevel, c.errorlevel & 0xFF) << ran.err.toStdString();
            for (const FileIs& f : c.files) {
                const QString path = second() + "/" + f.name;
                if (!f.bytes)
                    EXPECT_FALSE(QFileInfo::exists(path)) << f.name;
                else if (f.whole)
                    EXPECT_EQ(readFile(path).toStdString(), std::string(f.bytes)) << f.name;
                else
                    EXPECT_TRUE(readFile(path).contains(f.bytes)) << f.name << ": " << readFile(path).toStdString();
            }
            EXPECT_EQ(readFile(second() + "/keep.txt"), "keep") << "a command that was not to run ran";
        }
    }

private:
    QTemporaryDir m_root2;
    QString m_second;
};

TEST_F(Vqcmd, DirWritesBothLayoutsInTheColumnsTheListingReadersUse)
{
    const QDateTime late(QDate(2004, 12, 31), QTime(23, 59));
    const QDateTime early(QDate(2005, 1, 2), QTime(0, 5));
    makeFile(playerDir() + "/Song Name.mp3", 4567890, late);
    makeFile(playerDir() + "/b.MP3", 3, early);
    makeFile(playerDir() + "/pic.jpg", 9, early);
    makeFile(playerDir() + "/.hidden.mp3", 1, early);
    makeFile(playerDir() + "/Music/Artist/track01.ogg", 10, late);
    makeFile(playerDir() + "/Music/Artist/A long song name.mp3", 12, early);
    makeFile(playerDir() + "/Music/Artist/A long song name too.mp3", 13, early);
    const QString lst = appPath() + "\\dir.lst";
    const QString err = run({"@echo off",
                             "dir \"E:\\*.mp3\";\"E:\\*.ogg\" /X /s /-c /on > \"" + lst + "\"",
                             "dir \"E:\\*.*\" /s /on > \"" + appPath() + "\\dir98.lst\""});
    EXPECT_EQ(err, "");
    EXPECT_EQ(masked(readFile(home() + "/dir.lst")).toStdString(), masked(readFile(VQ_TEST_DATA "/dir_nt.lst")).toStdString());
    EXPECT_EQ(masked(readFile(home() + "/dir98.lst")).toStdString(), masked(readFile(VQ_TEST_DATA "/dir_9x.lst")).toStdString());

    // The columns as the readers take them.
    const QStringList nt = QString::fromUtf8(readFile(home() + "/dir.lst")).split("\r\n");
    const QString line = nt.filter("Song Name.mp3").value(0);
    EXPECT_TRUE(line.left(20).contains('/') && line.left(20).contains(':'));
    EXPECT_EQ(rt::val(line.mid(20, 19)), 4567890);
    EXPECT_EQ(line.mid(39, 13).trimmed(), "");
    EXPECT_EQ(line.mid(52).trimmed(), "Song Name.mp3");
    EXPECT_EQ(nt.filter(" Directory of ").value(1).mid(14), "E:\\Music\\Artist");
    const QString free = nt.filter("bytes free").value(0);
    EXPECT_GT(rt::val(free.mid(23, 16)), 0);

    const QStringList old = QString::fromUtf8(readFile(home() + "/dir98.lst")).split("\r\n");
    const QString l98 = old.filter("A long song name too.mp3").value(0);
    EXPECT_EQ(l98.left(8).trimmed() + "." + l98.mid(9, 3), "ALONGS~1.MP3");
    EXPECT_EQ(l98.mid(44), "A long song name too.mp3");
    EXPECT_EQ(old.filter("Song Name.mp3").value(0).mid(12, 14).trimmed(), "4,567,890");
    EXPECT_EQ(old.filter("Directory of").value(1).mid(13), "E:\\Music\\Artist");
    EXPECT_EQ(old.filter("bytes free").value(0).mid(34, 10), "bytes free");
    // The 8.3 name a listing shows opens the file.
    EXPECT_EQ(fs::length("E:\\Music\\Artist\\alongs~1.mp3"), 13);
    EXPECT_EQ(fs::length("E:\\Music\\Artist\\ALONGS~2.MP3"), 12);
}

// A name holding a line break is listed on its own line, the break as the program holds it in a
// name (which opens the file again); a folder's name too.
TEST_F(Vqcmd, DirListsNamesWithLineBreaksOnTheirLinesAndReportsFilesNotFound)
{
    writeFile(playerDir() + "/bad\nname.mp3", "x");
    writeFile(playerDir() + "/good.mp3", "x");
    writeFile(playerDir() + "/two\r\nlines/in.mp3", "xy");
    const QString err = run({"@echo off", "dir \"E:\\*.mp3\" /X /s /-c /on > \"" + appPath() + "\\a.lst\"",
                             "dir \"E:\\*.wma\" /X /-c /on > \"" + appPath() + "\\b.lst\""});
    const QStringList a = QString::fromUtf8(readFile(home() + "/a.lst")).split("\r\n");
    const QString bad = "bad" + drives::toWindowsName("\n") + "name.mp3";
    EXPECT_EQ(a.filter("good.mp3").size(), 1);
    EXPECT_EQ(a.filter(bad).value(0).mid(52), bad);
    const QString folder = "E:\\two" + drives::toWindowsName("\r\n") + "lines";
    EXPECT_TRUE(a.contains(" Directory of " + folder));
    EXPECT_EQ(fs::length("E:\\" + bad), 1);
    EXPECT_EQ(fs::length(folder + "\\in.mp3"), 2);
    EXPECT_EQ(drives::toShown(folder), "E:\\two\\x0D\\x0Alines");
    EXPECT_FALSE(err.contains("line break"));
    EXPECT_TRUE(err.contains("File Not Found"));
    EXPECT_FALSE(QString::fromUtf8(readFile(home() + "/b.lst")).contains("bytes free"));
}

// A quoted argument is a path even where it begins with "/", and a folder that does not exist
// lists nothing: never the current folder (the program's own files) in its place.
TEST_F(Vqcmd, QuotedArgumentsAreNeverSwitchesAndAMissingFolderListsNothing)
{
    writeFile(home() + "/debug.log", "log");
    writeFile(home() + "/genres.txt", "Rock");
    writeFile(playerDir() + "/Music/song.mp3", "x");
    writeFile(playerDir() + "/Music/cover.jpg", "x");
    const QString err = run({"@echo off",
                             "dir \"" + playerDir() + "/Music\\*.mp3\" /X /s /-c /on > \"" + appPath() + "\\a.lst\"",
                             "dir \"/no/such/folder\\*.mp3\" /X /s /-c /on > \"" + appPath() + "\\b.lst\"",
                             "dir \"E:\\Nowhere\\*.*\" /X /s /-c /on > \"" + appPath() + "\\c.lst\"",
                             "copy \"" + playerDir() + "/Music/song.mp3\" \"" + playerDir() + "/copy.mp3\""});
    const QString a = QString::fromUtf8(readFile(home() + "/a.lst"));
    EXPECT_TRUE(a.contains(" song.mp3\r\n")) << a.toStdString();
    EXPECT_FALSE(a.contains("cover.jpg"));
    EXPECT_FALSE(a.contains("debug.log"));
    for (const char* empty : {"/b.lst", "/c.lst"}) {
        const QString listed = QString::fromUtf8(readFile(home() + empty));
        EXPECT_FALSE(listed.contains("debug.log")) << empty;
        EXPECT_FALSE(listed.contains("bytes free")) << empty;
    }
    EXPECT_EQ(err.count("File Not Found"), 2) << err.toStdString();
    EXPECT_EQ(readFile(playerDir() + "/copy.mp3"), "x");
}

TEST_F(Vqcmd, CopiesMovesMakesAndDeletesAcrossLetters)
{
    writeFile(playerDir() + "/Music/one.mp3", "1111");
    writeFile(playerDir() + "/Music/two.wav", "22");
    writeFile(playerDir() + "/Music/three.wav", "333");
    writeFile(second() + "/old.mp3", "old");
    const QString err = run({
        "@echo off",
        "md \"F:\\Out\\Deep\"",
        "md \"F:\\Out\"",                                // exists: fails, the batch goes on
        "copy /Y \"E:\\MUSIC\\One.mp3\" \"F:\\Out\\Deep\"", // a folder target keeps the name
        "copy /Y \"E:\\Music\\one.mp3\" \"F:\\old.mp3\"",   // overwrites
        "move /Y \"E:\\Music\\two.wav\" \"F:\\Out\\moved.wav\"",
        "F:",
        "cd \"F:\\Out\"",
        "move \"..\\old.mp3\" ..\\renamed.mp3",
        "del \"E:\\Music\\*.wav\"",
        "del \"E:\\Music\\nothing.txt\"",
        "del \"E:\\Music\"",                               // a folder is never emptied
        "if exist \"F:\\Out\\Deep\\one.mp3\" (goto found)",
        "echo not found> \"" + appPath() + "\\log.txt\"",
        ":found",
        "if not exist \"F:\\nope\" echo found it>> \"" + appPath() + "\\log.txt\"",
        "exit",
        "md \"F:\\after\"",
    });
    EXPECT_EQ(readFile(second() + "/Out/Deep/one.mp3"), "1111");
    EXPECT_EQ(readFile(second() + "/renamed.mp3"), "1111");
    EXPECT_FALSE(QFile::exists(second() + "/old.mp3"));
    EXPECT_EQ(readFile(second() + "/Out/moved.wav"), "22");
    EXPECT_FALSE(QFile::exists(playerDir() + "/Music/two.wav"));
    EXPECT_FALSE(QFile::exists(playerDir() + "/Music/three.wav"));
    EXPECT_TRUE(QFile::exists(playerDir() + "/Music/one.mp3"));
    EXPECT_EQ(readFile(home() + "/log.txt"), "found it\r\n");
    EXPECT_FALSE(QFile::exists(second() + "/after"));
    EXPECT_TRUE(err.contains("already exists"));
    EXPECT_TRUE(err.contains("Could Not Find"));
    EXPECT_TRUE(err.contains("Not deleting the files of a folder"));
}

// A drive's root that is gone (a player pulled out, its folder removed) is never made again:
// not by "md" in a batch, and not by a folder made inside a root that is no longer the folder it
// was (the root removed, or replaced by an empty folder as an unmounted volume leaves its mount
// point).
TEST_F(Vqcmd, AFolderIsMadeOnlyInsideARootThatIsThere)
{
    QDir(second()).removeRecursively();
    const QString err = run({"md \"F:\\Out\\Deep\"", "copy /Y \"" + appPath() + "\\debug.log\" \"F:\\x.log\""});
    EXPECT_FALSE(QFileInfo::exists(second()));
    EXPECT_TRUE(err.contains("cannot create the folder")) << err.toStdString();

    const fs::FolderId player = fs::folderId("E:\\");
    ASSERT_TRUE(player.there);
    EXPECT_TRUE(fs::makeDirBelow("E:\\", player, "E:\\Music\\Nova"));
    EXPECT_TRUE(QFileInfo(playerDir() + "/Music/Nova").isDir());
    EXPECT_TRUE(fs::makeDirBelow("E:\\", player, "E:\\MUSIC\\Nova\\Live")); // the levels there, in any case
    EXPECT_TRUE(QFileInfo(playerDir() + "/Music/Nova/Live").isDir());
    EXPECT_FALSE(fs::makeDirBelow("E:\\", player, "E:\\Music\\..\\..\\out"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(playerDir()).dir().filePath("out")));
    QDir(playerDir()).removeRecursively();
    EXPECT_FALSE(fs::makeDirBelow("E:\\", player, "E:\\Music\\Nova"));
    EXPECT_FALSE(fs::makeDir("E:\\Music\\Nova"));
    EXPECT_FALSE(QFileInfo::exists(playerDir()));
    // Another folder put in its place (made while the first was still there, so that the system
    // cannot give it the first one's number).
    QDir().mkpath(playerDir());
    const fs::FolderId made = fs::folderId("E:\\");
    QDir().mkpath(playerDir() + ".new");
    QDir(playerDir()).removeRecursively();
    ASSERT_TRUE(QDir().rename(playerDir() + ".new", playerDir()));
    EXPECT_FALSE(fs::folderId("E:\\") == made);
    EXPECT_FALSE(fs::makeDirBelow("E:\\", made, "E:\\Music\\Nova"));
    EXPECT_EQ(QDir(playerDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_TRUE(fs::makeDir("E:\\Music\\Nova"));
}

TEST_F(Vqcmd, NamesCannotBreakOutOfTheirArguments)
{
    // A host name with a quote shows with a private-use character instead, so a quoted
    // argument holds it whole; a value with a line break is cleaned before it reaches the batch.
    writeFile(playerDir() + "/a\" & del x.mp3", "q");
    writeFile(playerDir() + "/a & b.mp3", "amp");
    writeFile(playerDir() + "/x", "keep");
    const QString quoted = drives::toWindows(playerDir() + "/a\" & del x.mp3");
    EXPECT_FALSE(quoted.contains('"'));
    const QString title = batchText::clean("evil\"\r\nmd \"F:\\pwned\" <x> | y");
    EXPECT_EQ(title, "evilmd F:\\pwned x  y");
    const QString err = run({
        "@echo off",
        "copy /Y \"" + quoted + "\" \"F:\\\"",
        "copy /Y \"E:\\a & b.mp3\" \"F:\\\"",
        "echo " + title + " > \"" + appPath() + "\\t.txt\"",
        "echo hi & md \"F:\\chained\"",
        "dir E:\\ | md \"F:\\piped\"",
    });
    EXPECT_EQ(readFile(second() + "/a\" & del x.mp3"), "q");
    EXPECT_EQ(readFile(second() + "/a & b.mp3"), "amp");
    EXPECT_EQ(readFile(playerDir() + "/x"), "keep");
    EXPECT_FALSE(QFile::exists(second() + "/pwned"));
    EXPECT_FALSE(QFile::exists(second() + "/chained"));
    EXPECT_FALSE(QFile::exists(second() + "/piped"));
    EXPECT_TRUE(err.contains("not supported"));
}

// A batch of many copies into one folder finds a name there without regard to case from what it
// learnt of the folder, and follows what changes in it meanwhile: its own copies, and a file
// another program makes or removes between two lines.
TEST_F(Vqcmd, ACopyFindsItsTargetWithoutRegardToCaseAsTheFolderChanges)
{
    for (const char* name : {"make", "remove"}) {
        writeFile(home() + "/plugins/" + name, std::string(name) == "make" ? "#!/bin/sh\necho outside > \"$1\"\n"
                                                                          : "#!/bin/sh\nrm -f \"$1\"\n");
        QFile::setPermissions(home() + "/plugins/" + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    writeFile(playerDir() + "/a.mp3", "aaaa");
    writeFile(playerDir() + "/b.mp3", "bb");
    writeFile(playerDir() + "/c.mp3", "c");
    QDir().mkpath(second() + "/Out");
    const QString tool = "\"" + appPath() + "\\plugins\\";
    run({
        "@echo off",
        "copy /Y \"E:\\a.mp3\" \"F:\\Out\\new.mp3\"",
        tool + "make.exe\" \"F:\\Out\\OTHER.MP3\"",
        "copy /Y \"E:\\b.mp3\" \"F:\\Out\\other.mp3\"", // onto the file the other program made
        "copy /Y \"E:\\c.mp3\" \"F:\\Out\\NEW.MP3\"",   // onto its own first copy
        tool + "remove.exe\" \"F:\\Out\\new.mp3\"",
        "copy /Y \"E:\\a.mp3\" \"F:\\Out\\New.Mp3\"",   // a new file: the old one is gone
    });
    QDir out(second() + "/Out");
    EXPECT_EQ(out.entryList(QDir::Files, QDir::Name), QStringList({"New.Mp3", "OTHER.MP3"}));
    EXPECT_EQ(readFile(second() + "/Out/OTHER.MP3"), "bb");
    EXPECT_EQ(readFile(second() + "/Out/New.Mp3"), "aaaa");
}

TEST_F(Vqcmd, RunsPluginsWithAnArgumentListAndHostPaths)
{
    // The plugin prints its arguments, one a line, and its working folder.
    writeFile(home() + "/plugins/tool", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done\npwd\n");
    QFile::setPermissions(home() + "/plugins/tool", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(playerDir() + "/Rip");
    const QString err = run({
        "@echo off",
        "E:",
        "cd \"E:\\Rip\"",
        "\"" + appPath() + "\\plugins\\tool.exe\" -dev=1,0 \"E:\\Rip\\a b.wav\" $I;x `id` > \"" + appPath() + "\\out.txt\"",
        "\"" + appPath() + "\\plugins\\nosuchplugin.exe\" x",
    });
    EXPECT_EQ(QString::fromUtf8(readFile(home() + "/out.txt")),
              "[-dev=1,0]\n[" + playerDir() + "/Rip/a b.wav]\n[$I;x]\n[`id`]\n" + playerDir() + "/Rip\n");
    EXPECT_TRUE(err.contains("'" + appPath() + "\\plugins\\nosuchplugin.exe' is not recognized"));
}

TEST_F(Vqcmd, IfErrorlevelTestsTheExitCodeOfTheLastProgram)
{
    const QString out = " >> \"" + appPath() + "\\out.txt\"";
    run({
        "@echo off",
        "sh -c \"exit 3\"",
        "if errorlevel 3 echo three" + out,
        "if errorlevel 4 echo four" + out,
        "if not errorlevel 3 echo below three" + out,
        "if not errorlevel 4 (echo below four" + out + ")",
        "md \"" + appPath() + "\\made\"", // a command of its own leaves the code as it was
        "if errorlevel 3 echo still three" + out,
        "true",
        "if errorlevel 1 echo one" + out,
        "if not errorlevel 1 echo none" + out,
    });
    EXPECT_EQ(QString::fromUtf8(readFile(home() + "/out.txt")), "three\r\nbelow four\r\nstill three\r\nnone\r\n");
}

// Every line answers: what it writes where its redirections say, errorlevel, and the files. A
// line the processor cannot run is refused with a message and errorlevel 1, never run in part;
// a program that is not found gives 9009; a command of its own that fails gives 1.
TEST_F(Vqcmd, EachLineAnswersWithItsOutputErrorlevelAndFiles)
{
    const QString both = "sh -c \"echo out; echo err >&2\"";
    runTable({
        // The redirections users write.
        {"> a file", {"echo hi> out.txt"}, "", "", 0, {{"out.txt", "hi\r\n"}}},
        {"1> a file", {"echo hi 1> \"out.txt\""}, "", "", 0, {{"out.txt", "hi\r\n"}}},
        {">> a file", {"echo more>>old.txt"}, "", "", 0, {{"old.txt", "old\r\nmore\r\n"}}},
        {"> nul", {"echo hi >nul", "echo hi > \"F:\\NUL\""}, "", "", 0, {{"nul", nullptr}, {"NUL", nullptr}}},
        {"2> nul", {"del nothing.txt 2>nul"}, "", "", 0, {}},
        {"2> a file", {"del nothing.txt 2> err.txt"}, "", "", 0, {{"err.txt", "Could Not Find F:\\nothing.txt\r\n"}}},
        {"2>> a file", {"md keep.txt 2>>old.txt"}, "", "", 1, {{"old.txt", "old\r\nA subdirectory or file keep.txt already exists.\r\n"}}},
        {"> a file 2>&1", {both + " > both.txt 2>&1"}, "", "", 0, {{"both.txt", "out\nerr\n"}}},
        {"2>&1 > a file", {both + " 2>&1 > o.txt"}, "err\n", "", 0, {{"o.txt", "out\n"}}},
        {"2> a file, 1 on screen", {both + " 2> e.txt"}, "out\n", "", 0, {{"e.txt", "err\n"}}},
        {"both to nul", {both + " >nul 2>&1"}, "", "", 0, {}},
        {"1>&2", {"echo to errors 1>&2"}, "", "to errors", 0, {}},
        {"a program's code through 2>nul", {"sh -c \"exit 4\" 2>nul"}, "", "", 4, {}},
        {"copy >nul", {"copy keep.txt copy.txt >nul"}, "", "", 0, {{"copy.txt", "keep"}}},
        {"a program's child left in the background holds no redirection", {"sh -c \"echo out; sleep 300 &\" > bg.txt"}, "", "", 0,
         {{"bg.txt", "out\n"}}},
        {"a redirection into a folder that is not there", {"echo hi > \"F:\\no\\out.txt\""}, "", "cannot find the path", 1, {}},

        // Refused: nothing of the line runs, and errorlevel is 1.
        {"|", {"echo a | sort"}, "", "'|' is not supported", 1, {}},
        {"&", {"echo a & md made"}, "", "'&' is not supported", 1, {{"made", nullptr}}},
        {"&&", {"true && md made"}, "", "'&&' is not supported", 1, {{"made", nullptr}}},
        {"||", {"false || md made"}, "", "'||' is not supported", 1, {{"made", nullptr}}},
        {"<", {"sort < keep.txt"}, "", "'<' is not supported", 1, {}},
        {"a second >", {"echo x > a.txt > b.txt"}, "", "Only one redirection", 1, {{"a.txt", nullptr}, {"b.txt", nullptr}}},
        {"both outputs into one file twice", {both + " > old.txt 2> \"F:\\OLD.TXT\""}, "", "Both outputs go to one file", 1, {{"old.txt", "old\r\n"}}},
        {"3>", {"echo x 3> a.txt"}, "", "Only the outputs 1 and 2", 1, {{"a.txt", nullptr}}},
        {"a digit just before >", {"echo track2> a.txt"}, "", "A digit just before '>'", 1, {{"a.txt", nullptr}}},
        {"^", {"echo a ^& md made"}, "", "'^' is not supported", 1, {{"made", nullptr}}},
        {"^ at a line's end", {"md ^", "made"}, "", "'^' is not supported", 1, {{"made", nullptr}}},
        {"if ==", {"if \"a\"==\"a\" echo same"}, "", "Only \"if exist\" and \"if errorlevel\"", 1, {}},
        {"if defined", {"if defined PATH echo set"}, "", "Only \"if exist\"", 1, {}},
        {"if errorlevel without a number", {"if errorlevel one echo x"}, "", "syntax of the command is incorrect", 1, {}},
        {"a block redirected", {"(echo a) > a.txt"}, "", "Only \"else\" may follow", 1, {{"a.txt", nullptr}}},
        {"a program not found", {"nosuchprogram x"}, "", "'nosuchprogram' is not recognized", 9009, {}},
        {"a refused line after one that worked", {"true", "echo a | sort"}, "", "not supported", 1, {}},
        {"a goto to no label ends the batch", {"goto nowhere", "md made", ":nowhere2"}, "", "cannot find the batch label specified - nowhere", 1, {{"made", nullptr}}},

        // The commands of its own: a failure sets 1, and one that works leaves errorlevel as it was.
        {"md of a name the system refuses", {"md \"a?b\"", "md sub\\*", "md con", "md \"F:\\x:y\""}, "", "syntax is incorrect", 1,
         {{"a?b", nullptr}, {"sub", nullptr}, {"con", nullptr}, {"x:y", nullptr}}},
        {"md of what is there", {"md keep.txt"}, "", "already exists", 1, {}},
        {"md that works", {"false", "md \"new dir\\deep\""}, "", "", 1, {{"new dir/deep", ""}}},
        {"cd to no folder", {"cd nothere"}, "", "cannot find the path", 1, {}},
        {"a drive that is not there", {"Q:"}, "", "cannot find the drive", 1, {}},
        {"copy of nothing", {"copy nothing.mp3 x.mp3"}, "        0 file(s) copied.\r\n", "cannot find the file", 1, {{"x.mp3", nullptr}}},
        {"dir of nothing", {"dir \"F:\\*.none\" /X /-c /on > list.txt"}, "", "File Not Found", 1, {}},
        {"del of a folder", {"md d", "del d"}, "", "Not deleting the files of a folder", 1, {{"d", ""}}},
        {"del of nothing leaves errorlevel", {"del nothing.txt"}, "", "Could Not Find", 0, {}},

        // The program's own lines, with "&", "%", "^" and blanks in quoted values.
        {"the lock-file loop",
         {"echo x> \"F:\\~1 & 2%.lck\"", ":killLockFile", "del \"F:\\~1 & 2%.lck\"",
          "if exist \"F:\\~1 & 2%.lck\" (goto killLockFile)"},
         "", "", 0, {{"~1 & 2%.lck", nullptr}}},
        {"the downloader's tail", {"true", "if not errorlevel 1 echo done> \"F:\\ok ^ 100%.txt\""}, "", "", 0, {{"ok ^ 100%.txt", "done\r\n"}}},
        {"the encoder's script",
         {"md \"F:\\Enc & 50% ^x\"", "cd \"F:\\Enc & 50% ^x\"", "echo w> \"a b.wav\"", "copy /Y \"a b.wav\" \"F:\\Enc & 50% ^x\\c d.mp3\"",
          "del \"a b.wav\"", "move \"c d.mp3\" \"F:\\\""},
         "        1 file(s) copied.\r\n        1 file(s) moved.\r\n", "", 0,
         {{"Enc & 50% ^x/a b.wav", nullptr}, {"c d.mp3", "w\r\n"}}},
        {"the dir listing", {"dir \"F:\\*.txt\" /X /-c /on > \"F:\\list & 1%.lst\""}, "", "", 0,
         {{"list & 1%.lst", " keep.txt\r\n", false}, {"list & 1%.lst", "bytes free\r\n", false}}},
        {"the burner's tail",
         {"nosuchburner", ":vqBurnResult", "if not errorlevel 1 echo done> \"F:\\r.txt\"", "if errorlevel 1 echo failed> \"F:\\r.txt\"",
          "if errorlevel 9009 echo not found> \"F:\\r.txt\"", "goto vqBurnEnd", ":vqBurnDone", "echo done> \"F:\\r.txt\"", ":vqBurnEnd"},
         "", "not recognized", 9009, {{"r.txt", "not found\r\n"}}},
    });
}

// A parenthesised block runs only when its test holds, the block after "else" only when it does
// not; a block whose test the processor cannot run is passed over whole, to its matching ")".
TEST_F(Vqcmd, ABlockRunsOnlyWhenItsTestHolds)
{
    runTable({
        {"a false test around a del", {"if exist nothere.txt (", "  del keep.txt", ")"}, "", "", 0, {}},
        {"errorlevel 0 around a del", {"if errorlevel 1 (", "  del keep.txt", ")", "echo after"}, "after\r\n", "", 0, {}},
        {"a true test", {"if exist keep.txt (", "  echo yes", "  del old.txt", ")"}, "yes\r\n", "", 0, {{"old.txt", nullptr}}},
        {"else on one line", {"if exist keep.txt (echo yes) else (echo no)", "if not exist keep.txt (echo yes) else echo no"},
         "yes\r\nno\r\n", "", 0, {}},
        {"else across lines", {"if not exist keep.txt (", "  del keep.txt", ") else (", "  echo no", ")"}, "no\r\n", "", 0, {}},
        {"else if", {"false", "if errorlevel 2 (echo two) else if errorlevel 1 (echo one) else (echo none)"}, "one\r\n", "", 1, {}},
        {"nested, a ) in quotes and in a remark",
         {"if exist keep.txt (", "  echo \"a ) b\"", "  if exist nothere (", "    del keep.txt", "  ) else (", "    echo inner else",
          "  )", "  rem ) is a remark here", ")", "echo after"},
         "\"a ) b\"\r\ninner else\r\nafter\r\n", "", 0, {}},
        {"a ) ends a command in a block", {"if exist keep.txt (echo (x)"}, "(x\r\n", "", 0, {}},
        {"a goto out of a block", {"if exist keep.txt (", "  goto skip", "  del keep.txt", ")", "del keep.txt", ":skip", "echo skipped"},
         "skipped\r\n", "", 0, {}},
        {"a bare block", {"(", "  echo in", ")"}, "in\r\n", "", 0, {}},
        {"a refused test: the block is passed over", {"if \"x\"==\"x\" (", "  del keep.txt", ")", "echo after"}, "after\r\n",
         "Only \"if exist\"", 1, {}},
        {"a refused test with else", {"if /i a==A (del keep.txt) else (", "  del keep.txt", ")"}, "", "Only \"if exist\"", 1, {}},
        {"a refused line inside a block that runs", {"if exist keep.txt (", "  echo a | sort", "  echo b", ")"}, "b\r\n",
         "'|' is not supported", 1, {}},
        {"a block never closed runs nothing", {"if exist keep.txt (", "  del keep.txt", "echo never"}, "", "never closed", 1, {}},
        {"a ) with no block", {"echo before", ")", "echo after"}, "before\r\nafter\r\n", "')' closes no block", 1, {}},
        {"an else on a line of its own", {"if exist keep.txt (echo yes)", "else (", "  del keep.txt", ")"}, "yes\r\n",
         "\"else\" follows only the ')' of an if's block", 1, {}},
        {"a line joined to a block", {"if exist keep.txt (echo a) & (", "  del keep.txt", ")"}, "", "'&' is not supported", 1, {}},
        {"blocks nested too deep", QStringList(201, "if exist keep.txt (") + QStringList{"del keep.txt"} + QStringList(201, ")"), "",
         "nested more than 200 deep", 1, {}},
    });
}

TEST_F(Vqcmd, TheProgramsOfABatchEndWithIt)
{
    writeFile(home() + "/t.bat", "@echo off\r\nsleep 120\r\n");
    QProcess p;
    p.start(QString(VQ_BIN_DIR) + "/vqcmd", {home() + "/t.bat"});
    ASSERT_TRUE(p.waitForStarted());
    // The program the batch runs: a child of the command processor.
    const auto childOf = [](qint64 parent) {
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f("/proc/" + pid + "/stat");
            if (!pid.front().isDigit() || !f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray stat = f.readAll();
            const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[0] != "Z" && fields[1].toLongLong() == parent)
                return pid.toLongLong();
        }
        return qint64(0);
    };
    QElapsedTimer clock; // only a bound for a start or an end that never comes
    clock.start();
    qint64 sleeper = 0;
    while (!(sleeper = childOf(p.processId())) && clock.elapsed() < 30000)
        QThread::msleep(20);
    ASSERT_NE(sleeper, 0);
    // Known by a descriptor taken while it is still the processor's child: once the processor
    // has gone, its number may be another program's.
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(sleeper), 0));
    ASSERT_GE(handle, 0);
    ASSERT_EQ(childOf(p.processId()), sleeper);
    const auto alive = [handle] {
        pollfd ended{handle, POLLIN, 0};
        return poll(&ended, 1, 0) <= 0;
    };
    p.kill(); // the command processor is ended at once, as a closed window or a stopped batch ends it
    p.waitForFinished();
    clock.restart();
    while (alive() && clock.elapsed() < 30000)
        QThread::msleep(20);
    EXPECT_FALSE(alive());
    syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0); // whatever failed, it runs on no longer
    ::close(handle);
}

// On a disk that fills up (a file size limit on the command processor alone), a redirect that
// cannot be written whole leaves its file as it was and sets errorlevel 1; with room, the same
// batch writes.
TEST_F(Vqcmd, ARedirectThatCannotBeWrittenWholeLeavesTheFileAndSetsErrorlevel)
{
    const QByteArray old = "an old line that must stay as is\r\n";
    const QByteArray big(9000, 'b');
    writeFile(second() + "/big.txt", big);
    const QString line(6000, 'n');
    const QString log = " >> \"" + appPath() + "\\log.txt\"";
    writeFile(home() + "/t.bat", QStringList({
                                     "@echo off",
                                     "echo " + line + " > \"F:\\over.txt\"",
                                     "if errorlevel 1 echo over" + log,
                                     "true",
                                     "echo " + line + ">> \"F:\\added.txt\"",
                                     "if errorlevel 1 echo added" + log,
                                     "true",
                                     "cat \"F:\\big.txt\" > \"F:\\program.txt\"",
                                     "if errorlevel 1 echo program" + log,
                                     "dir \"F:\\*.*\" /X /s /-c /on > \"F:\\listing.txt\"",
                                 })
                                     .join("\r\n")
                                     .toUtf8());
    const auto runLimited = [&](qint64 limit) {
        for (const char* name : {"over.txt", "added.txt", "program.txt", "listing.txt"})
            writeFile(second() + "/" + name, old);
        QFile::remove(home() + "/log.txt");
        QProcess p;
        p.setWorkingDirectory(home());
        p.setChildProcessModifier([limit] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit r{rlim_t(limit), rlim_t(limit)};
            if (limit > 0)
                ::setrlimit(RLIMIT_FSIZE, &r);
        });
        p.start(QString(VQ_BIN_DIR) + "/vqcmd", {home() + "/t.bat"});
        EXPECT_TRUE(p.waitForFinished(60000)); // only a bound for a run that never ends
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardError()));
    };

    const auto [code, err] = runLimited(4096);
    for (const char* name : {"over.txt", "added.txt", "program.txt"})
        EXPECT_EQ(readFile(second() + "/" + name), old) << name;
    EXPECT_EQ(readFile(home() + "/log.txt"), "over\r\nadded\r\nprogram\r\n");
    EXPECT_TRUE(err.contains("could not be written whole")) << err.toStdString();
    EXPECT_EQ(QDir(second()).entryList(QDir::Files | QDir::Hidden).size(), 5) << "a file aside was left";
    EXPECT_EQ(code, 1);

    const auto [roomCode, roomErr] = runLimited(0);
    EXPECT_EQ(readFile(second() + "/over.txt"), line.toUtf8() + "\r\n");
    EXPECT_EQ(readFile(second() + "/added.txt"), old + line.toUtf8() + "\r\n");
    EXPECT_EQ(readFile(second() + "/program.txt"), big);
    EXPECT_TRUE(readFile(second() + "/listing.txt").contains("bytes free"));
    EXPECT_FALSE(QFile::exists(home() + "/log.txt"));
    EXPECT_EQ(roomCode, 0) << roomErr.toStdString();
}

// The same as a user's shell leaves it: a file size limit ("ulimit -f") with its signal at the
// default, which ends a program at a write past the limit unless the program ignores it. The
// command processor ignores it: a ">>" past the limit leaves the file as it was, a ">" leaves the
// old file, and errorlevel says so; the lines after it run.
TEST_F(Vqcmd, UnderAShellsFileSizeLimitAWritePastItFailsAndTheFileStaysAsItWas)
{
    const QByteArray old = "an old line that must stay as is\r\n";
    writeFile(second() + "/added.txt", old);
    writeFile(second() + "/over.txt", old);
    const QString line(6000, 'n');
    const QString log = ">> \"" + appPath() + "\\log.txt\"";
    writeFile(home() + "/t.bat", QStringList({
                                     "@echo off",
                                     "echo " + line + " > \"F:\\over.txt\"",
                                     "if errorlevel 1 echo over" + log,
                                     "true",
                                     "echo " + line + ">> \"F:\\added.txt\"",
                                     "if errorlevel 1 echo added" + log,
                                 })
                                     .join("\r\n")
                                     .toUtf8());
    QProcess p;
    p.setWorkingDirectory(home());
    p.setChildProcessModifier([] { std::signal(SIGXFSZ, SIG_DFL); });
    // 4 blocks: 2 KiB or 4 KiB, as the shell counts them.
    p.start("/bin/sh", {"-c", "ulimit -f 4 && exec \"$0\" \"$@\"", QString(VQ_BIN_DIR) + "/vqcmd", home() + "/t.bat"});
    ASSERT_TRUE(p.waitForFinished(60000)); // only a bound for a run that never ends
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by the signal: " << err.toStdString();
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_EQ(readFile(second() + "/added.txt"), old);
    EXPECT_EQ(readFile(second() + "/over.txt"), old);
    EXPECT_EQ(readFile(home() + "/log.txt"), "over\r\nadded\r\n");
    EXPECT_EQ(QDir(second()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "a file aside was left";
}

TEST(DirListing, EmptyFolderAndGroupedNumbers)
{
    EXPECT_EQ(dirListing::number(4567890, 14, true), "     4,567,890");
    EXPECT_EQ(dirListing::number(999, 5, true), "  999");
    EXPECT_EQ(dirListing::number(1000, 4, false), "1000");
    const dirListing::Volume v{QChar('E'), "", "0000-0001", 5};
    const QStringList out = dirListing::listing(v, {{"E:\\", {}}}, 0, dirListing::Layout::NT, false, false);
    EXPECT_EQ(out, QStringList({" Volume in drive E has no label.", " Volume Serial Number is 0000-0001", "",
                                " Directory of E:\\", ""}));
}

// A file line of the NT layout: its date and time as "MM/dd/yyyy  hh:mm AP" in a 12-hour clock,
// its size right-aligned, a blank short name, its name.
TEST(DirListing, FileLinesWriteEveryHourOfTheTwelveHourClock)
{
    struct Case {
        QDateTime when;
        const char* line;
    };
    const std::vector<Case> cases{
        {QDateTime(QDate(2005, 1, 2), QTime(0, 5)), "01/02/2005  12:05 AM"},
        {QDateTime(QDate(1999, 12, 31), QTime(11, 59, 59)), "12/31/1999  11:59 AM"},
        {QDateTime(QDate(2024, 7, 9), QTime(12, 0)), "07/09/2024  12:00 PM"},
        {QDateTime(QDate(2024, 10, 10), QTime(13, 7)), "10/10/2024  01:07 PM"},
        {QDateTime(QDate(812, 3, 4), QTime(23, 30)), "03/04/0812  11:30 PM"},
        {QDateTime(QDate(1, 1, 1), QTime(0, 0)), "01/01/0001  12:00 AM"},
        {QDateTime(QDate(9999, 12, 31), QTime(23, 59)), "12/31/9999  11:59 PM"},
        // Dates a file may hold outside four-digit years, as the locale writes them.
        {QDateTime(QDate(10000, 1, 1), QTime(1, 2)), "01/01/10000  01:02 AM"},
        {QDateTime(QDate(-44, 3, 15), QTime(12, 0)), "03/15/-0044  12:00 PM"},
    };
    for (const Case& c : cases) {
        const dirListing::File f{"Song.mp3", "", 4567890, c.when};
        SCOPED_TRACE(c.line);
        EXPECT_EQ(dirListing::fileLine(f, dirListing::Layout::NT, false),
                  QString(c.line) + "           4567890              Song.mp3");
        EXPECT_TRUE(dirListing::fileLine(f, dirListing::Layout::NT, false)
                        .startsWith(QLocale::c().toString(c.when, "MM/dd/yyyy  hh:mm AP")));
    }
}

// A listing read back is whole only with its closing summary lines and counts that agree with
// its file lines: a listing cut anywhere is told apart from one of fewer files.
TEST(DirListing, OnlyAWholeListingPassesItsCheck)
{
    const auto lines = [](const char* name) {
        QFile f(QString(VQ_TEST_DATA) + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll()).split("\r\n");
    };
    const dirListing::Volume v{QChar('E'), "", "0000-0001", 5};
    const QStringList nothingFound = dirListing::listing(v, {{"E:\\", {}}}, 0, dirListing::Layout::NT, false, false);
    const QStringList oneFolder = dirListing::listing(v, {{"E:\\", {{"a.mp3", "", 3, QDateTime(QDate(2005, 1, 2), QTime(0, 5))}}}},
                                                      0, dirListing::Layout::NT, false, false);
    for (const char* name : {"dir_nt.lst", "dir_9x.lst"}) {
        SCOPED_TRACE(name);
        const QStringList whole = lines(name);
        EXPECT_EQ(dirListing::notWhole(whole), "");
        // Every cut at a line's end, and in the middle of the last line kept; but a cut right
        // after the first folder line reads as a listing that found nothing (nothing is added).
        const qsizetype firstFolder = whole.indexOf(whole.filter("Directory of").value(0));
        for (qsizetype keep = 1; keep < whole.size() - 1; ++keep) {
            QStringList cut = whole.mid(0, keep);
            if (keep != firstFolder + 1 && keep != firstFolder + 2)
                EXPECT_NE(dirListing::notWhole(cut), "") << keep;
            cut.last().chop(cut.last().size() / 2);
            if (keep != firstFolder + 2)
                EXPECT_NE(dirListing::notWhole(cut), "") << keep;
        }
        QStringList cutFree = whole.mid(0, whole.size() - 1);
        cutFree.last().chop(12); // "... bytes free" cut in its number
        EXPECT_EQ(dirListing::notWhole(cutFree), "ends before its closing summary lines");
        QStringList lost = whole;
        lost.removeAt(whole.indexOf(whole.filter(".mp3").value(1)));
        EXPECT_EQ(dirListing::notWhole(lost), "counts 3 files of a folder but lists 2");
    }
    EXPECT_EQ(dirListing::notWhole(nothingFound), "");
    EXPECT_EQ(dirListing::notWhole(oneFolder), "");
    EXPECT_EQ(dirListing::notWhole({}), "");
    EXPECT_EQ(dirListing::notWhole(oneFolder.mid(0, oneFolder.size() - 1)), "ends before its closing summary lines");
}

// A listing read back gives the lines its text holds, as a text file's lines are read, in every
// form its bytes may take: as written, with a BOM, with another program's line ends, with a name
// that is not UTF-8, with a line end cut in two by the slices a long listing is read in.
TEST_F(Vqcmd, AListingReadsBackAsItsTextInEveryForm)
{
    // A listing of some 700 KB: 9,000 files, names of every kind of character.
    dirListing::Folder folder{"E:\\Music", {}};
    for (int n = 0; n < 9000; ++n)
        folder.files.push_back({QString("Song %1 ").arg(n) + (n % 3 == 0 ? QString(QChar(0xE9)) : n % 3 == 1 ? QString(QChar(0xF0FF)) : "x") +
                                    ".mp3",
                                "", n, QDateTime(QDate(2005, 1, 2), QTime(0, 5))});
    QByteArray written;
    dirListing::writeListing({QChar('E'), "", "0000-0001", 5}, {folder}, 0, dirListing::Layout::NT, false, true,
                             [&written](const QByteArray& part) { written += part; });
    // The form whose "\r\n" lies across the first slice's end (256 KB): blanks added at the end of
    // the name before it.
    constexpr qsizetype kSlice = qsizetype(256) << 10;
    QByteArray across = written;
    const qsizetype before = across.lastIndexOf("\r\n", kSlice - 2);
    across.insert(before, QByteArray(kSlice - 1 - before, ' '));
    ASSERT_EQ(across.mid(kSlice - 1, 2), "\r\n");
    QByteArray latin = written;
    latin.replace("Song 3 \xC3\xA9", "Song 3 \xE9");
    const std::vector<std::pair<const char*, QByteArray>> forms{
        {"as written", written},
        {"with a BOM", "\xEF\xBB\xBF" + written},
        {"LF", QByteArray(written).replace("\r\n", "\n")},
        {"CR", QByteArray(written).replace("\r\n", "\r")},
        {"across a slice", across},
        {"a name in Windows-1252", latin},
    };
    const QString path = home() + "/dir.lst";
    for (const auto& [what, bytes] : forms) {
        SCOPED_TRACE(what);
        writeFile(path, bytes);
        QStringList expected, lines;
        ASSERT_TRUE(textfile::readLines(win(path), expected));
        int turns = 0;
        EXPECT_EQ(dirListing::readBack(win(path), true, lines, [&turns] { ++turns; }), "");
        ASSERT_EQ(lines.size(), expected.size());
        EXPECT_EQ(lines, expected);
        EXPECT_GE(turns, 3) << "a long listing is read without a turn between its slices";
    }
}

// "dir" takes the names its patterns match without regard to case, as the patterns read as
// regular expressions say: "*" any run of characters, "?" any one, everything else itself.
TEST_F(Vqcmd, DirPatternsTakeTheNamesTheirExpressionsMatch)
{
    const QStringList names{"a.mp3", "B.MP3", "ab.Mp3", "b.mp3x", "abc", "x.y.z", "song [1].mp3", "a+b(c)^.mp3",
                            "no dot", "k" + QString(QChar(0x212A)) + ".mp3", "stra" + QString(QChar(0xDF)) + "e.mp3",
                            QString(QChar(0xC4)) + "a.mp3", "~q.MP3", "st*r.mp3", "a$b.mp3", "aXc", "a.mp3.mp3"};
    for (const QString& n : names)
        writeFile(playerDir() + "/" + n, "x");
    const QStringList patterns{"*.mp3", "*.MP3", "a*", "?.mp3", "??.mp3", "*b*", "*.*", "*", "a?c", "*.mp", "x.*.z",
                               "*[1]*", "K*", "*" + QString(QChar(0xDF)) + "*", "*e.mp3", "a*.mp3*", "*$*", "*.MP?",
                               QString(QChar(0xE4)) + "*", "?", "*c"};
    QStringList lines;
    for (const QString& p : patterns)
        lines << "dir \"E:\\" + p + "\" /X /on";
    const Ran ran = runWhole(QStringList{"@echo off"} + lines);
    // Each listing's names, between one volume header and the next.
    std::vector<QStringList> listed;
    for (const QString& l : ran.out.split("\r\n")) {
        if (l.startsWith(" Volume in drive"))
            listed.emplace_back();
        else if (!listed.empty() && l.size() > 52 && l.at(0).isDigit())
            listed.back() << l.mid(52);
    }
    ASSERT_EQ(listed.size(), size_t(patterns.size())) << ran.out.toStdString() << ran.err.toStdString();
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        const QString glob = patterns[i] == "*.*" ? "*" : patterns[i];
        QString re;
        for (const QChar c : glob)
            re += c == '*' ? ".*" : c == '?' ? "." : QRegularExpression::escape(QString(c));
        const QRegularExpression expression("^" + re + "$", QRegularExpression::CaseInsensitiveOption);
        QStringList expected;
        for (const QString& n : names)
            if (expression.match(drives::toWindowsName(n)).hasMatch())
                expected << drives::toWindowsName(n);
        QStringList got = listed[i];
        expected.sort();
        got.sort();
        EXPECT_EQ(got.join(" | ").toStdString(), expected.join(" | ").toStdString()) << patterns[i].toStdString();
    }
}

// A batch file as an editor or another program saves it: its byte-order mark names the code
// (UTF-8, UTF-16LE, UTF-16BE), else each line is UTF-8 where it is valid and Windows-1252 where
// not; its lines end at CR LF, LF or CR, the last one with no end too. Each runs whole, its
// letters read as written.
TEST_F(Vqcmd, BatchFilesRunInEveryFormAnEditorSavesThem)
{
    const QString name = QString::fromUtf8("caf\u00e9 \u201cq\u201d \u20ac");
    const QString lines = "@echo off\r\necho " + name + "> out.txt\r\necho " + name + ">> \"" + name + ".txt\"";
    const auto wide = [](const QString& text, bool little) {
        QStringEncoder encoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringEncoder::Flag::WriteBom);
        return QByteArray(encoder(text));
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } forms[] = {
        {"utf-8", lines.toUtf8() + "\r\n"},
        {"utf-8 with a mark, LF, last line unended", "\xEF\xBB\xBF" + QString(lines).replace("\r\n", "\n").toUtf8()},
        {"utf-16le", wide(lines + "\r\n", true)},
        {"utf-16be, CR", wide(QString(lines).replace("\r\n", "\r") + "\r", false)},
        {"windows-1252", "@echo off\r\necho caf\xE9 \x93q\x94 \x80> out.txt\r\necho caf\xE9 \x93q\x94 \x80>> \"caf\xE9 \x93q\x94 \x80.txt\"\r\n"},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.what);
        QFile::remove(home() + "/out.txt");
        QFile::remove(home() + "/" + name + ".txt");
        writeFile(home() + "/form.bat", f.bytes);
        QProcess p;
        p.setWorkingDirectory(home());
        p.start(QString(VQ_BIN_DIR) + "/vqcmd", {home() + "/form.bat"});
        ASSERT_TRUE(p.waitForFinished(60000)); // only a bound for a run that never ends
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(p.readAllStandardOutput().toStdString(), "");
        EXPECT_EQ(readFile(home() + "/out.txt").toStdString(), (name + "\r\n").toUtf8().toStdString());
        EXPECT_EQ(readFile(home() + "/" + name + ".txt").toStdString(), (name + "\r\n").toUtf8().toStdString());
    }
}
