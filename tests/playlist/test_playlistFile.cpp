#include "playlistTest.h"
#include "support/fullDisk.h"
#include "platform/textfile.h"
#include "platform/FlexGrid.h"
#include "mainwindow/frmPlayer.h"
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QUrl>

using namespace dialogs;

namespace {

class FileTest : public PlaylistTest {
protected:
    QStringList lines(const QString& hostPath) const
    {
        return QString::fromUtf8(readFile(hostPath)).split("\r\n");
    }

    // Works the program's own save dialog as a user does: types the name into its name box and
    // accepts; answers each question box with its Yes or OK button (yes) or closes it, noting
    // its text.
    void workTheSaveDialog(QTimer& user, const QString& typed, bool yes, QStringList& questions) const
    {
        dialogs::setResponder({});
        QObject::connect(&user, &QTimer::timeout, [this, typed, yes, &questions] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || w->property("answered").toBool())
                    continue;
                if (auto* d = qobject_cast<QFileDialog*>(w)) {
                    d->setDirectory(tmp());
                    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
                    if (!name)
                        continue;
                    name->setText(typed);
                    if (d->selectedFiles() != QStringList{tmp(typed)})
                        continue;
                    w->setProperty("answered", true);
                    QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
                } else if (auto* m = qobject_cast<QMessageBox*>(w)) {
                    w->setProperty("answered", true);
                    questions << m->text();
                    if (!yes) {
                        QMetaObject::invokeMethod(m, "reject", Qt::QueuedConnection);
                        continue;
                    }
                    for (QAbstractButton* b : m->buttons()) {
                        const auto role = m->buttonRole(b);
                        if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole)
                            QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
                    }
                }
            }
        });
        user.start(20);
    }
};

TEST_F(FileTest, SaveWritesTheTaggedBlocksAndAsksForANameOnce)
{
    expectSaveFile("Save Playlist", win(tmp("empty.m3u")));
    playlistMan::savePlaylist();
    EXPECT_EQ(readFile(tmp("empty.m3u")), "#EXTM3U\r\n");

    song s = makeSong("Line\r\nBreak", "42", "C:\\Music", "a.mp3");
    s.artist("Ar");
    s.album("Al");
    s.genre("(17)Rock");
    s.rating(-20);
    s.volumeLabel("VOL");
    playlistMan::addSong(s, "f", true);
    playlistMan::getSongReference(1)->bookmarked(true);
    playlistMan::savePlaylist(); // the current file: no dialog
    EXPECT_EQ(lines(tmp("empty.m3u")),
              QStringList({"#EXTM3U", "#EXTINF:,Line  Break", "#VQ_IDNUM:42", "#VQ_ARTIST:Ar", "#VQ_ALBUM:Al",
                           "#VQ_TITLE:Line  Break", "#VQ_GENRE:Rock", "#VQ_RATING:-20", "#VQ_VOLUME:VOL",
                           "#VQ_BOOKMARK:True", "/Music/a.mp3", ""}));
    EXPECT_FALSE(playlistMan::isDirty());
    EXPECT_EQ(playlistMan::getPlaylistFile(), win(tmp("empty.m3u")));
}

TEST_F(FileTest, SavingOverAFileAsksOnceInTheRealDialogs)
{
    writeFile(tmp("old.m3u"), "old");
    addNumbered(1);
    // The program's own dialogs, worked as a user would: the file is chosen in the save dialog,
    // every question is answered with its first button.
    QStringList questions;
    QTimer user;
    workTheSaveDialog(user, "old.m3u", true, questions);
    playlistMan::savePlaylist();
    user.stop();
    EXPECT_EQ(questions, QStringList({"Overwrite existing file?"}));
    EXPECT_TRUE(lines(tmp("old.m3u")).contains("#VQ_IDNUM:id1"));
    EXPECT_EQ(playlistMan::getPlaylistFile(), win(tmp("old.m3u")));
}

TEST_F(FileTest, ANameTypedWithoutAnExtensionIsSavedAsAPlaylistThatOpensAgain)
{
    // The name made is the one asked about when its file is there already.
    addNumbered(1);
    writeFile(tmp("old.m3u"), "old");
    expectSaveFile("Save Playlist", win(tmp("old")));
    expectMsgBox("Overwrite existing file?", vbCancel);
    playlistMan::savePlaylist();
    EXPECT_EQ(readFile(tmp("old.m3u")), "old");
    EXPECT_FALSE(QFile::exists(tmp("old")));
    QFile::remove(tmp("old.m3u"));

    // The program's own save dialog, with the name typed as a user does, without an extension.
    QStringList questions;
    QTimer user;
    workTheSaveDialog(user, "Spellista åäö", false, questions);
    playlistMan::savePlaylist();
    user.stop();
    EXPECT_EQ(questions, QStringList());
    EXPECT_EQ(playlistMan::getPlaylistFile(), win(tmp("Spellista åäö.m3u")));
    EXPECT_FALSE(QFile::exists(tmp("Spellista åäö")));
    EXPECT_FALSE(playlistMan::isDirty());
    // The kind the open dialog shows first holds it, and it opens as the list it was.
    EXPECT_EQ(QDir(tmp()).entryList({"*.m3u"}, QDir::Files), QStringList({"Spellista åäö.m3u"}));
    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(tmp("Spellista åäö.m3u")));
    ASSERT_EQ(playlistMan::getSongCount(), 1);
    EXPECT_EQ(playlistMan::getSongReference(1)->IDnum(), "id1");
}

