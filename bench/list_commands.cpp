// Commands that walk the whole library, over libraries of 100,000, 500,000 and 1,000,000 songs:
// the duplicate ID search, a guess over every checkmarked song, a detail copied to the songs of
// an artist, the genre numbers stripped, the HTML page of the library, the random fill's lists,
// the recent mixes sent to the playlist, the genres in use, the checkmarked songs set as remixes
// and the scan for missing files (at 1,000,000 songs), and the genre numbers' strip and the page
// as the first command after an open of 1,000,000 songs. Each runs round by round beside its
// floor, a plain pass reading the fields the command reads (and, for the page, writing its
// bytes), and prints its CPU milliseconds, the least, median and most ratio of the two (see
// BesideFloor) and the longest stretch the window went without answering, seen from outside
// (see OutsideWatch), with the load the bench ran at. At 1,000,000 songs also: the look for an
// online song's file (every file missing), a fill's look for a song its settings let through
// (none), check all and uncheck all, the artist and title guesses, the songs of an artist
// checkmarked, the checkmarked songs trashed, a checkmarked run dragged to the top and Play of the
// checkmarked songs (their files there); and the random fill of the playlist from libraries of
// 10,000 and 100,000 songs.
#include "benchHome.h"
#include "core/frmSettings.h"
#include "core/fuzzyForms.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include "moods/frmGenreList.h"
#include "moods/genreManager.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/MediaPlayer.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/textfile.h"
#include "playlist/playlistMan.h"
#include "song/song.h"
#include <benchmark/benchmark.h>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QListWidget>
#include <QSet>
#include <QTemporaryDir>
#include <map>

namespace {

QTemporaryDir* g_dir = nullptr;
std::map<int, QString> g_libraries; // Windows paths by their number of songs

// A library file of `songs` songs: 5,000 artists, 2,000 genres written "(n)Name" as ID3v1 tags
// give them, every hundredth song checkmarked with an empty album.
QString library(int songs)
{
    if (g_libraries.count(songs))
        return g_libraries[songs];
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    b.reserve(qsizetype(songs) * 260);
    for (int i = 1; i <= songs; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray artist = "Artist " + QByteArray::number(i % 5000);
        b += "<song>\r\n IDnum:" + QByteArray::number(100000000 + i) + "\r\n artist:" + artist + "\r\n title:Title " + n +
             "\r\n album:" + (i % 100 ? "Album " + QByteArray::number(i % 20000) : QByteArray()) + "\r\n genre:(" +
             QByteArray::number(i % 2000) + ")Genre " + QByteArray::number(i % 2000) +
             "\r\n duration:3:00\r\n size:4000000\r\n path:C:\\music\\" + artist + "\r\n longFilename:" + n +
             " Title " + n + ".mp3\r\n checked:" + (i % 100 ? "false" : "true") + "\r\n</song>\r\n";
    }
    const QString host = g_dir->filePath(QString("lib%1.vql").arg(songs));
    QFile f(host);
    if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size())
        return QString();
    g_libraries[songs] = drives::toWindows(host);
    return g_libraries[songs];
}

bool open(int songs)
{
    if (libraryMan::getSongCount() == songs && libraryMan::getLibraryFile() == library(songs))
        return true;
    libraryMan::closeLibrary(false);
    libraryMan::setDirty(false);
    libraryMan::openLibrary(library(songs));
    libraryMan::setDirty(false);
    return libraryMan::getSongCount() == songs;
}

// A pass over every song reading what `read` reads.
void floorPass(const std::function<void(song&)>& read)
{
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        read(*libraryMan::songAt(n));
}

// Runs `step` round by round beside `floor` over the library of state.range(0) songs, `before`
// making each round's start alike; prints what BesideFloor and OutsideWatch say.
void besideFloor(benchmark::State& state, const std::function<void()>& floor, const std::function<void()>& step,
                 const std::function<void()>& before = {})
{
    if (!open(int(state.range(0)))) {
        state.SkipWithError("the library did not open");
        return;
    }
    BesideFloor costs;
    OutsideWatch outside;
    TurnWatch turns;
    double unanswered = 0, mostCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (before)
            before();
        const StepCost f = measure(floor);
        state.ResumeTiming();
        turns.start();
        outside.start();
        const StepCost s = measure(step);
        outside.stop();
        turns.stop();
        unanswered = std::max(unanswered, outside.mostMs());
        mostCpu = std::max(mostCpu, turns.mostCpuMs());
        costs.add(s, f);
    }
    costs.report(state);
    // The longest stretch seen from outside (wall time, the load included), and the most CPU
    // time the step spent between two turns of the loop.
    state.counters["most_unanswered_ms"] = unanswered;
    state.counters["most_cpu_between_turns_ms"] = mostCpu;
}

