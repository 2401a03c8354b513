#pragma once
// The library that is worst for a command over a whole list: every song one title, one artist and
// one ID number, each song's file gone, beside a music folder of thousands of artist folders; and
// a click on a window's control as the user's mouse makes it.
#include "benchHome.h"
#include "library/libraryMan.h"
#include "platform/Application.h"
#include "platform/drives.h"
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>

namespace worst {

constexpr int kArtistFolders = 2000;

// The music folder of `dir`: kArtistFolders artist folders, none holding the library's songs.
inline QString musicFolder(const QTemporaryDir& dir)
{
    const QString music = dir.filePath("music");
    if (!QDir(music).exists())
        for (int i = 0; i < kArtistFolders; ++i)
            QDir().mkpath(music + "/Artist " + QString::number(i));
    return music;
}

// Writes a library of `songs` songs titled `title` by `artist`, all of ID number 1, named
// "song N.mp3" in a folder of the music folder that is not there; its Windows path.
inline QString writeLibrary(const QTemporaryDir& dir, int songs, const QByteArray& title = "Intro",
                            const QByteArray& artist = "Various")
{
    const QString path = dir.filePath("worst" + QString::number(songs) + ".vql");
    const QByteArray folder = drives::toWindows(musicFolder(dir) + "/Gone Artist").toUtf8();
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    for (int i = 0; i < songs; ++i) {
        b += "<song>\r\n IDnum:1\r\n artist:" + artist + "\r\n title:" + title + "\r\n path:" + folder +
             "\r\n longFilename:song " + QByteArray::number(i) + ".mp3\r\n offline:false\r\n</song>\r\n";
        if (b.size() > (8 << 20)) {
            f.write(b);
            b.clear();
        }
    }
    f.write(b);
    return drives::toWindows(path);
}

// Opens that library (its file removed after); whether every song is in.
inline bool openLibrary(const QTemporaryDir& dir, int songs)
{
    libraryMan::closeLibrary(false);
    const QString path = writeLibrary(dir, songs);
    libraryMan::openLibrary(path);
    QFile::remove(drives::toHost(path));
    return libraryMan::getSongCount() == songs;
}

// The main window and the settings made as at start-up, and the load printed.
inline void startWindows()
{
    frmMain::get();
    frmSettings::get();
    printLoad("at the start");
}

// Waits until the program takes the user's input again (a step that let the window answer has
// ended), handling events meanwhile.
inline void waitIdle()
{
    while (Application::userInputRefused())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
}

// A press and release of a mouse button in the middle of w, as a click sends them.
inline void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

}
