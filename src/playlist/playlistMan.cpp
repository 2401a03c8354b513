#include "playlist/playlistMan.h"
#include "core/clsThread.h"
#include "core/frmSettings.h"
#include "core/listView.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/listman.h"
#include "mixdisc/mixDiscMan.h"
#include "players/mp3man.h"
#include "moods/frmAskMoodRing.h"
#include "moods/genreManager.h"
#include "song/frmSongDetails.h"
#include "playlist/frmImportOther.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include <QDesktopServices>
#include <QDir>
#include <QLocale>
#include <QSignalBlocker>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <vector>

namespace playlistMan {

// ---- Playlist list and view

namespace {
// Slot n holds song n; slot 0 is the spare slot of a move and empty otherwise.
std::vector<songPtr> g_songs{nullptr};
// The sorted or filtered view: song numbers in display order at positions 1 to viewCount().
std::vector<int> g_viewIndex{0};
bool g_dirty = false;
QString g_playlistFile;
bool g_continuous = false;
int g_playPosition = 0;
QString g_playingID;

int viewCount() { return static_cast<int>(g_viewIndex.size()) - 1; }
void emptyView() { g_viewIndex.assign(1, 0); }

bool inRange(double n) { return n >= 1 && n <= getSongCount(); }
song& at(int n) { return *g_songs[static_cast<size_t>(n)]; }

// The song at a place of the listed songs (the view when there is one, else the list), or 0
// past the end or at a view entry that names no song: every walk stops there.
int listedSong(int pos)
{
    if (viewCount() > 0) {
        if (pos < 1 || pos > viewCount())
            return 0;
        const int n = g_viewIndex[static_cast<size_t>(pos)];
        return inRange(n) ? n : 0;
    }
    return inRange(pos) ? pos : 0;
}

int listedCount() { return viewCount() > 0 ? viewCount() : getSongCount(); }

void appendSong(const songPtr& s)
{
    g_songs.push_back(s);
}

// The first place of the view that holds a song number; 0 when none does.
int viewPlaceOf(int songNum)
{
    for (int pos = 1; pos <= viewCount(); ++pos)
        if (g_viewIndex[static_cast<size_t>(pos)] == songNum)
            return pos;
    return 0;
}

// Opens a file or address with the desktop's handler.
void shellOpen(const QString& windowsPath)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(fs::host(windowsPath)));
}
}

int getSongCount() { return static_cast<int>(g_songs.size()) - 1; }

bool isDirty() { return g_dirty; }

void setDirty(bool dirty)
{
    g_dirty = dirty;
    if (listman::getMode() != 3 || !frmMain::exists())
        return;
    PictureBox* button = frmMain::get()->pbSubMenu[3];
    if (!button)
        return;
    button->setPicture(frmImages::get()->imgButton[dirty ? 1 : 0]);
    toolBox::printCentered(button, "Save Playlist");
}

QString getPlaylistFile() { return g_playlistFile; }

void reset()
{
    g_songs.assign(1, nullptr);
    emptyView();
    g_dirty = false;
    g_playlistFile.clear();
    g_continuous = false;
    g_playPosition = 0;
    g_playingID.clear();
}

void restoreSongObject(song& s)
{
    for (int n = 1; n <= getSongCount(); ++n) {
        if (at(n).IDnum() == s.IDnum()) {
            mainModule::logError("playlistMan.restoreSongObject", "a song with this ID number already exists");
            return;
        }
    }
    auto copy = std::make_shared<song>();
    copy->cloneSelf(s, 0);
    appendSong(copy);
    copy->setChecked("false");
    mainModule::setStatus(copy->title() + " restored to playlist", false);
    // Back to its old number: before the song that has it now (or last).
    if (copy->getNum() != getSongCount())
        moveSongWithinList(getSongCount(), copy->getNum(), true);
    setDirty(true);
    if (listman::getMode() == 3)
        refreshList();
}

void refreshList()
{
    listman::resetGrid(true);
    const int count = getSongCount();
    if (count < 1)
        return;
    frmMain* f = frmMain::get();
    const int rows = listman::getVisibleRowCount();
    {
        // The redraw sets the range itself; a value moved by it needs no second redraw.
        QSignalBlocker block(f->sldTopItem);
        f->sldTopItem->setMaximum(rows + count);
    }
    const int top = std::min(f->sldTopItem->value(), count);
    int last = top + rows;
    if (viewCount() > 0) {
        last = std::min(last, viewCount());
        if (f->txtFilter->text().isEmpty())
            f->txtFilter->setText("(Sorted)");
    } else {
        last = std::min(last, count);
    }
    int row = 1;
    for (int pos = std::max(top, 1); pos <= last && row <= rows; ++pos, ++row) {
        const int n = listedSong(pos);
        if (n == 0)
            break;
        at(n).addToGrid(row);
    }
}

void checkSong(double songNum, const QString& force)
{
    if (!inRange(songNum)) {
        mainModule::logError("playlistMan.checkSong", "songNum (" + rt::str(songNum) + ") is out of range)");
        return;
    }
    at(static_cast<int>(songNum)).setChecked(force);
}

void checkAll(bool onOff)
{
    const QString text = onOff ? "true" : "false";
    for (int pos = 1; pos <= listedCount(); ++pos) {
        const int n = listedSong(pos);
        if (n == 0)
            break;
        at(n).setChecked(text);
    }
}

void checkRange(double a, double b)
{
    listView::checkBetween(
        a, b, viewCount(), [](int p) { return g_viewIndex[static_cast<size_t>(p)]; },
        [](int p) { return listedSong(p); }, [](int n) -> song& { return at(n); });
}