void BM_FindDuplicateIDs(benchmark::State& state)
{
    besideFloor(
        state,
        [] {
            QSet<QString> ids;
            floorPass([&ids](song& s) { ids.insert(s.IDnum()); });
        },
        [] { libraryMan::findDuplicateIDs(); });
}

void BM_GuessAlbumOfChecked(benchmark::State& state)
{
    besideFloor(
        state,
        [] {
            int checked = 0;
            floorPass([&checked](song& s) { checked += s.checked() && s.album().isEmpty(); });
            benchmark::DoNotOptimize(checked);
        },
        [] { libraryMan::guessAlbumOfChecked(false); });
}

void BM_CopyDetailToArtist(benchmark::State& state)
{
    besideFloor(
        state,
        [] {
            int same = 0;
            floorPass([&same](song& s) { same += s.artist().toLower() == "artist 7"; });
            benchmark::DoNotOptimize(same);
        },
        [] { libraryMan::copyDetailToSongs("Rating", "5", "artist", "Artist 7"); });
}

void BM_StripGenreNumbers(benchmark::State& state)
{
    besideFloor(
        state,
        [] {
            qsizetype chars = 0;
            floorPass([&chars](song& s) { chars += s.genre().size(); });
            benchmark::DoNotOptimize(chars);
        },
        [] { libraryMan::stripAllGenreNumbers(); });
}

void BM_ExportHTML(benchmark::State& state)
{
    const QStringList fields = {"Artist", "Album", "Title", "Genre", "Length"};
    const QString page = drives::toWindows(g_dir->filePath("page.html"));
    const QString floorPage = drives::toWindows(g_dir->filePath("floor.html"));
    besideFloor(
        state,
        [&] {
            textOut f;
            floorPass([&f](song& s) {
                f.writeLine(s.artist() + s.album() + s.title() + s.genre() + s.duration());
            });
            fs::writeAll(floorPage, f.bytes());
        },
        [&] { libraryMan::exportHTML(page, fields); }, [] { ::sync(); });
    state.counters["page_MB"] = double(fs::length(page)) / (1024.0 * 1024.0);
    fs::remove(page);
    fs::remove(floorPage);
}

void BM_BuildRandomLists(benchmark::State& state)
{
    besideFloor(
        state,
        [] {
            int rock = 0;
            for (int dot = 0; dot < 7; ++dot)
                floorPass([&rock](song& s) { rock += s.genre().toLower() == "(100)genre 100" && !s.offline(); });
            benchmark::DoNotOptimize(rock);
        },
        [] { libraryMan::buildRandomLists(); });
}

void BM_AddRecentsToPlaylist(benchmark::State& state)
{
    besideFloor(
        state,
        [] {
            QHash<QString, int> ids;
            floorPass([&ids](song& s) { ids.insert(s.IDnum(), 1); });
        },
        [] { libraryMan::addRecentsToPlaylist(); });
}

void BM_ListLibraryGenres(benchmark::State& state)
{
    besideFloor(
        state,
        [] {
            QSet<QString> seen;
            floorPass([&seen](song& s) { seen.insert(s.genre().trimmed().toLower()); });
        },
        [] {
            QStringList genres;
            libraryMan::listLibraryGenres(genres);
        });
}

// Every hundredth song checkmarked, as the library file has them.
void checkEveryHundredth()
{
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        libraryMan::songAt(n)->setChecked(n % 100 ? "false" : "true");
}

