#include "cdtest.h"
#include "mainwindow/frmMain.h"
#include "platform/cdAudio.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "song/song.h"
#include "support/cddbServer.h"
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <map>

namespace {

class CDDBTest : public CDTest {
protected:
    void SetUp() override
    {
        CDTest::SetUp();
        writeDisc(3);
        cddb.answers["cddb hello"] = {"200 Hello and welcome velloquinUser@velloquinHost running velloquin.\r\n"};
        cddb.answers["discid"] = {"200 Disc ID is 1a2b3c03\r\n"};
        cddb.answers["cddb query"] = {"200 rock 1a2b3c03 Band / Record\r\n"};
        cddb.answers["cddb read"] = {
            "210 rock 1a2b3c03 CD database entry follows (until terminating `.')\r\n# xmcd\r\nDTITLE=Band / Rec\r\n",
            "DTITLE=ord\r\nTTITLE0=  First\r\nTTITLE1=Second \r\nTTITLE3=Beyond the disc\r\n"
            "TTITLE99999999999999999999=Huge\r\nTTITLE1=Part, and a Long\r\nTTITLE1= Tail\r\nTTITLE2\r\n.\r\n"};
        cddb.answers["quit"] = {"230 test Closing connection.  Goodbye.\r\n"};
    }
    // Opens the window on the disc in D: and presses Add against our server.
    frmAddAudioCD* add()
    {
        frmAddAudioCD* w = openWindow();
        w->chkUseFreeDB->setChecked(true);
        w->txtServer->setText("127.0.0.1");
        w->txtPort->setText(QString::number(cddb.port()));
        w->lbcAddClick();
        return w;
    }
    // Adds the disc to the library through the lookup, ripped and encoded by the test's plugins;
    // true once the import has ended.
    bool ripToLibrary()
    {
        audioCDman::setTargetMode(0);
        frmSettings::get()->setPluginScript(0, kTestRipper);
        frmSettings::get()->setPluginScript(1, kTestEncoder);
        fastClock();
        add();
        return waitFor([] { return !frmAddAudioCD::exists() && !audioCDman::busy(); });
    }
    bool windowGone()
    {
        return waitFor([] { return !frmAddAudioCD::exists(); });
    }

    CddbServer cddb;
};
}

TEST_F(CDDBTest, AnExactMatchNamesTheTracks)
{
    add();
    ASSERT_TRUE(windowGone());
    ASSERT_TRUE(waitFor([this] { return cddb.received.contains("quit"); }));
    // The disc is described as the protocol reads it: frame offsets from the start of the disc
    // and the playing time in seconds.
    EXPECT_EQ(cddb.received, QStringList({audioCDman::helloCommand(), "discid 3 150 13650 27150 542",
                                          "cddb query 1a2b3c03 3 150 13650 27150 542", "cddb read rock 1a2b3c03",
                                          "quit"}));
    EXPECT_EQ(audioCDman::discID(), "1a2b3c03");
    EXPECT_EQ(audioCDman::dbState(), 0);
    ASSERT_EQ(audioCDman::songCount(), 3);
    // Values split over several lines are joined in their order.
    const QStringList titles{"First", "Second Part, and a Long Tail", "Track03"};
    for (int n = 1; n <= 3; ++n) {
        song& s = audioCDman::songAt(n);
        EXPECT_EQ(s.title(), titles[n - 1]);
        EXPECT_EQ(s.artist(), "Band");
        EXPECT_EQ(s.album(), "Record");
        EXPECT_EQ(s.genre(), "Rock");
        EXPECT_EQ(s.volumeLabel(), "Band-Record");
    }
    // The title keeps its blanks on the track; the song trims them.
    EXPECT_EQ(audioCDman::track(1).title(), "  First");
    EXPECT_EQ(registry::getSetting("velloquin", "freedb", "server"), "127.0.0.1");
    EXPECT_EQ(registry::getSetting("velloquin", "freedb", "port"), QString::number(cddb.port()));
    EXPECT_EQ(registry::getSetting("velloquin", "freedb", "use"), "1");
    EXPECT_TRUE(log().contains("Connecting to freeDB server, sending hello"));
}

