#include "song/song.h"
#include "core/appLinks.h"
#include "platform/FlexGrid.h"
#include "platform/drives.h"
#include "platform/shell.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "core/frmSettings.h"
#include "platform/binfile.h"
#include "platform/dialogs.h"
#include "song/id3.h"
#include "core/frmLog.h"
#include <cmath>
#include "platform/drives.h"
#include "platform/fs.h"
#include <charconv>
#include <cstring>
#include <utility>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "core/clsThread.h"
#include "platform/appPath.h"
#include "platform/events.h"
#include <QCheckBox>
#include <QFile>
#include <QMainWindow>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <array>
#include <string_view>
#include <type_traits>
#include <cmath>

// ---- Members and properties

void textOut::sendEvery(qsizetype block, std::function<void(const QByteArray&)> send)
{
    m_block = block;
    m_send = std::move(send);
    m_bytes.reserve(block + 64 * 1024);
}

void textOut::sendBlock()
{
    m_send(m_bytes);
    m_bytes.resize(0); // the room stays for the next block
}

void textOut::writeLine(QStringView line)
{
    write(line);
    endLine();
}

void textOut::write(QStringView text)
{
    // Plain ASCII, the common case, is copied as it is; anything else goes through the encoder.
    const qsizetype old = m_bytes.size();
    m_bytes.resize(old + text.size());
    char* out = m_bytes.data() + old;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            m_bytes.resize(old);
            m_bytes += text.toUtf8();
            return;
        }
        *out++ = static_cast<char>(c.unicode());
    }
}

textIn::textIn(QByteArray bytes) : m_bytes(std::move(bytes))
{
    if (m_bytes.startsWith("\xEF\xBB\xBF"))
        m_pos = 3;
    m_ansi = !QByteArrayView(m_bytes).sliced(m_pos).isValidUtf8();
}

namespace {
// The bytes a reader of a file reads at a time.
constexpr qsizetype kTextBlock = qsizetype(256) << 10;
// Bytes looked at for line ends and checked as UTF-8 by every textIn.
quint64 g_textBytesLookedAt = 0;
}

quint64 textIn::bytesLookedAt() { return g_textBytesLookedAt; }

textIn::textIn(fs::BlockReader& file) : m_file(&file)
{
    readBlock();
    // The mark is valid UTF-8: the lines after it are what they were with it.
    if (m_bytes.startsWith("\xEF\xBB\xBF"))
        m_pos = 3;
}

void textIn::noteValidity(qsizetype from)
{
    // The whole lines not looked at yet: the last line held may be cut inside a character. Only
    // the bytes from `from` on can end one.
    qsizetype whole = m_bytes.size();
    const qsizetype least = std::max(from, m_checked);
    if (m_file && whole > least) {
        const char* d = m_bytes.constData();
        const size_t n = static_cast<size_t>(whole - least);
        g_textBytesLookedAt += n;
        const char* lf = static_cast<const char*>(memrchr(d + least, '\n', n));
        const char* cr = static_cast<const char*>(memrchr(d + least, '\r', n));
        const char* end = !lf ? cr : !cr ? lf : std::max(lf, cr); // null when neither is there
        whole = end ? end - d + 1 : least;
    }
    if (whole <= m_checked)
        return;
    g_textBytesLookedAt += static_cast<quint64>(whole - m_checked);
    m_ansi = m_ansi || !QByteArrayView(m_bytes).sliced(m_checked, whole - m_checked).isValidUtf8();
    m_checked = whole;
}

bool textIn::readBlock()
{
    if (!m_file)
        return false;
    // The bytes not read yet go to the front of the other buffer and the next block after them.
    // The last line read stays where it was, in this one, until the next line is read.
    const bool lastLineValid =
        m_lineStart < 0 || QByteArrayView(m_bytes).sliced(m_lineStart, m_pos - m_lineStart).isValidUtf8();
    const qsizetype kept = m_bytes.size() - m_pos;
    // Room a long line left in the other buffer goes back: a block and the bytes kept fill it now.
    if (m_spare.capacity() > 2 * (kept + kTextBlock))
        m_spare = QByteArray();
    m_spare.resize(kept + kTextBlock);
    if (kept > 0)
        std::memcpy(m_spare.data(), m_bytes.constData() + m_pos, static_cast<size_t>(kept));
    const qsizetype got = m_file->read(m_spare.data() + kept, kTextBlock);
    m_spare.resize(kept + got);
    std::swap(m_bytes, m_spare);
    m_pos = 0;
    m_lineStart = -1;
    if (got <= 0)
        m_file = nullptr; // the end of the file
    m_ansi = !lastLineValid;
    m_checked = 0;
    noteValidity(0);
    return got > 0;
}

bool textIn::extendLine()
{
    // The line holds the front of the buffer: the next block goes after it. The room is made once
    // for the rest of the file (the line cannot be longer; pages it does not fill are never
    // touched), so the line is not copied as it grows; a file that grows meanwhile gets room
    // that doubles. Only the new bytes are looked at for the line's end.
    const qsizetype old = m_bytes.size();
    if (m_bytes.capacity() < old + kTextBlock) {
        const qint64 rest = m_file->remaining();
        m_bytes.reserve(old + kTextBlock + static_cast<qsizetype>(rest > 0 ? rest : old));
    }
    m_bytes.resize(old + kTextBlock);
    const qsizetype got = m_file->read(m_bytes.data() + old, kTextBlock);
    m_bytes.resize(old + got);
    if (got <= 0)
        m_file = nullptr;
    noteValidity(old);
    return got > 0;
}

namespace {
// Where the line from `at` ends: its first CR or LF, else `n`. Eight bytes at a time, in plain
// integer words: vector code here, between the library's own vector copies, costs more than it
// saves on some processors.
qsizetype lineEnd(const char* d, qsizetype at, qsizetype n)
{
    constexpr quint64 ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    constexpr quint64 crs = ones * '\r', lfs = ones * '\n';
    for (; at + 8 <= n; at += 8) {
        quint64 w;
        std::memcpy(&w, d + at, sizeof w);
        const quint64 a = w ^ crs, b = w ^ lfs;
        // A byte of zero in either: the lowest such byte is marked exactly (a borrow can mark
        // only bytes above it).
        const quint64 hits = ((a - ones) & ~a & highs) | ((b - ones) & ~b & highs);
        if (hits != 0) {
            if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
                return at + __builtin_ctzll(hits) / 8;
            break;
        }
    }
    while (at < n && d[at] != '\r' && d[at] != '\n')
        ++at;
    return at;
}
}

bool textIn::atEnd()
{
    return m_pos >= m_bytes.size() && !readBlock();
}

QByteArrayView textIn::readLineBytes()
{
    m_lineStart = -1; // the last line read need not stay
    qsizetype end = m_pos;
    for (;;) {
        const qsizetype n = m_bytes.size();
        const char* d = m_bytes.constData();
        const qsizetype from = end;
        end = lineEnd(d, end, n);
        g_textBytesLookedAt += static_cast<quint64>(end - from);
        // A line is whole at its line end, but a CR at the end of the block may be followed by LF.
        if (end < n - 1 || (end == n - 1 && d[end] == '\n') || !m_file)
            break;
        // The unread bytes move to the front, and a line that holds the front already grows
        // where it is; at the end of the file what is held is the last line.
        if (m_pos == 0) {
            extendLine();
        } else {
            const qsizetype before = m_pos;
            readBlock();
            end -= before;
        }
    }
    const qsizetype n = m_bytes.size();
    if (m_pos >= n)
        return QByteArrayView();
    const char* d = m_bytes.constData();
    const QByteArrayView line(d + m_pos, end - m_pos);
    m_lineStart = m_pos;
    m_pos = end;
    if (m_pos < n) {
        if (d[m_pos] == '\r' && m_pos + 1 < n && d[m_pos + 1] == '\n')
            ++m_pos;
        ++m_pos;
    }
    return line;
}

QString textIn::decode(QByteArrayView bytes) const
{
    // In a file that is not UTF-8 as a whole, each piece is read by itself: a damaged line
    // leaves the UTF-8 text of the others as it was.
    if (m_ansi && !bytes.isValidUtf8())
        return textfile::fromAnsi(bytes.toByteArray());
    return QString::fromUtf8(bytes);
}

QString textIn::readLine()
{
    return decode(readLineBytes());
}

const song::extraFields& song::extra() const
{
    static const extraFields none;
    return m_extra ? *m_extra : none;
}

song::extraFields& song::extraToSet()
{
    if (!m_extra)
        m_extra = new extraFields;
    else
        m_extra.detach(); // a copy of its own when another song shares them
    return *m_extra;
}

const std::vector<QString>& song::remixList() const
{
    static const std::vector<QString> none;
    return m_remixes ? m_remixes->ids : none;
}

std::vector<QString>& song::remixesToSet()
{
    if (!m_remixes)
        m_remixes = new remixIDs;
    else
        m_remixes.detach();
    return m_remixes->ids;
}

void song::setExtra(QString extraFields::*field, QString value)
{
    if (m_extra || !value.isEmpty())
        extraToSet().*field = std::move(value);
}

void song::setID(const QString& id)
{
    if (view(songTexts::IDnum) == id)
        return;
    const QString old = text(songTexts::IDnum);
    setText(songTexts::IDnum, id);
    idStored(old);
}

void song::idStored(const QString& old)
{
    m_heldID.hold(view(songTexts::IDnum));
    appLinks::get().songIDChanged(this, old);
}

ID3Tag song::id3Tag() const
{
    ID3Tag t;
    t.TrackNum = text(songTexts::TrackNum);
    t.EncodedBy = text(songTexts::EncodedBy);
    t.URL = text(songTexts::URL);
    t.Copywrite = text(songTexts::Copywrite);
    t.OriginalArtist = text(songTexts::OriginalArtist);
    t.Composer = text(songTexts::Composer);
    t.Title = text(songTexts::Id3Title);
    t.Artist = text(songTexts::Id3Artist);
    t.Album = text(songTexts::Id3Album);
    t.Year = text(songTexts::Year);
    t.Comment = text(songTexts::Comment);
    t.Genre = text(songTexts::Id3Genre);
    t.tagVersion = m_tagVersion;
    return t;
}

QString song::duration()
{
    if (m_texts.isEmpty(songTexts::Duration))
        setDuration(false);
    return text(songTexts::Duration);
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
    // A CD track's number is byte 22 of its CD id, kept in IDnum until the track is encoded.
    const bool ownID = m_texts.length(songTexts::IDnum) == 88;
    if (!ownID && extra().CDABytes.size() != 88) {
        // The type looked at in place: a save asks every song.
        if (fileTypeIs(view(m_texts.isEmpty(songTexts::ShortName) ? songTexts::LongName : songTexts::ShortName),
                       QLatin1StringView("cda")))
            mainModule::debugLog("song ( " + rt::str(m_num) +
                                     " ) does appear to be a cd audio track, yet I was unable to locate the track number",
                                 true);
        return 0;
    }
    if (m_trackNum <= 0)
        m_trackNum = static_cast<qint16>(rt::val("&H" + (ownID ? text(songTexts::IDnum) : extra().CDABytes).mid(44, 2)));
    return m_trackNum;
}

QString song::remix(double remixNum) const
{
    const double n = rt::roundHalfEven(remixNum);
    if (n < 1 || n > remixes())
        return QString();
    return remixList()[static_cast<size_t>(n) - 1];
}