// Three songs checkmarked (the first, the middle and the last of those the file checkmarks) set
// as remixes of each other: the checkmarked songs found in a pass over the library.
void BM_SetCheckedAsRemixes(benchmark::State& state)
{
    besideFloor(
        state,
        [] {
            int checked = 0;
            floorPass([&checked](song& s) { checked += s.checked(); });
            benchmark::DoNotOptimize(checked);
        },
        [] { libraryMan::setCheckedAsRemixes(); },
        [] {
            const int count = libraryMan::getSongCount();
            for (int n = 1; n <= count; ++n)
                libraryMan::songAt(n)->setChecked(n == 100 || n == count / 2 || n == count ? "true" : "false");
        });
    checkEveryHundredth();
}

// The scan for missing files, every song's checkmark cleared first (the question answered Yes):
// every file of the library is missing, so each song is checkmarked again.
void BM_CheckMissingSongs(benchmark::State& state)
{
    besideFloor(
        state,
        [] {
            qint64 chars = 0;
            floorPass([&chars](song& s) { chars += s.fullFilenameWithPath(false).size(); });
            benchmark::DoNotOptimize(chars);
        },
        [] { libraryMan::checkMissingSongs(); }, [] { libraryMan::clearFilter(true); });
    libraryMan::clearFilter(true);
    checkEveryHundredth();
}

// The same scan beside what it must at least do: every checkmark cleared, every online song's
// full path made and its file looked at, and each missing song checkmarked.
void BM_CheckMissingSongsBesideLooks(benchmark::State& state)
{
    besideFloor(
        state,
        [] {
            floorPass([](song& s) {
                s.setChecked("false");
                if (!s.offline() && !toolBox::fileReadable(s.fullFilenameWithPath(false)))
                    s.setChecked("true");
            });
        },
        [] { libraryMan::checkMissingSongs(); }, [] { libraryMan::clearFilter(true); });
    libraryMan::clearFilter(true);
    checkEveryHundredth();
}

// Every song's remix links let go of.
void unlinkRemixes()
{
    for (int n = 1; n <= libraryMan::getSongCount(); ++n) {
        const songPtr s = libraryMan::songAt(n);
        while (s->remixes() > 0)
            s->removeRemix(s->remix(1));
    }
}

// Auto-find remixes of the checkmarked songs (one in 100), every link let go of before each
// round so that every round finds the same links; beside every song's base title folded as the
// equal compare folds it and put in a table, with its artist in lower case.
void BM_AutoFindRemixes(benchmark::State& state)
{
    besideFloor(
        state,
        [] {
            QHash<QString, int> titles;
            qsizetype chars = 0;
            floorPass([&](song& s) {
                titles.insert(toolBox::fuzzyEqualsKey(s.title().toLower(), true), 1);
                chars += s.artist().toLower().size();
            });
            benchmark::DoNotOptimize(chars);
        },
        [] { libraryMan::autoFindAllRemixes(); }, [] { unlinkRemixes(); checkEveryHundredth(); });
    state.counters["links"] = [] {
        double links = 0;
        for (int n = 1; n <= libraryMan::getSongCount(); ++n)
            links += libraryMan::songAt(n)->remixes();
        return links;
    }();
    unlinkRemixes();
}

// The list of the library's moods, every song given one of 300 moods written in two cases;
// beside every song's mood trimmed and put in a set in lower case.
void BM_ListLibraryMoods(benchmark::State& state)
{
    if (!open(int(state.range(0)))) {
        state.SkipWithError("the library did not open");
        return;
    }
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        libraryMan::songAt(n)->mood((n % 2 ? "Mood " : "MOOD ") + QString::number(n % 300));
    besideFloor(
        state,
        [] {
            QSet<QString> seen;
            floorPass([&seen](song& s) { seen.insert(s.mood().trimmed().toLower()); });
        },
        [] { genreManager::listLibraryMoods(); });
    state.counters["moods"] = double(genreManager::libraryMoods().size());
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        libraryMan::songAt(n)->mood(QString());
}

// The first command after an open: each round opens the library anew, then runs the step and
// after it the floor, so that the step meets the heap as the open left it.
void firstAfterOpen(benchmark::State& state, const std::function<void()>& floor, const std::function<void()>& step)
{
    BesideFloor costs;
    OutsideWatch outside;
    TurnWatch turns;
    double unanswered = 0, mostCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        libraryMan::closeLibrary(false);
        if (!open(int(state.range(0)))) {
            state.SkipWithError("the library did not open");
            return;
        }
        state.ResumeTiming();
        turns.start();
        outside.start();
        const StepCost s = measure(step);
        outside.stop();
        turns.stop();
        state.PauseTiming();
        const StepCost f = measure(floor);
        state.ResumeTiming();
        unanswered = std::max(unanswered, outside.mostMs());
        mostCpu = std::max(mostCpu, turns.mostCpuMs());
        costs.add(s, f);
    }
    costs.report(state);
    state.counters["most_unanswered_ms"] = unanswered;
    state.counters["most_cpu_between_turns_ms"] = mostCpu;
}

