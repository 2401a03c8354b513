#include "playlist/cdTrack.h"
#include "core/clsThread.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "mixdisc/mixDiscMan.h"
#include "moods/genreManager.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include <QRadioButton>

namespace {
quint32 le32(const QByteArray& b, int at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}
}

void cdTrack::init(int trackNumber, const QString& strDrive)
{
    m_trackNum = trackNumber;
    m_driveLetter = strDrive.left(1);
}

QString cdTrack::trackFile() const
{
    return "track" + rt::format(m_trackNum, "00") + ".cda";
}

QString cdTrack::artist() const
{
    return m_artist.isEmpty() ? QString("Unknown") : m_artist;
}

QString cdTrack::album() const
{
    return m_album.isEmpty() ? QString("Unknown") : m_album;
}

QString cdTrack::title() const
{
    return m_title.isEmpty() ? "Track" + rt::format(m_trackNum, "00") : m_title;
}

void cdTrack::genre(const QString& strGenre)
{
    m_genre = strGenre;
    matchGenre();
}

void cdTrack::matchGenre()
{
    const int count = genreManager::genreCount();
    for (int n = 1; n <= count; ++n) {
        const QString name = genreManager::getGenreName(n);
        if (toolBox::fuzzyEquals(m_genre, name)) {
            m_genre = name;
            return;
        }
    }
}

bool cdTrack::loadDataFromCDA()
{
    const QString path = m_driveLetter + ":\\" + trackFile();
    QByteArray bytes;
    if (m_driveLetter.isEmpty() || !fs::fileExists(path))
        return false;
    const fs::ReadResult read = fs::readAll(path, bytes, fs::cap::kTrackFile);
    if (read.tooLarge())
        mainModule::logError("cdTrack.loadDataFromCDA", read.refusal(path));
    return read && loadData(bytes);
}

bool cdTrack::loadData(const QByteArray& bytes)
{
    m_cdaID = QString::fromLatin1(bytes.toHex().toUpper());
    // A file too short for the fields below is no track file.
    if (bytes.size() < 43)
        return false;
    m_length = quint8(bytes[42]) * 60 + quint8(bytes[41]);
    const quint32 start = le32(bytes, 28);
    m_offset = QString::number(qint32(start));
    m_startSector = qint32(start);
    m_lengthSectors = bytes.size() >= 36 ? qint64(le32(bytes, 32)) : 0;
    return true;
}

QString cdTrack::readableName(const QString& extension) const
{
    const QString nn = rt::format(m_trackNum, "00");
    QString name;
    if (frmSettings::get()->opnGuessMode[0]->isChecked())
        name = nn + "-" + title();
    else
        name = artist() + "-" + album() + "-" + nn + "-" + title();
    // A name broken over lines or by a tab reads as one line in a file name.
    name.replace(u'\n', u' ').replace(u'\t', u' ').replace(u'\r', u' ');
    // The names come from the CD database: nothing in them may reach another folder or change
    // what the move line of the batch file does, nor hide the file (".38 Special").
    return toolBox::visibleName(batchText::clean(toolBox::makeFilenameSafe(name))) + "." + extension;
}

bool cdTrack::moveTo(const QString& from, const QString& folder, const QString& name, const QString& procedure)
{
    const QString to = folder + name;
    const QString q = "\"";
    const QString command = "move " + q + batchText::clean(from) + q + " " + q + batchText::clean(to) + q;
    clsThread thread;
    if (thread.launch(command, 60))
        thread.wait();
    if (fs::fileExists(to) && !fs::fileExists(from))
        return true;
    mainModule::logError("CDTrack." + procedure,
                         "could not move " + drives::toShown(from) + " to " + drives::toShown(to));
    mainModule::setStatus("Could not rename " + drives::toShown(from) + " to " + drives::toShown(name), true);
    return false;
}

QString cdTrack::newMP3Filename()
{
    const QString readable = readableName("mp3");
    const QString folder = libraryMan::getHDDCopyPath(true);
    // A readable name taken in the folder (the disc ripped before, a track of that title from
    // another disc) gives the next free one, "03-Blue (2).mp3". Where the file cannot take one,
    // it keeps the name the encoder gave it.
    QString name = readable;
    for (int n = 2; toolBox::fileExists(folder + "\\" + name); ++n) {
        if (n > kMaxNumberedName)
            return m_cdaID + ".mp3";
        name = toolBox::numberedFilename(readable, n);
    }
    if (!moveTo(m_mp3File, folder + "\\", name, "newMP3Filename"))
        return m_cdaID + ".mp3";
    m_mp3File = folder + "\\" + name;
    return name;
}

QString cdTrack::newWAVFilename()
{
    const QString name = readableName("wav");
    const QString folder = mixDiscMan::outputFolder();
    // A file of that name in the folder moved to is never overwritten.
    if (toolBox::fileExists(App::Path() + "\\ripTemp\\" + name) || toolBox::fileExists(folder + name) ||
        !moveTo(m_wavFile, folder, name, "newWAVFilename"))
        return m_cdaID + ".wav";
    m_wavFile = folder + name;
    return name;
}

double cdTrack::fileSize(const QString& path, const QString& procedure) const
{
    const qint64 n = path.isEmpty() ? -1 : fs::length(path);
    if (n < 0 || !fs::fileExists(path)) {
        mainModule::debugLog("Error in CDTrack." + procedure + "() : 53 File not found", true);
        return 0;
    }
    return double(n);
}

double cdTrack::getMP3FileSize() const
{
    return fileSize(m_mp3File, "getMP3FileSize");
}

double cdTrack::getWAVFileSize() const
{
    return fileSize(m_wavFile, "getWAVFileSize");
}

double cdTrack::estimatedSize(bool bMP3) const
{
    if (m_cdaID.size() < 88) {
        mainModule::debugLog("Error in CDTrack().estimatedSize() : myCDAID doesn't contain enough characters to parse "
                             "the size out of it, are you sure I'm a cd audio track?",
                             true);
        return 0;
    }
    const double minutes = m_cdaID.mid(84, 2).toInt(nullptr, 16);
    const double seconds = m_cdaID.mid(82, 2).toInt(nullptr, 16);
    const double t = (minutes * 60 + seconds) / 60;
    return bMP3 ? rt::intPart(t) : rt::intPart(t * 10);
}
