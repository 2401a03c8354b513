#include "song/song.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "platform/textfile.h"

// ---- Members and properties

void textOut::writeLine(const QString& line)
{
    m_bytes += line.toUtf8();
    m_bytes += "\r\n";
}

void textOut::write(const QString& text)
{
    m_bytes += text.toUtf8();
}

textIn::textIn(QByteArray bytes) : m_bytes(std::move(bytes))
{
    if (m_bytes.startsWith("\xEF\xBB\xBF"))
        m_pos = 3;
    m_ansi = !QByteArrayView(m_bytes).sliced(m_pos).isValidUtf8();
}

QString textIn::readLine()
{
    const qsizetype n = m_bytes.size();
    if (m_pos >= n)
        return QString();
    const char* d = m_bytes.constData();
    qsizetype end = m_pos;
    while (end < n && d[end] != '\r' && d[end] != '\n')
        ++end;
    const QByteArrayView line(d + m_pos, end - m_pos);
    m_pos = end;
    if (m_pos < n) {
        if (d[m_pos] == '\r' && m_pos + 1 < n && d[m_pos + 1] == '\n')
            ++m_pos;
        ++m_pos;
    }
    return m_ansi ? textfile::fromAnsi(line.toByteArray()) : QString::fromUtf8(line);
}

void song::setID(const QString& id)
{
    if (id == m_IDnum)
        return;
    m_IDnum = id;
    libraryMan::songIDChanged(this);
}

QString song::duration()
{
    if (m_duration.isEmpty())
        setDuration(false);
    return m_duration;
}

int song::getMinutes()
{
    const QString d = duration();
    const int p = d.indexOf(':');
    if (p < 0) {
        mainModule::logError("song(" + rt::str(m_num) + ").getMinutes", "myDuration doesn't contain a ':'");
        return 0;
    }
    return static_cast<int>(rt::intPart(rt::val(d.left(p))));
}

int song::trackNum() const
{
    // Working out the track number of a CD track song belongs to the CD track routines.
    return m_trackNum;
}

QString song::remix(double remixNum) const
{
    const double n = rt::roundHalfEven(remixNum);
    if (n < 1 || n > m_remixCount)
        return QString();
    return m_remixIDs[static_cast<size_t>(n) - 1];
}

void song::verifyRemixes()
{
    std::vector<QString> kept;
    for (int i = 0; i < m_remixCount; ++i)
        if (libraryMan::songIDExists(m_remixIDs[i]))
            kept.push_back(m_remixIDs[i]);
    m_remixIDs = std::move(kept);
    m_remixCount = static_cast<int>(m_remixIDs.size());
}

void song::killFile()
{
    fs::remove(fullFilenameWithPath(false));
}

bool song::doesMyFileExist()
{
    return toolBox::fileExists(fullFilenameWithPath(false));
}

void song::setNum(int dNum, bool setOnly)
{
    m_num = dNum;
    if (setOnly || m_listNum == 0)
        return;
    // The copy name on a player or the mix disc is worked out by the player and mix disc lists.
}

void song::guessOffline()
{
    // Done by the player and mix disc lists, which know what has been copied.
}

void song::setChecked(const QString& forceCheck)
{
    const QChar c = forceCheck.isEmpty() ? QChar() : forceCheck[0].toLower();
    if (c == 'f')
        m_checked = false;
    else if (c == 't')
        m_checked = true;
    else
        m_checked = !m_checked;
}

void song::folder(const QString& newFolder)
{
    m_folder = newFolder.endsWith('\\') ? newFolder.left(newFolder.size() - 1) : newFolder;
}

void song::copyFilename(const QString& newFilename)
{
    // Made safe for the player's file system by the player lists' copy-name rules.
    m_copyFilename = newFilename;
}

double song::fileSize() const
{
    // The estimate for CD tracks not yet encoded comes with the CD track routines.
    return m_fileSize;
}

