#include "mixdisc/mixDiscMan.h"
#include "core/clsThread.h"
#include "core/frmLog.h"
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
#include "mixdisc/frmManageMixDisc.h"
#include "mixdisc/frmSyncMixDisc.h"
#include "moods/frmAskMoodRing.h"
#include "moods/genreManager.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/shell.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "players/frmFindFile.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include "song/frmSongDetails.h"
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace mixDiscMan {
namespace {

// ---- Module state
std::vector<mixDiscSizeModifier> g_sizeModifiers; // entries 1.. in [0..]
QString g_outputFolder;
int g_discType = 0;
double g_customSizeMB = 0;
bool g_useSizeModForCustom = false;
bool g_settingsSaved = false;
unsigned char g_discStatus = 0;
bool g_useSizeModifiers = false;
bool g_unsyncedChanges = false;
double g_capacityBytes = 0;
double g_remainingBytes = 0;
double g_usedBytes = 0;
bool g_burnAfterSync = false;

std::vector<songPtr> g_songs{nullptr}; // slot 0 is kept empty; songs are 1 to the count
QVector<int> g_view;                   // the song numbers in view order; empty: not sorted or filtered
bool g_refreshing = false;

// Sync state. The sync keeps the song objects themselves, so a list changed while it runs
// cannot make it copy the wrong song.
std::vector<songPtr> g_syncList; // positions 1.. in [0..]
int g_syncIndex = 0;
QString g_skipVolume;
bool g_syncRunning = false;
bool g_copyRunning = false;
bool g_cancelPending = false;
int g_syncFailures = 0; // songs of the running sync that could not be copied

// Continuous playback.
bool g_continuousPlay = false;
double g_playPosition = 0;
QString g_playingID;

constexpr double kMB = 1048576;

int count() { return static_cast<int>(g_songs.size()) - 1; }
song& at(int n) { return *g_songs[static_cast<size_t>(n)]; }
bool valid(double n) { return n >= 1 && n <= count(); }

QString noFinalBackslash(QString path)
{
    if (path.endsWith('\\'))
        path.chop(1);
    return path;
}

// A small round light of one colour, the size of the status pictures (105 x 105 twips).
QPixmap statusLight(const QColor& colour)
{
    const int side = ui::px(105);
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(colour);
    p.drawEllipse(0, 0, side - 1, side - 1);
    return pm;
}

// Waits for a batch thread, letting the message loop run.
void waitFor(clsThread& t)
{
    while (t.isOpen())
        doEvents();
}

// A copy name that stays inside the output folder: not empty and not made of dots and blanks.
bool safeCopyName(const QString& name)
{
    for (const QChar c : name)
        if (c != '.' && c != ' ')
            return !name.contains('\\') && !name.contains('/') && !name.contains(':');
    return false;
}

// True when the song's own file lies in the output folder (it is the copy the list owns).
bool fileIsInOutputFolder(const song& s)
{
    return (noFinalBackslash(s.folder()) + "\\").compare(outputFolder(), Qt::CaseInsensitive) == 0;
}

int checkValue(QCheckBox* box) { return box && box->isChecked() ? 1 : 0; }

// True when the burner script of this disc's kind is set; otherwise says so to the user.
bool burnerReady()
{
    if (!frmSettings::get()->pluginScript(isAudioDisc() ? 2 : 3).isEmpty())
        return true;
    dialogs::msgBox("I cannot burn CDs yet because the CD burning plugin is not configured.\r\n"
                    "If you have a 3rd party program to burn discs (such as nero) I can use it.\r\n"
                    "Please see the help doc on how to configure the plugin script so that I can use your "
                    "burning software.",
                    dialogs::vbOKOnly);
    return false;
}

// The path of the file that a song of the list holds in the output folder: its own file.
QString ownFile(const song& s) { return noFinalBackslash(s.folder()) + "\\" + s.longFilename(); }

// True when a listed song other than s holds the file: as its own file, or as the copy it
// counts as its own.
bool heldByOther(const songPtr& s, const QString& path)
{
    for (int n = 1; n <= count(); ++n) {
        const songPtr& t = g_songs[static_cast<size_t>(n)];
        if (t == s)
            continue;
        if (ownFile(*t).compare(path, Qt::CaseInsensitive) == 0)
            return true;
        if (!t->offline() && !t->copyPath().isEmpty() &&
            (t->copyPath() + t->copyFilename()).compare(path, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// ---- Disc settings and disc-space model

double discTypeCapacity(int discType, double customSizeMB)
{
    switch (discType) {
    case 0:
    case 2: return 650 * kMB;
    case 1:
    case 3: return 700 * kMB;
    case 4: return std::ceil(4.7 * 1024 * 1024 * 1024);
    case 5: return customSizeMB * kMB;
    default: return 0;
    }
}

void setBurnAfterSync(bool value, bool checkBurner)
{
    g_burnAfterSync = value;
    if (!value || !checkBurner)
        return;
    if (!burnerReady())
        g_burnAfterSync = false;
    // The window's box shows the flag as it ended.
    if (frmManageMixDisc::exists()) {
        QCheckBox* box = frmManageMixDisc::get()->chkBurn;
        const bool blocked = box->blockSignals(true);
        box->setChecked(g_burnAfterSync);
        box->blockSignals(blocked);
    }
}

bool burnAfterSync() { return g_burnAfterSync; }
bool isAudioDisc() { return g_useSizeModifiers; }
void setAudioDisc(bool audio) { g_useSizeModifiers = audio; }

void setDiscCapacity(double bytes)
{
    g_capacityBytes = bytes;
    g_remainingBytes = bytes;
    g_usedBytes = 0;
}

double capacityBytes() { return g_capacityBytes; }
double remainingBytes() { return g_remainingBytes; }
double usedBytes() { return g_usedBytes; }

QString outputFolder() { return g_outputFolder.endsWith('\\') ? g_outputFolder : g_outputFolder + '\\'; }
void setOutputFolder(const QString& folder) { g_outputFolder = folder.endsWith('\\') ? folder : folder + '\\'; }

unsigned char discStatus() { return g_discStatus; }

void setDiscStatus(unsigned char status)
{
    g_discStatus = status;
    drawDiscStatusLight();
    doEvents();
}

bool settingsSaved() { return g_settingsSaved; }

void setSizeModifier(const QString& fileType, double ratio)
{
    if (!(ratio > 0))
        return;
    const QString t = fileType.toLower();
    auto it = std::find_if(g_sizeModifiers.begin(), g_sizeModifiers.end(), [&](const mixDiscSizeModifier& m) {
        return m.type.compare(t, Qt::CaseInsensitive) == 0;
    });
    if (it != g_sizeModifiers.end())
        it->ratio = ratio;
    else
        g_sizeModifiers.push_back({t, ratio});
    registry::saveSetting("velloquin", "mixDisc", "sizeMod_" + t, rt::str(ratio));
}

void loadSizeModifiers()
{
    g_sizeModifiers.clear();
    for (int i = 1; i <= 500; ++i) {
        const QString type = registry::getSetting("velloquin", "fileTypes", "type" + QString::number(i), "notype");
        if (type == "notype")
            break;
        g_sizeModifiers.push_back({type, rt::val(registry::getSetting("velloquin", "mixDisc", "sizeMod_" + type, "1"))});
    }
}

int sizeModifierCount() { return static_cast<int>(g_sizeModifiers.size()); }

const mixDiscSizeModifier& sizeModifier(int n)
{
    static const mixDiscSizeModifier none;
    return n >= 1 && n <= sizeModifierCount() ? g_sizeModifiers[static_cast<size_t>(n - 1)] : none;
}

double applySizeModifier(double bytes, const QString& fileType)
{
    if (!g_useSizeModifiers)
        return bytes;
    for (const mixDiscSizeModifier& m : g_sizeModifiers)
        if (m.type.compare(fileType, Qt::CaseInsensitive) == 0)
            return bytes * m.ratio;
    return bytes;
}

void fitSongOnDisc(int songNum)
{
    if (!valid(songNum))
        return;
    song& s = at(songNum);
    const double size = s.fileSize();
    if (g_remainingBytes >= size) {
        s.outputDevice(1);
        s.copyPath(outputFolder());
        g_remainingBytes -= size;
        g_usedBytes += size;
    } else {
        s.outputDevice(-1);
        s.copyPath(QString());
    }
}

void reallocateSongs()
{
    g_remainingBytes = g_capacityBytes;
    g_usedBytes = 0;
    for (int n = 1; n <= count(); ++n)
        at(n).setNum(n, false);
}

void updateFillMeter()
{
    int percent = 0;
    if (g_capacityBytes == 0) {
        g_discStatus = 0;
    } else {
        g_discStatus = 2;
        percent = static_cast<int>(std::floor(g_usedBytes * 100 / g_capacityBytes));
    }
    listman::setPercentFull(2, std::clamp(percent, 0, 100));
}

void drawDiscStatusLight()
{
    static const QColor colours[3] = {QColor(0xE0, 0x20, 0x20), QColor(0xF0, 0xE0, 0x20), QColor(0x20, 0xC0, 0x30)};
    PictureBox* box = frmMain::get()->picMode[2];
    if (!box)
        return;
    if (g_discStatus <= 2)
        box->paintPicture(statusLight(colours[g_discStatus]), 55, 100, 105, 105);
    box->update();
}

bool unsyncedChanges() { return g_unsyncedChanges; }

void setUnsyncedChanges(bool value)
{
    g_unsyncedChanges = value;
    if (listman::getMode() != 2 || !frmMain::exists())
        return;
    PictureBox* button = frmMain::get()->pbSubMenu[3];
    if (!button)
        return;
    button->setPicture(frmImages::get()->imgButton[value ? 1 : 0]);
    toolBox::printCentered(button, "Sync Changes");
}

// ---- List contents

int getSongCount() { return count(); }
songPtr songAt(int n) { return valid(n) ? g_songs[static_cast<size_t>(n)] : nullptr; }

void addSong(song& theSong, const QString& offlineText, bool quiet)
{
    for (int i = 1; i <= count(); ++i) {
        song& s = at(i);
        if (s.IDnum() == theSong.IDnum()) {
            mainModule::setStatus("The song [" + theSong.title() + "] is already on this list", false);
            return;
        }
        if (s.longFilename() == theSong.longFilename() && s.fileSize() == theSong.fileSize())
            mainModule::setStatus("The song [" + theSong.title() + "] appears to be a duplicate", false);
    }
    auto copy = std::make_shared<song>();
    copy->cloneSelf(theSong, 0);
    copy->setList(2);
    g_songs.push_back(copy);
    if (copy->getFileType().compare("cda", Qt::CaseInsensitive) == 0)
        copy->copyFilename(copy->generateTrackName(isAudioDisc() ? "wav" : "mp3"));
    copy->setNum(count(), false);
    copy->setChecked("false");
    const QChar c = offlineText.isEmpty() ? QChar() : offlineText[0].toLower();
    copy->offline(c != 'f');
    setUnsyncedChanges(true);
    listman::refreshList();
    updateFillMeter();
    if (!quiet)
        mainModule::setStatus(copy->title() + " added to mix disc", false);
}

void addDroppedFile(const QString& path)
{
    const double size = static_cast<double>(std::max<qint64>(0, fs::length(path)));
    const int cut = path.lastIndexOf('\\');
    const QString name = path.mid(cut + 1);
    const QString folder = cut < 0 ? QString() : path.left(cut);
    song s;
    s.init(0, size, name, name, folder, true, "(Unknown)", "");
    s.setList(2);
    const QString id = libraryMan::findSongIDBySizeAndName(size, s.longFilename(), 0);
    if (rt::val(id) > 0 && libraryMan::songIDExists(id))
        s.cloneSelf(*libraryMan::getSongReference(id), 2);
    for (int i = 1; i <= count(); ++i) {
        song& o = at(i);
        if (o.fileSize() == s.fileSize() &&
            (o.longFilename().toLower() == s.longFilename().toLower() || o.IDnum() == s.IDnum()))
            return;
    }
    if (s.fileSize() > g_remainingBytes)
        return;
    s.analyizeID3();
    addSong(s, QString(), false);
}

void restoreSongObject(song& theSong)
{
    for (int i = 1; i <= count(); ++i)
        if (at(i).IDnum() == theSong.IDnum()) {
            mainModule::logError("mixDiscMan.restoreSongObject", "a song with this ID number already exists");
            return;
        }
    auto copy = std::make_shared<song>();
    copy->cloneSelf(theSong, 0);
    copy->setChecked("false");
    g_songs.push_back(copy);
    mainModule::setStatus(copy->title() + " restored to the mix disc", false);
    const int oldNum = copy->getNum();
    if (oldNum != count())
        moveSongWithinList(count(), oldNum, true);
    if (listman::getMode() == 2)
        refreshList();
}

void trashSong(double songNum)
{
    if (!valid(songNum)) {
        mainModule::logError("mixDiscMan.trashSong", "supplied song number (" + rt::str(songNum) + ") is invalid.");
        return;
    }
    const int n = static_cast<int>(songNum);
    if (at(n).checked()) {
        trashCheckedSongs();
        return;
    }
    setUnsyncedChanges(true);
    // The details window stores its edits into the song it shows: close it while the song
    // still has its number.
    if (frmSongDetails::visibleNow())
        frmSongDetails::unload();
    songPtr s = g_songs[static_cast<size_t>(n)];
    // Only the copy in the output folder may be deleted with the entry, never a source file.
    s->deleteFile(!s->offline() && fileIsInOutputFolder(*s));
    trashMan::addSong(s);
    removeSongFromList(n);
    mainModule::setStatus(s->title() + " Trashed", false);
    updateFillMeter();
    refreshList();
}

void trashCheckedSongs()
{
    setUnsyncedChanges(true);
    int trashed = 0;
    for (int i = 1; i <= count(); ++i) {
        songPtr s = g_songs[static_cast<size_t>(i)];
        if (!s->checked())
            continue;
        s->deleteFile(!s->offline() && fileIsInOutputFolder(*s));
        trashMan::addSong(s);
        ++trashed;
    }
    // One rebuild of the list for all of them.
    std::vector<songPtr> kept{nullptr};
    for (int i = 1; i <= count(); ++i)
        if (!at(i).checked())
            kept.push_back(g_songs[static_cast<size_t>(i)]);
    g_songs = std::move(kept);
    reallocateSongs();
    mainModule::setStatus("Entries deleted: " + rt::str(trashed), false);
    updateFillMeter();
    refreshList();
}

void clearList()
{
    while (count() > 0) {
        trashSong(count());
        doEvents();
    }
}

void removeSongFromList(double songNum)
{
    std::vector<songPtr> kept{nullptr};
    for (int i = 1; i <= count(); ++i)
        if (i != songNum)
            kept.push_back(g_songs[static_cast<size_t>(i)]);
    g_songs.assign(1, nullptr);
    g_remainingBytes = g_capacityBytes;
    g_usedBytes = 0;
    for (size_t i = 1; i < kept.size(); ++i) {
        g_songs.push_back(kept[i]);
        kept[i]->setNum(count(), false);
    }
}

QString getSongID(double songNum)
{
    if (!valid(songNum)) {
        mainModule::logError("mixDiscMan.getSongID", "songNum is out of range.");
        return QString();
    }
    return at(static_cast<int>(songNum)).IDnum();
}

void reset()
{
    g_sizeModifiers.clear();
    g_outputFolder.clear();
    g_discType = 0;
    g_customSizeMB = 0;
    g_useSizeModForCustom = false;
    g_settingsSaved = false;
    g_discStatus = 0;
    g_useSizeModifiers = false;
    g_unsyncedChanges = false;
    g_capacityBytes = g_remainingBytes = g_usedBytes = 0;
    g_burnAfterSync = false;
    g_songs.assign(1, nullptr);
    g_view.clear();
    g_refreshing = false;
    g_syncList.clear();
    g_syncIndex = 0;
    g_skipVolume.clear();
    g_syncRunning = g_copyRunning = g_cancelPending = false;
    g_continuousPlay = false;
    g_playPosition = 0;
    g_playingID.clear();
}

// ---- List view

void refreshList()
{
    // Setting the slider redraws the list through its own handler; the outer call draws.
    if (g_refreshing)
        return;
    g_refreshing = true;
    listman::resetGrid(true);
    if (count() > 0) {
        frmMain* f = frmMain::get();
        const int rows = listman::getVisibleRowCount();
        f->sldTopItem->setMaximum(rows + count());
        int top = f->sldTopItem->value();
        if (top > count())
            top = count();
        int last = rows + top;
        const bool viewInUse = !g_view.isEmpty();
        if (viewInUse) {
            if (last > g_view.size())
                last = static_cast<int>(g_view.size());
            if (f->txtFilter->text().isEmpty())
                f->txtFilter->setText("(Sorted)");
        } else if (last > count()) {
            last = count();
        }
        int row = 0;
        for (int p = std::max(top, 1); p <= last && row < rows; ++p) {
            const int n = viewInUse ? g_view[p - 1] : p;
            if (valid(n))
                at(n).addToGrid(++row);
        }
        updateFillMeter();
    }
    g_refreshing = false;
}

void checkSong(double songNum, const QString& checkText)
{
    if (!valid(songNum)) {
        mainModule::logError("mixDiscMan.checkSong", "songNum (" + rt::str(songNum) + ") is out of range)");
        return;
    }
    at(static_cast<int>(songNum)).setChecked(checkText);
}

void checkAll(bool check)
{
    const QString text = check ? "true" : "false";
    if (!g_view.isEmpty()) {
        for (int n : g_view)
            if (valid(n))
                at(n).setChecked(text);
    } else {
        for (int n = 1; n <= count(); ++n)
            at(n).setChecked(text);
    }
}

void checkRange(double a, double b)
{
    const bool viewInUse = !g_view.isEmpty();
    if (viewInUse) {
        const int pa = static_cast<int>(g_view.indexOf(static_cast<int>(a)));
        const int pb = static_cast<int>(g_view.indexOf(static_cast<int>(b)));
        if (pa >= 0)
            a = pa + 1;
        if (pb >= 0)
            b = pb + 1;
    }
    for (double p = std::min(a, b) + 1; p <= std::max(a, b) - 1; ++p) {
        const int pos = static_cast<int>(p);
        const int n = viewInUse ? (pos >= 1 && pos <= g_view.size() ? g_view[pos - 1] : 0) : pos;
        if (valid(n))
            at(n).setChecked(QString());
    }
}

void sortByColumn(const QString& column)
{
    SortedList& list = frmMain::get()->lstSort;
    list.clear();
    doEvents();
    const QString c = column.toLower();
    const bool viewInUse = !g_view.isEmpty();
    const int total = viewInUse ? static_cast<int>(g_view.size()) : count();
    for (int p = 1; p <= total; ++p) {
        const int n = viewInUse ? g_view[p - 1] : p;
        if (!valid(n))
            continue;
        song& s = at(n);
        QString key;
        if (c == "artist") key = s.artist();
        else if (c == "album") key = s.album();
        else if (c == "title") key = s.title();
        else if (c == "genre") key = s.genre();
        else if (c == "length") key = s.duration();
        else if (c == "online?") key = s.offline() ? "True" : "False";
        else if (c == "filename") key = s.longFilename();
        else if (c == "folder") key = s.folder();
        list.addItem(key + "|" + rt::str(n));
    }
    doEvents();
    g_view.clear();
    // The number follows the last "|": a key may hold one of its own.
    for (int i = 0; i < list.listCount(); ++i) {
        const QString& item = list.list(i);
        g_view.append(static_cast<int>(rt::val(item.mid(item.lastIndexOf('|') + 1))));
    }
}

void applyFilter(const QString& defaultType, const QString& searchText)
{
    g_view.clear();
    // A term's text is everything after its first ":", so "folder:E:\Music" keeps its drive.
    // A term with nothing to search for narrows nothing.
    QVector<listView::FilterTerm> terms;
    for (const listView::FilterTerm& t : listView::filterTerms(defaultType, searchText))
        if (!t.text.isEmpty())
            terms.push_back(t);
    for (int n = 1; n <= count(); ++n)
        if (listView::matchesAll(at(n), terms))
            g_view.append(n);
    listView::reportFilterResult(g_view.size());
}

void clearFilter(bool quiet)
{
    g_view.clear();
    listView::reportFilterCleared(quiet, count(), "songs");
}

QVector<int> viewOrder() { return g_view; }

void moveSong(double songNum, double newPos)
{
    if (!valid(songNum)) {
        mainModule::logError("MixDiscMan.moveSong", "supplied song number (" + rt::str(songNum) + ") is out of range");
        return;
    }
    if (at(static_cast<int>(songNum)).checked())
        moveSongGroup(songNum, newPos);
    else
        moveSongWithinList(songNum, newPos, false);
}

void moveSongGroup(double songNum, double newPos)
{
    if (!valid(songNum))
        return;
    const int n = static_cast<int>(songNum);
    int first = n, last = n;
    while (first - 1 >= 1 && at(first - 1).checked())
        --first;
    while (last + 1 <= count() && at(last + 1).checked())
        ++last;
    QStringList ids;
    for (int i = first; i <= last; ++i)
        ids << at(i).IDnum();
    if (frmSettings::get()->chkConfirmMove->isChecked() &&
        dialogs::msgBox("Are you sure you wish to move this group of " + rt::str(ids.size()) + " songs?",
                        dialogs::vbYesNo | dialogs::vbQuestion) == dialogs::vbNo)
        return;
    double target = newPos - 1;
    for (const QString& id : ids) {
        if (newPos < n)
            target += 1;
        if (newPos <= 0)
            target = 0;
        moveSongWithinList(getSongNumByID(id), target, true);
        doEvents();
    }
}

void moveSongWithinList(double songNum, double newPos, bool skipConfirmation)
{
    if (!valid(songNum)) {
        mainModule::logError("mixDiscMan.moveSongWithinList", "songNum (" + rt::str(songNum) + ") is invalid");
        return;
    }
    const int n = static_cast<int>(songNum);
    int pos = static_cast<int>(newPos);
    if (newPos < 1 || newPos > count() + 1)
        pos = count() + 1;
    if (!skipConfirmation && frmSettings::get()->chkConfirmMove->isChecked() &&
        dialogs::msgBox("Are you sure you want to move [" + at(n).title() + "] to # " + rt::str(pos),
                        dialogs::vbOKCancel | dialogs::vbQuestion) == dialogs::vbCancel)
        return;
    setUnsyncedChanges(true);
    g_remainingBytes = g_capacityBytes;
    g_usedBytes = 0;
    songPtr moving = g_songs[static_cast<size_t>(n)];
    if (n > pos) {
        for (int i = n; i >= pos + 1; --i) {
            g_songs[static_cast<size_t>(i)] = g_songs[static_cast<size_t>(i - 1)];
            at(i).setNum(i, true);
        }
    } else if (n < pos) {
        --pos;
        for (int i = n; i <= pos - 1; ++i) {
            g_songs[static_cast<size_t>(i)] = g_songs[static_cast<size_t>(i + 1)];
            at(i).setNum(i, true);
        }
    }
    g_songs[static_cast<size_t>(pos)] = moving;
    moving->setNum(pos, true);
    // One booking pass in the new order names every copy and fits every song again.
    reallocateSongs();
    mainModule::setStatus(moving->title() + " moved to number " + rt::str(pos), false);
    refreshList();
}

void showSongDetails(double songNum)
{
    if (!valid(songNum)) {
        mainModule::logError("mixDiscMan.showSongDetails", "songNum (" + rt::str(songNum) + ") is out of range)");
        return;
    }
    at(static_cast<int>(songNum)).showDetails();
}

void updateSongDetails()
{
    // After a move or a trash the window's number may name another song: store into the one
    // it shows, or nowhere.
    const int n = frmSongDetails::exists() ? frmSongDetails::get()->shownSongNum() : 0;
    if (n < 0) {
        mainModule::debugLog("mixDiscMan.updateSongDetails : the song shown in the details window is no longer on "
                             "the mix disc, its details were not stored");
        listman::refreshList();
        return;
    }
    if (!valid(n)) {
        mainModule::logError("mixDiscMan.updateSongDetails",
                             "supplied song number (" + rt::str(n) +
                                 ") which, i got from the frmSongDetails.lblSongNumber.caption, is invalid.");
        return;
    }
    if (at(n).updateDetails()) {
        mainModule::setStatus("Updated song details.", false);
        setUnsyncedChanges(true);
    }
    listman::refreshList();
}

double getSongNumByID(const QString& id)
{
    const QString wanted = id.toLower();
    for (int n = 1; n <= count(); ++n)
        if (at(n).IDnum().toLower() == wanted)
            return n;
    return 0;
}

// ---- Settings window

void showSettings()
{
    setDiscStatus(1);
    frmManageMixDisc* f = frmManageMixDisc::get();
    loadSizeModifiers();
    fillSizeModifierGrid();
    g_settingsSaved = false;
    f->txtOutputFolder->setText(
        registry::getSetting("velloquin", "mixDisc", "outputFolder", App::Path() + "\\My Mix Disc"));
    const double type = rt::roundHalfEven(rt::val(registry::getSetting("velloquin", "mixDisc", "discType", "1")));
    for (QRadioButton* o : f->opnDiscType)
        o->setAutoExclusive(false), o->setChecked(false), o->setAutoExclusive(true);
    if (type >= 0 && type <= 5)
        f->opnDiscType[static_cast<size_t>(type)]->setChecked(true);
    f->txtCustomSize->setText(registry::getSetting("velloquin", "mixDisc", "customSize", "650").trimmed());
    const QString useMods = registry::getSetting("velloquin", "mixDisc", "useSizeModForCustom", "True");
    f->chkCustomUseModifiers->setChecked(useMods.compare("True", Qt::CaseInsensitive) == 0 || rt::val(useMods) != 0);
    {
        const bool blocked = f->chkBurn->blockSignals(true);
        f->chkBurn->setChecked(g_burnAfterSync);
        f->chkBurn->blockSignals(blocked);
    }
    dialogs::showModal(f);
    frmManageMixDisc::unload();
    updateFillMeter();
}

bool setMDsettings()
{
    frmManageMixDisc* f = frmManageMixDisc::get();
    const QString folderText = f->txtOutputFolder->text();
    const QString folder = noFinalBackslash(folderText);
    if (fs::dirExists(folder)) {
        if (dialogs::msgBox("The folder '" + folderText + "' appears to already exist, it may have files in it.  Use it anyway?",
                            dialogs::vbYesNo | dialogs::vbQuestion) == dialogs::vbNo)
            return false;
    } else {
        const int cut = folder.lastIndexOf('\\');
        const QString parent = cut <= 0 ? QString() : folder.left(cut);
        if (folder.isEmpty() || parent.isEmpty() || !fs::dirExists(parent.size() == 2 ? parent + "\\" : parent)) {
            dialogs::msgBox("I couldn't make the folder " + folderText +
                                ", probably because the parent folder doesn't exist.",
                            dialogs::vbOKOnly);
            return false;
        }
        if (!fs::makeDir(folder) || !fs::dirExists(folder)) {
            mainModule::debugLog("Unknown error in mixDiscMan.setMDsettings() : 75 Path/File access error", true);
            return false;
        }
    }
    setOutputFolder(folderText);

    g_discType = 0;
    for (size_t i = 0; i < f->opnDiscType.size(); ++i)
        if (f->opnDiscType[i]->isChecked())
            g_discType = static_cast<int>(i);
    bool anySelected = false;
    for (QRadioButton* o : f->opnDiscType)
        anySelected = anySelected || o->isChecked();
    g_customSizeMB = rt::val(f->txtCustomSize->text());
    if (g_discType == 5 && g_customSizeMB < 10 &&
        dialogs::msgBox("Are you sure you want your Mix Disc size set to a mear " + rt::str(g_customSizeMB) +
                            " megabytes?",
                        dialogs::vbYesNo | dialogs::vbQuestion) == dialogs::vbNo)
        return false;
    g_useSizeModForCustom = f->chkCustomUseModifiers->isChecked();
    if (anySelected) {
        g_useSizeModifiers = g_discType <= 1 || (g_discType == 5 && g_useSizeModForCustom);
        setDiscCapacity(discTypeCapacity(g_discType, g_customSizeMB));
        // The listed songs are booked on the new disc at once, so the meter counts them.
        reallocateSongs();
    }
    for (const mixDiscSizeModifier& m : g_sizeModifiers)
        registry::saveSetting("velloquin", "mixDisc", "sizeMod_" + m.type, rt::str(m.ratio));
    registry::saveSetting("velloquin", "mixDisc", "outputFolder", folderText);
    registry::saveSetting("velloquin", "mixDisc", "discType", rt::str(g_discType));
    registry::saveSetting("velloquin", "mixDisc", "customSize", f->txtCustomSize->text());
    registry::saveSetting("velloquin", "mixDisc", "useSizeModForCustom", g_useSizeModForCustom ? "True" : "False");
    setDiscStatus(2);
    g_settingsSaved = true;
    doEvents();
    f->close();
    if (count() == 0)
        exploreFolder();
    updateFillMeter();
    if (listman::getMode() == 2)
        refreshList();
    return true;
}

void fillSizeModifierGrid()
{
    FlexGrid* grid = frmManageMixDisc::get()->grid;
    grid->clearCells();
    grid->setFixedRows(0);
    grid->setRows(0);
    grid->setCols(2);
    grid->addItem("Type\t1 MB = ");
    for (const mixDiscSizeModifier& m : g_sizeModifiers)
        grid->addItem(m.type + "\t" + rt::str(m.ratio));
    if (grid->rows() > 1)
        grid->setFixedRows(1);
    for (int c = 0; c < 2; ++c) {
        grid->setColAlignment(c, FlexGrid::LeftCenter);
        grid->setColWidth(c, 1000);
    }
}

// ---- Sync and burn

bool syncRunning() { return g_syncRunning; }

QString syncCommand(bool move, const QString& sourceFolder, const QString& shortName, const QString& copyName)
{
    return QString(move ? "move /Y " : "copy /Y ") + '"' + batchText::clean(sourceFolder + shortName) + "\" \"" +
           batchText::clean(outputFolder() + copyName) + '"';
}

void syncMixDisc()
{
    if (g_syncRunning) {
        mainModule::setStatus("The mix disc is being synchronized already", false);
        return;
    }
    mainModule::setStatus("Synchronizing your mix disc...", false);
    frmLog::get()->tLog("Organizing a list of songs by order of what disc they're on, so I only have to ask for any given disc once");
    g_syncList.clear();
    g_skipVolume.clear(); // a volume skipped in an earlier sync is asked about again
    SortedList& sorter = frmMain::get()->lstSort;
    sorter.clear();
    for (int n = 1; n <= count(); ++n) {
        if (!at(n).offline())
            continue;
        if (at(n).outputDevice() < 1) {
            frmLog::get()->tLog("Not copying song# " + rt::str(n) + " [" + at(n).title() + "]: it won't fit on the disc");
            continue;
        }
        sorter.addItem(at(n).volumeLabel() + "|" + rt::str(n));
    }
    for (int i = 0; i < sorter.listCount(); ++i) {
        // The number follows the last "|": a volume label may hold "|" itself.
        const QString numText = listView::sortedValue(sorter.list(i));
        const int n = static_cast<int>(rt::val(numText));
        if (!valid(n))
            continue;
        g_syncList.push_back(g_songs[static_cast<size_t>(n)]);
        mainModule::debugLog("setting sync:" + rt::str(g_syncList.size()) + " to song:" + numText + " title:" +
                             at(n).title());
    }
    sorter.clear();
    g_syncRunning = true;
    g_cancelPending = false;
    g_syncFailures = 0;
    frmSyncMixDisc* w = frmSyncMixDisc::get();
    w->reset();
    w->show();
    w->setProgress(0);
    doEvents();
    frmLog::get()->tLog("Calculating total number of BYTES that need to be copied");
    double total = 0;
    for (const songPtr& s : g_syncList)
        total += s->fileSize();
    if (frmSyncMixDisc::exists())
        frmSyncMixDisc::get()->setTotals(static_cast<double>(g_syncList.size()), total);
    frmLog::get()->tLog(" -> " + rt::str(total));
    sync_next(true);
}

namespace {

// One step of the sync: false when the chain ends here.
bool syncStep(bool firstStep)
{
    doEvents();
    if (!g_syncRunning || rt::val(frmFindFile::get()->userOp()) == 3)
        return false;
    if (firstStep)
        g_syncIndex = 0;
    if (g_syncIndex + 1 > static_cast<int>(g_syncList.size())) {
        finishSync(false);
        return false;
    }
    ++g_syncIndex;
    songPtr sp = g_syncList[static_cast<size_t>(g_syncIndex - 1)];
    song& s = *sp;
    // A song trashed while the sync ran is no longer the list's to copy.
    const bool listed = valid(s.getNum()) && g_songs[static_cast<size_t>(s.getNum())] == sp;
    frmLog::get()->tLog("Dealing with syncSong# " + rt::str(g_syncIndex) + " which is MP3 Player song# " + rt::str(s.getNum()) +
                 " it's filename is " + s.longFilename());
    if (!listed) {
        frmLog::get()->tLog("Skipping this song because it has left the list");
        return true;
    }
    if (!g_skipVolume.isEmpty() && s.volumeLabel().compare(g_skipVolume, Qt::CaseInsensitive) == 0) {
        frmLog::get()->tLog("Skipping this song because we're skipping all song's on volume [" + g_skipVolume + "]");
        return true;
    }
    const bool isTrack = s.getFileType().toLower() == "cda";
    if (isTrack) {
        switch (s.prepareCDAforSync()) {
        case 1:
            mainModule::setStatus("Skipping CD Audio track " + s.title(), true);
            return true;
        case 2:
            g_skipVolume = s.volumeLabel();
            mainModule::setStatus("Skipping songs on " + g_skipVolume, true);
            return true;
        case 3:
            finishSync(true);
            return false;
        default: break;
        }
    }
    frmLog::get()->tLog("Trying to find source file");
    QString sourceFolder = s.folder();
    const QString path = sourceFolder + "\\" + s.shortFilename();
    bool found = toolBox::fileExists(path);
    if (!found && path.size() > 1 && path[1] == ':') {
        for (char letter = 'd'; letter <= 'z' && !found; ++letter) {
            const QString other = QChar(letter) + path.mid(1);
            if (fs::fileExists(other)) {
                found = true;
                sourceFolder = QChar(letter) + s.folder().mid(1);
            }
        }
    }
    if (!found) {
        frmLog::get()->tLog("Asking user to locate file");
        if (frmFindFile::askForSongFolder(s, sourceFolder)) {
            found = true;
        } else {
            const QString op = frmFindFile::get()->userOp();
            if (op == "1") {
                mainModule::setStatus("Skipping " + s.title(), true);
                return true;
            }
            if (op == "2") {
                g_skipVolume = s.volumeLabel();
                mainModule::setStatus("Skipping songs on " + g_skipVolume, true);
                return true;
            }
            if (op == "3") {
                finishSync(true);
                return false;
            }
        }
    }
    if (!sourceFolder.endsWith('\\'))
        sourceFolder += '\\';
    // Another listed song's file is never written over: this song takes " (2)", " (3)", ...
    QString copyName = s.copyFilename();
    for (int k = 2; k < 1000 && heldByOther(sp, outputFolder() + copyName); ++k)
        copyName = toolBox::numberedFilename(s.copyFilename(), k);
    if (copyName != s.copyFilename())
        frmLog::get()->tLog("[" + s.copyFilename() + "] is the file of another song of the list, so " + s.title() +
                            " is copied to [" + copyName + "]");
    const QString command = syncCommand(isTrack, sourceFolder, s.shortFilename(), copyName);
    frmLog::get()->tLog("Constructed sync command [" + command + "]");
    if (!found) {
        mainModule::debugLog("Error in mixDiscMan.sync_next() : reached end of sub, couldn't find file, and didn't know "
                             "what to do about it.  Proceeding to sync the next song (if there is one)...",
                             true);
        ++g_syncFailures;
        return true;
    }
    if (!safeCopyName(copyName)) {
        mainModule::logError("mixDiscMan.sync_next", "the copy name [" + copyName + "] of " + s.title() +
                                                         " would not stay inside the output folder; not copied");
        ++g_syncFailures;
        return true;
    }
    if (heldByOther(sp, outputFolder() + copyName)) {
        mainModule::logError("mixDiscMan.sync_next", "no free name next to [" + s.copyFilename() + "] for " +
                                                         s.title() + "; not copied");
        ++g_syncFailures;
        return true;
    }
    const QString source = sourceFolder + s.shortFilename();
    const QString target = outputFolder() + copyName;
    const qint64 sourceLength = fs::length(source);
    g_copyRunning = true;
    {
        clsThread t;
        t.launch(command, 300);
        waitFor(t);
    }
    g_copyRunning = false;
    if (frmSyncMixDisc::exists())
        frmSyncMixDisc::get()->incrementDone(s.fileSize());
    // The song points at its copy only once the copy is there whole.
    if (!toolBox::copyArrived("mixDiscMan.sync_next", source, sourceLength, target)) {
        ++g_syncFailures;
    } else {
        s.offline(false);
        s.folder(outputFolder());
        s.longFilename(copyName);
        s.shortFilename(QString());
        s.copyFilename(copyName);
    }
    refreshList();
    frmLog::get()->tLog("Proceeding to the next song");
    if (g_cancelPending) {
        // Cancel was pressed while this copy ran: the end of the sync waited for it.
        g_cancelPending = false;
        finishSync(true);
        return false;
    }
    return true;
}

}

void sync_next(bool firstStep)
{
    // The steps run as a loop: a list of thousands of songs needs no deep chain of calls.
    bool first = firstStep;
    while (syncStep(first))
        first = false;
}

void finishSync(bool cancelled)
{
    if (!g_syncRunning)
        return;
    frmSyncMixDisc::unload();
    if (cancelled && g_copyRunning) {
        // A copy still runs: its step ends the sync when the copy is done.
        g_cancelPending = true;
        return;
    }
    g_syncRunning = false;
    if (cancelled) {
        frmLog::get()->tLog("Sync cancelled");
        mainModule::setStatus("Mix Disc sync was cancelled before it was completed", true);
    } else if (g_syncFailures > 0) {
        // The list keeps its unsynced changes, and no disc is burned without those songs.
        const QString failed = QString::number(g_syncFailures) + (g_syncFailures == 1 ? " song" : " songs");
        frmLog::get()->tLog("Sync completed, but " + failed + " could not be copied");
        mainModule::setStatus("Mix Disc sync ended, but " + failed + " could not be copied", true);
    } else {
        setUnsyncedChanges(false);
        frmLog::get()->tLog("Sync completed");
        mainModule::setStatus("Songs copied to Mix Disc folder", true);
    }
    refreshList();
    if (!g_burnAfterSync)
        return;
    if (cancelled || g_syncFailures > 0)
        frmLog::get()->tLog("Not burning the disc: the sync did not copy every song");
    else
        burnCD();
}

void burnCD()
{
    mainModule::debugLog("Starting cd burner plugin");
    if (count() < 1) {
        mainModule::debugLog("The mix disc list is empty: there is nothing to burn");
        return;
    }
    if (!burnerReady())
        return;
    const bool audio = isAudioDisc();
    const QString script = frmSettings::get()->pluginScript(audio ? 2 : 3);
    QString artist = audio ? '"' + at(1).artist() + '"' : QString();
    const QString album = '"' + at(1).album() + '"';
    const QString message = audio ? "Launching Audio CD Burning plugin..." : "Launching Data CD Burning plugin...";
    QString id, title;
    const QString command = toolBox::expandScriptVariables(script, id, 0, title, QString(), artist, album, nullptr);
    mainModule::setStatus(message, false);
    QCheckBox* showBat = frmSettings::get()->chkShowBat;
    const bool shown = showBat->isChecked();
    showBat->setChecked(true);
    mainModule::debugLog("Burn cd command [" + command + "]");
    {
        clsThread t;
        t.launch(command, 0);
        waitFor(t);
    }
    mainModule::setStatus("Done burning CD", false);
    showBat->setChecked(shown);
}

// ---- Folder exploration

QString exploreCommand(bool win9x, const QString& folder, const QString& listingFile)
{
    return "dir \"" + batchText::clean(folder) + '"' + (win9x ? " /on > " : " /X /-c /on > ") + '"' +
           batchText::clean(listingFile) + '"';
}

std::vector<libraryMan::ListedFile> parseExploreListing(const QStringList& lines, bool win9x, const QStringList& types)
{
    std::vector<libraryMan::ListedFile> files = libraryMan::parseListing(
        lines, win9x ? libraryMan::ListingLayout::Win9x : libraryMan::ListingLayout::NT, types);
    if (win9x)
        return files;
    std::vector<libraryMan::ListedFile> known;
    for (const libraryMan::ListedFile& f : files) {
        const QString ext = toolBox::getFileExtension(f.longName);
        if (std::any_of(types.begin(), types.end(), [&](const QString& t) { return t.compare(ext, Qt::CaseInsensitive) == 0; }))
            known.push_back(f);
    }
    return known;
}

namespace {

void explore(bool win9x)
{
    const QString procedure = win9x ? "mixDiscMan.exploreFolder98" : "mixDiscMan.exploreFolder";
    setDiscStatus(1);
    mainModule::debugLog("Exploring Mix Disc Folder...");
    const QString listing = App::Path() + "\\~mixdisc.lst";
    {
        clsThread t;
        t.launch(exploreCommand(win9x, outputFolder(), listing), 300);
        waitFor(t);
    }
    QStringList types;
    for (int i = 1; i <= 500; ++i) {
        const QString type = registry::getSetting("velloquin", "fileTypes", "type" + QString::number(i), "notype");
        if (type == "notype")
            break;
        types << type;
    }
    QStringList lines;
    const fs::ReadResult read = textfile::readLines(listing, lines, fs::cap::kSongList);
    if (!read) {
        mainModule::debugLog("Error in " + procedure + "() : " + (read.tooLarge() ? read.refusal(listing) : "53 File not found"),
                             true);
        return;
    }
    std::vector<song> found;
    int num = 0;
    for (const libraryMan::ListedFile& f : parseExploreListing(lines, win9x, types)) {
        song s;
        s.init(++num, f.size, f.shortName, f.longName, outputFolder(), false, QString(), QString());
        found.push_back(s);
    }
    for (song& s : found) {
        const double size = s.getTrueFileSize();
        const QString longName = s.storedLongFilename();
        const QString shortName = s.storedShortFilename().isEmpty() ? longName : s.storedShortFilename();
        const QString id = libraryMan::findSongIDBySizeAndName(size, longName, 0);
        if (!id.isEmpty()) {
            s.cloneSelf(*libraryMan::getSongReference(id), 0);
            s.longFilename(longName);
            s.shortFilename(shortName);
            s.setList(2);
            s.folder(outputFolder());
            s.fileSize(size);
            s.offline(false);
        } else {
            s.analyizeID3();
            if (s.artist().isEmpty() || s.artist() == "???")
                s.guessArtistName();
            if (s.album().isEmpty() || s.album() == "???")
                s.guessAlbumName();
            if (s.title().isEmpty() || s.title() == "???")
                s.guessSongTitle();
        }
        QString details = !s.IDnum().isEmpty() && libraryMan::songIDExists(s.IDnum())
                              ? s.IDnum()
                              : libraryMan::findSongIDBySizeAndName(size, longName, 0);
        if (!details.isEmpty()) {
            songPtr ref = libraryMan::getSongReference(details);
            if (ref && rt::val(ref->IDnum()) > 0)
                s.cloneSelf(*ref, 2);
        }
        addSong(s, "false", false);
    }
    setDiscStatus(2);
    mainModule::debugLog(" -> done");
    listman::refreshList();
}

}

void exploreFolder()
{
    const QString os = mainModule::osName();
    if (os == "98" || os == "95" || os == "ME") {
        exploreFolder98();
        return;
    }
    explore(false);
}

void exploreFolder98()
{
    mainModule::debugLog("Using windows 98 compatible function: mixDiscMan.exploreFolder98()");
    explore(true);
}

// ---- Random fill, shuffle and grouping

namespace {
// Why a fill cannot start now: no disc set up, or no space left on it; "" when it can.
QString fillRefusal()
{
    if (g_capacityBytes <= 0)
        return "The Mix Disc is not set up yet.\r\nPlease choose its folder and disc type in the Mix Disc Settings first.";
    if (g_remainingBytes <= 0)
        return "There is no free space left on the Mix Disc for random songs.";
    return QString();
}
}

void fillRandom()
{
    if (libraryMan::getSongCount() < 1) {
        dialogs::msgBox("Random songs are plucked from the library.\r\nHowever you don't have a library open!",
                        dialogs::vbOKOnly);
        return;
    }
    const QString refusal = fillRefusal();
    if (!refusal.isEmpty()) {
        dialogs::msgBox(refusal, dialogs::vbOKOnly);
        return;
    }
    frmAskMoodRing::ask(2);
}

void pickRandomSongs(bool useMoodRing)
{
    mainModule::debugLog(QString("mixDiscMan.pickRandomSongs [") + (useMoodRing ? "True" : "False") + "]");
    frmSettings* settings = frmSettings::get();
    if (checkValue(settings->chkIgnoreOffline) == 1 && !libraryMan::hasOnlineSongFile()) {
        dialogs::msgBox("You have selected (in settings) to not randomly choose songs that are offline,\r\n"
                        "however it appears that the library you have open right now contains no online songs.",
                        dialogs::vbOKOnly);
        return;
    }
    const QString refusal = fillRefusal();
    if (!refusal.isEmpty()) {
        mainModule::debugLog("Not choosing random songs: " + QString(refusal).replace("\r\n", " "));
        mainModule::setStatus(QString(refusal).replace("\r\n", " "), true);
        return;
    }
    frmMain* f = frmMain::get();
    f->abortRandomSelection = false;
    f->cmdAbort->setText("Abort!  Picking random songs.");
    f->cmdAbort->show();
    mainModule::setStatus("Choosing random songs for your Mix Disc", true);
    doEvents();
    genreManager::startFill(g_remainingBytes);
    libraryMan::buildRandomLists();
    int misses = 0;
    int refusedInARow = 0;
    while (misses < 20) {
        const int before = count();
        if (!pickRandomSong(useMoodRing))
            ++misses;
        refusedInARow = count() > before ? 0 : refusedInARow + 1;
        refreshList();
        doEvents();
        if (f->abortRandomSelection) {
            genreManager::hideFillProgress();
            f->abortRandomSelection = false;
            f->cmdAbort->hide();
            mainModule::debugLog("Aborting random song selection");
            break;
        }
        if (refusedInARow >= listView::kMaxRefusedPicks) {
            mainModule::debugLog(listView::fillExhaustedText());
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
        if (!drawn || drawn->getNum() == -1) {
            mainModule::debugLog("Aborting random song selection because the library doesn't appear to have any songs",
                                 true);
            f->abortRandomSelection = true;
            f->cmdAbort->hide();
            return true;
        }
        if (drawn->getNum() > 0)
            break;
        doEvents();
        if (f->abortRandomSelection)
            return true;
    }
    song copy;
    copy.cloneSelf(*drawn, 0);
    copy.setList(2);
    const double size = copy.fileSize();
    frmSettings* st = frmSettings::get();
    if (checkValue(st->chkIgnoreOffline) == 1 && copy.offline())
        return true;
    if (size > g_remainingBytes)
        return false;
    auto limit = [&](QLineEdit* box) { return applySizeModifier(rt::val(box->text()), copy.getFileType()); };
    if (checkValue(st->chkIgnoreSmall) == 1) {
        const double n = limit(st->txtIgnoreSmall);
        if (n > 0 && n < 32767 && size < std::floor(n) * kMB)
            return true;
    }
    if (checkValue(st->chkIgnoreBig) == 1) {
        const double n = limit(st->txtIgnoreBig);
        if (n > 0 && n < 32767 && size > std::floor(n) * kMB)
            return true;
    }
    if (checkValue(st->chkIgnoreSmallMinutes) == 1 && rt::val(st->txtIgnoreSmallMinutes->text()) > copy.getMinutes())
        return true;
    if (checkValue(st->chkIgnoreBigMinutes) == 1 && copy.getMinutes() > rt::val(st->txtIgnoreBigMinutes->text()))
        return true;
    const bool ignoreRemixes = checkValue(st->chkIgnoreRemixes) == 1;
    for (int i = 1; i <= count(); ++i) {
        song& s = at(i);
        if (s.IDnum() == copy.IDnum())
            return true;
        if (s.longFilename().compare(copy.longFilename(), Qt::CaseInsensitive) == 0 && s.fileSize() == copy.fileSize())
            return true;
        if (ignoreRemixes && copy.isRemix(s.IDnum()))
            return true;
    }
    double chance = 50 - libraryMan::getRecentScore(copy.IDnum()) + copy.rating();
    if (chance < 1)
        return true;
    chance = std::floor(std::min(chance, 100.0));
    const double roll = std::floor(rt::rnd() * 100 + 1);
    if (roll > chance)
        return true;
    libraryMan::addToCurrentMix(copy.IDnum());
    copy.setChecked("false");
    addSong(copy, QString(), true);
    genreManager::addToFill(size);
    return true;
}

void shuffleSongs()
{
    const int n = count();
    const std::vector<int> target = listView::shuffleTargets(n);
    for (int i = 1; i <= n; ++i)
        moveSongWithinList(i, target[static_cast<size_t>(i)], true);
    setUnsyncedChanges(true);
    refreshList();
}

void groupSongs(const QString& fieldName)
{
    const QString field = fieldName.toLower();
    if (field != "genre" && field != "mood") {
        mainModule::debugLog("Error in mixDiscMan.groupSongs() byField name " + field + " is unknown", true);
        return;
    }
    listView::groupByField(field, count(), [](int n) -> song& { return at(n); },
                           [](const QString& id) { moveSongWithinList(findSongNumByID(id), 1, true); });
    mainModule::setStatus("Song grouping done", true);
    setUnsyncedChanges(true);
    refreshList();
}

double findSongNumByID(const QString& id) { return getSongNumByID(id); }

// ---- Sending, playback, rating and export

void sendSongsToAnotherMode(unsigned char targetMode, double songNum)
{
    if (!valid(songNum)) {
        mainModule::logError("mixDiscMan.sendSongsToAnotherMode",
                             "supplied song number (" + rt::str(songNum) + ") is invalid.");
        return;
    }
    std::vector<songPtr> chosen;
    if (at(static_cast<int>(songNum)).checked()) {
        for (int i = 1; i <= count(); ++i)
            if (at(i).checked())
                chosen.push_back(g_songs[static_cast<size_t>(i)]);
    } else {
        chosen.push_back(g_songs[static_cast<size_t>(songNum)]);
    }
    for (const songPtr& s : chosen) {
        switch (targetMode) {
        case 0: libraryMan::addSongObject(*s, QString()); break;
        case 1: mp3man::addSong(*s, QString(), false); break;
        case 3: playlistMan::addSong(*s, QString(), false); break;
        default: break;
        }
    }
}

void playCheckedSongs()
{
    const QString file = App::Path() + "\\~tmpPlaylist.m3u";
    textOut out;
    int checked = 0;
    for (int n = 1; n <= count(); ++n)
        if (at(n).checked()) {
            at(n).addToWMPPlaylist(out);
            ++checked;
        }
    if (checked == 0) {
        fs::remove(file);
        if (g_continuousPlay)
            stopPlayback();
        else
            startContinuousPlay();
        return;
    }
    if (!fs::writeAll(file, out.bytes())) {
        mainModule::logError("mixDiscMan.playCheckedSongs", "cannot write [" + file + "]");
        return;
    }
    if (frmSettings::get()->opnSongPlayer[1]->isChecked()) {
        shell::openDocument(file);
        return;
    }
    frmPlayer::playChecked(file, "Playing " + rt::str(checked) + " songs.");
}

void playSong(double songNum)
{
    if (valid(songNum))
        at(static_cast<int>(songNum)).play(false);
    else
        mainModule::debugLog("Error in mixDiscMan.playSong() : supplied song number (" + rt::str(songNum) + ") is invalid.",
                             true);
}

void setSongRating(double songNum, int rating)
{
    if (!valid(songNum)) {
        mainModule::debugLog("Error in mixDiscMan.setSongRating() : supplied songNum (" + rt::str(songNum) + ") is invalid",
                             true);
        return;
    }
    song& s = at(static_cast<int>(songNum));
    s.rating(rating);
    s.setRatingMeter();
}

songPtr getSongReference(double songNum)
{
    if (!valid(songNum)) {
        mainModule::debugLog("Error in mixDiscMan.getSongReference() : supplied songNum is invalid.", true);
        return nullptr;
    }
    return g_songs[static_cast<size_t>(songNum)];
}

QString getCheckedFileList()
{
    QStringList paths;
    for (int n = 1; n <= count(); ++n)
        if (at(n).checked())
            paths << '"' + at(n).fullFilenameWithPath(false) + '"';
    return paths.join(' ');
}

void exportHTML(const QString& path, const QStringList& fields)
{
    libraryMan::exportHTMLList(path, fields, "Mix Disc", [](textOut& out, const QStringList& used) {
        if (!g_view.isEmpty()) {
            for (int n : g_view)
                if (valid(n))
                    at(n).addToHTMLFile(out, used);
        } else {
            for (int n = 1; n <= count(); ++n)
                at(n).addToHTMLFile(out, used);
        }
    });
}

bool continuousPlay() { return g_continuousPlay; }
QString getPlayingSongID() { return g_playingID; }

void startContinuousPlay()
{
    listman::stopPlayback();
    frmSettings* st = frmSettings::get();
    if (st->opnSongPlayer[1]->isChecked()) {
        const int answer = dialogs::msgBox(
            listView::builtInPlayerQuestion(),
            dialogs::vbOKCancel | dialogs::vbQuestion);
        if (answer == dialogs::vbCancel)
            return;
        st->opnSongPlayer[0]->setChecked(true);
    }
    g_playPosition = 0;
    FlexGrid* grid = frmMain::get()->grid;
    if (grid->row() > 0 && listman::getMode() == 2) {
        grid->setCol(0);
        const int n = static_cast<int>(rt::val(grid->textMatrix(grid->row(), 0)));
        if (!g_view.isEmpty()) {
            for (int i = 1; i <= g_view.size(); ++i)
                if (g_view[i - 1] == n)
                    g_playPosition = i - 1;
        } else {
            g_playPosition = n - 1;
        }
    }
    g_continuousPlay = true;
    frmMain::get()->startPlaybackWatch();
    playNext();
}

void playNext()
{
    // One pass over the list at most: a list without a single playable file stops.
    for (int tries = 0; g_continuousPlay; ++tries) {
        if (frmSettings::get()->opnSongPlayer[1]->isChecked()) {
            mainModule::setStatus("Aborting continuous playback because you switched to external media player", false);
            stopPlayback();
            return;
        }
        const bool viewInUse = !g_view.isEmpty();
        const int total = viewInUse ? static_cast<int>(g_view.size()) : count();
        if (tries > total) {
            stopPlayback();
            return;
        }
        g_playPosition += 1;
        int n;
        if (viewInUse) {
            if (g_playPosition > g_view.size()) {
                n = g_view[0];
                g_playPosition = 1;
            } else {
                n = g_view[static_cast<int>(g_playPosition) - 1];
            }
        } else {
            n = static_cast<int>(g_playPosition);
            if (n > count())
                n = 1, g_playPosition = 1;
        }
        if (!valid(n)) {
            stopPlayback();
            return;
        }
        if (!toolBox::fileExists(at(n).fullFilenameWithPath(false))) {
            mainModule::debugLog("mixDiscMan.playNext : skipped, the file cannot be found [" +
                                     at(n).fullFilenameWithPath(false) + "]",
                                 false);
            doEvents();
            continue;
        }
        g_playingID = at(n).IDnum();
        playSong(n);
        if (frmSettings::get()->chkPlaybackItemTop->isChecked()) {
            double top = n - 5;
            if (viewInUse) {
                const int p = static_cast<int>(g_view.indexOf(n));
                top = p >= 0 ? p + 1 - 5 : 0;
            }
            frmMain::get()->sldTopItem->setValue(static_cast<int>(std::round(top)));
        }
        if (listman::getMode() == 2)
            refreshList();
        return;
    }
}

void stopPlayback()
{
    g_continuousPlay = false;
    frmMain::get()->stopPlaybackWatch();
    if (listman::getMode() == 2)
        refreshList();
    frmPlayer::unload(); // the sound ends, the temporary playlist goes
    mainModule::setMainCaption();
}



}