void song::verifyRemixes()
{
    if (!m_remixes)
        return;
    std::vector<QString> kept;
    for (const QString& id : remixList())
        if (appLinks::get().librarySongIDExists(id))
            kept.push_back(id);
    if (kept.empty())
        m_remixes.reset();
    else if (kept.size() != remixList().size())
        remixesToSet() = std::move(kept);
}

void song::killFile()
{
    fs::remove(fullFilenameWithPath(false));
}

bool song::doesMyFileExist()
{
    return toolBox::fileExists(fullFilenameWithPath(false));
}

namespace {
quint64 g_numbersSet = 0;
}

quint64 song::numbersSet() { return g_numbersSet; }

void song::setNum(int dNum, bool setOnly)
{
    ++g_numbersSet;
    m_num = dNum;
    if (setOnly || m_listNum == 0)
        return;
    bookAndNameCopy();
}

void song::guessOffline()
{
    const QString copy = extra().copyPath + storedCopyName();
    if (!toolBox::fileExists(copy)) {
        m_offline = true;
        return;
    }
    // The file there is this song's copy when it is the song's own file or has the song's size:
    // another song's file that only shares the name is not.
    QString own = folder();
    if (!own.endsWith('\\'))
        own += '\\';
    own += longFilename();
    m_offline = own.compare(copy, Qt::CaseInsensitive) != 0 && static_cast<double>(fs::length(copy)) != m_fileSize;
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
    setText(songTexts::Folder, newFolder.endsWith('\\') ? QStringView(newFolder).chopped(1) : QStringView(newFolder));
}

void song::copyFilename(const QString& newFilename)
{
    m_copyNameFromLong = false;
    setExtra(&extraFields::copyFilename, toolBox::fitFilename(toolBox::makeDeviceSafeName(newFilename)));
    setExtra(&extraFields::copyBase, QString());
}

QString song::copyFilename() const
{
    const QString stored = storedCopyName();
    return stored.isEmpty() ? toolBox::fitFilename(toolBox::makeDeviceSafeName(longFilename())) : stored;
}

QString song::storedCopyName() const
{
    return m_copyNameFromLong ? toolBox::fitFilename(toolBox::makeDeviceSafeName(text(songTexts::LongName)))
                              : extra().copyFilename;
}

void song::keepCopyName()
{
    if (m_copyNameFromLong)
        copyFilename(text(songTexts::LongName));
}

double song::fileSize() const
{
    const auto cda = [this] { return getFileType().compare(u"cda", Qt::CaseInsensitive) == 0; };
    switch (m_listNum) {
    case 0:
    case 3: return m_fileSize;
    case 1: return cda() ? estimatedSize(true) : m_fileSize;
    case 2:
        if (cda())
            return estimatedSize(!appLinks::get().isAudioDisc());
        return appLinks::get().isAudioDisc() ? appLinks::get().applySizeModifier(m_fileSize, getFileType()) : m_fileSize;
    default: return 0;
    }
}

bool song::fileTypeIs(QAnyStringView name, QLatin1StringView type)
{
    return name.visit([type](auto text) {
        using V = decltype(text);
        if constexpr (std::is_same_v<V, QLatin1StringView> || std::is_same_v<V, QStringView>) {
            const qsizetype dot = text.lastIndexOf(QChar(u'.'));
            return QAnyStringView::compare(text.sliced(dot + 1), type, Qt::CaseInsensitive) == 0;
        } else {
            return song::fileTypeIs(text.toString(), type);
        }
    });
}

QString song::getFileType() const
{
    const QString name = shortFilename();
    const int p = name.lastIndexOf('.');
    return p < 0 ? name : name.mid(p + 1);
}

QString song::fullFilenameWithPath(bool bLongFilename) const
{
    QString path = folder();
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
    setText(songTexts::VolumeLabel, v);
}

qsizetype song::genreReferenceEnd(const QString& text)
{
    if (!text.startsWith('(') || text.startsWith(u"(("))
        return -1;
    const qsizetype p = text.indexOf(')');
    if (p < 0)
        return -1;
    const QString inner = text.mid(1, p - 1);
    // Only a number (or RX, CR) in brackets refers to a genre: "(Parenthesised) Genre" is a
    // name of its own, as taggers write a literal "(" at the start ("((" in the tag).
    const bool reference = inner == u"RX" || inner == u"CR" ||
                           std::none_of(inner.begin(), inner.end(), [](QChar c) { return c.isLetter(); });
    return reference ? p : -1;
}

QString song::resolveGenre(const QString& text)
{
    if (text.startsWith(u"((")) // a literal "(" at the start, as tags write it
        return text.mid(1);
    const qsizetype p = genreReferenceEnd(text);
    if (p < 0)
        return text;
    const QString inner = text.mid(1, p - 1);
    const QString rest = text.mid(p + 1);
    if (!rest.isEmpty())
        return rest;
    if (inner == u"RX" || inner == u"CR") // the two named references of a version 2 genre
        return id3::genreText({inner});
    const double n = rt::val(inner);
    return n < 0 || n > 255 ? QStringLiteral("Unknown") : genreName(static_cast<int>(rt::intPart(n)));
}

void song::init(int dNum, double dSize, const QString& strShortFilename, const QString& strLongFilename,
                const QString& strPath, bool bOffline, const QString& strVolumeLabel, const QString& cdaID)
{
    m_num = dNum;
    if (dSize > 0)
        m_fileSize = dSize;
    // The texts go into the song at once.
    songTexts::editor e(m_texts);
    if (!strShortFilename.isEmpty())
        e.set(songTexts::ShortName, strShortFilename);
    if (!strLongFilename.isEmpty())
        e.set(songTexts::LongName, strLongFilename);
    if (!strPath.isEmpty())
        e.set(songTexts::Folder, strPath.endsWith('\\') ? strPath.chopped(1) : strPath);
    e.set(songTexts::VolumeLabel, strVolumeLabel);
    // A CD id names only a CD track; any other song gets a new ID number. The file type as
    // getFileType() gives it.
    const bool track = fileTypeIs(e.view(songTexts::ShortName).isEmpty() ? e.view(songTexts::LongName)
                                                                          : e.view(songTexts::ShortName),
                                  QLatin1StringView("cda"));
    const QString id = !cdaID.isEmpty() && track ? cdaID : toolBox::makeRandomID();
    const QString old = text(songTexts::IDnum);
    const bool newID = view(songTexts::IDnum) != id;
    if (newID)
        e.set(songTexts::IDnum, id);
    if (!strLongFilename.isEmpty())
        keepCopyName();
    e.commit();
    if (newID)
        idStored(old);
    m_offline = bOffline;
    // The copy name is the long name made device-safe: made when it is asked for (a scan makes
    // thousands of songs, few of which are ever copied), it is the name init gave while the
    // long name stays as it is.
    if (storedCopyName().isEmpty() && !strLongFilename.isEmpty())
        m_copyNameFromLong = true;
}

void song::cloneSelf(song& s, int simplicityLevel)
{
    const bool whole = simplicityLevel != 1 && simplicityLevel != 2;
    // The CD track's files always, the list fields only for a whole copy.
    const extraFields& theirs = s.extra();
    if (m_extra || s.m_extra) {
        extraFields& mine = extraToSet();
        mine.CDAfile = theirs.CDAfile;
        mine.wavFile = theirs.wavFile;
        mine.mp3File = theirs.mp3File;
        mine.CDABytes = theirs.CDABytes;
    }
    m_trackNum = s.trackNum();
    // The texts go into the song at once.
    songTexts::editor e(m_texts);
    if (whole) {
        m_num = s.getNum();
        e.set(songTexts::ShortName, s.shortFilename());
        e.set(songTexts::LongName, s.longFilename());
        extraFields& mine = extraToSet();
        mine.copyFilename = s.copyFilename();
        mine.copyBase = theirs.copyBase;
        m_copyNameFromLong = false;
        mine.copyPath = theirs.copyPath;
        mine.playlistLine = theirs.playlistLine;
        mine.m3uLines = theirs.m3uLines;
        mine.m3uPathLine = theirs.m3uPathLine;
        mine.m3uTitle = theirs.m3uTitle;
        mine.m3uLongLines = theirs.m3uLongLines;
        const QString folder = s.folder();
        e.set(songTexts::Folder, folder.endsWith('\\') ? folder.chopped(1) : folder);
        m_fileSize = s.getTrueFileSize();
        for (const songTexts::Field f : {songTexts::TrackNum, songTexts::EncodedBy, songTexts::URL,
                                         songTexts::Copywrite, songTexts::OriginalArtist, songTexts::Composer,
                                         songTexts::Id3Title, songTexts::Id3Artist, songTexts::Id3Album,
                                         songTexts::Year, songTexts::Comment, songTexts::Id3Genre})
            e.set(f, s.text(f));
        m_tagVersion = s.m_tagVersion;
        m_checked = s.checked();
        m_offline = s.offline();
        m_listNum = s.listNum();
        m_deleteFile = s.deleteFile();
    }
    // The ID number is stored first, as its own change (the library's ID index hears of it); the
    // editor keeps it when it commits the other texts.
    setID(s.IDnum());
    m_rating = s.rating();
    m_neverChoose = s.neverChoose();
    m_neighborBefore = s.neighborBefore();
    m_neighborAfter = s.neighborAfter();
    for (const songTexts::Field f : {songTexts::Title, songTexts::Artist, songTexts::Album, songTexts::Mood,
                                     songTexts::VolumeLabel})
        e.set(f, s.text(f));
    e.set(songTexts::Genre, s.genre());
    // The details of another library (a sync) are copied as they stand: a duration it lacks is
    // not measured at its path, which names a file of that library, and this song measures its
    // own file when asked.
    e.set(songTexts::Duration, simplicityLevel == 1 ? s.text(songTexts::Duration) : s.duration());
    e.commit();
    if (simplicityLevel != 1)
        m_outputDevice = s.outputDevice();
    m_remixes = s.m_remixes; // shared until one of the two changes them
}

// ---- Library record and rows

namespace {

// Whether a host path goes into a list another program reads as a file address: a name that is
// not text, or that holds a line break, which a path line cannot hold.
bool asFileUrl(const QString& host)
{
    return drives::holdsBytes(host) || host.contains(u'\n') || host.contains(u'\r');
}

// A value written into a line of a file: a line break in it would start a line of its own.
QString oneLine(const QString& value)
{
    if (std::none_of(value.begin(), value.end(), [](QChar c) { return c == '\r' || c == '\n'; }))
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

}

namespace {
// The lines of a record: " name:value" and CR LF, written straight into the bytes of the file
// being made, in room made a few kilobytes at a time. A value of plain ASCII (nearly every one)
// is copied as it is, eight characters at a time where the processor can, with a line break in
// it made a blank (see oneLine); any other goes through the encoder.
class recordLines {
public:
    explicit recordLines(QByteArray& out) : m_out(out)
    {
        const qsizetype used = m_out.size();
        m_out.resize(used + kRoom);
        m_at = m_out.data() + used;
        m_end = m_out.data() + m_out.size();
    }
    ~recordLines() { m_out.resize(m_at - m_out.constData()); }
    recordLines(const recordLines&) = delete;
    recordLines& operator=(const recordLines&) = delete;