// Names from the database that begin with a dot: the files the import makes are named by them
// and still show in the import folder.
TEST_F(CDDBTest, ImportedFilesNamedFromTheDatabaseAreNeverHidden)
{
    cddb.answers["cddb read"] = {"210 rock 1a2b3c03 CD database entry follows (until terminating `.')\r\n"
                                 "DTITLE=.38 Special / ..Wild-Eyed\r\nTTITLE0=Hold On Loosely\r\n"
                                 "TTITLE1=...Fantasy Girl\r\nTTITLE2=Rockin\r\n.\r\n"};
    frmSettings::get()->opnGuessMode[1]->setChecked(true); // names begin with the artist
    ASSERT_TRUE(ripToLibrary());
    const QStringList names{"38 Special-..Wild-Eyed-01-Hold On Loosely.mp3",
                            "38 Special-..Wild-Eyed-02-...Fantasy Girl.mp3", "38 Special-..Wild-Eyed-03-Rockin.mp3"};
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(libraryMan::songAt(n)->longFilename(), names[n - 1]);
        EXPECT_EQ(libraryMan::songAt(n)->artist(), ".38 Special");
    }
    const QDir imported(home() + "/Imported");
    EXPECT_EQ(imported.entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
    EXPECT_EQ(imported.entryList(QDir::Files, QDir::Name), names); // as a file manager lists them
}

// The disc ID as a CD database works it out from a disc description ("discid n offsets... seconds").
QString databaseDiscID(const QString& description)
{
    const QStringList n = description.split(' ');
    const int tracks = n.value(0).toInt();
    const auto digits = [](int v) {
        int sum = 0;
        for (; v > 0; v /= 10)
            sum += v % 10;
        return sum;
    };
    int sum = 0;
    for (int i = 1; i <= tracks; ++i)
        sum += digits(n.value(i).toInt() / 75);
    const int length = n.value(tracks + 1).toInt() - n.value(1).toInt() / 75;
    return QString("%1").arg(quint32((sum % 0xFF) << 24 | length << 8 | tracks), 8, 16, QChar('0'));
}

TEST_F(CDDBTest, TheDiscIDOfAnEnhancedCDCountsItsDataTrack)
{
    // A disc in an optical drive: three audio tracks, then the data track of the second session.
    const std::vector<cdAudio::TocEntry> toc{
        {1, 0, true}, {2, 13500, true}, {3, 27000, true}, {4, 52000, false}, {cdAudio::kLeadOut, 70000, true}};
    struct ForgetReader {
        ~ForgetReader() { cdAudio::setTocReader({}); }
    } forget;
    cdAudio::setTocReader([&toc](const QString& device, std::vector<cdAudio::TocEntry>& out) {
        out = toc;
        return device == "/dev/sr97";
    });
    qputenv("VELLOQUIN_DRIVES", "C=/;D=/dev/sr97:CDRom:");
    drives::reload();
    // The database holds the disc under the ID of its whole table of contents.
    const QString id = databaseDiscID("4 150 13650 27150 52150 935");
    cddb.compute = [id](const QString& line) -> CddbServer::Pieces {
        if (line.startsWith("discid "))
            return {("200 Disc ID is " + databaseDiscID(line.mid(7)) + "\r\n").toUtf8()};
        if (line.startsWith("cddb query ") && line.section(' ', 2, 2) != id)
            return {"202 No match found.\r\n"};
        if (line.startsWith("cddb query "))
            return {("200 misc " + id + " Band / Enhanced\r\n").toUtf8()};
        if (line.startsWith("cddb read "))
            return {("210 misc " + id + "\r\nDTITLE=Band / Enhanced\r\nTTITLE2=Third\r\n.\r\n").toUtf8()};
        return {};
    };
    frmAddAudioCD* w = add();
    EXPECT_EQ(w->numTracks(), 3); // the data track shows no track file
    ASSERT_TRUE(windowGone());
    EXPECT_TRUE(cddb.received.contains("discid 4 150 13650 27150 52150 935"));
    EXPECT_EQ(audioCDman::discID(), id);
    ASSERT_EQ(audioCDman::songCount(), 3);
    EXPECT_EQ(audioCDman::songAt(3).title(), "Third");
    EXPECT_EQ(audioCDman::songAt(1).album(), "Enhanced");
}