void BM_StripGenreNumbersFirstAfterOpen(benchmark::State& state)
{
    firstAfterOpen(
        state,
        [] {
            qsizetype chars = 0;
            floorPass([&chars](song& s) { chars += s.genre().size(); });
            benchmark::DoNotOptimize(chars);
        },
        [] { libraryMan::stripAllGenreNumbers(); });
}

void BM_ExportHTMLFirstAfterOpen(benchmark::State& state)
{
    const QStringList fields = {"Artist", "Album", "Title", "Genre", "Length"};
    const QString page = drives::toWindows(g_dir->filePath("page.html"));
    const QString floorPage = drives::toWindows(g_dir->filePath("floor.html"));
    firstAfterOpen(
        state,
        [&] {
            textOut f;
            floorPass([&f](song& s) {
                f.writeLine(s.artist() + s.album() + s.title() + s.genre() + s.duration());
            });
            fs::writeAll(floorPage, f.bytes());
        },
        [&] { libraryMan::exportHTML(page, fields); });
    fs::remove(page);
    fs::remove(floorPage);
}

// The look for an online song's file (Name That Tune, a fill without offline songs), every file
// missing, beside every online song's full path made and its file looked at.
void BM_HasOnlineSongFile(benchmark::State& state)
{
    besideFloor(
        state,
        [] {
            int found = 0;
            floorPass([&found](song& s) {
                found += !s.offline() && toolBox::fileReadable(s.fullFilenameWithPath(false));
            });
            benchmark::DoNotOptimize(found);
        },
        [] { benchmark::DoNotOptimize(libraryMan::hasOnlineSongFile()); });
}

// A fill's look for a song its settings let through, none passing, beside a copy of every song made.
void BM_AnySongPassesNone(benchmark::State& state)
{
    besideFloor(
        state,
        [] {
            floorPass([](song& s) {
                song copy;
                copy.cloneSelf(s, 0);
                benchmark::DoNotOptimize(copy.fileSize());
            });
        },
        [] { benchmark::DoNotOptimize(libraryMan::anySongPasses([](song& s) { return s.fileSize() < 0; })); });
}

// Check all and uncheck all, beside every song's checkmark set.
void BM_CheckAll(benchmark::State& state)
{
    besideFloor(
        state, [] { floorPass([](song& s) { s.setChecked("false"); }); },
        [] {
            libraryMan::checkAll(true);
            libraryMan::checkAll(false);
        });
    checkEveryHundredth();
}

// The artist and title guesses over the checkmarked songs (one in 100), beside every song's
// checkmark and the field read.
void BM_GuessArtistOfChecked(benchmark::State& state)
{
    besideFloor(
        state,
        [] {
            int checked = 0;
            floorPass([&checked](song& s) { checked += s.checked() && s.artist().isEmpty(); });
            benchmark::DoNotOptimize(checked);
        },
        [] { libraryMan::guessArtistOfChecked(false); });
}

void BM_GuessTitleOfChecked(benchmark::State& state)
{
    besideFloor(
        state,
        [] {
            int checked = 0;
            floorPass([&checked](song& s) { checked += s.checked() && s.title().isEmpty(); });
            benchmark::DoNotOptimize(checked);
        },
        [] { libraryMan::guessTitleOfChecked(false); });
}


