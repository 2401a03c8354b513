// Steps that walk a whole list, each beside its floor (what the step must at least do), round by
// round, with the longest stretch the window went unanswered seen from outside (OutsideWatch):
// - a sort of the library by its Title column at 100,000, 500,000 and 1,000,000 songs, beside
//   reading every title and sorting them with a plain case-insensitive compare; and the memory the
//   sort took on top of the library;
// - Empty Trash of 500 songs trashed from a library of that many songs (their files there, the
//   other songs' not), beside deleting the 500 files and reading every song's file name once;
// - Shuffle and Group by genre of the MP3 Player list, the mix disc list and the playlist of 2,000
//   and 10,000 songs, beside one move of the first song to the end (a pass over the whole list);
// - a sort by Title of the MP3 Player list and the mix disc list of 10,000 songs and of the
//   playlist of 100,000 and 1,000,000 (opened from its file), beside every title sorted with a plain case-insensitive
//   compare; and the HTML page of the playlist of 1,000,000 songs, beside the same fields written
//   as lines and saved; and the page and the sort as the first command after a load of 1,000,000
//   (with the load's own CPU and most CPU between two turns);
// - the checkmarked songs of a library of 2,000 and 10,000 songs sent to the (empty) MP3 Player
//   and mix disc lists, beside a copy of each song made; and emptying those lists, and a
//   checkmarked group of half of them dragged to the top, beside one move of the first song to
//   the end;
// - the mix disc's exploration of its folder of 1,000, 3,000 and 10,000 tagged files, beside the
//   same listing command and each file's tags read;
// - with a library of 1,000,000 songs, the exploration of 10,000 files and the playlist's import
//   of a folder of 1,000, each file looked up in the library by its size and name, beside the
//   same and each library song's size read once;
// - with a library of 100,000 and 1,000,000 songs, 1,000 tagged files dropped on the playlist, each
//   looked up in the library by its size and name, beside each library song's size read once and
//   each file's tags read; and 10,000 checkmarked songs of the playlist sent to the library, beside
//   each library song's ID number and name read once and a copy of each sent song made, its file
//   looked at;
// - the syncs of the MP3 Player list and the mix disc list of 10,000 songs (100 of them copied),
//   and of a player of 10,000 small files and of 500 files of 4 MB, all copied, beside the same
//   files copied by a plain loop and by one `cp`; and those lists' HTML pages and Trash checked at
//   10,000 songs, the MP3 Player's identify over a library of 100,000 songs without files, and a
//   disc of another size chosen for the mix disc list of 10,000.
#include "benchHome.h"
#include "core/clsThread.h"
#include "core/frmConfirm.h"
#include "core/frmSettings.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "lists/songList.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "core/toolBox.h"
#include "mixdisc/frmManageMixDisc.h"
#include "mixdisc/mixDiscMan.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/textfile.h"
#include "song/song.h"
#include <QRadioButton>
#include <QDir>
#include <QProcess>
#include <QSet>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>

namespace {

QTemporaryDir* g_dir = nullptr;

const char* const kWords[] = {"Tessel", "orchard", "Marrow", "theta", "Kite", "southeast", "Low", "country",
                              "River", "glass", "Quiet", "field", "Ember", "north", "Salt", "lantern"};

// A library of `songs` songs; the songs in `withFiles` (0-based) have files of their own in
// folder "files", the others name files that are not there.
QString writeLibrary(int songs, const std::vector<int>& withFiles = {})
{
    const QString path = g_dir->filePath("lib" + QString::number(songs) + ".vql");
    const QString folder = g_dir->filePath("files");
    QDir().mkpath(folder);
    std::vector<bool> hasFile(size_t(songs), false);
    for (int i : withFiles)
        hasFile[size_t(i)] = true;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    unsigned seed = 7;
    const auto word = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return QByteArray(kWords[(seed >> 16) % 16]);
    };
    const QByteArray filesPath = drives::toWindows(folder).toUtf8();
    for (int i = 0; i < songs; ++i) {
        const QByteArray title = word() + " " + word() + " " + QByteArray::number(i % 997);
        const QByteArray name = "song " + QByteArray::number(i) + ".mp3";
        b += "<song>\r\n IDnum:" + QByteArray::number(1000000 + i) + "\r\n artist:" + word() + "\r\n title:" + title +
             "\r\n genre:" + word() + "\r\n path:" + (hasFile[size_t(i)] ? filesPath : "C:\\Music\\" + word()) +
             "\r\n longFilename:" + name + "\r\n offline:false\r\n</song>\r\n";
        if (hasFile[size_t(i)])
            QFile(folder + "/" + QString::fromUtf8(name)).open(QIODevice::WriteOnly);
        if (b.size() > (8 << 20)) {
            f.write(b);
            b.clear();
        }
    }
    f.write(b);
    return drives::toWindows(path);
}

bool openLibraryOf(int songs, const std::vector<int>& withFiles = {})
{
    libraryMan::closeLibrary(false);
    libraryMan::openLibrary(writeLibrary(songs, withFiles));
    QFile::remove(g_dir->filePath("lib" + QString::number(songs) + ".vql"));
    return libraryMan::getSongCount() == songs;
}