    template <size_t N>
    void line(const char (&text)[N])
    {
        char* p = room(N + 1);
        std::memcpy(p, text, N - 1);
        end(p + N - 1);
    }
    template <size_t N>
    [[gnu::always_inline]] void text(const char (&name)[N], QAnyStringView value)
    {
        const qsizetype n = value.size();
        char* p = start(name, n);
        const bool plain = value.visit([p, n](auto v) {
            using V = decltype(v);
            if constexpr (std::is_same_v<V, QLatin1StringView>)
                return ascii(p, v.data(), n);
            else if constexpr (std::is_same_v<V, QStringView>)
                return ascii(p, v.utf16(), n);
            else
                return false; // no text here is UTF-8
        });
        if (n == 0 || plain) {
            end(p + n);
        } else {
            const QByteArray bytes = oneLine(value.toString()).toUtf8();
            p = start(name, bytes.size());
            std::memcpy(p, bytes.constData(), static_cast<size_t>(bytes.size()));
            end(p + bytes.size());
        }
    }
    // A number as rt::str writes it; whole numbers, nearly every number of a record, take a
    // shorter way to the same text.
    template <size_t N>
    [[gnu::always_inline]] void number(const char (&name)[N], double x)
    {
        if (x == std::trunc(x) && std::fabs(x) < 1e15) {
            char* p = start(name, 24);
            end(std::to_chars(p, p + 24, static_cast<qint64>(x)).ptr);
        } else {
            text(name, rt::str(x));
        }
    }
    template <size_t N>
    [[gnu::always_inline]] void flag(const char (&name)[N], bool b)
    {
        char* p = start(name, 5);
        std::memcpy(p, b ? "true" : "false", 5);
        end(p + (b ? 4 : 5));
    }

private:
    static constexpr qsizetype kRoom = 4096;

    // Where `length` bytes may be written.
    char* room(qsizetype length)
    {
        if (m_end - m_at < length) {
            const qsizetype used = m_at - m_out.constData();
            m_out.resize(used + std::max(length, kRoom));
            m_at = m_out.data() + used;
            m_end = m_out.data() + m_out.size();
        }
        return m_at;
    }
    // Writes " name:" with room for a value of up to `length` bytes and the line end after it;
    // where the value goes.
    template <size_t N>
    char* start(const char (&name)[N], qsizetype length)
    {
        char* p = room(N + length + 3);
        *p++ = ' ';
        std::memcpy(p, name, N - 1);
        p += N - 1;
        *p++ = ':';
        return p;
    }
    // Ends the line whose last byte is before p.
    void end(char* p)
    {
        p[0] = '\r';
        p[1] = '\n';
        m_at = p + 2;
    }
    // Copies n bytes of plain ASCII to `to`, a line break made a blank; false (with `to` written
    // in part) when one is not plain ASCII.
    [[gnu::always_inline]] static bool ascii(char* to, const char* from, qsizetype n)
    {
        qsizetype i = 0;
#ifdef __SSE2__
        const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
            const __m128i odd = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
            if (_mm_movemask_epi8(_mm_or_si128(v, odd)) != 0)
                break; // the bytes are looked at one by one below
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
        }
#endif
        for (; i < n; ++i) {
            const char c = from[i];
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
            to[i] = (c == '\r' || c == '\n') ? ' ' : c;
        }
        return true;
    }
    // Copies n characters of plain ASCII to `to`, a line break made a blank; false (with `to`
    // written in part) when one is not plain ASCII.
    [[gnu::always_inline]] static bool ascii(char* to, const char16_t* from, qsizetype n)
    {
        qsizetype i = 0;
#ifdef __SSE2__
        const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
        const __m128i cr = _mm_set1_epi16('\r'), lf = _mm_set1_epi16('\n');
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
            const __m128i odd = _mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf));
            const __m128i bad = _mm_or_si128(_mm_and_si128(v, high), odd);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(bad, _mm_setzero_si128())) != 0xFFFF)
                break; // the characters are looked at one by one below
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(v, v));
        }
#endif
        for (; i < n; ++i) {
            const char16_t c = from[i];
            if (c >= 0x80)
                return false;
            to[i] = (c == '\r' || c == '\n') ? ' ' : static_cast<char>(c);
        }
        return true;
    }

    QByteArray& m_out;
    char* m_at;  // where the next line goes: m_out holds the bytes before it
    char* m_end; // the end of the room made in m_out
};

// The bytes recordLines would write, counted without writing them.
class recordBytes {
public:
    template <size_t N>
    void line(const char (&)[N])
    {
        m_bytes += N - 1 + 2;
    }
    template <size_t N>
    void text(const char (&)[N], QAnyStringView value)
    {
        m_bytes += 1 + (N - 1) + 1 + 2 + value.visit([](auto v) -> qint64 {
            using V = decltype(v);
            const qsizetype size = v.size();
            qint64 n = size;
            if constexpr (std::is_same_v<V, QLatin1StringView>) {
                // A character past plain ASCII takes two bytes.
                const char* c = v.data();
                for (qsizetype i = 0; i < size; ++i)
                    n += static_cast<unsigned char>(c[i]) >> 7;
            } else if constexpr (std::is_same_v<V, QStringView>) {
                // UTF-8: one to three bytes a unit; a pair of surrogates takes four together,
                // where each would count three (a lone surrogate is written as the replacement
                // character, three bytes).
                const char16_t* u = v.utf16();
                qsizetype surrogates = 0;
                for (qsizetype i = 0; i < size; ++i) {
                    n += (u[i] >= 0x80) + (u[i] >= 0x800);
                    surrogates += (u[i] & 0xF800) == 0xD800;
                }
                if (surrogates > 0)
                    for (qsizetype i = 0; i + 1 < size; ++i)
                        if (QChar::isHighSurrogate(u[i]) && QChar::isLowSurrogate(u[i + 1])) {
                            n -= 2;
                            ++i;
                        }
            } else {
                n = v.toString().toUtf8().size();
            }
            return n;
        });
    }
    template <size_t N>
    void number(const char (&name)[N], double x)
    {
        if (x == std::trunc(x) && std::fabs(x) < 1e15) {
            char digits[24];
            m_bytes += 1 + (N - 1) + 1 + 2 + (std::to_chars(digits, digits + 24, static_cast<qint64>(x)).ptr - digits);
        } else {
            text(name, rt::str(x));
        }
    }
    template <size_t N>
    void flag(const char (&)[N], bool b)
    {
        m_bytes += 1 + (N - 1) + 1 + 2 + (b ? 4 : 5);
    }
    qint64 bytes() const { return m_bytes; }

private:
    qint64 m_bytes = 0;
};

}

template <class Lines>
void song::writeRecord(Lines& r, bool measure)
{
    r.line("<song>");
    r.text("IDnum", view(songTexts::IDnum));
    r.text("shortFilename", view(songTexts::ShortName));
    r.text("longFilename", view(songTexts::LongName));
    r.text("path", view(songTexts::Folder));
    r.number("size", m_fileSize);
    r.text("title", view(songTexts::Title));
    r.text("artist", view(songTexts::Artist));
    r.text("album", view(songTexts::Album));
    r.text("genre", view(songTexts::Genre));
    r.text("mood", view(songTexts::Mood));
    if (measure && m_texts.isEmpty(songTexts::Duration))
        duration(); // measured now
    r.text("duration", view(songTexts::Duration));
    r.number("rating", m_rating);
    r.flag("neverChoose", m_neverChoose);
    r.flag("neighborBefore", m_neighborBefore);
    r.flag("neighborAfter", m_neighborAfter);
    r.flag("offline", m_offline);
    r.text("CDAfile", extra().CDAfile);
    r.number("trackNum", trackNum());
    r.text("wavFile", extra().wavFile);
    r.text("mp3File", extra().mp3File);
    r.text("CDAbytes", extra().CDABytes);
    r.text("volumeLabel", view(songTexts::VolumeLabel));
    r.number("list", m_listNum);
    r.text("ID3_TrackNum", view(songTexts::TrackNum));
    r.text("ID3_EncodedBy", view(songTexts::EncodedBy));
    r.text("ID3_URL", view(songTexts::URL));
    r.text("ID3_Copywrite", view(songTexts::Copywrite));
    r.text("ID3_OriginalArtist", view(songTexts::OriginalArtist));
    r.text("ID3_Composer", view(songTexts::Composer));
    r.text("ID3_Title", view(songTexts::Id3Title));
    r.text("ID3_Artist", view(songTexts::Id3Artist));
    r.text("ID3_Album", view(songTexts::Id3Album));
    r.text("ID3_Year", view(songTexts::Year));
    r.text("ID3_Comment", view(songTexts::Comment));
    r.text("ID3_Genre", view(songTexts::Id3Genre));
    r.number("ID3_tagVersion", m_tagVersion);
    for (const QString& id : remixList())
        r.text("remix", id);
    r.line("</song>");
}

void song::saveSelf(textOut& f)
{
    recordLines r(f.bytes());
    writeRecord(r, true);
}

qint64 song::recordSize()
{
    recordBytes r;
    writeRecord(r, false);
    return r.bytes();
}