TEST_F(FileTest, SaveAsksBeforeOverwritingAndKeepsUnsavedOnFailure)
{
    writeFile(tmp("old.m3u"), "old");
    addNumbered(1);
    expectSaveFile("Save Playlist", win(tmp("old.m3u")));
    expectMsgBox("Overwrite existing file?", vbCancel);
    playlistMan::savePlaylist();
    EXPECT_EQ(readFile(tmp("old.m3u")), "old");
    EXPECT_EQ(status(), "Playlist not saved");
    EXPECT_TRUE(playlistMan::getPlaylistFile().isEmpty());

    expectSaveFile("Save Playlist", ""); // cancelled: nothing at all
    playlistMan::savePlaylist();
    EXPECT_TRUE(playlistMan::isDirty());

    // A file that cannot be written is not reported as saved.
    expectSaveFile("Save Playlist", "Q:\\nodrive\\x.m3u");
    expectMsgBox("Could not save the playlist to [Q:\\nodrive\\x.m3u]: no drive holds that path.", vbOK);
    playlistMan::savePlaylist();
    EXPECT_TRUE(playlistMan::isDirty());
    EXPECT_TRUE(log().contains("Unknown error in playlistMan.savePlaylist()"));
}

// A playlist saved on a full disk (a file size limit) is not saved: a box names the file and the
// reason, the old file stays byte for byte and the list unsaved; with room the save works.
TEST_F(FileTest, ASaveOnAFullDiskSaysWhyAndKeepsTheOldFile)
{
    addNumbered(40);
    expectSaveFile("Save Playlist", win(tmp("full.m3u")));
    playlistMan::savePlaylist();
    const QByteArray before = readFile(tmp("full.m3u"));
    ASSERT_GT(before.size(), 1024);
    playlistMan::getSongReference(1)->title("Changed");
    playlistMan::setDirty(true);
    expectMsgBox("Could not save the playlist to [" + win(tmp("full.m3u")) +
                     "]: it would be larger than files may be here.\r\nThe file on disk was left as it was; your "
                     "changes are not saved.",
                 vbOK);
    {
        FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.ok());
        playlistMan::savePlaylist();
    }
    EXPECT_EQ(readFile(tmp("full.m3u")), before);
    EXPECT_TRUE(playlistMan::isDirty());
    playlistMan::savePlaylist();
    EXPECT_FALSE(playlistMan::isDirty());
    EXPECT_TRUE(readFile(tmp("full.m3u")).contains("Changed"));
}