void BM_SortByTitle(benchmark::State& state)
{
    const int songs = int(state.range(0));
    if (!openLibraryOf(songs)) {
        state.SkipWithError("the library did not load");
        return;
    }
    BesideFloor costs;
    std::vector<double> unanswered;
    double grewMB = 0, mostCpu = 0, faults = 0;
    for (auto _ : state) {
        libraryMan::clearFilter(true);
        const StepCost floor = measure([] {
            std::vector<QString> titles;
            titles.reserve(size_t(libraryMan::getSongCount()));
            for (int n = 1; n <= libraryMan::getSongCount(); ++n)
                titles.push_back(libraryMan::songAt(n)->title());
            std::sort(titles.begin(), titles.end(),
                      [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
            benchmark::DoNotOptimize(titles);
        });
        const double before = residentMB("VmRSS:");
        rusage usageBefore{}, usageAfter{};
        getrusage(RUSAGE_SELF, &usageBefore);
        OutsideWatch watch;
        TurnWatch turns;
        watch.start();
        turns.start();
        const StepCost step = measure([] { libraryMan::sortByColumn("Title"); });
        turns.stop();
        watch.stop();
        getrusage(RUSAGE_SELF, &usageAfter);
        mostCpu = std::max(mostCpu, turns.mostCpuMs());
        faults = std::max(faults, double(usageAfter.ru_minflt - usageBefore.ru_minflt + usageAfter.ru_majflt - usageBefore.ru_majflt));
        grewMB = std::max(grewMB, residentMB("VmRSS:") - before);
        state.SetIterationTime(step.wallMs / 1000.0);
        costs.add(step, floor);
        unanswered.push_back(watch.mostMs());
    }
    costs.report(state);
    BesideFloor::spread(state, "unanswered_ms", unanswered);
    state.counters["grew_MB"] = grewMB;
    // The most CPU the thread spent between two turns of the loop, and the page faults of a sort.
    state.counters["most_cpu_between_turns_ms"] = mostCpu;
    state.counters["faults"] = faults;
    libraryMan::clearFilter(true);
    libraryMan::closeLibrary(false);
}

void BM_EmptyTrash(benchmark::State& state)
{
    const int songs = int(state.range(0));
    constexpr int kTrashed = 500;
    std::mt19937 rng(5);
    std::vector<int> trashed;
    while (int(trashed.size()) < kTrashed) {
        const int i = int(rng() % unsigned(songs));
        if (std::find(trashed.begin(), trashed.end(), i) == trashed.end())
            trashed.push_back(i);
    }
    std::sort(trashed.begin(), trashed.end());
    const QString folder = g_dir->filePath("files");
    const auto fileOf = [&folder](int i) { return folder + "/song " + QString::number(i) + ".mp3"; };
    BesideFloor costs;
    std::vector<double> unanswered;
    for (auto _ : state) {
        trashMan::reset();
        if (!openLibraryOf(songs, trashed)) {
            state.SkipWithError("the library did not load");
            return;
        }
        for (int i : trashed)
            libraryMan::songAt(i + 1)->setChecked("true");
        libraryMan::trashCheckedSongs();
        if (trashMan::getCount() != kTrashed) {
            state.SkipWithError("the songs did not go to the trash");
            return;
        }
        OutsideWatch watch;
        watch.start();
        const StepCost step = measure([] { trashMan::emptyTrash(); });
        watch.stop();
        for (int i : trashed)
            if (QFile::exists(fileOf(i))) {
                state.SkipWithError("files were left");
                return;
            }
        for (int i : trashed)
            QFile(fileOf(i)).open(QIODevice::WriteOnly);
        const StepCost floor = measure([&] {
            qsizetype names = 0;
            for (int n = 1; n <= libraryMan::getSongCount(); ++n)
                names += libraryMan::songAt(n)->longFilename().size();
            benchmark::DoNotOptimize(names);
            for (int i : trashed)
                QFile::remove(fileOf(i));
        });
        state.SetIterationTime(step.wallMs / 1000.0);
        costs.add(step, floor);
        unanswered.push_back(watch.mostMs());
    }
    costs.report(state);
    BesideFloor::spread(state, "unanswered_ms", unanswered);
    libraryMan::closeLibrary(false);
}

// The lists: 0 MP3 Player, 1 mix disc, 2 playlist.
struct ListOps {
    std::function<void()> reset;
    std::function<void(song&)> add;
    std::function<int()> count;
    std::function<void()> moveFirstToEnd, shuffle, group, sortByTitle;
};
ListOps listOps(int which)
{
    switch (which) {
    case 0:
        return {[] {
                    mp3man::clearSongs();
                    mp3man::setDevicesForTests({"Standard"}, {});
                    mp3man::setDeviceSpaceForTests(1, 1e15);
                },
                [](song& s) { mp3man::addSong(s, "t", true); }, [] { return mp3man::getSongCount(); },
                [] { mp3man::moveSongWithinList(1, 0, true); }, [] { mp3man::shuffleSongs(); },
                [] { mp3man::groupSongs("genre"); }, [] { mp3man::sortByColumn("Title"); }};
    case 1:
        return {[] {
                    mixDiscMan::reset();
                    mixDiscMan::setOutputFolder(drives::toWindows(g_dir->filePath("mix")));
                    mixDiscMan::setDiscCapacity(1e15);
                },
                [](song& s) { mixDiscMan::addSong(s, "t", true); }, [] { return mixDiscMan::getSongCount(); },
                [] { mixDiscMan::moveSongWithinList(1, 0, true); }, [] { mixDiscMan::shuffleSongs(); },
                [] { mixDiscMan::groupSongs("genre"); }, [] { mixDiscMan::sortByColumn("Title"); }};
    default:
        return {[] { playlistMan::reset(); }, [](song& s) { playlistMan::addSong(s, "t", true); },
                [] { return playlistMan::getSongCount(); }, [] { playlistMan::moveSongWithinList(1, 0, true); },
                [] { playlistMan::shuffleSongs(); }, [] { playlistMan::groupSongs("genre"); },
                [] { playlistMan::sortByColumn("Title"); }};
    }
}

void reorderBench(benchmark::State& state, bool group)
{
    const int which = int(state.range(0)), songs = int(state.range(1));
    const ListOps ops = listOps(which);
    ops.reset();
    for (int i = 0; i < songs; ++i) {
        song s;
        s.init(0, 1000, "s" + QString::number(i) + ".mp3", "song " + QString::number(i) + ".mp3", "C:\\Music", true,
               QString(), QString());
        s.IDnum(QString::number(5000000 + i));
        s.title("Song " + QString::number(i));
        s.genre(kWords[(i * 7) % 16]);
        ops.add(s);
    }
    if (ops.count() != songs) {
        state.SkipWithError("the list did not take the songs");
        return;
    }
    BesideFloor costs;
    std::vector<double> unanswered;
    for (auto _ : state) {
        const StepCost floor = measure(ops.moveFirstToEnd);
        OutsideWatch watch;
        watch.start();
        const StepCost step = measure(group ? ops.group : ops.shuffle);
        watch.stop();
        state.SetIterationTime(step.wallMs / 1000.0);
        costs.add(step, floor);
        unanswered.push_back(watch.mostMs());
    }
    costs.report(state);
    BesideFloor::spread(state, "unanswered_ms", unanswered);
    ops.reset();
}

QString listTitle(int i)
{
    return QString(kWords[(i * 7) % 16]) + " " + kWords[(i * 13 + 5) % 16] + " " + QString::number(i % 997);
}

// The playlist of a whole library, from its file (an entry added by hand is looked for among all
// those listed): `songs` entries of files that are not there.
// With `alike`, the data worst for the sorts and the grouping: every entry of one artist, one
// genre and one title of 100 letters, so that every key is as long as the rest and alike up to
// the song's number.
bool loadPlaylistOf(int songs, bool alike = false)
{
    playlistMan::reset();
    QByteArray b = "#EXTM3U\n";
    const QByteArray oneTitle = QByteArray("Quiet field over the southeast lantern, ").repeated(3).left(100);
    for (int i = 0; i < songs; ++i)
        b += alike ? "#EXTINF:180,One Artist - " + oneTitle + "\n#VQ_GENRE:Country\n" + g_dir->filePath("gone").toUtf8() +
                         "/song " + QByteArray::number(i) + ".mp3\n"
                   : "#EXTINF:180,Artist - " + listTitle(i).toUtf8() + "\n" + g_dir->filePath("gone").toUtf8() +
                         "/song " + QByteArray::number(i) + ".mp3\n";
    const QString path = g_dir->filePath("list.m3u");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size())
        return false;
    f.close();
    // The playlist is on screen as the user opens it.
    showListOf(3);
    playlistMan::loadPlaylistContents(drives::toWindows(path));
    // The window goes back to its loop after the open, as it does before the user's next command.
    QCoreApplication::processEvents();
    return playlistMan::getSongCount() == songs;
}

// The HTML page of the playlist (title and artist), beside the same fields written as lines and
// saved, with the most CPU the thread spent between two turns of the loop.
void BM_PlaylistPage(benchmark::State& state)
{
    const int songs = int(state.range(0));
    if (!loadPlaylistOf(songs)) {
        state.SkipWithError("the playlist did not load");
        return;
    }
    const QString page = drives::toWindows(g_dir->filePath("page.html"));
    const QString floorPage = drives::toWindows(g_dir->filePath("floor.html"));
    BesideFloor costs;
    std::vector<double> unanswered;
    double mostCpu = 0;
    for (auto _ : state) {
        const StepCost floor = measure([&] {
            textOut f;
            for (int n = 1; n <= playlistMan::getSongCount(); ++n) {
                const songPtr s = playlistMan::getSongReference(n);
                f.writeLine(s->title() + s->artist());
            }
            fs::writeAll(floorPage, f.bytes());
        });
        OutsideWatch watch;
        TurnWatch turns;
        watch.start();
        turns.start();
        const StepCost step = measure([&] { playlistMan::exportHTML(page, {"Title", "Artist"}); });
        turns.stop();
        watch.stop();
        mostCpu = std::max(mostCpu, turns.mostCpuMs());
        state.SetIterationTime(step.wallMs / 1000.0);
        costs.add(step, floor);
        unanswered.push_back(watch.mostMs());
    }
    costs.report(state);
    BesideFloor::spread(state, "unanswered_ms", unanswered);
    state.counters["most_cpu_between_turns_ms"] = mostCpu;
    state.counters["page_MB"] = double(fs::length(page)) / (1024.0 * 1024.0);
    fs::remove(page);
    fs::remove(floorPage);
    playlistMan::reset();
}

// The first command after a load of a playlist of `songs` entries, each round loading it anew:
// the load itself (its CPU and the most it spent between two turns of the loop, beside nothing),
// then the command, range(1) 0 the HTML page, 1 a sort by Title, and after it the command's
// floor, so that the command meets the heap as the load left it.
void BM_FirstCommandAfterPlaylistLoad(benchmark::State& state)
{
    const int songs = int(state.range(0));
    const bool sort = state.range(1) == 1;
    const QString page = drives::toWindows(g_dir->filePath("page.html"));
    const QString floorPage = drives::toWindows(g_dir->filePath("floor.html"));
    BesideFloor costs;
    std::vector<double> unanswered, loadCpu;
    double mostCpu = 0, loadMostCpu = 0;
    if (!loadPlaylistOf(songs)) { // the file, written once
        state.SkipWithError("the playlist did not load");
        return;
    }
    for (auto _ : state) {
        playlistMan::reset();
        TurnWatch loadTurns;
        loadTurns.start();
        const double loadStart = threadCpuMs();
        playlistMan::loadPlaylistContents(drives::toWindows(g_dir->filePath("list.m3u")));
        QCoreApplication::processEvents();
        loadCpu.push_back(threadCpuMs() - loadStart);
        loadTurns.stop();
        if (playlistMan::getSongCount() != songs) {
            state.SkipWithError("the playlist did not load");
            return;
        }
        loadMostCpu = std::max(loadMostCpu, loadTurns.mostCpuMs());
        OutsideWatch watch;
        TurnWatch turns;
        watch.start();
        turns.start();
        const StepCost step = measure([&] {
            if (sort)
                playlistMan::sortByColumn("Title");
            else
                playlistMan::exportHTML(page, {"Title", "Artist"});
        });
        turns.stop();
        watch.stop();
        const StepCost floor = measure([&] {
            if (sort) {
                std::vector<QString> titles;
                for (int n = 1; n <= playlistMan::getSongCount(); ++n)
                    titles.push_back(playlistMan::getSongReference(n)->title());
                std::sort(titles.begin(), titles.end(), [](const QString& a, const QString& b) {
                    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
                });
                benchmark::DoNotOptimize(titles);
                return;
            }
            textOut f;
            for (int n = 1; n <= playlistMan::getSongCount(); ++n) {
                const songPtr s = playlistMan::getSongReference(n);
                f.writeLine(s->title() + s->artist());
            }
            fs::writeAll(floorPage, f.bytes());
        });
        mostCpu = std::max(mostCpu, turns.mostCpuMs());
        state.SetIterationTime(step.wallMs / 1000.0);
        costs.add(step, floor);
        unanswered.push_back(watch.mostMs());
    }
    costs.report(state);
    BesideFloor::spread(state, "unanswered_ms", unanswered);
    state.counters["most_cpu_between_turns_ms"] = mostCpu;
    state.counters["load_cpu_ms"] = BesideFloor::median(loadCpu);
    state.counters["load_most_cpu_between_turns_ms"] = loadMostCpu;
    fs::remove(page);
    fs::remove(floorPage);
    playlistMan::reset();
}

// A sort of a list other than the library by its Title column, beside reading every title and
// sorting them with a plain case-insensitive compare, with the most CPU the thread spent between
// two turns of the loop.
void BM_SortList(benchmark::State& state)
{
    const int which = int(state.range(0)), songs = int(state.range(1));
    const ListOps ops = listOps(which);
    ops.reset();
    std::vector<QString> titles;
    if (which == 2) {
        if (!loadPlaylistOf(songs)) {
            state.SkipWithError("the playlist did not load");
            return;
        }
        for (int n = 1; n <= songs; ++n)
            titles.push_back(playlistMan::getSongReference(n)->title());
    } else {
        for (int i = 0; i < songs; ++i) {
            song s;
            s.init(0, 1000, "s" + QString::number(i) + ".mp3", "song " + QString::number(i) + ".mp3", "C:\\Music",
                   true, QString(), QString());
            s.IDnum(QString::number(5000000 + i));
            s.title(listTitle(i));
            titles.push_back(s.title());
            ops.add(s);
        }
    }
    if (ops.count() != songs) {
        state.SkipWithError("the list did not take the songs");
        return;
    }
    BesideFloor costs;
    std::vector<double> unanswered;
    double mostCpu = 0;
    for (auto _ : state) {
        const StepCost floor = measure([&titles] {
            std::vector<QString> sorted = titles;
            std::sort(sorted.begin(), sorted.end(),
                      [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
            benchmark::DoNotOptimize(sorted);
        });
        OutsideWatch watch;
        TurnWatch turns;
        watch.start();
        turns.start();
        const StepCost step = measure(ops.sortByTitle);
        turns.stop();
        watch.stop();
        mostCpu = std::max(mostCpu, turns.mostCpuMs());
        state.SetIterationTime(step.wallMs / 1000.0);
        costs.add(step, floor);
        unanswered.push_back(watch.mostMs());
    }
    costs.report(state);
    BesideFloor::spread(state, "unanswered_ms", unanswered);
    state.counters["most_cpu_between_turns_ms"] = mostCpu;
    ops.reset();
}

// Each round: the library's songs, all checkmarked, are sent to the emptied list (step 0), half of
// them dragged to the top as a group (step 1), and the list emptied (step 2).
void BM_SendMoveEmpty(benchmark::State& state)
{
    const int which = int(state.range(0)), songs = int(state.range(1)), measured = int(state.range(2));
    if (!openLibraryOf(songs)) {
        state.SkipWithError("the library did not load");
        return;
    }
    libraryMan::checkAll(true);
    frmSettings::get()->chkConfirmMove->setChecked(false);
    const ListOps ops = listOps(which);
    BesideFloor costs;
    std::vector<double> unanswered;
    for (auto _ : state) {
        ops.reset();
        const std::function<void()> steps[] = {
            [which] { libraryMan::sendSongsToAnotherMode(which + 1, 1); },
            [which, songs] {
                if (which == 0)
                    mp3man::moveSong(songs / 2 + 1, 1);
                else
                    mixDiscMan::moveSong(songs / 2 + 1, 1);
            },
            [which] {
                if (which == 0)
                    mp3man::emptyPlayer();
                else
                    mixDiscMan::clearList();
            }};
        StepCost step;
        OutsideWatch watch;
        for (int k = 0; k <= measured; ++k) {
            if (k == 1)
                for (int n = songs / 2 + 1; n <= songs; ++n)
                    (which == 0 ? mp3man::getSongReference(n) : mixDiscMan::songAt(n))->setChecked("true");
            if (k == measured)
                watch.start();
            const StepCost cost = measure(steps[k]);
            if (k == measured) {
                watch.stop();
                step = cost;
            }
            if (k == 0 && ops.count() != songs) {
                state.SkipWithError("the list did not take the songs");
                return;
            }
        }
        StepCost floor;
        if (measured == 0) {
            floor = measure([songs] {
                std::vector<song> copies(static_cast<size_t>(songs));
                for (int n = 1; n <= songs; ++n)
                    copies[static_cast<size_t>(n - 1)].cloneSelf(*libraryMan::songAt(n), 0);
                benchmark::DoNotOptimize(copies);
            });
        } else {
            ops.reset();
            libraryMan::sendSongsToAnotherMode(which + 1, 1);
            floor = measure(ops.moveFirstToEnd);
        }
        state.SetIterationTime(step.wallMs / 1000.0);
        costs.add(step, floor);
        unanswered.push_back(watch.mostMs());
    }
    costs.report(state);
    BesideFloor::spread(state, "unanswered_ms", unanswered);
    ops.reset();
    libraryMan::closeLibrary(false);
}


// A sync of the MP3 Player list (0, a player on drive E:) or of the mix disc list (1) of
// state.range(1) songs, the last state.range(2) of them offline with a file of state.range(3)
// bytes of their own to copy; beside the same files copied by a plain loop, by one `cp` into
// a folder on the same disk (counters "cp_ms" and "xcp", the sync's wall time over cp's), and by
// that `cp` followed by a `sync` of the files it made (counters "cp_sync_ms" and "xcp_sync").
void BM_ListSync(benchmark::State& state)
{
    const int which = int(state.range(0)), songs = int(state.range(1)), copied = int(state.range(2));
    const int bytes = int(state.range(3));
    const QString source = g_dir->filePath("syncsrc");
    const QString floorOut = g_dir->filePath("syncfloor");
    QDir().mkpath(source);
    for (int i = 0; i < songs; ++i) {
        QFile f(source + "/song " + QString::number(i) + ".mp3");
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(bytes, 'x')) != bytes) {
            state.SkipWithError("the song files were not made");
            return;
        }
    }
    frmSettings::get()->chkShowBat->setChecked(false);
    const ListOps ops = listOps(which);
    BesideFloor costs;
    std::vector<double> unanswered, cpMs, overCp, cpSyncMs, overCpSync;
    double mostCpu = 0;
    for (auto _ : state) {
        QDir(g_dir->filePath("player")).removeRecursively();
        QDir(g_dir->filePath("mix")).removeRecursively();
        QDir().mkpath(g_dir->filePath("player"));
        QDir().mkpath(g_dir->filePath("mix"));
        ops.reset();
        for (int i = 0; i < songs; ++i) {
            song s;
            const QString name = "song " + QString::number(i) + ".mp3";
            s.init(0, bytes, name, name, drives::toWindows(source), true, QString(), QString());
            s.IDnum(QString::number(7000000 + i));
            s.title("Song " + QString::number(i));
            ops.add(s);
        }
        // The songs online have their copies on the player (a sync looks at each of them).
        for (int n = 1; n <= songs - copied; ++n) {
            const songPtr s = which == 0 ? mp3man::getSongReference(n) : mixDiscMan::songAt(n);
            s->offline(false);
            if (which == 0) {
                QFile copy(fs::host(s->copyPath() + s->copyFilename()));
                if (!copy.open(QIODevice::WriteOnly) || copy.write(QByteArray(bytes, 'x')) != bytes) {
                    state.SkipWithError("the copies on the player were not made");
                    return;
                }
            }
        }
        if (ops.count() != songs) {
            state.SkipWithError("the list did not take the songs");
            return;
        }
        OutsideWatch watch;
        TurnWatch turns;
        watch.start();
        turns.start();
        const StepCost step = measure([which] {
            if (which == 0)
                mp3man::syncMP3();
            else
                mixDiscMan::syncMixDisc();
        });
        turns.stop();
        watch.stop();
        for (int n = songs - copied + 1; n <= songs; ++n) {
            const songPtr s = which == 0 ? mp3man::getSongReference(n) : mixDiscMan::songAt(n);
            if (s->offline()) {
                state.SkipWithError("a song was not copied");
                return;
            }
        }
        QDir(floorOut).removeRecursively();
        QDir().mkpath(floorOut);
        const StepCost floor = measure([&] {
            for (int i = songs - copied; i < songs; ++i) {
                const QString name = "/song " + QString::number(i) + ".mp3";
                QFile::copy(source + name, floorOut + name);
            }
        });
        QDir(floorOut).removeRecursively();
        QDir().mkpath(floorOut);
        QStringList cpArgs{"--"};
        for (int i = songs - copied; i < songs; ++i)
            cpArgs << source + "/song " + QString::number(i) + ".mp3";
        cpArgs << floorOut + "/";
        int cpExit = -1;
        const StepCost cp = measure([&] { cpExit = QProcess::execute("cp", cpArgs); });
        if (cpExit != 0) {
            state.SkipWithError("cp failed");
            return;
        }
        // The same copies made and then flushed onto the disk, as the sync flushes its copies
        // before it calls them copied: `cp`, then `sync` of the files it made.
        QDir(floorOut).removeRecursively();
        QDir().mkpath(floorOut);
        QStringList flushArgs{"--"};
        for (int i = songs - copied; i < songs; ++i)
            flushArgs << floorOut + "/song " + QString::number(i) + ".mp3";
        int flushExit = -1;
        const StepCost cpFlushed = measure([&] {
            cpExit = QProcess::execute("cp", cpArgs);
            if (cpExit == 0)
                flushExit = QProcess::execute("sync", flushArgs);
        });
        if (cpExit != 0 || flushExit != 0) {
            state.SkipWithError("cp and sync failed");
            return;
        }
        cpMs.push_back(cp.wallMs);
        overCp.push_back(step.wallMs / std::max(cp.wallMs, 0.001));
        cpSyncMs.push_back(cpFlushed.wallMs);
        overCpSync.push_back(step.wallMs / std::max(cpFlushed.wallMs, 0.001));
        state.SetIterationTime(step.wallMs / 1000.0);
        costs.add(step, floor);
        unanswered.push_back(watch.mostMs());
        mostCpu = std::max(mostCpu, turns.mostCpuMs());
    }
    costs.report(state);
    BesideFloor::spread(state, "cp_ms", cpMs);
    BesideFloor::spread(state, "xcp", overCp);
    BesideFloor::spread(state, "cp_sync_ms", cpSyncMs);
    BesideFloor::spread(state, "xcp_sync", overCpSync);
    BesideFloor::spread(state, "unanswered_ms", unanswered);
    state.counters["most_cpu_between_turns_ms"] = mostCpu;
    ops.reset();
}

// The MP3 Player list's (0) or mix disc list's (1) commands over the whole list of
// state.range(2) songs, kind state.range(1) by kind: 0 its HTML page (title and artist), beside
// the same fields written as lines and saved; 1 its checkmarked half trashed, beside every song's
// checkmark read; 2 (MP3 Player) three checkmarked songs identified in a library of 100,000
// songs whose files are all missing (each found by none of its ways, so its content is looked
// for in every library song's file), beside every library song's path made and its file looked
// at three times; 3 (mix disc) a disc of another size chosen in its settings window, Done
// clicked, each song's copy in the output folder (the booking looks at each), beside one move of
// the first song to the end (itself booking the list again).
void BM_PlayerListCommands(benchmark::State& state)
{
    const int which = int(state.range(0)), kind = int(state.range(1)), songs = int(state.range(2));
    if (!openLibraryOf(kind == 2 ? 100000 : 1000)) {
        state.SkipWithError("the library did not load");
        return;
    }
    const ListOps ops = listOps(which);
    const QString page = drives::toWindows(g_dir->filePath("listpage.html"));
    const QString floorPage = drives::toWindows(g_dir->filePath("listfloor.html"));
    const auto songAt = [which](int n) { return which == 0 ? mp3man::getSongReference(n) : mixDiscMan::songAt(n); };
    // The files of the songs identified: bytes no library song's file holds.
    const QString idFiles = g_dir->filePath("idfiles");
    QDir().mkpath(idFiles);
    for (int n = songs / 6; kind == 2 && n <= songs; n += songs / 6) {
        QFile f(idFiles + "/song " + QString::number(n - 1) + ".mp3");
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(4096, char('a' + n % 20)));
    }
    // The mix disc's copies, each of its song's name and size, in the folder its settings name.
    if (kind == 3) {
        const QString copies = g_dir->filePath("mixcopies");
        QDir().mkpath(copies);
        for (int i = 0; i < songs; ++i) {
            QFile f(copies + "/song " + QString::number(i) + ".mp3");
            if (!f.exists() && f.open(QIODevice::WriteOnly))
                f.write(QByteArray(1000 + i, 'x'));
        }
        frmSettings::get()->chkTrackNumFilename->setChecked(false);
        registry::saveSetting("velloquin", "mixDisc", "outputFolder", drives::toWindows(copies) + "\\");
    }
    BesideFloor costs;
    std::vector<double> unanswered;
    double mostCpu = 0;
    for (auto _ : state) {
        ops.reset();
        {
            const addRun run; // the songs taken as one run, each not checked against every other
            for (int i = 0; i < songs; ++i) {
                song s;
                s.init(0, 1000 + i, "s" + QString::number(i) + ".mp3", "song " + QString::number(i) + ".mp3",
                       kind == 2 ? drives::toWindows(idFiles) : QString("C:\\Music"), true, QString(), QString());
                s.IDnum(QString::number(5000000 + i));
                s.title("Song " + QString::number(i));
                s.artist(kWords[i % 16]);
                ops.add(s);
            }
        }
        if (ops.count() != songs) {
            state.SkipWithError("the list did not take the songs");
            return;
        }
        for (int n = songs / 2 + 1; n <= songs; ++n)
            songAt(n)->setChecked(kind < 2 || n % (songs / 6) == 0 ? "true" : "false");
        const StepCost floor = measure([&] {
            if (kind == 3) {
                mixDiscMan::moveSongWithinList(1, 0, true);
                return;
            }
            if (kind == 2) {
                int found = 0;
                for (int k = 0; k < 3; ++k)
                    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
                        found += toolBox::fileReadable(libraryMan::songAt(n)->fullFilenameWithPath(false));
                benchmark::DoNotOptimize(found);
                return;
            }
            if (kind == 0) {
                textOut f;
                for (int n = 1; n <= songs; ++n)
                    f.writeLine(songAt(n)->title() + songAt(n)->artist());
                fs::writeAll(floorPage, f.bytes());
                return;
            }
            QSet<QString> ids;
            int checked = 0;
            for (int n = 1; n <= songs; ++n)
                if (songAt(n)->checked()) {
                    ++checked;
                    if (kind == 2)
                        ids.insert(songAt(n)->IDnum());
                }
            benchmark::DoNotOptimize(checked);
        });
        OutsideWatch watch;
        TurnWatch turns;
        watch.start();
        turns.start();
        const StepCost step = measure([&] {
            if (kind == 0)
                listman::switchMode(which + 1), listman::exportHTML(page, {"Title", "Artist"});
            else if (kind == 1)
                which == 0 ? mp3man::trashCheckedSongs() : mixDiscMan::trashSong(songs);
            else if (kind == 2)
                mp3man::identifySongs();
            else
                mixDiscMan::showSettings();
        });
        turns.stop();
        watch.stop();
        state.SetIterationTime(step.wallMs / 1000.0);
        costs.add(step, floor);
        unanswered.push_back(watch.mostMs());
        mostCpu = std::max(mostCpu, turns.mostCpuMs());
    }
    costs.report(state);
    BesideFloor::spread(state, "unanswered_ms", unanswered);
    state.counters["most_cpu_between_turns_ms"] = mostCpu;
    state.counters["songs_after"] = ops.count();
    listman::switchMode(0);
    ops.reset();
    libraryMan::closeLibrary(false);
}

