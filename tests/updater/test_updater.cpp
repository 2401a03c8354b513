#include "support/fixture.h"
#include "support/looks.h"
#include "support/ownChild.h"
#include "platform/appPath.h"
#include "platform/events.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/shell.h"
#include "updater/modUpdateMain.h"
#include "updater/modUpdateToolBox.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>

namespace {

QByteArray programBytes()
{
    QFile f(QString(VQ_BIN_DIR) + "/vqcmd");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program for this machine that is not ours: what an attacker would serve.
QByteArray foreignProgram()
{
    QFile f(QString(VQ_BIN_DIR) + "/qrk.mg");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray run(const QString& program, const QStringList& args)
{
    QProcess p;
    registry::waitWritten(); // the program started reads the settings as written so far
    p.start(program, args);
    p.waitForFinished(20000);
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << args.join(' ').toStdString() << ": "
                               << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// A key pair made and used the way the maker signs a release, with the openssl command.
class SigningKey {
public:
    explicit SigningKey(const QString& folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        run("openssl", {"genpkey", "-algorithm", "ed25519", "-out", folder + "/key.pem"});
        m_der = run("openssl", {"pkey", "-in", folder + "/key.pem", "-pubout", "-outform", "DER"});
    }
    // The public key as the setting holds it: base64 of its last 32 bytes.
    QString publicKey() const { return QString::fromLatin1(m_der.right(32).toBase64()); }
    QString publicKeyDer() const { return QString::fromLatin1(m_der.toBase64()); }
    QByteArray sign(const QByteArray& data) const
    {
        QFile f(m_folder + "/data");
        f.open(QIODevice::WriteOnly);
        f.write(data);
        f.close();
        run("openssl", {"pkeyutl", "-sign", "-rawin", "-inkey", m_folder + "/key.pem", "-in", m_folder + "/data",
                        "-out", m_folder + "/data.sig"});
        QFile sig(m_folder + "/data.sig");
        return sig.open(QIODevice::ReadOnly) ? sig.readAll() : QByteArray();
    }

private:
    QString m_folder;
    QByteArray m_der;
};

// A web server of the update site: answers every GET of a path it has a file for with the
// file and any other path with 404; `cut` sends half the file without a length and closes,
// as a broken transfer.
class UpdateServer : public QObject {
public:
    QHash<QString, QByteArray> files;
    bool cut = false;
    QStringList requests;

    UpdateServer()
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    buffers[s] += s->readAll();
                    if (!buffers[s].contains("\r\n\r\n") || s->property("answered").toBool())
                        return;
                    s->setProperty("answered", true);
                    const QList<QByteArray> requestLine = buffers[s].split('\n').value(0).split(' ');
                    const QString got = QString::fromLatin1(requestLine.value(1));
                    requests << got;
                    const QByteArray body = files.value(got);
                    if (!files.contains(got)) {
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
                // A later connection may get the same address: its request starts afresh.
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    buffers.remove(s);
                    s->deleteLater();
                });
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
    QList<shell::Show> shows; // and how each shows its first window
    std::unique_ptr<SigningKey> key;

    void SetUp() override
    {
        VqTest::SetUp();
        shell::setStarter([this](const QString& program, const QStringList&, const QString&, shell::Show show) {
            started << program;
            shows << show;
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
        key = std::make_unique<SigningKey>(tmp("key"));
        registry::saveSetting("velloquin", "general", "updateKey", key->publicKey());
    }
    void TearDown() override
    {
        shell::setStarter({});
        VqTest::TearDown();
    }

    // The downloader in the program's "plugins" folder, standing in for the site: it "downloads"
    // the given bytes as "Velloquin.exe" and the signature as "Velloquin.exe.sig"; null bytes
    // are not there to download.
    void fakeDownloader(const QByteArray& content, const QByteArray& signature)
    {
        QDir(tmp("site")).removeRecursively();
        QDir().mkpath(tmp("site"));
        if (!content.isNull())
            writeFile(tmp("site/Velloquin.exe"), content);
        if (!signature.isNull())
            writeFile(tmp("site/Velloquin.exe.sig"), signature);
        const QString script = "#!/bin/sh\nf='" + tmp("site") + "'/\"${1##*/}\"\n[ -f \"$f\" ] && cp \"$f\" .\n";
        writeFile(home() + "/plugins/wget", script.toUtf8());
        QFile::setPermissions(home() + "/plugins/wget", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void fakeDownloader(const QByteArray& content)
    {
        fakeDownloader(content, content.isEmpty() ? QByteArray() : key->sign(content));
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
    const QString notADownloader = "is neither the one in Velloquin's plugins folder nor wget on the PATH.";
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
        // The downloader runs with the user's rights: only ours or the system's wget.
        {"wgetpath=C:\\tools\\wget.exe&getfilename=Velloquin.exe&", "The downloader 'C:\\tools\\wget.exe' " + notADownloader},
        {"wgetpath=" + appPath() + "\\plugins\\fake.exe&getfilename=Velloquin.exe&", notADownloader},
        {"wgetpath=" + appPath() + "\\temp\\wget&getfilename=Velloquin.exe&", notADownloader},
        {"wgetpath=" + appPath() + "\\x\\plugins\\wget.exe&getfilename=Velloquin.exe&", notADownloader},
        {"wgetpath=plugins\\wget.exe&getfilename=Velloquin.exe&", notADownloader},
        {"wgetpath=/bin/sh&getfilename=Velloquin.exe&", notADownloader},
    };
    for (const Case& c : cases) {
        expectMsgBox(c.reason, dialogs::vbOK);
        EXPECT_EQ(modUpdateMain::startUpdater(c.command), 1) << c.command.toStdString();
    }
    // A key setting that is not a key cannot let anything through.
    registry::saveSetting("velloquin", "general", "updateKey", "not a key");
    expectMsgBox("The key that updates are checked with (setting updateKey) is not an Ed25519 public key.",
                 dialogs::vbOK);
    EXPECT_EQ(modUpdateMain::startUpdater("getfilename=Velloquin.exe&"), 1);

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
    const QString address = "\"http://velloquin.example/velloquin/updates/Velloquin.exe";
    EXPECT_EQ(modUpdateMain::downloadCommand(),
              "C:\r\ncd \"" + folder + "\"\r\nmd temp\r\ncd temp\r\ndel \"Velloquin.exe\"\r\n"
              "del \"Velloquin.exe.sig\"\r\n\"C:\\tools\\wget.exe\" " + address + "\"\r\n"
              "\"C:\\tools\\wget.exe\" " + address + ".sig\"");
    // Here the program is kept without ".exe": it is backed up and replaced under that name.
    EXPECT_EQ(modUpdateMain::installCommand(),
              "C:\r\ncd \"" + folder + "\"\r\ncopy /Y \"Velloquin\" \"~bkup_Velloquin\"\r\ndel \"Velloquin\"\r\n"
              "cd temp\r\nmove \"Velloquin.exe\" \"..\\Velloquin\"");
    writeFile(home() + "/velloquin.EXE", "x");
    EXPECT_EQ(modUpdateMain::installCommand(),
              "C:\r\ncd \"" + folder + "\"\r\ncopy /Y \"Velloquin.exe\" \"~bkup_Velloquin.exe\"\r\n"
              "del \"Velloquin.exe\"\r\ncd temp\r\nmove \"Velloquin.exe\" ..");
}

TEST_F(UpdaterTest, SignaturesHoldOnlyForTheSignedBytesAndTheKey)
{
    const QByteArray data = "a release";
    const QByteArray sig = key->sign(data);
    ASSERT_EQ(sig.size(), 64);
    QByteArray otherData = data;
    otherData[0] = 'A';
    QByteArray otherSig = sig;
    otherSig[10] = char(otherSig[10] ^ 1);
    const SigningKey other(tmp("other"));
    const struct Case {
        QByteArray data, sig;
        QString key;
        bool good;
    } cases[] = {
        {data, sig, key->publicKey(), true},
        {data, sig, key->publicKeyDer(), true}, // the key as openssl writes it
        {otherData, sig, key->publicKey(), false},
        {data, otherSig, key->publicKey(), false},
        {data, sig.left(63), key->publicKey(), false},
        {data, sig + "x", key->publicKey(), false},
        {data, QByteArray(), key->publicKey(), false},
        {data, sig, other.publicKey(), false},
        {data, other.sign(data), key->publicKey(), false},
        {data, sig, "", false},
        {data, sig, QString::fromLatin1(QByteArray(32, '\0').toBase64()), false},
        {data, sig, "eMVXBkEp+wBGfzbaorvAvkiWAm1BJuvVCOeDIbhU", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modUpdateToolBox::signatureIsGood(c.data, c.sig, c.key), c.good)
            << c.data.toStdString() << " " << c.sig.toHex().toStdString() << " " << c.key.toStdString();
    // Without a setting the maker's own key is the one in force.
    registry::deleteSetting("velloquin", "general", "updateKey");
    EXPECT_EQ(modUpdateToolBox::publicKeyBytes(modUpdateMain::publicKey()).size(), 32);
    EXPECT_FALSE(modUpdateToolBox::signatureIsGood(data, sig, modUpdateMain::publicKey()));
}

TEST_F(UpdaterTest, OnlyAProgramSignedWithTheKeyIsInstalledThroughWget)
{
    const QString wget = QStandardPaths::findExecutable("wget");
    ASSERT_FALSE(wget.isEmpty()) << "wget is not installed";
    UpdateServer server;
    const QString path = "/velloquin/updates/Velloquin.exe";
    const QByteArray program = programBytes();
    const QByteArray foreign = foreignProgram();
    ASSERT_FALSE(program.isEmpty());
    ASSERT_FALSE(foreign.isEmpty());
    registry::saveSetting("velloquin", "general", "makerWebSite", server.address());
    const QByteArray installed = readFile(home() + "/Velloquin");

    const SigningKey other(tmp("other"));
    const struct Case {
        const char* what;
        QByteArray signature; // null: none published
        bool makersKey;       // no key setting: the built-in key is in force
        QString reason;
    } cases[] = {
        {"no signature", QByteArray(), false, "The update came without its signature, so it was not installed."},
        {"another key's signature", other.sign(foreign), false,
         "The update's signature is not the maker's, so it was not installed."},
        {"the signature of another file", key->sign(program), false, "The update's signature is not the maker's"},
        {"a cut signature", key->sign(foreign).left(40), false, "The update's signature is not the maker's"},
        {"signed, but not by the maker", key->sign(foreign), true, "The update's signature is not the maker's"},
    };
    for (const Case& c : cases) {
        server.files = {{path, foreign}};
        if (!c.signature.isNull())
            server.files[path + ".sig"] = c.signature;
        server.requests.clear();
        if (c.makersKey)
            registry::deleteSetting("velloquin", "general", "updateKey");
        expectMsgBox(c.reason, dialogs::vbOK);
        EXPECT_EQ(modUpdateMain::startUpdater("getFilename=Velloquin.exe&"), 1) << c.what;
        EXPECT_EQ(server.requests.join(' '), path + " " + path + ".sig") << c.what;
        EXPECT_EQ(readFile(home() + "/Velloquin"), installed) << c.what;
        EXPECT_EQ(QDir(home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList({"temp", "Velloquin"})) << c.what;
        EXPECT_EQ(QDir(home() + "/temp").entryList(QDir::Files), QStringList()) << c.what;
        EXPECT_TRUE(started.isEmpty()) << c.what;
    }

    // Signed with the key in force: installed, checked and started; "wget" is the one on the PATH.
    registry::saveSetting("velloquin", "general", "updateKey", key->publicKey());
    writeFile(home() + "/temp/Velloquin.exe", "left from an earlier run");
    server.files = {{path, program}, {path + ".sig", key->sign(program)}};
    server.requests.clear();
    expectMsgBox("The update is ready to install, please close Velloquin if it is open.", dialogs::vbOK);
    EXPECT_EQ(modUpdateMain::startUpdater("wgetpath=wget&getFilename=Velloquin.exe&"), 0);
    EXPECT_EQ(server.requests.join(' '), path + " " + path + ".sig");
    EXPECT_EQ(readFile(home() + "/Velloquin"), program);
    EXPECT_TRUE(QFileInfo(home() + "/Velloquin").isExecutable());
    EXPECT_EQ(readFile(home() + "/~bkup_Velloquin"), installed);
    EXPECT_EQ(QDir(home() + "/temp").entryList(QDir::Files), QStringList());
    EXPECT_EQ(started, QStringList{home() + "/Velloquin"});
    EXPECT_EQ(shows, QList<shell::Show>{shell::Show::Minimised});
    EXPECT_EQ(leftovers(), QStringList());

    // A transfer cut short is refused and the program in place is kept; wget named by its path.
    server.cut = true;
    server.requests.clear();
    expectMsgBox("The update didn't download properly", dialogs::vbOK);
    EXPECT_EQ(modUpdateMain::startUpdater("wgetpath=" + win(wget) + "&getFilename=Velloquin.exe&"), 1);
    EXPECT_FALSE(server.requests.isEmpty());
    EXPECT_EQ(readFile(home() + "/Velloquin"), program);
    EXPECT_EQ(started.size(), 1);
}

TEST_F(UpdaterTest, AMissingEmptyOrBrokenDownloadKeepsTheOldProgram)
{
    const QByteArray program = programBytes();
    QByteArray otherMachine = program;
    otherMachine[18] = char(otherMachine[18] ^ 0x40);
    // Each that has bytes is signed with the key: a signature does not make a broken download whole.
    const QByteArray downloads[] = {QByteArray(), QByteArray(""), program.left(program.size() - 1000),
                                    "<html>Not found</html>", otherMachine};
    for (const QByteArray& d : downloads) {
        fakeDownloader(d);
        expectMsgBox("The update didn't download properly", dialogs::vbOK);
        EXPECT_EQ(modUpdateMain::startUpdater("getFilename=Velloquin.exe&"), 1) << d.size();
        EXPECT_EQ(readFile(home() + "/Velloquin"), "the old program");
        EXPECT_FALSE(QFile::exists(home() + "/~bkup_Velloquin"));
    }
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(UpdaterTest, CancelLeavesTheDownloadInTempAndStartsNothing)
{
    fakeDownloader(programBytes());
    expectMsgBox("The update is ready to install", dialogs::vbCancel);
    expectMsgBox("Update cancelled", dialogs::vbOK);
    EXPECT_EQ(modUpdateMain::startUpdater("getFilename=Velloquin.exe&"), 1);
    EXPECT_EQ(readFile(home() + "/temp/Velloquin.exe"), programBytes());
    EXPECT_EQ(readFile(home() + "/Velloquin"), "the old program");
    EXPECT_FALSE(QFile::exists(home() + "/~bkup_Velloquin"));
    EXPECT_TRUE(started.isEmpty());
}

// The processes now running whose command line holds `text` (zombies have none).
static QStringList processesWith(const QString& text)
{
    QStringList found;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/" + pid + "/cmdline");
        if (pid.toInt() > 0 && f.open(QIODevice::ReadOnly)) {
            const QString line = QString::fromUtf8(f.readAll().replace('\0', ' '));
            if (line.contains(text))
                found << pid + ": " + line;
        }
    }
    return found;
}

// A site that takes every request and sends `reply` once (nothing: it never answers), holding
// each connection open until the other side closes it.
class StallingSite {
public:
    explicit StallingSite(const QByteArray& reply = QByteArray())
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, reply] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                if (onConnection)
                    onConnection();
                ++connections;
                open << s;
                QObject::connect(s, &QTcpSocket::readyRead, s, [s, reply] {
                    s->readAll();
                    if (!s->property("answered").toBool() && !reply.isEmpty())
                        s->write(reply);
                    s->setProperty("answered", true);
                });
                QObject::connect(s, &QTcpSocket::disconnected, &m_server, [this, s] { open.removeAll(s); });
            }
        });
    }
    bool listening() const { return m_server.isListening(); }
    QString address() const { return "127.0.0.1:" + QString::number(m_server.serverPort()); }

    int connections = 0;
    QList<QTcpSocket*> open;
    std::function<void()> onConnection; // called as each connection arrives

private:
    QTcpServer m_server;
};

// Waits until the download the site held has ended (a bound only for processes that never
// end), then checks that nothing of it is left: no downloader or command processor of the
// program folder, no connection, no work or part file, and the old program in place.
static void expectNothingOfTheDownloadLeft(StallingSite& site, const QString& home,
                                           const std::function<QStringList()>& leftovers)
{
    const QString address = site.address();
    const auto ended = [&] {
        return site.open.isEmpty() && processesWith(address).isEmpty() && processesWith(home + "/thread").isEmpty();
    };
    lookUntil(ended, 600);
    EXPECT_EQ(processesWith(address), QStringList());
    EXPECT_EQ(processesWith(home + "/thread"), QStringList());
    EXPECT_TRUE(site.open.isEmpty()) << "the download still holds its connection";
    EXPECT_EQ(QDir(home + "/temp").entryList(QDir::Files), QStringList());
    EXPECT_EQ(leftovers(), QStringList());
    QFile program(home + "/Velloquin");
    EXPECT_TRUE(program.open(QIODevice::ReadOnly) && program.readAll() == "the old program");
    for (QTcpSocket* s : site.open)
        s->abort();
}

TEST_F(UpdaterTest, CancelAtTheOverdueQuestionEndsTheDownloadItStarted)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("wget").isEmpty()) << "wget is not installed";
    // The wait of a thousand seconds passes in two, counted from the moment the download
    // reached the site: however slowly a busy machine starts the downloader, the question
    // comes while it holds the connection.
    qint64 ticks = 0;
    QElapsedTimer sinceReached;
    rt::setTickSource([&] {
        if (sinceReached.isValid())
            ticks += sinceReached.restart() * 500;
        return ticks;
    });
    // A site that takes the request and never answers, or sends the start of the file and then nothing.
    const QByteArray partial = "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + QByteArray(1000, 'x');
    for (const QByteArray& reply : {QByteArray(), partial}) {
        SCOPED_TRACE(reply.size());
        StallingSite site(reply);
        ASSERT_TRUE(site.listening());
        sinceReached.invalidate();
        site.onConnection = [&sinceReached] {
            if (!sinceReached.isValid())
                sinceReached.start();
        };
        int& connections = site.connections;
        const QString address = site.address();
        registry::saveSetting("velloquin", "general", "makerWebSite", "http://" + address);
        expectMsgBox("I think something went wrong, I've been waiting for a thread to finish up", dialogs::vbCancel);
        expectMsgBox("The update didn't download properly", dialogs::vbOK);
        EXPECT_EQ(modUpdateMain::startUpdater("wgetpath=wget&getFilename=Velloquin.exe&"), 1);
        EXPECT_EQ(connections, 1) << "the download never reached the site";
        // The downloader and the command processor are gone, and so is the connection they held.
        expectNothingOfTheDownloadLeft(site, home(), [this] { return leftovers(); });
    }
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(UpdaterTest, YesAtTheOverdueQuestionLeavesExactlyOneDownloadGoing)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("wget").isEmpty()) << "wget is not installed";
    // The wait of a thousand seconds passes in two.
    QElapsedTimer real;
    real.start();
    rt::setTickSource([&real] { return real.elapsed() * 500; });
    // A site that takes each request and never answers.
    StallingSite site;
    ASSERT_TRUE(site.listening());
    const int& connections = site.connections;
    QList<QTcpSocket*>& open = site.open;
    const QString address = site.address();
    registry::saveSetting("velloquin", "general", "makerWebSite", "http://" + address);
    const QString overdue = "I think something went wrong, I've been waiting for a thread to finish up";

    // "Yes" starts the download again; when it is overdue once more, what runs is looked at.
    int connectionsThen = -1, openThen = -1;
    QStringList downloadsThen;
    expectMsgBox(overdue, dialogs::vbYes);
    expectMsgBox(overdue, [&] {
        lookUntil([&] { return open.size() == 1 && processesWith(address).size() == 1; }, 600, 50);
        connectionsThen = connections;
        openThen = int(open.size());
        downloadsThen = processesWith(address);
        return int(dialogs::vbCancel);
    });
    expectMsgBox("The update didn't download properly", dialogs::vbOK);
    EXPECT_EQ(modUpdateMain::startUpdater("wgetpath=wget&getFilename=Velloquin.exe&"), 1);
    EXPECT_EQ(connectionsThen, 2) << "the download was not started again";
    EXPECT_EQ(openThen, 1) << "the first download still holds its connection";
    EXPECT_EQ(downloadsThen.size(), 1) << downloadsThen.join("\n").toStdString();

    // Cancel then ends the one that ran: nothing is left behind.
    lookUntil([&] { return open.isEmpty() && processesWith(address).isEmpty(); }, 100, 50);
    EXPECT_EQ(processesWith(address), QStringList());
    EXPECT_EQ(processesWith(home() + "/thread"), QStringList());
    EXPECT_TRUE(open.isEmpty());
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_EQ(readFile(home() + "/Velloquin"), "the old program");
    for (QTcpSocket* s : open)
        s->abort();
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(UpdaterTest, TheUpdaterEndedBySignalInItsDownloadEndsTheDownloadWithIt)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("wget").isEmpty()) << "wget is not installed";
    // The updater itself, its download held by a site that never answers, is ended as a logout
    // ends it: its command processor and wget end with it, and nothing of the download is kept.
    StallingSite site;
    ASSERT_TRUE(site.listening());
    const QString address = site.address();
    registry::saveSetting("velloquin", "general", "makerWebSite", "http://" + address);
    QProcess updater;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    updater.setProcessEnvironment(env);
    updater.setProcessChannelMode(QProcess::MergedChannels);
    registry::waitWritten(); // the program started reads the settings as written so far
    updater.start(VQ_BIN_DIR "/update", {"wgetpath=wget&getFilename=Velloquin.exe&"});
    // The looks bound only a download that never starts.
    lookUntil([&] {
        return (!site.open.isEmpty() && !processesWith(address).isEmpty()) || updater.state() == QProcess::NotRunning;
    }, 600);
    ASSERT_EQ(site.open.size(), 1) << "the download never reached the site: " << updater.readAll().toStdString();

