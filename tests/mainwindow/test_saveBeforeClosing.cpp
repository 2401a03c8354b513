#include "mainWindowTest.h"
#include "library/frmMergeLibraries.h"
#include "support/fullDisk.h"
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <memory>

using namespace dialogs;

// A list with unsaved changes is replaced only once the save the user asked for before it has
// happened. A save that does not happen (the disk is full, the stick holding the file was
// pulled, its folder may not be written, the user declined to overwrite a file) keeps the list
// as it was, still unsaved, and the file to be opened is not read: Exit still warns.
namespace {

// How the save asked for before the close does not happen.
enum class Failure { Full, Pulled, ReadOnly, Declined };

class SaveBeforeClosing : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        frmSettings::get()->chkNoDissolve->setChecked(true); // status lines show at once
        writeFile(tmp("other/other.m3u"), "#EXTM3U\r\n#EXTINF:,Other\r\n#VQ_IDNUM:other1\r\nC:\\Music\\Other.mp3\r\n");
        writeFile(tmp("other/other.vql"),
                  "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:other1\r\n title:Other\r\n</song>\r\n");
    }

    QString stick() const { return tmp("stick"); }
    static song numbered(int i)
    {
        song s;
        const QString file = "Song " + QString::number(i) + ".mp3";
        s.init(0, 1000, file, file, "C:\\Music", false, QString(), QString());
        s.IDnum("id" + QString::number(i));
        s.title("Song " + QString::number(i));
        return s;
    }

    // The playlist of 40 songs, its first one edited since it was saved; `withFile`: saved to
    // the stick (host path returned), otherwise never saved ("").
    QString unsavedPlaylist(bool withFile)
    {
        for (int i = 1; i <= 40; ++i) {
            song s = numbered(i);
            playlistMan::addSong(s, "false", true);
        }
        QString file;
        if (withFile) {
            file = stick() + "/list.m3u";
            QDir().mkpath(stick());
            expectSaveFile("Save Playlist", win(file));
            playlistMan::savePlaylist();
            EXPECT_FALSE(playlistMan::isDirty());
        }
        playlistMan::getSongReference(1)->title("Edited");
        playlistMan::setDirty(true);
        return file;
    }
    // The library of 40 songs, its first one edited since it was opened; `withFile`: opened
    // from the stick (host path returned), otherwise never saved ("").
    QString unsavedLibrary(bool withFile)
    {
        QString file;
        if (withFile) {
            file = stick() + "/lib.vql";
            QByteArray b = "<ver>3.7.3</ver>\r\n";
            for (int i = 1; i <= 40; ++i)
                b += "<song>\r\n IDnum:id" + QByteArray::number(i) + "\r\n title:Song " + QByteArray::number(i) +
                     "\r\n path:C:\\Music\r\n longFilename:Song " + QByteArray::number(i) + ".mp3\r\n</song>\r\n";
            writeFile(file, b);
            libraryMan::openLibrary(win(file));
        } else {
            for (int i = 1; i <= 40; ++i) {
                song s = numbered(i);
                libraryMan::addSongObject(s, "false");
            }
        }
        EXPECT_EQ(libraryMan::getSongCount(), 40);
        libraryMan::songAt(1)->title("Edited");
        libraryMan::setDirty(true);
        return file;
    }

    // A command that replaces the playlist or the library, with the questions it asks before
    // the offer to save.
    struct Closer {
        const char* name;
        bool playlist;
        QString question; // the offer to save
        std::function<void(SaveBeforeClosing&)> askedFirst;
        std::function<void(SaveBeforeClosing&)> run;
    };
    static std::vector<Closer> closers()
    {
        return {
            {"Playlist > Open Playlist", true, "Save current playlist before closing it?",
             [](SaveBeforeClosing& t) {
                 t.expectOpenFile("Open Playlist", win(t.tmp("other/other.m3u")));
                 t.expectMsgBox("Append new entries to existing ones?", vbNo);
             },
             [](SaveBeforeClosing& t) { t.f->menuItem("mnuPlaylistOpen")->trigger(); }},
            {"a dropped playlist file", true, "Save current playlist before closing it?",
             [](SaveBeforeClosing& t) { t.expectMsgBox("Append new entries to existing ones?", vbNo); },
             [](SaveBeforeClosing& t) { listman::openDroppedItem(win(t.tmp("other/other.m3u"))); }},
            {"Library > New Library", false, "Save current library before closing?", [](SaveBeforeClosing&) {},
             [](SaveBeforeClosing& t) { t.f->menuItem("mnuLibNewLibrary")->trigger(); }},
            {"Library > Open Library", false, "Save changes to library before closing?",
             [](SaveBeforeClosing& t) {
                 t.expectOpenFile("Open Library", win(t.tmp("other/other.vql")));
                 t.expectMsgBox("Append to already loaded songs?", vbNo);
             },
             [](SaveBeforeClosing& t) { t.f->menuItem("mnuLibOpenLibrary")->trigger(); }},
            {"Merge Libraries, then load the merged file", false, "Save changes to library before closing?",
             [](SaveBeforeClosing& t) {
                 t.expectModal("Merge Libraries", [&t](QWidget* w) {
                     auto* merge = qobject_cast<frmMergeLibraries*>(w);
                     merge->lstLibraries->addItem(win(t.tmp("other/other.vql")));
                     click(merge->lbcSaveAs);
                     return 0;
                 });
                 t.expectSaveFile("Merge Libraries", win(t.tmp("other/merged.vql")));
                 t.expectMsgBox("Merge complete, load the new (merged) library file now?", vbYes);
             },
             [](SaveBeforeClosing& t) { t.f->menuItem("mnuLibToolsMergeLibraries")->trigger(); }},
        };
    }

    // Runs the command with the list unsaved and the save it offers answered Yes but not
    // happening; then checks that nothing was replaced and that Exit warns.
    void saveDoesNotHappen(const Closer& c, Failure failure)
    {
        // The next case starts afresh, also after this one failed.
        const auto fresh = qScopeGuard([this] {
            playlistMan::reset();
            libraryMan::closeLibrary(false);
            QFile::setPermissions(stick(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QDir(stick()).removeRecursively();
            QFile::remove(tmp("other/merged.vql"));
        });
        const bool withFile = failure != Failure::Declined;
        const QString file = c.playlist ? unsavedPlaylist(withFile) : unsavedLibrary(withFile);
        const QString listFile = c.playlist ? playlistMan::getPlaylistFile() : libraryMan::getLibraryFile();
        const QByteArray before = withFile ? readFile(file) : QByteArray();
        // A file of the name the user gives when the list has none.
        const QString taken = tmp(c.playlist ? "other/taken.m3u" : "other/taken.vql");
        writeFile(taken, "taken");

        std::unique_ptr<FileSizeLimit> limit;
        c.askedFirst(*this);
        // The failure comes as the user answers Yes.
        expectMsgBox(c.question, [&] {
            if (failure == Failure::Full)
                limit = std::make_unique<FileSizeLimit>(1024);
            else if (failure == Failure::Pulled)
                QDir(stick()).removeRecursively();
            else if (failure == Failure::ReadOnly)
                QFile::setPermissions(stick(), QFile::ReadOwner | QFile::ExeOwner);
            return vbYes;
        });
        if (failure == Failure::Declined) {
            if (c.playlist) {
                expectSaveFile("Save Playlist", win(taken));
                expectMsgBox("Overwrite existing file?", vbCancel);
            } else {
                // Typed without its extension: the program asks about the file of that name.
                expectSaveFile("Save Library As", win(tmp("other/taken")));
                expectMsgBox("taken.vql already exists.\r\nDo you want to replace it?", vbNo);
                expectSaveFile("Save Library As", "");
            }
        } else {
            expectMsgBox(c.playlist ? "Could not save the playlist to [" + win(file) + "]"
                                    : "Could not save the library to [" + win(file) + "]",
                         vbOK);
        }
        c.run(*this);
        limit.reset();
        QFile::setPermissions(stick(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        if (c.playlist) {
            ASSERT_EQ(playlistMan::getSongCount(), 40) << "the playlist was replaced";
            EXPECT_EQ(playlistMan::getSongReference(1)->title(), "Edited");
            EXPECT_EQ(playlistMan::getSongReference(40)->title(), "Song 40");
            EXPECT_EQ(playlistMan::getPlaylistFile(), listFile);
            EXPECT_TRUE(playlistMan::isDirty()) << "marked saved without a save";
            EXPECT_EQ(f->lbStatus->text(),
                      "Playlist not saved: " + win(tmp("other/other.m3u")) + " was not opened");
        } else {
            ASSERT_EQ(libraryMan::getSongCount(), 40) << "the library was replaced";
            EXPECT_EQ(libraryMan::songAt(1)->title(), "Edited");
            EXPECT_EQ(libraryMan::getLibraryFile(), listFile);
            EXPECT_TRUE(libraryMan::isDirty()) << "marked saved without a save";
        }
        if (withFile && failure != Failure::Pulled)
            EXPECT_EQ(readFile(file), before) << "the list's file was not left as it was";
        EXPECT_EQ(readFile(taken), "taken");

        // Exit still warns of the unsaved list (Cancel: the program goes on).
        expectMsgBox(c.playlist ? " * The playlist has not been saved" : " * There are unsaved changes to the library",
                     vbCancel);
        f->menuItem("mnuFileExit")->trigger();
        EXPECT_FALSE(f->ending());
    }
};

TEST_F(SaveBeforeClosing, AListIsNotReplacedWhenTheSaveAskedForFailsOrIsDeclined)
{
    const std::pair<const char*, Failure> failures[] = {
        {"the disk is full", Failure::Full},
        {"the stick holding the file was pulled", Failure::Pulled},
        {"the user declined to overwrite a file", Failure::Declined},
    };
    for (const Closer& c : closers())
        for (const auto& [why, failure] : failures) {
            SCOPED_TRACE(std::string(c.name) + ", " + why);
            saveDoesNotHappen(c, failure);
        }
}

// A folder the program may not write into (as a user without rights: one that no permission stops
// writes everywhere).
TEST_F(SaveBeforeClosing, AListIsNotReplacedWhenItsFolderMayNotBeWritten)
{
    asUserWithoutRights([this] {
        for (const Closer& c : closers()) {
            SCOPED_TRACE(c.name);
            saveDoesNotHappen(c, Failure::ReadOnly);
        }
    });
}

// The save that works lets the command go on: the playlist saved, the other file opened.
TEST_F(SaveBeforeClosing, APlaylistSavedBeforeItIsReplacedGivesWayToTheOtherFile)
{
    const QString file = unsavedPlaylist(true);
    expectOpenFile("Open Playlist", win(tmp("other/other.m3u")));
    expectMsgBox("Append new entries to existing ones?", vbNo);
    expectMsgBox("Save current playlist before closing it?", vbYes);
    f->menuItem("mnuPlaylistOpen")->trigger();
    ASSERT_EQ(playlistMan::getSongCount(), 1);
    EXPECT_EQ(playlistMan::getSongReference(1)->title(), "Other");
    EXPECT_EQ(playlistMan::getPlaylistFile(), win(tmp("other/other.m3u")));
    EXPECT_FALSE(playlistMan::isDirty());

    // The list saved reopens as it was left.
    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(file));
    ASSERT_EQ(playlistMan::getSongCount(), 40);
    EXPECT_EQ(playlistMan::getSongReference(1)->title(), "Edited");
}

// A merge is never saved over the open library's file: the box names it and the name is asked
// again. Both the library and the merged file are then there to reopen, whatever the answer to
// loading the merged file.
TEST_F(SaveBeforeClosing, AMergeIsNotSavedOverTheOpenLibrarysFile)
{
    struct Case {
        const char* name;
        bool saved;         // the open library's file is on the disk
        QString typed;      // the name given to the merge (host path under the stick)
        bool load;          // the answer to loading the merged file
    };
    const Case cases[] = {
        {"its own name, then loaded", true, "lib.vql", true},
        {"its own name, not loaded", true, "lib.vql", false},
        {"its name in other letters", true, "LIB.VQL", true},
        {"a link to it", true, "link.vql", true},
        {"the name of a new library not saved yet", false, "fresh.vql", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString merged = tmp("other/merged.vql");
        const auto fresh = qScopeGuard([this, &merged] {
            libraryMan::closeLibrary(false);
            QDir(stick()).removeRecursively();
            QFile::remove(merged);
        });
        QDir().mkpath(stick());
        const QString lib = stick() + (c.saved ? "/lib.vql" : "/fresh.vql");
        if (c.saved) {
            unsavedLibrary(true);
            QFile::link(lib, stick() + "/link.vql");
        } else {
            expectSaveFile("New Library", win(lib));
            ASSERT_TRUE(libraryMan::newLibrary());
            unsavedLibrary(false);
            ASSERT_FALSE(QFile::exists(lib));
        }
        expectModal("Merge Libraries", [&](QWidget* w) {
            auto* merge = qobject_cast<frmMergeLibraries*>(w);
            if (c.saved)
                merge->lstLibraries->addItem(win(lib));
            merge->lstLibraries->addItem(win(tmp("other/other.vql")));
            click(merge->lbcSaveAs);
            return 0;
        });
        expectSaveFile("Merge Libraries", win(stick() + "/" + c.typed));
        expectMsgBox("The merged library cannot be saved as " + win(stick() + "/" + c.typed) +
                         ": that is the file of the library open now.\r\nChoose another name for it.",
                     vbOK);
        expectSaveFile("Merge Libraries", win(merged));
        expectMsgBox("Merge complete, load the new (merged) library file now?", c.load ? vbYes : vbNo);
        if (c.load)
            expectMsgBox("Save changes to library before closing?", vbYes);
        f->menuItem("mnuLibToolsMergeLibraries")->trigger();
        if (c.load) {
            EXPECT_EQ(libraryMan::getLibraryFile(), win(merged));
            EXPECT_FALSE(libraryMan::isDirty());
        } else {
            // The library goes on as it was; its next save is its own file's.
            EXPECT_EQ(libraryMan::getLibraryFile(), win(lib));
            EXPECT_TRUE(libraryMan::isDirty());
            f->menuItem("mnuLibSaveLibrary")->trigger();
            EXPECT_FALSE(libraryMan::isDirty());
        }

        // Both files reopen: the library with its edit, the merged one with what was merged.
        libraryMan::closeLibrary(false);
        libraryMan::openLibrary(win(lib));
        ASSERT_EQ(libraryMan::getSongCount(), 40);
        EXPECT_EQ(libraryMan::songAt(1)->title(), "Edited");
        libraryMan::closeLibrary(false);
        libraryMan::openLibrary(win(merged));
        ASSERT_EQ(libraryMan::getSongCount(), c.saved ? 41 : 1);
        EXPECT_EQ(libraryMan::songAt(1)->title(), c.saved ? "Song 1" : "Other");
        EXPECT_EQ(libraryMan::songAt(libraryMan::getSongCount())->title(), "Other");
    }
}

}