void BM_Shuffle(benchmark::State& state) { reorderBench(state, false); }

// A playlist of a whole library shuffled, beside one move of its first song to the end.
void BM_PlaylistShuffleLong(benchmark::State& state)
{
    if (!loadPlaylistOf(int(state.range(0)))) {
        state.SkipWithError("the playlist did not load");
        return;
    }
    BesideFloor costs;
    std::vector<double> unanswered;
    for (auto _ : state) {
        const StepCost floor = measure([] { playlistMan::moveSongWithinList(1, 0, true); });
        OutsideWatch watch;
        watch.start();
        const StepCost step = measure([] { playlistMan::shuffleSongs(); });
        watch.stop();
        state.SetIterationTime(step.wallMs / 1000.0);
        costs.add(step, floor);
        unanswered.push_back(watch.mostMs());
    }
    costs.report(state);
    BesideFloor::spread(state, "unanswered_ms", unanswered);
    playlistMan::reset();
}
void BM_Group(benchmark::State& state) { reorderBench(state, true); }

// A load of a playlist of that many entries, each round anew, beside its floor (the file read
// whole and cut into lines), with the most CPU between two turns of the loop and the CPU before
// the first entry is in.
void BM_PlaylistLoadLong(benchmark::State& state)
{
    const int songs = int(state.range(0));
    if (!loadPlaylistOf(songs)) {
        state.SkipWithError("the playlist did not load");
        return;
    }
    const QString path = drives::toWindows(g_dir->filePath("list.m3u"));
    BesideFloor costs;
    std::vector<double> unanswered;
    double mostCpu = 0, beforeFirst = 0;
    for (auto _ : state) {
        playlistMan::reset();
        const StepCost floor = measure([&] {
            QByteArray bytes;
            fs::readAll(path, bytes);
            benchmark::DoNotOptimize(textfile::splitLines(textfile::decode(bytes)));
        });
        OutsideWatch watch;
        TurnWatch turns;
        double start = threadCpuMs(), first = -1;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (first < 0 && playlistMan::getSongCount() > 0)
                first = threadCpuMs() - start;
        });
        look.start(0);
        watch.start();
        turns.start();
        const StepCost cost = measure([&] { playlistMan::loadPlaylistContents(path); });
        turns.stop();
        watch.stop();
        look.stop();
        mostCpu = std::max(mostCpu, turns.mostCpuMs());
        beforeFirst = std::max(beforeFirst, first);
        state.SetIterationTime(cost.wallMs / 1000.0);
        costs.add(cost, floor);
        unanswered.push_back(watch.mostMs());
    }
    costs.report(state);
    BesideFloor::spread(state, "unanswered_ms", unanswered);
    state.counters["most_cpu_between_turns_ms"] = mostCpu;
    state.counters["cpu_before_first_entry_ms"] = beforeFirst;
    playlistMan::reset();
}