void sortByColumn(const QString& column)
{
    SortedList& lst = frmMain::get()->lstSort;
    lst.clear();
    doEvents();
    const QString c = column.toLower();
    const int listed = listedCount();
    lst.reserve(listed);
    for (int pos = 1; pos <= listed; ++pos) {
        const int n = listedSong(pos);
        if (n == 0)
            break;
        song& s = at(n);
        QString key;
        if (c == "artist")
            key = s.artist();
        else if (c == "album")
            key = s.album();
        else if (c == "title")
            key = s.title();
        else if (c == "genre")
            key = s.genre();
        else if (c == "time")
            key = s.duration();
        else if (c == "online?")
            key = s.offline() ? "True" : "False";
        else if (c == "filename")
            key = s.longFilename();
        else if (c == "folder")
            key = s.folder();
        lst.addItem(key + QLatin1Char('|') + QString::number(n));
    }
    doEvents();
    emptyView();
    const int items = lst.listCount();
    g_viewIndex.reserve(static_cast<size_t>(items) + 1);
    for (int i = 0; i < items; ++i) {
        // The number follows the last "|": a key may hold "|" itself.
        const QString& item = lst.list(i);
        g_viewIndex.push_back(QStringView(item).mid(item.lastIndexOf(QLatin1Char('|')) + 1).toInt());
    }
}

void showSongDetails(double songNum)
{
    if (!inRange(songNum)) {
        mainModule::logError("playlistMan.showSongDetails", "songNum (" + rt::str(songNum) + ") is out of range)");
        return;
    }
    at(static_cast<int>(songNum)).showDetails();
}

void updateSongDetails()
{
    // After a move or a trash the window's number may name another song: store into the one
    // it shows, or nowhere.
    const int num = frmSongDetails::get()->shownSongNum();
    if (num < 0) {
        mainModule::debugLog("playlistMan.updateSongDetails : the song shown in the details window is no longer on "
                             "the playlist, its details were not stored");
        listman::refreshList();
        return;
    }
    if (!inRange(num)) {
        mainModule::logError("playlistMan.updateSongDetails",
                             "supplied song number (" + rt::str(num) +
                                 ") which, i got from the frmSongDetails.lblSongNumber.caption, is invalid.");
        return;
    }
    if (at(num).updateDetails()) {
        mainModule::setStatus("Updated song details.", false);
        setDirty(true);
    }
    listman::refreshList();
}

int getSongNumByID(const QString& id)
{
    for (int n = 1; n <= getSongCount(); ++n)
        if (at(n).IDnum().compare(id, Qt::CaseInsensitive) == 0)
            return n;
    return 0;
}

int findSongNumByID(const QString& id) { return getSongNumByID(id); }

QString getSongID(double songNum)
{
    if (!inRange(songNum)) {
        mainModule::logError("playlistMan.getSongID", "songNum is out of range.");
        return QString();
    }
    return at(static_cast<int>(songNum)).IDnum();
}

void setSongRating(double songNum, int rating)
{
    if (!inRange(songNum)) {
        mainModule::logError("playlistMan.setSongRating", "supplied songNum (" + rt::str(songNum) + ") is invalid");
        return;
    }
    song& s = at(static_cast<int>(songNum));
    s.rating(rating);
    if (frmSongDetails::visibleNow())
        s.setRatingMeter();
    setDirty(true);
}

songPtr getSongReference(double songNum)
{
    if (!inRange(songNum)) {
        mainModule::logError("playlistMan.getSongReference", "supplied songNum is invalid.");
        return nullptr;
    }
    return g_songs[static_cast<size_t>(songNum)];
}

QString getCheckedFileList()
{
    QString out;
    for (int n = 1; n <= getSongCount(); ++n) {
        song& s = at(n);
        if (!s.checked())
            continue;
        if (!out.isEmpty())
            out += ' ';
        out += '"' + s.fullFilenameWithPath(false) + '"';
    }
    return out;
}

bool viewInUse() { return viewCount() > 0; }

QVector<int> viewOrder() { return QVector<int>(g_viewIndex.begin() + 1, g_viewIndex.end()); }

// ---- Moving songs within the playlist

void moveSong(double songNum, double newNum)
{
    if (!inRange(songNum)) {
        mainModule::logError("playlistMan.moveSong", "supplied song number (" + rt::str(songNum) + ") is out of range");
        return;
    }
    if (at(static_cast<int>(songNum)).checked())
        moveSongGroup(songNum, newNum);
    else
        moveSongWithinList(songNum, newNum, false);
    setDirty(true);
}

void moveSongWithinList(double songNum, double newNumIn, bool noConfirm)
{
    if (!inRange(songNum)) {
        mainModule::logError("playlistMan.moveSongWithinList", "songNum (" + rt::str(songNum) + ") is invalid");
        return;
    }
    const int n = static_cast<int>(songNum);
    const int count = getSongCount();
    int newNum = newNumIn < 1 || newNumIn > count + 1 ? count + 1 : static_cast<int>(newNumIn);
    if (!noConfirm && frmSettings::get()->chkConfirmMove->isChecked()) {
        if (dialogs::msgBox("Are you sure you want to move [" + at(n).title() + "] to # " + rt::str(newNum),
                            dialogs::vbOKCancel | dialogs::vbQuestion) == dialogs::vbCancel)
            return;
    }
    g_songs[0] = g_songs[static_cast<size_t>(n)];
    if (n > newNum) {
        for (int i = n; i >= newNum + 1; --i) {
            g_songs[static_cast<size_t>(i)] = g_songs[static_cast<size_t>(i - 1)];
            at(i).setNum(i, false);
        }
    } else if (n < newNum) {
        newNum -= 1;
        for (int i = n; i <= newNum - 1; ++i) {
            g_songs[static_cast<size_t>(i)] = g_songs[static_cast<size_t>(i + 1)];
            at(i).setNum(i, false);
        }
    }
    g_songs[static_cast<size_t>(newNum)] = g_songs[0];
    g_songs[0] = nullptr;
    song& moved = at(newNum);
    moved.setNum(newNum, false);
    // A sorted or filtered view keeps showing the same songs.
    listView::viewSongMoved(g_viewIndex, n, newNum);
    setDirty(true);
    mainModule::setStatus(moved.title() + " moved to number " + rt::str(newNum), false);
    if (listman::getMode() == 3)
        refreshList();
}