TEST_F(FileTest, LoadReadsTagsPathsAndTheLibrarysDetails)
{
    writeFile(tmp("m/here.mp3"), "abcd");
    writeFile(tmp("lib.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:900\r\n title:Library Title\r\n mood:calm\r\n"
                              " rating:50\r\n path:C:\\x\r\n longFilename:lib.mp3\r\n</song>\r\n");
    libraryMan::openLibrary(win(tmp("lib.vql")));
    const QString m = win(tmp("m"));
    const QByteArray file = "#EXTM3U\r\n"
                            "#EXTINF:123,Title, with comma\r\n"
                            "#vq_IDNUM:11\r\n#VQ_ARTIST:Some: Artist\r\n#VQ_RATING:x\r\n#VQ_BOOKMARK:true\r\n" +
                            m.toUtf8() + "\\here.mp3\r\n"
                                         "#EXTINF:no comma\r\n#VQ_RATING:10.5\r\n#VQ_GENRE:(0)\r\n#VQ_UNKNOWN:x\r\n" +
                            m.toUtf8() + "\\gone.mp3\r\n"
                                         "#VQ_IDNUM:900\r\n#VQ_TITLE:ignored\r\n#VQ_RATING:-20\r\n" +
                            m.toUtf8() + "\\lib.mp3\r\n"
                                         "bare.mp3\r\n"
                                         "\r\n"
                                         "#VQ_TITLE:after the last path\r\n";
    writeFile(tmp("m/list.m3u"), file);
    writeFile(tmp("m/bare.mp3"), "xy");
    expectOpenFile("Open Playlist", win(tmp("m/list.m3u")));
    playlistMan::openPlaylistAskForFilename();
    ASSERT_EQ(playlistMan::getSongCount(), 4);
    songPtr a = playlistMan::getSongReference(1);
    EXPECT_EQ(a->title(), "Title, with comma");
    EXPECT_EQ(a->IDnum(), "11");
    EXPECT_EQ(a->artist(), "Some: Artist");
    EXPECT_EQ(a->rating(), 0);
    EXPECT_TRUE(a->bookmarked());
    EXPECT_FALSE(a->offline());
    EXPECT_EQ(a->fileSize(), 4);

    songPtr b = playlistMan::getSongReference(2);
    EXPECT_EQ(b->title(), "#EXTINF:no comma");
    EXPECT_EQ(b->rating(), 10); // 10.5 to the even 10, not 11 (which gives 20)
    EXPECT_EQ(b->genre(), "Blues");
    EXPECT_TRUE(b->offline());
    EXPECT_EQ(b->fileSize(), 5000000);
    EXPECT_FALSE(b->bookmarked());
    EXPECT_NE(b->IDnum(), "");

    songPtr c = playlistMan::getSongReference(3); // a library ID: the library's details
    EXPECT_EQ(c->title(), "Library Title");
    EXPECT_EQ(c->mood(), "calm");
    EXPECT_EQ(c->rating(), 50);
    EXPECT_EQ(c->folder(), m);

    EXPECT_EQ(playlistMan::getSongReference(4)->folder(), m); // a bare name: the playlist's folder
    EXPECT_EQ(playlistMan::getPlaylistFile(), win(tmp("m/list.m3u")));
    EXPECT_FALSE(playlistMan::isDirty());

    // Appending the same file adds nothing; a bare path list is refused by name and size.
    expectMsgBox("Append new entries to existing ones?", vbYes);
    playlistMan::loadPlaylistContents(QString());
    EXPECT_EQ(playlistMan::getSongCount(), 4);
    EXPECT_FALSE(playlistMan::isDirty());
}

// A file that a player sync tagged with a library song's ID number (in its tag's comment) is
// that library song: its entry shows the library's details with the library's number. A number
// no library song has stays the entry's own, with the tag's details.
TEST_F(FileTest, AnEntryWhoseTagCarriesALibrarySongsIDShowsThatSong)
{
    writeFile(tmp("lib.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:901\r\n title:Library Title\r\n"
                              " artist:Library Artist\r\n mood:calm\r\n rating:70\r\n path:C:\\x\r\n"
                              " longFilename:synced.mp3\r\n</song>\r\n");
    libraryMan::openLibrary(win(tmp("lib.vql")));
    // An MP3 frame and a version 1 tag whose comment carries the number, as a sync writes it.
    const auto tagged = [](const QByteArray& title, const QByteArray& comment) {
        QByteArray frame(417, 0);
        frame[0] = char(0xFF), frame[1] = char(0xFB), frame[2] = char(0x90);
        QByteArray tag = "TAG" + QByteArray(125, 0);
        tag.replace(3, title.size(), title);
        tag.replace(33, 10, "Tag Artist");
        tag.replace(97, comment.size(), comment);
        return frame + frame + tag;
    };
    writeFile(tmp("p/synced.mp3"), tagged("Tag Title", "VLQNID:901"));
    writeFile(tmp("p/other.mp3"), tagged("Other Title", "VLQNID:902"));
    writeFile(tmp("p/list.m3u"), "#EXTM3U\r\nsynced.mp3\r\nother.mp3\r\n");
    playlistMan::loadPlaylistContents(win(tmp("p/list.m3u")));
    ASSERT_EQ(playlistMan::getSongCount(), 2);
    const struct {
        QString id, title, artist, mood;
        int rating;
    } shown[] = {
        {"901", "Library Title", "Library Artist", "calm", 70},
        {"902", "Other Title", "Tag Artist", "", 0},
    };
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const songPtr s = playlistMan::getSongReference(n);
        const auto& want = shown[n - 1];
        EXPECT_EQ(s->IDnum().toStdString(), want.id.toStdString());
        EXPECT_EQ(s->title().toStdString(), want.title.toStdString());
        EXPECT_EQ(s->artist().toStdString(), want.artist.toStdString());
        EXPECT_EQ(s->mood().toStdString(), want.mood.toStdString());
        EXPECT_EQ(s->rating(), want.rating);
        EXPECT_EQ(s->folder(), win(tmp("p"))); // the file the list names
        EXPECT_FALSE(s->offline());
    }
}

TEST_F(FileTest, RoundTripAndQuestionsBeforeReplacing)
{
    writeFile(tmp("m/a.mp3"), "a");
    song s = makeSong("A", "77", win(tmp("m")), "a.mp3");
    s.artist("Art");
    s.rating(30);
    playlistMan::addSong(s, "", true);
    expectSaveFile("Save Playlist", win(tmp("rt.m3u")));
    playlistMan::savePlaylist();
    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(tmp("rt.m3u")));
    ASSERT_EQ(playlistMan::getSongCount(), 1);
    songPtr back = playlistMan::getSongReference(1);
    EXPECT_EQ(back->IDnum(), "77");
    EXPECT_EQ(back->artist(), "Art");
    EXPECT_EQ(back->rating(), 30);

    // Cancel at either question leaves the list alone.
    playlistMan::setDirty(true);
    expectMsgBox("Append new entries to existing ones?", vbCancel);
    playlistMan::loadPlaylistContents(win(tmp("rt.m3u")));
    expectMsgBox("Append new entries to existing ones?", vbNo);
    expectMsgBox("Save current playlist before closing it?", vbCancel);
    playlistMan::loadPlaylistContents(win(tmp("rt.m3u")));
    EXPECT_EQ(playlistMan::getSongCount(), 1);
    EXPECT_TRUE(playlistMan::isDirty());

    // A file that cannot be read changes nothing and asks nothing: not the list, not its file,
    // not its saved state; the log and the status bar say why.
    const QString current = playlistMan::getPlaylistFile();
    for (const QString& unreadable : {win(tmp("missing.m3u")), win(tmp("m"))}) {
        playlistMan::loadPlaylistContents(unreadable);
        expectOpenFile("Open Playlist", unreadable);
        playlistMan::openPlaylistAskForFilename();
        ASSERT_EQ(playlistMan::getSongCount(), 1);
        EXPECT_EQ(playlistMan::getSongReference(1)->IDnum(), "77");
        EXPECT_EQ(playlistMan::getPlaylistFile(), current);
        EXPECT_TRUE(playlistMan::isDirty());
        EXPECT_TRUE(status().startsWith("Could not read the playlist file"));
    }
    EXPECT_TRUE(log().contains("Error in playlistMan.loadPlaylistContents() : 53 File not found"));
}

