// Finding another list's song in the library, and songs whose files are missing.
#include "library/libraryMan/libraryManState.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSongDetails.h"
#include "mainwindow/listman.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/drives.h"
#include "platform/typedPath.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include <QStringList>
#include <algorithm>

namespace libraryMan {

// ---- Matching another list's song

void findMatchingSong(int listMode, int songNum)
{
    if (listMode < 1 || listMode > 3) {
        mainModule::debugLog("error in libraryMan.findMatchingSong() : list type is invalid", true);
        return;
    }
    auto showLibrarySong = [](int n) {
        // The details window closes first, so that its edits are handed over before the
        // window shows the library song.
        frmSongDetails::unload();
        listman::switchMode(0);
        frmMain::get()->sldTopItem->setValue(n);
        listman::refreshList();
        showSongDetails(n);
    };
    const QString id = listMode == 1 ? mp3man::getSongID(songNum)
                       : listMode == 2 ? mixDiscMan::getSongID(songNum)
                                       : playlistMan::getSongID(songNum);
    if (!id.isEmpty())
        for (int n = 1; n <= getSongCount(); ++n)
            if (list().at(n).IDnum() == id) {
                showLibrarySong(n);
                return;
            }
    if (dialogs::msgBox("I couldn't find a song in the library containing that ID number.\r\nShould I try harder?",
                        dialogs::vbYesNo | dialogs::vbQuestion) != dialogs::vbYes)
        return;
    songPtr other = listMode == 1 ? mp3man::getSongReference(songNum)
                    : listMode == 2 ? mixDiscMan::getSongReference(songNum)
                                    : playlistMan::getSongReference(songNum);
    if (!other)
        other = std::make_shared<song>(); // a blank song stands in for a number the list lacks
    for (int n = 1; n <= getSongCount(); ++n) {
        const song& s = list().at(n);
        const bool candidate = s.fileSize() == other->fileSize() || s.longFilename() == other->longFilename() ||
                               (s.artist() == other->artist() && s.album() == other->album() &&
                                s.title() == other->title());
        if (!candidate)
            continue;
        const int a = dialogs::msgBox("What about this song?:\r\n" + drives::toShown(s.longFilename()) + "\r\nArtist:" +
                                          s.artist() + "\r\nAlbum:" + s.album() + "\r\nTitle:" + s.title(),
                                      dialogs::vbYesNoCancel | dialogs::vbQuestion);
        if (a == dialogs::vbYes) {
            showLibrarySong(n);
            return;
        }
        if (a != dialogs::vbNo)
            return;
    }
    dialogs::msgBox("Well I don't know then, I give up...", dialogs::vbOKOnly);
}

// ---- Missing songs

void checkMissingSongs()
{
    const int count = getSongCount();
    for (int n = 1; n <= count; ++n) {
        if (!list().at(n).checked())
            continue;
        const int a = dialogs::msgBox("You already have song(s) checked, should I uncheck these first so that ONLY songs "
                                      "with missing files will be checked?",
                                      dialogs::vbYesNoCancel | dialogs::vbQuestion);
        if (a != dialogs::vbYes && a != dialogs::vbNo)
            return;
        if (a == dialogs::vbYes) {
            // A large library's checkmarks go in a pass that lets the window answer.
            songPass pass(Busy::Checking);
            for (int i = 1; i <= getSongCount(); ++i) {
                list().at(i).setChecked("false");
                if (!pass.next())
                    return;
            }
        }
        break;
    }
    list().redrawIfShown();
    mainModule::setStatus("Scanning for existance of online song files.", true);
    const libraryHold held(Busy::Checking);
    // The window answers every so often, not after each song: the count said after each song
    // goes into the status log in turn, the last one onto the status line, as the window
    // answers; the log's line of each missing file is written in one go now and then.
    // The clock is looked at every 8 songs: a look at a file takes some 40 µs, and now and then
    // a few milliseconds.
    constexpr int kLookEvery = 8;
    songPass pass(Busy::Checking);
    const mainModule::debugLogBatch logBatch;
    // Each folder is looked at, and listed when a name is missing from it, once for the whole
    // scan: a thousand songs missing from one folder (or from folders missing from one large
    // music folder) cost a look each, not a listing each. What runs while the window answers
    // sees the folders as they are then.
    fs::FolderListings listings;
    QStringList said;
    const auto say = [&said] {
        mainModule::setStatuses(said, false);
        said.clear();
    };
    int scanned = 0;
    int missing = 0;
    const int songs = getSongCount();
    for (int n = 1; n <= songs; ++n) {
        song& s = list().at(n);
        if (!s.offline()) {
            ++scanned;
            const QString path = s.fullFilenameWithPath(false);
            if (!toolBox::fileReadable(path)) {
                s.setChecked("true");
                ++missing;
                mainModule::debugLog("Song File [" + drives::toShown(path) + "] does not exist", true);
            }
        }
        said << QString::number(scanned) + " scanned.  " + QString::number(missing) + " missing so far...";
        if ((n % kLookEvery == 0 || n == songs) && msSinceEvents() >= songPass::kTurnMs) {
            say();
            bool going = true;
            listings.outside([&pass, &going] { going = pass.turnIfDue(); });
            mainModule::debugLogBatch::turn();
            if (!going)
                return;
        }
    }
    say();
    mainModule::setStatus("Done scanning for existance of online song files.  " + QString::number(missing) +
                              " turned up missing",
                          true);
    frmMain* f = frmMain::get();
    f->txtFilter->setText("checked:");
    listman::applyFilter("all", "checked:");
    f->sldTopItem->setValue(1);
    listman::refreshList();
}

void locateMissingSong(int songNum)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("libraryMan.locateMissingSong", "songNum (" + rt::str(songNum) + ") is out of range.");
        return;
    }
    songPtr s = list().ptr(songNum);
    const QString path = s->fullFilenameWithPath(false);
    if (toolBox::fileReadable(path) &&
        dialogs::msgBox(drives::toShown(path) +
                            "\r\nThis file DOES exist, as far as I can tell this song isn't missing.\r\n"
                            "Are you sure you want to change what file this song is associated with?",
                        dialogs::vbOKCancel | dialogs::vbQuestion) != dialogs::vbOK)
        return;
    const QString type = s->getFileType();
    QString filter = "(*." + type + ")|*." + type;
    for (const QString& t : toolBox::fileTypes())
        filter += "|(*." + t + ")|*." + t;
    filter += "|(*.*)|*.*";
    const QString chosen = dialogs::getOpenFileName("Locate " + s->title(), filter, QString());
    if (chosen.isEmpty())
        return;
    const qsizetype cut = chosen.lastIndexOf('\\');
    const QString folder = cut >= 0 ? chosen.left(cut) : QString();
    const QString name = cut >= 0 ? chosen.mid(cut + 1) : chosen;
    const qint64 length = std::max<qint64>(0, fs::length(chosen));
    s->longFilename(name);
    s->folder(folder);
    s->shortFilename(QString());
    if (length > 0)
        s->fileSize(static_cast<double>(length));
    setDirty(true);
    if (frmSongDetails::visibleNow()) {
        frmSongDetails* f = frmSongDetails::get();
        if (f->fromListMode() == 0 && f->shownSongNum() == songNum) {
            typedPath::show(f->txtSongDetails[1], name);
            typedPath::show(f->txtSongDetails[2], QString());
            typedPath::show(f->txtSongDetails[3], s->folder());
            f->lblFileSize->setText(frmSongDetails::sizeCaption(s->fileSize()));
        }
    }
}

}
