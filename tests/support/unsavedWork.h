#pragma once
#include "app/mainModule.h"
#include "core/frmSettings.h"
#include "library/libraryMan.h"
#include "mainwindow/frmSongDetails.h"
#include "platform/Application.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "playlist/playlistMan.h"
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

// A program left with its work unsaved, as a user leaves it when an end comes that asks nothing
// (a signal, the desktop session's end, a lost display): a library and a playlist opened and
// changed, a song's mood and a plugin script typed in their windows and not stored, and the
// work files of the run. The tests run the program in a process of their own (a death test runs
// the test again from its start, with a temporary folder of its own), so the program's folder,
// settings file and lists lie in a folder the test names for it.
namespace unsavedWork {

constexpr const char* kShared = "VQ_TEST_SESSION_ROOT";

// The folder of one run, below the test's own temporary folder; in the child process below its
// parent's.
inline QString sharedFolder(const QString& testRoot, const QString& run)
{
    if (qEnvironmentVariableIsEmpty(kShared))
        qputenv(kShared, testRoot.toUtf8());
    return qEnvironmentVariable(kShared) + "/" + run;
}
inline void forgetSharedFolder() { qunsetenv(kShared); }

inline void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}
inline QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program's folder and settings file in the run's folder (C: is "/").
inline void useFolder(const QString& root)
{
    QDir().mkpath(root + "/prog");
    qputenv("VELLOQUIN_HOME", (root + "/prog").toUtf8());
    qputenv("VELLOQUIN_SETTINGS", (root + "/settings.ini").toUtf8());
    registry::reset();
    drives::reload();
}

// The library file "lib.vql" of two songs, the playlist file "list.m3u" of the first (named from
// the playlist's folder, as other players write it).
inline void writeLists(const QString& root)
{
    write(root + "/m/Song 1.mp3", "1");
    write(root + "/m/Song 2.mp3", "2");
    const QByteArray folder = drives::toWindows(root + "/m").toUtf8();
    QByteArray lib = "<ver>3.7.3</ver>\r\n";
    for (int i = 1; i <= 2; ++i)
        lib += "<song>\r\n IDnum:id" + QByteArray::number(i) + "\r\n artist:Artist\r\n title:Song " +
               QByteArray::number(i) + "\r\n path:" + folder + "\r\n longFilename:Song " + QByteArray::number(i) +
               ".mp3\r\n offline:false\r\n</song>\r\n";
    write(root + "/lib.vql", lib);
    write(root + "/list.m3u", "#EXTM3U\r\n#EXTINF:,Song 1\r\nm/Song 1.mp3\r\n");
}

// A library file of the songs "Song <first>" .. "Song <last>" of the run's folder "m" (each with
// its duration, which a save would otherwise look up): a library long enough that its load or save takes many turns of
// the event loop.
inline QByteArray manySongs(const QString& root, int first, int last)
{
    const QByteArray folder = drives::toWindows(root + "/m").toUtf8();
    QByteArray lib = "<ver>3.7.3</ver>\r\n";
    lib.reserve(static_cast<qsizetype>(last - first + 1) * 140);
    for (int i = first; i <= last; ++i) {
        const QByteArray n = QByteArray::number(i);
        lib += "<song>\r\n IDnum:id" + n + "\r\n artist:Artist\r\n title:Song " + n + "\r\n path:" + folder +
               "\r\n longFilename:Song " + n + ".mp3\r\n duration:3:00\r\n offline:false\r\n</song>\r\n";
    }
    return lib;
}

// Runs `act` once, at the given turn of the event loop from now. A long load or save lets the
// window answer a turn at a time (the first right as it begins), so the second is in the
// middle of its work; a signal sent then reaches the program at the turn after, where the work
// lasts long enough for one (see endAtTurn).
inline void atTurn(int turn, const std::function<void()>& act)
{
    auto* timer = new QTimer;
    auto turns = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, turns, turn, act] {
        if (++*turns < turn)
            return;
        timer->stop();
        timer->deleteLater();
        act();
    });
    timer->start(0);
}
inline void atSecondTurn(const std::function<void()>& act) { atTurn(2, act); }

// At the given turn of the event loop from now (the first: a long save's first look at the
// window, right after it began; the second: a long load's, after its first block), raises the
// signal on this thread and lets the event loop take it in at once, as the work's next turn
// would: the end comes in the middle of the work on a machine of any speed, and not only where
// the work lasts long enough for one turn more.
inline void endAtTurn(int turn, int signal)
{
    atTurn(turn, [signal] {
        raise(signal);
        for (int pass = 0; pass < 1000 && !Application::programEnded(); ++pass)
            QCoreApplication::processEvents();
    });
}