// The playlist's whole-list commands over a long list opened from its file, each beside its
// floor, with the most CPU the thread spent between two turns of the loop: 0 Shuffle (beside one
// move of the first song to the end), 1 Group by genre (likewise), 2 Check all (every song's
// checkmark set directly), 3 Save (the same lines written and saved), 4 Trash of every other song
// checkmarked, the files kept (beside each song's checkmark read and the songs parted in two
// lists, the trashed and the kept; the list is opened again before each round), 5 a sort by
// Title as a click on the column's head makes it (beside every title read and sorted with a
// plain case-insensitive compare; its first round is the first sort after the open). range(2) 1:
// the entries alike (loadPlaylistOf). The playlist is on screen throughout.
void BM_PlaylistWholeListCommands(benchmark::State& state)
{
    const int which = int(state.range(0));
    const int songs = int(state.range(1));
    const bool alike = state.range(2) == 1;
    if (!loadPlaylistOf(songs, alike)) {
        state.SkipWithError("the playlist did not load");
        return;
    }
    const QString floorFile = drives::toWindows(g_dir->filePath("floor.m3u"));
    const QString saved = drives::toWindows(g_dir->filePath("saved.m3u"));
    BesideFloor costs;
    std::vector<double> unanswered;
    double mostCpu = 0;
    for (auto _ : state) {
        StepCost floor;
        std::function<void()> step;
        switch (which) {
        case 0:
        case 1:
            floor = measure([] { playlistMan::moveSongWithinList(1, 0, true); });
            step = which == 0 ? std::function<void()>([] { playlistMan::shuffleSongs(); })
                              : std::function<void()>([] { playlistMan::groupSongs("genre"); });
            break;
        case 2:
            floor = measure([] {
                for (int n = 1; n <= playlistMan::getSongCount(); ++n)
                    playlistMan::getSongReference(n)->setChecked("true");
            });
            step = [] { playlistMan::checkAll(true); };
            break;
        case 4:
            if (playlistMan::getSongCount() != songs && !loadPlaylistOf(songs, alike)) {
                state.SkipWithError("the playlist did not load");
                return;
            }
            trashMan::reset();
            for (int n = 1; n <= songs; n += 2)
                playlistMan::getSongReference(n)->setChecked("true");
            floor = measure([] {
                std::vector<songPtr> trashed, kept;
                for (int n = 1; n <= playlistMan::getSongCount(); ++n) {
                    const songPtr s = playlistMan::getSongReference(n);
                    (s->checked() ? trashed : kept).push_back(s);
                }
                benchmark::DoNotOptimize(trashed.size() + kept.size());
            });
            step = [] { playlistMan::trashCheckedSongs(); };
            break;
        case 5:
            floor = measure([] {
                std::vector<QString> titles;
                titles.reserve(size_t(playlistMan::getSongCount()));
                for (int n = 1; n <= playlistMan::getSongCount(); ++n)
                    titles.push_back(playlistMan::getSongReference(n)->title());
                std::sort(titles.begin(), titles.end(), [](const QString& a, const QString& b) {
                    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
                });
                benchmark::DoNotOptimize(titles);
            });
            // As a click on the column's head sorts it, the list drawn after.
            step = [] { listman::sortByColumn("Title"); };
            break;
        default:
            floor = measure([&] {
                textOut f;
                for (int n = 1; n <= playlistMan::getSongCount(); ++n) {
                    const songPtr s = playlistMan::getSongReference(n);
                    f.writeLine("#EXTINF:180," + s->title());
                    f.writeLine(s->fullFilenameWithPath(true));
                }
                fs::writeAll(floorFile, f.bytes());
            });
            playlistMan::writeCopy(saved); // the file, so the save asks nothing
            step = [&] {
                playlistMan::setDirty(true);
                playlistMan::savePlaylist();
            };
            break;
        }
        OutsideWatch watch;
        TurnWatch turns;
        watch.start();
        turns.start();
        const StepCost cost = measure(step);
        turns.stop();
        watch.stop();
        mostCpu = std::max(mostCpu, turns.mostCpuMs());
        state.SetIterationTime(cost.wallMs / 1000.0);
        costs.add(cost, floor);
        unanswered.push_back(watch.mostMs());
        if (which == 4 && playlistMan::getSongCount() != songs / 2) {
            state.SkipWithError("the trash did not take every checkmarked song");
            return;
        }
    }
    costs.report(state);
    BesideFloor::spread(state, "unanswered_ms", unanswered);
    state.counters["most_cpu_between_turns_ms"] = mostCpu;
    playlistMan::reset();
    trashMan::reset();
}


