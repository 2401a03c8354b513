#include "libtest.h"
#include "support/fullDisk.h"
#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <thread>

namespace {

class HtmlExport : public LibTest {
protected:
    QString exported(const QStringList& fields, int answer = vbNo)
    {
        expectMsgBox("The file was created, would you like to view it now?", answer);
        libraryMan::exportHTML(win(tmp("list.htm")), fields);
        return pageText(readFile(tmp("list.htm")));
    }
};

TEST_F(HtmlExport, HeaderFieldsAndRows)
{
    openSongs({{{"artist", "Ann & <Co>"}, {"rating", "0"}},
               {{"artist", "Bob"}, {"rating", "20"}, {"remix", "id1"}}});
    at(1)->neighborAfter(true);
    at(2)->neighborBefore(true);
    at(2)->neighborAfter(true);
    at(1)->addRemix("id2");
    const QString html = exported({"Artist", "Rating", "Links?", "Remixes", "", "Title", ""});
    const QString head = "  <head>\r\n  <title>\r\n   Velloquin Playlist\r\n  </title>\r\n  </head>\r\n"
                         "<br>Velloquin, <a href=\"http://velloquin.example\">http://velloquin.example</a><br>\r\n"
                         "Press CTRL+P to print this list<br>\r\n";
    EXPECT_TRUE(html.startsWith(head));
    const QString table = "  <body bgcolor=white text=black link=black vlink=black alink=black>\r\n"
                          "  <table border=1 align=center width=100% cellpadding=0 cellspacing=0>\r\n"
                          "   <tr><td align=center colspan=5><strong>Library (" +
                          win(tmp("lib.vql")) +
                          ")</strong></td></tr>\r\n   <tr>\r\n    <td align=center>#</td>\r\n\r\n"
                          "    <td align=center>Artist</td>\r\n\r\n    <td align=center>Rating</td>\r\n\r\n"
                          "    <td align=center>Links?</td>\r\n\r\n    <td align=center>Remixes</td>\r\n\r\n"
                          "   </tr>\r\n\r\n";
    EXPECT_TRUE(html.contains(table)) << html.toStdString();
    EXPECT_FALSE(html.contains(">Title<")); // after the first empty slot
    // Values are escaped; empty values are "&nbsp".
    EXPECT_TRUE(html.contains("<tr>\r\n <td align=center>1</td>\r\n\r\n <td align=\"left\">Ann &amp; &lt;Co&gt;</td>\r\n\r\n"
                              " <td align=\"center\">&nbsp</td>\r\n\r\n <td align=\"center\">After</td>\r\n\r\n"
                              " <td align=\"center\">1</td>\r\n\r\n</tr>\r\n\r\n"));
    EXPECT_TRUE(html.contains(" <td align=\"center\">20</td>\r\n\r\n <td align=\"center\">Before &amp; After</td>"));
    EXPECT_TRUE(html.endsWith("</tr>\r\n\r\n</table>\r\n"));
    EXPECT_TRUE(opened.isEmpty());
}

// The page is read by a browser in the code its bytes are in: html5lib finds a page's code as a
// browser does (a page that names none reads as Windows-1252).
TEST_F(HtmlExport, ABrowserReadsThePageInTheCodeItIsWrittenIn)
{
    const QString artist = QString::fromUtf8("Caf\u00e9 \u266a \u201cAnn\u201d");
    openSongs({{{"artist", artist}}});
    exported({"Artist"});
    writeFile(tmp("read.py"), "import html5lib, sys\n"
                              "p = html5lib.HTMLParser(namespaceHTMLElements=False)\n"
                              "d = p.parse(open(sys.argv[1], 'rb').read())\n"
                              "cells = [''.join(td.itertext()) for td in d.iter('td')]\n"
                              "sys.stdout.buffer.write('\\n'.join([p.documentEncoding] + cells).encode('utf-8'))\n");
    QProcess python;
    python.start("/usr/bin/python3", {tmp("read.py"), tmp("list.htm")});
    ASSERT_TRUE(python.waitForFinished(120000) && python.exitCode() == 0) << python.readAllStandardError().toStdString();
    const QStringList seen = QString::fromUtf8(python.readAllStandardOutput()).split('\n');
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), "utf-8");
    EXPECT_EQ(seen.last(), artist);
}

