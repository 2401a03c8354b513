#include <QCoreApplication>
#include "library/libraryMan.h"
#include "mainwindow/frmPlayer.h"
#include "playlist/playlistMan.h"
#include "support/desktopHandler.h"
#include "support/feedServer.h"
#include "support/loopMeter.h"
#include "podcastTest.h"
#include "platform/events.h"
#include "platform/textfile.h"
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>

class RssList : public PodcastTest {
protected:
    static void pressKey(QWidget* w)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QCoreApplication::sendEvent(w, &press);
    }
    static void pressMouse(QWidget* w, Qt::MouseButton b)
    {
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), b, b, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), b, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
    }
    // Items "T1" ... "Tn" at http://h/fN.mp3.
    void makeItems(int n)
    {
        QStringList lines;
        for (int i = 1; i <= n; ++i)
            lines << itemLines("T" + QString::number(i), "http://h/f" + QString::number(i) + ".mp3");
        parse(lines);
        rssMan::setDirty(false);
    }
    QStringList titles() const
    {
        QStringList t;
        for (int i = 1; i <= rssMan::getFileCount(); ++i) {
            t << rssMan::fileAt(i)->title();
            EXPECT_EQ(rssMan::fileAt(i)->Num(), i);
        }
        return t;
    }
};

TEST_F(RssList, MovesNameTheQuestionAndStatusNumbers)
{
    makeItems(6);
    frmSettings::get()->chkConfirmMove->setChecked(true);
    expectMsgBox("Are you sure you want to move [T2] to # 5", dialogs::vbOK);
    rssMan::movefile(2, 5);
    EXPECT_EQ(titles(), QStringList({"T1", "T3", "T4", "T2", "T5", "T6"}));
    EXPECT_EQ(status(), "T2 moved to number 4");
    EXPECT_TRUE(rssMan::isDirty());

    expectMsgBox("Are you sure you want to move [T5] to # 2", dialogs::vbOK);
    rssMan::movefile(5, 2);
    EXPECT_EQ(titles(), QStringList({"T1", "T5", "T3", "T4", "T2", "T6"}));
    EXPECT_EQ(status(), "T5 moved to number 2");

    expectMsgBox("to # 7", dialogs::vbCancel);
    rssMan::movefile(1, 0); // a destination of 0 is the end
    EXPECT_EQ(titles()[0], "T1");

    // A checkmarked run moves as a group, after one question.
    frmSettings::get()->chkConfirmMove->setChecked(true);
    rssMan::checkFile(3, "t");
    rssMan::checkFile(4, "t");
    rssMan::checkFile(6, "t"); // not part of the run
    expectMsgBox("Are you sure you wish to move this group of 2 files?", dialogs::vbYes);
    rssMan::movefile(4, 1);
    EXPECT_EQ(titles(), QStringList({"T3", "T4", "T1", "T5", "T2", "T6"}));

    rssMan::movefile(9, 1);
    EXPECT_TRUE(debugLog().contains("Error in rssMan.movefile() : supplied file number (9) is out of range"));
}

// A checkmarked run of 1,000 files dragged to the top of 2,000 moves as one by one, after one
// question, its moves worked out at once: the loop does not turn after each file.
TEST_F(RssList, ALongCheckedRunMovesAtOnce)
{
    makeItems(2000);
    QStringList expected;
    for (int i = 1001; i <= 2000; ++i) {
        rssMan::checkFile(i, "t");
        expected << "T" + QString::number(i);
    }
    for (int i = 1; i <= 1000; ++i)
        expected << "T" + QString::number(i);
    frmSettings::get()->chkConfirmMove->setChecked(true);
    expectMsgBox("Are you sure you wish to move this group of 1000 files?", dialogs::vbYes);
    SlowTurns turns(0);
    rssMan::movefile(2000, 1);
    EXPECT_LT(turns.turns(), 50);
    EXPECT_EQ(titles(), expected);
    EXPECT_EQ(status(), "T2000 moved to number 1000");
    EXPECT_TRUE(rssMan::isDirty());
}

TEST_F(RssList, RemovingAsksAndMarksTheListUnsaved)
{
    makeItems(4);
    expectMsgBox("Are you sure you want to remove this media from the feeds list?", dialogs::vbNo);
    rssMan::trashFiles(2);
    EXPECT_EQ(rssMan::getFileCount(), 4);
    EXPECT_TRUE(rssMan::isDirty());

    expectMsgBox("the deleted link will not be in the trash can", dialogs::vbYes);
    rssMan::trashFiles(2);
    EXPECT_EQ(titles(), QStringList({"T1", "T3", "T4"}));

    rssMan::checkFile(1, "t");
    rssMan::checkFile(3, "t");
    expectMsgBox("Are you sure you want to remove all checkmarked media from the feeds list?", dialogs::vbYes);
    rssMan::trashFiles(3);
    EXPECT_EQ(titles(), QStringList({"T3"}));
    rssMan::trashFiles(0);
    EXPECT_TRUE(debugLog().contains("Error in rssMan.trashFiles() : supplied fileNum (0) is out of range."));
}