void moveSongGroup(double songNum, double newNum)
{
    if (!inRange(songNum)) {
        mainModule::logError("playlistMan.moveSongGroup", "supplied song number (" + rt::str(songNum) + ") is out of range");
        return;
    }
    const int s = static_cast<int>(songNum);
    int first = s;
    while (first - 1 >= 1 && at(first - 1).checked())
        --first;
    int last = s;
    while (last + 1 <= getSongCount() && at(last + 1).checked())
        ++last;
    QStringList ids;
    for (int n = first; n <= last; ++n)
        ids << at(n).IDnum();
    if (frmSettings::get()->chkConfirmMove->isChecked()) {
        if (dialogs::msgBox("Are you sure you wish to move this group of " + rt::str(last - first + 1) + " songs?",
                            dialogs::vbYesNo | dialogs::vbQuestion) == dialogs::vbNo)
            return;
    }
    double target = newNum - 1;
    for (const QString& id : ids) {
        if (newNum < s)
            target += 1;
        if (newNum <= 0)
            target = 0;
        moveSongWithinList(getSongNumByID(id), target, true);
        doEvents();
    }
    setDirty(true);
}

// ---- Playback

namespace {
bool defaultPlayerChosen() { return frmSettings::get()->opnSongPlayer[1]->isChecked(); }
}

QString tempPlaylistPath() { return App::Path() + "\\~tmpPlaylist.m3u"; }

void playCheckedSongs()
{
    textOut out;
    int checked = 0;
    for (int n = 1; n <= getSongCount(); ++n) {
        if (!at(n).checked())
            continue;
        ++checked;
        at(n).addToWMPPlaylist(out);
    }
    const QString path = tempPlaylistPath();
    if (checked == 0) {
        fs::remove(path);
        if (g_continuous)
            stopPlayback();
        else
            startContinuousPlay();
        return;
    }
    if (!fs::writeAll(path, out.bytes())) {
        mainModule::logError("playlistMan.playCheckedSongs", "cannot write [" + path + "]");
        return;
    }
    if (defaultPlayerChosen()) {
        shellOpen(path);
        return;
    }
    frmPlayer::playChecked(path, "Playing " + rt::str(checked) + " songs.");
}

void startContinuousPlay()
{
    // Only one list plays at a time.
    listman::stopPlayback();
    if (defaultPlayerChosen()) {
        if (dialogs::msgBox(listView::builtInPlayerQuestion(), dialogs::vbOKCancel) == dialogs::vbCancel)
            return;
        frmSettings::get()->opnSongPlayer[0]->setChecked(true);
    }
    g_playPosition = 0;
    FlexGrid* grid = frmMain::get()->grid;
    if (grid->row() > 0 && listman::getMode() == 3) {
        grid->setCol(0);
        const int n = static_cast<int>(rt::val(grid->textMatrix(grid->row(), 0)));
        if (viewCount() > 0) {
            const int place = viewPlaceOf(n);
            g_playPosition = place > 0 ? place - 1 : 0;
        } else {
            g_playPosition = n - 1;
        }
    }
    g_continuous = true;
    frmMain::get()->startPlaybackWatch();
    playNext();
}

void playNext()
{
    // A list where no file can be opened ends after one round instead of looking forever.
    int misses = 0;
    while (g_continuous) {
        if (defaultPlayerChosen()) {
            mainModule::setStatus("Aborting continuous playback because you switched to external media player", false);
            stopPlayback();
            return;
        }
        g_playPosition += 1;
        int n = 0;
        if (viewCount() > 0) {
            if (g_playPosition > viewCount())
                g_playPosition = 1;
            n = g_viewIndex[static_cast<size_t>(g_playPosition)];
        } else {
            if (g_playPosition > getSongCount())
                g_playPosition = 1;
            n = g_playPosition;
        }
        if (!inRange(n)) {
            stopPlayback();
            return;
        }
        if (!toolBox::fileExists(at(n).fullFilenameWithPath(false))) {
            mainModule::debugLog("playlistMan.playNext : skipped, the file cannot be found [" +
                                     at(n).fullFilenameWithPath(false) + "]",
                                 false);
            if (++misses > listedCount()) {
                mainModule::setStatus("No song of the playlist can be found, continuous playback stopped.", false);
                stopPlayback();
                return;
            }
            doEvents();
            continue;
        }
        updateBookmark(n);
        g_playingID = at(n).IDnum();
        if (frmSettings::get()->chkPlaybackItemTop->isChecked()) {
            const int place = viewCount() > 0 ? viewPlaceOf(n) : n;
            QSlider* slider = frmMain::get()->sldTopItem;
            slider->setValue(std::max(1, place - 5));
        }
        playSong(n);
        if (listman::getMode() == 3)
            refreshList();
        return;
    }
}

void stopPlayback()
{
    g_continuous = false;
    frmMain::get()->stopPlaybackWatch();
    if (listman::getMode() == 3)
        refreshList();
    frmPlayer::unload(); // the sound ends, the temporary playlist goes
    mainModule::setMainCaption();
}

void playSong(double songNum)
{
    if (!inRange(songNum)) {
        mainModule::logError("playlistMan.playSong", "supplied song number (" + rt::str(songNum) + ") is invalid.");
        return;
    }
    at(static_cast<int>(songNum)).play(false);
}

void updateBookmark(double songNum)
{
    if (!inRange(songNum)) {
        mainModule::logError("playlistMan.updateBookmark", "song # " + rt::str(songNum) + " is out of range.");
        return;
    }
    for (int n = 1; n <= getSongCount(); ++n)
        at(n).bookmarked(n == songNum);
    if (!g_playlistFile.isEmpty() && toolBox::fileExists(g_playlistFile) && !isDirty())
        savePlaylist();
}