// Before the program starts: its settings (every line logged), and the work files of its run.
inline void prepare(const QString& root)
{
    useFolder(root);
    registry::saveSetting("velloquin", "confirmations", "checkUpdates", "0");
    registry::saveSetting("velloquin", "general", "autoLoadLibrary", "0");
    registry::saveSetting("velloquin", "general", "debugLogEverything", "True");
    registry::saveSetting("velloquin", "general", "debugLogErrors", "False");
    write(root + "/prog/~tmpPlaylist.m3u", "#EXTM3U\r\n");
    write(root + "/prog/thread1.bat", "@echo off\r\n");
    write(root + "/prog/~thread1.lck", "");
}

// Once the program runs: song 2 rated 40 in the library, song 2 added to the playlist, the mood
// "Calm" typed for song 1 in Song Details and a ripper script in the settings.
inline void leave(const QString& root)
{
    libraryMan::openLibrary(drives::toWindows(root + "/lib.vql"));
    libraryMan::setSongRating(2, 40);
    libraryMan::showSongDetails(1);
    frmSongDetails::get()->txtSongDetails[9]->setText("Calm");
    playlistMan::loadPlaylistContents(drives::toWindows(root + "/list.m3u"));
    playlistMan::addSong(*libraryMan::songAt(2), "false", true);
    frmSettings* settings = frmSettings::get();
    settings->jumpToSection("plugins");
    settings->txtPluginScript[0]->setPlainText("rip it my way");
}

// Runs the program in this process as its entry point does (start-up, then its message loop),
// leaves its work unsaved once the loop runs, writes the run's file "left" and calls `then`
// (which brings the end). Ends the process: 0 when the loop returned 0 and `questions` questions
// were asked (asked: the test's list of them), 1 otherwise, 2 when the program still ran half a
// minute on.
[[noreturn]] inline void runThen(const QString& root, const std::function<void()>& then, int questions,
                                 const QStringList& asked)
{
    prepare(root);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&asked] {
        fprintf(stderr, "still running half a minute on; questions %d: %s\n", static_cast<int>(asked.size()),
                qPrintable(asked.join(" | ")));
        fflush(stderr);
        std::_Exit(2);
    });
    QTimer start;
    QObject::connect(&start, &QTimer::timeout, [&] {
        if (QThread::currentThread()->loopLevel() == 0)
            return;
        start.stop();
        leave(root);
        guard.start(30000);
        write(root + "/left", "");
        then();
    });
    start.start(20);
    mainModule::installEndRequests();
    const int code = mainModule::runProgram(QString());
    fprintf(stderr, "returned %d, questions %d: %s\n", code, static_cast<int>(asked.size()),
            qPrintable(asked.join(" | ")));
    fflush(stderr);
    std::_Exit(code == 0 && asked.size() == questions ? 0 : 1);
}

// Runs the program in this process from its start as its entry point does (what it offers at
// the start included), then its message loop. Ends the process as runThen does.
[[noreturn]] inline void runFromStart(const QString& root, int questions, const QStringList& asked)
{
    prepare(root);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&asked] {
        fprintf(stderr, "still running half a minute on; questions %d: %s\n", static_cast<int>(asked.size()),
                qPrintable(asked.join(" | ")));
        fflush(stderr);
        std::_Exit(2);
    });
    guard.start(30000);
    mainModule::installEndRequests();
    const int code = mainModule::runProgram(QString());
    fprintf(stderr, "returned %d, questions %d: %s\n", code, static_cast<int>(asked.size()),
            qPrintable(asked.join(" | ")));
    fflush(stderr);
    std::_Exit(code == 0 && asked.size() == questions ? 0 : 1);
}

// What is left of the run's work files.
inline QStringList workFiles(const QString& root)
{
    return QDir(root + "/prog").entryList({"~*", "thread*"}, QDir::Files);
}

// The songs of a library file: "title|mood|rating" each.
inline QStringList librarySongs(const QString& path)
{
    QStringList songs;
    QString title, mood, rating;
    const QByteArray bytes = read(path);
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype end = bytes.indexOf("\r\n", at);
        if (end < 0)
            end = bytes.size();
        const QString line = QString::fromUtf8(QByteArrayView(bytes).sliced(at, end - at)).trimmed();
        at = end + 2;
        const QString key = line.section(':', 0, 0).toLower(), value = line.section(':', 1);
        if (line == "<song>")
            title = mood = rating = QString();
        else if (key == "title")
            title = value;
        else if (key == "mood")
            mood = value;
        else if (key == "rating")
            rating = value;
        else if (line == "</song>")
            songs << title + "|" + mood + "|" + rating;
    }
    return songs;
}

}