TEST_F(RssList, FilterSortAndRedraw)
{
    makeItems(11);
    rssMan::fileAt(3)->fileSize(9000000);
    rssMan::fileAt(4)->fileSize(10000000);
    listman::switchMode(4);
    listman::layoutRowCheckboxes();

    expectMsgBox("No results found", dialogs::vbOK);
    rssMan::applyFilter("All", "nothing like it");
    EXPECT_TRUE(rssMan::viewOrder().isEmpty());

    // A typed term; a default-typed term; a text with a further colon keeps it.
    rssMan::applyFilter("Title", "url:f1;T1");
    EXPECT_EQ(rssMan::viewOrder(), QVector<int>({1, 10, 11}));
    EXPECT_EQ(status(), "Search complete, found 3 results.");
    rssMan::applyFilter("All", "url:http://h/f2.mp3");
    EXPECT_EQ(rssMan::viewOrder(), QVector<int>({2})); // the whole address, not "http" alone

    rssMan::clearFilter(false);
    EXPECT_EQ(status(), "Search filter cleared, showing all 11 files.");
    rssMan::sortByColumn("New?");
    EXPECT_EQ(rssMan::viewOrder().mid(0, 4), QVector<int>({1, 10, 11, 2}));
    rssMan::sortByColumn("File Size");
    const QVector<int> bySize = rssMan::viewOrder();
    EXPECT_LT(bySize.indexOf(4), bySize.indexOf(3)); // sizes compare as text
    frmMain::get()->txtFilter->clear();
    listman::refreshList();
    EXPECT_EQ(frmMain::get()->txtFilter->text(), "(Sorted)");

    // A removal leaves view entries past the end: the redraw skips them.
    frmMain::get()->sldTopItem->setValue(1);
    for (int i = 0; i < 5; ++i)
        rssMan::removeRssFile(rssMan::getFileCount());
    listman::refreshList();
    FlexGrid* g = frmMain::get()->grid;
    for (int r = 1; r < g->rows(); ++r)
        EXPECT_LE(g->textMatrix(r, 0).toInt(), 6);

    rssMan::clearFilter(true);
    rssMan::checkAll(true);
    rssMan::checkRange(1, 4);
    EXPECT_FALSE(rssMan::fileAt(2)->checked());
    EXPECT_FALSE(rssMan::fileAt(3)->checked());
    EXPECT_TRUE(rssMan::fileAt(4)->checked());
    EXPECT_EQ(rssMan::getCheckedFileList().left(6), "\"\" \"\" ");
}

TEST_F(RssList, DownloadsStayInTheirFolderAndHandTheSongOn)
{
    // The real downloader against a server of ours, which serves sixteen bytes.
    FeedServer server;
    ASSERT_TRUE(server.listening());
    server.reply = FeedServer::withLength(episodeOf("abcdef"), "audio/mpeg");
    QDir().mkpath(tmp("dl"));
    frmSettings::get()->txtRssDownloadPath->setText(win(tmp("dl"))); // no trailing backslash
    frmSettings::get()->txtRssTempPath->setText(win(tmp("dl")));
    frmSettings::get()->chkShowBat->setChecked(false);
    parse(itemLines("Good", server.address("/good.mp3")) + itemLines("Sneaky", "--output-document=" + tmp("x.mp3")));
    ASSERT_EQ(rssMan::getFileCount(), 2);
    rssMan::fileAt(1)->fileSize(999);

    const int onPlaylist = playlistMan::getSongCount();
    rssMan::sendFilesToAnotherMode(3, 1);
    clsRssFile* it = rssMan::fileAt(1);
    EXPECT_EQ(it->downloadedTo(), win(tmp("dl")) + "\\");
    EXPECT_EQ(it->downloadFile(), win(tmp("dl")) + "\\good.mp3");
    EXPECT_EQ(it->fileSize(), 16); // the measured length wins
    EXPECT_FALSE(it->isNew());
    EXPECT_EQ(status(), "Good added to playlist");
    EXPECT_FALSE(frmSettings::get()->chkShowBat->isChecked()); // given back
    ASSERT_EQ(playlistMan::getSongCount(), onPlaylist + 1);
    EXPECT_EQ(playlistMan::getSongReference(onPlaylist + 1)->title(), "Good");

    // The library takes the download as well; its file is there, so the copy is online.
    const int inLibrary = libraryMan::getSongCount();
    rssMan::sendFilesToAnotherMode(0, 1);
    ASSERT_EQ(libraryMan::getSongCount(), inLibrary + 1);
    EXPECT_EQ(libraryMan::songAt(inLibrary + 1)->title(), "Good");
    EXPECT_FALSE(libraryMan::songAt(inLibrary + 1)->offline());
    libraryMan::closeLibrary(false);
    libraryMan::setDirty(false);

    // An address that the downloader would read as an option is never handed to it.
    rssMan::sendFilesToAnotherMode(1, 2);
    EXPECT_EQ(status(), "x.mp3 download failed: not a web address.");
    EXPECT_TRUE(debugLog().contains("Failed to download RSS file"));
    EXPECT_FALSE(QFile::exists(tmp("x.mp3")));
    rssMan::checkFile(1, "t");
    EXPECT_EQ(rssMan::getCheckedFileList(), "\"" + win(tmp("dl")) + "\\good.mp3\"");
}