void scrollToBookmark()
{
    QSlider* slider = frmMain::get()->sldTopItem;
    for (int n = 1; n <= getSongCount(); ++n) {
        if (at(n).bookmarked()) {
            if (n <= slider->maximum())
                slider->setValue(n);
            return;
        }
    }
}

bool continuousPlay() { return g_continuous; }

QString getPlayingSongID() { return g_playingID; }

// ---- Adding songs

void addSong(song& s, const QString& offlineText, bool silent)
{
    const int count = getSongCount();
    for (int n = 1; n <= count; ++n) {
        song& listed = at(n);
        if (listed.IDnum() == s.IDnum()) {
            mainModule::setStatus("The song [" + s.title() + "] is already on this list", false);
            return;
        }
        if (listed.longFilename() == s.longFilename() && listed.fileSize() == s.fileSize())
            mainModule::setStatus("The song [" + s.title() + "] appears to be a duplicate", false);
    }
    auto copy = std::make_shared<song>();
    copy->cloneSelf(s, 0);
    appendSong(copy);
    copy->setList(3);
    copy->setNum(getSongCount(), false);
    copy->setChecked("false");
    const QString hint = offlineText.left(1).toLower();
    if (hint == "t")
        copy->offline(true);
    else if (hint == "f")
        copy->offline(false);
    else if (!copy->offline())
        copy->offline(!toolBox::fileExists(copy->fullFilenameWithPath(false)));
    setDirty(true);
    listman::refreshList();
    if (!silent)
        mainModule::setStatus(copy->title() + " added to playlist", false);
    genreManager::addToFill(1);
}

void addDroppedFile(const QString& path)
{
    const qint64 size = fs::length(path);
    if (size < 0) {
        mainModule::logError("playlistMan.addDroppedFile", "cannot read the file [" + path + "]");
        return;
    }
    const int slash = path.lastIndexOf('\\');
    const QString name = path.mid(slash + 1);
    const QString folder = slash < 0 ? QString() : path.left(slash);
    auto s = std::make_shared<song>();
    s->init(0, double(size), name, name, folder, false, "(Unknown)", QString());
    s->setList(3);
    const QString id = libraryMan::findSongIDBySizeAndName(s->fileSize(), s->longFilename(), 0);
    if (rt::val(id) > 0 && libraryMan::songIDExists(id))
        s->cloneSelf(*libraryMan::getSongReference(id), 2);
    for (int n = 1; n <= getSongCount(); ++n) {
        song& listed = at(n);
        if (listed.fileSize() != s->fileSize())
            continue;
        if (listed.longFilename().compare(s->longFilename(), Qt::CaseInsensitive) == 0 || listed.IDnum() == s->IDnum())
            return;
    }
    s->analyizeID3();
    addSong(*s, QString(), false);
}

// ---- Trash and removal

namespace {
void unloadDetailsWindow()
{
    if (frmSongDetails::visibleNow())
        frmSongDetails::unload();
}
}

void trashSong(double songNum)
{
    if (!inRange(songNum)) {
        mainModule::logError("playlistMan.trashSong", "supplied song number (" + rt::str(songNum) + ") is invalid.");
        return;
    }
    const int n = static_cast<int>(songNum);
    songPtr s = g_songs[static_cast<size_t>(n)];
    if (s->checked()) {
        trashCheckedSongs();
        return;
    }
    if (libraryMan::songIDExists(s->IDnum())) {
        s->deleteFile(false);
    } else {
        toolBox::askConfirm("Delete the file as well?", "Yes", "No", "Cancel", QString());
        switch (toolBox::confirmResult().button) {
        case 1:
            s->deleteFile(true);
            break;
        case 2:
            s->deleteFile(false);
            break;
        case 3:
            return;
        default:
            break;
        }
    }
    // The details window stores its edits while the song is still in its place.
    unloadDetailsWindow();
    trashMan::addSong(s);
    removeSongFromList(n);
    setDirty(true);
    mainModule::setStatus(s->title() + " Trashed", false);
    if (listman::getMode() == 3)
        refreshList();
}

void trashCheckedSongs()
{
    setDirty(true);
    bool other = false;
    for (int n = 1; n <= getSongCount() && !other; ++n)
        other = at(n).checked() && !libraryMan::songIDExists(at(n).IDnum());
    bool deleteFiles = false;
    if (other) {
        toolBox::askConfirm("Delete the files as well?\r\nNOTE: Will not delete library song files.", "Yes", "No",
                            "Cancel", QString());
        const int answer = toolBox::confirmResult().button;
        if (answer == 3)
            return;
        deleteFiles = answer == 1;
    }
    unloadDetailsWindow();
    int trashed = 0;
    for (int n = 1; n <= getSongCount(); ++n) {
        const songPtr& s = g_songs[static_cast<size_t>(n)];
        if (!s->checked())
            continue;
        s->deleteFile(deleteFiles && !libraryMan::songIDExists(s->IDnum()));
        trashMan::addSong(s);
        ++trashed;
    }
    for (int n = getSongCount(); n >= 1; --n)
        if (at(n).checked())
            removeSongFromList(n);
    setDirty(true);
    mainModule::setStatus("Entries deleted: " + rt::str(trashed), false);
    if (listman::getMode() == 3)
        refreshList();
}

void clearList()
{
    while (getSongCount() > 0) {
        const int before = getSongCount();
        trashSong(before);
        doEvents();
        // Cancel keeps the song: the clear ends there and the playlist stays unsaved.
        if (getSongCount() >= before)
            return;
    }
    setDirty(false);
}