namespace {

enum recordKey {
    kNone, kIDnum, kShort, kLong, kPath, kSize, kTitle, kArtist, kAlbum, kGenre, kMood, kDuration, kRating,
    kNeverChoose, kNeighborBefore, kNeighborAfter, kOffline, kCDAfile, kTrackNum, kWavFile, kMp3File, kCDABytes,
    kVolumeLabel, kList, kId3TrackNum, kId3EncodedBy, kId3URL, kId3Copywrite, kId3OriginalArtist, kId3Composer,
    kId3Title, kId3Artist, kId3Album, kId3Year, kId3Comment, kId3Genre, kId3TagVersion, kRemix
};

// The record keys in the order saveSelf writes them (the order they are usually met).
const char* const kRecordKeys[] = {
    nullptr, "idnum", "shortfilename", "longfilename", "path", "size", "title", "artist", "album", "genre", "mood",
    "duration", "rating", "neverchoose", "neighborbefore", "neighborafter", "offline", "cdafile", "tracknum",
    "wavfile", "mp3file", "cdabytes", "volumelabel", "list", "id3_tracknum", "id3_encodedby", "id3_url",
    "id3_copywrite", "id3_originalartist", "id3_composer", "id3_title", "id3_artist", "id3_album", "id3_year",
    "id3_comment", "id3_genre", "id3_tagversion", "remix"};
constexpr int kKeyCount = sizeof(kRecordKeys) / sizeof(kRecordKeys[0]);
static_assert(kKeyCount <= 64, "a record's keys are counted in one 64-bit mask");

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Whether two keys are the same (compared here: a key is a few bytes, every line has one).
bool sameKey(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The key of a lower-cased, trimmed key text (kNone when unknown).
int recordKey(std::string_view key, int expected = kNone)
{
    static const auto keys = [] {
        std::array<std::string_view, kKeyCount> k{};
        for (int i = 1; i < kKeyCount; ++i)
            k[i] = kRecordKeys[i];
        return k;
    }();
    if (expected > kNone && expected < kKeyCount && sameKey(key, keys[static_cast<size_t>(expected)]))
        return expected;
    for (int k = 1; k < kKeyCount; ++k)
        if (sameKey(key, keys[k]))
            return k;
    return kNone;
}

// The numeric value of a record's number: plain whole numbers straight from the bytes, anything
// else from their text by rt::val.
double numberValue(QByteArrayView bytes, const textIn& f)
{
    const qsizetype n = bytes.size();
    qsizetype i = bytes.startsWith('-') ? 1 : 0;
    if (n - i < 1 || n - i > 15)
        return rt::val(f.decode(bytes));
    qint64 v = 0;
    for (qsizetype j = i; j < n; ++j) {
        const char c = bytes[j];
        if (c < '0' || c > '9')
            return rt::val(f.decode(bytes));
        v = v * 10 + (c - '0');
    }
    return static_cast<double>(i ? -v : v);
}

// The keys' lines as saveSelf writes them, up to their colons (in the order of the keys).
const std::string_view kWrittenKeys[] = {
    {}, " IDnum", " shortFilename", " longFilename", " path", " size", " title", " artist", " album", " genre",
    " mood", " duration", " rating", " neverChoose", " neighborBefore", " neighborAfter", " offline", " CDAfile",
    " trackNum", " wavFile", " mp3File", " CDAbytes", " volumeLabel", " list", " ID3_TrackNum", " ID3_EncodedBy",
    " ID3_URL", " ID3_Copywrite", " ID3_OriginalArtist", " ID3_Composer", " ID3_Title", " ID3_Artist", " ID3_Album",
    " ID3_Year", " ID3_Comment", " ID3_Genre", " ID3_tagVersion", " remix"};
static_assert(sizeof(kWrittenKeys) / sizeof(kWrittenKeys[0]) == kKeyCount, "a written form for every key");

// Whether n bytes (at most 24) at a and b are the same: a few words compared, no call made.
bool sameBytes(const char* a, const char* b, size_t n)
{
    const auto word = [](const char* p) {
        quint64 w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    if (n < 8) {
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    // Words from the start, and one that ends at the end (overlapping the one before it).
    for (size_t i = 0; i + 8 < n; i += 8)
        if (word(a + i) != word(b + i))
            return false;
    return word(a + n - 8) == word(b + n - 8);
}

// The key of a record line's text before its colon: lower-cased, then trimmed.
int recordKey(QByteArrayView raw, const textIn& f, int expected)
{
    // Nearly every line is the one expected, as the program wrote it.
    if (expected > kNone && expected < kKeyCount) {
        const std::string_view written = kWrittenKeys[expected];
        if (size_t(raw.size()) == written.size() && sameBytes(raw.data(), written.data(), written.size()))
            return expected;
    }
    char buf[32];
    qsizetype b = 0, e = raw.size();
    while (b < e && isBlank(raw[b]))
        ++b;
    while (e > b && isBlank(raw[e - 1]))
        --e;
    if (e - b > qsizetype(sizeof(buf)))
        return kNone;
    for (qsizetype i = b; i < e; ++i) {
        const char c = raw[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Not plain ASCII: lower-case and trim it as text.
            const QString text = f.decode(raw).toLower().trimmed();
            return text.size() < 32 ? recordKey(std::string_view(text.toLatin1().constData())) : kNone;
        }
        buf[i - b] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return recordKey(std::string_view(buf, static_cast<size_t>(e - b)), expected);
}

// A whole number for a 16-bit field; false when it does not fit.
bool int16Value(double value, qint16& out)
{
    bool overflow = false;
    const int v = rt::cInt(value, &overflow);
    if (overflow)
        return false;
    out = static_cast<qint16>(v);
    return true;
}

}

bool song::recordEnd(QByteArrayView line, const textIn& f)
{
    qsizetype i = 0;
    while (i < line.size() && (isBlank(line[i]) || line[i] == '\r' || line[i] == '\n'))
        ++i;
    if (i == line.size())
        return false;
    if (static_cast<unsigned char>(line[i]) >= 0x80)
        return QStringView(f.decode(line)).trimmed().startsWith(u"</song>");
    return line[i] == '<' && line.sliced(i).startsWith("</song>");
}

bool song::recordStart(QByteArrayView line)
{
    return line.size() >= 6 && line[0] == '<' && line.first(6).compare("<song>", Qt::CaseInsensitive) == 0;
}

bool song::loadSelf(textIn& f, bool* idRead, bool* closed, bool* allTaken)
{
    bool whole = true;     // every number fitted its field
    int expected = kIDnum; // records hold their keys in the order they are written
    quint64 keysRead = 0;  // the keys met so far, one bit each
    bool taken = true;
    if (closed)
        *closed = false;
    // The record's texts go into the song at once, when it is read (its ID number then held and
    // told as setID does).
    const QString oldID = text(songTexts::IDnum);
    songTexts::editor e(m_texts);
    // A text field's value: plain ASCII (nearly every one) goes in as it is, anything else is
    // decoded first.
    const auto store = [&e, &f](songTexts::Field field, QByteArrayView bytes) {
        if (!e.setAscii(field, bytes.data(), bytes.size()))
            e.set(field, f.decode(bytes));
    };
    while (!f.atEnd()) {
        const QByteArrayView line = f.readLineBytes();
        // Nearly every line is the key expected next, as the program writes it (no record's
        // start or end then): it is known by its first bytes.
        int which = kNone;
        qsizetype p = 0; // where the colon is
        if (expected > kNone && expected < kKeyCount) {
            const std::string_view written = kWrittenKeys[expected];
            const qsizetype w = qsizetype(written.size());
            if (line.size() > w && line[w] == ':' && sameBytes(line.data(), written.data(), written.size())) {
                which = expected;
                p = w;
            }
        }
        if (which == kNone) {
            if (recordEnd(line, f)) {
                if (closed)
                    *closed = true;
                break;
            }
            if (recordStart(line)) {
                f.unreadLine();
                break;
            }
            // ":" is one byte in both encodings a file may have, so its place in the bytes is its
            // place in the text.
            p = line.indexOf(':');
            if (p <= 0) {
                taken = taken && line.trimmed().isEmpty();
                continue;
            }
            which = recordKey(line.first(p), f, expected);
            if (which == kNone) {
                taken = false;
                continue;
            }
        }
        expected = which + 1;
        if (which != kRemix) {
            const quint64 bit = quint64(1) << which;
            taken = taken && !(keysRead & bit);
            keysRead |= bit;
        }
        // All the text after the colon, not trimmed.
        const QByteArrayView bytes = line.sliced(p + 1);
        const auto isTrue = [bytes] { return bytes.size() == 4 && std::memcmp(bytes.data(), "true", 4) == 0; };
        const bool numeric =
            which == kSize || which == kRating || which == kList || which == kTrackNum || which == kId3TagVersion;
        const double number = numeric ? numberValue(bytes, f) : 0;
        switch (which) {
        case kIDnum:
            store(songTexts::IDnum, bytes);
            if (idRead)
                *idRead = true;
            break;
        case kShort: store(songTexts::ShortName, bytes); break;
        case kLong: store(songTexts::LongName, bytes); break;
        case kPath:
            // As folder() stores it: without a trailing backslash.
            if (!e.setAscii(songTexts::Folder, bytes.data(), bytes.size() - (bytes.endsWith('\\') ? 1 : 0))) {
                const QString value = f.decode(bytes);
                e.set(songTexts::Folder, value.endsWith('\\') ? value.chopped(1) : value);
            }
            break;
        case kSize:
            // A size past every number (991e308) would be written as a word that reads back as 0.
            if (std::isfinite(number))
                m_fileSize = number;
            else
                whole = false;
            break;
        case kTitle: store(songTexts::Title, bytes); break;
        case kArtist: store(songTexts::Artist, bytes); break;
        case kAlbum: store(songTexts::Album, bytes); break;
        case kGenre: {
            // As genre() stores it: a leading reference resolved, then trimmed. A plain name
            // without blanks at its ends stays as it is.
            const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
            if (bytes.isEmpty() ||
                bytes.front() == '(' || blank(bytes.front()) || blank(bytes.back()) ||
                !e.setAscii(songTexts::Genre, bytes.data(), bytes.size()))
                e.set(songTexts::Genre, resolveGenre(f.decode(bytes)).trimmed());
            break;
        }
        case kMood: store(songTexts::Mood, bytes); break;
        case kDuration: store(songTexts::Duration, bytes); break;
        case kRating: whole = int16Value(number, m_rating) && whole; break;
        case kNeverChoose: m_neverChoose = isTrue(); break;
        case kNeighborBefore: m_neighborBefore = isTrue(); break;
        case kNeighborAfter: m_neighborAfter = isTrue(); break;
        case kOffline: m_offline = isTrue(); break;
        case kVolumeLabel: store(songTexts::VolumeLabel, bytes); break;
        case kList:
            if (number >= 0 && number <= 3)
                m_listNum = rt::cInt(number);
            break;
        case kCDAfile: setExtra(&extraFields::CDAfile, f.decode(bytes)); break;
        case kTrackNum: whole = int16Value(number, m_trackNum) && whole; break;
        case kWavFile: setExtra(&extraFields::wavFile, f.decode(bytes)); break;
        case kMp3File: setExtra(&extraFields::mp3File, f.decode(bytes)); break;
        case kCDABytes: setExtra(&extraFields::CDABytes, f.decode(bytes)); break;
        case kId3TrackNum: store(songTexts::TrackNum, bytes); break;
        case kId3EncodedBy: store(songTexts::EncodedBy, bytes); break;
        case kId3URL: store(songTexts::URL, bytes); break;
        case kId3Copywrite: store(songTexts::Copywrite, bytes); break;
        case kId3OriginalArtist: store(songTexts::OriginalArtist, bytes); break;
        case kId3Composer: store(songTexts::Composer, bytes); break;
        case kId3Title: store(songTexts::Id3Title, bytes); break;
        case kId3Artist: store(songTexts::Id3Artist, bytes); break;
        case kId3Album: store(songTexts::Id3Album, bytes); break;
        case kId3Year: store(songTexts::Year, bytes); break;
        case kId3Comment: store(songTexts::Comment, bytes); break;
        case kId3Genre: store(songTexts::Id3Genre, bytes); break;
        case kId3TagVersion: whole = int16Value(number, m_tagVersion) && whole; break;
        case kRemix:
            remixesToSet().push_back(f.decode(bytes));
            break;
        }
    }
    if (e.changes(songTexts::LongName))
        keepCopyName();
    e.commit();
    if (view(songTexts::IDnum) != oldID)
        idStored(oldID);
    if (allTaken)
        *allTaken = taken;
    return whole;
}

QStringList song::gridRowCells()
{
    QString online;
    if ((m_listNum == 1 || m_listNum == 2) && m_outputDevice < 1)
        online = "Won't Fit";
    else
        online = m_offline ? "No" : "Yes";
    QString name, path;
    if (m_listNum == 1 || m_listNum == 2) {
        name = copyFilename();
        path = extra().copyPath;
    } else if (m_listNum == 0 || m_listNum == 3) {
        name = longFilename();
        path = folder();
    }
    QStringList cells{rt::str(m_num), artist(), album(), title(), storedGenre(), duration(), online, name, path};
    // A cell shows at most as much as a tag text holds: the grid lays out every cell it paints,
    // and a text of megabytes (a damaged record, a playlist line) would hold the window for seconds.
    for (QString& cell : cells)
        if (cell.size() > id3::kMaxText)
            cell.truncate(id3::kMaxText);
    return cells;
}

void song::addToGrid(int Index)
{
    m_gridRow = Index;
    appLinks& links = appLinks::get();
    links.grid()->addRow(gridRowCells(), Index);
    if (m_checked && Index >= 1)
        if (QCheckBox* box = links.rowCheckBox(Index))
            box->setChecked(true);
    if (IDnum() == appLinks::get().playingSongID())
        highlightPlayingRow();
}

void song::highlightPlayingRow()
{
    FlexGrid* grid = appLinks::get().grid();
    if (m_gridRow < 1 || m_gridRow >= grid->rows())
        return;
    int row = m_gridRow;
    if (rt::val(grid->textMatrix(row, 0)) != m_num) {
        row = 0;
        for (int r = 1; r < grid->rows(); ++r)
            if (rt::val(grid->textMatrix(r, 0)) == m_num) {
                row = r;
                break;
            }
        if (row == 0)
            return;
        m_gridRow = row;
    }
    // Painting a cell leaves the grid's current cell where it was.
    for (int c = 0; c < grid->cols(); ++c)
        grid->setCellBackColor(row, c, QColor(0xFF, 0xFF, 0xC0));
}

qsizetype song::m3uInfoComma(const QString& line)
{
    // Attributes before the title ('tvg-name="a, b"') may hold commas inside their quotes.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == '"')
            quoted = !quoted;
        else if (line.at(i) == ',' && !quoted)
            return i;
    }
    return line.indexOf(',');
}

QString song::m3uInfoTitle(const QString& line)
{
    const qsizetype comma = m3uInfoComma(line);
    return comma < 0 ? line.left(id3::kMaxText) : line.mid(comma + 1, id3::kMaxText);
}

int song::m3uOwnField(const QString& key)
{
    const QString k = key.toUpper();
    if (k == "#VQ_ARTIST")
        return songTexts::Artist;
    if (k == "#VQ_ALBUM")
        return songTexts::Album;
    if (k == "#VQ_TITLE")
        return songTexts::Title;
    if (k == "#VQ_GENRE")
        return songTexts::Genre;
    if (k == "#VQ_VOLUME")
        return songTexts::VolumeLabel;
    return -1;
}

void song::m3uGivenNone(const QString& key)
{
    const int field = m3uOwnField(key);
    if (field < 0)
        return;
    const QString value = text(songTexts::Field(field));
    if (!value.isEmpty())
        extraToSet().m3uLongLines.push_back({key + ":", value});
}

void song::m3uLines(std::vector<m3uLine> lines, const QString& pathLine)
{
    // The program's lines go where its file had them: the title line in place of the last one
    // read (the one that gave the title), the "#VQ_" block in place of the first "#VQ_" line after
    // it, or right after it. Without a title line, both go where the first "#VQ_" line was, or
    // first. Read again, the block after the title line gives the same values. An earlier title
    // line (one standing alone before another) stays as written.
    extraFields& e = extraToSet();
    e.m3uLongLines.clear();
    for (const m3uLine& line : lines) {
        const qsizetype colon = line.text.indexOf(':');
        if (line.kind != m3uLine::Own || line.text.size() - colon - 1 <= id3::kMaxText)
            continue;
        const int given = m3uOwnField(line.text.left(colon));
        if (given >= 0)
            e.m3uLongLines.push_back({line.text, text(songTexts::Field(given))});
    }
    const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const m3uLine& l) { return l.kind == m3uLine::Info; });
    const qsizetype info = last == lines.rend() ? -1 : std::distance(last, lines.rend()) - 1;
    e.m3uPathLine = pathLine;
    e.m3uTitle = title();
    // Nearly every entry: the title line last and none of the program's lines. The lines stay
    // (an earlier title line as written) and the block goes after them.
    const auto isOwn = [](const m3uLine& l) { return l.kind == m3uLine::Own; };
    if (info >= 0 && info == qsizetype(lines.size()) - 1 && std::none_of(lines.begin(), lines.end(), isOwn)) {
        for (qsizetype i = 0; i < info; ++i)
            if (lines[size_t(i)].kind == m3uLine::Info)
                lines[size_t(i)].kind = m3uLine::Kept;
        lines.push_back({QString(), m3uLine::Own});
        e.m3uLines = std::move(lines);
        return;
    }
    e.m3uLines.clear();
    e.m3uLines.reserve(lines.size() + 2);
    bool own = false;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        m3uLine& line = lines[size_t(i)];
        if (line.kind == m3uLine::Info && i != info)
            line.kind = m3uLine::Kept;
        if (line.kind == m3uLine::Own) {
            if (own || i < info)
                continue;
            if (info < 0)
                e.m3uLines.push_back({QString(), m3uLine::Info});
            line.text.clear();
            own = true;
        }
        e.m3uLines.push_back(std::move(line));
        if (i == info && std::none_of(lines.begin() + i, lines.end(), [](const m3uLine& l) { return l.kind == m3uLine::Own; })) {
            e.m3uLines.push_back({QString(), m3uLine::Own});
            own = true;
        }
    }
    if (!own) {
        e.m3uLines.insert(e.m3uLines.begin(), {QString(), m3uLine::Own});
        e.m3uLines.insert(e.m3uLines.begin(), {QString(), m3uLine::Info});
    }
}

