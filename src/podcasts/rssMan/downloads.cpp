// Downloads of the RSS list's items: one at a time, sent on to another list once downloaded, and the downloads noted in the podcast temporary folder, deleted at the exit when unchanged.
#include "podcasts/rssMan/rssManState.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "platform/appPath.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/textfile.h"
#include "podcasts/clsRssFile.h"
#include "song/song.h"
#include <memory>
#include <vector>

namespace rssMan {

// ---- An item's download, sent on to another list

void sendFilesToAnotherMode(int targetMode, double n)
{
    if (!list().require(n, "rssMan.sendFilesToAnotherMode", "fileNum (%1) is invalid."))
        return;
    // Each download lets the window work meanwhile: an item that left the list is passed over,
    // and the exit ends the sending.
    for (const std::shared_ptr<clsRssFile>& it : list().chosenWith(static_cast<int>(n)))
        if (list().ptr(it->Num()) == it && !exiting())
            sendFileToMode(targetMode, it->Num());
}

void sendFileToMode(int targetMode, double n)
{
    if (!list().inRange(n))
        return;
    const std::shared_ptr<clsRssFile> it = list().ptr(static_cast<int>(n));
    if (!beginDownload(n, targetMode == 1 || targetMode == 2)) {
        if (!exiting())
            mainModule::debugLog("Failed to download RSS file", true);
        return;
    }
    // The song points at the file this item's download made.
    const QString file = it->downloadFile();
    song s;
    s.init(0, it->fileSize(), QString(), file.mid(file.lastIndexOf(u'\\') + 1), it->downloadedTo(), false, QString(),
           QString());
    s.artist(it->author());
    s.title(it->title());
    s.fileSize(it->fileSize());
    // The library takes the download where it is; the RSS list itself (4) only downloads.
    if (targetMode == 0)
        libraryMan::addSongObject(s, QString());
    else
        songList<song>::handTo(s, targetMode, 4);
}

bool beginDownload(double n, bool useTempFolder)
{
    if (!list().require(n, "rssMan.beginDownload", "fileNum (%1) is invalid."))
        return false;
    const std::shared_ptr<clsRssFile> it = list().ptr(static_cast<int>(n));
    if (exiting())
        return false;
    // One episode downloads at a time: its window shows it and can stop it.
    if (clsRssFile::downloading()) {
        mainModule::setStatus("An episode is downloading already: wait for it, or stop it", false);
        return false;
    }
    mainModule::setStatus("Launching downloader plugin...", false);
    const bool ok = it->download(useTempFolder);
    if (exiting())
        return false; // the exit ended the download: nothing more is said
    // The file is named as it is saved ("My Show #1.mp3", not the address's "My%20Show%20%231.mp3");
    // one saved under another name (the name was taken) is named by both. A failure says why.
    const QString problem = ok || it->downloadProblem().isEmpty() ? QString() : ": " + it->downloadProblem();
    const QString name = clsRssFile::localFileName(it->FileName());
    const QString file = it->downloadFile().mid(it->downloadFile().lastIndexOf(u'\\') + 1);
    const QString as = ok && file != name ? " as " + clsRssFile::shown(drives::toShown(file)) : QString();
    mainModule::setStatus(clsRssFile::shown(name.isEmpty() ? it->FileName() : drives::toShown(name)) +
                              (ok ? " downloaded" + as + "." : " download failed" + problem + "."),
                          false);
    return ok;
}

// ---- Podcast downloads in the temporary folder

namespace {
QString tempDownloadsFile()
{
    return App::Path() + "\\podcastTemp.txt";
}

// One line a download: size, modification time (ms) and the path, joined by "|".
struct TempDownload {
    qint64 size = -1;
    qint64 modified = -1;
    QString path;
};

std::vector<TempDownload> readTempDownloads()
{
    std::vector<TempDownload> out;
    QStringList lines;
    if (!fs::fileExists(tempDownloadsFile()))
        return out;
    const fs::ReadResult read = textfile::readLines(tempDownloadsFile(), lines, fs::cap::kMedium);
    if (!read) {
        if (read.tooLarge())
            mainModule::logError("rssMan.readTempDownloads", read.refusal(tempDownloadsFile()));
        return out;
    }
    for (const QString& line : lines) {
        const QStringList parts = line.split('|');
        if (parts.size() < 3)
            continue;
        TempDownload d;
        bool sizeOk = false, timeOk = false;
        d.size = parts[0].toLongLong(&sizeOk);
        d.modified = parts[1].toLongLong(&timeOk);
        d.path = line.section('|', 2);
        if (sizeOk && timeOk && !d.path.isEmpty())
            out.push_back(d);
    }
    return out;
}

bool writeTempDownloads(const std::vector<TempDownload>& downloads)
{
    if (fs::refusedUnread(tempDownloadsFile()))
        return false; // a note that could not be read is kept as it is
    if (downloads.empty())
        return !fs::exists(tempDownloadsFile()) || fs::remove(tempDownloadsFile());
    QStringList lines;
    for (const TempDownload& d : downloads)
        lines << QString::number(d.size) + "|" + QString::number(d.modified) + "|" + d.path;
    return textfile::writeLines(tempDownloadsFile(), lines);
}
}

void recordTempDownload(const QString& path, bool newFile)
{
    TempDownload d{fs::length(path), fs::modifiedTime(path), path};
    if (d.size < 0 || d.modified < 0)
        return;
    std::vector<TempDownload> downloads = readTempDownloads();
    const auto noted = [&](const TempDownload& e) { return e.path.compare(path, Qt::CaseInsensitive) == 0; };
    if (!newFile && std::none_of(downloads.begin(), downloads.end(), noted))
        return;
    std::erase_if(downloads, noted);
    downloads.push_back(d);
    if (!writeTempDownloads(downloads))
        mainModule::logError("rssMan.recordTempDownload", "could not write " + drives::toShown(tempDownloadsFile()));
}

QStringList deleteTempDownloads()
{
    QStringList deleted;
    std::vector<TempDownload> kept;
    for (const TempDownload& d : readTempDownloads()) {
        // A file that changed since the download is no longer the program's to delete.
        if (fs::length(d.path) != d.size || fs::modifiedTime(d.path) != d.modified)
            continue;
        if (toolBox::killAndConfirm(d.path))
            deleted << d.path;
        else
            kept.push_back(d); // held open: tried again at the next exit
    }
    if (!writeTempDownloads(kept))
        mainModule::logError("rssMan.deleteTempDownloads", "could not write " + drives::toShown(tempDownloadsFile()));
    return deleted;
}

}