TEST_F(HtmlExport, ViewOrderNoFieldsOpeningAndEmptyList)
{
    openSongs({{{"artist", "B"}}, {{"artist", "A"}}, {{"artist", "C"}}});
    libraryMan::sortByColumn("Artist");
    QString html = exported({"Artist"}, vbYes);
    EXPECT_LT(html.indexOf(">A<"), html.indexOf(">B<"));
    EXPECT_TRUE(html.contains("<tr>\r\n <td align=center>2</td>")); // the song's own number
    EXPECT_EQ(opened, QStringList{QUrl::fromLocalFile(tmp("list.htm")).toString()}); // the page's host file

    libraryMan::applyFilter("artist", "C");
    html = exported({"Artist"});
    EXPECT_FALSE(html.contains(">A<"));
    EXPECT_TRUE(html.contains(">C<"));

    expectMsgBox("You have not selected any fields to print", vbOK);
    libraryMan::exportHTML(win(tmp("none.htm")), {" ", "Artist"});
    EXPECT_FALSE(QFile::exists(tmp("none.htm")));

    libraryMan::closeLibrary(false);
    html = exported({"Artist"});
    EXPECT_TRUE(html.contains("<strong>Library ()</strong>"));
    EXPECT_TRUE(html.endsWith("   </tr>\r\n\r\n</table>\r\n"));
}

// A page of some megabytes: songs of awkward text (markup characters, letters beyond ASCII and
// beyond the first plane, empty fields), four kinds in turn, with long titles.
class LargeHtmlPage : public HtmlExport {
protected:
    static constexpr int kSongs = 6000;
    static QString longTitle(int n) { return "Song " + QString::number(n) + " " + QString(150, 'x'); }
    void openAwkward()
    {
        QList<Song> songs;
        for (int n = 1; n <= kSongs; ++n) {
            Song s{{"title", longTitle(n)}};
            switch (n % 4) {
            case 0: s["artist"] = "Ann & <Co> \"Live\""; s["genre"] = "Jazz & Blues"; break;
            case 1: s["artist"] = "Zo\u00eb \u00c5ngstr\u00f6m"; s["album"] = "\u65e5\u672c \U0001F3B5"; break;
            case 2: break; // artist, album and genre empty
            case 3: s["album"] = "a>b"; s["genre"] = "Caf\u00e9"; s["duration"] = "61:02"; break;
            }
            songs << s;
        }
        openSongs(songs);
        ASSERT_EQ(libraryMan::getSongCount(), kSongs);
    }
    // The page the export of {"Artist", "Album", "Title", "Genre", "Length"} has always written,
    // made here cell by cell; song `changed` with the title `title`.
    QString expectedPage(int changed = 0, const QString& title = QString()) const
    {
        const QLocale locale = QLocale::system();
        QString page = "  <head>\r\n  <title>\r\n   Velloquin Playlist\r\n  </title>\r\n  </head>\r\n"
                       "<br>Velloquin, <a href=\"http://velloquin.example\">http://velloquin.example</a><br>\r\n"
                       "Press CTRL+P to print this list<br>\r\n" +
                       locale.toString(QDate(2026, 3, 4), QLocale::ShortFormat) + " " +
                       locale.toString(QTime(9, 5, 0), QLocale::ShortFormat) +
                       "<br>\r\n  <body bgcolor=white text=black link=black vlink=black alink=black>\r\n"
                       "  <table border=1 align=center width=100% cellpadding=0 cellspacing=0>\r\n"
                       "   <tr><td align=center colspan=6><strong>Library (" +
                       win(tmp("lib.vql")) + ")</strong></td></tr>\r\n   <tr>\r\n    <td align=center>#</td>\r\n\r\n";
        for (const char* field : {"Artist", "Album", "Title", "Genre", "Length"})
            page += QString("    <td align=center>") + field + "</td>\r\n\r\n";
        page += "   </tr>\r\n\r\n";
        const QString cells[4][3] = {
            {"Ann &amp; &lt;Co&gt; &quot;Live&quot;", "&nbsp", "Jazz &amp; Blues"},
            {"Zo\u00eb \u00c5ngstr\u00f6m", "\u65e5\u672c \U0001F3B5", "&nbsp"},
            {"&nbsp", "&nbsp", "&nbsp"},
            {"&nbsp", "a&gt;b", "Caf\u00e9"},
        };
        for (int n = 1; n <= kSongs; ++n) {
            const QString* c = cells[n % 4];
            page += "<tr>\r\n <td align=center>" + QString::number(n) + "</td>\r\n\r\n";
            for (const QString& cell : {c[0], c[1], n == changed ? title : longTitle(n), c[2],
                                        QString(n % 4 == 3 ? "61:02" : "3:00")})
                page += " <td align=\"left\">" + cell + "</td>\r\n\r\n";
            page += "</tr>\r\n\r\n";
        }
        return page + "</table>\r\n";
    }
    // The bytes of the files this process has open in the test's folder but for the library's
    // and the log: a page being written (its temporary file may have no name yet).
    qint64 bytesAside() const
    {
        qint64 bytes = 0;
        for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files)) {
            const QString target = fd.symLinkTarget();
            if (target.startsWith(tmp() + "/") && !target.endsWith("/lib.vql") && !target.endsWith("/debug.log"))
                bytes += QFileInfo(fd.filePath()).size();
        }
        return bytes;
    }
    static inline const QStringList kFields = {"Artist", "Album", "Title", "Genre", "Length"};
};