void removeSongFromList(double songNum)
{
    std::vector<songPtr> kept;
    kept.reserve(g_songs.size());
    for (int n = 1; n <= getSongCount(); ++n)
        if (n != songNum)
            kept.push_back(g_songs[static_cast<size_t>(n)]);
    g_songs.assign(1, nullptr);
    for (const songPtr& s : kept) {
        appendSong(s);
        s->setNum(getSongCount(), false);
    }
    if (songNum >= 1 && songNum == static_cast<int>(songNum))
        listView::viewSongRemoved(g_viewIndex, static_cast<int>(songNum));
    setDirty(true);
}

// ---- Search filter

void applyFilter(const QString& filterType, const QString& filterText)
{
    emptyView();
    const QVector<listView::FilterTerm> terms = listView::filterTerms(filterType, filterText);
    for (int n = 1; n <= getSongCount(); ++n)
        if (listView::matchesAll(at(n), terms))
            g_viewIndex.push_back(n);
    listView::reportFilterResult(viewCount());
}

void clearFilter(bool quiet)
{
    emptyView();
    listView::reportFilterCleared(quiet, getSongCount(), "songs");
}

// ---- Shuffling and grouping

void shuffleSongs()
{
    const int count = getSongCount();
    const std::vector<int> targets = listView::shuffleTargets(count);
    for (int i = 1; i <= count; ++i)
        moveSongWithinList(i, targets[static_cast<size_t>(i)], true);
    setDirty(true);
    refreshList();
}

void groupSongs(const QString& byFieldIn)
{
    const QString byField = byFieldIn.toLower();
    if (byField != "genre" && byField != "mood") {
        mainModule::debugLog("Error in playlistMan.groupSongs() byField name " + byField + " is unknown", true);
        return;
    }
    listView::groupByField(byField, getSongCount(), [](int n) -> song& { return at(n); },
                           [](const QString& id) { moveSongWithinList(findSongNumByID(id), 1, true); });
    mainModule::setStatus("Song grouping done", true);
    setDirty(true);
    refreshList();
}

// ---- Sending songs to other lists

void sendSongsToAnotherMode(int targetMode, double songNum)
{
    if (!inRange(songNum)) {
        mainModule::logError("playlistMan.sendSongsToAnotherMode",
                             "supplied song number (" + rt::str(songNum) + ") is invalid.");
        return;
    }
    const int dragged = static_cast<int>(songNum);
    if (at(dragged).getFileType().toLower() == "cda") {
        mainModule::setStatus("CD Audio tracks can only live in the playlist mode.", false);
        return;
    }
    std::vector<songPtr> chosen;
    if (at(dragged).checked()) {
        for (int n = 1; n <= getSongCount(); ++n)
            if (at(n).checked())
                chosen.push_back(g_songs[static_cast<size_t>(n)]);
    } else {
        chosen.push_back(g_songs[static_cast<size_t>(dragged)]);
    }
    const bool toHDD = frmSettings::get()->chkLibHDDCopy->isChecked();
    for (const songPtr& s : chosen) {
        switch (targetMode) {
        case 0:
            libraryMan::addSongObject(*s, QString());
            if (toHDD)
                libraryMan::copySongToHDD(*s, true);
            break;
        case 1: mp3man::addSong(*s, QString(), false); break;
        case 2: mixDiscMan::addSong(*s, QString(), false); break;
        default: break;
        }
    }
}

// ---- Playlist file

const QString kPlaylistFilter = "Playlists (*.m3u)|*.m3u|All Files (*.*)|*.*";