    ASSERT_TRUE(ownChild::signal(updater, SIGTERM)) << "it had ended: " << updater.readAll().toStdString();
    ASSERT_TRUE(updater.waitForFinished(30000));
    EXPECT_EQ(updater.exitStatus(), QProcess::NormalExit);
    expectNothingOfTheDownloadLeft(site, home(), [this] { return leftovers(); });
}

TEST_F(UpdaterTest, AFailedSwapPutsTheOldProgramBackOrSaysWhereItIs)
{
    const QString download = home() + "/temp/Velloquin.exe";
    const QString kept = "The update couldn't be put in place, so the version you had is kept.";
    const struct Case {
        const char* what;
        std::function<void()> before, whileAsked; // whileAsked: between the check and the swap
        QString reason;
        bool oldInPlace;
    } cases[] = {
        {"the download vanishes", [] {}, [&] { QFile::remove(download); }, kept, true},
        {"the download is replaced after its check", [] {},
         [&] { writeFile(download, foreignProgram()); }, kept, true},
        // The install cannot back the old program up, and then loses it.
        {"no backup can be made", [&] { QDir().mkpath(home() + "/~bkup_Velloquin"); },
         [&] { QFile::remove(download); }, kept, true},
        // A folder takes the program's place: the old program cannot go back there.
        {"the program's place is taken", [] {},
         [&] {
             QFile::remove(download);
             writeFile(download + "/x", "x");
         },
         "The update couldn't be put in place, and the version you had couldn't be put back. "
         "A copy of it is kept as \"" + appPath() + "\\~bkup_Velloquin\".",
         false},
    };
    for (const Case& c : cases) {
        QDir(home()).removeRecursively();
        started.clear();
        writeFile(home() + "/Velloquin", "the old program");
        fakeDownloader(programBytes());
        c.before();
        QStringList texts;
        dialogs::setResponder([&](const dialogs::Question& q) {
            texts << q.text;
            if (q.text.startsWith("The update is ready"))
                c.whileAsked();
            return QVariant(dialogs::vbOK);
        });
        EXPECT_EQ(modUpdateMain::startUpdater("getFilename=Velloquin.exe&"), 1) << c.what;
        EXPECT_EQ(texts.size(), 2) << c.what;
        EXPECT_TRUE(texts.value(1).contains("\r\n" + c.reason + "\r\n")) << c.what << ": " << texts.value(1).toStdString();
        if (c.oldInPlace)
            EXPECT_EQ(readFile(home() + "/Velloquin"), "the old program") << c.what;
        else
            EXPECT_EQ(readFile(home() + "/~bkup_Velloquin"), "the old program") << c.what;
        EXPECT_TRUE(started.isEmpty()) << c.what;
    }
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
