#include "mainwindow/recoveryMan.h"
#include "core/mainModule.h"
#include "library/libraryMan.h"
#include "platform/Application.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/textfile.h"
#include "playlist/playlistMan.h"
#include "podcasts/rssMan.h"
#include <QFileInfo>
#include <QRegularExpression>
#include <array>
#include <functional>
#include <map>

namespace recoveryMan {
namespace {

constexpr const char* kSection = "recovery";

// One kind of list that has a file of its own.
struct Kind {
    QString key;  // in the recovery file's name
    QString ext;
    QString what; // as the user reads it
    std::function<bool()> unsaved;
    std::function<QString()> file; // the list's own file ("" when it has none)
    std::function<bool(const QString& path)> write;
    std::function<bool(const QString& path, const QString& original)> open;
};

// The feeds list counts as unsaved when its feeds are not those of its file: the list's mark is
// set by every fetch too, and the file holds only the feeds.
bool feedsUnsaved()
{
    if (!rssMan::isDirty())
        return false;
    const QStringList now = rssMan::feedsListLines();
    const QString file = rssMan::getFeedsListFile();
    if (file.isEmpty())
        return !now.isEmpty();
    QStringList onDisk;
    return !textfile::readLines(file, onDisk, fs::cap::kMedium) || onDisk != now;
}

const std::array<Kind, 3>& kinds()
{
    static const std::array<Kind, 3> k{{
        {"library", "vql", "library", libraryMan::isDirty, libraryMan::getLibraryFile,
         [](const QString& path) { return libraryMan::writeLibraryFile(path); }, libraryMan::openRecoveredLibrary},
        {"playlist", "m3u", "playlist", playlistMan::isDirty, playlistMan::getPlaylistFile, playlistMan::writeCopy,
         playlistMan::openRecovered},
        {"feeds", "rfl", "feeds list", feedsUnsaved, rssMan::getFeedsListFile,
         [](const QString& path) { return textfile::writeLines(path, rssMan::feedsListLines()); },
         rssMan::openRecoveredFeedsList},
    }};
    return k;
}

// The recovery file this run wrote for each kind (by its index), or the one it opened, by name.
std::map<size_t, QString> g_written;

QString pathOf(const QString& name)
{
    const QString in = folder();
    return in + (in.startsWith('/') ? "/" : "\\") + name;
}

void removeRecovered(const QString& name)
{
    fs::remove(pathOf(name));
    registry::deleteSetting("velloquin", kSection, name);
    for (auto it = g_written.begin(); it != g_written.end();)
        it = it->second.compare(name, Qt::CaseInsensitive) == 0 ? g_written.erase(it) : std::next(it);
}

// The recovery files in the folder, by kind and then name.
std::vector<std::pair<size_t, QString>> recoveredFiles()
{
    std::vector<std::pair<size_t, QString>> out;
    QStringList names = fs::listFiles(folder());
    names.sort(Qt::CaseInsensitive);
    for (size_t i = 0; i < kinds().size(); ++i) {
        const QRegularExpression re("^recovered-" + kinds()[i].key + "(-\\d+)?\\." + kinds()[i].ext + "$",
                                    QRegularExpression::CaseInsensitiveOption);
        for (const QString& name : names)
            if (re.match(name).hasMatch())
                out.emplace_back(i, name);
    }
    return out;
}

// Whether the first bytes of a recovery file are those of a whole file of its kind: text (no
// control character but tabs and line ends), a library beginning with its version line, a
// playlist with its header, a feeds list empty or holding a feed.
bool wholeOfItsKind(const Kind& k, QByteArray head)
{
    for (const char c : head)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n')
            return false;
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    head = head.toLower();
    if (k.key == "library")
        return head.startsWith("<ver>");
    if (k.key == "playlist")
        return head.startsWith("#extm3u");
    return head.trimmed().isEmpty() || head.contains("<feed>");
}

// A recovery file that cannot be opened goes out of the way of the next starts, kept: the name it
// takes ("" when it could not be moved).
QString setAside(const QString& name)
{
    QString aside = name + ".unreadable";
    for (int n = 2; fs::exists(pathOf(aside)); ++n)
        aside = name + ".unreadable-" + QString::number(n);
    if (!fs::move(pathOf(name), pathOf(aside), false))
        return QString();
    registry::deleteSetting("velloquin", kSection, name);
    return aside;
}

// A name no recovery file has yet.
QString freeName(const Kind& k)
{
    for (int n = 1;; ++n) {
        const QString name = "recovered-" + k.key + (n == 1 ? QString() : "-" + QString::number(n)) + "." + k.ext;
        if (!fs::exists(pathOf(name)))
            return name;
    }
}

}

QString folder()
{
    const QString host = QFileInfo(registry::filePath()).absolutePath();
    const QString windows = drives::toWindows(host);
    // A folder no drive letter holds is named by its host path, which the file layer takes as it
    // is: the files still go beside the settings file, not into the working folder.
    return windows.isEmpty() ? host : windows;
}

QStringList keepUnsavedLists()
{
    QStringList kept;
    for (size_t i = 0; i < kinds().size(); ++i) {
        const Kind& k = kinds()[i];
        const auto written = g_written.find(i);
        if (!k.unsaved()) {
            // Saved since this run kept it: what was kept is older than the file.
            if (written != g_written.end())
                removeRecovered(written->second);
            continue;
        }
        const QString name = written != g_written.end() ? written->second : freeName(k);
        if (!k.write(pathOf(name))) {
            mainModule::logError("recoveryMan.keepUnsavedLists", "75 Path/File access error: the unsaved " + k.what +
                                                                     " could not be written to [" +
                                                                     drives::toShown(pathOf(name)) + "]");
            continue;
        }
        g_written[i] = name;
        registry::saveSetting("velloquin", kSection, name, k.file());
        mainModule::debugLog("The unsaved " + k.what +
                             (k.file().isEmpty() ? QString() : " [" + drives::toShown(k.file()) + "]") +
                             " was kept in [" + drives::toShown(pathOf(name)) + "]");
        kept << k.what;
    }
    return kept;
}

void forgetKeptLists()
{
    while (!g_written.empty())
        removeRecovered(g_written.begin()->second);
}

void forgetSavedLists()
{
    QStringList saved;
    for (const auto& [i, name] : g_written)
        if (!kinds()[i].unsaved())
            saved << name;
    for (const QString& name : saved)
        removeRecovered(name);
}

bool hasRecoveredLists() { return !recoveredFiles().empty(); }

bool offerRecoveredLists()
{
    const std::vector<std::pair<size_t, QString>> files = recoveredFiles();
    if (files.empty())
        return false;
    std::map<QString, QString> originals;
    for (const auto& [name, original] : registry::getAllSettings("velloquin", kSection))
        originals[name.toLower()] = original;
    bool libraryOpened = false;
    QStringList said;
    for (const auto& [i, name] : files) {
        const Kind& k = kinds()[i];
        const auto found = originals.find(name.toLower());
        const QString original = found != originals.end() ? found->second : QString();
        // The paths as the user reads them.
        const QString shownOriginal = drives::toShown(original);
        const QString shownFile = drives::toShown(pathOf(name));
        const QString named =
            original.isEmpty() ? "an unsaved new " + k.what : "the " + k.what + " [" + shownOriginal + "]";
        QByteArray head;
        if (!fs::readHead(pathOf(name), 64 * 1024, head) || !wholeOfItsKind(k, head)) {
            const QString aside = setAside(name);
            const QString where = aside.isEmpty() ? QString() : drives::toShown(pathOf(aside));
            mainModule::logError(
                "recoveryMan.offerRecoveredLists",
                "the recovery file [" + shownFile + "] is not a whole " + k.what + " file" +
                    (aside.isEmpty() ? QString(" and could not be moved aside") : ", it was moved to [" + where + "]"));
            dialogs::msgBox("The recovery file [" + shownFile + "] is not a whole " + k.what +
                                " file, so it was not opened." +
                                (aside.isEmpty() ? QString() : "\r\nIt is kept, as [" + where + "]."),
                            dialogs::vbOKOnly | dialogs::vbExclamation, "Velloquin");
            said << "Did not open the recovery file [" + shownFile + "]: it is not a whole " + k.what + " file.";
            continue;
        }
        mainModule::debugLog("Recovered lists: asking whether to open " + named);
        const int answer = dialogs::msgBox(
            "Velloquin ended before " + named + " was saved, and kept it as it was.\r\n"
            "   YES = Open the recovered " + k.what + " (it is not saved until you save it)\r\n"
            "    NO = Discard the recovered " + k.what,
            dialogs::vbYesNo | dialogs::vbQuestion, "Velloquin");
        const QString which =
            original.isEmpty() ? "the recovered new " + k.what : "the recovered " + k.what + " [" + shownOriginal + "]";
        if (answer == dialogs::vbYes) {
            if (k.open(pathOf(name), original)) {
                // The file stays until the list is saved or an exit lets it go; a list kept
                // earlier in this run that this one replaced was let go of at the user's word.
                const auto before = g_written.find(i);
                if (before != g_written.end() && before->second.compare(name, Qt::CaseInsensitive) != 0)
                    removeRecovered(before->second);
                g_written[i] = name;
                libraryOpened = libraryOpened || i == 0;
                said << "Opened " + which + ", not saved yet.";
            } else if (Application::programEnded()) {
                said << "Kept " + which + " for the next start.";
            } else {
                said << "Could not open " + which + "; it is kept in [" + shownFile + "].";
            }
        } else if (answer == dialogs::vbNo) {
            removeRecovered(name);
            said << "Discarded " + which + ".";
        } else {
            said << "Kept " + which + " for the next start.";
        }
    }
    for (const QString& line : said)
        mainModule::debugLog("Recovered lists: " + line);
    mainModule::setStatus(said.join(" "), false);
    return libraryOpened;
}

}