void song::forgetM3U()
{
    if (!m_extra)
        return;
    extraFields& e = extraToSet();
    e.m3uLines.clear();
    e.m3uPathLine.clear();
    e.m3uTitle.clear();
    e.m3uLongLines.clear();
}

void song::saveToM3U(textOut& f, const std::function<bool(const QString&, const QString&)>& writtenPathNames,
                     const std::function<QString(const QString&)>& listsForm)
{
    // The "#EXTINF:" line another program wrote keeps its length and attributes; while the title
    // is the one the entry had when it was read, the whole line stays as it was.
    const auto writeInfo = [&](const QString& kept) {
        static const QRegularExpression length(R"(^#EXTINF:\s*-?\d+(\.\d+)?(\s|$))",
                                               QRegularExpression::CaseInsensitiveOption);
        if (kept.isEmpty()) {
            f.writeLine("#EXTINF:," + oneLine(title()));
        } else if (title() == extra().m3uTitle) {
            f.writeLine(kept);
        } else {
            const qsizetype comma = m3uInfoComma(kept);
            if (comma >= 0)
                f.writeLine(kept.left(comma + 1) + oneLine(title()));
            else if (length.match(kept).hasMatch()) // a length without a title: "#EXTINF:30"
                f.writeLine(kept + "," + oneLine(title()));
            else
                f.writeLine("#EXTINF:," + oneLine(title()));
        }
    };
    // A text line read with a longer value than the entry holds goes back as it was read.
    const auto writeText = [&](const QString& key) {
        const QString value = text(songTexts::Field(m3uOwnField(key)));
        for (const m3uLongLine& line : extra().m3uLongLines)
            if (line.given == value && line.text.left(key.size() + 1).compare(key + ":", Qt::CaseInsensitive) == 0) {
                f.writeLine(line.text);
                return;
            }
        f.writeLine(key + ":" + oneLine(value));
    };
    const auto writeOwn = [&] {
        f.writeLine("#VQ_IDNUM:" + oneLine(IDnum()));
        writeText("#VQ_ARTIST");
        writeText("#VQ_ALBUM");
        writeText("#VQ_TITLE");
        writeText("#VQ_GENRE");
        f.writeLine("#VQ_RATING:" + rt::str(m_rating));
        writeText("#VQ_VOLUME");
        f.writeLine(QString("#VQ_BOOKMARK:") + (m_bookmarked ? "True" : "False"));
    };
    if (extra().m3uLines.empty()) {
        writeInfo(QString());
        writeOwn();
    }
    for (const m3uLine& line : extra().m3uLines) {
        if (line.kind == m3uLine::Kept)
            f.writeLine(line.text);
        else if (line.kind == m3uLine::Info)
            writeInfo(line.text);
        else
            writeOwn();
    }
    if (!extra().playlistLine.isEmpty()) {
        f.writeLine(extra().playlistLine);
        return;
    }
    // A path as its file wrote it (relative, a file URL, a drive letter) stays so while it names
    // this file from where the list is written.
    if (!extra().m3uPathLine.isEmpty() && writtenPathNames &&
        writtenPathNames(extra().m3uPathLine, folder() + "\\" + longFilename())) {
        f.writeLine(extra().m3uPathLine);
        return;
    }
    const QString path = folder() + "\\" + longFilename();
    if (listsForm) {
        if (const QString line = listsForm(path); !line.isEmpty()) {
            f.writeLine(line);
            return;
        }
    }
    // Other players on this machine open the file too: the host path, where a drive maps the song.
    const QString host = fs::host(path);
    if (!host.startsWith('/')) {
        f.writeLine(oneLine(drives::toShown(path)));
        return;
    }
    // Readers take the blanks around a path line for no part of it: a name that begins or ends
    // with one goes as a file URL, which keeps it.
    // A name that is not text, or holds a line break, likewise, each of its bytes escaped.
    if (asFileUrl(host))
        f.writeLine(QString::fromLatin1(drives::fileUrl(host)));
    else if (host.trimmed() != host)
        f.writeLine(QString::fromUtf8(QUrl::fromLocalFile(host).toEncoded()));
    else
        f.writeLine(oneLine(host));
}

void song::addToWMPPlaylist(textOut& f)
{
    // The playlist goes to other programs too: the host path of the file, or the address.
    const QString path = findPlayableFile();
    if (toolBox::isHttpAddress(path)) {
        f.writeLine(oneLine(path));
        return;
    }
    const QString host = fs::host(path);
    // A name that is not text, holds a line break, or begins or ends with a blank (which readers
    // take for no part of the line), goes as a file address, which keeps every byte.
    if (host.startsWith('/'))
        f.writeLine(asFileUrl(host) || host.trimmed() != host ? QString::fromLatin1(drives::fileUrl(host)) : host);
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
        if (name == "artist") value = artist();
        else if (name == "album") value = album();
        else if (name == "title") value = title();
        else if (name == "genre") value = genre();
        else if (name == "length") value = duration();
        else if (name == "filename") value = longFilename();
        else if (name == "shortfile") value = shortFilename();
        else if (name == "folder") value = folder();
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
            if (remixes() > 0)
                value = rt::str(remixes());
        } else if (name == "offline") {
            center = true;
            if (m_offline) value = "Offline";
        } else if (name == "online") {
            center = true;
            if (!m_offline) value = "Online";
        } else if (name == "id num") value = IDnum();
        else if (name == "volume") value = volumeLabel();
        // Only a name shows its bytes that are not text as "\xE9"; a title or a tag is text, and
        // shows as itself (also a character of the range the names' bytes are held in).
        const bool isName = name == "filename" || name == "shortfile" || name == "folder";
        const QString cell =
            value.isEmpty() ? QString("&nbsp") : htmlText(isName ? drives::toShown(value) : value);
        f.writeLine(QString(" <td align=\"") + (center ? "center" : "left") + "\">" + cell + "</td>\r\n");
    }
    f.writeLine("</tr>\r\n");
}

// ---- Search terms

bool song::filterMatch(const QString& filterType, const QString& filterText)
{
    return filterMatch(prepareTerm(filterType, filterText));
}

namespace {
// The tests of a search term, in the order they run.
enum searchTest : quint32 {
    tArtist, tAlbum, tTitle, tGenre, tMood, tFileName, tFolder, tID, tOnline, tOffline, tRemix, tLink, tChecked,
    tNumber, tType, tDuration, tYear, tTrack, tEncoded, tURL, tCopywrite, tOriginal, tComposer, tId3Title,
    tId3Artist, tId3Album, tComment, tId3Genre
};
}