// The page goes to its file a block at a time as its rows are made, its bytes those it always
// had; the user's earlier page stays in place until the new one is whole.
TEST_F(LargeHtmlPage, IsWrittenAsItIsMadeWithTheSameBytes)
{
    openAwkward();
    fixClock(QDateTime(QDate(2026, 3, 4), QTime(9, 5, 0)));
    const QByteArray want = "\xEF\xBB\xBF" + expectedPage().toUtf8();
    ASSERT_GT(want.size(), 2 << 20); // more than two blocks
    EXPECT_EQ(exported(kFields), expectedPage());
    EXPECT_EQ(readFile(tmp("list.htm")), want);

    // Again over the page just written, the window answering as the rows are made: at the
    // first turn that finds bytes of the new page beside the old one, the last song gets a new
    // title. Its row is made after that, as the page goes to its file while it is made.
    const int last = kSongs;
    bool changed = false, earlierKept = true;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        // The next look at the clock finds the window due to answer again.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const qint64 aside = bytesAside();
        if (aside > 0)
            earlierKept = earlierKept && readFile(tmp("list.htm")) == want;
        if (aside > 0 && !changed) {
            changed = true;
            at(last)->title("Changed & last");
        }
    });
    during.start(0);
    const QString page = exported(kFields);
    during.stop();
    EXPECT_TRUE(changed);
    EXPECT_TRUE(earlierKept);
    EXPECT_EQ(page, expectedPage(last, "Changed &amp; last"));
    EXPECT_TRUE(QDir(tmp()).entryList({"list.htm?*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// A page the disk does not take whole is reported, nothing claims it was made, and the
// user's earlier page stays as it was, with no part of the new one left beside it.
TEST_F(LargeHtmlPage, AFailedWriteIsReportedAndLeavesTheEarlierPage)
{
    openAwkward();
    for (const bool sizeLimit : {true, false}) {
        SCOPED_TRACE(sizeLimit ? "file size limit" : "the disk cannot keep the bytes");
        writeFile(tmp("list.htm"), "earlier page");
        clearLog();
        {
            std::unique_ptr<FileSizeLimit> limit;
            std::unique_ptr<FailingSync> failing;
            if (sizeLimit)
                limit = std::make_unique<FileSizeLimit>(1 << 20);
            else
                failing = std::make_unique<FailingSync>();
            expectMsgBox("Could not create the file " + win(tmp("list.htm")), vbOK);
            libraryMan::exportHTML(win(tmp("list.htm")), kFields);
        }
        EXPECT_FALSE(asked().join('|').contains("The file was created"));
        EXPECT_TRUE(log().contains("Error in libraryMan.exportHTML()"));
        EXPECT_EQ(readFile(tmp("list.htm")), "earlier page");
        EXPECT_TRUE(QDir(tmp()).entryList({"list.htm?*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(HtmlExport, UnwritablePathIsReported)
{
    openNumbered(1);
    writeFile(tmp("file"), "x");
    expectMsgBox("Could not create the file", vbOK);
    libraryMan::exportHTML(win(tmp("file")) + "\\list.htm", {"Artist"});
    EXPECT_TRUE(log().contains("Error in libraryMan.exportHTML()"));
}

}