namespace {
// The values of the song block being read.
struct Collected {
    QString title, id, artist, album, genre, volume;
    bool hasRating = false;
    double rating = 0;
    bool bookmark = false;
};

// One path line: a new song unless the playlist holds it already.
void addEntry(Collected& c, const QString& folder, const QString& name)
{
    const QString path = folder + "\\" + name;
    bool offline = true;
    double size = 5000000;
    if (toolBox::fileExists(path)) {
        offline = false;
        size = double(fs::length(path));
    }
    bool duplicate = false;
    for (int n = 1; n <= getSongCount() && !duplicate; ++n) {
        song& listed = at(n);
        duplicate = listed.IDnum() == c.id || (listed.longFilename() == name && listed.fileSize() == size);
    }
    if (!duplicate) {
        auto s = std::make_shared<song>();
        s->init(getSongCount() + 1, size, QString(), name, folder, offline, c.volume, QString());
        appendSong(s);
        s->setList(3);
        if (!offline)
            s->analyizeID3();
        if (!c.id.isEmpty())
            s->IDnum(c.id);
        if (!c.title.isEmpty())
            s->title(c.title);
        if (!c.artist.isEmpty())
            s->artist(c.artist);
        if (!c.album.isEmpty())
            s->album(c.album);
        if (!c.genre.isEmpty())
            s->genre(c.genre);
        if (!c.volume.isEmpty())
            s->volumeLabel(c.volume);
        if (c.hasRating)
            s->rating(static_cast<int>(rt::roundHalfEven(c.rating)));
        s->bookmarked(c.bookmark);
        if (s->artist().isEmpty())
            s->guessArtistName();
        if (s->album().isEmpty())
            s->guessAlbumName();
        if (s->title().isEmpty())
            s->guessSongTitle();
        if (libraryMan::songIDExists(s->IDnum())) {
            songPtr lib = libraryMan::getSongReference(s->IDnum());
            if (rt::val(lib->IDnum()) > 0)
                s->cloneSelf(*lib, 2);
        }
    }
    c = Collected();
    if (!duplicate && listman::getMode() == 3)
        refreshList();
    doEvents();
}

// The Windows path of a path line. The drive-letter form ("E:\\Music\\a.mp3") stays as it is;
// a host path ("/music/a b.mp3"), a file URL and a path relative to the playlist's own folder
// (as other players on this machine write them) go through the drive map. "" when the line
// names no place the program can reach.
QString entryPath(const QString& line, const QString& playlistFile)
{
    if (line.size() >= 2 && line.at(1) == ':' && line.at(0).isLetter())
        return line;
    if (line.startsWith("\\\\"))
        return line; // a network share
    QString host;
    if (line.startsWith("file:", Qt::CaseInsensitive)) {
        const QUrl url(line);
        if (!url.isLocalFile())
            return QString();
        host = url.toLocalFile();
    } else if (line.startsWith('/')) {
        host = line;
    } else if (line.startsWith('\\')) {
        // From the root of the playlist's drive.
        return playlistFile.left(2) + line;
    } else {
        // Relative to the playlist's folder; a Windows program writes "\\" between the names.
        QString rel = line;
        if (!rel.contains('/'))
            rel.replace('\\', '/');
        const QString folder = playlistFile.left(std::max<qsizetype>(0, playlistFile.lastIndexOf('\\')));
        const QString hostFolder = folder.isEmpty() ? QString() : fs::host(folder);
        if (hostFolder.isEmpty())
            return QString();
        host = hostFolder + "/" + rel;
    }
    return drives::toWindows(QDir::cleanPath(host));
}

// Reads the lines of a playlist file into the list; false (logged) when a line cannot be read.
bool readPlaylist(const QString& file, const QStringList& lines)
{
    Collected c;
    for (const QString& line : lines) {
        if (line.left(8).toLower() == "#extinf:") {
            const qsizetype comma = line.indexOf(',');
            c.title = comma < 0 ? line : line.mid(comma + 1);
        }
        if (!line.startsWith('#')) {
            if (line.trimmed().isEmpty())
                continue;
            const QString path = entryPath(line, file);
            const qsizetype slash = path.lastIndexOf('\\');
            if (slash < 0) {
                mainModule::logError("playlistMan.loadPlaylistContents", "no drive holds [" + line + "]");
                c = Collected();
                continue;
            }
            addEntry(c, path.left(slash), path.mid(slash + 1));
        }
        if (line.left(4).toLower() == "#vq_") {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0) {
                mainModule::logError("playlistMan.loadPlaylistContents", "5 Invalid procedure call or argument [" +
                                                                             line + "]");
                return false;
            }
            const QString key = line.left(colon).toLower();
            const QString value = line.mid(colon + 1);
            if (key == "#vq_idnum") {
                c.id = value;
            } else if (key == "#vq_artist") {
                c.artist = value;
            } else if (key == "#vq_album") {
                c.album = value;
            } else if (key == "#vq_title") {
                c.title = value;
            } else if (key == "#vq_genre") {
                c.genre = value;
            } else if (key == "#vq_rating") {
                bool overflow = false;
                const double r = rt::val(value);
                rt::cInt(r, &overflow);
                if (overflow) {
                    mainModule::logError("playlistMan.loadPlaylistContents", "6 Overflow [" + line + "]");
                    return false;
                }
                c.hasRating = true;
                c.rating = r;
            } else if (key == "#vq_volume") {
                c.volume = value;
            } else if (key == "#vq_bookmark") {
                c.bookmark = value.left(1).toLower() == "t";
            }
        }
    }
    return true;
}

// Reads a playlist file's lines; a file that cannot be read is logged and shown in the status bar.
bool readPlaylistFile(const QString& path, QStringList& lines)
{
    const fs::ReadResult read = path.isEmpty() ? fs::ReadResult{} : textfile::readLines(path, lines, fs::cap::kSongList);
    if (read)
        return true;
    mainModule::logError("playlistMan.loadPlaylistContents",
                         read.tooLarge() ? read.refusal(path) : "53 File not found [" + path + "]");
    mainModule::setStatus("Could not read the playlist file " + path, true);
    return false;
}

// The load; makeCurrent: the file becomes the current playlist file unless the load was
// cancelled (the open dialog's file, also when it appends). A file that cannot be read leaves
// the list, its file and its saved state as they were.
void load(const QString& pathIn, bool makeCurrent)
{
    const QString path = pathIn.isEmpty() ? g_playlistFile : pathIn;
    QStringList lines;
    if (!readPlaylistFile(path, lines))
        return;
    bool replace = true;
    if (getSongCount() > 0) {
        const int answer = dialogs::msgBox("Append new entries to existing ones?", dialogs::vbYesNoCancel | dialogs::vbQuestion);
        if (answer == dialogs::vbCancel)
            return;
        replace = answer == dialogs::vbNo;
    }
    if (replace && isDirty()) {
        const int answer =
            dialogs::msgBox("Save current playlist before closing it?", dialogs::vbYesNoCancel | dialogs::vbQuestion);
        if (answer == dialogs::vbCancel)
            return;
        if (answer == dialogs::vbYes) {
            savePlaylist();
            // The save may have written this very file.
            if (!readPlaylistFile(path, lines))
                return;
        }
    }
    if (replace) {
        g_songs.assign(1, nullptr);
        // The view named songs of the list just dropped.
        emptyView();
    }
    const QString previousFile = g_playlistFile;
    if (makeCurrent || replace)
        g_playlistFile = path;
    const int before = getSongCount();
    if (!readPlaylist(path, lines)) {
        // A file read only in part is not made current: saving would cut it short.
        g_playlistFile = previousFile;
        setDirty(true);
        return;
    }
    if (replace)
        setDirty(false);
    else if (getSongCount() > before)
        setDirty(true);
    scrollToBookmark();
}
}

void openPlaylistAskForFilename()
{
    const QString name = dialogs::getOpenFileName("Open Playlist", kPlaylistFilter, QString());
    if (name.isEmpty())
        return;
    load(name, true);
}

void loadPlaylistContents(const QString& path)
{
    load(path, false);
}

