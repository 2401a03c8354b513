#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// The desktop's real opener (xdg-open) with a program of the test's own as the handler: the
// opener's folders (XDG data and config) are the test's, and the handler, registered for the
// kinds of file the test names, records every argument it is given and the lines of every
// playlist. With no handler registered for a kind, nothing on this desktop opens it.
class DesktopHandler {
public:
    // Points the opener at folders under `root` (a host folder of the test); restored on destruction.
    explicit DesktopHandler(const QString& root);
    ~DesktopHandler();
    DesktopHandler(const DesktopHandler&) = delete;
    DesktopHandler& operator=(const DesktopHandler&) = delete;

    // The kind the desktop gives a file ("text/plain", "audio/mpeg", ...).
    QString fileType(const QString& hostFile) const;
    // Registers the recording handler for the kind of this file; false when it cannot.
    bool registerFor(const QString& hostFile);
    // Registers it for the addresses of a scheme ("http").
    bool registerForScheme(const QString& scheme);
    // The handler takes this long to return after it recorded its arguments (as a player that
    // starts slowly): the opener waits for it. Read by each run of the handler as it starts.
    void setDelay(double seconds);
    // What the handler was given: its arguments, and the lines of the playlists among them, as
    // read while it ran (the program may delete the file afterwards).
    QStringList arguments() const;
    QStringList playlistLines() const;

private:
    QString m_root;
    QHash<QByteArray, QByteArray> m_saved;
};