song::searchTerm song::prepareTerm(const QString& filterType, const QString& filterText)
{
    searchTerm t{filterText, filterType.toLower(), 0, toolBox::fuzzyNeedle(filterText)};
    const QString& type = t.type;
    const bool all = type == u"all";
    auto starts = [&type](const char* prefix) { return type.startsWith(QLatin1String(prefix)); };
    const auto select = [&t](searchTest test, bool selected) {
        if (selected)
            t.tests |= quint32(1) << test;
    };
    select(tArtist, starts("ar") || all);
    select(tAlbum, starts("al") || all);
    select(tTitle, starts("ti") || all);
    select(tGenre, starts("g") || all);
    select(tMood, starts("m") || starts("e") || starts("fee") || all);
    select(tFileName, starts("fi") || all);
    select(tFolder, starts("fo") || starts("di") || type == u"p" || all);
    select(tID, starts("i"));
    select(tOnline, starts("on"));
    select(tOffline, starts("of"));
    select(tRemix, starts("r"));
    select(tLink, starts("l"));
    select(tChecked, starts("c"));
    select(tNumber, starts("n"));
    select(tType, starts("ty"));
    select(tDuration, starts("du"));
    select(tYear, type == u"year" || type == u"id3_year");
    select(tTrack, starts("track") || starts("id3_track"));
    select(tEncoded, starts("enc") || starts("id3_enc"));
    select(tURL, starts("url") || starts("id3_url"));
    select(tCopywrite, starts("cop") || starts("id3_cop"));
    select(tOriginal, starts("ori") || starts("id3_ori"));
    select(tComposer, starts("com") || starts("id3_com"));
    select(tId3Title, starts("id3_tit"));
    select(tId3Artist, starts("id3_art"));
    select(tId3Album, starts("id3_alb"));
    select(tComment, starts("com") || starts("id3_com"));
    select(tId3Genre, starts("id3_gen"));
    return t;
}

bool song::filterMatch(const searchTerm& term)
{
    const quint32 tests = term.tests;
    const auto runs = [tests](searchTest test) { return (tests >> test) & 1; };
    const auto has = [&term](const QString& field) { return term.needle.foundIn(field); };

    if (runs(tArtist) && has(artist()))
        return true;
    if (runs(tAlbum) && has(album()))
        return true;
    if (runs(tTitle) && has(title()))
        return true;
    if (runs(tGenre) && has(storedGenre()))
        return true;
    if (runs(tMood) && has(mood()))
        return true;
    if (runs(tFileName) && has(longFilename()))
        return true;
    if (runs(tFolder) && has(folder()))
        return true;
    if (runs(tID) && IDnum() == term.text)
        return true;
    if (runs(tOnline) && !m_offline)
        return true;
    if (runs(tOffline) && m_offline)
        return true;
    if (runs(tRemix) && remixes() > 0)
        return true;
    if (runs(tLink) && (m_neighborBefore || m_neighborAfter))
        return true;
    if (runs(tChecked) && m_checked)
        return true;
    if (runs(tNumber) && m_num == rt::val(term.text))
        return true;
    if (runs(tType) && getFileType().toLower() == term.text.toLower())
        return true;
    if (runs(tDuration)) {
        const int minutes = getMinutes();
        const double limit = rt::val(term.text);
        const bool match = term.type.contains(u'>') ? minutes > limit
                                                    : (term.type.contains(u'=') ? minutes == limit : minutes < limit);
        if (match)
            return true;
    }
    if (runs(tYear) && has(text(songTexts::Year)))
        return true;
    if (runs(tTrack) && has(text(songTexts::TrackNum)))
        return true;
    if (runs(tEncoded) && has(text(songTexts::EncodedBy)))
        return true;
    if (runs(tURL) && has(text(songTexts::URL)))
        return true;
    if (runs(tCopywrite) && has(text(songTexts::Copywrite)))
        return true;
    if (runs(tOriginal) && has(text(songTexts::OriginalArtist)))
        return true;
    if (runs(tComposer) && has(text(songTexts::Composer)))
        return true;
    if (runs(tId3Title) && has(text(songTexts::Id3Title)))
        return true;
    if (runs(tId3Artist) && has(text(songTexts::Id3Artist)))
        return true;
    if (runs(tId3Album) && has(text(songTexts::Id3Album)))
        return true;
    if (runs(tComment) && has(text(songTexts::Comment)))
        return true;
    if (runs(tId3Genre) && has(text(songTexts::Id3Genre)))
        return true;
    return false;
}

// ---- Tags, guesses, playing and durations

void song::analyizeID3()
{
    m_tagVersion = 0;
    if (QStringView(getFileType()).compare(u"mp3", Qt::CaseInsensitive) == 0) {
        binfile::FileSource src(fullFilenameWithPath(false));
        readTags(src);
    }
    guessMissingNames();
}

void song::analyizeID3(const binfile::Folder& folder)
{
    m_tagVersion = 0;
    // The file type as getFileType() gives it, looked at where it stands in the name.
    const QString name = shortFilename();
    const QStringView type = QStringView(name).sliced(name.lastIndexOf(u'.') + 1);
    if (type.compare(u"mp3", Qt::CaseInsensitive) == 0) {
        binfile::FileSource src(folder, shortFilename());
        readTags(src);
    }
    guessMissingNames();
}

void song::readTags(binfile::FileSource& src)
{
    // What the tags give goes into the song at once.
    songTexts::editor e(m_texts);
    if (readID3v1(src, e))
        m_tagVersion = 1;
    if (readID3v2(src, e))
        m_tagVersion = 2;
    // The length the song will show, from the same open file and the bytes already read: as
    // setDuration(false) measures it. When the frames tell none, that is left to it (it
    // estimates from the size).
    if (e.view(songTexts::Duration).isEmpty() && src.isOpen()) {
        const double seconds = toolBox::mp3Seconds(src);
        if (seconds > 0)
            e.set(songTexts::Duration, durationText(seconds));
    }
    e.commit();
}

void song::guessMissingNames()
{
    const QLatin1StringView unknown("???");
    if (view(songTexts::Artist) == unknown || m_texts.isEmpty(songTexts::Artist))
        guessArtistName();
    if (view(songTexts::Album) == unknown || m_texts.isEmpty(songTexts::Album))
        guessAlbumName();
    if (view(songTexts::Title) == unknown || m_texts.isEmpty(songTexts::Title))
        guessSongTitle();
}

int song::getID3TagVersion() const
{
    return m_tagVersion;
}

QString song::stripAtNull(const QString& text)
{
    const qsizetype at = text.indexOf(QChar(u'\0'));
    return at < 0 ? text : text.left(at);
}

bool song::readID3v1(binfile::FileSource& src, songTexts::editor& e)
{
    if (!src.isOpen()) {
        mainModule::debugLog("Unexpected error in song.readID3v1() : " + QString(src.notAFile() ? "75 " : "53 ") +
                                 src.errorString(),
                             true);
        return false;
    }
    if (src.size() < 128) {
        mainModule::debugLog("Error in song(" + rt::str(m_num) + ").readID3v1() : length of file " +
                                 drives::toShown(fullFilenameWithPath(false)) + " was less than 128 bytes",
                             true);
        return false;
    }
    id3::V1Tag tag;
    if (!id3::readV1(src, tag))
        return false;
    e.set(songTexts::Id3Title, tag.title);
    e.set(songTexts::Title, tag.title);
    e.set(songTexts::Id3Artist, tag.artist);
    e.set(songTexts::Artist, tag.artist);
    e.set(songTexts::Id3Album, tag.album);
    e.set(songTexts::Album, tag.album);
    e.set(songTexts::Year, tag.year);
    e.set(songTexts::Comment, tag.comment);
    // (A comment whose first character is plain ASCII other than "v" holds no number: most
    // comments are decided there.)
    const char16_t lead = tag.comment.isEmpty() ? 0 : tag.comment.front().unicode();
    const bool mayHoldID = lead >= 0x80 || lead == u'v' || lead == u'V';
    if (mayHoldID && tag.comment.left(7).toLower() == u"vlqnid:") {
        const QString id = tag.comment.mid(7);
        if (rt::val(id) > 0)
            IDnum(id);
    }
    e.set(songTexts::TrackNum, QString::number(tag.track));
    if (!mainModule::genreName(tag.genre).isEmpty()) {
        const QString name = genreName(tag.genre);
        e.set(songTexts::Id3Genre, name);
        e.set(songTexts::Genre, resolveGenre(name).trimmed());
    }
    m_tagVersion = 1;
    return true;
}

bool song::readID3v2(binfile::FileSource& src, songTexts::editor& e)
{
    if (!src.isOpen()) {
        mainModule::debugLog("Error in song(" + rt::str(m_num) + ").readID3v2() : " +
                                 QString(src.notAFile() ? "75 " : "53 ") + src.errorString(),
                             true);
        return false;
    }
    QList<id3::Frame> frames;
    if (!id3::readV2(src, frames))
        return false;
    for (const id3::Frame& f : frames) {
        switch (f.field) {
        case id3::Field::TrackNum: e.set(songTexts::TrackNum, f.text); break;
        case id3::Field::EncodedBy: e.set(songTexts::EncodedBy, f.text); break;
        case id3::Field::URL: e.set(songTexts::URL, f.text); break;
        case id3::Field::Copywrite: e.set(songTexts::Copywrite, f.text); break;
        case id3::Field::OriginalArtist: e.set(songTexts::OriginalArtist, f.text); break;
        case id3::Field::Composer: e.set(songTexts::Composer, f.text); break;
        case id3::Field::Comment: e.set(songTexts::Comment, f.text); break;
        case id3::Field::Year: e.set(songTexts::Year, f.text); break;
        case id3::Field::Genre:
            e.set(songTexts::Id3Genre, f.text);
            e.set(songTexts::Genre, resolveGenre(id3::genreText(f.values)).trimmed());
            break;
        case id3::Field::Album:
            e.set(songTexts::Id3Album, f.text);
            e.set(songTexts::Album, f.text);
            break;
        case id3::Field::Artist:
            e.set(songTexts::Id3Artist, f.text);
            e.set(songTexts::Artist, f.text);
            break;
        case id3::Field::Title:
            e.set(songTexts::Id3Title, f.text);
            e.set(songTexts::Title, f.text);
            break;
        }
    }
    m_tagVersion = 2;
    return true;
}

void song::stripGenreNumber()
{
    // Only a number in brackets goes: a genre named "(Live) Jazz" keeps its name.
    const QString genre = storedGenre();
    const qsizetype close = genreReferenceEnd(genre);
    if (close >= 2)
        setText(songTexts::Genre, QStringView(genre).sliced(close + 1).trimmed());
}

// A guess is stored as a typed value is: trimmed ("track_.mp3" gives "Track", not "Track ").
void song::guessSongTitle()
{
    title(toolBox::guessTitleFromFilename(longFilename()));
}

void song::guessArtistName()
{
    artist(appLinks::get().guessMode() == 0 ? toolBox::guessFromParentFolderName(folder())
                                            : toolBox::guessFromFilenameParts("artist", longFilename()));
}

void song::guessAlbumName()
{
    album(appLinks::get().guessMode() == 0 ? toolBox::guessFromFolderName(folder())
                                           : toolBox::guessFromFilenameParts("album", longFilename()));
}