void savePlaylist()
{
    if (g_playlistFile.isEmpty()) {
        // The question below is the only one about overwriting.
        const QString name = dialogs::getSaveFileName("Save Playlist", kPlaylistFilter, QString(), false);
        if (name.isEmpty())
            return; // cancelled
        if (toolBox::fileExists(name) &&
            dialogs::msgBox("Overwrite existing file?", dialogs::vbOKCancel | dialogs::vbQuestion) == dialogs::vbCancel) {
            mainModule::setStatus("Playlist not saved", true);
            return;
        }
        g_playlistFile = name;
    }
    textOut out;
    out.writeLine("#EXTM3U");
    for (int n = 1; n <= getSongCount(); ++n)
        at(n).saveToM3U(out);
    if (!fs::writeAll(g_playlistFile, out.bytes())) {
        mainModule::debugLog("Unknown error in playlistMan.savePlaylist() : 75 Path/File access error [" +
                                 g_playlistFile + "]",
                             true);
        mainModule::setStatus("Playlist not saved", true);
        return;
    }
    setDirty(false);
}

// ---- HTML export

namespace {
void writeHTMLRows(textOut& out, const QStringList& used)
{
    for (int pos = 1; pos <= listedCount(); ++pos) {
        const int n = listedSong(pos);
        if (n == 0)
            break;
        at(n).addToHTMLFile(out, used);
    }
}

QString htmlHeaderCell() { return "Playlist (" + g_playlistFile + ")"; }
}

QByteArray htmlText(const QStringList& fields)
{
    return libraryMan::htmlListText(libraryMan::htmlFields(fields), htmlHeaderCell(), writeHTMLRows);
}

void exportHTML(const QString& path, const QStringList& fields)
{
    libraryMan::exportHTMLList(path, fields, htmlHeaderCell(), writeHTMLRows);
}

// ---- Folder import

namespace {
QString importListing() { return App::Path() + "\\~import.lst"; }

// Runs a listing command and reads the listing's lines.
fs::ReadResult runListing(const QString& command, QStringList& lines)
{
    const QString listing = importListing();
    // A listing left by an earlier import must not stand in for one that never ran.
    fs::remove(listing);
    clsThread thread;
    if (thread.launch(command, 300)) {
        while (thread.isOpen()) {
            doEvents();
            QThread::msleep(5);
        }
    }
    return textfile::readLines(listing, lines, fs::cap::kSongList);
}

// Matches the listed songs with the library and adds them to the playlist.
void addListedSongs(std::vector<songPtr>& listed)
{
    for (const songPtr& s : listed) {
        const QString id = libraryMan::findSongIDBySizeAndName(s->fileSize(), s->longFilename(), 0);
        if (!id.isEmpty()) {
            const QString longName = s->storedLongFilename();
            const QString shortName = s->storedShortFilename();
            const QString folder = s->folder();
            s->cloneSelf(*libraryMan::getSongReference(id), 0);
            s->longFilename(longName);
            s->shortFilename(shortName);
            s->folder(folder);
        } else {
            s->analyizeID3();
            if (s->artist().isEmpty() || s->artist() == "???")
                s->guessArtistName();
            if (s->album().isEmpty() || s->album() == "???")
                s->guessAlbumName();
            if (s->title().isEmpty() || s->title() == "???")
                s->guessSongTitle();
        }
        QString libID;
        if (!s->IDnum().isEmpty() && libraryMan::songIDExists(s->IDnum()))
            libID = s->IDnum();
        else
            libID = libraryMan::findSongIDBySizeAndName(s->fileSize(), s->longFilename(), 0);
        if (!libID.isEmpty()) {
            songPtr lib = libraryMan::getSongReference(libID);
            if (rt::val(lib->IDnum()) > 0)
                s->cloneSelf(*lib, 2);
        }
        addSong(*s, "false", false);
    }
}

void importDone(const QString& folder)
{
    mainModule::setStatus("Imported [" + folder + "] contents into playlist", true);
    mainModule::debugLog(" -> done", false);
    listman::refreshList();
}
}

QString importCommand(const QString& folder, const QString& listingFile)
{
    // Only cleaned values go into the batch line: a name cannot end the quotes or redirect.
    return "dir \"" + batchText::clean(folder) + "\" /X /-c /on > \"" + batchText::clean(listingFile) + "\"";
}

void importFolder(const QString& folder)
{
    if (folder.isEmpty())
        return;
    mainModule::setStatus("importing [" + folder + "] contents into playlist", true);
    mainModule::debugLog("Importing [" + folder + "] contents into playlist", false);
    const QString os = mainModule::osName();
    if (os == "98" || os == "95" || os == "ME") {
        importFolder98(folder);
        return;
    }
    QStringList lines;
    const fs::ReadResult read = runListing(importCommand(folder, importListing()), lines);
    if (!read) {
        mainModule::logError("playlistMan.importFolder", read.tooLarge() ? read.refusal(importListing())
                                                                         : "53 File not found [" + importListing() + "]");
        return;
    }
    importListed(lines, libraryMan::ListingLayout::NT);
    importDone(folder);
}

void importListed(const QStringList& lines, libraryMan::ListingLayout layout)
{
    const QStringList types = toolBox::fileTypes();
    std::vector<songPtr> listed;
    for (const libraryMan::ListedFile& f : libraryMan::parseListing(lines, layout, types)) {
        QString shortName = f.shortName;
        if (layout == libraryMan::ListingLayout::NT) {
            if (!toolBox::isMusicFileType(toolBox::getFileExtension(f.longName)))
                continue;
        } else {
            // The short name's extension column in lower case.
            const qsizetype dot = shortName.lastIndexOf('.');
            if (dot >= 0)
                shortName = shortName.left(dot + 1) + shortName.mid(dot + 1).toLower();
        }
        auto s = std::make_shared<song>();
        s->init(static_cast<int>(listed.size()) + 1, f.size, shortName, f.longName, f.folder, false, QString(),
                QString());
        listed.push_back(s);
    }
    addListedSongs(listed);
}