TEST_F(RssList, DetailsWindowEditsAndNewMark)
{
    makeItems(2);
    rssMan::showFileDetails(1);
    frmRSSFeedDetails* d = frmRSSFeedDetails::get();
    EXPECT_EQ(d->txtStat[0]->text(), "http://h/f1.mp3");
    EXPECT_EQ(d->txtStat[6]->text(), "(Not downloaded)");
    EXPECT_TRUE(d->chkNew->isChecked());
    EXPECT_EQ(d->lbc[5]->text(), "Save & Exit");

    // A key in a locked box counts as an edit; closing then asks.
    pressKey(d->txtStat[0]);
    EXPECT_TRUE(d->changes());
    EXPECT_EQ(d->lbc[5]->palette().color(QPalette::Window), QColor(0xFF8080));
    d->txtStat[3]->setText("Edited");
    expectMsgBox("Save changes?", dialogs::vbCancel);
    d->close();
    EXPECT_TRUE(d->isVisible());
    d->lbcClick(4); // Cancel: nothing stored
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(rssMan::fileAt(1)->author(), "Ann");

    rssMan::showFileDetails(1);
    d->txtStat[3]->setText("Edited");
    d->lbcClick(5); // Save && Exit
    EXPECT_EQ(rssMan::fileAt(1)->author(), "Edited");
    EXPECT_FALSE(rssMan::isDirty());

    // "Mark as New" acts at once, also with the right button, and stays after Cancel.
    rssMan::showFileDetails(2);
    pressMouse(d->chkNew, Qt::LeftButton);
    EXPECT_FALSE(rssMan::fileAt(2)->isNew());
    pressMouse(d->chkNew, Qt::RightButton);
    EXPECT_TRUE(rssMan::fileAt(2)->isNew());
    d->lbcClick(4);
    EXPECT_TRUE(rssMan::fileAt(2)->isNew());

    rssMan::removeRssFile(2);
    d->setFileNum(2);
    d->lbcClick(5);
    EXPECT_TRUE(debugLog().contains("Error in rssMan.updateFileFromDetailsForm() : supplied fileNum (2) is out of range."));
    d->lbcClick(3); // "(Not downloaded)" is no folder: nothing opens
    d->lbcClick(0);
    EXPECT_EQ(opened, QStringList({"http://h/f2.mp3"})); // the boxes still show the item opened last
}

