// The grid as the mouse and a file manager reach it: real mouse and drop events sent to its
// viewport, through the main window's own event filter.
#include "mainWindowTest.h"
#include "core/mainModule.h"
#include "core/frmLog.h"
#include "core/toolBox.h"
#include "library/trashMan.h"
#include "mainwindow/frmSongDetails.h"
#include "players/mp3man.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/ui.h"
#include "song/song.h"
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dialogs;

namespace {
class GridEvents : public MainWindowTest {
protected:
    void TearDown() override
    {
        // Names that are not text: Qt's own removal passes over them.
        ::nftw(tmp("m").toUtf8().constData(),
               [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
               FTW_DEPTH | FTW_PHYS);
        MainWindowTest::TearDown();
    }
    // A point of the grid in twips, as a point of its viewport in pixels.
    QPoint at(int x, int y) const { return f->grid->viewport()->mapFrom(f->grid, QPoint(ui::px(x), ui::px(y))); }
    // Grid coordinates of a point of the window.
    int gx(int windowX) const { return windowX - ui::left(f->grid); }
    int gy(int windowY) const { return windowY - ui::top(f->grid); }
    static int rowY(int row) { return row * 270 + 135; }

    void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint p)
    {
        QWidget* vp = f->grid->viewport();
        QMouseEvent e(type, QPointF(p), QPointF(vp->mapToGlobal(p)), button, held, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
    // A drop as a file manager sends it: the addresses in text/uri-list, one a line.
    void drop(const QByteArray& uriList)
    {
        QMimeData data;
        data.setData("text/uri-list", uriList);
        QWidget* vp = f->grid->viewport();
        const QPoint p = at(1000, rowY(1));
        QDragEnterEvent enter(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(p), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &dropped);
    }
    static void makeRaw(const QByteArray& path, const QByteArray& content)
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
        ::close(fd);
    }
    static bool rawThere(const QByteArray& path)
    {
        struct stat st {};
        return ::stat(path.constData(), &st) == 0;
    }
};
}

TEST_F(GridEvents, ADragOfASongOntoThePlaylistButtonAddsIt)
{
    openNumbered(5);
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at(1000, rowY(2)));
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, at(1000, rowY(2) + 100)); // not yet a drag
    EXPECT_FALSE(f->draggingFiles);
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, at(1000, rowY(2) + 400));
    EXPECT_TRUE(f->draggingFiles);
    PictureBox* playlist = f->picMode[3];
    const QPoint over = at(gx(ui::left(playlist) + ui::width(playlist) / 2), gy(ui::top(playlist) + ui::height(playlist) / 2));
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, over);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, over);
    EXPECT_FALSE(f->draggingFiles);
    ASSERT_EQ(playlistMan::getSongCount(), 1);
    EXPECT_EQ(playlistMan::getSongID(1), "id2");
    EXPECT_EQ(libraryMan::getSongCount(), 5);
}

