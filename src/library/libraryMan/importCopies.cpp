// Copying a song's file into the import folder.
#include "library/libraryMan/libraryManState.h"
#include "core/clsThread.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "mainwindow/listman.h"
#include "platform/batchText.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/typedPath.h"
#include <QDir>
#include <QSet>

namespace libraryMan {

// ---- Import folder copies

namespace {
// Whether a copy named `name` (as it goes into the batch line) lands in `folder` itself: not
// empty, not "." or "..", nothing Windows would trim to those (only dots and blanks), and no
// separator that leads into another folder once the path is cleaned.
bool staysInFolder(const QString& folder, const QString& name)
{
    bool onlyDotsAndBlanks = true;
    for (const QChar c : name)
        onlyDotsAndBlanks = onlyDotsAndBlanks && (c == u'.' || c == u' ');
    if (onlyDotsAndBlanks)
        return false;
    const QString hostFolder = drives::toHost(folder);
    const QString hostTarget = drives::toHost(folder + "\\" + name);
    if (hostFolder.isEmpty() || hostTarget.isEmpty())
        return false;
    const QString inside = QDir::cleanPath(hostTarget);
    const QString parent = QDir::cleanPath(hostFolder);
    return inside.startsWith(parent == "/" ? parent : parent + "/") &&
           !inside.mid(parent == "/" ? 1 : parent.size() + 1).contains('/');
}

// Whether two paths name one and the same existing file.
bool sameFile(const QString& a, const QString& b)
{
    return !a.isEmpty() && !b.isEmpty() && fs::sameFile(a, b);
}

// The most numbered names tried for a copy before it is given up.
constexpr int kMaxCopyNumber = 999;

// The targets of the copies whose batch still runs (a copy waits in the event loop, where the
// user may start another): no second copy takes one of these names meanwhile.
QSet<QString> g_copyTargets;

QString copyTargetKey(const QString& path) { return QDir::cleanPath(fs::host(path)).toLower(); }

// Holds a target name for as long as its copy runs.
class CopyTargetClaim {
public:
    explicit CopyTargetClaim(const QString& path) : m_key(copyTargetKey(path)) { g_copyTargets.insert(m_key); }
    ~CopyTargetClaim() { g_copyTargets.remove(m_key); }
    CopyTargetClaim(const CopyTargetClaim&) = delete;
    CopyTargetClaim& operator=(const CopyTargetClaim&) = delete;

private:
    QString m_key;
};
}

bool importFolderUsable()
{
    bool usable = false;
    typedPath::mapFolder(getHDDCopyPath(true), &usable);
    return usable;
}

void copySongToHDD(song& s, bool update)
{
    const QString source = s.fullFilenameWithPath(false);
    if (!toolBox::fileReadable(source))
        return;
    // The folder may have been typed into the settings file by hand: in the host form
    // ("/home/me/Imported") it is copied into in its drive form, which the library entry then
    // names; text that is no full path ("tunes") is refused by name, and nothing is copied.
    bool usable = false;
    QString folder = typedPath::mapFolder(getHDDCopyPath(true), &usable);
    if (!usable)
        return;
    if (folder.isEmpty()) {
        mainModule::debugLog("Cannot copy file to HDD, the path is not set in settings.", true);
        return;
    }
    fs::makeDir(folder);
    if (!folder.endsWith('\\'))
        folder += '\\';
    // The batch line holds the name without the characters that could change what it does, so
    // the copy is written, and looked for, under that name.
    QString name = batchText::clean(toolBox::stripLeadingNumber(s.longFilename()));
    // A name such as "1 .." would put the copy beside the import folder, or over it.
    if (!staysInFolder(folder.left(folder.size() - 1), name)) {
        mainModule::debugLog("Copying " + drives::toShown(source) + " to " + drives::toShown(folder + name), false);
        mainModule::debugLog(" -> Error: 52 Bad file name or number", true);
        return;
    }
    // Only this song's own file is copied over: the source itself, or the copy its library
    // entry already points at. Any other file of that name keeps it, and the copy is numbered
    // as the players' copies are.
    const int entry = update ? getSongNumByID(s.IDnum()) : 0;
    const QString entryFile = entry >= 1 && entry <= getSongCount() ? list().at(entry).fullFilenameWithPath(true) : QString();
    const auto mayWrite = [&](const QString& path) {
        if (g_copyTargets.contains(copyTargetKey(path)))
            return false;
        return !fs::exists(path) || sameFile(path, source) || sameFile(path, entryFile);
    };
    if (!mayWrite(folder + name)) {
        const QString plain = name;
        int n = 2;
        while (n <= kMaxCopyNumber && !mayWrite(folder + toolBox::numberedFilename(plain, n)))
            ++n;
        if (n > kMaxCopyNumber) {
            mainModule::debugLog("Copying " + drives::toShown(source) + " to " + drives::toShown(folder + plain),
                                 false);
            mainModule::debugLog(" -> Error: 58 File already exists", true);
            return;
        }
        name = toolBox::numberedFilename(plain, n);
    }
    const QString target = folder + name;
    // The paths go into the line in a form that names the very files they name here.
    const QString command = "copy /Y \"" + batchText::path(source) + "\" \"" + batchText::path(target) + "\"";
    mainModule::debugLog("Copying " + drives::toShown(source) + " to " + drives::toShown(target), false);
    const CopyTargetClaim claim(target);
    clsThread thread;
    if (!thread.launch(command, 120)) {
        mainModule::debugLog(" -> Error: could not start the copy", true);
        return;
    }
    thread.wait();
    const qint64 length = fs::length(source);
    if (!toolBox::fileExists(target)) {
        mainModule::debugLog(" -> Error: Destination file doesn't exist.", true);
    } else if (!toolBox::verifyFileSize(target, static_cast<double>(length))) {
        mainModule::debugLog(" -> Error: Destination file exists but size doesn't match source file.", true);
    } else {
        mainModule::debugLog(" -> done", false);
        if (update) {
            const int n = getSongNumByID(s.IDnum());
            if (n < 1 || n > getSongCount()) {
                mainModule::debugLog(" -> Error while updating song, couldn't find a song matching the ID number", true);
                return;
            }
            song& lib = list().at(n);
            lib.folder(folder);
            lib.shortFilename(QString());
            lib.longFilename(name);
            lib.offline(false);
        }
    }
    listman::refreshList();
}

}