// A small tagged MP3: an ID3v2.3 tag of title and artist, a few frames.
QByteArray tinyMp3(int n)
{
    const auto frame = [](const char* id, const QByteArray& text) {
        const QByteArray body = QByteArray(1, 0) + text;
        const int size = body.size();
        return QByteArray(id) + char(size >> 24) + char(size >> 16) + char(size >> 8) + char(size) + QByteArray(2, 0) + body;
    };
    const QByteArray frames = frame("TIT2", "Title " + QByteArray::number(n)) + frame("TPE1", "Artist " + QByteArray::number(n % 50));
    const int size = frames.size();
    QByteArray out = "ID3" + QByteArray(1, 3) + QByteArray(2, 0) + char((size >> 21) & 0x7F) + char((size >> 14) & 0x7F) +
                     char((size >> 7) & 0x7F) + char(size & 0x7F) + frames;
    QByteArray mpeg(417, 0);
    mpeg[0] = char(0xFF), mpeg[1] = char(0xFB), mpeg[2] = char(0x90);
    for (int i = 0; i < 4; ++i)
        out += mpeg;
    return out;
}

// A folder of that many small tagged files (made once); its host path.
QString taggedFolder(int files)
{
    const QString host = g_dir->filePath("explore" + QString::number(files));
    if (QDir(host).exists())
        return host;
    QDir().mkpath(host);
    for (int i = 0; i < files; ++i) {
        QFile f(host + QString("/%1 Track %2.mp3").arg(i % 100, 2, 10, QChar('0')).arg(i));
        if (f.open(QIODevice::WriteOnly))
            f.write(tinyMp3(i));
    }
    return host;
}