// A drag begun on a column heading carries no song, in any list: dropped on the trash or into
// the rows it does nothing, though a row was pressed before; nor does a drag whose list was
// switched under it.
TEST_F(GridEvents, ADragFromAHeadingOrOfAListSwitchedAwayDropsNothing)
{
    openNumbered(5);
    for (int n = 1; n <= 5; ++n) {
        playlistMan::addSong(*libraryMan::songAt(n), QString(), true);
        const QString name = QString("p%1.mp3").arg(n);
        writeFile(playerDir() + "/" + name, QByteArray(1000 + n, 'x'));
        song s;
        s.init(1, 1000 + n, name, name, win(playerDir()), false, "PLAYER", QString());
        mp3man::addSong(s, "f", true);
    }
    ASSERT_EQ(mp3man::getSongCount(), 5);
    const auto count = [](int mode) {
        return mode == 0 ? libraryMan::getSongCount() : mode == 1 ? mp3man::getSongCount() : playlistMan::getSongCount();
    };
    const auto second = [](int mode) {
        return mode == 0 ? libraryMan::songAt(2)->title()
               : mode == 1 ? mp3man::getSongReference(2)->longFilename()
                           : playlistMan::getSongReference(2)->title();
    };
    QWidget* vp = f->grid->viewport();
    const QPoint trash = vp->mapFrom(f, f->picTrash->mapTo(f, f->picTrash->rect().center()));
    for (int mode : {0, 1, 3}) {
        SCOPED_TRACE(mode);
        listman::switchMode(mode);
        libraryMan::setDirty(false);
        playlistMan::setDirty(false);
        const QString before = second(mode);
        // Row 2 pressed and let go: no drag.
        QTest::mouseClick(vp, Qt::LeftButton, {}, at(1000, rowY(2)));
        for (const QPoint& target : {trash, at(1000, rowY(4))}) {
            QTest::mousePress(vp, Qt::LeftButton, {}, at(3000, 135)); // the heading of a column
            QTest::mouseMove(vp, at(3000, 600));
            QTest::mouseMove(vp, target);
            EXPECT_TRUE(f->draggingFiles);
            QTest::mouseRelease(vp, Qt::LeftButton, {}, target);
            EXPECT_FALSE(f->draggingFiles);
            EXPECT_EQ(count(mode), 5);
            EXPECT_EQ(second(mode), before);
        }
        EXPECT_FALSE(libraryMan::isDirty());
        EXPECT_FALSE(playlistMan::isDirty());
    }
    EXPECT_TRUE(asked().isEmpty()) << asked().join(" / ").toStdString();

    // A song of the library dragged, the list switched to the playlist meanwhile (Shift+F4),
    // then dropped on the trash: nothing of the playlist goes.
    listman::switchMode(0);
    QTest::mousePress(vp, Qt::LeftButton, {}, at(1000, rowY(2)));
    QTest::mouseMove(vp, at(1000, rowY(2) + 400));
    EXPECT_TRUE(f->draggingFiles);
    listman::switchMode(3);
    QTest::mouseMove(vp, trash);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, trash);
    EXPECT_EQ(playlistMan::getSongCount(), 5);
    EXPECT_EQ(libraryMan::getSongCount(), 5);

    // A song dragged from its row still goes.
    QTest::mousePress(vp, Qt::LeftButton, {}, at(1000, rowY(2)));
    QTest::mouseMove(vp, at(1000, rowY(2) + 400));
    QTest::mouseMove(vp, trash);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, trash);
    EXPECT_EQ(playlistMan::getSongCount(), 4);

    while (mp3man::getSongCount() > 0)
        mp3man::removeSongFromList(mp3man::getSongCount());
    mp3man::setUnsyncedChanges(false);
}

// The files of a drop are added each in turn while the window answers: a sort of the list
// meanwhile (which fills the program's sorter anew) leaves none of them out.
TEST_F(GridEvents, EveryDroppedFileIsAddedThoughTheListIsSortedMeanwhile)
{
    toolBox::saveFileType(1, "mp3");
    toolBox::reloadFileTypes();
    openNumbered(1);
    QDir().mkpath(tmp("m"));
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        writeFile(tmp(QString("m/") + name), QByteArray(3000, 'x'));
    const QByteArray address = "file://" + QUrl::toPercentEncoding(tmp("m"), "/");
    int sorts = 0;
    QTimer sorter;
    QObject::connect(&sorter, &QTimer::timeout, [&] {
        ++sorts;
        listman::sortByColumn("Title");
    });
    sorter.start(0);
    drop(address + "/c.mp3\r\n" + address + "/a.mp3\r\n" + address + "/b.mp3\r\n");
    sorter.stop();
    EXPECT_GE(sorts, 1);
    ASSERT_EQ(libraryMan::getSongCount(), 4);
    QStringList names;
    for (int n = 2; n <= 4; ++n)
        names << libraryMan::songAt(n)->longFilename();
    EXPECT_EQ(names, QStringList({"a.mp3", "b.mp3", "c.mp3"}));
}

TEST_F(GridEvents, TheMiddleButtonScrollsByTheDistanceMoved)
{
    openNumbered(40);
    const QSignalBlocker ticks(f->tmrMouseScroll); // the test gives the ticks itself
    f->sldTopItem->setValue(1);
    mouse(QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, at(1000, 1000));
    EXPECT_TRUE(f->mouseScrolling());
    EXPECT_TRUE(f->picMouseScrollHome->isVisibleTo(f));
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::MiddleButton, at(1000, 3500));
    f->tmrMouseScroll_Timer();
    EXPECT_EQ(f->sldTopItem->value(), 3);
    mouse(QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::NoButton, at(1000, 3500));
    EXPECT_FALSE(f->mouseScrolling());
    EXPECT_FALSE(f->picMouseScrollHome->isVisibleTo(f));
}