QString song::findPlayableFile()
{
    const QString& playlistLine = extra().playlistLine;
    if (toolBox::isHttpAddress(playlistLine.trimmed()))
        return playlistLine.trimmed();
    if (!playlistLine.isEmpty())
        return {};
    const QString path = fullFilenameWithPath(false);
    if (path.size() < 2 || path[1] != u':')
        return toolBox::fileReadable(path) ? path : QString();
    if (toolBox::fileReadable(path))
        return path;
    // The same path on the other drives, from C to Z. A missing file is looked at once on each
    // drive there is and logged once, by the look above: its own drive is not looked at again,
    // and a letter that names no drive holds no file.
    const QChar own = path[0].toLower();
    for (char16_t letter = u'c'; letter <= u'z'; ++letter) {
        if (QChar(letter) == own || !drives::find(QChar(letter)))
            continue;
        const QString tried = QChar(letter) + path.mid(1);
        if (toolBox::fileReadableUnlogged(tried))
            return tried;
    }
    return {};
}

bool song::play(bool doNotShowPlayer)
{
    const QString path = findPlayableFile();
    if (path.isEmpty()) {
        QString text = doNotShowPlayer ? QString("Could not play the song: the file cannot be located.")
                                       : "Could not play " + title() + " (" + drives::toShown(storedLongFilename()) +
                                             ")\r\nThe file cannot be located.";
        if (m_offline && !doNotShowPlayer)
            text += "\r\nPerhaps the disc (" + volumeLabel() + ") is not in the drive, or is being used as a coaster?";
        dialogs::msgBox(text, dialogs::vbOKOnly);
        return false;
    }
    if (getFileType().toLower() == u"cda" && IDnum() != toolBox::getCDABytes(fullFilenameWithPath(false))) {
        const int answer = dialogs::msgBox("I think you swapped discs on me, this cd track appears to be from a "
                                           "different disc.\r\nPlay anyway?",
                                           dialogs::vbYesNo);
        if (answer == dialogs::vbNo)
            return false;
    }
    // The status line and the caption tell what plays once it does.
    const QString status = "Now Playing " + artist() + "-" + album() + "-" + title();
    const QString caption = "Playing: " + title();
    auto announce = [doNotShowPlayer, status, caption] {
        if (doNotShowPlayer)
            return;
        mainModule::setStatus(status, true);
        appLinks::get().mainWindow()->setWindowTitle(caption);
    };
    const mainModule::SongPlayer player = mainModule::songPlayerForPlay();
    if (player == mainModule::SongPlayer::Dropped)
        return false;
    if (player == mainModule::SongPlayer::System) {
        // The desktop's opener may take seconds, and the user may ask for another song
        // meanwhile: only the last one asked says what plays.
        const int play = toolBox::askPlay();
        if (!toolBox::openWithSystemPlayer("song.play", path))
            return false;
        if (toolBox::lastPlayAsked(play))
            announce();
        return true;
    }
    return appLinks::get().playURL(path, !doNotShowPlayer, announce);
}

QString song::durationText(double seconds)
{
    const double minutes = std::floor(seconds / 60);
    const int rest = static_cast<int>(std::floor(seconds - 60 * minutes));
    if (rest < 0 || rest > 99 || minutes >= 1e15)
        return (minutes > 0 ? rt::str(minutes) : QString()) + ":" + QString::number(rest).rightJustified(2, u'0');
    // The common case made in one text: whole minutes print as the runtime prints them.
    char text[32];
    char* end = minutes > 0 ? std::to_chars(text, text + 20, static_cast<qint64>(minutes)).ptr : text;
    *end++ = ':';
    *end++ = char('0' + rest / 10);
    *end++ = char('0' + rest % 10);
    return QString::fromLatin1(text, end - text);
}

void song::setDuration(bool useMCImethod)
{
    const QString type = getFileType().toLower();
    const QString path = fullFilenameWithPath(false);
    double seconds = 0;
    // A length the file's header gives stands even when it is under a second: only a file that
    // could not be measured is estimated from its size.
    bool measured = false;
    if (type == u"mp3") {
        if (useMCImethod)
            seconds = toolBox::getAnyDuration(path, &measured);
        else
            seconds = toolBox::getMp3Duration(path);
    } else if (type == u"cda") {
        // Characters 85-86 of the CD id hold the minutes and 83-84 the seconds, in hexadecimal.
        const QString id = IDnum();
        auto pair = [&id](int from) {
            bool ok = false;
            const int v = id.mid(from - 1, 2).toInt(&ok, 16);
            return ok && id.size() >= from + 1 ? v : 0;
        };
        const int minutes = pair(85);
        duration((minutes > 0 ? QString::number(minutes) : QString()) + ":" +
                 QString::number(pair(83)).rightJustified(2, u'0'));
        return;
    } else {
        seconds = toolBox::getAnyDuration(path, &measured);
    }
    if (!measured && !(seconds > 0))
        seconds = 8 * m_fileSize / 128000;
    duration(durationText(seconds));
}

QString song::getSample()
{
    QString sample(2048, QChar(u'\0'));
    const QString path = fullFilenameWithPath(false);
    if (toolBox::fileReadable(path)) {
        binfile::FileSource src(path);
        const QString bytes = textfile::fromAnsi(src.read(4095, 2048));
        sample.replace(0, bytes.size(), bytes);
    }
    return sample;
}

