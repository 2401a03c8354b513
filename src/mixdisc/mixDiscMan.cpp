#include "mixdisc/mixDiscMan.h"
#include "platform/drives.h"
#include "core/appLinks.h"
#include "core/clsThread.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "lists/listBooking.h"
#include "lists/fileClaims.h"
#include "lists/listView.h"
#include "lists/songList.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "mixdisc/frmManageMixDisc.h"
#include "mixdisc/frmSyncMixDisc.h"
#include "moods/frmAskMoodRing.h"
#include "moods/genreManager.h"
#include "platform/Application.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "platform/dirListing.h"
#include "platform/typedPath.h"
#include "platform/ui.h"
#include "players/frmFindFile.h"
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <QElapsedTimer>

namespace mixDiscMan {
namespace {

// ---- Module state
std::vector<mixDiscSizeModifier> g_sizeModifiers; // entries 1.. in [0..]
QString g_outputFolder;
const QString kNotSetUp =
    QStringLiteral("The Mix Disc is not set up yet.\r\nPlease choose its folder and disc type in the Mix Disc Settings first.");
int g_discType = 0;
double g_customSizeMB = 0;
bool g_useSizeModForCustom = false;
bool g_settingsSaved = false;
unsigned char g_discStatus = 0;
bool g_useSizeModifiers = false;
double g_capacityBytes = 0;
double g_remainingBytes = 0;
double g_usedBytes = 0;
bool g_burnAfterSync = false;

// The mix disc's songs, its view and its unsynced mark. A move or a removal only sets the
// numbers; the whole list is then booked on the disc again in its new order.
songList<song>& list()
{
    static songList<song> l(bookedListHooks(2, "mix disc", "mixDiscMan", refreshList, reallocateSongs));
    return l;
}

// Sync state. The sync keeps the song objects themselves, so a list changed while it runs
// cannot make it copy the wrong song.
std::vector<songPtr> g_syncList; // positions 1.. in [0..]
int g_syncIndex = 0;
QString g_skipVolume;
bool g_syncRunning = false;
bool g_copyRunning = false;
bool g_cancelPending = false;
int g_syncFailures = 0; // songs of the running sync that could not be copied
QStringList g_syncFailedTitles; // their titles, in sync order
// The output folder as the sync found it at its start: one removed meanwhile, or the empty mount
// point a volume unmounted from under it leaves, is another folder (or none), and nothing more
// is copied there.
fs::FolderId g_syncRoot;
bool g_folderGone = false;
// That folder held open: a copy is looked for in it even once it went away, and its disk is
// flushed through it once for each batch.
fs::HeldFolder g_heldRoot;
// A song's copy waiting to run: the copies of many songs run in one batch (see batchPace), as
// one command processor started per song would take far longer than the copies themselves.
struct QueuedCopy {
    songPtr song;
    QString source, target, copyName;
    qint64 length = 0; // the source's bytes as the copy was asked for
    bool move = false;
};
std::vector<QueuedCopy> g_queued;
qint64 g_queuedBytes = 0;
batchPace g_pace;
// The files in the output folder that listed songs hold (their own files, the copies they count
// as theirs, the copies waiting), by lower-case path: the sync looks a name up here, not in every
// song of the list.
fileClaims g_claims;

constexpr double kMB = 1048576;

int count() { return list().count(); }
song& at(int n) { return list().at(n); }
bool valid(double n) { return list().inRange(n); }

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

// The burner's script run as the burn's batch, followed by lines that leave its result in
// the result file: "done", "failed" or "not found" as the last program ended. An "exit" of the
// script ends the script, not the batch (whose last lines remove its lock file): with a code,
// "exit N" and "exit /b N" make N its result; without one, the last program's result stands.
QString burnBatch(const QString& script, const QString& resultFile)
{
    return batchText::withResult(script, resultFile, "vqBurn");
}

// The name of the program a burner script runs last, as the user wrote it, without its folder.
QString burnerName(const QString& script)
{
    static const QStringList internal{"rem",  "echo", "exit",  "cd",   "chdir", "goto", "if",
                                      "md",   "mkdir", "del",  "erase", "copy", "move", "dir", "pause"};
    const QStringList lines = textfile::splitLines(script);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        QString line = it->trimmed();
        if (line.startsWith(u'@'))
            line.remove(0, 1);
        // A label, a drive change and a block's own lines ("(", ") else (", ")") name no program.
        if (line.isEmpty() || line.startsWith(u':') || line.startsWith(u'(') || line.startsWith(u')') ||
            (line.size() == 2 && line.at(1) == u':'))
            continue;
        QString word;
        if (line.startsWith(u'"'))
            word = line.mid(1).section(u'"', 0, 0);
        else
            word = line.section(u' ', 0, 0);
        if (internal.contains(word, Qt::CaseInsensitive))
            continue;
        return word.mid(std::max(word.lastIndexOf(u'\\'), word.lastIndexOf(u'/')) + 1);
    }
    return QString();
}

// The path of the file that a song of the list holds in the output folder: its own file.
QString ownFile(const song& s) { return noFinalBackslash(s.folder()) + "\\" + s.longFilename(); }

// True when a listed song other than s holds the file: as its own file, or as the copy it
// counts as its own.
bool heldByOther(const songPtr& s, const QString& path)
{
    for (int n = 1; n <= count(); ++n) {
        const songPtr t = list().ptr(n);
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

void claim(const QString& path, const songPtr& s) { g_claims.claim(path, s); }

void unclaim(const QString& path, const songPtr& s) { g_claims.unclaim(path, s); }

void buildClaims()
{
    g_claims.build(count(), [](int n) { return list().ptr(n); }, turnWhenDue);
}

// heldByOther through the claims: a claim counts while its song is listed and holds the file
// still, or waits to be copied to it.
bool claimedByOther(const songPtr& s, const QString& path)
{
    const songPtr t = g_claims.holder(path);
    if (!t || t == s)
        return false;
    const auto same = [&path](const QString& p) { return p.compare(path, Qt::CaseInsensitive) == 0; };
    const bool waiting = std::any_of(g_queued.begin(), g_queued.end(),
                                     [&t, &same](const QueuedCopy& c) { return c.song == t && same(c.target); });
    return waiting || (list().ptr(t->getNum()) == t &&
                       (same(ownFile(*t)) || (!t->offline() && !t->copyPath().isEmpty() &&
                                              same(t->copyPath() + t->copyFilename()))));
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

QString outputFolder()
{
    // Until the settings window sets it in this session, the folder is the one the user stored
    // (in its drive form, where it was stored as the host writes it).
    if (g_outputFolder.isEmpty()) {
        const QString stored = registry::getSetting("velloquin", "mixDisc", "outputFolder", QString());
        const drives::Typed typed = drives::fromTyped(stored);
        if (typed.error.isEmpty() && !typed.path.isEmpty())
            setOutputFolder(typed.path);
    }
    return g_outputFolder.endsWith('\\') ? g_outputFolder : g_outputFolder + '\\';
}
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

namespace {
// What a booking reads besides the songs, and the room it has left so far.
struct discState {
    double capacity, remaining, used;
    QString folder;
    bool operator==(const discState&) const = default;
};
discState discNow() { return {g_capacityBytes, g_remainingBytes, g_usedBytes, outputFolder()}; }

// The list's booking on the disc.
listBooking<discState>& booking()
{
    static listBooking<discState> b(
        list,
        [] {
            g_remainingBytes = g_capacityBytes;
            g_usedBytes = 0;
        },
        discNow);
    return b;
}
}

void reallocateSongs() { booking().book(); }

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

bool unsyncedChanges() { return list().changed(); }

void setUnsyncedChanges(bool value) { list().setChanged(value); }

// ---- List contents

int getSongCount() { return count(); }
songPtr songAt(int n) { return list().ptr(n); }

namespace {
// The list's own copy of a song it takes, with the offline hint ("f...": online); nothing drawn.
songPtr appendSong(song& theSong, const QString& offlineText)
{
    songPtr copy = list().appendCopy(theSong, 2, [](song& c) {
        if (c.getFileType().compare("cda", Qt::CaseInsensitive) == 0)
            c.copyFilename(c.generateTrackName(isAudioDisc() ? "wav" : "mp3"));
    });
    const QChar c = offlineText.isEmpty() ? QChar() : offlineText[0].toLower();
    copy->offline(c != 'f');
    return copy;
}
}

void addSong(song& theSong, const QString& offlineText, bool quiet)
{
    if (list().refuseListed(theSong))
        return;
    songPtr copy = appendSong(theSong, offlineText);
    setUnsyncedChanges(true);
    // Songs added in a run are drawn once, at its end (see bulkChange).
    list().redrawIfShown();
    updateFillMeter();
    if (!quiet)
        mainModule::setStatus(copy->title() + " added to mix disc", false);
}

void addDroppedFile(const QString& path)
{
    songPtr s = songList<song>::droppedSong(path, 2, true, "mixDiscMan.addDroppedFile");
    if (!s || list().holdsFile(*s) || s->fileSize() > g_remainingBytes)
        return;
    s->analyizeID3();
    addSong(*s, QString(), false);
}

bool restoreSongObject(song& theSong) { return list().restoreOne(theSong, "the mix disc"); }

std::unique_ptr<restoreRun> beginRestore() { return list().beginRestore("the mix disc"); }

void trashSong(double songNum)
{
    if (!list().require(songNum, "mixDiscMan.trashSong", "supplied song number (%1) is invalid."))
        return;
    const int n = static_cast<int>(songNum);
    song& s = at(n);
    if (s.checked()) {
        trashCheckedSongs();
        return;
    }
    // Only the copy in the output folder may be deleted with the entry, never a source file.
    list().trash(n, !s.offline() && fileIsInOutputFolder(s));
    updateFillMeter();
}

void trashCheckedSongs()
{
    list().trashChecked([](song& s) { return !s.offline() && fileIsInOutputFolder(s); });
    updateFillMeter();
}

void clearList()
{
    // A checkmarked last song takes every checkmarked one with it, from anywhere in the list.
    if (booking().emptyFromEnd([] { trashSong(count()); }, [] { return at(count()).checked(); }))
        updateFillMeter();
}

void removeSongFromList(double songNum)
{
    if (songNum == static_cast<int>(songNum))
        list().removeAt(static_cast<int>(songNum));
}

QString getSongID(double songNum) { return list().idOf(songNum); }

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
    g_capacityBytes = g_remainingBytes = g_usedBytes = 0;
    g_burnAfterSync = false;
    list().clear();
    list().setChanged(false, false);
    if (list().playing())
        list().stopContinuous();
    list().setPlayingID(QString());
    g_syncList.clear();
    g_syncIndex = 0;
    g_skipVolume.clear();
    g_syncRunning = g_copyRunning = g_cancelPending = false;
}

// ---- List view

void refreshList()
{
    list().drawRows();
    if (count() > 0)
        updateFillMeter();
}

void checkSong(double songNum, const QString& checkText)
{
    list().checkOne(songNum, checkText, "mixDiscMan.checkSong", "songNum (%1) is out of range)");
}

void checkAll(bool check) { list().checkAll(check); }

void checkRange(double a, double b) { list().checkRange(a, b); }

void sortByColumn(const QString& column)
{
    // A column without a key of its own sorts by empty keys, that is by the text of the numbers.
    const auto key = songList<song>::sortKeyOf(column);
    list().sortByAnswering(key ? key : [](song&) { return QString(); });
}

void applyFilter(const QString& defaultType, const QString& searchText)
{
    list().applyFilter(defaultType, searchText);
}

void clearFilter(bool quiet) { list().clearFilter(quiet, "songs"); }

QVector<int> viewOrder()
{
    const std::vector<int> v = list().view();
    return QVector<int>(v.begin(), v.end());
}

void moveSong(double songNum, double newPos)
{
    list().moveOneOrGroup(songNum, newPos, "MixDiscMan.moveSong", "supplied song number (%1) is out of range",
                          moveSongGroup, [](int n, double m) { moveSongWithinList(n, m, false); });
}

void moveSongGroup(double songNum, double newPos)
{
    if (!valid(songNum))
        return;
    booking().moveGroup(static_cast<int>(songNum), newPos);
}

void moveSongWithinList(double songNum, double newPos, bool skipConfirmation)
{
    list().moveOne(songNum, newPos, skipConfirmation);
}

void showSongDetails(double songNum) { list().showDetailsOf(songNum); }

void updateSongDetails() { list().storeShownDetails("on the mix disc"); }

double getSongNumByID(const QString& id) { return list().numByID(id); }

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
    // A text that is no full path, or a file's path, is refused by name and the window stays.
    QString folderText;
    if (!typedPath::takeFolder(f->txtOutputFolder, &folderText))
        return false;
    const QString folder = noFinalBackslash(folderText);
    if (fs::dirExists(folder)) {
        if (dialogs::msgBox("The folder '" + drives::toShown(folderText) +
                                "' appears to already exist, it may have files in it.  Use it anyway?",
                            dialogs::vbYesNo | dialogs::vbQuestion) == dialogs::vbNo)
            return false;
    } else {
        const int cut = folder.lastIndexOf('\\');
        const QString parent = cut <= 0 ? QString() : folder.left(cut);
        if (folder.isEmpty() || parent.isEmpty() || !fs::dirExists(parent.size() == 2 ? parent + "\\" : parent)) {
            dialogs::msgBox("I couldn't make the folder " + drives::toShown(folderText) +
                                ", probably because the parent folder doesn't exist.",
                            dialogs::vbOKOnly);
            return false;
        }
        if (!fs::makeDir(folder) || !fs::dirExists(folder)) {
            const QString why = fs::whyNotWritten(folder, 0, fs::Writing::Folder);
            mainModule::debugLog("Unknown error in mixDiscMan.setMDsettings() : 75 Path/File access error [" +
                                     drives::toShown(folder) + "] : " + why,
                                 true);
            dialogs::msgBox("I couldn't make the folder " + drives::toShown(folderText) + ": " + why + ".",
                            dialogs::vbOKOnly | dialogs::vbExclamation);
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
        // The listed songs are booked on the new disc at once, so the meter counts them; a long
        // list lets the window answer meanwhile.
        booking().answering([] { reallocateSongs(); });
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
    return QString(move ? "move /Y " : "copy /Y ") + '"' + batchText::path(sourceFolder + shortName) + "\" \"" +
           batchText::path(outputFolder() + copyName) + '"';
}

namespace {
// A copy removed from the disc's folder behind the program's back is copied again: the file of
// each online song in the folder is looked at (the folder listed once), and a song whose file is
// gone is offline again, at the file of its library song.
void lookForRemovedCopies()
{
    if (!g_syncRoot.there)
        return;
    fs::FolderListings listings;
    const QString folder = noFinalBackslash(outputFolder());
    const commandHold held;
    for (int n = 1; n <= count(); ++n) {
        // The window answers as the folder is looked at.
        if ((n & 63) == 0 && msSinceEvents() >= 20)
            listings.outside(doEvents);
        song& s = at(n);
        if (s.offline() || noFinalBackslash(s.folder()).compare(folder, Qt::CaseInsensitive) != 0)
            continue;
        const QString file = folder + "\\" + s.longFilename();
        if (fs::look(file).kind == fs::Look::Kind::File)
            continue;
        frmLog::get()->tLog("The copy [" + drives::toShown(file) + "] of " + s.title() +
                            " is not in the mix disc folder any more: it is copied again");
        libraryMan::pointAtLibraryFile(s);
        s.offline(true);
    }
    // The steps after the look begin with a turn of their own.
    listings.outside(doEvents);
}
}

void syncMixDisc()
{
    if (g_syncRunning) {
        mainModule::setStatus("The mix disc is being synchronized already", false);
        return;
    }
    // With no folder set the copies would land in a drive's root: the sync refuses, as the fill does.
    if (outputFolder() == u"\\") {
        dialogs::msgBox(kNotSetUp, dialogs::vbOKOnly);
        return;
    }
    mainModule::setStatus("Synchronizing your mix disc...", false);
    // The sync runs from here: the window answers while the copies are looked for.
    g_syncRunning = true;
    g_syncRoot = fs::folderId(outputFolder());
    g_folderGone = false;
    lookForRemovedCopies();
    frmLog::get()->tLog("Organizing a list of songs by order of what disc they're on, so I only have to ask for any given disc once");
    g_syncList.clear();
    g_skipVolume.clear(); // a volume skipped in an earlier sync is asked about again
    // The window answers as the songs are put in order and their files noted (a disc of
    // thousands of songs); the user's commands wait meanwhile.
    auto held = std::make_unique<commandHold>();
    SortedList& sorter = frmMain::get()->lstSort;
    sorter.clear();
    for (int n = 1; n <= count(); ++n) {
        turnWhenDue(n);
        if (!at(n).offline())
            continue;
        if (at(n).outputDevice() < 1) {
            frmLog::get()->tLog("Not copying song# " + rt::str(n) + " [" + at(n).title() + "]: it won't fit on the disc");
            continue;
        }
        sorter.addItem(at(n).volumeLabel() + "|" + rt::str(n));
    }
    for (int i = 0; i < sorter.listCount(); ++i) {
        turnWhenDue(i + 1);
        // The number follows the last "|": a volume label may hold "|" itself.
        const QString numText = listView::sortedValue(sorter.list(i));
        const int n = static_cast<int>(rt::val(numText));
        if (!valid(n))
            continue;
        g_syncList.push_back(list().ptr(n));
        mainModule::debugLog("setting sync:" + rt::str(g_syncList.size()) + " to song:" + numText + " title:" +
                             at(n).title());
    }
    sorter.clear();
    g_syncRunning = true;
    g_cancelPending = false;
    g_syncFailures = 0;
    g_syncFailedTitles.clear();
    g_queued.clear();
    g_queuedBytes = 0;
    g_pace = batchPace();
    g_heldRoot = fs::HeldFolder(outputFolder(), g_syncRoot);
    buildClaims();
    held.reset();
    frmSyncMixDisc* w = frmSyncMixDisc::get();
    w->reset();
    ui::showRestored(w);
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

bool runQueued();

// After a wait that let the window answer (the track finder, the ripper, the locate-file window):
// true when the sync still runs and the song is still listed. Otherwise goOn says whether the
// sync goes on with the next song (the song left the list) or ends (it was cancelled meanwhile).
bool standsAfterWait(const songPtr& sp, bool& goOn)
{
    goOn = false;
    if (!g_syncRunning || appLinks::get().programEnding())
        return false;
    if (list().ptr(sp->getNum()) != sp) {
        frmLog::get()->tLog("Skipping this song because it has left the list");
        goOn = true;
        return false;
    }
    return true;
}

// The song is not in the disc's folder: the sync counts it and names it at its end.
void notCopied(const song& s)
{
    ++g_syncFailures;
    g_syncFailedTitles << s.title();
}

// True while the output folder is the folder the sync found at its start. The first time it is
// not, that is said in the log once.
bool folderThere()
{
    if (g_syncRoot.there && fs::folderId(outputFolder()) == g_syncRoot)
        return true;
    if (!g_folderGone) {
        g_folderGone = true;
        mainModule::logError("mixDiscMan.sync_next", "the mix disc folder " + drives::toShown(outputFolder()) +
                                                         " is not there (it was removed, or its volume unmounted): "
                                                         "nothing more is copied to it");
    }
    return false;
}

bool folderGone(const song& s)
{
    frmLog::get()->tLog(" -> not copying " + s.title() + ": the mix disc folder is not there");
    notCopied(s);
    return true;
}

// One step of the sync: false when the chain ends here.
bool syncStep(bool firstStep)
{
    doEvents();
    // The exit ends the sync where it is: the songs not yet copied stay offline.
    if (!g_syncRunning || rt::val(frmFindFile::get()->userOp()) == 3 || appLinks::get().programEnding())
        return false;
    if (firstStep)
        g_syncIndex = 0;
    if (g_syncIndex + 1 > static_cast<int>(g_syncList.size())) {
        if (runQueued())
            finishSync(false);
        return false;
    }
    ++g_syncIndex;
    songPtr sp = g_syncList[static_cast<size_t>(g_syncIndex - 1)];
    song& s = *sp;
    // A song trashed while the sync ran is no longer the list's to copy.
    const bool listed = list().ptr(s.getNum()) == sp;
    frmLog::get()->tLog("Dealing with syncSong# " + rt::str(g_syncIndex) + " which is MP3 Player song# " +
                        rt::str(s.getNum()) + " it's filename is " + drives::toShown(s.longFilename()));
    if (!listed) {
        frmLog::get()->tLog("Skipping this song because it has left the list");
        return true;
    }
    if (!g_skipVolume.isEmpty() && s.volumeLabel().compare(g_skipVolume, Qt::CaseInsensitive) == 0) {
        frmLog::get()->tLog("Skipping this song because we're skipping all song's on volume [" + g_skipVolume + "]");
        return true;
    }
    if (!folderThere())
        return folderGone(s);
    const bool isTrack = s.getFileType().toLower() == "cda";
    if (isTrack) {
        // The copies waiting run before the wait for the track: the user may act meanwhile.
        if (!runQueued())
            return false;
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
        if (bool goOn = false; !standsAfterWait(sp, goOn))
            return goOn;
    }
    frmLog::get()->tLog("Trying to find source file");
    QString sourceFolder = s.folder();
    const QString path = sourceFolder + "\\" + s.shortFilename();
    bool found = toolBox::fileReadable(path);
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
        // The copies waiting run before the question: the user may act while it is asked.
        if (!runQueued())
            return false;
        if (bool goOn = false; !standsAfterWait(sp, goOn))
            return goOn;
        frmLog::get()->tLog("Asking user to locate file");
        const bool located = frmFindFile::askForSongFolder(s, sourceFolder);
        if (bool goOn = false; !standsAfterWait(sp, goOn))
            return goOn;
        if (located) {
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
    for (int k = 2; k < 1000 && claimedByOther(sp, outputFolder() + copyName); ++k)
        copyName = toolBox::numberedFilename(s.copyFilename(), k);
    if (copyName != s.copyFilename())
        frmLog::get()->tLog("[" + drives::toShown(s.copyFilename()) + "] is the file of another song of the list, so " +
                            s.title() + " is copied to [" + drives::toShown(copyName) + "]");
    const QString command = syncCommand(isTrack, sourceFolder, s.shortFilename(), copyName);
    frmLog::get()->tLog("Constructed sync command [" + drives::toShown(command) + "]");
    if (!found) {
        mainModule::debugLog("Error in mixDiscMan.sync_next() : reached end of sub, couldn't find file, and didn't know "
                             "what to do about it.  Proceeding to sync the next song (if there is one)...",
                             true);
        notCopied(s);
        return true;
    }
    if (!safeCopyName(copyName)) {
        mainModule::logError("mixDiscMan.sync_next", "the copy name [" + drives::toShown(copyName) + "] of " +
                                                         s.title() +
                                                         " would not stay inside the output folder; not copied");
        notCopied(s);
        return true;
    }
    if (claimedByOther(sp, outputFolder() + copyName)) {
        mainModule::logError("mixDiscMan.sync_next", "no free name next to [" + drives::toShown(s.copyFilename()) +
                                                         "] for " + s.title() + "; not copied");
        notCopied(s);
        return true;
    }
    const QString source = sourceFolder + s.shortFilename();
    const QString target = outputFolder() + copyName;
    const qint64 sourceLength = fs::length(source);
    if (!folderThere())
        return folderGone(s);
    // The song's copy waits for others to join it in one batch; the target is the song's from now
    // on, so that no song after it is given it too. A ripped track's move runs at once.
    claim(target, sp);
    g_queued.push_back({sp, source, target, copyName, sourceLength, isTrack});
    g_queuedBytes += std::max<qint64>(sourceLength, 0);
    if (isTrack || g_pace.full(g_queued.size(), g_queuedBytes))
        return runQueued();
    return true;
}

// The song's copy is in the disc's folder: it is online at its copy.
void cameOnline(const QueuedCopy& c)
{
    song& s = *c.song;
    unclaim(ownFile(s), c.song);
    s.offline(false);
    s.folder(c.target.left(c.target.lastIndexOf('\\') + 1));
    s.longFilename(c.copyName);
    s.shortFilename(QString());
    s.copyFilename(c.copyName);
    claim(c.target, c.song);
}

// What the batch did with one song's file. True when the copy is there whole: the song comes
// online once the folder's disk holds it (see runQueued).
bool afterCopy(const QueuedCopy& c)
{
    song& s = *c.song;
    const QString& source = c.source;
    const QString& target = c.target;
    const bool listed = list().ptr(s.getNum()) == c.song;
    if (frmSyncMixDisc::exists())
        frmSyncMixDisc::get()->incrementDone(s.fileSize());
    if (!folderThere()) {
        // The folder went while the batch ran: what the batch left at its place lies on the disk
        // under it, where it does not belong. A copy goes; a ripped track moved there (its only
        // copy) goes back where it came from.
        if (fs::fileExists(target) && fs::length(target) == c.length) {
            frmLog::get()->tLog("Taking [" + drives::toShown(target) +
                                "] away: the mix disc folder went away while it was copied");
            if (c.move ? !fs::move(target, source, false) : !fs::remove(target))
                mainModule::logError("mixDiscMan.sync_next", "[" + drives::toShown(target) + "] could not be " +
                                                                 (c.move ? "moved back to [" + drives::toShown(source) + "]"
                                                                         : QString("removed")));
        }
        unclaim(target, c.song);
        // A copy the batch made before the folder went lies whole in the folder itself.
        if (listed && g_heldRoot.holdsWhole(target.left(target.lastIndexOf('\\')), target, c.length)) {
            frmLog::get()->tLog("[" + drives::toShown(target) + "] went into the mix disc folder whole before the "
                                                                 "folder went away");
            cameOnline(c);
            return false;
        }
        folderGone(s);
        return false;
    }
    // The window answered while the file was copied: a song that left the list meanwhile (the
    // user trashed it) has no copy in the disc's folder, which the next look at the folder would
    // list as a song again. A ripped track moved there stays where it went.
    if (!listed && !c.move && source.compare(target, Qt::CaseInsensitive) != 0) {
        frmLog::get()->tLog("The song left the list while it was copied: its copy goes");
        if (fs::exists(target) && !fs::remove(target))
            mainModule::logError("mixDiscMan.sync_next", "the copy [" + drives::toShown(target) + "] of " + s.title() +
                                                             ", which left the list while it was copied, could not be "
                                                             "removed");
        unclaim(target, c.song);
        return false;
    }
    if (!toolBox::copyArrived("mixDiscMan.sync_next", source, c.length, target)) {
        unclaim(target, c.song);
        notCopied(s);
        return false;
    }
    return true;
}

// Runs the copies waiting in one batch, and takes what each of them did. False when the sync
// ends here (it was cancelled while the batch ran).
bool runQueued()
{
    if (g_queued.empty())
        return g_syncRunning;
    const std::vector<QueuedCopy> batch = std::exchange(g_queued, {});
    const qint64 bytes = std::exchange(g_queuedBytes, 0);
    QStringList lines;
    for (const QueuedCopy& c : batch)
        lines << syncCommand(c.move, c.source.left(c.source.lastIndexOf('\\') + 1),
                             c.source.mid(c.source.lastIndexOf('\\') + 1), c.copyName);
    frmLog::get()->tLog("Copying " + QString::number(batch.size()) + (batch.size() == 1 ? " song" : " songs") +
                        " in one batch");
    g_copyRunning = true;
    runCopyBatch(
        g_pace, lines, bytes, [&batch](size_t i) { return afterCopy(batch[i]) ? batch[i].target : QString(); },
        [&batch](size_t i, bool onDisk) {
            const QueuedCopy& c = batch[i];
            if (onDisk) {
                cameOnline(c);
                return;
            }
            mainModule::logError("mixDiscMan.sync_next", "the copy [" + drives::toShown(c.target) + "] of " +
                                                             c.song->title() + " could not be put on the disk");
            unclaim(c.target, c.song);
            notCopied(*c.song);
        });
    g_copyRunning = false;
    refreshList();
    frmLog::get()->tLog("Proceeding to the next song");
    if (g_cancelPending) {
        // Cancel was pressed while the batch ran: the end of the sync waited for it.
        g_cancelPending = false;
        finishSync(true);
        return false;
    }
    return g_syncRunning;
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
    g_queued.clear();
    g_queuedBytes = 0;
    g_claims.clear();
    g_heldRoot = fs::HeldFolder(); // a folder held open holds its volume mounted
    if (cancelled) {
        frmLog::get()->tLog("Sync cancelled");
        mainModule::setStatus("Mix Disc sync was cancelled before it was completed", true);
    } else if (g_syncFailures > 0) {
        // The list keeps its unsynced changes, and no disc is burned without those songs.
        const QString failed = QString::number(g_syncFailures) + (g_syncFailures == 1 ? " song" : " songs");
        QString names = g_syncFailedTitles.mid(0, 3).join(", ");
        if (g_syncFailedTitles.size() > 3)
            names += ", ...";
        const QString gone = g_folderGone ? " (the mix disc folder is not there)" : QString();
        frmLog::get()->tLog("Sync ended, but " + failed + " could not be copied" + gone + ": " +
                            g_syncFailedTitles.join(", "));
        mainModule::setStatus("Mix Disc sync ended, but " + failed + " could not be copied" + gone + ": " + names,
                              true);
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
    const QString command = libraryMan::expandScriptVariables(script, id, 0, title, QString(), artist, album, nullptr);
    mainModule::setStatus(message, false);
    QCheckBox* showBat = frmSettings::get()->chkShowBat;
    const bool shown = showBat->isChecked();
    showBat->setChecked(true);
    mainModule::debugLog("Burn cd command [" + drives::toShown(command) + "]");
    // The burn counts as done only when the burner said so: the batch leaves what its last
    // program ended with in a result file.
    const QString resultFile = App::Path() + "\\~burnResult.lst";
    fs::remove(resultFile);
    bool launched = false, stopped = false, lost = false;
    {
        clsThread t;
        launched = t.launch(burnBatch(command, resultFile), 0);
        t.wait();
        stopped = t.stopped();
        lost = t.lost();
    }
    QStringList result;
    textfile::readLines(resultFile, result, fs::cap::kSmall);
    fs::remove(resultFile);
    const QString said = result.value(0).trimmed();
    const QString burner = burnerName(command);
    const QString named = burner.isEmpty() ? QString() : " " + drives::toShown(burner);
    QString failure;
    if (!launched)
        failure = "The disc was not burned: the burner could not be started";
    else if (stopped)
        failure = "The disc was not burned: the burn was stopped";
    else if (said == u"not found")
        failure = "The disc was not burned: the burner" + named + " ended with an error: no such program was found";
    else if (said == u"failed")
        failure = "The disc was not burned: the burner" + named + " ended with an error";
    else if (said != u"done")
        failure = lost ? "The disc may not have been burned: the burner ended before its result could be read"
                       : "The disc may not have been burned: the burner left no result";
    showBat->setChecked(shown);
    if (!failure.isEmpty()) {
        mainModule::logError("mixDiscMan.burnCD", failure + " [" + drives::toShown(command) + "]");
        mainModule::setStatus(failure, false);
        return;
    }
    mainModule::setStatus("Done burning CD", false);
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

// A run over the found files lets the window answer once this many milliseconds have passed.
constexpr qint64 kTurnMs = 20;

// What an exploration checks a file of the folder against: the ID numbers the list holds and the
// files its entries name. A list entry is a song by its file: only an entry of the very file a
// found song is makes it refused; another file under a listed number is a song of its own.
class listedFiles {
public:
    explicit listedFiles(const songList<song>& list) : m_list(list) { make(); }
    void make()
    {
        m_ids.clear();
        m_files.clear();
        for (int n = 1; n <= m_list.count(); ++n) {
            const song& s = m_list.at(n);
            m_ids.insert(s.IDnum());
            m_files[libraryMan::fileLookupKey(s.folder(), s.longFilename())].push_back(path(s));
        }
    }
    // A song added in this run: a file of the folder, which no earlier one of the run names.
    void add(const song& s) { m_ids.insert(s.IDnum()); }
    bool holdsID(const QString& id) const { return m_ids.contains(id); }
    // Whether an entry the list held before names the file of s (another case of its names too,
    // where the disk finds them alike).
    bool holdsFileOf(const song& s) const
    {
        const auto it = m_files.constFind(libraryMan::fileLookupKey(s.folder(), s.longFilename()));
        if (it == m_files.cend())
            return false;
        const QString own = path(s);
        return std::any_of(it->begin(), it->end(),
                           [&own](const QString& entry) { return entry == own || fs::sameFile(entry, own); });
    }

private:
    static QString path(const song& s)
    {
        const QString folder = s.folder();
        return (folder.endsWith('\\') ? folder : folder + '\\') + s.longFilename();
    }
    const songList<song>& m_list;
    QSet<QString> m_ids;
    QHash<QString, QStringList> m_files;
};

void explore(bool win9x)
{
    const QString procedure = win9x ? "mixDiscMan.exploreFolder98" : "mixDiscMan.exploreFolder";
    // The window answers while the folder is listed and its songs are added: the user's commands
    // wait meanwhile, so the list and the disc's settings stay as the run reads them.
    const commandHold held;
    setDiscStatus(1);
    mainModule::debugLog("Exploring Mix Disc Folder...");
    const QString listing = App::Path() + "\\~mixdisc.lst";
    // A listing left from before is never read as this one.
    fs::remove(listing);
    bool ended = true;
    {
        clsThread t;
        if (t.launch(exploreCommand(win9x, outputFolder(), listing), 300)) {
            t.wait();
            ended = !t.stopped() && !t.lost();
        }
    }
    QStringList types;
    for (int i = 1; i <= 500; ++i) {
        const QString type = registry::getSetting("velloquin", "fileTypes", "type" + QString::number(i), "notype");
        if (type == "notype")
            break;
        types << type;
    }
    // A listing that is not whole (a full disk, a stopped batch) is refused: nothing of it is added.
    QStringList lines;
    if (const QString why = dirListing::readBack(listing, ended, lines); !why.isEmpty()) {
        mainModule::listingRefused(procedure, "The Mix Disc folder " + drives::toShown(outputFolder()), why,
                                   "Nothing was added to the Mix Disc list.");
        setDiscStatus(2);
        return;
    }
    std::vector<song> found;
    int num = 0;
    for (const libraryMan::ListedFile& f : parseExploreListing(lines, win9x, types)) {
        song s;
        s.init(++num, f.size, f.shortName, f.longName, outputFolder(), false, QString(), QString());
        found.push_back(s);
    }
    // The folder is listed once for the whole run, not once for each file a song looks for, and
    // the window answers every so often (the listings set aside meanwhile). The songs are looked
    // up in tables of the library's sizes and of the list's songs, and what each song says is
    // shown and the list drawn as the window answers, not after each song.
    fs::FolderListings listings;
    libraryMan::songsBySize library;
    listedSongs<song> listed(list());
    listedFiles files(list());
    const mainModule::debugLogBatch logBatch;
    QStringList said;
    bool added = false;
    const auto show = [&] {
        if (added) {
            setUnsyncedChanges(true);
            listman::refreshList();
            updateFillMeter();
        }
        mainModule::setStatuses(said, false);
        said.clear();
        added = false;
    };
    for (song& s : found) {
        if (msSinceEvents() >= kTurnMs) {
            show();
            mainModule::debugLogBatch::turn();
            listings.outside(doEvents);
            if (Application::programEnded())
                return;
            if (listed.stale()) {
                listed.make();
                files.make();
            }
        }
        const double size = s.getTrueFileSize();
        const QString longName = s.storedLongFilename();
        const QString shortName = s.storedShortFilename().isEmpty() ? longName : s.storedShortFilename();
        const QString id = library.find(size, longName, 0);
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
                              : library.find(size, longName, 0);
        if (!details.isEmpty()) {
            songPtr ref = libraryMan::getSongReference(details);
            if (ref && rt::val(ref->IDnum()) > 0)
                s.cloneSelf(*ref, 2);
        }
        // The disc gets every file of the folder: each is listed. Only an entry of this very
        // file is refused, as addSong refuses a song the list holds; a second file under a number
        // the list holds (two copies of one song, a file of a library song's size) is listed
        // under a number of its own, and the log says so.
        if (files.holdsFileOf(s)) {
            said << "The song [" + s.title() + "] is already on this list";
            continue;
        }
        if (files.holdsID(s.IDnum())) {
            const QString held = s.IDnum();
            s.IDnum(toolBox::makeRandomID());
            mainModule::debugLog(procedure + " : [" + drives::toShown(s.fullFilenameWithPath(false).left(260)) +
                                     "] has the ID number " + held +
                                     " of another song of the list, it is listed with the ID number " + s.IDnum(),
                                 true);
        }
        // As addSong takes it (a song of a listed song's name and size is noted).
        if (listed.refuses(s, said))
            continue;
        const songPtr copy = appendSong(s, "false");
        listed.add(*copy);
        files.add(*copy);
        added = true;
        said << copy->title() + " added to mix disc";
    }
    show();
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
        return kNotSetUp;
    if (g_remainingBytes <= 0)
        return "There is no free space left on the Mix Disc for random songs.";
    return QString();
}
}

void fillRandom() { listView::askFill(2, fillRefusal()); }

void pickRandomSongs(bool useMoodRing)
{
    mainModule::debugLog(QString("mixDiscMan.pickRandomSongs [") + (useMoodRing ? "True" : "False") + "]");
    if (!listView::fillMayRun(fillRefusal()))
        return;
    const bool anyPasses = libraryMan::anySongPasses([](song& s) {
        s.setList(2); // its size as it counts on this disc
        const auto limit = [&s](double mb) { return applySizeModifier(mb, s.getFileType()); };
        return listView::passesFillSettings(s, limit);
    });
    if (!anyPasses) {
        listView::reportNoSongPassesLimits();
        return;
    }
    // The fill ends once 20 drawn songs did not fit on the disc.
    int misses = 0;
    listView::runFill(
        "Choosing random songs for your Mix Disc", g_remainingBytes, [&misses] { return misses < 20; },
        [&misses, useMoodRing] {
            const int before = count();
            if (!pickRandomSong(useMoodRing))
                ++misses;
            return count() > before;
        },
        [] { list().redrawIfShown(); });
}

bool pickRandomSong(bool useMoodRing)
{
    songPtr drawn = listView::drawRandomSong(useMoodRing);
    if (!drawn)
        return true;
    song copy;
    copy.cloneSelf(*drawn, 0);
    copy.setList(2); // its size is now the size it counts on this disc
    const double size = copy.fileSize();
    frmSettings* st = frmSettings::get();
    if (st->chkIgnoreOffline->isChecked() && copy.offline())
        return true;
    if (size > g_remainingBytes)
        return false;
    const auto limit = [&copy](double mb) { return applySizeModifier(mb, copy.getFileType()); };
    if (!listView::passesFillSettings(copy, limit) || list().holdsSameSong(copy, st->chkIgnoreRemixes->isChecked()))
        return true;
    if (!listView::acceptedByChance(50 - libraryMan::getRecentScore(copy.IDnum()) + copy.rating()))
        return true;
    libraryMan::addToCurrentMix(copy.IDnum());
    copy.setChecked("false");
    addSong(copy, QString(), true);
    genreManager::addToFill(size);
    return true;
}

void shuffleSongs() { booking().shuffle(); }

void groupSongs(const QString& fieldName) { booking().group(fieldName); }

double findSongNumByID(const QString& id) { return getSongNumByID(id); }

// ---- Sending, playback, rating and export

void sendSongsToAnotherMode(unsigned char targetMode, double songNum)
{
    if (!list().require(songNum, "mixDiscMan.sendSongsToAnotherMode", "supplied song number (%1) is invalid."))
        return;
    songList<song>::sendAll(list().chosenWith(static_cast<int>(songNum)), [targetMode](song& s) {
        // The library takes the song as it is: no copy into its import folder from here.
        if (targetMode == 0)
            libraryMan::addSongObject(s, QString());
        else
            songList<song>::handTo(s, targetMode, 2);
    });
}

void playCheckedSongs() { list().playCheckedOrWalk(); }

void playSong(double songNum) { list().playOne(songNum, "mixDiscMan.playSong"); }

void setSongRating(double songNum, int rating) { list().rate(songNum, rating); }

songPtr getSongReference(double songNum) { return list().reference(songNum); }

QString getCheckedFileList() { return list().checkedFiles(); }

void exportHTML(const QString& path, const QStringList& fields)
{
    libraryMan::exportListHTML(path, fields, "Mix Disc", list());
}

bool continuousPlay() { return list().playing(); }
QString getPlayingSongID() { return list().playingID(); }

void startContinuousPlay() { list().startPlayback("mixDiscMan.playNext"); }

void playNext() { list().playNextSong("mixDiscMan.playNext"); }

void stopPlayback() { list().stopContinuous(); }

}