TEST_F(GridEvents, AFileManagersDropAddsTheFilesItNamesByTheirBytes)
{
    toolBox::saveFileType(1, "mp3");
    toolBox::reloadFileTypes();
    openNumbered(1);
    QDir().mkpath(tmp("m"));
    const QByteArray m = tmp("m").toUtf8();
    makeRaw(m + "/a\xe9.mp3", QByteArray(3000, 'x'));
    makeRaw(m + "/a\xef\xbf\xbd.mp3", QByteArray(2000, 'y')); // a copy whose name a tool decoded
    makeRaw(m + "/two words.mp3", QByteArray(1000, 'z'));
    const QByteArray address = "file://" + QUrl::toPercentEncoding(QString::fromUtf8(m), "/");

    drop(address + "/a%E9.mp3\r\n" + address + "/two%20words.mp3\r\n");
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    const songPtr dropped = libraryMan::songAt(2);
    EXPECT_EQ(dropped->longFilename(), "a" + QString(QChar(0xF0E9)) + ".mp3");
    EXPECT_EQ(dropped->fileSize(), 3000);
    EXPECT_EQ(drives::toShown(dropped->longFilename()), "a\\xE9.mp3");
    // Song Details shows the name as the grid does; the title guessed from it keeps that form.
    frmSongDetails::showSong(*dropped);
    frmSongDetails* details = frmSongDetails::get();
    EXPECT_EQ(details->txtSongDetails[1]->text(), "a\\xE9.mp3");
    EXPECT_EQ(details->txtSongDetails[3]->text(), win(tmp("m")));
    details->pbGuess_MouseUp(0, 1);
    EXPECT_EQ(details->txtSongDetails[0]->text(), "A\\xE9");
    frmSongDetails::unload(false);
    EXPECT_EQ(libraryMan::songAt(3)->longFilename(), "two words.mp3");

    // Saved and opened again: the same file.
    libraryMan::saveLibrary();
    libraryMan::closeLibrary(false);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    EXPECT_EQ(fs::length(libraryMan::songAt(2)->folder() + "\\" + libraryMan::songAt(2)->longFilename()), 3000);

    // Trashed with its file and the trash emptied: that file goes, the look-alike stays.
    frmSettings::get()->chkConfirmDelete->setChecked(false);
    expectMsgBox("Delete audio file as well?", vbYes);
    libraryMan::trashSong(2);
    trashMan::emptyTrash();
    EXPECT_FALSE(rawThere(m + "/a\xe9.mp3"));
    EXPECT_TRUE(rawThere(m + "/a\xef\xbf\xbd.mp3"));

    // A file that is not there is refused where the user sees it, by name; nothing is added.
    drop(address + "/gone%E9.mp3\r\n");
    EXPECT_EQ(libraryMan::getSongCount(), 2);
    EXPECT_EQ(f->lbStatus->text(), "Cannot add " + tmp("m") + "/gone\\xE9.mp3: no such file")
        << f->lbStatus->text().toStdString();
}

