#include "mainWindowTest.h"
#include "core/toolBox.h"
#include "lists/songList.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/shell.h"
#include "players/mp3man.h"
#include "podcasts/rssMan.h"
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTimer>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace dialogs;

// The HTML page of each of the five lists, whole.
namespace {
class HtmlLists : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        toolBox::clearFileTypes();
        toolBox::saveFileType(1, "mp3");
        toolBox::reloadFileTypes();
        shell::setOpener([this](const QString& target) {
            opened << target;
            return true;
        });
        // Three library songs; the lists take copies of them.
        QByteArray b = "<ver>3.7.3</ver>\r\n";
        const char* artists[3] = {"Ann & <Bo>", "Cy", ""};
        for (int i = 1; i <= 3; ++i)
            b += "<song>\r\n IDnum:id" + QByteArray::number(i) + "\r\n artist:" + artists[i - 1] +
                 "\r\n album:Al\r\n title:Song " + QByteArray::number(i) +
                 "\r\n duration:3:00\r\n path:C:\\Music\r\n longFilename:s" + QByteArray::number(i) +
                 ".mp3\r\n rating:" + QByteArray::number(i == 2 ? 40 : 0) + "\r\n offline:false\r\n</song>\r\n";
        writeFile(tmp("lib.vql"), b);
        libraryMan::openLibrary(win(tmp("lib.vql")));
    }
    void TearDown() override
    {
        shell::setOpener({});
        mp3man::clearSongs();
        mp3man::setDevicesForTests({}, {});
        mp3man::setUnsyncedChanges(false);
        mixDiscMan::reset();
        rssMan::reset();
        MainWindowTest::TearDown();
    }
    // The page as the Library, the Playlist and the RSS list write it, around the rows (the
    // header cells close together when `spaced` is false).
    static QString page(const QString& headerCell, const QStringList& fields, const QString& rows, bool spaced = true)
    {
        const QString gap = spaced ? "\r\n" : "";
        const QLocale locale = QLocale::system();
        QString head = "  <head>\r\n  <title>\r\n   Velloquin Playlist\r\n  </title>\r\n  </head>\r\n"
                       "<br>Velloquin, <a href=\"http://velloquin.example\">http://velloquin.example</a><br>\r\n"
                       "Press CTRL+P to print this list<br>\r\n" +
                       locale.toString(QDate(2026, 3, 4), QLocale::ShortFormat) + " " +
                       locale.toString(QTime(9, 5, 0), QLocale::ShortFormat) +
                       "<br>\r\n"
                       "  <body bgcolor=white text=black link=black vlink=black alink=black>\r\n"
                       "  <table border=1 align=center width=100% cellpadding=0 cellspacing=0>\r\n"
                       "   <tr><td align=center colspan=" +
                       QString::number(fields.size() + 1) + "><strong>" + headerCell +
                       "</strong></td></tr>\r\n   <tr>\r\n    <td align=center>#</td>\r\n" + gap;
        for (const QString& field : fields)
            head += "    <td align=center>" + field + "</td>\r\n" + gap;
        return head + "   </tr>\r\n\r\n" + rows + "</table>\r\n";
    }
    // One row: its number and its cells (align, text).
    static QString row(int num, const QList<std::pair<QString, QString>>& cells)
    {
        QString r = "<tr>\r\n <td align=center>" + QString::number(num) + "</td>\r\n\r\n";
        for (const auto& [align, text] : cells)
            r += " <td align=\"" + align + "\">" + text + "</td>\r\n\r\n";
        return r + "</tr>\r\n\r\n";
    }
    QString exported(const std::function<void(const QString&, const QStringList&)>& exportList,
                     const QStringList& fields)
    {
        expectMsgBox("The file was created, would you like to view it now?", vbNo);
        fixClock(QDateTime(QDate(2026, 3, 4), QTime(9, 5, 0)));
        exportList(win(tmp("list.htm")), fields);
        return pageText(readFile(tmp("list.htm")));
    }
    // A golden page of tests/data/html, with the date and time as this machine writes them.
    static QString golden(const QString& name)
    {
        const QLocale locale = QLocale::system();
        return QString::fromUtf8(readFile(QString(VQ_TEST_DATA) + "/html/" + name))
            .replace("{date}", locale.toString(QDate(2026, 3, 4), QLocale::ShortFormat))
            .replace("{time}", locale.toString(QTime(9, 5, 0), QLocale::ShortFormat));
    }
    static void expectSame(const QString& got, const QString& want) { EXPECT_EQ(got.toStdString(), want.toStdString()); }
    QStringList opened;
};
}

