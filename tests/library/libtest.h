/*
 * Base fixture for library tests. It writes a library file from per-song key maps, opens it
 * through libraryMan, and gives shortcuts to songs, their order, the status label and the debug
 * log. SetUp resets the managers, fixes the settings tests depend on, and records every shell open
 * in opened instead of running it. TearDown stops playback, resets again and clears the shell
 * opener before the base teardown.
 */
#pragma once
#include "support/fixture.h"
#include "core/frmSettings.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include <QFile>
#include <QMap>
#include "platform/textfile.h"

// A library made from records: each song's keys as the library file writes them. Missing keys
// get defaults: IDnum "id<n>", title "Song <n>", duration "3:00", path "C:\nowhere".
class LibTest : public VqTest {
protected:
    using Song = QMap<QString, QString>;

    void SetUp() override
    {
        VqTest::SetUp();
        listman::reset();
        reset();
        frmSettings::get()->opnDebugLog[0]->setChecked(true); // log everything
        // Moves do not ask for confirmation and deletions do, so only deletions raise a
        // confirmation box.
        frmSettings::get()->chkConfirmMove->setChecked(false);
        frmSettings::get()->chkConfirmDelete->setChecked(true);
        frmSettings::get()->chkRecentRandomOnly->setChecked(false);
        frmSettings::get()->opnSongPlayer[0]->setChecked(true);
        frmSettings::get()->chkPlaybackItemTop->setChecked(false);
        shell::setOpener([this](const QString& target) {
            opened << target;
            return true;
        });
    }
    void TearDown() override
    {
        libraryMan::stopPlayback();
        reset();
        shell::setOpener({});
        VqTest::TearDown();
    }
    void reset()
    {
        // The library is closed without saving, and the dirty flag and filter are cleared, so no
        // test sees the previous test's library.
        libraryMan::closeLibrary(false);
        libraryMan::clearFilter(true);
        libraryMan::setDirty(false);
        libraryMan::resetContentSearch();
        trashMan::reset();
        mp3man::clearSongs();
        mixDiscMan::reset();
        playlistMan::reset();
        // Reset so that each test starts with random selection not aborted.
        frmMain::get()->abortRandomSelection = false;
    }

    void openSongs(const QList<Song>& songs)
    {
        // The file opens with a version line; each song follows between <song> and </song>, one "
        // key:value" line per value, each ending in CRLF.
        QByteArray b = "<ver>3.7.3</ver>\r\n";
        for (int i = 0; i < songs.size(); ++i) {
            Song s = songs[i];
            const QString n = QString::number(i + 1);
            if (!s.contains("IDnum"))
                s["IDnum"] = "id" + n;
            if (!s.contains("title"))
                s["title"] = "Song " + n;
            if (!s.contains("duration"))
                s["duration"] = "3:00";
            if (!s.contains("path"))
                s["path"] = "C:\\nowhere";
            b += "<song>\r\n";
            // QMap iterates in key order, so keys are written alphabetically; a value holding
            // newlines becomes several lines under the same key, so "a\nb" under k writes " k:a"
            // and " k:b".
            for (auto it = s.constBegin(); it != s.constEnd(); ++it)
                for (const QString& v : it.value().split('\n'))
                    b += " " + it.key().toUtf8() + ":" + v.toUtf8() + "\r\n";
            b += "</song>\r\n";
        }
        writeFile(tmp("lib.vql"), b);
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        libraryMan::clearFilter(true);
        // An empty library makes the open show this box, so it is expected before the open is
        // called.
        if (songs.isEmpty()) {
            expectMsgBox("I could'nt find any songs", vbOK);
        }
        libraryMan::openLibrary(win(tmp("lib.vql")));
        // The dirty flag is cleared after the open so that a test sees only its own changes.
        libraryMan::setDirty(false);
    }
    void openNumbered(int count)
    {
        QList<Song> songs;
        for (int i = 0; i < count; ++i)
            songs << Song{};
        openSongs(songs);
    }

    static songPtr at(int n) { return libraryMan::songAt(n); }
    // The song numbers of the library in order, by their original ID numbers "id<n>".
    static QString order()
    {
        QStringList ids;
        for (int n = 1; n <= libraryMan::getSongCount(); ++n)
            ids << at(n)->IDnum().mid(2);
        return ids.join(',');
    }
    static QString status() { return frmMain::get()->lbStatus->text(); }
    // The log is read from debug.log under home(), and clearLog deletes that file.
    QString log() const { return QString::fromUtf8(readFile(home() + "/debug.log")); }
    void clearLog() const { QFile::remove(home() + "/debug.log"); }

    static constexpr int vbOK = dialogs::vbOK, vbCancel = dialogs::vbCancel, vbYes = dialogs::vbYes,
                         vbNo = dialogs::vbNo, vbRetry = dialogs::vbRetry, vbAbort = dialogs::vbAbort,
                         vbIgnore = dialogs::vbIgnore;
    QStringList opened; // what the shell was asked to open
};