// A playlist written by an earlier version may give two of its songs one ID number: the later one
// is an entry of its own under a new number (the log says so), and so is a song listed twice under
// its number (the list's repeat). The file gives the same numbers at every load: the list is not
// changed by it. Saved, only the new numbers differ.
TEST_F(FileTest, EntriesSharingAnIDNumberAreToldApartAlikeAtEveryLoad)
{
    for (const char* name : {"a", "b", "c"})
        writeFile(tmp(QString("m/%1.mp3").arg(name)), name);
    const auto block = [](const QString& id, const QString& title, const QString& line) {
        return "#EXTINF:," + title + "\r\n#VQ_IDNUM:" + id + "\r\n#VQ_ARTIST:Ar\r\n#VQ_ALBUM:Al\r\n#VQ_TITLE:" + title +
               "\r\n#VQ_GENRE:\r\n#VQ_RATING:0\r\n#VQ_VOLUME:\r\n#VQ_BOOKMARK:False\r\n" + line + "\r\n";
    };
    const QString stream = "http://127.0.0.1:9/radio";
    const QString original = "#EXTM3U\r\n" + block("712345", "A", tmp("m/a.mp3")) + block("754321", "B", tmp("m/b.mp3")) +
                             block("712345", "C", tmp("m/c.mp3")) + block("712345", "A2", tmp("m/a.mp3")) +
                             block("754321", "Radio", stream);
    writeFile(tmp("shared.m3u"), original.toUtf8());
    playlistMan::loadPlaylistContents(win(tmp("shared.m3u")));

    const QStringList all{"A", "B", "C", "A2", "Radio"};
    ASSERT_EQ(titles(), all);
    EXPECT_FALSE(playlistMan::isDirty());
    const QString c = playlistMan::getSongReference(3)->IDnum(), a2 = playlistMan::getSongReference(4)->IDnum(),
                  radio = playlistMan::getSongReference(5)->IDnum();
    EXPECT_EQ(playlistMan::getSongReference(1)->IDnum(), "712345");
    EXPECT_EQ(playlistMan::getSongReference(2)->IDnum(), "754321");
    EXPECT_EQ(QSet<QString>({"712345", "754321", c, a2, radio}).size(), 5);
    EXPECT_TRUE(log().contains("playlistMan.loadPlaylistContents() : the entry of line 31 [c.mp3] had the ID number "
                               "712345 of an entry listed before it, it now has the ID number " + c));
    EXPECT_TRUE(log().contains("the entry of line 41 [a.mp3] had the ID number 712345 of an entry listed before it, it "
                               "now has the ID number " + a2));
    EXPECT_TRUE(log().contains("the entry of line 51 [radio] had the ID number 754321 of an entry listed before it, it "
                               "now has the ID number " + radio));
    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(tmp("shared.m3u")));
    ASSERT_EQ(titles(), all);
    EXPECT_EQ(playlistMan::getSongReference(3)->IDnum(), c);
    EXPECT_EQ(playlistMan::getSongReference(4)->IDnum(), a2);
    EXPECT_EQ(playlistMan::getSongReference(5)->IDnum(), radio);

    playlistMan::savePlaylist();
    QString expected = original;
    const auto renumber = [&expected](const QString& title, const QString& id) {
        const qsizetype at = expected.indexOf("#EXTINF:," + title + "\r\n#VQ_IDNUM:");
        expected.replace(at + 21 + title.size(), 6, id);
    };
    renumber("C", c);
    renumber("A2", a2);
    renumber("Radio", radio);
    EXPECT_EQ(readFile(tmp("shared.m3u")).toStdString(), expected.toStdString());
    EXPECT_FALSE(playlistMan::isDirty());

    // Opened again, the file holds each number once: the same entries, saved as they were.
    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(tmp("shared.m3u")));
    EXPECT_EQ(titles(), all);
    EXPECT_EQ(playlistMan::getSongReference(3)->IDnum(), c);
    EXPECT_FALSE(playlistMan::isDirty());
    playlistMan::savePlaylist();
    EXPECT_EQ(readFile(tmp("shared.m3u")).toStdString(), expected.toStdString());
}

