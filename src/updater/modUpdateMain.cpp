#include "updater/modUpdateMain.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "updater/clsUpdateThread.h"
#include "updater/modUpdateToolBox.h"
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <utility>
#include <vector>

namespace modUpdateMain {

namespace {

QString g_downloaderPath;
QString g_oldVersion;
QString g_fileName;
QString g_baseAddress;
std::vector<std::pair<QString, QString>> g_pairs; // key, value as the command line gave them

const QString kMissing = "Missing variables, I either don't know what to get, or where to get it from";
const QString kNotDownloaded = "The update didn't download properly";
const QString kNotInstalled = "The update couldn't be put in place, so the version you had is kept.";

// "C:" when the program folder is on a drive; "" for a network path.
QString driveLine()
{
    const QString folder = App::Path();
    return folder.size() >= 2 && folder.at(1) == ':' ? folder.left(2) : QString();
}

QString quoted(const QString& value) { return "\"" + batchText::clean(value) + "\""; }

bool isProgramName(const QString& name) { return name.endsWith(".exe", Qt::CaseInsensitive); }

// Why the values cannot be used safely, or "" when they can: the file name goes into paths of
// the program folder, so it must name a file there and nothing else; the address is handed to
// the downloader, so it must be a web address and not something the downloader reads as a switch.
QString unsafeValues()
{
    static const QString forbidden = QStringLiteral("\\/:<>|\r\n");
    bool plain = g_fileName != "." && g_fileName != "..";
    for (QChar c : g_fileName)
        plain = plain && !forbidden.contains(c);
    if (!plain)
        return "The file to update, '" + g_fileName + "', is not the name of a file in the program folder.";
    const QString address = downloadAddress();
    if (!address.startsWith("http://", Qt::CaseInsensitive) && !address.startsWith("https://", Qt::CaseInsensitive) &&
        !address.startsWith("ftp://", Qt::CaseInsensitive))
        return "The address '" + g_baseAddress + "' is not a web address.";
    return QString();
}

// The download is used only when it is there, not empty and, for a program, a whole program
// for this machine: a cut-off or foreign download never replaces the working program.
bool downloadIsSound(const QString& path)
{
    if (!modUpdateToolBox::fileExists(path))
        return false;
    QByteArray bytes;
    if (!fs::readAll(path, bytes) || bytes.isEmpty())
        return false;
    return !isProgramName(g_fileName) || shell::isProgramForThisMachine(bytes);
}

void waitFor(clsUpdateThread& thread)
{
    while (thread.isOpen()) {
        doEvents();
        QThread::msleep(20);
    }
}

}

QString title() { return QStringLiteral("Velloquin Updater"); }

void setDefaults()
{
    g_downloaderPath = App::Path() + "\\plugins\\wget.exe";
    QString site = registry::getSetting("velloquin", "general", "makerWebSite", "http://velloquin.example");
    while (site.endsWith('/'))
        site.chop(1);
    g_baseAddress = site + "/velloquin";
    g_oldVersion.clear();
    g_fileName.clear();
    g_pairs.clear();
}

bool parseCommandLine(const QString& command)
{
    const QString text = modUpdateToolBox::removeText(command, "\"");
    if (!text.contains('&')) {
        failUpdate("Command line given to updater application is invalid.");
        return false;
    }
    const QStringList pieces = text.split('&');
    g_pairs.clear();
    // The piece after the last "&" is not read: callers end the command line with "&".
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        if (!piece.contains('=')) {
            failUpdate("The variable '" + piece + "' didn't have a value assigned to it.");
            return false;
        }
        const QStringList parts = piece.split('=');
        g_pairs.emplace_back(parts.at(0), parts.at(1));
    }
    for (const auto& [key, value] : g_pairs) {
        const QString k = key.toLower();
        if (k == "wgetpath")
            g_downloaderPath = value;
        else if (k == "oldver")
            g_oldVersion = value;
        else if (k == "getfilename")
            g_fileName = value;
        else if (k == "appurl:")
            g_baseAddress = value;
    }
    return true;
}

