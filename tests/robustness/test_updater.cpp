#include "robustTest.h"
#include "core/mainModule.h"
#include "mainwindow/frmMain.h"
#include "updater/modUpdateMain.h"
#include "platform/textfile.h"

// The version text of the maker's site decides whether the user is asked to update: a damaged
// one gives a version made only of the digits and points of its line, or none.
TEST_F(RobustTest, DamagedVersionTextGivesAPlainVersionOrNone)
{
    frmMain* f = frmMain::get();
    const QList<QByteArray> seeds{
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 15\r\n\r\nzqtver:3.8.0\r\n",
        "HTTP/1.0 200 OK\r\n\r\nzqtver: 12.1.6 beta\r\nmore\r\n", "zqtver:3.7.3"};
    mutate::run(seeds, 1670, [&](const QByteArray& bytes) {
        const QString reply = QString::fromLatin1(bytes);
        bool found = false;
        const QString version = frmMain::versionFromReply(reply, &found);
        ASSERT_LE(version.size(), reply.size());
        for (QChar c : version)
            ASSERT_TRUE(c.isDigit() || c == '.');
        if (f->isNewerVersion(version))
            f->notifyUpdate(version); // answered with no button: nothing starts
    }, {.count = 3000});
}

// The updater's command line comes from whoever starts it: whatever it says, the batches it
// makes keep each value inside its quotes on its own line.
TEST_F(RobustTest, DamagedUpdaterCommandLineNeverChangesItsBatches)
{
    const QList<QByteArray> seeds{
        "getFilename=Velloquin.exe&",
        "getFilename=Velloquin.exe&oldVer=3.7.3&wgetPath=C:\\prog\\plugins\\wget.exe&appURL:=http://velloquin.example/v&",
        "\"getFilename=qrk.mg\"&oldver=1.0.0&appurl:=https://velloquin.example:8080/velloquin&",
        QByteArray(300000, '"') + "getFilename=Velloquin.exe&"};
    mutate::run(seeds, 1671, [&](const QByteArray& bytes) {
        modUpdateMain::setDefaults();
        if (!modUpdateMain::parseCommandLine(textfile::decode(bytes)))
            return;
        ASSERT_LE(modUpdateMain::fileName().size() + modUpdateMain::baseAddress().size(), bytes.size() + 64);
        const std::pair<QString, int> batches[] = {{modUpdateMain::downloadCommand(), 8},
                                                   {modUpdateMain::installCommand(), 6}};
        for (const auto& [batch, lineCount] : batches) {
            const QStringList lines = batch.split("\r\n");
            ASSERT_EQ(lines.size(), lineCount) << batch.toStdString();
            for (const QString& line : lines) {
                EXPECT_EQ(line.count('"') % 2, 0) << line.toStdString();
                EXPECT_FALSE(line.contains('\r') || line.contains('\n') || line.contains('|') || line.contains('>'))
                    << line.toStdString();
            }
        }
    }, {.count = 1000});
}
