// Every command of the MP3 Player, mix disc and playlist lists as the user runs it from the main
// window, that list on screen, each beside a floor of what it must at least do (commandSweep.h):
// every entry of the MP3 Player, Mix Disc and Playlist menus (walked from the menu bar, so none is
// missed), the list's four buttons under the mode buttons, Play, the trash can, All/None, a row's
// checkbox, each column heading's sort, the right button on the list, the search box's buttons,
// the scroll arrows, a double click on a row, and a song dragged onto the list, the trash can and
// the other lists' buttons.
//
// The data is the worst for the steps: a library of 1,000,000 songs of one title, one artist and
// one ID number in their file (their files all missing); an MP3 Player list and a mix disc list of
// 10,000 songs of that title and artist (a list takes one song per ID number, so theirs are their
// own), 9,900 of them synced (their copies in the player's folder) and 100 to copy, whose files
// are the only ones there; a playlist of 1,000,000 entries of that title and artist whose files
// are all missing. Sync Changes runs the real vqcmd into the bench's own player folder and mix
// disc folder, the burner a script that only echoes. A command that empties or refills a list
// runs after the others of its list; the list is put back before each command that needs it.
//
// Usage: bench_commands_players [player|mixdisc|playlist ...] (all three without an argument).
// VELLOQUIN_SWEEP_TABLE names a file the rows are appended to; VELLOQUIN_BENCH_STALLS=60 prints
// the stacks of every stretch over 60 ms.
#include "commandSweep.h"
#include "core/frmSettings.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "mixdisc/frmManageMixDisc.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/FlexGrid.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "players/frmFindFile.h"
#include "players/mp3man.h"
#include "playlist/frmImportOther.h"
#include "playlist/playlistMan.h"
#include "song/song.h"
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QMouseEvent>
#include <QSlider>
#include <QTextStream>
#include <map>
#include <random>

namespace {

constexpr int kLibrarySongs = 1000000;
constexpr int kListSongs = 10000;
constexpr int kToCopy = 100;
constexpr int kPlaylistSongs = 1000000;
constexpr double kSongBytes = 4000000;

QTemporaryDir* g_dir = nullptr;

QString hostPath(const QString& name) { return g_dir->filePath(name); }

// ---- The data

bool writeAndOpenLibrary()
{
    const QString path = hostPath("one.vql");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    for (int i = 0; i < kLibrarySongs; ++i) {
        b += "<song>\r\n IDnum:1000000\r\n artist:One Artist\r\n title:Intro\r\n genre:Country\r\n mood:Calm\r\n"
             " size:4000000\r\n path:C:\\Music\\gone\r\n longFilename:song " +
             QByteArray::number(i) + ".mp3\r\n offline:false\r\n</song>\r\n";
        if (b.size() > (8 << 20)) {
            f.write(b);
            b.clear();
        }
    }
    f.write(b);
    f.close();
    libraryMan::closeLibrary(false);
    libraryMan::openLibrary(drives::toWindows(path));
    QCoreApplication::processEvents();
    return libraryMan::getSongCount() == kLibrarySongs;
}

// The source files of the songs still to copy (the only files of the lists' songs that are there).
bool writeSources()
{
    QDir().mkpath(hostPath("src"));
    for (int i = kListSongs - kToCopy; i < kListSongs; ++i) {
        QFile f(hostPath("src/song " + QString::number(i) + ".mp3"));
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(4096, 'x')) != 4096)
            return false;
    }
    return true;
}

song listSong(int i)
{
    song s;
    const QString name = "song " + QString::number(i) + ".mp3";
    s.init(0, kSongBytes, name, name, drives::toWindows(hostPath("src")), true, QString(), QString());
    s.IDnum(QString::number(7000000 + i));
    s.title("Intro");
    s.artist("One Artist");
    s.genre("Country");
    return s;
}