// The floor of a step that lists a folder and reads each file's tags: the same listing, then
// each file's tags read; with a library, each library song's size read once too.
StepCost listingFloor(const QString& host, bool library)
{
    const QString folder = drives::toWindows(host) + "\\";
    return measure([&] {
        const QString listing = App::Path() + "\\~floor.lst";
        clsThread t;
        t.launch(mixDiscMan::exploreCommand(false, folder, listing), 300);
        t.wait();
        for (const QString& name : QDir(host).entryList(QDir::Files)) {
            song s;
            s.init(1, 1000, QString(), name, folder, false, QString(), QString());
            s.analyizeID3();
        }
        double sizes = 0;
        for (int n = 1; library && n <= libraryMan::getSongCount(); ++n)
            sizes += libraryMan::songAt(n)->fileSize();
        benchmark::DoNotOptimize(sizes);
    });
}

void exploreBench(benchmark::State& state, int files, bool library)
{
    const QString host = taggedFolder(files);
    const QString folder = drives::toWindows(host) + "\\";
    BesideFloor costs;
    std::vector<double> unanswered;
    for (auto _ : state) {
        mixDiscMan::reset();
        mixDiscMan::setOutputFolder(folder);
        mixDiscMan::setDiscCapacity(1e15);
        const StepCost floor = listingFloor(host, library);
        OutsideWatch watch;
        watch.start();
        const StepCost step = measure([] { mixDiscMan::exploreFolder(); });
        watch.stop();
        if (mixDiscMan::getSongCount() != files) {
            state.SkipWithError("the exploration did not add every file");
            return;
        }
        state.SetIterationTime(step.wallMs / 1000.0);
        costs.add(step, floor);
        unanswered.push_back(watch.mostMs());
    }
    costs.report(state);
    BesideFloor::spread(state, "unanswered_ms", unanswered);
    mixDiscMan::reset();
}