TEST_F(RssList, PlayingCheckmarkedItemsAndContinuousPlayback)
{
    makeItems(3);
    rssMan::checkFile(1, "t");
    rssMan::checkFile(3, "t");
    rssMan::applyFilter("title", "T1"); // item 3 is hidden, still played
    rssMan::playCheckedFiles();
    QStringList playlist;
    ASSERT_TRUE(textfile::readLines(appPath() + "\\~tmpPlaylist.m3u", playlist));
    EXPECT_EQ(playlist, QStringList({"http://h/f1.mp3", "http://h/f3.mp3"}));
    ASSERT_TRUE(frmPlayer::exists());
    EXPECT_TRUE(frmPlayer::get()->isVisible());
    EXPECT_EQ(frmPlayer::get()->wmp->URL(), appPath() + "\\~tmpPlaylist.m3u");
    EXPECT_EQ(frmPlayer::get()->wmp->entries(), playlist);
    EXPECT_EQ(status(), "Playing 2 Files.");

    // Nothing checkmarked: the play button starts continuous playback at the selected row, then stops it.
    rssMan::clearFilter(true);
    rssMan::checkAll(false);
    listman::switchMode(4);
    listman::layoutRowCheckboxes();
    frmMain::get()->grid->setRow(2);
    rssMan::playCheckedFiles();
    EXPECT_FALSE(QFile::exists(home() + "/~tmpPlaylist.m3u"));
    EXPECT_TRUE(rssMan::continuousPlay());
    EXPECT_EQ(rssMan::getPlayingSongID(), rssMan::fileAt(2)->IDnum());
    EXPECT_EQ(listman::getPlayingSongID(), rssMan::fileAt(2)->IDnum());
    EXPECT_EQ(frmMain::get()->grid->cellBackColor(2, 1), QColor(0xFF, 0xFF, 0xC0));
    EXPECT_EQ(status(), "Now Playing --T2");
    EXPECT_TRUE(frmMain::get()->tmrPlayback->isActive());
    EXPECT_EQ(frmPlayer::get()->wmp->URL(), "http://h/f2.mp3");
    playerReachesEnd();
    EXPECT_EQ(frmPlayer::get()->wmp->URL(), "http://h/f3.mp3");
    playerReachesEnd(); // wraps round
    EXPECT_EQ(rssMan::getPlayingSongID(), rssMan::fileAt(1)->IDnum());
    EXPECT_EQ(frmPlayer::get()->wmp->URL(), "http://h/f1.mp3");
    rssMan::playCheckedFiles();
    EXPECT_FALSE(rssMan::continuousPlay());
    EXPECT_EQ(listman::getPlayingSongID(), "0");
    EXPECT_FALSE(frmPlayer::exists());
    EXPECT_FALSE(frmMain::get()->tmrPlayback->isActive());
}

