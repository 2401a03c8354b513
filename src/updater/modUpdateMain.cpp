#include "updater/modUpdateMain.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "updater/clsUpdateThread.h"
#include "updater/modUpdateToolBox.h"
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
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
const QString kNotPutInPlace = "The update couldn't be put in place.";
const QString kNoSignature = "The update came without its signature, so it was not installed.";
const QString kBadSignature = "The update's signature is not the maker's, so it was not installed.";
const QString kBadKey = "The key that updates are checked with (setting updateKey) is not an Ed25519 public key.";

// The maker's public key, as base64 of its 32 bytes. Releases are signed with its private key,
// which is kept by the maker and never leaves the maker's hands.
const QString kMakerKey = QStringLiteral("eMVXBkEp+wBGfzbaorvAvkiWAm1BJuvVCOeDIbhUl8s=");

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
        return "The file to update, '" + drives::toShown(g_fileName) +
               "', is not the name of a file in the program folder.";
    const QString address = downloadAddress();
    if (!address.startsWith("http://", Qt::CaseInsensitive) && !address.startsWith("https://", Qt::CaseInsensitive) &&
        !address.startsWith("ftp://", Qt::CaseInsensitive))
        return "The address '" + g_baseAddress + "' is not a web address.";
    return QString();
}

// The downloader to run for the value the command line gave, or "" when that value names
// anything else than the downloader in the program's "plugins" folder or wget on the PATH.
// A bare "wget" becomes the full path of the one on the PATH, so no file of the download
// folder can stand in for it.
QString allowedDownloader(const QString& given)
{
    const QString shipped = App::Path() + "\\plugins\\wget.exe";
    if (given.compare(shipped, Qt::CaseInsensitive) == 0 || given.compare(shipped.chopped(4), Qt::CaseInsensitive) == 0)
        return given;
    const QString onPath = QStandardPaths::findExecutable("wget");
    if (onPath.isEmpty())
        return QString();
    if (given.compare("wget", Qt::CaseInsensitive) == 0 || given.compare("wget.exe", Qt::CaseInsensitive) == 0)
        return drives::toWindows(onPath);
    const QString host = given.contains('\\') ? fs::host(given) : QString();
    if (!host.isEmpty() && QFileInfo(host).canonicalFilePath() == QFileInfo(onPath).canonicalFilePath())
        return given;
    return QString();
}

// The download's bytes when it is there, not empty and, for a program, a whole program for
// this machine: a cut-off or foreign download never replaces the working program.
bool readSoundDownload(const QString& path, QByteArray& bytes)
{
    if (!modUpdateToolBox::fileExists(path) || !fs::readAll(path, bytes, fs::cap::kProgram) || bytes.isEmpty())
        return false;
    return !isProgramName(g_fileName) || shell::isProgramForThisMachine(bytes);
}

// Why the downloaded bytes are not the maker's, or "" when their signature (the file beside
// them) holds.
QString signatureRefusal(const QByteArray& update, const QString& signaturePath)
{
    QByteArray signature;
    if (!modUpdateToolBox::fileExists(signaturePath) || !fs::readAll(signaturePath, signature, fs::cap::kSmall) ||
        signature.isEmpty())
        return kNoSignature;
    return modUpdateToolBox::signatureIsGood(update, signature, publicKey()) ? QString() : kBadSignature;
}

bool holds(const QString& path, const QByteArray& bytes)
{
    QByteArray now;
    return fs::readAll(path, now, bytes.size()) && now == bytes;
}

// After a swap that did not end with the update in place: puts the old program back from its
// backup, or from the copy read before the swap, and checks it. The reason for the failure
// message says the old version is kept only when the file in place is it again; otherwise it
// names the backup, made from that copy when the install's own backup failed too.
QString putBack(const QString& program, const QString& backup, const QByteArray& old, QFile::Permissions permissions)
{
    bool backupHoldsIt = holds(backup, old);
    if (!holds(program, old)) {
        if (backupHoldsIt)
            fs::copy(backup, program, true);
        else if (fs::writeAll(program, old))
            QFile::setPermissions(fs::host(program), permissions);
    }
    if (holds(program, old))
        return kNotInstalled;
    if (!backupHoldsIt)
        backupHoldsIt = fs::writeAll(backup, old) && holds(backup, old);
    if (backupHoldsIt)
        return "The update couldn't be put in place, and the version you had couldn't be put back. "
               "A copy of it is kept as \"" +
               drives::toShown(backup) + "\".";
    return "The update couldn't be put in place, and the version you had couldn't be put back or saved.";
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

QString publicKey() { return registry::getSetting("velloquin", "general", "updateKey", kMakerKey); }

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
                       "del " + quoted(g_fileName + ".sig"),
                       quoted(g_downloaderPath) + " " + quoted(downloadAddress()),
                       quoted(g_downloaderPath) + " " + quoted(downloadAddress() + ".sig")}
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
    const QString downloaded = folder + "\\temp\\" + g_fileName;
    const QString signature = downloaded + ".sig";

    clsUpdateThread download;
    if (!download.launch(downloadCommand(), 1000)) {
        failUpdate(kNotDownloaded);
        return Outcome::Failed;
    }
    download.wait();
    QByteArray update;
    const QString refusal = readSoundDownload(downloaded, update) ? signatureRefusal(update, signature) : kNotDownloaded;
    if (!refusal.isEmpty()) {
        // What is not the maker's whole program is not kept in the program folder either.
        fs::remove(downloaded);
        fs::remove(signature);
        failUpdate(refusal);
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
    QByteArray old;
    const bool hadOld = bool(fs::readAll(program, old, fs::cap::kProgram));
    const QFile::Permissions permissions = QFile::permissions(fs::host(program));
    clsUpdateThread install;
    if (install.launch(installCommand(), 30))
        install.wait();

    // Installed means: the file in place holds exactly the bytes whose signature was checked.
    if (!holds(program, update)) {
        failUpdate(hadOld ? putBack(program, backup, old, permissions) : kNotPutInPlace);
        return Outcome::Failed;
    }
    fs::remove(signature);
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
    const QString downloader = allowedDownloader(g_downloaderPath);
    if (downloader.isEmpty()) {
        failUpdate("The downloader '" + drives::toShown(g_downloaderPath) +
                   "' is neither the one in Velloquin's plugins folder nor wget on the PATH.");
        return 1;
    }
    g_downloaderPath = downloader;
    if (modUpdateToolBox::publicKeyBytes(publicKey()).isEmpty()) {
        failUpdate(kBadKey);
        return 1;
    }
    if (runUpdate() != Outcome::Installed)
        return 1;
    // The main program's file, whatever file the command line named; a failure to start it is ignored.
    shell::startProgram(App::Path() + "\\velloquin.exe", {}, shell::Show::Minimised);
    return 0;
}

}
