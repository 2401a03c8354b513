#include "mainWindowTest.h"
#include "platform/FlexGrid.h"
#include "platform/ui.h"

namespace {
class ListPopup : public MainWindowTest {};
}

TEST_F(ListPopup, ChecksSongsSharingTheRowsFolderArtistOrAlbum)
{
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    const char* recs[4][4] = {{"Nova", "Blue", "C:\\a", "1"},
                              {"Other", "Blue", "C:\\b", "2"},
                              {"NOVA ", "blue", "C:\\b", "3"},
                              {"Nova", "Red", "C:\\a", "4"}};
    for (const auto& r : recs)
        b += QByteArray("<song>\r\n IDnum:id") + r[3] + "\r\n artist:" + r[0] + "\r\n album:" + r[1] + "\r\n title:t" +
             r[3] + "\r\n path:" + r[2] + "\r\n longFilename:t.mp3\r\n</song>\r\n";
    writeFile(tmp("lib.vql"), b);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 4);

    f->grid->setCurrentCell(1, 4);
    frmListMenu::get()->buttonAction(2); // In This Album: Blue by Nova
    EXPECT_EQ(checkedSongs(), QVector<int>({1, 3}));
    EXPECT_FALSE(frmListMenu::exists());

    f->grid->setCurrentCell(4, 0);
    frmListMenu::get()->buttonAction(0); // In This Folder: C:\a (checkmarks are only added)
    EXPECT_EQ(checkedSongs(), QVector<int>({1, 3, 4}));

    // A press on the picture at the height of "By This Artist" runs it; between buttons, nothing.
    libraryMan::checkAll(false);
    f->grid->setCurrentCell(2, 0);
    frmListMenu* m = frmListMenu::get();
    m->image1MouseDown(580);
    EXPECT_TRUE(frmListMenu::exists());
    EXPECT_TRUE(checkedSongs().isEmpty());
    m->image1MouseDown(700);
    EXPECT_EQ(checkedSongs(), QVector<int>({2}));
}

TEST_F(ListPopup, OnlyTheLibraryListIsChecked)
{
    openNumbered(2);
    listman::switchMode(3);
    listman::checkSongsByField("artist", "Artist", QString());
    listman::switchMode(0);
    EXPECT_TRUE(checkedSongs().isEmpty());
}

// A tab inside a tag stays in its own cell: the columns after it keep their texts, the cell
// shows the tab as a blank, and the popup checks the songs by the tag as it is.
TEST_F(ListPopup, ATabInATagStaysInItsCellAndThePopupReadsItWhole)
{
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    const char* recs[3][4] = {{"Nova\tStar", "Blue\tNote", "C:\\a", "1"},
                              {"Nova\tStar", "Other", "C:\\b", "2"},
                              {"Nova Star", "Blue Note", "C:\\b", "3"}};
    for (const auto& r : recs)
        b += QByteArray("<song>\r\n IDnum:id") + r[3] + "\r\n artist:" + r[0] + "\r\n album:" + r[1] +
             "\r\n title:Side\tA" + r[3] + "\r\n genre:Jazz\r\n duration:3:00\r\n path:" + r[2] +
             "\r\n longFilename:t.mp3\r\n</song>\r\n";
    writeFile(tmp("lib.vql"), b);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    ASSERT_EQ(libraryMan::songAt(1)->artist(), "Nova\tStar");
    listman::switchMode(0);
    listman::refreshList();

    FlexGrid* g = f->grid;
    const QStringList row{"1", "Nova\tStar", "Blue\tNote", "Side\tA1", "Jazz", "3:00"};
    for (int c = 0; c < row.size(); ++c)
        EXPECT_EQ(g->textMatrix(1, c), row[c]) << c;
    EXPECT_EQ(g->textMatrix(1, 7), "t.mp3");
    EXPECT_EQ(g->textMatrix(1, 8), "C:\\a");
    EXPECT_EQ(g->shownText(1, 1), "Nova Star");
    EXPECT_EQ(g->shownText(1, 3), "Side A1");

    g->setCurrentCell(1, 3);
    frmListMenu::get()->buttonAction(1); // By This Artist: "Nova<tab>Star", not "Nova Star"
    EXPECT_EQ(checkedSongs(), QVector<int>({1, 2}));
    libraryMan::checkAll(false);
    g->setCurrentCell(1, 0);
    frmListMenu::get()->buttonAction(2); // In This Album
    EXPECT_EQ(checkedSongs(), QVector<int>({1}));
    libraryMan::checkAll(false);
    g->setCurrentCell(2, 0);
    frmListMenu::get()->buttonAction(0); // In This Folder
    EXPECT_EQ(checkedSongs(), QVector<int>({2, 3}));
}
