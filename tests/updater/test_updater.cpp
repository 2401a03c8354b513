#include "support/fixture.h"
#include "platform/appPath.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/shell.h"
#include "updater/modUpdateMain.h"
#include "updater/modUpdateToolBox.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

QByteArray programBytes()
{
    QFile f(QString(VQ_BIN_DIR) + "/vqcmd");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A web server of the update site: answers every GET of `path` with the body and any other
// path with 404; `cut` sends half the body without a length and closes, as a broken transfer.
class UpdateServer : public QObject {
public:
    QByteArray body;
    QString path = "/velloquin/updates/Velloquin.exe";
    bool cut = false;
    QStringList requests;

    UpdateServer()
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    buffers[s] += s->readAll();
                    if (!buffers[s].contains("\r\n\r\n"))
                        return;
                    const QList<QByteArray> requestLine = buffers[s].split('\n').value(0).split(' ');
                    const QString got = QString::fromLatin1(requestLine.value(1));
                    requests << got;
                    if (got != path) {
                        s->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                    } else if (cut) {
                        s->write("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n");
                        s->write(body.left(body.size() / 2));
                    } else {
                        s->write("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                 QByteArray::number(body.size()) + "\r\n\r\n");
                        s->write(body);
                    }
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString address() const { return "http://127.0.0.1:" + QString::number(server.serverPort()); }

private:
    QTcpServer server;
    QHash<QTcpSocket*, QByteArray> buffers;
};

}

class UpdaterTest : public VqTest {
protected:
    QStringList started; // host paths of the programs started

    void SetUp() override
    {
        VqTest::SetUp();
        shell::setStarter([this](const QString& program, const QStringList&, const QString&) {
            started << program;
            return true;
        });
        // The batches are polled once a second of the clock: let the clock run twenty times
        // faster than real time so that each wait takes a fraction of a second.
        QElapsedTimer* real = &m_real;
        real->start();
        const QDateTime base(QDate(2024, 3, 1), QTime(10, 0, 0));
        rt::setClock([real, base] { return base.addMSecs(real->elapsed() * 20); });
        qputenv("no_proxy", "127.0.0.1");
        writeFile(home() + "/Velloquin", "the old program");
    }
    void TearDown() override
    {
        shell::setStarter({});
        VqTest::TearDown();
    }

    // A downloader in the program's "plugins" folder that "downloads" the given bytes under
    // the address's last part; with no bytes it downloads nothing.
    QString fakeDownloader(const QByteArray& content)
    {
        QString script = "#!/bin/sh\n";
        if (!content.isNull()) {
            writeFile(tmp("payload"), content);
            script += "cp '" + tmp("payload") + "' \"${1##*/}\"\n";
        }
        writeFile(home() + "/plugins/fake", script.toUtf8());
        QFile::setPermissions(home() + "/plugins/fake", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return "wgetpath=" + appPath() + "\\plugins\\fake.exe&";
    }
    QStringList leftovers() const
    {
        return QDir(home()).entryList({"~*.lck", "thread*.bat"}, QDir::Files);
    }

private:
    QElapsedTimer m_real;
};

TEST_F(UpdaterTest, CommandLinesFillTheValues)
{
    registry::saveSetting("velloquin", "general", "makerWebSite", "http://maker.test/");
    const QString site = "http://maker.test/velloquin";
    const QString wget = appPath() + "\\plugins\\wget.exe";
    struct Case {
        QString command, fileName, base, downloader, oldVersion;
    } cases[] = {
        {"getFilename=Velloquin.exe&", "Velloquin.exe", site, wget, ""},
        {"GETFILENAME=a.exe&APPURL:=http://h/x&OldVer=3.7&", "a.exe", "http://h/x", wget, "3.7"},
        {"appurl=http://h&getfilename=a&", "a", site, wget, ""},         // "appurl" without the colon
        {"getfilename=a&oldver=1", "a", site, wget, ""},                  // the last piece is never read
        {" getfilename=a&", "", site, wget, ""},                           // a blank makes another key
        {"getfilename=\"My File.exe\"&", "My File.exe", site, wget, ""},  // quotes are removed
        {"getfilename=a=b&getfilename=c&wgetpath=&", "c", site, "", ""},  // later wins, "=" cuts, empty replaces
    };
    for (const Case& c : cases) {
        modUpdateMain::setDefaults();
        ASSERT_TRUE(modUpdateMain::parseCommandLine(c.command)) << c.command.toStdString();
        EXPECT_EQ(modUpdateMain::fileName(), c.fileName) << c.command.toStdString();
        EXPECT_EQ(modUpdateMain::baseAddress(), c.base) << c.command.toStdString();
        EXPECT_EQ(modUpdateMain::downloaderPath(), c.downloader) << c.command.toStdString();
        EXPECT_EQ(modUpdateMain::oldVersion(), c.oldVersion) << c.command.toStdString();
    }
    modUpdateMain::setDefaults();
    modUpdateMain::parseCommandLine("getFilename=Velloquin.exe&");
    EXPECT_EQ(modUpdateMain::downloadAddress(), "http://maker.test/velloquin/updates/Velloquin.exe");
}

TEST_F(UpdaterTest, BadValuesEndTheRunWithTheirMessageAndTouchNothing)
{
    const struct Case {
        QString command, reason;
    } cases[] = {
        {"getfilename=Velloquin.exe", "Command line given to updater application is invalid."},
        {"getfilename=a&&", "The variable '' didn't have a value assigned to it."},
        {"x&getfilename=a&", "The variable 'x' didn't have a value assigned to it."},
        {" getfilename=Velloquin.exe&", "Missing variables, I either don't know what to get, or where to get it from"},
        {"getfilename=&", "Missing variables, I either don't know what to get, or where to get it from"},
        {"getfilename=..\\..\\x.exe&", "The file to update, '..\\..\\x.exe', is not the name of a file in the program folder."},
        {"getfilename=..&", "is not the name of a file in the program folder."},
        {"getfilename=a.exe&appurl:=--output-document&", "The address '--output-document' is not a web address."},
    };
    for (const Case& c : cases) {
        expectMsgBox(c.reason, dialogs::vbOK);
        EXPECT_EQ(modUpdateMain::startUpdater(c.command), 1) << c.command.toStdString();
    }
    EXPECT_EQ(asked().value(0), "I'm sorry the updater was unable to update Velloquin.\r\n"
                                "Command line given to updater application is invalid.\r\n"
                                "You may update Velloquin by downloading the latest version from:\r\n"
                                "http://velloquin.example/velloquin");
    EXPECT_EQ(QDir(home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Velloquin"});
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(UpdaterTest, BatchesNameTheProgramAsItIsKeptHere)
{
    modUpdateMain::setDefaults();
    modUpdateMain::parseCommandLine("getFilename=Velloquin.exe&wgetpath=C:\\tools\\w|g<e>t.exe&");
    const QString folder = appPath();
    EXPECT_EQ(modUpdateMain::downloadCommand(),
              "C:\r\ncd \"" + folder + "\"\r\nmd temp\r\ncd temp\r\ndel \"Velloquin.exe\"\r\n"
              "\"C:\\tools\\wget.exe\" \"http://velloquin.example/velloquin/updates/Velloquin.exe\"");
    // Here the program is kept without ".exe": it is backed up and replaced under that name.
    EXPECT_EQ(modUpdateMain::installCommand(),
              "C:\r\ncd \"" + folder + "\"\r\ncopy /Y \"Velloquin\" \"~bkup_Velloquin\"\r\ndel \"Velloquin\"\r\n"
              "cd temp\r\nmove \"Velloquin.exe\" \"..\\Velloquin\"");
    writeFile(home() + "/velloquin.EXE", "x");
    EXPECT_EQ(modUpdateMain::installCommand(),
              "C:\r\ncd \"" + folder + "\"\r\ncopy /Y \"Velloquin.exe\" \"~bkup_Velloquin.exe\"\r\n"
              "del \"Velloquin.exe\"\r\ncd temp\r\nmove \"Velloquin.exe\" ..");
}

TEST_F(UpdaterTest, ADownloadThroughTheDownloaderIsInstalledAndTheProgramStarted)
{
    if (QStandardPaths::findExecutable("wget").isEmpty())
        GTEST_SKIP() << "wget is not installed";
    UpdateServer server;
    server.body = programBytes();
    ASSERT_FALSE(server.body.isEmpty());
    registry::saveSetting("velloquin", "general", "makerWebSite", server.address());
    writeFile(home() + "/temp/Velloquin.exe", "left from an earlier run");

    expectMsgBox("The update is ready to install, please close Velloquin if it is open.", dialogs::vbOK);
    EXPECT_EQ(modUpdateMain::startUpdater("getFilename=Velloquin.exe&"), 0);

    EXPECT_EQ(server.requests, QStringList{"/velloquin/updates/Velloquin.exe"});
    EXPECT_EQ(readFile(home() + "/Velloquin"), server.body);
    EXPECT_TRUE(QFileInfo(home() + "/Velloquin").isExecutable());
    EXPECT_EQ(readFile(home() + "/~bkup_Velloquin"), "the old program");
    EXPECT_EQ(QDir(home() + "/temp").entryList(QDir::Files), QStringList());
    EXPECT_EQ(started, QStringList{home() + "/Velloquin"});
    EXPECT_EQ(leftovers(), QStringList());

    // A transfer cut short is refused and the program in place is kept.
    server.cut = true;
    server.requests.clear();
    expectMsgBox("The update didn't download properly", dialogs::vbOK);
    EXPECT_EQ(modUpdateMain::startUpdater("getFilename=Velloquin.exe&"), 1);
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_EQ(readFile(home() + "/Velloquin"), server.body);
    EXPECT_EQ(started.size(), 1);
}

TEST_F(UpdaterTest, AMissingEmptyOrBrokenDownloadKeepsTheOldProgram)
{
    const QByteArray program = programBytes();
    QByteArray otherMachine = program;
    otherMachine[18] = char(otherMachine[18] ^ 0x40);
    const QByteArray downloads[] = {QByteArray(), QByteArray(""), program.left(program.size() - 1000),
                                    "<html>Not found</html>", otherMachine};
    for (const QByteArray& d : downloads) {
        const QString downloader = fakeDownloader(d);
        expectMsgBox("The update didn't download properly", dialogs::vbOK);
        EXPECT_EQ(modUpdateMain::startUpdater(downloader + "getFilename=Velloquin.exe&"), 1) << d.size();
        EXPECT_EQ(readFile(home() + "/Velloquin"), "the old program");
        EXPECT_FALSE(QFile::exists(home() + "/~bkup_Velloquin"));
    }
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(UpdaterTest, CancelLeavesTheDownloadInTempAndStartsNothing)
{
    const QString downloader = fakeDownloader(programBytes());
    expectMsgBox("The update is ready to install", dialogs::vbCancel);
    expectMsgBox("Update cancelled", dialogs::vbOK);
    EXPECT_EQ(modUpdateMain::startUpdater(downloader + "getFilename=Velloquin.exe&"), 1);
    EXPECT_EQ(readFile(home() + "/temp/Velloquin.exe"), programBytes());
    EXPECT_EQ(readFile(home() + "/Velloquin"), "the old program");
    EXPECT_FALSE(QFile::exists(home() + "/~bkup_Velloquin"));
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(UpdaterTest, AFailedSwapPutsTheOldProgramBack)
{
    const QString downloader = fakeDownloader(programBytes());
    // The download vanishes before the swap: the old file is already deleted when the move fails.
    QStringList asked;
    dialogs::setResponder([&](const dialogs::Question& q) {
        asked << q.text;
        if (q.text.startsWith("The update is ready"))
            QFile::remove(home() + "/temp/Velloquin.exe");
        return QVariant(dialogs::vbOK);
    });
    EXPECT_EQ(modUpdateMain::startUpdater(downloader + "getFilename=Velloquin.exe&"), 1);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[1].contains("The update couldn't be put in place, so the version you had is kept."));
    EXPECT_EQ(readFile(home() + "/Velloquin"), "the old program");
    EXPECT_EQ(readFile(home() + "/~bkup_Velloquin"), "the old program");
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(UpdaterTest, RemoveTextAndFileExists)
{
    EXPECT_EQ(modUpdateToolBox::removeText("\"a\"b\"\"", "\""), "ab");
    EXPECT_EQ(modUpdateToolBox::removeText("xAbaBy", "ab"), "xy");
    EXPECT_EQ(modUpdateToolBox::removeText("aabb", "ab"), ""); // a removal forms a new occurrence
    EXPECT_EQ(modUpdateToolBox::removeText("abc", ""), "abc");
    EXPECT_TRUE(modUpdateToolBox::fileExists(appPath() + "\\VELLOQUIN"));
    EXPECT_FALSE(modUpdateToolBox::fileExists(appPath() + "\\missing.txt"));
    EXPECT_FALSE(modUpdateToolBox::fileExists(appPath()));
}