QString song::getFileType() const
{
    const QString name = shortFilename();
    const int p = name.lastIndexOf('.');
    return p < 0 ? name : name.mid(p + 1);
}

QString song::fullFilenameWithPath(bool bLongFilename) const
{
    QString path = m_folder;
    if (!path.endsWith('\\'))
        path += '\\';
    return path + (bLongFilename ? longFilename() : shortFilename());
}

void song::rating(int newRating)
{
    if (newRating > 50 || newRating < -59)
        return;
    if (newRating > 0)
        m_rating = (newRating + 9) / 10 * 10;
    else
        m_rating = -((-newRating) / 10 * 10);
}

void song::volumeLabel(const QString& newVolumeLabel)
{
    QString v = newVolumeLabel;
    v.remove('|');
    m_volumeLabel = v;
}

QString song::resolveGenre(const QString& text)
{
    if (!text.startsWith('('))
        return text;
    const int p = text.indexOf(')');
    if (p < 0)
        return text;
    const double n = rt::val(text.mid(1, p - 1));
    const QString rest = text.mid(p + 1);
    if (!rest.isEmpty())
        return rest;
    if (n < 0 || n > 114)
        return "Unknown";
    return genreName(static_cast<int>(rt::intPart(n)));
}

void song::init(int dNum, double dSize, const QString& strShortFilename, const QString& strLongFilename,
                const QString& strPath, bool bOffline, const QString& strVolumeLabel, const QString& cdaID)
{
    m_num = dNum;
    if (dSize > 0)
        m_fileSize = dSize;
    if (!strShortFilename.isEmpty())
        m_shortFilename = strShortFilename;
    if (!strLongFilename.isEmpty())
        m_longFilename = strLongFilename;
    if (m_copyFilename.isEmpty())
        copyFilename(strLongFilename);
    if (!strPath.isEmpty())
        folder(strPath);
    m_offline = bOffline;
    m_volumeLabel = strVolumeLabel;
    // A CD id names only a CD track; any other song gets a new ID number.
    if (!cdaID.isEmpty() && getFileType().toLower() == "cda")
        setID(cdaID);
    else
        setID(toolBox::makeRandomID());
}

void song::cloneSelf(song& s, int simplicityLevel)
{
    const bool whole = simplicityLevel != 1 && simplicityLevel != 2;
    m_CDAfile = s.m_CDAfile;
    m_wavFile = s.m_wavFile;
    m_mp3File = s.m_mp3File;
    m_CDABytes = s.m_CDABytes;
    m_trackNum = s.trackNum();
    if (whole) {
        m_num = s.getNum();
        m_shortFilename = s.shortFilename();
        m_longFilename = s.longFilename();
        m_copyFilename = s.copyFilename();
        m_copyPath = s.copyPath();
        folder(s.folder());
        m_fileSize = s.getTrueFileSize();
        m_id3 = s.id3Tag();
        m_checked = s.checked();
        m_offline = s.offline();
        m_listNum = s.listNum();
        m_deleteFile = s.deleteFile();
    }
    setID(s.IDnum());
    m_rating = s.rating();
    m_neverChoose = s.neverChoose();
    m_neighborBefore = s.neighborBefore();
    m_neighborAfter = s.neighborAfter();
    m_title = s.m_title;
    m_artist = s.m_artist;
    m_album = s.m_album;
    m_mood = s.m_mood;
    m_volumeLabel = s.m_volumeLabel;
    m_genre = s.genre();
    m_duration = s.duration();
    if (simplicityLevel != 1)
        m_outputDevice = s.outputDevice();
    const int count = s.remixes();
    m_remixIDs.clear();
    m_remixIDs.reserve(count);
    for (int i = 1; i <= count; ++i)
        m_remixIDs.push_back(s.remix(i));
    m_remixCount = count;
}

// ---- Library record and rows