// Commands over the checkmarked songs or a field of every song, kind by kind: 0 the songs of an
// artist checkmarked (the list's right-click menu), beside every song's artist read trimmed in
// lower case; 1 the checkmarked songs (one in 100) trashed, their files kept, beside every song's
// checkmark read and the songs kept put in a new array; 2 a checkmarked group of 100 songs at the
// end dragged to the top, beside one pass over every song's ID number. Each round starts from the
// library as its file holds it.
void BM_LibraryCheckedSongs(benchmark::State& state)
{
    const int kind = int(state.range(1));
    const int songs = int(state.range(0));
    const std::function<void()> floors[] = {
        [] {
            int same = 0;
            floorPass([&same](song& s) { same += s.artist().trimmed().toLower() == "artist 7"; });
            benchmark::DoNotOptimize(same);
        },
        [] {
            std::vector<song*> kept;
            kept.reserve(size_t(libraryMan::getSongCount()));
            floorPass([&kept](song& s) {
                if (!s.checked())
                    kept.push_back(&s);
            });
            benchmark::DoNotOptimize(kept.data());
        },
        [] {
            QSet<QString> ids;
            floorPass([&ids](song& s) { ids.insert(s.IDnum()); });
        }};
    const std::function<void()> steps[] = {
        [] { libraryMan::checkSongsByField("artist", "Artist 7", QString()); },
        [] { libraryMan::trashCheckedSongs(); },
        [songs] { libraryMan::moveSong(songs, 1); }};
    const std::function<void()> before = [kind, songs] {
        if (libraryMan::getSongCount() != songs) {
            libraryMan::closeLibrary(false);
            open(songs);
        }
        trashMan::reset();
        if (kind == 2) {
            for (int n = 1; n <= songs; ++n)
                libraryMan::songAt(n)->setChecked(n > songs - 100 ? "true" : "false");
        } else {
            checkEveryHundredth();
        }
    };
    besideFloor(state, floors[kind], steps[kind], before);
    state.counters["songs_after"] = libraryMan::getSongCount();
    libraryMan::closeLibrary(false);
    trashMan::reset();
}

// Play of the checkmarked songs (one in 100), range(1) 1 each file there, in a folder of the
// run's, 0 every file gone (its look tries every drive letter), the player taking the temporary
// playlist, beside each checkmarked song's file looked at and its line written in a pass over
// every song, the lines saved. The player's backend is the silent
// one: the step is the program's, not the sound system's (which a machine without sound has not).
void BM_PlayChecked(benchmark::State& state)
{
    MediaPlayer::setSilentBackend(true);
    const bool there = state.range(1) == 1;
    const QString host = g_dir->filePath(there ? "play" : "gone");
    const QString folder = drives::toWindows(g_dir->filePath("play")) + "\\";
    const QString gone = drives::toWindows(g_dir->filePath("gone")) + "\\";
    const QString floorList = g_dir->filePath("floor.m3u");
    besideFloor(
        state,
        [&host, &floorList] {
            textOut out;
            floorPass([&host, &out](song& s) {
                if (!s.checked())
                    return;
                const QString path = host + '/' + s.longFilename();
                if (QFileInfo(path).isReadable())
                    out.writeLine(path);
            });
            fs::writeAll(drives::toWindows(floorList), out.bytes());
        },
        [] { libraryMan::playCheckedSongs(); },
        [&host, &folder, there, gone] {
            frmPlayer::unload();
            QDir().mkpath(host);
            checkEveryHundredth();
            for (int n = 100; n <= libraryMan::getSongCount(); n += 100) {
                const songPtr s = libraryMan::songAt(n);
                s->folder(there ? folder : gone);
                if (!there)
                    continue;
                QFile f(host + '/' + s->longFilename());
                if (!f.exists() && f.open(QIODevice::WriteOnly))
                    f.write("x");
            }
        });
    state.counters["checked"] = libraryMan::getSongCount() / 100;
    frmPlayer::unload();
    MediaPlayer::setSilentBackend(false);
}

// The random fill of the playlist from a library of state.range(0) songs (a tenth of them
// chosen), beside a copy made of a tenth of the songs and each one's ID number put in a table.
void BM_FillPlaylist(benchmark::State& state)
{
    besideFloor(
        state,
        [] {
            QSet<QString> ids;
            const int count = libraryMan::getSongCount();
            for (int n = 1; n <= count; n += 10) {
                song copy;
                copy.cloneSelf(*libraryMan::songAt(n), 0);
                ids.insert(copy.IDnum());
            }
        },
        [] { playlistMan::pickRandomSongs(false); }, [] { playlistMan::reset(); });
    state.counters["chosen"] = playlistMan::getSongCount();
    playlistMan::reset();
}