TEST_F(HtmlLists, Library)
{
    libraryMan::sortByColumn("Artist"); // rows in the view's order, each with its own number
    const QString rows = row(3, {{"left", "&nbsp"}, {"left", "Song 3"}, {"center", "&nbsp"}}) +
                         row(1, {{"left", "Ann &amp; &lt;Bo&gt;"}, {"left", "Song 1"}, {"center", "&nbsp"}}) +
                         row(2, {{"left", "Cy"}, {"left", "Song 2"}, {"center", "40"}});
    expectSame(exported(libraryMan::exportHTML, {"Artist", "Title", "Rating", "", "Genre"}),
              page("Library (" + win(tmp("lib.vql")) + ")", {"Artist", "Title", "Rating"}, rows));

    // Viewed: the browser gets the file's own address on this machine.
    expectMsgBox("The file was created, would you like to view it now?", vbYes);
    libraryMan::exportHTML(win(tmp("list.htm")), {"Title"});
    EXPECT_EQ(opened, QStringList{QUrl::fromLocalFile(tmp("list.htm")).toString()});
}

TEST_F(HtmlLists, Mp3Player)
{
    mp3man::setDevicesForTests({"Standard", "Standard"}, {});
    mp3man::setDeviceLabelForTests(1, "Blue");
    mp3man::setDeviceLabelForTests(2, "Gone");
    mp3man::setDeviceSpaceForTests(1, 1e9);
    mp3man::addSong(*libraryMan::songAt(2), "false", true);
    mp3man::addSong(*libraryMan::songAt(1), "false", true);
    expectSame(exported(mp3man::exportHTML, {"Title", "Online"}), golden("mp3player.htm"));
}

TEST_F(HtmlLists, MixDisc)
{
    mixDiscMan::addSong(*libraryMan::songAt(3), "false", true);
    mixDiscMan::addSong(*libraryMan::songAt(1), "true", true);
    expectSame(exported(mixDiscMan::exportHTML, {"Title", "ID Num", "Offline"}), golden("mixdisc.htm"));
}

TEST_F(HtmlLists, Playlist)
{
    playlistMan::addSong(*libraryMan::songAt(1), "false", true);
    playlistMan::addSong(*libraryMan::songAt(2), "false", true);
    const QString rows = row(1, {{"left", "Ann &amp; &lt;Bo&gt;"}, {"left", "s1.mp3"}}) +
                         row(2, {{"left", "Cy"}, {"left", "s2.mp3"}});
    expectSame(exported(playlistMan::exportHTML, {"Artist", "Filename"}),
              page("Playlist ()", {"Artist", "Filename"}, rows));
}

// The rows of a long playlist (it may hold a whole library) are made while the window answers:
// a title changed at the first turn shows in the last row.
TEST_F(HtmlLists, ALongPlaylistsRowsAreMadeWhileTheWindowAnswers)
{
    constexpr int kSongs = 3000;
    {
        const addRun run; // the adds check a table of the listed songs
        for (int i = 1; i <= kSongs; ++i) {
            song s;
            s.init(0, 100, QString(), "s" + QString::number(i) + ".mp3", "C:\\nowhere", true, QString(), QString());
            s.IDnum("p" + QString::number(i));
            s.title("Song " + QString::number(i));
            playlistMan::addSong(s, "true", true);
        }
    }
    ASSERT_EQ(playlistMan::getSongCount(), kSongs);
    int turns = 0;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (++turns == 1)
            playlistMan::getSongReference(kSongs)->title("Changed & last");
        // The next look at the clock finds the window due to answer again: at the first few turns
        // (on a busy machine the rows' making turns often by itself, and a pause at every turn
        // would make it long).
        if (turns <= 4)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    });
    during.start(0);
    const QString page = exported(playlistMan::exportHTML, {"Title"});
    during.stop();
    EXPECT_GE(turns, 1);
    EXPECT_TRUE(page.contains(row(1, {{"left", "Song 1"}}) + row(2, {{"left", "Song 2"}})));
    EXPECT_TRUE(page.endsWith(row(kSongs, {{"left", "Changed &amp; last"}}) + "</table>\r\n"));
}