// The MP3 Player list of 10,000 songs, the first 9,900 synced (their copies on the player).
bool fillPlayer()
{
    mp3man::clearSongs();
    mp3man::setDevicesForTests({"Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, kSongBytes * (kListSongs + 1));
    for (int i = 0; i < kListSongs; ++i) {
        song s = listSong(i);
        mp3man::addSong(s, "t", true);
    }
    for (int n = 1; n <= kListSongs - kToCopy; ++n) {
        const songPtr s = mp3man::getSongReference(n);
        s->offline(false);
        const QString copy = fs::host(s->copyPath() + s->copyFilename());
        if (!QFile::exists(copy)) {
            QFile f(copy);
            if (!f.open(QIODevice::WriteOnly))
                return false;
        }
    }
    for (int n = kListSongs - kToCopy + 1; n <= kListSongs; ++n)
        QFile::remove(fs::host(mp3man::getSongReference(n)->copyPath() + mp3man::getSongReference(n)->copyFilename()));
    mp3man::setUnsyncedChanges(true);
    listman::refreshList();
    QCoreApplication::processEvents();
    return mp3man::getSongCount() == kListSongs;
}

bool fillMixDisc()
{
    mixDiscMan::reset();
    mixDiscMan::setOutputFolder(drives::toWindows(hostPath("mix")));
    mixDiscMan::setDiscCapacity(kSongBytes * (kListSongs + 1));
    mixDiscMan::setBurnAfterSync(true, false);
    for (int i = 0; i < kListSongs; ++i) {
        song s = listSong(i);
        mixDiscMan::addSong(s, "t", true);
    }
    for (int n = 1; n <= kListSongs - kToCopy; ++n)
        mixDiscMan::songAt(n)->offline(false);
    listman::refreshList();
    QCoreApplication::processEvents();
    return mixDiscMan::getSongCount() == kListSongs;
}

QString playlistFile() { return hostPath("one.m3u"); }

bool writePlaylist()
{
    QFile f(playlistFile());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray b = "#EXTM3U\n";
    const QByteArray gone = hostPath("gone").toUtf8();
    for (int i = 0; i < kPlaylistSongs; ++i) {
        b += "#EXTINF:180,One Artist - Intro\n" + gone + "/song " + QByteArray::number(i) + ".mp3\n";
        if (b.size() > (8 << 20)) {
            f.write(b);
            b.clear();
        }
    }
    return f.write(b) == b.size() && f.flush();
}

bool fillPlaylist()
{
    playlistMan::reset();
    playlistMan::loadPlaylistContents(drives::toWindows(playlistFile()));
    QCoreApplication::processEvents();
    return playlistMan::getSongCount() == kPlaylistSongs;
}

// ---- The lists, by mode

struct ListOf {
    int mode;
    QString window;
    QString menu;   // the menu bar's title of its menu, as shown
    int wanted;     // its songs as set up
    std::function<int()> count;
    std::function<songPtr(int)> at;
    std::function<bool()> fill;
};

ListOf listOf(int mode)
{
    switch (mode) {
    case 1:
        return {1, "MP3 Player list", "MP3 Player", kListSongs, [] { return mp3man::getSongCount(); },
                [](int n) { return mp3man::getSongReference(n); }, fillPlayer};
    case 2:
        return {2, "Mix disc list", "Mix Disc", kListSongs, [] { return mixDiscMan::getSongCount(); },
                [](int n) { return mixDiscMan::songAt(n); }, fillMixDisc};
    default:
        return {3, "Playlist", "Playlist", kPlaylistSongs, [] { return playlistMan::getSongCount(); },
                [](int n) { return playlistMan::getSongReference(n); }, fillPlaylist};
    }
}

// ---- Floors

// Every song of the list read once: its title, artist and checkmark.
std::function<void()> readEach(const ListOf& l)
{
    return [l] {
        qsizetype chars = 0;
        for (int n = 1; n <= l.count(); ++n) {
            const songPtr s = l.at(n);
            chars += s->title().size() + s->artist().size() + (s->checked() ? 1 : 0);
        }
        benchmark::DoNotOptimize(chars);
    };
}

// Every title of the list read and sorted with a plain case-insensitive compare.
std::function<void()> sortTitles(const ListOf& l)
{
    return [l] {
        std::vector<QString> titles;
        titles.reserve(size_t(l.count()));
        for (int n = 1; n <= l.count(); ++n)
            titles.push_back(l.at(n)->title());
        std::stable_sort(titles.begin(), titles.end(),
                         [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
        benchmark::DoNotOptimize(titles);
    };
}

// The list's songs in a random order: each read once, then shuffled.
std::function<void()> shuffleEach(const ListOf& l)
{
    return [l] {
        std::vector<songPtr> songs;
        songs.reserve(size_t(l.count()));
        for (int n = 1; n <= l.count(); ++n)
            songs.push_back(l.at(n));
        std::shuffle(songs.begin(), songs.end(), std::mt19937(3));
        benchmark::DoNotOptimize(songs);
    };
}

// A window of the program's shown and closed.
void windowShown()
{
    QDialog d(frmMain::get());
    d.show();
    QCoreApplication::processEvents();
    d.close();
}

// The 100 files to sync copied by a plain loop.
void copyTheHundred()
{
    QDir(hostPath("floor")).removeRecursively();
    QDir().mkpath(hostPath("floor"));
    for (int i = kListSongs - kToCopy; i < kListSongs; ++i) {
        const QString name = "/song " + QString::number(i) + ".mp3";
        QFile::copy(hostPath("src") + name, hostPath("floor") + name);
    }
}

// `songs` songs drawn from the library at random, each copied.
std::function<void()> drawFromLibrary(int songs)
{
    return [songs] {
        std::mt19937 rng(9);
        std::vector<song> copies(static_cast<size_t>(songs));
        for (song& c : copies)
            c.cloneSelf(*libraryMan::songAt(int(rng() % unsigned(libraryMan::getSongCount())) + 1), 0);
        benchmark::DoNotOptimize(copies);
    };
}

// The playlist's file read whole and cut into lines.
void readPlaylistFile()
{
    QFile f(playlistFile());
    f.open(QIODevice::ReadOnly);
    const QList<QByteArray> lines = f.readAll().split('\n');
    benchmark::DoNotOptimize(lines);
}

// The playlist's paths written as lines to a file and flushed.
void writeLines()
{
    QFile f(hostPath("floor.m3u"));
    f.open(QIODevice::WriteOnly);
    QByteArray b;
    for (int n = 1; n <= playlistMan::getSongCount(); ++n) {
        const songPtr s = playlistMan::getSongReference(n);
        b += "#EXTINF:180," + s->artist().toUtf8() + " - " + s->title().toUtf8() + "\n" +
             s->fullFilenameWithPath(false).toUtf8() + "\n";
    }
    f.write(b);
    f.flush();
}

// ---- Clicks

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void click(QWidget* w, QPoint at = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton)
{
    if (at.x() < 0)
        at = w->rect().center();
    mouse(w, QEvent::MouseButtonPress, at, button);
    mouse(w, QEvent::MouseButtonRelease, at, button);
}

// The point of a cell of the grid in its viewport.
QPoint cellPoint(int row, int col)
{
    FlexGrid* g = frmMain::get()->grid;
    return {g->columnViewportPosition(col) + g->columnWidth(col) / 2, g->rowViewportPosition(row) + g->rowHeight(row) / 2};
}

// ---- The sweep of one list

void checkFirstHalf(const ListOf& l)
{
    for (int n = 1; n <= l.count(); ++n)
        l.at(n)->setChecked(n <= l.count() / 2 ? "true" : "false");
    listman::refreshList();
}

void sweepList(int mode)
{
    const ListOf l = listOf(mode);
    frmMain* f = frmMain::get();
    showListOf(mode);
    if (!l.fill()) {
        std::printf("SWEEP | %s | the list was not made (%d songs)\n", qPrintable(l.window), l.count());
        return;
    }
    sweep::Sweep sw(l.window);
    const QString data = l.mode == 3 ? "1,000,000 entries, files missing" : "10,000 songs, 100 to copy";
    // Answers where declining would skip the work.
    bool otherDiscSize = false;
    sw.setAnswers([&l, &otherDiscSize](const dialogs::Question& q) -> std::optional<QVariant> {
        // The mix disc's settings: a disc of the other size chosen, Done clicked.
        if (auto* m = q.kind == dialogs::Kind::Modal && otherDiscSize ? dynamic_cast<frmManageMixDisc*>(q.window) : nullptr) {
            m->opnDiscType[m->opnDiscType[4]->isChecked() ? 3 : 4]->setChecked(true);
            mixDiscMan::setMDsettings();
            return QVariant(0);
        }
        if (q.kind == dialogs::Kind::InputBox && q.text.startsWith("Move songs to what number?"))
            return QVariant(QString::number(l.count() / 2 + 1));
        if (q.kind == dialogs::Kind::OpenFile && q.title == "Open Playlist")
            return QVariant(drives::toWindows(playlistFile()));
        if (q.kind == dialogs::Kind::MsgBox &&
            (q.text.contains("Are you sure") || q.text.contains("appears to already exist") ||
             q.text.contains("Delete audio files as well") || q.text.startsWith("WARNING!!!")))
            return QVariant(int(dialogs::vbYes));
        return std::nullopt;
    });
    // The list as set up: its songs, and on the player and mix disc lists the first 9,900 synced
    // in their order (a shuffle or a group sets every song to sync again).
    const auto asSetUp = [&l] {
        if (l.count() != l.wanted)
            return false;
        if (l.mode == 3)
            return true;
        for (int n = 1; n <= l.count(); ++n)
            if (l.at(n)->offline() != (n > kListSongs - kToCopy) ||
                l.at(n)->longFilename() != "song " + QString::number(n - 1) + ".mp3")
                return false;
        return true;
    };
    const auto refill = [&l, &asSetUp] {
        if (!asSetUp() && !l.fill())
            std::printf("SWEEP | %s | the list could not be put back\n", qPrintable(l.window));
        listman::switchMode(l.mode);
        QCoreApplication::processEvents();
    };
    const auto note = [&data](const QString& more = QString()) { return more.isEmpty() ? data : data + "; " + more; };

    // The column headings: a click on each sorts by it.
    for (int c = 1; c < f->grid->cols(); ++c) {
        const QString head = f->grid->textMatrix(0, c);
        if (head.isEmpty())
            continue;
        refill();
        sw.run("click on heading \"" + head + "\"", [f, c] {
            const QPoint p = cellPoint(0, c);
            mouse(f->grid->viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton);
            mouse(f->grid->viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton);
        }, sortTitles(l), {}, note("floor: every title sorted"));
    }
    refill();
    sw.run("All/None (check all)", [f] { click(f->lchk[0]); }, readEach(l), {}, note("floor: every song read"));
    sw.run("All/None (none)", [f] { click(f->lchk[0]); }, readEach(l), {}, note("floor: every song read"));
    sw.run("a row's checkbox", [f] { click(f->lchk[1]); }, [] {}, {}, note("floor: nothing"));
    sw.run("right button on the list", [f] { click(f->grid->viewport(), cellPoint(2, 1), Qt::RightButton); },
           [] {}, {}, note(l.mode == 1 ? "floor: nothing (the player holds no played-song record)" : "floor: nothing"));
    sw.run("double click on a row (song details)", [f] {
        f->grid->setCurrentCell(1, 1);
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(cellPoint(1, 1)), f->grid->viewport()->mapToGlobal(QPointF(cellPoint(1, 1))),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f->grid->viewport(), &e);
    }, windowShown, {}, note("floor: a window shown"));
    sw.run("scroll arrow down", [f] { click(f->imgDown); }, [] {}, {}, note("floor: nothing"));
    sw.run("scroll arrow up", [f] { click(f->imgUp); }, [] {}, {}, note("floor: nothing"));
    sw.run("slider to the end", [f] { f->sldTopItem->setValue(f->sldTopItem->maximum()); }, [] {}, {}, note("floor: nothing"));
    f->sldTopItem->setValue(1);
    sw.run("search \"Intro\" (Search button)", [f] {
        f->txtFilter->setText("Intro");
        click(f->pbApplyFilter);
    }, readEach(l), {}, note("floor: every song read"));
    sw.run("clear search (X button)", [f] { click(f->pbClearFilter); }, readEach(l), {}, note("floor: every song read"));
    sw.run("search type button", [f] { click(f->pbFilterType); click(f->pbFilterType); }, [] {}, {}, note("floor: nothing"));
    sw.run("trash can (opens the trash window)", [f] { click(f->picTrash); }, windowShown, {}, note("floor: a window shown"));
    sw.run("mode button of this list", [f, &l] {
        listman::switchMode(0);
        QCoreApplication::processEvents();
        click(f->picMode[size_t(l.mode)]);
    }, readEach(l), {}, note("from the library list; floor: every song read"));
    checkFirstHalf(l);
    sw.run("Play (half checkmarked, files missing)", [f] { click(f->picPlay); }, readEach(l), {},
           note("floor: every song read"));
    listman::stopPlayback();

    // The menu's entries, those that empty or refill the list last.
    std::vector<std::pair<QString, QAction*>> entries, last;
    for (const auto& [path, action] : sweep::menuCommands(f->menuBar())) {
        if (!path.startsWith(l.menu + " > "))
            continue;
        const QString name = action->objectName();
        if (name.contains("Empty") || name.contains("Clear") || name.contains("FillRandom") || name == "mnuPlaylistOpen")
            last.emplace_back(path, action);
        else
            entries.emplace_back(path, action);
    }
    std::stable_sort(last.begin(), last.end(), [](const auto& a, const auto& b) {
        const auto rank = [](const QString& n) { return n.contains("FillRandom") ? 1 : n == "mnuPlaylistOpen" ? 2 : 0; };
        return rank(a.second->objectName()) < rank(b.second->objectName());
    });
    entries.insert(entries.end(), last.begin(), last.end());
    for (const auto& [path, action] : entries) {
        const QString name = action->objectName();
        if (name != "mnuPlaylistOpen" && !name.contains("FillRandom"))
            refill();
        checkFirstHalf(l);
        std::function<void()> floor = readEach(l);
        QString why = "floor: every song read";
        std::function<bool()> done;
        if (name.contains("Shuffle") || name.contains("Suffle")) {
            floor = shuffleEach(l);
            why = "floor: every song read and shuffled";
        } else if (name.contains("Group")) {
            floor = sortTitles(l);
            why = "floor: every title sorted";
        } else if (name.endsWith("Sync")) {
            floor = copyTheHundred;
            why = "floor: the 100 files copied by a plain loop";
            done = [mode] { return !(mode == 1 ? mp3man::syncRunning() : mixDiscMan::syncRunning()); };
        } else if (name.contains("FillRandom")) {
            const int drawn = l.mode == 3 ? kLibrarySongs / 10 : kListSongs;
            floor = drawFromLibrary(drawn);
            why = QString("floor: %1 library songs drawn and copied").arg(drawn);
        } else if (name == "mnuPlaylistOpen") {
            floor = readPlaylistFile;
            why = "floor: the file read and cut into lines";
        } else if (name == "mnuPlaylistSave") {
            playlistMan::setDirty(true);
            floor = writeLines;
            why = "floor: the entries written as lines";
        } else if (name.contains("Settings") || name.contains("ManageDevices") || name.contains("AudioCD") ||
                   name.contains("ImportOther")) {
            floor = windowShown;
            why = "floor: a window shown";
        }
        if (name.contains("MoveSongs"))
            click(f->grid->viewport(), cellPoint(1, 1)); // the song the move starts from
        QString more;
        if (name.contains("AudioCD"))
            more = "no CD drive here: ";
        sw.run(path, action, floor, done, note(more + why));
        if (name.endsWith("Sync"))
            QCoreApplication::processEvents();
    }

    if (l.mode == 2) {
        refill();
        otherDiscSize = true;
        sw.run("Mix Disc > Mix Disc Settings: a disc of another size, Done", f->menuItem("mnuMixDiscSettings"),
               readEach(l), {}, note("each song's place on the disc booked again; floor: every song read"));
        otherDiscSize = false;
    }

    // Under the mode buttons: the list's four buttons (the same commands as its menu's).
    for (int j = 0; j < 4; ++j) {
        refill();
        checkFirstHalf(l);
        const QString caption = f->pbSubMenu[size_t(j)]->toolTip().isEmpty() ? QString("button %1").arg(j + 1)
                                                                               : f->pbSubMenu[size_t(j)]->toolTip();
        std::function<bool()> done;
        if (j == 3 && l.mode != 3)
            done = [mode] { return !(mode == 1 ? mp3man::syncRunning() : mixDiscMan::syncRunning()); };
        sw.run("button under the modes: " + caption, [f, j] { click(f->pbSubMenu[size_t(j)]); },
               j == 3 && l.mode != 3 ? std::function<void()>(copyTheHundred) : readEach(l), done,
               note(j == 3 && l.mode != 3 ? "floor: the 100 files copied by a plain loop" : "floor: every song read"));
    }

    // Songs dragged: half checkmarked, the first dragged within the list, onto the trash can and
    // onto the other lists' buttons.
    refill();
    checkFirstHalf(l);
    sw.run("drag checkmarked songs within the list", [&l] {
        double target = l.count() - 10;
        listman::moveSong(1, target);
    }, readEach(l), {}, note("floor: every song read"));
    for (int to = 0; to <= 3; ++to) {
        if (to == l.mode)
            continue;
        refill();
        checkFirstHalf(l);
        const int before = to == 0 ? libraryMan::getSongCount() : to == 1 ? mp3man::getSongCount()
                                                          : to == 2 ? mixDiscMan::getSongCount()
                                                                    : playlistMan::getSongCount();
        sw.run(QString("drag checkmarked songs onto the %1 button").arg(QStringList{"Library", "MP3 Player", "Mix Disc", "Playlist"}[to]),
               [to] { listman::dropSongs(to, 1); }, [l] {
                   std::vector<song> copies(size_t(l.count() / 2));
                   for (int n = 1; n <= l.count() / 2; ++n)
                       copies[size_t(n - 1)].cloneSelf(*l.at(n), 0);
                   benchmark::DoNotOptimize(copies);
               }, {}, note("floor: a copy of each checkmarked song"));
        (void)before;
        if (to == 0)
            libraryMan::closeLibrary(false), writeAndOpenLibrary();
        else if (to == 1)
            fillPlayer();
        else if (to == 2)
            fillMixDisc();
        else
            fillPlaylist();
        listman::switchMode(l.mode);
    }
    refill();
    checkFirstHalf(l);
    sw.run("drag checkmarked songs onto the trash can", [] { listman::trashSong(1); }, readEach(l), {},
           note("floor: every song read"));
    trashMan::reset();
}

}

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    g_dir = &dir;
    const auto app = startBenchProgram(argc, argv, dir);
    QDir().mkpath(dir.filePath("player"));
    QDir().mkpath(dir.filePath("mix"));
    qputenv("VELLOQUIN_DRIVES", ("C=/;E=" + dir.filePath("player") + ":USB:PLAYER1").toUtf8());
    drives::reload();
    registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
    frmMain::get();
    frmSettings* st = frmSettings::get();
    st->chkShowBat->setChecked(false);
    st->opnUseMoodRing[2]->setChecked(true); // a fill without the mood ring's question
    st->setPluginScript(3, "echo burned");
    st->setPluginScript(2, "echo burned");
    // The window that asks where a song's file went is answered as a user who does not know:
    // closed (the sync leaves that song).
    QTimer locate;
    locate.setInterval(20);
    QObject::connect(&locate, &QTimer::timeout, [] {
        if (frmFindFile::exists() && frmFindFile::get()->isVisible())
            frmFindFile::get()->close();
        // So is the window that asks which folder to import (Cancel).
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && qobject_cast<frmImportOther*>(w))
                w->close();
    });
    locate.start();
    printLoad("at the start");
    QStringList which;
    for (int i = 1; i < argc; ++i)
        which << argv[i];
    if (which.isEmpty())
        which = {"player", "mixdisc", "playlist"};
    if (!writeAndOpenLibrary() || !writeSources() || (which.contains("playlist") && !writePlaylist())) {
        std::fprintf(stderr, "the data was not made\n");
        return 1;
    }
    showListOf(0);
    for (const QString& w : which) {
        sweepList(w == "player" ? 1 : w == "mixdisc" ? 2 : 3);
        printLoad("after the list");
    }
    libraryMan::closeLibrary(false);
    return 0;
}