TEST_F(CDDBTest, AGreetingThatArrivesWithTheHelloAnswerIsNotLost)
{
    cddb.greeting = {};
    cddb.answers["cddb hello"] = {"201 test CDDBP server v1.0 ready\r\n200 Hello and welcome.\r\n"};
    add();
    ASSERT_TRUE(windowGone());
    EXPECT_TRUE(cddb.received.contains("discid 3 150 13650 27150 542"));
    EXPECT_EQ(audioCDman::songCount(), 3);
}

TEST_F(CDDBTest, SeveralMatchesWaitForTheUsersChoice)
{
    cddb.answers["cddb query"] = {"211 close matches found\r\nrock 11111111 Band / Record\r\n",
                                  "jazz 22222222 Band / Other Record\r\n", ".\r\n"};
    // A character split between two pieces.
    cddb.answers["cddb read"] = {"210 jazz 22222222\r\nDTITLE=Band / Other Record\r\nTTITLE2=Th\xc3",
                                 "\xa9ird\r\n.\r\n"};
    frmAddAudioCD* w = add();
    // The list shows only once its last line has come.
    ASSERT_TRUE(waitFor([w] { return w->netData.startsWith("211"); }));
    EXPECT_FALSE(w->frmMatchList->isVisibleTo(w));
    ASSERT_TRUE(waitFor([w] { return w->frmMatchList->isVisibleTo(w); }));
    ASSERT_EQ(w->lstMatches->count(), 2);
    EXPECT_EQ(w->lstMatches->item(1)->text(), "jazz 22222222 Band / Other Record");
    EXPECT_EQ(audioCDman::dbState(), 3);

    // Panning cuts characters off the front while dragging; letting go shows the lines whole.
    w->lstMatchesMouseDown(true);
    w->lstMatchesMouseMove(true, 10);
    w->lstMatchesMouseMove(true, 20);
    EXPECT_EQ(w->lstMatches->item(1)->text(), "zz 22222222 Band / Other Record");
    w->lstMatches->setCurrentRow(1);
    w->lstMatchesMouseUp();
    EXPECT_EQ(w->lstMatches->item(1)->text(), "jazz 22222222 Band / Other Record");
    EXPECT_EQ(w->lstMatches->currentRow(), 1);

    w->lstMatchesDblClick();
    ASSERT_TRUE(windowGone());
    EXPECT_TRUE(cddb.received.contains("cddb read jazz 22222222"));
    ASSERT_EQ(audioCDman::songCount(), 3);
    EXPECT_EQ(audioCDman::songAt(3).title(), QString::fromUtf8("Th\xc3\xa9ird"));
    EXPECT_EQ(audioCDman::songAt(3).genre(), "Jazz");
    EXPECT_EQ(audioCDman::songAt(1).album(), "Other Record");
}

