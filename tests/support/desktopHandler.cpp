#include "desktopHandler.h"
#include "platform/shell.h"
#include <QDir>
#include <QFile>
#include <QProcess>

namespace {
// What the opener reads to find a desktop, a handler and a browser.
const char* const kVariables[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                                  "WAYLAND_DISPLAY", "DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
                                  "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                                  "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "BROWSER"};

QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out = QString::fromUtf8(f.readAll()).split('\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    for (QString& line : out)
        if (line.endsWith('\r'))
            line.chop(1);
    return out;
}
}

DesktopHandler::DesktopHandler(const QString& root) : m_root(root)
{
    for (const char* name : kVariables) {
        if (qEnvironmentVariableIsSet(name))
            m_saved.insert(name, qgetenv(name));
        qunsetenv(name);
    }
    QDir().mkpath(root + "/data/applications");
    QDir().mkpath(root + "/config");
    QDir().mkpath(root + "/sysdata");
    QDir().mkpath(root + "/sysconfig");
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    qputenv("XDG_DATA_DIRS", (root + "/sysdata").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_CONFIG_DIRS", (root + "/sysconfig").toUtf8());
    // The opener looks for a handler only when there is a display; no browser takes anything.
    qputenv("WAYLAND_DISPLAY", "vq-test-display");
    qputenv("BROWSER", (root + "/no-browser").toUtf8());

    const QString script = root + "/record.sh";
    QFile s(script);
    if (s.open(QIODevice::WriteOnly)) {
        s.write("#!/bin/sh\nfor f in \"$@\"; do\n  printf '%s\\n' \"$f\" >> '" + (root + "/args.txt").toUtf8() +
                "'\n  case \"$f\" in *.m3u) cat \"$f\" >> '" + (root + "/lines.txt").toUtf8() +
                "';; esac\ndone\nd=$(cat '" + (root + "/delay").toUtf8() + "' 2>/dev/null)\n[ -n \"$d\" ] && sleep \"$d\"\nexit 0\n");
        s.close();
        s.setPermissions(s.permissions() | QFile::ExeOwner);
    }
    QFile d(root + "/data/applications/vqrecord.desktop");
    if (d.open(QIODevice::WriteOnly))
        d.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script.toUtf8() + " %f\n");
    QFile m(root + "/config/mimeapps.list");
    if (m.open(QIODevice::WriteOnly))
        m.write("[Default Applications]\n");
    // The opener here always ends by itself: at once when no handler takes the file, after the
    // handler when one does. The test waits for that end. The program's ten seconds, after
    // which an opener still running counts as having found a program, can pass on a busy
    // machine before the opener's helpers have looked.
    shell::setOpenerWait(120000);
}

DesktopHandler::~DesktopHandler()
{
    shell::setOpenerWait(0);
    for (const char* name : kVariables)
        qunsetenv(name);
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it)
        qputenv(it.key().constData(), it.value());
}

QString DesktopHandler::fileType(const QString& hostFile) const
{
    QProcess p;
    p.start("xdg-mime", {"query", "filetype", hostFile});
    if (!p.waitForFinished(20000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).section(';', 0, 0).trimmed();
}

bool DesktopHandler::registerFor(const QString& hostFile)
{
    const QString type = fileType(hostFile);
    if (type.isEmpty())
        return false;
    QFile m(m_root + "/config/mimeapps.list");
    if (!m.open(QIODevice::Append))
        return false;
    m.write((type + "=vqrecord.desktop\n").toUtf8());
    return true;
}

bool DesktopHandler::registerForScheme(const QString& scheme)
{
    QFile m(m_root + "/config/mimeapps.list");
    if (!m.open(QIODevice::Append))
        return false;
    m.write(("x-scheme-handler/" + scheme + "=vqrecord.desktop\n").toUtf8());
    return true;
}

void DesktopHandler::setDelay(double seconds)
{
    QFile d(m_root + "/delay");
    if (d.open(QIODevice::WriteOnly))
        d.write(QByteArray::number(seconds, 'f', 3));
}

QStringList DesktopHandler::arguments() const { return fileLines(m_root + "/args.txt"); }
QStringList DesktopHandler::playlistLines() const { return fileLines(m_root + "/lines.txt"); }