namespace {

// A value written into a line of a file: a line break in it would start a line of its own.
QString oneLine(const QString& value)
{
    if (!value.contains('\r') && !value.contains('\n'))
        return value;
    QString v = value;
    v.replace('\r', ' ');
    v.replace('\n', ' ');
    return v;
}

QString htmlText(const QString& value)
{
    QString v = oneLine(value);
    v.replace('&', "&amp;");
    v.replace('<', "&lt;");
    v.replace('>', "&gt;");
    v.replace('"', "&quot;");
    return v;
}

QString flagText(bool b) { return b ? "true" : "false"; }

}

void song::saveSelf(textOut& f)
{
    auto key = [&f](const char* name, const QString& value) {
        f.write(" ");
        f.write(QLatin1String(name));
        f.write(":");
        f.writeLine(oneLine(value));
    };
    f.writeLine("<song>");
    key("IDnum", m_IDnum);
    key("shortFilename", m_shortFilename);
    key("longFilename", m_longFilename);
    key("path", m_folder);
    key("size", rt::str(m_fileSize));
    key("title", m_title);
    key("artist", m_artist);
    key("album", m_album);
    key("genre", m_genre);
    key("mood", m_mood);
    key("duration", duration());
    key("rating", rt::str(m_rating));
    key("neverChoose", flagText(m_neverChoose));
    key("neighborBefore", flagText(m_neighborBefore));
    key("neighborAfter", flagText(m_neighborAfter));
    key("offline", flagText(m_offline));
    key("CDAfile", m_CDAfile);
    key("trackNum", rt::str(trackNum()));
    key("wavFile", m_wavFile);
    key("mp3File", m_mp3File);
    key("CDAbytes", m_CDABytes);
    key("volumeLabel", m_volumeLabel);
    key("list", rt::str(m_listNum));
    key("ID3_TrackNum", m_id3.TrackNum);
    key("ID3_EncodedBy", m_id3.EncodedBy);
    key("ID3_URL", m_id3.URL);
    key("ID3_Copywrite", m_id3.Copywrite);
    key("ID3_OriginalArtist", m_id3.OriginalArtist);
    key("ID3_Composer", m_id3.Composer);
    key("ID3_Title", m_id3.Title);
    key("ID3_Artist", m_id3.Artist);
    key("ID3_Album", m_id3.Album);
    key("ID3_Year", m_id3.Year);
    key("ID3_Comment", m_id3.Comment);
    key("ID3_Genre", m_id3.Genre);
    key("ID3_tagVersion", rt::str(m_id3.tagVersion));
    for (int i = 0; i < m_remixCount; ++i)
        key("remix", m_remixIDs[i]);
    f.writeLine("</song>");
}