// A title (or a tag) is text: one holding a character of the range in which names keep their
// bytes that are not text (U+F0E9) shows as itself wherever the user reads it; only a name shows
// such a byte as "\xE9". Two real files: "x<U+F0E9>.mp3" (its title guessed from the name holds
// the character) and "a<byte E9>.mp3" (its artist tag holds it), each read where the user sees
// it: the grid, the status line and its log window, a box, the details window, the debug log.
TEST_F(GridEvents, ATitleShowsAsItselfAndOnlyANamesBytesShowAsCodes)
{
    toolBox::saveFileType(1, "mp3");
    toolBox::reloadFileTypes();
    openNumbered(1);
    frmSettings::get()->chkNoDissolve->setChecked(true);
    QDir().mkpath(tmp("m"));
    const QByteArray m = tmp("m").toUtf8();
    makeRaw(m + "/x\xef\x83\xa9.mp3", QByteArray(3000, 'x'));
    makeRaw(m + "/a\xe9.mp3", QByteArray(2000, 'y'));
    const QByteArray address = "file://" + QUrl::toPercentEncoding(QString::fromUtf8(m), "/");
    drop(address + "/x%EF%83%A9.mp3\r\n" + address + "/a%E9.mp3\r\n");
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    const QString pua(QChar(0xF0E9));
    // The rows the two songs took.
    const int nx = drives::toShown(libraryMan::songAt(2)->longFilename()) == "x" + pua + ".mp3" ? 2 : 3, nb = 5 - nx;
    const songPtr named = libraryMan::songAt(nx), byte = libraryMan::songAt(nb);
    ASSERT_EQ(drives::toShown(named->longFilename()), "x" + pua + ".mp3");
    ASSERT_EQ(drives::toShown(byte->longFilename()), "a\\xE9.mp3");
    byte->artist("Caf" + pua);
    const QString folder = win(tmp("m"));

    // The grid, its rows as the library lists them.
    listman::switchMode(0);
    listman::refreshList();
    FlexGrid* grid = f->grid;
    ASSERT_EQ(grid->textMatrix(2, 0), "2");
    ASSERT_EQ(grid->textMatrix(3, 0), "3");
    struct Seen {
        const char* where;
        QString shown, expected;
    };
    std::vector<Seen> seen = {
        {"grid: a title guessed from a name holding the character", grid->shownText(nx, 3), "X" + pua},
        {"grid: that name", grid->shownText(nx, 7), "x" + pua + ".mp3"},
        {"grid: the folder", grid->shownText(nx, 8), folder},
        {"grid: an artist tag holding the character", grid->shownText(nb, 1), "Caf" + pua},
        {"grid: a title guessed from a name holding byte E9", grid->shownText(nb, 3), "A\\xE9"},
        {"grid: that name", grid->shownText(nb, 7), "a\\xE9.mp3"},
    };

    // A question (the responder fails the test on a box that reads otherwise) and the status
    // line, with its log window, naming the song by its title.
    frmSettings::get()->chkConfirmMove->setChecked(true);
    expectMsgBox("Are you sure you want to move [X" + pua + "] to # 1", vbOK);
    libraryMan::moveSong(nx, 1);
    seen.push_back({"the status line naming the title", f->lbStatus->text(), "X" + pua + " moved to number 1"});

    // The status line, its log window and the debug log naming a file by its path.
    const QString library = folder + "\\lib" + QChar(0xF0E9) + ".vql"; // a name holding byte E9
    expectSaveFile("Save Library As", library);
    libraryMan::saveLibraryAs();
    seen.push_back({"the status line naming a file", f->lbStatus->text(), "Saved " + folder + "\\lib\\xE9.vql"});
    // The log window and the debug log hold the lines as they were shown: the last line that
    // holds the text looked for is compared, "(not found)" when there is none.
    const auto lineWith = [](const QString& text, const QString& wanted) {
        const QStringList lines = text.split(QRegularExpression("[\r\n]+"));
        for (auto line = lines.crbegin(); line != lines.crend(); ++line)
            if (line->contains(wanted))
                return *line;
        return QString("(not found)");
    };
    const QString logWindow = frmLog::get()->text();
    seen.push_back({"the status log naming the title", lineWith(logWindow, " moved to number 1"),
                    "X" + pua + " moved to number 1"});
    seen.push_back({"the status log naming the file", lineWith(logWindow, "Saved "),
                    "Saved " + folder + "\\lib\\xE9.vql"});
    ::unlink((m + "/a\xe9.mp3").constData());
    clearLog();
    libraryMan::checkMissingSongs();
    const QString missing = lineWith(debugLog(), "Song File [" + folder);
    seen.push_back({"the debug log naming a file", missing.mid(missing.indexOf("Song File [")),
                    "Song File [" + folder + "\\a\\xE9.mp3] does not exist"});

    // The details window.
    frmSongDetails::showSong(*named);
    frmSongDetails* details = frmSongDetails::get();
    seen.push_back({"details: the title", details->txtSongDetails[0]->text(), "X" + pua});
    seen.push_back({"details: the name", details->txtSongDetails[1]->text(), "x" + pua + ".mp3"});
    frmSongDetails::showSong(*byte);
    seen.push_back({"details: the artist", details->txtSongDetails[5]->text(), "Caf" + pua});
    seen.push_back({"details: the name", details->txtSongDetails[1]->text(), "a\\xE9.mp3"});
    frmSongDetails::unload(false);

    for (const Seen& s : seen)
        EXPECT_EQ(s.shown.toStdString(), s.expected.toStdString()) << s.where;
}