// A library and a playlist written by an earlier version may both give two songs one ID number.
// Each entry is the library song of its own file, whatever the order of the entries; and the
// library opened again gives that song the number it had, which the entry holds.
TEST_F(FileTest, AnEntryIsTheLibrarySongOfItsOwnFileWhateverTheOrder)
{
    writeFile(tmp("m/a.mp3"), "a");
    writeFile(tmp("m/b.mp3"), "bb");
    const auto record = [this](const QString& name, const QString& title, int rating) {
        return "<song>\r\n IDnum:712345\r\n longFilename:" + name + "\r\n path:" + win(tmp("m")) +
               "\r\n title:" + title + "\r\n rating:" + QString::number(rating) + "\r\n</song>\r\n";
    };
    writeFile(tmp("lib.vql"),
              ("<ver>3.7.3</ver>\r\n" + record("a.mp3", "Song A", 50) + record("b.mp3", "Song B", -20)).toUtf8());
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    const QString b = libraryMan::songAt(2)->IDnum();
    ASSERT_NE(b, "712345");
    const auto block = [this](const QString& name) {
        return "#EXTINF:,Old\r\n#VQ_IDNUM:712345\r\n#VQ_TITLE:Old\r\n#VQ_RATING:0\r\n" + tmp("m/" + name) + "\r\n";
    };
    for (const bool bFirst : {true, false}) {
        SCOPED_TRACE(bFirst ? "b.mp3 first" : "a.mp3 first");
        playlistMan::reset();
        const QString entries = bFirst ? block("b.mp3") + block("a.mp3") : block("a.mp3") + block("b.mp3");
        writeFile(tmp("old.m3u"), ("#EXTM3U\r\n" + entries).toUtf8());
        playlistMan::loadPlaylistContents(win(tmp("old.m3u")));
        ASSERT_EQ(playlistMan::getSongCount(), 2);
        const songPtr entryB = playlistMan::getSongReference(bFirst ? 1 : 2);
        const songPtr entryA = playlistMan::getSongReference(bFirst ? 2 : 1);
        EXPECT_EQ(entryB->longFilename(), "b.mp3");
        EXPECT_EQ(entryB->IDnum(), b);
        EXPECT_EQ(entryB->title(), "Song B");
        EXPECT_EQ(entryB->rating(), -20);
        EXPECT_EQ(entryA->IDnum(), "712345");
        EXPECT_EQ(entryA->title(), "Song A");
        EXPECT_EQ(entryA->rating(), 50);
    }
    // The playlist holds song B's number: opened again, the library gives song B that number.
    libraryMan::closeLibrary(false);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    EXPECT_EQ(libraryMan::songAt(2)->IDnum(), b);
    EXPECT_EQ(libraryMan::songAt(1)->IDnum(), "712345");
}

// A playlist of an earlier version opened before its library (a recovered playlist at start): its
// entries of songs that shared a number, and one under a number no song holds, are the library
// songs of their own files once the library is opened. Loaded with the library open, the same.
TEST_F(FileTest, AListOpenedBeforeItsLibraryIsLinkedByItsOwnFilesWhenTheLibraryOpens)
{
    for (const char* name : {"a", "b", "c"})
        writeFile(tmp(QString("m/%1.mp3").arg(name)), name);
    const auto record = [this](const QString& id, const QString& name) {
        return "<song>\r\n IDnum:" + id + "\r\n longFilename:" + name + "\r\n path:" + win(tmp("m")) +
               "\r\n title:Song " + name.left(1).toUpper() + "\r\n</song>\r\n";
    };
    writeFile(tmp("lib.vql"), ("<ver>3.7.3</ver>\r\n" + record("712345", "a.mp3") + record("712345", "b.mp3") +
                               record("733333", "c.mp3"))
                                  .toUtf8());
    const auto block = [this](const QString& id, const QString& name) {
        const QString title = "PL " + name.left(1).toUpper();
        return "#EXTINF:," + title + "\r\n#VQ_IDNUM:" + id + "\r\n#VQ_TITLE:" + title + "\r\n" + tmp("m/" + name) + "\r\n";
    };
    writeFile(tmp("old.m3u"),
              ("#EXTM3U\r\n" + block("712345", "b.mp3") + block("712345", "a.mp3") + block("799999", "c.mp3")).toUtf8());
    const auto expectLinked = [] {
        ASSERT_EQ(playlistMan::getSongCount(), 3);
        for (int n = 1; n <= 3; ++n) {
            const songPtr entry = playlistMan::getSongReference(n);
            SCOPED_TRACE(entry->longFilename().toStdString());
            ASSERT_TRUE(libraryMan::songIDExists(entry->IDnum()));
            const songPtr lib = libraryMan::getSongReference(entry->IDnum());
            EXPECT_EQ(lib->longFilename(), entry->longFilename());
            EXPECT_EQ(entry->title(), lib->title());
        }
    };
    playlistMan::loadPlaylistContents(win(tmp("old.m3u")));
    ASSERT_EQ(titles(), QStringList({"PL B", "PL A", "PL C"}));
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    expectLinked();
    EXPECT_EQ(titles(), QStringList({"Song B", "Song A", "Song C"}));

    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(tmp("old.m3u")));
    expectLinked();
}