TEST_F(CDDBTest, RefusalsEndTheImportWithoutSongs)
{
    struct Case {
        QString command;
        QByteArray reply;
        QString message;
    };
    const std::vector<Case> cases{
        {"greeting", "200 test CDDBP server v1.0 ready, posting allowed\r\n",
         "The cd database server refused our connection, here's what it said:"},
        {"cddb hello", "431 Handshake not successful, closing connection.\r\n",
         "The cd database server refused our connection"},
        {"discid", "500 Command syntax error.\r\n",
         "The cd database server wouldn't generate an ID number for this cd, it said:"},
        {"cddb query", "202 No match for disc ID 1a2b3c03.\r\n", "Could not locate this cd in the database"},
        {"cddb query", "200 rock\r\n", "Could not locate this cd in the database"},
        {"cddb read", "401 rock 1a2b3c03 No such CD entry in database.\r\n",
         "The cd database didn't give me track info about this album, it said:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        CddbServer server;
        server.answers = cddb.answers;
        if (c.command == "greeting")
            server.greeting = {c.reply};
        else
            server.answers[c.command] = {c.reply};
        expectMsgBox(c.message, dialogs::vbOK);
        frmAddAudioCD* w = openWindow();
        w->txtServer->setText("127.0.0.1");
        w->txtPort->setText(QString::number(server.port()));
        w->chkUseFreeDB->setChecked(true);
        w->lbcAddClick();
        ASSERT_TRUE(windowGone());
        EXPECT_EQ(audioCDman::songCount(), 0);
        EXPECT_TRUE(lastAsked().contains(c.reply.trimmed()));
        if (c.command == "cddb read")
            EXPECT_TRUE(waitFor([&] { return server.received.contains("quit"); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(CDDBTest, RepliesInPiecesAreReadOnceTheirLineIsWhole)
{
    cddb.greeting = {"201 test CDDBP se", "rver ready\r\n"};
    cddb.answers["cddb hello"] = {"200 Hel", "lo and welcome.\r\n"};
    cddb.answers["discid"] = {"200 Disc ID is 1a2b", "3c03\r\n"};
    cddb.answers["cddb query"] = {"200 ro", "ck 1a2b3c03 Band / Record\r\n"};
    add();
    ASSERT_TRUE(windowGone());
    EXPECT_EQ(audioCDman::discID(), "1a2b3c03");
    EXPECT_TRUE(cddb.received.contains("cddb read rock 1a2b3c03"));
    ASSERT_EQ(audioCDman::songCount(), 3);
    EXPECT_EQ(audioCDman::songAt(1).title(), "First");
    EXPECT_EQ(audioCDman::songAt(1).artist(), "Band");
}

TEST_F(CDDBTest, AServerThatHangsUpEndsTheLookup)
{
    struct Case {
        QString after; // the answer the server hangs up after
        QByteArray answer;
        int songs;
        QString title, message;
    };
    const std::vector<Case> cases{
        // Before the answer to the next command: the tracks come unnamed at once.
        {"discid", {}, 3, "Track01", {}},
        // Right after a whole record: the record is read first.
        {"cddb read", {}, 3, "First", {}},
        // After a refusal: its one message, no tracks.
        {"cddb hello", "431 Handshake not successful, closing connection.\r\n", 0, {},
         "The cd database server refused our connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after.toStdString());
        audioCDman::resetStuff();
        playlistMan::reset();
        CddbServer server;
        server.answers = cddb.answers;
        server.hangUpAfter = c.after;
        if (!c.answer.isEmpty())
            server.answers[c.after] = {c.answer};
        if (!c.message.isEmpty())
            expectMsgBox(c.message, dialogs::vbOK);
        frmAddAudioCD* w = openWindow();
        w->chkUseFreeDB->setChecked(true);
        w->txtServer->setText("127.0.0.1");
        w->txtPort->setText(QString::number(server.port()));
        w->lbcAddClick();
        ASSERT_TRUE(windowGone());
        ASSERT_EQ(audioCDman::songCount(), c.songs);
        if (c.songs > 0)
            EXPECT_EQ(audioCDman::songAt(1).title(), c.title);
        EXPECT_EQ(audioCDman::dbState(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(log().contains("The freeDB server closed the connection in step"));
}

TEST_F(CDDBTest, AnUnreachableDatabaseAddsTheTracksUnnamedAtOnce)
{
    // Nobody listens on the port; a host that does not exist.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const QString port = QString::number(closed.serverPort());
    closed.close();
    for (const auto& [host, error] : {std::pair<QString, QString>{"127.0.0.1", "10061"}, {"no-such-host.invalid", ""}}) {
        SCOPED_TRACE(host.toStdString());
        audioCDman::resetStuff();
        frmAddAudioCD* w = openWindow();
        w->chkUseFreeDB->setChecked(true);
        w->txtServer->setText(host);
        w->txtPort->setText(port);
        w->lbcAddClick();
        ASSERT_TRUE(windowGone()); // long before the time-out
        EXPECT_TRUE(log().contains("error in frmAddAudioCD.dbSock_Error() : " + error));
        EXPECT_FALSE(log().contains("Cannot connect to freeDB server"));
        EXPECT_EQ(frmMain::get()->lbStatus->text(),
                  "Could not reach the online CD database, adding the tracks without names");
        ASSERT_EQ(audioCDman::songCount(), 3);
        EXPECT_EQ(audioCDman::songAt(2).title(), "Track02");
        EXPECT_EQ(audioCDman::songAt(2).artist(), "Unknown");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(CDDBTest, AServerThatSaysNothingIsGivenUpAfterTheTimeOut)
{
    CddbServer silent;
    silent.greeting = {};
    frmAddAudioCD* w = openWindow();
    w->chkUseFreeDB->setChecked(true);
    w->txtServer->setText("127.0.0.1");
    w->txtPort->setText(QString::number(silent.port()));
    w->lbcAddClick();
    ASSERT_TRUE(waitFor([&] { return silent.received.contains(audioCDman::helloCommand()); }));
    EXPECT_TRUE(w->tmrNetTimeout->isActive());

    w->connectTime = 179;
    w->tmrNetTimeoutTimer();
    EXPECT_EQ(w->connectTime, 180);
    EXPECT_TRUE(frmAddAudioCD::exists());
    EXPECT_EQ(audioCDman::songCount(), 0);
    w->tmrNetTimeoutTimer();
    EXPECT_FALSE(frmAddAudioCD::exists());
    EXPECT_TRUE(log().contains("Cannot connect to freeDB server, giving up and adding tracks as they are..."));
    ASSERT_EQ(audioCDman::songCount(), 3);
    EXPECT_EQ(audioCDman::songAt(2).title(), "Track02");
    EXPECT_EQ(audioCDman::songAt(2).artist(), "Unknown");
}

TEST_F(CDDBTest, AReplyWithoutEndIsNotGatheredWithoutBound)
{
    QByteArray flood = "210 rock 1a2b3c03 CD database entry follows\r\n";
    while (flood.size() < audioCDman::maxReplyChars + 100000)
        flood += "EXTD=" + QByteArray(200, 'x') + "\r\n";
    cddb.answers["cddb read"] = {flood};
    expectMsgBox("The cd database server sent more than I can take", dialogs::vbOK);
    add();
    ASSERT_TRUE(windowGone());
    EXPECT_TRUE(log().contains("Error in frmAddAudioCD.dbSock_DataArrival() : the cd database server sent more than"));
    EXPECT_EQ(audioCDman::songCount(), 0);
}

TEST_F(CDDBTest, ARefusalsMessageQuotesTheStartOfALongReply)
{
    QByteArray reply = "500 Command syntax error.\r\n";
    while (reply.size() < 200000)
        reply += "junk " + QByteArray(95, 'j') + "\r\n";
    cddb.answers["discid"] = {reply};
    expectMsgBox("The cd database server wouldn't generate an ID number for this cd, it said:\r\n500 Command syntax "
                 "error.\r\njunk jjj",
                 dialogs::vbOK);
    add();
    ASSERT_TRUE(windowGone());
    EXPECT_LT(lastAsked().size(), 1000);
    EXPECT_TRUE(lastAsked().endsWith("..."));
}

TEST_F(CDDBTest, ARecordInManyPiecesIsLoggedOnce)
{
    QByteArray record = "210 rock 1a2b3c03\r\nDTITLE=Band / Record\r\n";
    for (int i = 0; i < 2000; ++i)
        record += "EXTD=" + QByteArray(90, 'x') + "\r\n";
    record += "TTITLE0=First\r\n.\r\n";
    CddbServer::Pieces pieces;
    for (qsizetype at = 0; at < record.size(); at += 10000)
        pieces << record.mid(at, 10000);
    cddb.pieceGapMs = 5;
    cddb.answers["cddb read"] = pieces;
    add();
    ASSERT_TRUE(windowGone());
    ASSERT_EQ(audioCDman::songCount(), 3);
    EXPECT_EQ(audioCDman::songAt(1).title(), "First");
    EXPECT_LT(readFile(home() + "/debug.log").size(), 2 * record.size());
}

TEST_F(CDDBTest, RecordLinesAreReadByTheirKeys)
{
    audioCDman::addCDAudio(false, "D", 3); // no window: the tracks are built, none selected
    ASSERT_EQ(audioCDman::trackCount(), 3);
    audioCDman::takeRecord("210 newage 1a2b3c03\r\nDTITLE=Only A Title\r\nttitle1=lower key\rTTITLE-1=minus\n"
                           "TTITLEx=not a number\r\nTTITLE2=a=b\r\n.\r\n");
    EXPECT_EQ(audioCDman::track(1).artist(), "Only A Title");
    EXPECT_EQ(audioCDman::track(1).album(), "Only A Title");
    EXPECT_EQ(audioCDman::track(1).genre(), "newage");
    EXPECT_EQ(audioCDman::track(2).title(), "lower key");
    EXPECT_EQ(audioCDman::track(1).title(), "not a number"); // a key without a number reads as 0
    EXPECT_EQ(audioCDman::track(3).title(), "a=b");
    EXPECT_EQ(audioCDman::matchLines("211 close\r\nrock 1 A / B\n\n.\r\n"), QStringList({"rock 1 A / B"}));
    // A slash inside a name is not the one between artist and album.
    audioCDman::takeRecord("210 rock 1a2b3c03\r\nDTITLE=AC/DC / Back in Black\r\n.\r\n");
    EXPECT_EQ(audioCDman::track(1).artist(), "AC/DC");
    EXPECT_EQ(audioCDman::track(1).album(), "Back in Black");
}

// A server's reply is read as it was written: each line UTF-8, or else Windows-1252 (a letter at
// the end of one piece too), its lines ended by CR LF or by LF alone; a reply the server breaks
// off says so.
TEST_F(CDDBTest, RepliesInTheirOwnEncodingsAndLineEndsNameTheTracks)
{
    struct Case {
        const char* what;
        std::map<QString, CddbServer::Pieces> answers; // over the usual ones
        CddbServer::Pieces greeting;                   // none: the usual one
        QString hangUpAfter;
        QStringList titles;
        QString artist, status;
    };
    const std::vector<Case> cases{
        {"Windows-1252",
         {{"cddb read",
           {"210 rock 1a2b3c03\r\nDTITLE=Band \x96 Co / Record\r\nTTITLE0=Don\x92t Stop\r\nTTITLE1=\x93Quoted\x94\r\n"
            "TTITLE2=Em\x97" "Dash\x85\r\n.\r\n"}}},
         {},
         {},
         {QString::fromUtf8("Don\u2019t Stop"), QString::fromUtf8("\u201cQuoted\u201d"),
          QString::fromUtf8("Em\u2014Dash\u2026")},
         QString::fromUtf8("Band \u2013 Co"),
         {}},
        {"Latin-1 cut at an accented letter",
         {{"cddb read",
           {"210 rock 1a2b3c03\r\nTTITLE0=Siivill\xe4", "\r\nDTITLE=Ryhm\xe4 / Record\r\nTTITLE1=Caf\xe9\r\n.\r\n"}}},
         {},
         {},
         {QString::fromUtf8("Siivill\u00e4"), QString::fromUtf8("Caf\u00e9"), "Track03"},
         QString::fromUtf8("Ryhm\u00e4"),
         {}},
        {"UTF-8 cut inside a letter, lines ended by LF",
         {{"cddb hello", {"200 Hello and welcome.\n"}},
          {"discid", {"200 Disc ID is 1a2b3c03\n"}},
          {"cddb query", {"200 rock 1a2b3c03 Band / Record\n"}},
          {"cddb read", {"210 rock 1a2b3c03\nDTITLE=Band / Record\nTTITLE0=Siivill\xc3", "\xa4\nTTITLE1=Two\n.\n"}}},
         {"201 test CDDBP server v1.0 ready\n"},
         {},
         {QString::fromUtf8("Siivill\u00e4"), "Two", "Track03"},
         "Band",
         {}},
        {"a record cut in its middle",
         {{"cddb read", {"210 rock 1a2b3c03\r\nDTITLE=Band / Record\r\nTTITLE0=Fir"}}},
         {},
         "cddb read",
         {"Track01", "Track02", "Track03"},
         "Unknown",
         audioCDman::kCutOffText},
        {"a server that hangs up between replies",
         {},
         {},
         "discid",
         {"Track01", "Track02", "Track03"},
         "Unknown",
         audioCDman::kClosedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        audioCDman::resetStuff();
        playlistMan::reset();
        CddbServer server;
        server.answers = cddb.answers;
        for (const auto& [command, pieces] : c.answers)
            server.answers[command] = pieces;
        if (!c.greeting.isEmpty())
            server.greeting = c.greeting;
        server.hangUpAfter = c.hangUpAfter;
        server.pieceGapMs = 100; // each piece is read before the next is sent
        frmAddAudioCD* w = openWindow();
        w->chkUseFreeDB->setChecked(true);
        w->txtServer->setText("127.0.0.1");
        w->txtPort->setText(QString::number(server.port()));
        w->lbcAddClick();
        ASSERT_TRUE(windowGone()); // long before the time-out
        ASSERT_EQ(audioCDman::songCount(), 3);
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(audioCDman::songAt(n).title(), c.titles[n - 1]);
            EXPECT_EQ(audioCDman::songAt(n).artist(), c.artist);
        }
        if (!c.status.isEmpty())
            EXPECT_EQ(frmMain::get()->lbStatus->text(), c.status);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A list of matches whose lines end with LF alone shows once its end line has come.
TEST_F(CDDBTest, AMatchListWithLinesEndedByLFShows)
{
    cddb.answers["cddb query"] = {"211 close matches found\nrock 11111111 Band / Record\n",
                                  "jazz 22222222 Band / Other Record\n.\n"};
    cddb.answers["cddb read"] = {"210 jazz 22222222\nDTITLE=Band / Other Record\nTTITLE2=Third\n.\n"};
    frmAddAudioCD* w = add();
    ASSERT_TRUE(waitFor([w] { return w->frmMatchList->isVisibleTo(w); }));
    ASSERT_EQ(w->lstMatches->count(), 2);
    w->lstMatches->setCurrentRow(1);
    w->lstMatchesDblClick();
    ASSERT_TRUE(windowGone());
    ASSERT_EQ(audioCDman::songCount(), 3);
    EXPECT_EQ(audioCDman::songAt(3).title(), "Third");
    EXPECT_EQ(audioCDman::songAt(1).album(), "Other Record");
}

// Typographic characters of a Windows-1252 entry name the imported files as they read; a byte
// of no character (a C1 control) never reaches a file name.
TEST_F(CDDBTest, ImportedFilesAreNamedFromAWindows1252Entry)
{
    cddb.answers["cddb read"] = {"210 rock 1a2b3c03\r\nDTITLE=Band / Record\r\nTTITLE0=Don\x92t Stop\r\n"
                                 "TTITLE1=\x93Quoted\x94 \x96 Live\r\nTTITLE2=Odd\x81\x8d" "Bytes\x9d\r\n.\r\n"};
    ASSERT_TRUE(ripToLibrary());
    const QStringList names{QString::fromUtf8("01-Don\u2019t Stop.mp3"),
                            QString::fromUtf8("02-\u201cQuoted\u201d \u2013 Live.mp3"), "03-OddBytes.mp3"};
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(libraryMan::songAt(n)->longFilename(), names[n - 1]);
    EXPECT_EQ(libraryMan::songAt(1)->title(), QString::fromUtf8("Don\u2019t Stop"));
    QStringList onDisk = QDir(home() + "/Imported").entryList(QDir::Files, QDir::Name);
    std::sort(onDisk.begin(), onDisk.end());
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(onDisk, sorted);
}

// A record in UTF-8 with one line holding a Windows-1252 byte, and the record format's escapes:
// each line reads in its own encoding, the escapes read as what they stand for, in the tags and
// in the names of the files made.
TEST_F(CDDBTest, EachLineReadsInItsOwnEncodingAndEscapesAreUndone)
{
    cddb.answers["cddb read"] = {"210 rock 1a2b3c03\r\nDTITLE=Beyonc\xc3\xa9 / Live\r\nTTITLE0=Don\x92t Stop\r\n"
                                 "TTITLE1=Back\\\\Slash\r\nTTITLE2=Tab\\tand\\nLine \\x\r\n.\r\n"};
    frmSettings::get()->opnGuessMode[1]->setChecked(true); // names begin with the artist
    ASSERT_TRUE(ripToLibrary());
    const QString beyonce = QString::fromUtf8("Beyonc\u00e9");
    const QStringList titles{QString::fromUtf8("Don\u2019t Stop"), "Back\\Slash", "Tab\tand\nLine \\x"};
    const QStringList names{beyonce + QString::fromUtf8("-Live-01-Don\u2019t Stop.mp3"), beyonce + "-Live-02-Back_Slash.mp3",
                            beyonce + "-Live-03-Tab and Line _x.mp3"};
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    for (int n = 1; n <= 3; ++n) {
        songPtr s = libraryMan::songAt(n);
        EXPECT_EQ(s->artist(), beyonce);
        EXPECT_EQ(s->album(), "Live");
        EXPECT_EQ(s->title(), titles[n - 1]);
        EXPECT_EQ(s->longFilename(), names[n - 1]);
        EXPECT_TRUE(QFile::exists(home() + "/Imported/" + names[n - 1]));
    }
}

// Only a slash between blanks parts the artist from the album.
TEST_F(CDDBTest, ASlashInsideANameIsTheNamesOwn)
{
    const std::vector<std::tuple<QByteArray, QString, QString>> cases{
        {"Face/Off Original Soundtrack", "Face/Off Original Soundtrack", "Face/Off Original Soundtrack"},
        {"AC/DC / Back in Black", "AC/DC", "Back in Black"},
        {"Band /Record", "Band /Record", "Band /Record"},
    };
    for (const auto& [title, artist, album] : cases) {
        SCOPED_TRACE(title.toStdString());
        audioCDman::resetStuff();
        playlistMan::reset();
        CddbServer server;
        server.answers = cddb.answers;
        server.answers["cddb read"] = {"210 rock 1a2b3c03\r\nDTITLE=" + title + "\r\nTTITLE0=One\r\n.\r\n"};
        frmAddAudioCD* w = openWindow();
        w->chkUseFreeDB->setChecked(true);
        w->txtServer->setText("127.0.0.1");
        w->txtPort->setText(QString::number(server.port()));
        w->lbcAddClick();
        ASSERT_TRUE(windowGone());
        ASSERT_EQ(playlistMan::getSongCount(), 3);
        EXPECT_EQ(playlistMan::getSongReference(1)->artist(), artist);
        EXPECT_EQ(playlistMan::getSongReference(1)->album(), album);
        EXPECT_EQ(playlistMan::getSongReference(1)->volumeLabel(), artist + "-" + album);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A server wraps a long value at a number of bytes, inside a letter of UTF-8 now and then, and
// sends its reply in pieces that may part a letter too: each value reads whole, in the tags and
// in the names of the files made. A value whose lines together are no UTF-8 reads line by line.
TEST_F(CDDBTest, AValueContinuedInsideALetterReadsWhole)
{
    cddb.answers["cddb read"] = {"210 rock 1a2b3c03\r\nDTITLE=Sigur R\xc3",
                                 "\r\nDTITLE=\xb3s / \xc3\x81g\xc3\xa6tis byrjun\r\nTTITLE0=Inngangur \xe2\x80\r\n"
                                 "TTITLE0=\x93 Intro\r\nTTITLE1=Svefn-g-englar\r\nTTITLE2=Caf\xe9 \r\n"
                                 "TTITLE2=\xc3\xa9t\xc3\xa9\r\n.\r\n"};
    cddb.pieceGapMs = 100; // each piece is read before the next is sent
    frmSettings::get()->opnGuessMode[1]->setChecked(true); // names begin with the artist
    ASSERT_TRUE(ripToLibrary());
    const QString artist = QString::fromUtf8("Sigur R\u00f3s"), album = QString::fromUtf8("\u00c1g\u00e6tis byrjun");
    const QStringList titles{QString::fromUtf8("Inngangur \u2013 Intro"), "Svefn-g-englar",
                             QString::fromUtf8("Caf\u00e9 \u00e9t\u00e9")};
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    for (int n = 1; n <= 3; ++n) {
        songPtr s = libraryMan::songAt(n);
        EXPECT_EQ(s->artist(), artist);
        EXPECT_EQ(s->album(), album);
        EXPECT_EQ(s->title(), titles[n - 1]);
        const QString name = artist + "-" + album + "-0" + QString::number(n) + "-" + titles[n - 1] + ".mp3";
        EXPECT_EQ(s->longFilename(), name);
        EXPECT_TRUE(QFile::exists(home() + "/Imported/" + name)) << name.toStdString();
    }
}