void importFolder98(const QString& folder)
{
    mainModule::debugLog("deferred to Windows 95/98 compatible function", false);
    mainModule::debugLog("importing [" + folder + "] contents into playlist", false);
    const QStringList types = toolBox::fileTypes();
    const QString command = libraryMan::scanCommand(libraryMan::ListingLayout::Win9x, folder, types, importListing());
    QStringList lines;
    const fs::ReadResult read = runListing(command, lines);
    if (!read) {
        mainModule::logError("playlistMan.importFolder98", read.tooLarge() ? read.refusal(importListing())
                                                                           : "53 File not found [" + importListing() + "]");
        return;
    }
    importListed(lines, libraryMan::ListingLayout::Win9x);
    importDone(folder);
}

void importOther()
{
    frmImportOther* w = frmImportOther::get();
    dialogs::showModal(w);
    const QString folder = w->result == 1 ? w->txtPath->text() : QString();
    frmImportOther::unload();
    doEvents();
    if (!folder.isEmpty())
        importFolder(folder);
}

// ---- Random fill

void fillRandom()
{
    if (libraryMan::getSongCount() < 1) {
        dialogs::msgBox("Random songs are plucked from the library.\r\nHowever you don't have a library open!",
                        dialogs::vbOKOnly);
        return;
    }
    frmAskMoodRing::ask(3);
}

void pickRandomSongs(bool useMoodRing)
{
    frmSettings* settings = frmSettings::get();
    if (settings->chkIgnoreOffline->isChecked() && !libraryMan::hasOnlineSongFile()) {
        dialogs::msgBox("You have selected (in settings) to not randomly choose songs that are offline,\r\n"
                        "however it appears that the library you have open right now contains no online songs.",
                        dialogs::vbOKOnly);
        return;
    }
    frmMain* f = frmMain::get();
    f->abortRandomSelection = false;
    f->cmdAbort->setText("Abort!  Picking random songs.");
    f->cmdAbort->show();
    mainModule::setStatus("Choosing random songs for your playlist.", true);
    doEvents();
    const double target = std::max(1.0, rt::intPart(libraryMan::getSongCount() * 0.1));
    genreManager::startFill(target);
    libraryMan::buildRandomLists();
    double added = 0;
    int refusedInARow = 0;
    while (added < target) {
        if (pickRandomSong(useMoodRing)) {
            added += 1;
            refusedInARow = 0;
        } else {
            ++refusedInARow;
        }
        refreshList();
        doEvents();
        if (f->abortRandomSelection) {
            genreManager::hideFillProgress();
            f->abortRandomSelection = false;
            f->cmdAbort->hide();
            mainModule::debugLog("Aborting random song selection", false);
            break;
        }
        if (refusedInARow >= listView::kMaxRefusedPicks) {
            mainModule::debugLog(listView::fillExhaustedText(), false);
            break;
        }
    }
    f->abortRandomSelection = false;
    f->cmdAbort->hide();
    mainModule::setStatus(refusedInARow >= listView::kMaxRefusedPicks ? listView::fillExhaustedText()
                                                                       : "Done choosing random songs",
                          true);
    genreManager::hideFillProgress();
    libraryMan::saveRecents();
}

bool pickRandomSong(bool useMoodRing)
{
    frmMain* f = frmMain::get();
    songPtr drawn;
    for (;;) {
        drawn = libraryMan::getRandomSong(useMoodRing);
        const int n = drawn ? drawn->getNum() : -1;
        if (n < 0) {
            mainModule::debugLog(
                "Aborting random song selection because the library doesn't appear to have any songs", true);
            f->abortRandomSelection = true;
            f->cmdAbort->hide();
            return false;
        }
        if (n > 0)
            break;
        doEvents();
        if (f->abortRandomSelection)
            return false;
    }
    song candidate;
    candidate.cloneSelf(*drawn, 0);

    frmSettings* settings = frmSettings::get();
    auto limit = [](QCheckBox* chk, QLineEdit* txt, double& v) {
        if (!chk->isChecked())
            return false;
        v = rt::val(txt->text());
        return true;
    };
    double v = 0;
    if (settings->chkIgnoreOffline->isChecked() && candidate.offline())
        return false;
    const double mb = 1024.0 * 1024.0;
    if (limit(settings->chkIgnoreSmall, settings->txtIgnoreSmall, v) && v > 0 && v < 32767 &&
        candidate.fileSize() < rt::intPart(v) * mb)
        return false;
    if (limit(settings->chkIgnoreBig, settings->txtIgnoreBig, v) && v > 0 && v < 32767 &&
        candidate.fileSize() > rt::intPart(v) * mb)
        return false;
    if (limit(settings->chkIgnoreSmallMinutes, settings->txtIgnoreSmallMinutes, v) && v > candidate.getMinutes())
        return false;
    if (limit(settings->chkIgnoreBigMinutes, settings->txtIgnoreBigMinutes, v) && candidate.getMinutes() > v)
        return false;
    const bool ignoreRemixes = settings->chkIgnoreRemixes->isChecked();
    for (int n = 1; n <= getSongCount(); ++n) {
        song& listed = at(n);
        if (listed.IDnum() == candidate.IDnum())
            return false;
        if (listed.longFilename().compare(candidate.longFilename(), Qt::CaseInsensitive) == 0 &&
            listed.fileSize() == candidate.fileSize())
            return false;
        if (ignoreRemixes && candidate.isRemix(listed.IDnum()))
            return false;
    }
    int chance = candidate.rating() + 50 - libraryMan::getRecentScore(candidate.IDnum());
    if (chance < 1)
        return false;
    chance = std::min(chance, 100);
    const int roll = static_cast<int>(rt::intPart(rt::rnd() * 100 + 1));
    if (roll > chance)
        return false;
    libraryMan::addToCurrentMix(candidate.IDnum());
    candidate.setChecked("false");
    addSong(candidate, QString(), true);
    return true;
}

}