TEST_F(FileTest, PlaylistsOfOtherProgramsOnThisMachineOpenAndSaveTheirPathsAsWritten)
{
    // A playlist as other players here write it: host paths, a file URL and paths relative to
    // its own folder, lines ended by LF alone.
    const QStringList files{"music/a b.mp3", "music/c d.mp3", "lists/sub/rel.mp3", "music/x/up.mp3",
                            "lists/here.mp3", "lists/win dir/back.mp3"};
    for (int i = 0; i < files.size(); ++i)
        writeFile(tmp(files[i]), QByteArray(i + 1, 'x'));
    const QStringList pathLines{tmp("music/a b.mp3"), QUrl::fromLocalFile(tmp("music/c d.mp3")).toEncoded(),
                                "sub/rel.mp3", "../music/x/up.mp3", "here.mp3", "win dir\\back.mp3"};
    writeFile(tmp("lists/mix.m3u"), "#EXTM3U\n#EXTINF:201,Someone - A B\n" + pathLines.join("\n").toUtf8() + "\n");
    expectOpenFile("Open Playlist", win(tmp("lists/mix.m3u")));
    playlistMan::openPlaylistAskForFilename();
    const auto expectFound = [&](int from) {
        ASSERT_EQ(playlistMan::getSongCount(), from + files.size());
        for (int i = 0; i < files.size(); ++i) {
            songPtr s = playlistMan::getSongReference(from + i + 1);
            SCOPED_TRACE(files[i].toStdString());
            EXPECT_FALSE(s->offline());
            EXPECT_EQ(s->fullFilenameWithPath(true), win(tmp(files[i])));
            EXPECT_EQ(s->fileSize(), i + 1);
        }
    };
    expectFound(0);
    EXPECT_EQ(playlistMan::getSongReference(1)->title(), "Someone - A B");

    // Saved, each path is as the other player wrote it (a relative path stays relative), the
    // lines end as they did, and the file reads back to the same files.
    playlistMan::savePlaylist();
    const QByteArray mix = readFile(tmp("lists/mix.m3u"));
    EXPECT_FALSE(mix.contains('\r'));
    QStringList saved;
    for (const QString& line : QString::fromUtf8(mix).split('\n'))
        if (!line.startsWith('#') && !line.isEmpty())
            saved << line;
    EXPECT_EQ(saved, pathLines);
    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(tmp("lists/mix.m3u")));
    expectFound(0);

    // Appended to a list of another folder and saved there, a relative path would name another
    // file: there the entries go as host paths, which read back to the same files.
    writeFile(tmp("other/own.m3u"), "#EXTM3U\n" + tmp("lists/here.mp3").toUtf8() + "\n");
    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(tmp("other/own.m3u")));
    expectMsgBox("Append new entries to existing ones?", vbYes);
    playlistMan::loadPlaylistContents(win(tmp("lists/mix.m3u")));
    ASSERT_EQ(playlistMan::getSongCount(), files.size()); // here.mp3 was listed already
    playlistMan::savePlaylist();
    const QStringList saved2 = QString::fromUtf8(readFile(tmp("other/own.m3u"))).split('\n');
    for (int i : {2, 4, 5}) // relative to lists/
        EXPECT_TRUE(saved2.contains(tmp(files[i]))) << files[i].toStdString();
    EXPECT_TRUE(saved2.contains("../music/x/up.mp3")); // the same file from other/ as from lists/
    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(tmp("other/own.m3u")));
    EXPECT_EQ(playlistMan::getSongCount(), files.size());
    for (int n = 1; n <= playlistMan::getSongCount(); ++n)
        EXPECT_FALSE(playlistMan::getSongReference(n)->offline()) << n;
}

