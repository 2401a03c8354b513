/*
 * Tests how the shell layer maps a Windows-style program path under appPath() to a file in home(),
 * starts that program, and judges whether bytes are a whole program for this machine. The lookup
 * ignores letter case and prefers a file that keeps its ".exe" when one exists. The started
 * program is a script that records its working folder and VELLOQUIN_SHOW, which the test polls
 * for.
 */
#include "support/fixture.h"
#include "platform/shell.h"
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

class ShellTest : public VqTest {};

TEST_F(ShellTest, AnExeNameFindsTheProgramWithoutExeWhenThereIsNoExe)
{
    // With nothing in home() the lookup gives an empty string, not a guessed path.
    EXPECT_EQ(shell::programFile(appPath() + "\\velloquin.exe"), "");
    writeFile(home() + "/Velloquin", "x");
    EXPECT_EQ(shell::programFile(appPath() + "\\velloquin.exe"), home() + "/Velloquin");
    EXPECT_EQ(shell::programFile(appPath() + "\\VELLOQUIN"), home() + "/Velloquin");
    EXPECT_EQ(shell::programFile(appPath() + "\\velloquin.txt"), "");
    writeFile(home() + "/Velloquin.EXE", "x");
    EXPECT_EQ(shell::programFile(appPath() + "\\velloquin.exe"), home() + "/Velloquin.EXE");
}

TEST_F(ShellTest, AStartedProgramRunsInTheProgramFolderUnwatched)
{
    // The script writes to a temporary name and then renames it, so the poll below never reads a
    // half-written file.
    writeFile(home() + "/Velloquin", "#!/bin/sh\n{ pwd; echo \"show=$VELLOQUIN_SHOW\"; } > started.tmp\n"
                                      "mv started.tmp started.txt\n");
    QFile::setPermissions(home() + "/Velloquin", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A name with no file behind it does not start.
    EXPECT_FALSE(shell::startProgram(appPath() + "\\quorrick.exe"));
    auto run = [this](shell::Show show) {
        QFile::remove(home() + "/started.txt");
        if (!shell::startProgram(appPath() + "\\velloquin.exe", {}, show))
            return QByteArray("not started");
        QElapsedTimer clock; // only a bound for a program that never starts
        clock.start();
        while (!QFile::exists(home() + "/started.txt") && clock.elapsed() < 30000)
            QThread::msleep(20);
        return readFile(home() + "/started.txt");
    };
    // The program learns how to show its first window; a normal start does not pass on the
    // minimised start of this program.
    qputenv("VELLOQUIN_SHOW", "minimised");
    EXPECT_TRUE(shell::startedMinimised());
    EXPECT_EQ(run(shell::Show::Normal), home().toUtf8() + "\nshow=\n");
    qunsetenv("VELLOQUIN_SHOW");
    EXPECT_FALSE(shell::startedMinimised());
    // The first line, from pwd, being home() shows the program runs in its own folder.
    EXPECT_EQ(run(shell::Show::Minimised), home().toUtf8() + "\nshow=minimised\n");
}

TEST_F(ShellTest, OnlyAWholeProgramForThisMachineCounts)
{
    QFile f(QString(VQ_BIN_DIR) + "/vqcmd");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray program = f.readAll();
    EXPECT_TRUE(shell::isProgramForThisMachine(program));

    // Each copy changes one byte of a valid program; 3 - x turns a class byte of 1 into 2 and 2
    // into 1.
    QByteArray otherMachine = program, objectFile = program, otherClass = program;
    otherMachine[18] = char(otherMachine[18] ^ 0x40);
    objectFile[16] = 1;
    otherClass[4] = char(3 - otherClass[4]);
    // Cutting the program short, even by one byte, makes it refused, as do an empty array, a
    // script and the start of another kind of file.
    const QByteArray refused[] = {QByteArray(), "#!/bin/sh\necho hi\n", "MZ\x90", program.left(64),
                                  program.left(program.size() / 2), program.left(program.size() - 1),
                                  otherMachine, objectFile, otherClass};
    // The size in the message tells which case failed.
    for (const QByteArray& b : refused)
        EXPECT_FALSE(shell::isProgramForThisMachine(b)) << b.size();
}