TEST_F(HtmlLists, PodcastItemsAreEscapedAndOnlyWebAddressesAreLinks)
{
    auto item = [](const QString& title, const QString& url, const QString& author) {
        return QStringList{"<item>", "<author>" + author + "</author>", "<title>" + title + "</title>",
                           "<enclosure url=\"" + url + "\" length=\"100\" type=\"audio/mpeg\"/>", "</item>"};
    };
    rssMan::parseFeedData((item("A &lt;b&gt; show", "http://h/a&amp;b.mp3", "Ann &amp; Bo") +
                           item("Two", "javascript:alert(1)//x.mp3", "Cy") + item("Three", "FTP://h/c.mp3", "Di"))
                              .join("\r\n") +
                          "\r\n");
    ASSERT_EQ(rssMan::getFileCount(), 3);
    QStringList titles, authors, urls;
    for (int i = 1; i <= 3; ++i) {
        titles << rssMan::fileAt(i)->title().toHtmlEscaped();
        authors << rssMan::fileAt(i)->author().toHtmlEscaped();
        urls << rssMan::fileAt(i)->url().toHtmlEscaped();
    }
    auto link = [](const QString& u) { return "<a href=\"" + u + "\" target=\"_new\">" + u + "</a>"; };
    const QString rows = row(1, {{"left", authors[0]}, {"left", titles[0]}, {"left", link(urls[0])}}) +
                         row(2, {{"left", "Cy"}, {"left", "Two"}, {"left", urls[1]}}) +
                         row(3, {{"left", "Di"}, {"left", "Three"}, {"left", link(urls[2])}});
    expectSame(exported(rssMan::exportHTML, {"Artist", "Title", "Folder"}),
              page("RSS Feeds", {"Artist", "Title", "Folder"}, rows, false));
}

// A title is text and shows as itself, also one holding a character of the range in which names
// hold their bytes that are not text: the title guessed from a real "x\uF0E9.mp3" is "X\uF0E9",
// never "X\xE9", the look of a name holding byte E9. Only a name shows such a byte as "\xE9".
TEST_F(HtmlLists, ATitleShowsAsItselfAndOnlyANamesBytesShowAsCodes)
{
    const QByteArray m = QFile::encodeName(tmp("m"));
    QDir().mkpath(tmp("m"));
    for (const QByteArray& name : {QByteArray("x\xef\x83\xa9.mp3"), QByteArray("a\xe9.mp3")}) {
        const int fd = ::open((m + "/" + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "abc", 3), 3);
        ::close(fd);
    }
    const QString folder = win(tmp("m"));
    const QStringList names = fs::listFiles(folder);
    ASSERT_EQ(names.size(), 2);
    for (const QString& name : names)
        libraryMan::addDroppedFile(folder + "\\" + name);
    ASSERT_EQ(libraryMan::getSongCount(), 5);
    const QString real = "x" + QString(QChar(0xF0E9));
    QStringList rows;
    for (int n = 4; n <= 5; ++n) {
        const bool text = drives::toShown(libraryMan::songAt(n)->longFilename()) == real + ".mp3";
        rows << row(n, {{"left", text ? "X" + QString(QChar(0xF0E9)) : QString("A\\xE9")},
                        {"left", text ? real + ".mp3" : QString("a\\xE9.mp3")},
                        {"left", folder}});
    }
    const QString page = exported(libraryMan::exportHTML, {"Title", "Filename", "Folder"});
    for (const QString& r : rows)
        EXPECT_TRUE(page.contains(r)) << r.toStdString() << "\n" << page.toStdString();
    EXPECT_FALSE(page.contains("X\\xE9")) << "the title reads like a name holding byte E9";
}
