#include "libtest.h"
#include <QUrl>

namespace {

class HtmlExport : public LibTest {
protected:
    QString exported(const QStringList& fields, int answer = vbNo)
    {
        expectMsgBox("The file was created, would you like to view it now?", answer);
        libraryMan::exportHTML(win(tmp("list.htm")), fields);
        return QString::fromUtf8(readFile(tmp("list.htm")));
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

TEST_F(HtmlExport, UnwritablePathIsReported)
{
    openNumbered(1);
    writeFile(tmp("file"), "x");
    expectMsgBox("Could not create the file", vbOK);
    libraryMan::exportHTML(win(tmp("file")) + "\\list.htm", {"Artist"});
    EXPECT_TRUE(log().contains("Error in libraryMan.exportHTML()"));
}

}