TEST_F(FileTest, ADamagedTagLineIsReadAsAbsentTheRestLoadsAndTheStatusCountsIt)
{
    // The list open before: its file stays as it was.
    const QByteArray kept = "#EXTM3U\r\nC:\\x\\kept.mp3\r\n";
    writeFile(tmp("keep.m3u"), kept);
    const QString one = "1 line of the playlist file could not be read: it was passed over and is kept as it is.";
    struct Case {
        QStringList damaged; // lines in the second song's block, after its rating
        QString status;
        QString logged;
    };
    const QList<Case> cases{
        {{"#VQ_RATING:" + QString(20, '7')}, one, "6 Overflow"},
        {{"#VQ_BROKEN"}, one, "5 Invalid procedure call or argument"},
        {{"#VQ_RATING:40000", "#VQ_"},
         "2 lines of the playlist file could not be read: they were passed over and are kept as they are.",
         "6 Overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damaged.join(" ").toStdString());
        playlistMan::reset();
        playlistMan::loadPlaylistContents(win(tmp("keep.m3u")));
        QByteArray text = "#EXTM3U\r\n#VQ_TITLE:One\r\nC:\\x\\one.mp3\r\n#VQ_IDNUM:2\r\n#VQ_RATING:20\r\n";
        for (const QString& line : c.damaged)
            text += line.toUtf8() + "\r\n";
        text += "#VQ_TITLE:Two\r\nC:\\x\\two.mp3\r\n#VQ_TITLE:Three\r\nC:\\x\\three.mp3\r\n";
        writeFile(tmp("bad.m3u"), text);
        expectMsgBox("Append new entries to existing ones?", vbNo);
        playlistMan::loadPlaylistContents(win(tmp("bad.m3u")));

        const auto expectAll = [] {
            ASSERT_EQ(titles(), QStringList({"One", "Two", "Three"}));
            EXPECT_EQ(playlistMan::getSongReference(2)->IDnum(), "2");
            EXPECT_EQ(playlistMan::getSongReference(2)->rating(), 20); // the damaged rating counts for nothing
        };
        expectAll();
        EXPECT_EQ(status(), c.status);
        EXPECT_TRUE(log().contains("Error in playlistMan.loadPlaylistContents() : " + c.logged)) << log().toStdString();
        EXPECT_EQ(playlistMan::getPlaylistFile(), win(tmp("bad.m3u")));
        EXPECT_FALSE(playlistMan::isDirty());

        // Saved, the damaged lines are in the file as they were; the other file is untouched;
        // read again, the list is the same.
        playlistMan::savePlaylist();
        for (const QString& line : c.damaged)
            EXPECT_TRUE(lines(tmp("bad.m3u")).contains(line));
        EXPECT_EQ(readFile(tmp("keep.m3u")), kept);
        playlistMan::reset();
        playlistMan::loadPlaylistContents(win(tmp("bad.m3u")));
        expectAll();
    }
}

TEST_F(FileTest, EveryEntryOfAnotherPlayersPlaylistSurvivesOpenAndSave)
{
    writeFile(tmp("music/here.mp3"), "12345");
    writeFile(tmp("music/slash.mp3"), "123");
    const QString here = tmp("music/here.mp3");
    const QByteArray stream = "http://127.0.0.1:9/radio";
    const QByteArray secure = "https://example.invalid/live/show.mp3";
    // Lines no drive of this computer holds: other schemes, another machine's files.
    const QByteArray foreign[] = {"gopher://127.0.0.1:8766/x", "file://otherhost/share/a.mp3",
                                  "smb://nas/music/b \xc3\xa9.mp3", "rtsp://cam.local/live"};
    const QByteArray hereURL = "file://localhost" + QUrl::toPercentEncoding(here, "/");
    const QByteArray slashed = win(tmp("music/slash.mp3")).replace('\\', '/').toUtf8();
    QByteArray list = "#EXTM3U\n#EXTINF:-1,Radio Nine\n" + stream + "\n#EXTINF:5,Here\n" + hereURL + "\n" + slashed +
                      "\n" + secure + "\n";
    for (const QByteArray& line : foreign)
        list += line + "\n";
    writeFile(tmp("lists/other.m3u"), list);
    expectOpenFile("Open Playlist", win(tmp("lists/other.m3u")));
    playlistMan::openPlaylistAskForFilename();

    ASSERT_EQ(playlistMan::getSongCount(), 8);
    songPtr radio = playlistMan::getSongReference(1);
    EXPECT_EQ(radio->title(), "Radio Nine");
    EXPECT_EQ(radio->artist(), "");
    EXPECT_FALSE(radio->offline());
    EXPECT_EQ(radio->findPlayableFile(), stream);
    EXPECT_EQ(playlistMan::getSongReference(2)->fullFilenameWithPath(true), win(here)); // not "\\localhost\\..."
    EXPECT_FALSE(playlistMan::getSongReference(2)->offline());
    EXPECT_EQ(playlistMan::getSongReference(2)->fileSize(), 5);
    EXPECT_EQ(playlistMan::getSongReference(3)->fullFilenameWithPath(true), win(tmp("music/slash.mp3")));
    EXPECT_FALSE(playlistMan::getSongReference(3)->offline());
    EXPECT_EQ(playlistMan::getSongReference(4)->findPlayableFile(), secure);
    for (int n = 5; n <= 8; ++n) {
        songPtr kept = playlistMan::getSongReference(n);
        EXPECT_TRUE(kept->offline()) << n;
        EXPECT_EQ(kept->playlistLine(), QString::fromUtf8(foreign[n - 5])) << n;
        EXPECT_EQ(kept->findPlayableFile(), "") << n;
    }

    // The built-in player is handed the address itself, in a single play and in a playlist.
    playlistMan::playSong(1);
    EXPECT_EQ(frmPlayer::get()->wmp->URL(), QString(stream));
    playlistMan::checkSong(1, "true");
    playlistMan::checkSong(2, "true");
    playlistMan::checkSong(5, "true");
    playlistMan::playCheckedSongs();
    EXPECT_EQ(lines(home() + "/~tmpPlaylist.m3u"), QStringList({stream, here, ""}));

    // Saved, every entry is there, each line byte for byte as it was written.
    playlistMan::savePlaylist();
    const QByteArray saved = readFile(tmp("lists/other.m3u"));
    QList<QByteArray> pathLines;
    for (const QByteArray& line : saved.split('\n'))
        if (!line.startsWith('#') && !line.trimmed().isEmpty())
            pathLines << line.chopped(line.endsWith('\r') ? 1 : 0);
    QList<QByteArray> expected{stream, hereURL, slashed, secure};
    for (const QByteArray& line : foreign)
        expected << line;
    EXPECT_EQ(pathLines, expected);

    // Read again and saved again, nothing changes.
    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(tmp("lists/other.m3u")));
    ASSERT_EQ(playlistMan::getSongCount(), 8);
    playlistMan::savePlaylist();
    EXPECT_EQ(readFile(tmp("lists/other.m3u")), saved);
}