void BM_MixDiscExplore(benchmark::State& state) { exploreBench(state, int(state.range(0)), false); }

// The MP3 player's exploration of a player holding n tagged files (drive E:, no library open).
void BM_PlayerExplore(benchmark::State& state)
{
    const int files = int(state.range(0));
    const QString host = taggedFolder(files);
    // The player (drive E:) holds the files of this size only.
    const QString player = g_dir->filePath("player");
    if (QDir(player).entryList(QDir::Files).size() != files) {
        QDir(player).removeRecursively();
        QDir().mkpath(player);
        for (const QString& name : QDir(host).entryList(QDir::Files))
            QFile::copy(host + "/" + name, player + "/" + name);
    }
    clsMP3DeviceType type;
    type.name("Bench");
    BesideFloor costs;
    std::vector<double> unanswered;
    for (auto _ : state) {
        mp3man::clearSongs();
        mp3man::setDevicesForTests({"Bench"}, {type});
        const StepCost floor = listingFloor(player, false);
        OutsideWatch watch;
        watch.start();
        const StepCost step = measure([] { mp3man::exploreDevice(1); });
        watch.stop();
        if (mp3man::getSongCount() != files) {
            state.SkipWithError("the exploration did not add every file");
            return;
        }
        state.SetIterationTime(step.wallMs / 1000.0);
        costs.add(step, floor);
        unanswered.push_back(watch.mostMs());
    }
    costs.report(state);
    BesideFloor::spread(state, "unanswered_ms", unanswered);
    mp3man::clearSongs();
}

// The steps that look each file of a folder up in a library of 1,000,000 songs by its size and
// name: 0 the mix disc's exploration of 10,000 files, 1 the playlist's import of a folder of 1,000.
void BM_LookupsInMillionSongs(benchmark::State& state)
{
    const int which = int(state.range(0));
    if (!openLibraryOf(1000000)) {
        state.SkipWithError("the library did not load");
        return;
    }
    if (which == 0) {
        exploreBench(state, 10000, true);
    } else {
        const int files = 1000;
        const QString host = taggedFolder(files);
        BesideFloor costs;
        std::vector<double> unanswered;
        for (auto _ : state) {
            playlistMan::reset();
            const StepCost floor = listingFloor(host, true);
            OutsideWatch watch;
            watch.start();
            const StepCost step = measure([&] { playlistMan::importFolder(drives::toWindows(host)); });
            watch.stop();
            if (playlistMan::getSongCount() != files) {
                state.SkipWithError("the import did not add every file");
                return;
            }
            state.SetIterationTime(step.wallMs / 1000.0);
            costs.add(step, floor);
            unanswered.push_back(watch.mostMs());
        }
        costs.report(state);
        BesideFloor::spread(state, "unanswered_ms", unanswered);
        playlistMan::reset();
    }
    libraryMan::closeLibrary(false);
}

// 1,000 tagged files dropped on the playlist with a library of range(0) songs, each looked up in
// the library by its size and name, beside each library song's size read once and each file's
// tags read.
void BM_DroppedFilesOnPlaylist(benchmark::State& state)
{
    if (!openLibraryOf(int(state.range(0)))) {
        state.SkipWithError("the library did not load");
        return;
    }
    constexpr int kFiles = 1000;
    const QString host = taggedFolder(kFiles);
    QStringList dropped;
    for (const QString& name : QDir(host).entryList(QDir::Files))
        dropped << drives::toWindows(host + "/" + name);
    toolBox::reloadFileTypes();
    listman::switchMode(3);
    BesideFloor costs;
    std::vector<double> unanswered;
    double mostCpu = 0;
    for (auto _ : state) {
        playlistMan::reset();
        const StepCost floor = measure([&] {
            double sizes = 0;
            for (int n = 1; n <= libraryMan::getSongCount(); ++n)
                sizes += libraryMan::songAt(n)->fileSize();
            benchmark::DoNotOptimize(sizes);
            for (const QString& path : dropped) {
                song s;
                const qsizetype slash = path.lastIndexOf('\\');
                s.init(0, double(fs::length(path)), path.mid(slash + 1), path.mid(slash + 1), path.left(slash), false,
                       QString(), QString());
                s.analyizeID3();
            }
        });
        OutsideWatch watch;
        TurnWatch turns;
        watch.start();
        turns.start();
        const StepCost step = measure([&] { frmMain::get()->gridOLEDrop(dropped, QString()); });
        turns.stop();
        watch.stop();
        if (playlistMan::getSongCount() != kFiles) {
            state.SkipWithError("the drop did not add every file");
            return;
        }
        mostCpu = std::max(mostCpu, turns.mostCpuMs());
        state.SetIterationTime(step.wallMs / 1000.0);
        costs.add(step, floor);
        unanswered.push_back(watch.mostMs());
    }
    costs.report(state);
    BesideFloor::spread(state, "unanswered_ms", unanswered);
    state.counters["most_cpu_between_turns_ms"] = mostCpu;
    playlistMan::reset();
    listman::switchMode(0);
    libraryMan::closeLibrary(false);
}