QString song::genreName(int index)
{
    const QString name = mainModule::genreName(index);
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

// ---- Copy names

namespace {
// A number with at least four digits: 5 gives "0005", 12345 gives "12345".
QString fourDigits(int n) { return rt::format(n, "0000"); }
}

QString song::structuredCopyName(int fileNamingMethod, const QString& customNaming, const QString& number) const
{
    const QString fileType = getFileType();
    switch (fileNamingMethod) {
    // Names made from the song's details never begin with a dot, which would hide the copy.
    case 2:
        return toolBox::visibleName(toolBox::makeDeviceSafeName(artist()) + "-" + toolBox::makeDeviceSafeName(album()) +
                                    "-" + toolBox::makeDeviceSafeName(title())) +
               "." + fileType;
    case 3: return toolBox::visibleName(toolBox::makeDeviceSafeName(title())) + "." + fileType;
    case 4: {
        QString name = customNaming;
        name = toolBox::replaceText(name, "%ar", artist());
        name = toolBox::replaceText(name, "%al", album());
        name = toolBox::replaceText(name, "%ti", title());
        name = toolBox::replaceText(name, "%nm", number);
        // Cleaned as the copy's name will be, so that nothing it drops then leaves a dot in front.
        return toolBox::visibleName(toolBox::makeDeviceSafeName(toolBox::makeFilenameSafe(name))) + "." + fileType;
    }
    default: return QString();
    }
}

void song::bookAndNameCopy()
{
    appLinks::deviceNaming type;
    if (m_listNum == 1)
        appLinks::get().assignSongToDevice(m_num);
    if (m_listNum == 2) {
        appLinks::get().fitSongOnDisc(m_num);
        m_offline = true;
    }
    if (m_listNum == 1)
        type = appLinks::get().deviceType(m_outputDevice);

    // Each booking names the copy from the same name, whatever the bookings before it gave it
    // (a number alone on one player, a name made of the tags on another): as a song added
    // afresh at its place is named.
    QString base = extra().copyBase;
    if (base.isEmpty())
        base = toolBox::stripLeadingNumber(storedCopyName());
    copyFilename(base);
    // A copy's title may carry the "0005-" its ID3 tag was given on the player.
    const QString title = this->title();
    if (title.size() >= 5 && title[4] == '-' && rt::val(title.left(4)) > 0)
        setText(songTexts::Title, toolBox::stripLeadingNumber(title));

    const QString nnnn = fourDigits(m_num);
    const bool trackNumInName = frmSettings::get()->chkTrackNumFilename->isChecked();
    if (m_listNum == 1 && !type.name.isEmpty()) {
        switch (type.fileNamingMethod) {
        case 0: copyFilename(nnnn + "-" + copyFilename()); break;
        case 1: copyFilename(nnnn); break;
        case 2:
        case 3:
        case 4: copyFilename(structuredCopyName(type.fileNamingMethod, type.customNaming, nnnn)); break;
        default: break;
        }
    } else if (m_listNum == 1) {
        if (appLinks::get().deviceTypeName(m_outputDevice) == "ipod shuffle")
            copyFilename(nnnn + "." + getFileType());
        else if (trackNumInName)
            copyFilename(nnnn + "-" + copyFilename());
    } else if (m_listNum == 2 && trackNumInName) {
        copyFilename(nnnn + "-" + copyFilename());
    }

    // A playlist song keeps the offline state the playlist took from the song's own file: its
    // copy folder is not where its file is.
    setExtra(&extraFields::copyBase, base);
    if (m_listNum == 1 || m_listNum == 2)
        guessOffline();
}

void song::finishSync()
{
    const QString& path = extra().copyPath;
    keepCopyName();
    songTexts::editor e(m_texts);
    e.set(songTexts::Folder, path.endsWith('\\') ? path.chopped(1) : path);
    e.set(songTexts::LongName, extra().copyFilename);
    e.set(songTexts::ShortName, QString());
    e.commit();
}

// ---- ID3v1 write

bool song::updateID3AfterSync(QString* failure, bool flush)
{
    if (failure)
        failure->clear();
    const QString path = extra().copyPath + storedCopyName();
    frmLog* log = frmLog::get();
    log->tLog(" -> [" + drives::toShown(path) + "]");

    // Only an MP3 file holds these tags: any other copy stays its source byte for byte, so that
    // its own header stays true and the exploring of the player finds it by its size.
    if (getFileType().toLower() != "mp3") {
        log->tLog(" -> not an MP3 file, its tags are left as they are");
        return false;
    }

    bool disableV2, writeV1, trackNumInTitle;
    const appLinks::deviceNaming type = appLinks::get().deviceType(m_outputDevice);
    const QString typeName = type.name.toLower();
    if (typeName.isEmpty() || typeName == "standard" || typeName == "ipod shuffle") {
        frmSettings* settings = frmSettings::get();
        disableV2 = settings->chkDisableID3v2->isChecked();
        writeV1 = settings->chkWriteID3v1->isChecked();
        trackNumInTitle = settings->chkTrackNumID3->isChecked();
    } else {
        disableV2 = type.disableID3v2Tag;
        writeV1 = type.writeID3v1Tag;
        trackNumInTitle = type.addTrackNumToID3Tag;
    }

    try {
        if (disableV2) {
            // The song's own file (it lay on the player already, or was moved there) is its only
            // one: its tag is the user's and stays. A copy loses the tag whole, so that nothing
            // of it before the sound reads as sound.
            const QString own = fullFilenameWithPath(false);
            if (!fs::fileExists(own) || fs::sameFile(own, path)) {
                log->tLog(" -> the song's only file: its ID3v2 tag is kept");
            } else {
                log->tLog(" -> disabling ID3v2 tag");
                if (const qint64 off = toolBox::disableID3v2Tag(path); off > 0)
                    log->tLog(" -> " + QString::number(off) + " bytes of ID3v2 tag taken off the copy");
            }
        }
        if (!writeV1)
            return false;
        QFile f;
        if (path.isEmpty() || !fs::fileExists(path))
            throw toolBox::fileIOError(53, "File not found");
        // Unbuffered: what a failed write left in the file is known, and nothing is written later.
        if (!fs::openExisting(path, f, QIODevice::ReadWrite | QIODevice::Unbuffered))
            throw toolBox::fileIOError(75, "Path/File access error");
        const qint64 length = f.size();
        if (length <= 127) {
            mainModule::debugLog("error in song(" + rt::str(m_num) +
                                     ").updateID3AfterSync() : My file seems to be empty, trying to read and ID3v1 tag out of it would be bad.",
                                 true);
            return false;
        }
        qint64 at = length;
        if (!f.seek(length - 128))
            throw toolBox::fileIOError(75, "Path/File access error");
        const QByteArray last = f.read(128);
        if (last.left(3).toUpper() == "TAG") {
            log->tLog(" -> has v1 tag already, overwriting it.");
            at = length - 128;
        } else {
            log->tLog(" -> does not already have v1 tag, making a new one.");
        }
        const QString tagTitle = trackNumInTitle ? fourDigits(m_num) + "-" + title() : title();
        const QByteArray tag = toolBox::makeID3v1Tag(tagTitle, artist(), album(), text(songTexts::Year),
                                                     "vlqnID:" + IDnum().left(23),
                                                     mainModule::getGenreNumber(genre()));
        log->tLog(" -> writing tag");
        if (!f.seek(at) || f.write(tag) != tag.size() || (flush && ::fdatasync(f.handle()) != 0)) {
            const QString why = fs::whyNotWritten(path, tag.size(), fs::Writing::Append);
            // The file as it was before this write: its length, and the tag it had.
            const bool back = f.resize(length) && (at == length || (f.seek(at) && f.write(last) == last.size()));
            throw toolBox::fileIOError(75, "Path/File access error: the tag could not be written (" + why + ")" +
                                               (back ? QString() : QString("; the file could not be put back")));
        }
        return true;
    } catch (const toolBox::fileIOError& e) {
        mainModule::debugLog("Error in song(" + rt::str(m_num) + ").updateID3AfterSync() : " + QString::number(e.number) +
                                 " " + e.text,
                             true);
        if (failure)
            *failure = e.text;
        return false;
    }
}

// ---- Audio CD tracks

namespace {
// The value of two hexadecimal digits of a CD id at a 1-based character position.
double hexAt(const QString& id, int position) { return rt::val("&H" + id.mid(position - 1, 2)); }
}

double song::estimatedSize(bool bMP3) const
{
    if (IDnum().size() < 88) {
        mainModule::debugLog("Error in song().estimatedSize() : myIDnum doesn't contain enough characters to parse the "
                             "size out of it, are you sure I'm a cd audio track?",
                             true);
        mainModule::debugLog("IDnum: " + IDnum(), true);
        return bMP3 ? 5000000 : 50000000;
    }
    const double minutes = hexAt(IDnum(), 85);
    const double seconds = hexAt(IDnum(), 83);
    const double length = (minutes * 60 + seconds) / 60;
    return bMP3 ? length * 1230206 : rt::intPart(length * 10 * 1048576);
}

QString song::generateTrackName(const QString& strFileExtention) const
{
    const QString nn = rt::format(trackNum(), "00");
    const QString title = toolBox::makeDeviceSafeName(this->title());
    if (frmSettings::get()->opnGuessMode[0]->isChecked())
        return nn + "-" + title + "." + strFileExtention;
    // An artist from the CD database may begin with a dot, which would hide the copy.
    return toolBox::visibleName(toolBox::makeDeviceSafeName(artist()) + "-" + toolBox::makeDeviceSafeName(album()) +
                                "-" + nn + "-" + title) +
           "." + strFileExtention;
}

QString song::runPluginScript(const QString& command, const QString& plugin)
{
    QCheckBox* showBat = frmSettings::get()->chkShowBat;
    const bool wasShown = showBat->isChecked();
    showBat->setChecked(true);
    clsThread thread;
    clsThread::Result result = clsThread::Result::Unknown;
    if (thread.launchScript(command, 600)) {
        thread.wait();
        result = thread.scriptResult();
    }
    showBat->setChecked(wasShown);
    return clsThread::failureText(result, plugin);
}

bool song::ripTrack()
{
    const QString script = frmSettings::get()->pluginScript(0);
    if (script.isEmpty()) {
        mainModule::debugLog("The CD ripping plugin is not configured, failed to copy song from cd.", true);
        return false;
    }
    QString id = IDnum(), title = this->title(), artist;
    const QString cdIndex = rt::str(mainModule::getCDRomIndex(extra().CDAfile.left(1)));
    const QString command =
        appLinks::get().expandScriptVariables(script, id, trackNum(), title, cdIndex, artist, QString(), nullptr);
    mainModule::setStatus("Starting CD ripper plugin...");
    const QString failure = runPluginScript(command, "ripper");
    mainModule::setStatus("Done ripping CD track");
    extraToSet().wavFile = App::Path() + "\\ripTemp\\" + IDnum() + ".wav";
    // What a ripper that failed left may be part of the track only.
    if (!failure.isEmpty()) {
        mainModule::debugLog("Error in song().ripTrack : " + failure + ".", true);
        return false;
    }
    return true;
}

bool song::encTrack()
{
    const QString script = frmSettings::get()->pluginScript(1);
    if (script.isEmpty()) {
        mainModule::debugLog(
            "MP3 Encoder plugin is not configured, failed to encode file.  Wav file is still in 'ripTemp' folder.", true);
        return false;
    }
    if (!toolBox::fileReadable(extra().wavFile)) {
        mainModule::debugLog("Something must have gone wrong during the ripping process!\r\n"
                             "When I went to start encoding to MP3, I couldn't find the .wav file!\r\n"
                             "This should have been caught before now.",
                             true);
        return false;
    }
    // The import folder is settled before the encoder runs, so that the script's "$M" and the
    // file looked for afterwards are the same folder, and a refused folder changes nothing.
    const QString folder = appLinks::get().hddCopyPath(false);
    if (folder.isEmpty()) {
        mainModule::debugLog("Exiting song().encTrack : copyPath is empty, perhaps user aborted?", true);
        return false;
    }
    QString id = IDnum(), title = this->title(), artist;
    const QString cdIndex = rt::str(mainModule::getCDRomIndex(extra().CDAfile.left(1)));
    const QString command =
        appLinks::get().expandScriptVariables(script, id, trackNum(), title, cdIndex, artist, QString(), nullptr);
    const QString mp3 = folder + "\\" + IDnum() + ".mp3";
    const qint64 lengthBefore = fs::length(mp3), timeBefore = fs::modifiedTime(mp3);
    mainModule::setStatus("Starting mp3 encoder plugin...");
    QString failure = runPluginScript(command, "encoder");
    mainModule::setStatus("Done encoding to mp3");
    // Only a file the encoder made, ended well, holding MP3 sound is the song; what a failed
    // encoder left goes (the WAV file stays).
    const bool made =
        toolBox::fileExists(mp3) && (lengthBefore < 0 || fs::length(mp3) != lengthBefore || fs::modifiedTime(mp3) != timeBefore);
    if (failure.isEmpty() && !made)
        failure = "the encoder did not make [" + drives::toShown(mp3) + "]";
    else if (failure.isEmpty() && !toolBox::holdsMpegAudio(mp3))
        failure = "the encoder's file [" + drives::toShown(mp3) + "] holds no MP3 sound";
    if (!failure.isEmpty()) {
        if (made)
            fs::remove(mp3);
        mainModule::debugLog("Error in song().encTrack : " + failure + ".  Wav file is still in 'ripTemp' folder.", true);
        return false;
    }
    // From here on the song is a file of its own: the CD id is kept in CDABytes and the song
    // takes an ID number of its own.
    extraToSet().CDABytes = IDnum();
    setID(toolBox::makeRandomID());
    extraToSet().mp3File = mp3;
    return true;
}

int song::prepareCDAforSync()
{
    if (m_trackNum < 1)
        m_trackNum = trackNum();
    QString drive = mainModule::getCDRomLetter(0);
    bool found = false;
    for (int i = 0; i <= mainModule::getLastCDRomIndex(); ++i) {
        const QString letter = mainModule::getCDRomLetter(i);
        const QString path = letter + ":\\track" + rt::format(m_trackNum, "00") + ".cda";
        if (!toolBox::fileReadable(path))
            continue;
        if (toolBox::getCDABytes(path) == IDnum()) {
            extraToSet().CDAfile = path;
            found = true;
            break;
        }
        drive = letter;
    }
    if (!found) {
        appLinks& links = appLinks::get();
        links.showCDTrackFinder(volumeLabel(), m_trackNum, IDnum(), drive);
        waitWhile([&links] { return links.cdTrackFinderResult() == 0; });
        links.hideCDTrackFinder();
        switch (links.cdTrackFinderResult()) {
        case 1: extraToSet().CDAfile = links.cdTrackFinderFile(); break;
        case 3: return 2;
        case 4: return 3;
        default: return 1;
        }
    }

    if (!ripTrack()) {
        mainModule::debugLog("Error while trying to rip song #" + rt::str(m_num) + " ripTrack function returned false.",
                             true);
        return 1;
    }
    // A ripper that made nothing must not leave the song pointing at a missing file.
    if (!toolBox::fileExists(extra().wavFile)) {
        mainModule::debugLog("Error while trying to rip song #" + rt::str(m_num) + " : the ripper did not make [" +
                                 drives::toShown(extra().wavFile) + "].",
                             true);
        return 1;
    }
    setFileFromPath(extra().wavFile);
    refreshFileSize(extra().wavFile);

    if (m_listNum == 1 || (m_listNum == 2 && !appLinks::get().isAudioDisc())) {
        if (!encTrack()) {
            mainModule::debugLog("Error while trying to encode song #" + rt::str(m_num) +
                                     " encTrack function returned false.",
                                 true);
            return 1;
        }
        fs::remove(extra().wavFile);
        setFileFromPath(extra().mp3File);
        refreshFileSize(extra().mp3File);
    }
    return 0;
}

void song::setFileFromPath(const QString& path)
{
    const qsizetype p = path.lastIndexOf('\\');
    keepCopyName();
    songTexts::editor e(m_texts);
    const QString name = p < 1 ? path : path.mid(p + 1);
    e.set(songTexts::LongName, name);
    e.set(songTexts::ShortName, name);
    e.set(songTexts::Folder, p < 1 ? QString() : path.left(p));
    e.commit();
}

void song::refreshFileSize(const QString& path)
{
    const qint64 length = fs::length(path);
    if (length > 0)
        m_fileSize = static_cast<double>(length);
}

// ---- Details window and remixes

void song::showDetails() { appLinks::get().showSongDetails(*this); }

void song::setRatingMeter() { appLinks::get().setRatingMeter(*this); }

bool song::updateDetails() { return appLinks::get().storeSongDetails(*this); }

void song::addRemix(const QString& strSongID)
{
    if (isRemix(strSongID))
        return;
    remixesToSet().push_back(strSongID);
    frmLog::get()->tLog("Found a remix for " + artist() + " " + title());
    appLinks::get().setLibraryDirty(true);
    drawRemixGrid();
}

void song::appendRemixQuietly(const QString& strSongID)
{
    remixesToSet().push_back(strSongID);
}

void song::removeRemix(const QString& strSongID)
{
    std::vector<QString> kept;
    for (const QString& id : remixList())
        if (id != strSongID)
            kept.push_back(id);
    if (kept.empty())
        m_remixes.reset();
    else if (kept.size() != remixList().size())
        remixesToSet() = std::move(kept);
    drawRemixGrid();
}

namespace {
quint64 g_remixEntriesLookedAt = 0;
}

quint64 song::remixEntriesLookedAt() { return g_remixEntriesLookedAt; }

bool song::isRemix(const QString& strIDnum) const
{
    const std::vector<QString>& ids = remixList();
    g_remixEntriesLookedAt += ids.size();
    return std::find(ids.begin(), ids.end(), strIDnum) != ids.end();
}

void song::drawRemixGrid() { appLinks::get().drawRemixGrid(*this); }