bool song::loadSelf(textIn& f)
{
    // A whole number for a 16-bit field; false when it does not fit.
    auto int16 = [](const QString& value, int& out) {
        bool overflow = false;
        const int v = rt::cInt(rt::val(value), &overflow);
        if (overflow)
            return false;
        out = v;
        return true;
    };
    while (!f.atEnd()) {
        const QString line = f.readLine();
        if (line.trimmed().startsWith(QLatin1String("</song>")))
            break;
        const int p = line.indexOf(':');
        if (p <= 0)
            continue;
        const QString key = line.left(p).toLower().trimmed();
        const QString value = line.mid(p + 1);
        if (key == "idnum") setID(value);
        else if (key == "shortfilename") m_shortFilename = value;
        else if (key == "longfilename") m_longFilename = value;
        else if (key == "path") folder(value);
        else if (key == "size") m_fileSize = rt::val(value);
        else if (key == "title") m_title = value;
        else if (key == "artist") m_artist = value;
        else if (key == "album") m_album = value;
        else if (key == "genre") genre(value);
        else if (key == "mood") mood(value);
        else if (key == "duration") m_duration = value;
        else if (key == "rating") { if (!int16(value, m_rating)) return false; }
        else if (key == "neverchoose") m_neverChoose = value == "true";
        else if (key == "neighborbefore") m_neighborBefore = value == "true";
        else if (key == "neighborafter") m_neighborAfter = value == "true";
        else if (key == "offline") m_offline = value == "true";
        else if (key == "volumelabel") m_volumeLabel = value;
        else if (key == "list") {
            const double v = rt::val(value);
            if (v >= 0 && v <= 3)
                m_listNum = rt::cInt(v);
        }
        else if (key == "cdafile") m_CDAfile = value;
        else if (key == "tracknum") { if (!int16(value, m_trackNum)) return false; }
        else if (key == "wavfile") m_wavFile = value;
        else if (key == "mp3file") m_mp3File = value;
        else if (key == "cdabytes") m_CDABytes = value;
        else if (key == "id3_tracknum") m_id3.TrackNum = value;
        else if (key == "id3_encodedby") m_id3.EncodedBy = value;
        else if (key == "id3_url") m_id3.URL = value;
        else if (key == "id3_copywrite") m_id3.Copywrite = value;
        else if (key == "id3_originalartist") m_id3.OriginalArtist = value;
        else if (key == "id3_composer") m_id3.Composer = value;
        else if (key == "id3_title") m_id3.Title = value;
        else if (key == "id3_artist") m_id3.Artist = value;
        else if (key == "id3_album") m_id3.Album = value;
        else if (key == "id3_year") m_id3.Year = value;
        else if (key == "id3_comment") m_id3.Comment = value;
        else if (key == "id3_genre") m_id3.Genre = value;
        else if (key == "id3_tagversion") { if (!int16(value, m_id3.tagVersion)) return false; }
        else if (key == "remix") {
            m_remixIDs.resize(static_cast<size_t>(m_remixCount));
            m_remixIDs.push_back(value);
            ++m_remixCount;
        }
    }
    return true;
}

QString song::gridRowText()
{
    QString online;
    if ((m_listNum == 1 || m_listNum == 2) && m_outputDevice < 1)
        online = "Won't Fit";
    else
        online = m_offline ? "No" : "Yes";
    QString name, path;
    if (m_listNum == 1 || m_listNum == 2) {
        name = copyFilename();
        path = m_copyPath;
    } else if (m_listNum == 0 || m_listNum == 3) {
        name = longFilename();
        path = m_folder;
    }
    const QStringList cells{rt::str(m_num), m_artist, m_album, m_title, m_genre, duration(), online, name, path};
    return cells.join('\t');
}

void song::addToGrid(int Index)
{
    m_gridRow = Index;
    // The song grid, its checkboxes and the playing-row highlight come with the main window's grid.
    gridRowText();
}

void song::saveToM3U(textOut& f)
{
    f.writeLine("#EXTINF:," + oneLine(m_title));
    f.writeLine("#VQ_IDNUM:" + oneLine(m_IDnum));
    f.writeLine("#VQ_ARTIST:" + oneLine(m_artist));
    f.writeLine("#VQ_ALBUM:" + oneLine(m_album));
    f.writeLine("#VQ_TITLE:" + oneLine(m_title));
    f.writeLine("#VQ_GENRE:" + oneLine(m_genre));
    f.writeLine("#VQ_RATING:" + rt::str(m_rating));
    f.writeLine("#VQ_VOLUME:" + oneLine(m_volumeLabel));
    f.writeLine(QString("#VQ_BOOKMARK:") + (m_bookmarked ? "True" : "False"));
    f.writeLine(oneLine(m_folder + "\\" + longFilename()));
}

void song::addToWMPPlaylist(textOut& f)
{
    const QString path = findPlayableFile();
    if (!path.isEmpty())
        f.writeLine(oneLine(path));
}

