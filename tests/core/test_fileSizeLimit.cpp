#include "support/fixture.h"
#include "support/looks.h"
#include "support/ownChild.h"
#include "support/soundServer.h"
#include <QFile>
#include <QProcess>
#include <csignal>

// Each program of ours as a user's shell starts it under a file size limit ("ulimit -f"), with
// the limit's signal at its default: a write past the limit ends a program that does not ignore
// the signal, in the middle of what it writes. Each of ours ignores it from its start, so the
// write fails as on a full disk and the program says so. (The command processor and the main
// program have tests of their own writes; vqcmd's and Velloquin's.)
namespace {

class FileSizeLimit : public VqTest {
protected:
    // Starts the program through a shell that sets the limit (in the shell's blocks) first.
    static void startLimited(QProcess& p, const QString& program, const QStringList& args, int blocks)
    {
        p.setChildProcessModifier([] { std::signal(SIGXFSZ, SIG_DFL); });
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("/bin/sh", QStringList{"-c", "ulimit -f " + QString::number(blocks) + " && exec \"$0\" \"$@\"", program} + args);
    }

    // True once the process ignores the file size limit's signal, as the system tells.
    static bool ignoresTheSignal(const QProcess& p)
    {
        QFile status("/proc/" + QString::number(p.processId()) + "/status");
        if (p.state() != QProcess::Running || !status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("SigIgn:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGXFSZ - 1)) & 1;
        return false;
    }
};

}

// The updater and the game run on under the limit (the updater cannot write its batch: it says
// so and waits on its message), ignoring the signal.
TEST_F(FileSizeLimit, TheUpdaterAndTheGameRunOnIgnoringItsSignal)
{
    const struct {
        const char* program;
        QStringList args;
    } programs[] = {
        {"/update", {"wgetpath=wget&getFilename=Velloquin.exe&"}},
        {"/Quorrick", {}},
    };
    for (const auto& c : programs) {
        SCOPED_TRACE(c.program);
        QProcess p;
        startLimited(p, QString(VQ_BIN_DIR) + c.program, c.args, 0);
        ASSERT_TRUE(p.waitForStarted(30000));
        // The looks bound only a start that never comes.
        lookUntil([&] { return ignoresTheSignal(p) || p.state() != QProcess::Running; }, 600);
        EXPECT_TRUE(ignoresTheSignal(p)) << "ended: " << p.readAll().toStdString();
        if (p.state() == QProcess::Running) {
            ownChild::signal(p, SIGKILL);
            p.waitForFinished(30000);
        }
    }
}

// The media check, which writes a short sound to play, says it cannot write it and ends with
// its own code, not by the signal.
TEST_F(FileSizeLimit, TheMediaCheckSaysItCannotWriteItsSound)
{
    QString why;
    if (!soundServer::start(&why))
        GTEST_SKIP() << why.toStdString();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp());
    p.setProcessEnvironment(env);
    startLimited(p, QString(VQ_BIN_DIR) + "/vqplaycheck", {}, 0);
    ASSERT_TRUE(p.waitForFinished(60000)); // only a bound for a check that never ends
    const QString said = QString::fromUtf8(p.readAll());
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by the signal: " << said.toStdString();
    if (p.exitCode() == 2)
        GTEST_SKIP() << "the check sees no audio output, so it writes nothing: " << said.toStdString();
    EXPECT_EQ(p.exitCode(), 3) << said.toStdString();
    EXPECT_TRUE(said.contains("cannot write a test sound")) << said.toStdString();
}