QString downloaderPath() { return g_downloaderPath; }
QString oldVersion() { return g_oldVersion; }
QString fileName() { return g_fileName; }
QString baseAddress() { return g_baseAddress; }
QString downloadAddress() { return g_baseAddress + "/updates/" + g_fileName; }

QString localName()
{
    const QString given = App::Path() + "\\" + g_fileName;
    if (fs::fileExists(given))
        return g_fileName;
    const QString found = shell::programFile(given);
    return found.isEmpty() ? g_fileName : QFileInfo(found).fileName();
}

QString downloadCommand()
{
    return QStringList{driveLine(),
                       "cd " + quoted(App::Path()),
                       "md temp",
                       "cd temp",
                       "del " + quoted(g_fileName),
                       quoted(g_downloaderPath) + " " + quoted(downloadAddress())}
        .join("\r\n");
}

QString installCommand()
{
    const QString local = localName();
    // The download keeps its own name in "temp"; it takes the local name when it moves in.
    const QString target = local.compare(g_fileName, Qt::CaseInsensitive) == 0 ? QString("..") : quoted("..\\" + local);
    return QStringList{driveLine(),
                       "cd " + quoted(App::Path()),
                       "copy /Y " + quoted(local) + " " + quoted("~bkup_" + local),
                       "del " + quoted(local),
                       "cd temp",
                       "move " + quoted(g_fileName) + " " + target}
        .join("\r\n");
}

void failUpdate(const QString& reason)
{
    dialogs::msgBox(QStringList{"I'm sorry the updater was unable to update Velloquin.", reason,
                                "You may update Velloquin by downloading the latest version from:", g_baseAddress}
                        .join("\r\n"),
                    dialogs::vbOKOnly | dialogs::vbExclamation, title());
}

Outcome runUpdate()
{
    const QString folder = App::Path();
    const QString downloaded = folder + "/temp/" + g_fileName;

    clsUpdateThread download;
    if (!download.launch(downloadCommand(), 1000)) {
        failUpdate(kNotDownloaded);
        return Outcome::Failed;
    }
    waitFor(download);
    if (!downloadIsSound(downloaded)) {
        failUpdate(kNotDownloaded);
        return Outcome::Failed;
    }

    if (dialogs::msgBox("The update is ready to install, please close Velloquin if it is open.", dialogs::vbOKCancel,
                        title()) != dialogs::vbOK) {
        dialogs::msgBox("Update cancelled", dialogs::vbOKOnly, title());
        return Outcome::Cancelled;
    }

    const QString local = localName();
    const QString program = folder + "\\" + local;
    const QString backup = folder + "\\~bkup_" + local;
    clsUpdateThread install;
    if (!install.launch(installCommand(), 30)) {
        failUpdate(kNotInstalled);
        return Outcome::Failed;
    }
    waitFor(install);

    // The new file is in place when the download has left "temp" for the program folder.
    if (!fs::fileExists(program) || fs::fileExists(downloaded)) {
        if (!fs::fileExists(program) && fs::fileExists(backup))
            fs::copy(backup, program, false);
        failUpdate(kNotInstalled);
        return Outcome::Failed;
    }
    if (isProgramName(g_fileName)) {
        const QString host = fs::host(program);
        QFile::setPermissions(host, QFile::permissions(host) | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup |
                                        QFile::ExeOther);
    }
    return Outcome::Installed;
}

int startUpdater(const QString& commandLine)
{
    setDefaults();
    if (!parseCommandLine(commandLine))
        return 1;
    if (g_downloaderPath.isEmpty() || g_fileName.isEmpty() || g_baseAddress.isEmpty()) {
        failUpdate(kMissing);
        return 1;
    }
    const QString unsafe = unsafeValues();
    if (!unsafe.isEmpty()) {
        failUpdate(unsafe);
        return 1;
    }
    if (runUpdate() != Outcome::Installed)
        return 1;
    // The main program's file, whatever file the command line named; a failure to start it is ignored.
    shell::startProgram(App::Path() + "\\velloquin.exe");
    return 0;
}

}