TEST_F(FileTest, ALineTooLongForAPathIsKeptAsItIs)
{
    const QByteArray longLine = "C:\\x\\" + QByteArray(40000, 'a') + ".mp3";
    writeFile(tmp("long.m3u"), "#EXTM3U\r\n#VQ_IDNUM:1\r\n" + longLine + "\r\n#VQ_TITLE:Next\r\nC:\\x\\next.mp3\r\n");
    playlistMan::loadPlaylistContents(win(tmp("long.m3u")));
    ASSERT_EQ(playlistMan::getSongCount(), 2);
    EXPECT_EQ(playlistMan::getSongReference(1)->IDnum(), "1");
    EXPECT_TRUE(playlistMan::getSongReference(1)->offline());
    EXPECT_EQ(playlistMan::getSongReference(2)->title(), "Next");
    EXPECT_EQ(playlistMan::getPlaylistFile(), win(tmp("long.m3u")));
    playlistMan::savePlaylist();
    EXPECT_TRUE(readFile(tmp("long.m3u")).contains("\r\n" + longLine + "\r\n"));
}

TEST_F(FileTest, ALongLineShowsABoundedTextAndIsSavedOnceAsWritten)
{
    // A line of a megabyte that names no file, and a title of a megabyte.
    const QByteArray longLine = "x" + QByteArray(1 << 20, 'y');
    const QByteArray longTitle = QByteArray(1 << 20, 't');
    writeFile(tmp("long.m3u"), "#EXTM3U\r\n" + longLine + "\r\n#EXTINF:12," + longTitle + "\r\nC:\\x\\next.mp3\r\n");
    showPlaylist();
    playlistMan::loadPlaylistContents(win(tmp("long.m3u")));
    const auto expectBounded = [] {
        ASSERT_EQ(playlistMan::getSongCount(), 2);
        for (int n = 1; n <= 2; ++n) {
            songPtr s = playlistMan::getSongReference(n);
            EXPECT_LE(s->title().size(), 1024) << n;
            EXPECT_LE(s->longFilename().size(), 1024) << n;
        }
        EXPECT_TRUE(playlistMan::getSongReference(1)->title().startsWith("xyyy"));
        EXPECT_TRUE(playlistMan::getSongReference(2)->title().startsWith("tttt"));
    };
    expectBounded();
    FlexGrid* grid = frmMain::get()->grid;
    ASSERT_GE(grid->rows(), 3);
    for (int r = 1; r <= 2; ++r)
        for (int c = 0; c < grid->cols(); ++c)
            EXPECT_LE(grid->textMatrix(r, c).size(), 1024) << r << "," << c;

    // Saved, each long line is in the file once, as it was written.
    playlistMan::savePlaylist();
    const QByteArray saved = readFile(tmp("long.m3u"));
    const QList<QByteArray> savedLines = saved.split('\n');
    EXPECT_EQ(savedLines.count(longLine + "\r"), 1);
    EXPECT_EQ(savedLines.count("#EXTINF:12," + longTitle + "\r"), 1);
    EXPECT_LT(saved.size(), 2 * longLine.size() + 10000); // nothing else holds a megabyte
    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(tmp("long.m3u")));
    expectBounded();
    playlistMan::savePlaylist();
    EXPECT_EQ(readFile(tmp("long.m3u")), saved);
}

// ---- HTML export

TEST_F(FileTest, HtmlExportWritesTheChosenFieldsOfTheListedSongs)
{
    expectMsgBox("You have not selected any fields to print", vbOK);
    playlistMan::exportHTML(win(tmp("none.html")), {" ", "Artist"});
    EXPECT_FALSE(QFile::exists(tmp("none.html")));

    addNumbered(3);
    playlistMan::getSongReference(2)->artist("<b>&");
    expectMsgBox("The file was created, would you like to view it now?", vbNo);
    playlistMan::exportHTML(win(tmp("out.html")), {"Artist", "Title", " ", "Genre", "", "", ""});
    const QString html = pageText(readFile(tmp("out.html")));
    EXPECT_TRUE(html.startsWith("  <head>\r\n  <title>\r\n   Velloquin Playlist\r\n"));
    EXPECT_TRUE(html.contains("<td align=center colspan=3><strong>Playlist ()</strong></td></tr>\r\n   <tr>\r\n"
                              "    <td align=center>#</td>\r\n\r\n    <td align=center>Artist</td>\r\n\r\n"
                              "    <td align=center>Title</td>\r\n\r\n   </tr>\r\n\r\n"));
    EXPECT_FALSE(html.contains(">Genre<"));
    EXPECT_TRUE(html.contains("&lt;b&gt;&amp;"));
    EXPECT_TRUE(html.endsWith("</table>\r\n"));
    EXPECT_EQ(html.count("<tr>\r\n <td align=center>"), 3);

    // Filtered: only the view's songs; the file name in the header is escaped.
    expectSaveFile("Save Playlist", win(tmp("a&b.m3u")));
    playlistMan::savePlaylist();
    playlistMan::applyFilter("Title", "S3");
    const QString filtered = QString::fromUtf8(playlistMan::htmlText({"Title"}));
    EXPECT_EQ(filtered.count("<tr>\r\n <td align=center>"), 1);
    EXPECT_TRUE(filtered.contains("<tr>\r\n <td align=center>3</td>"));
    EXPECT_TRUE(filtered.contains("a&amp;b.m3u)"));

    expectMsgBox("Could not create the file", vbOK);
    playlistMan::exportHTML("Q:\\nodrive\\x.html", {"Title"});
}

}