void song::addToHTMLFile(textOut& f, const QStringList& strFields)
{
    f.writeLine("<tr>\r\n <td align=center>" + rt::str(m_num) + "</td>\r\n");
    for (const QString& field : strFields) {
        if (field.isEmpty() || field == " ")
            break;
        const QString name = field.toLower();
        QString value;
        bool center = false;
        if (name == "artist") value = m_artist;
        else if (name == "album") value = m_album;
        else if (name == "title") value = m_title;
        else if (name == "genre") value = genre();
        else if (name == "length") value = duration();
        else if (name == "filename") value = longFilename();
        else if (name == "shortfile") value = shortFilename();
        else if (name == "folder") value = m_folder;
        else if (name == "filesize") value = rt::str(m_fileSize);
        else if (name == "rating") {
            center = true;
            if (m_rating != 0)
                value = rt::str(m_rating);
        } else if (name == "links?") {
            center = true;
            if (m_neighborBefore && m_neighborAfter) value = "Before & After";
            else if (m_neighborBefore) value = "Before";
            else if (m_neighborAfter) value = "After";
        } else if (name == "remixes") {
            center = true;
            if (m_remixCount > 0)
                value = rt::str(m_remixCount);
        } else if (name == "offline") {
            center = true;
            if (m_offline) value = "Offline";
        } else if (name == "online") {
            center = true;
            if (!m_offline) value = "Online";
        } else if (name == "id num") value = m_IDnum;
        else if (name == "volume") value = m_volumeLabel;
        const QString cell = value.isEmpty() ? QString("&nbsp") : htmlText(value);
        f.writeLine(QString(" <td align=\"") + (center ? "center" : "left") + "\">" + cell + "</td>\r\n");
    }
    f.writeLine("</tr>\r\n");
}

// ---- Search terms

// ---- Tags, guesses, playing and durations

// stub
void song::analyizeID3()
{
}

// stub
int song::getID3TagVersion() const
{
    return m_id3.tagVersion;
}

// stub: leaves the duration as it is until durations can be measured
void song::setDuration(bool /*useMCImethod*/)
{
}

// stub
QString song::findPlayableFile()
{
    const QString path = fullFilenameWithPath(false);
    return toolBox::fileExists(path) ? path : QString();
}

// stub
void song::guessArtistName()
{
}

// stub
void song::guessAlbumName()
{
}

// stub
void song::guessSongTitle()
{
}

// stub: the ID3v1 genre table
QString song::genreName(int index)
{
    static const char* const names[115] = {
        "Blues", "ClassicRock", "Country", "Dance", "Disco", "Funk", "Grunge", "HipHop", "Jazz", "Metal",
        "NewAge", "Oldies", "Other", "Pop", "RythmAndBlues", "Rap", "Reggae", "Rock", "Techno", "Industrial",
        "Alternative", "Ska", "DeathMetal", "Pranks", "Soundtrack", "EuroTechno", "Ambient", "TripHop", "Vocal",
        "JazzAndFunk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "SoundClip",
        "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "InstrumentalPop",
        "InstrumentalRock", "Ethnic", "Gothic", "Darkwave", "TechnoIndustrial", "Electronic", "PopFolk",
        "Eurodance", "Dream", "SouthernRock", "Comedy", "Cult", "Gangsta", "Top40", "ChristianRap", "PopFunk",
        "Jungle", "NativeAmerican", "Cabaret", "NewWave", "Psychadelic", "Rave", "Showtunes", "Trailer", "LoFi",
        "Tribal", "AcidPunk", "AcidJazz", "Polka", "Retro", "Musical", "RockAndRoll", "HardRock", "Folk",
        "FolkRock", "NationalFolk", "Swing", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde",
        "GothicRock", "ProgressiveRock", "PsychedelicRock", "SymphonicRock", "SlowRock", "BigBand", "Chorus",
        "EasyListening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "ChamberMusic", "Sonata",
        "Symphony", "BootyBass", "Primus", "PornGroove", "Satire", "SlowJam", "Club", "Tango", "Samba",
        "Folklore"};
    if (index < 0 || index > 114)
        return "Unknown";
    return QString::fromLatin1(names[index]);
}