// The Genre Manager's tools over the library, kind by kind: 0 the genres not in use removed from
// a list of 4,000 entries, half of them the library's 2,000 genres as its songs give them; 1 the
// genres in use added to an empty list. Beside every song's genre put in a set in lower case.
void BM_GenreTools(benchmark::State& state)
{
    const int kind = int(state.range(1));
    QListWidget* list = frmGenreList::get()->lstGenres;
    besideFloor(
        state,
        [] {
            QSet<QString> seen;
            floorPass([&seen](song& s) { seen.insert(s.genre().toLower()); });
        },
        [kind] {
            if (kind == 0)
                genreManager::removeGenresNotInUse();
            else
                genreManager::addUsedGenres();
        },
        [kind, list] {
            list->clear();
            if (kind == 0)
                for (int n = 1; n <= 2000; ++n)
                    list->addItems({libraryMan::songAt(n)->genre(), QString("Unused %1").arg(n)});
        });
    state.counters["entries_after"] = list->count();
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(100000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
}

BENCHMARK(BM_FindDuplicateIDs)->Apply(sizes);
BENCHMARK(BM_GuessAlbumOfChecked)->Apply(sizes);
BENCHMARK(BM_CopyDetailToArtist)->Apply(sizes);
BENCHMARK(BM_StripGenreNumbers)->Apply(sizes);
BENCHMARK(BM_ExportHTML)->Apply(sizes);
BENCHMARK(BM_BuildRandomLists)->Apply(sizes);
BENCHMARK(BM_AddRecentsToPlaylist)->Apply(sizes);
BENCHMARK(BM_ListLibraryGenres)->Apply(sizes);
BENCHMARK(BM_SetCheckedAsRemixes)->Apply(sizes);
BENCHMARK(BM_StripGenreNumbersFirstAfterOpen)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportHTMLFirstAfterOpen)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CheckMissingSongs)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CheckMissingSongsBesideLooks)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_AutoFindRemixes)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_HasOnlineSongFile)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AnySongPassesNone)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CheckAll)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GuessArtistOfChecked)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GuessTitleOfChecked)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LibraryCheckedSongs)
    ->ArgsProduct({{1000000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_GenreTools)->ArgsProduct({{1000000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PlayChecked)->Args({1000000, 1})->Args({1000000, 0})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FillPlaylist)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ListLibraryMoods)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

}

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    g_dir = &dir;
    const auto app = startBenchProgram(argc, argv, dir);
    dialogs::setResponder([](const dialogs::Question& q) -> QVariant {
        if (q.text.startsWith("The file was created"))
            return dialogs::vbNo;
        if (q.text.startsWith("Are you sure that all of the checkmarked songs") ||
            q.text.startsWith("You already have song(s) checked") || q.text.startsWith("This tool isn't perfect!"))
            return dialogs::vbYes;
        if (q.text.startsWith("Are you sure you wish to move this group"))
            return dialogs::vbYes;
        if (q.text.startsWith("Delete audio files as well"))
            return dialogs::vbNo;
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(q.text));
        return dialogs::vbCancel;
    });
    frmMain::get();
    frmSettings::get();
    showListOf(0); // the library on screen
    // Three earlier mixes of 50 songs each, for the recents sent to the playlist.
    QStringList recents;
    for (int m = 0; m < 3; ++m) {
        recents << "<mix>" << " date:20260101" << " time:12:00:00" << " <songIDs>";
        for (int k = 1; k <= 50; ++k)
            recents << "  " + QString::number(100000000 + m * 1000 + k * 17);
        recents << " </songIDs>" << "</mix>";
    }
    textfile::writeLines(App::Path() + "\\recents.xml", recents);
    libraryMan::loadRecents();
    // A mood set whose seven dots hold the library's genres, one of them all songs.
    genreManager::createMoodSet();
    for (int d = 0; d < 7; ++d)
        genreManager::getMoodSet(genreManager::getCurrentMoodSet()).dots[size_t(d)].genre =
            d == 0 ? QString("1-(all)") : QString("(%1)Genre %1").arg(d * 100);
    QCoreApplication::processEvents();
    printLoad("at the start");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printLoad("at the end");
    libraryMan::closeLibrary(false);
    return 0;
}
