/*
 * Gives every main window test the same starting state and a few helpers. SetUp resets the list
 * and playlist managers, closes any library and clears its filter and dirty flag, checks the first
 * debug log option, and only then stores the main window in f. TearDown undoes the library state,
 * clears the details window source and unloads each extra window before the base class tears down.
 * The helpers write and open a numbered library file, read or delete debug.log in the home folder,
 * and list the checkmarked library songs.
 */
#pragma once
#include "support/fixture.h"
#include "core/frmSettings.h"
#include "library/libraryMan.h"
#include "mainwindow/frmExport.h"
#include "mainwindow/frmListMenu.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmNameTune.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/frmSearchAssist.h"
#include "mainwindow/listman.h"
#include "playlist/frmAddAudioCD.h"
#include "playlist/frmImportOther.h"
#include "playlist/playlistMan.h"
#include <QApplication>
#include <QMouseEvent>

// The main window's tests: every line logged, an empty library, the extra windows unloaded
// afterwards.
class MainWindowTest : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        listman::reset();
        playlistMan::reset();
        libraryMan::closeLibrary(false);
        libraryMan::clearFilter(true);
        libraryMan::setDirty(false);
        frmSettings::get()->opnDebugLog[0]->setChecked(true);
        f = frmMain::get();
    }
    void TearDown() override
    {
        libraryMan::closeLibrary(false);
        libraryMan::clearFilter(true);
        libraryMan::setDirty(false);
        playlistMan::reset();
        listman::setDetailsWindowSource({});
        frmPlayer::unload();
        frmNameTune::unload();
        frmNameTune::resetRun();
        frmExport::unload();
        frmSearchAssist::unload();
        frmListMenu::unload();
        frmAddAudioCD::unload();
        frmImportOther::unload();
        // Deletions that were queued with deleteLater are carried out here, so windows unloaded
        // above are gone before the base teardown and the next test.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        VqTest::TearDown();
    }


    // A library of songs "Song 1" .. "Song n" by "Artist", with ID numbers "id1" ..
    void openNumbered(int n, const QString& folder = "C:\\Music")
    {
        // A version line, then one <song> block of CRLF-ended fields per song; for n = 2 there are
        // two blocks, with IDnum id1 and id2 and titles "Song 1" and "Song 2", both in the given
        // folder.
        QByteArray b = "<ver>3.7.3</ver>\r\n";
        for (int i = 1; i <= n; ++i)
            b += "<song>\r\n IDnum:id" + QByteArray::number(i) + "\r\n artist:Artist\r\n album:Album\r\n title:Song " +
                 QByteArray::number(i) + "\r\n duration:3:00\r\n path:" + folder.toUtf8() + "\r\n longFilename:Song " +
                 QByteArray::number(i) + ".mp3\r\n offline:false\r\n</song>\r\n";
        writeFile(tmp("lib.vql"), b);
        libraryMan::openLibrary(win(tmp("lib.vql")));
        // A failed ASSERT here only returns from this helper, and the calling test goes on.
        ASSERT_EQ(libraryMan::getSongCount(), n);
    }
    QString debugLog() const { return QString::fromUtf8(readFile(home() + "/debug.log")); }
    void clearLog() const { QFile::remove(home() + "/debug.log"); }
    QVector<int> checkedSongs() const
    {
        QVector<int> out;
        // Library positions run from 1 to getSongCount().
        for (int n = 1; n <= libraryMan::getSongCount(); ++n)
            if (libraryMan::songAt(n)->checked())
                out << n;
        return out;
    }
    frmMain* f = nullptr;
};