// 10,000 checkmarked songs of the playlist (numbers the library has not, new each round) sent to a
// library of range(0) songs, beside each library song's ID number and name read once and a copy of
// each sent song made, its file looked at.
void BM_SendToLibrary(benchmark::State& state)
{
    if (!openLibraryOf(int(state.range(0)))) {
        state.SkipWithError("the library did not load");
        return;
    }
    constexpr int kSent = 10000;
    frmSettings::get()->chkLibHDDCopy->setChecked(false);
    BesideFloor costs;
    std::vector<double> unanswered;
    double mostCpu = 0;
    int round = 0;
    for (auto _ : state) {
        playlistMan::reset();
        ++round;
        for (int i = 0; i < kSent; ++i) {
            song s;
            const QString name = "sent " + QString::number(i) + ".mp3";
            s.init(3, 1000 + i, name, name, "C:\\Sent", false, QString(), QString());
            s.IDnum("r" + QString::number(round) + "-" + QString::number(i));
            s.title(listTitle(i));
            playlistMan::addSong(s, "f", true);
        }
        playlistMan::checkAll(true);
        const int before = libraryMan::getSongCount();
        const StepCost floor = measure([] {
            qsizetype chars = 0;
            for (int n = 1; n <= libraryMan::getSongCount(); ++n) {
                const songPtr s = libraryMan::songAt(n);
                chars += s->IDnum().size() + s->longFilename().size();
            }
            benchmark::DoNotOptimize(chars);
            std::vector<song> copies(static_cast<size_t>(kSent));
            for (int n = 1; n <= kSent; ++n) {
                song& copy = copies[static_cast<size_t>(n - 1)];
                copy.cloneSelf(*playlistMan::getSongReference(n), 0);
                benchmark::DoNotOptimize(fs::exists(copy.fullFilenameWithPath(false)));
            }
        });
        OutsideWatch watch;
        TurnWatch turns;
        watch.start();
        turns.start();
        const StepCost step = measure([] { playlistMan::sendSongsToAnotherMode(0, 1); });
        turns.stop();
        watch.stop();
        if (libraryMan::getSongCount() != before + kSent) {
            state.SkipWithError("the library did not take the songs");
            return;
        }
        mostCpu = std::max(mostCpu, turns.mostCpuMs());
        state.SetIterationTime(step.wallMs / 1000.0);
        costs.add(step, floor);
        unanswered.push_back(watch.mostMs());
    }
    costs.report(state);
    BesideFloor::spread(state, "unanswered_ms", unanswered);
    state.counters["most_cpu_between_turns_ms"] = mostCpu;
    playlistMan::reset();
    libraryMan::closeLibrary(false);
}

}

BENCHMARK(BM_DroppedFilesOnPlaylist)->Arg(100000)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendToLibrary)->Arg(100000)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByTitle)->Arg(100000)->Arg(500000)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyTrash)->Arg(100000)->Arg(500000)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaylistPage)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstCommandAfterPlaylistLoad)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortList)
    ->Args({0, 10000})
    ->Args({1, 10000})
    ->Args({2, 100000})
    ->Args({2, 1000000})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shuffle)
    ->ArgsProduct({{0, 1, 2}, {2000, 10000}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group)
    ->ArgsProduct({{0, 1, 2}, {2000, 10000}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendMoveEmpty)
    ->ArgsProduct({{0, 1}, {2000, 10000}, {0, 1, 2}})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The playlist's shuffle of a long list opened from its file, turning the loop as it goes.
BENCHMARK(BM_PlaylistShuffleLong)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// The playlist's load of 1,000,000 entries.
BENCHMARK(BM_PlaylistLoadLong)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
// The playlist's whole-list commands at 100,000 and 1,000,000 songs.
BENCHMARK(BM_PlaylistWholeListCommands)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {100000, 1000000}, {0, 1}})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSync)->ArgsProduct({{0, 1}, {10000}, {100}, {64}})->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
// Every song of a player or mix disc of 10,000 copied (small files), and of a player of 500
// (files of 4 MB).
BENCHMARK(BM_ListSync)
    ->Args({0, 10000, 10000, 16384})
    ->Args({1, 10000, 10000, 16384})
    ->Args({0, 500, 500, 4 << 20})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerListCommands)
    ->Args({0, 0, 10000})
    ->Args({1, 0, 10000})
    ->Args({0, 1, 10000})
    ->Args({1, 1, 10000})
    ->Args({0, 2, 10000})
    ->Args({1, 3, 10000})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixDiscExplore)->Arg(1000)->Arg(3000)->Arg(10000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerExplore)->Arg(1000)->Arg(10000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupsInMillionSongs)->Arg(0)->Arg(1)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    g_dir = &dir;
    const auto app = startBenchProgram(argc, argv, dir);
    // A player on drive E: for the MP3 player's exploration.
    qputenv("VELLOQUIN_DRIVES", ("C=/;E=" + dir.filePath("player") + ":USB:PLAYER1").toUtf8());
    drives::reload();
    dialogs::setResponder([](const dialogs::Question& q) -> QVariant {
        if (q.text.startsWith("Delete audio files as well"))
            return dialogs::vbYes;
        if (q.text.startsWith("The file was created"))
            return dialogs::vbNo;
        // The mix disc's settings: a disc of the other size each time, its folder taken as it is.
        if (auto* m = q.kind == dialogs::Kind::Modal ? dynamic_cast<frmManageMixDisc*>(q.window) : nullptr) {
            static int chosen = 0;
            m->opnDiscType[++chosen % 2 ? 4 : 3]->setChecked(true);
            mixDiscMan::setMDsettings();
            return 0;
        }
        if (q.text.contains("appears to already exist, it may have files in it."))
            return dialogs::vbYes;
        // The trash of checkmarked songs keeps their files.
        if (frmConfirm* f = q.kind == dialogs::Kind::Modal ? qobject_cast<frmConfirm*>(q.window) : nullptr;
            f && f->lblMsg->text().startsWith("Delete the files as well?")) {
            f->cmd[2]->click();
            return 2;
        }
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(q.text));
        return dialogs::vbCancel;
    });
    registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
    frmMain::get();
    frmSettings::get();
    printLoad("at the start");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printLoad("at the end");
    libraryMan::closeLibrary(false);
    return 0;
}