TEST_F(RssList, HtmlExportOfTheListedItems)
{
    makeItems(2);
    const QString path = win(tmp("rss.html"));
    expectMsgBox("You have not selected any fields to print", dialogs::vbOK);
    rssMan::exportHTML(path, {"", "Title"});
    EXPECT_FALSE(QFile::exists(tmp("rss.html")));

    expectMsgBox("The file was created, would you like to view it now?", dialogs::vbYes);
    rssMan::exportHTML(path, {"Artist", "Title", "Folder", "", "Genre"});
    const QString html = QString::fromUtf8(readFile(tmp("rss.html")));
    EXPECT_TRUE(html.contains("   <tr><td align=center colspan=4><strong>RSS Feeds</strong></td></tr>\r\n"));
    EXPECT_TRUE(html.contains("<tr>\r\n <td align=center>2</td>\r\n\r\n <td align=\"left\">Ann</td>\r\n\r\n"
                              " <td align=\"left\">T2</td>\r\n\r\n <td align=\"left\"><a href=\"http://h/f2.mp3\" "
                              "target=\"_new\">http://h/f2.mp3</a></td>\r\n\r\n</tr>\r\n\r\n"));
    EXPECT_FALSE(html.contains("Genre"));
    EXPECT_TRUE(html.endsWith("</table>\r\n"));
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(RssList, PlayingCountsWhatWentToThePlaylist)
{
    parse(itemLines("A", "http://h/a.mp3") + itemLines("B", "ftp://h/b.mp3") + itemLines("C", "HTTPS://h/c.mp3") +
          itemLines("D", "file:///tmp/d.mp3") + itemLines("E", "http://h/e.mp3") + itemLines("F", "gopher://h/f.mp3"));
    ASSERT_EQ(rssMan::getFileCount(), 6);
    rssMan::checkAll(true);
    rssMan::playCheckedFiles();
    QStringList playlist;
    ASSERT_TRUE(textfile::readLines(appPath() + "\\~tmpPlaylist.m3u", playlist));
    EXPECT_EQ(playlist, QStringList({"http://h/a.mp3", "HTTPS://h/c.mp3", "http://h/e.mp3"}));
    EXPECT_EQ(status(), "Playing 3 Files.");

    // None of them can be played: nothing plays, and the status bar says so.
    frmPlayer::unload();
    rssMan::checkAll(false);
    for (const int n : {2, 4, 6})
        rssMan::checkFile(n, "t");
    rssMan::playCheckedFiles();
    EXPECT_FALSE(QFile::exists(home() + "/~tmpPlaylist.m3u"));
    EXPECT_FALSE(frmPlayer::exists() && frmPlayer::get()->isVisible());
    EXPECT_FALSE(rssMan::continuousPlay());
    EXPECT_EQ(status(), "None of the checkmarked files can be played.");
}

TEST_F(RssList, TheDesktopsPlayerIsHandedOnlyTheWebAddressesOfTheCheckmarkedItems)
{
    // The desktop's real opener, with a player of the test's own for the playlist's kind.
    shell::setOpener({});
    DesktopHandler desktop(tmp("desktop"));
    writeFile(tmp("kind.m3u"), "http://h/x.mp3\r\n");
    ASSERT_TRUE(desktop.registerFor(tmp("kind.m3u")));
    frmSettings::get()->opnSongPlayer[1]->setChecked(true);
    parse(itemLines("Web", "http://h/f1.mp3") + itemLines("Secure", "HTTPS://h/f2.mp3") +
          itemLines("Local", "file:///etc/hostname") + itemLines("Other", "gopher://127.0.0.1:8766/x") +
          itemLines("None", ""));
    ASSERT_GE(rssMan::getFileCount(), 2);
    rssMan::checkAll(true);
    rssMan::playCheckedFiles();
    EXPECT_EQ(desktop.arguments(), QStringList{home() + "/~tmpPlaylist.m3u"});
    EXPECT_EQ(desktop.playlistLines(), QStringList({"http://h/f1.mp3", "HTTPS://h/f2.mp3"}));
    EXPECT_FALSE(frmPlayer::exists() && frmPlayer::get()->isVisible());
}

TEST_F(RssList, TheCaptionNamesTheLastItemAskedWhateverOrderTheOpenersEndIn)
{
    // The desktop's real opener, with a player of the test's own for web addresses that takes
    // four seconds to come up for the first item. What the program hands the opener, and in
    // which order, is noted as it hands it over; the openers then run as the machine lets them.
    QStringList asked;
    shell::setOpener([&asked](const QString& target) {
        asked << target;
        return shell::openWithDesktop(target);
    });
    DesktopHandler desktop(tmp("desktop"));
    ASSERT_TRUE(desktop.registerForScheme("http"));
    frmSettings::get()->opnSongPlayer[1]->setChecked(true);
    makeItems(2);
    for (double second : {0.3, 4.0}) {
        SCOPED_TRACE(second);
        rssMan::fileAt(1)->isNew(true);
        rssMan::fileAt(2)->isNew(true);
        desktop.setDelay(4);
        QTimer::singleShot(1300, [&] {
            desktop.setDelay(second);
            rssMan::playFile(2);
        });
        rssMan::playFile(1);
        EXPECT_EQ(frmMain::get()->windowTitle().toStdString(), "Playing: T2");
        EXPECT_EQ(status().toStdString(), "Now Playing --T2");
        // Both went to the player: both are seen.
        EXPECT_FALSE(rssMan::fileAt(1)->isNew());
        EXPECT_FALSE(rssMan::fileAt(2)->isNew());
    }
    const QStringList expected{"http://h/f1.mp3", "http://h/f2.mp3", "http://h/f1.mp3", "http://h/f2.mp3"};
    EXPECT_EQ(asked.join(' ').toStdString(), expected.join(' ').toStdString());
    // Each reached the player, in whatever order the openers got to it.
    QStringList given = desktop.arguments(), sorted = expected;
    given.sort();
    sorted.sort();
    EXPECT_EQ(given.join(' ').toStdString(), sorted.join(' ').toStdString());
}

TEST_F(RssList, VisitSaysSoWhenNothingOnTheDesktopOpensTheAddress)
{
    // The desktop's real opener, with no program for web addresses or folders.
    shell::setOpener({});
    DesktopHandler desktop(tmp("desktop"));
    makeItems(1);
    rssMan::showFileDetails(1);
    frmRSSFeedDetails* d = frmRSSFeedDetails::get();
    expectMsgBox("The address http://h/f1.mp3 could not be opened: no web browser took it.", dialogs::vbOK);
    d->lbcClick(0);
    EXPECT_TRUE(debugLog().contains("Error in frmRSSFeedDetails.lbc_MouseUp() : no program took the address [http://h/f1.mp3]"))
        << debugLog().toStdString();
    // The download folder's Visit, for a folder that is there.
    QDir().mkpath(tmp("dl"));
    d->txtStat[6]->setText(win(tmp("dl")) + "\\");
    expectMsgBox("could not be opened: no file manager took it.", dialogs::vbOK);
    d->lbcClick(3);
    EXPECT_EQ(asked().size(), 2);
    EXPECT_TRUE(desktop.arguments().isEmpty());
}
