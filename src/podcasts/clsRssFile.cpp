#include "podcasts/clsRssFile.h"
#include "platform/drives.h"
#include "core/appLinks.h"
#include "core/clsThread.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/listman.h"
#include "platform/Application.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/batchThread.h"
#include "platform/lease.h"
#include "platform/runtime.h"
#include "platform/shell.h"
#include "platform/textfile.h"
#include "podcasts/frmRSSFeedDetails.h"
#include "podcasts/frmRSSFileDownload.h"
#include "podcasts/rssMan.h"
#include "song/id3.h"
#include "song/song.h"
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <zlib.h>

namespace {

// The download's work files in the folder it goes to: the part file the downloader writes, its
// log, the "ok" file the batch leaves when the downloader ended with success, and the episode
// unpacked when the server sent it packed with gzip. They go under
// short names of their own that carry the run's mark ("~download-4711-123456-1.part"), so they
// fit wherever the episode's name fits, no other run (another copy of the program sharing the
// folder) ever takes them, and what a dead run left behind is known as its own. The run holds a
// lease on the part file while the download runs.
const QString kWorkPrefix = QStringLiteral("~download");
const QString kWorkSuffixes[4] = {QStringLiteral(".part"), QStringLiteral(".part.log"), QStringLiteral(".part.ok"),
                                  QStringLiteral(".part.unpacked")};
// The most bytes a packed episode is unpacked to: about as much as a FAT32 drive holds in a file.
constexpr qint64 kMaxUnpackedEpisode = qint64(4) << 30;
// The longest name a folder holds, in bytes.
constexpr int kMaxNameBytes = 255;
// The downloader's options: the server's responses in its log (their status, type and length are
// checked), a progress line every 3 MB there, and a cut or stalled transfer tried three times
// before it counts as failed.
const QString kDownloaderOptions =
    QStringLiteral("--server-response --progress=dot:mega --timeout=60 --tries=3 --waitretry=1");
// How often the progress window is brought up to date.
constexpr int kProgressMs = 250;
// True while an item downloads.
bool g_downloading = false;

// The files the downloads of this run made, as they made them: a download of the same address
// into the same folder refreshes its file, and no other download ever replaces it.
struct madeFile {
    QString path;
    QString url;
    qint64 size = -1;
    qint64 modified = -1;
};
std::vector<madeFile> g_made;

// The file that a download of the address made in the folder (ending in a backslash), when it is still
// as that download left it; "" otherwise.
QString earlierDownload(const QString& folder, const QString& url)
{
    for (const madeFile& m : g_made)
        if (m.url == url && m.path.startsWith(folder, Qt::CaseInsensitive) && !m.path.mid(folder.size()).contains(u'\\') &&
            fs::length(m.path) == m.size && fs::modifiedTime(m.path) == m.modified)
            return m.path;
    return QString();
}

void noteDownload(const QString& path, const QString& url)
{
    std::erase_if(g_made, [&](const madeFile& m) { return m.path.compare(path, Qt::CaseInsensitive) == 0; });
    g_made.push_back({path, url, fs::length(path), fs::modifiedTime(path)});
}

// The folder a download goes to, as the settings name it (no "\\" at its end but at a drive's).
QString downloadFolder(bool useTempFolder)
{
    const frmSettings* settings = frmSettings::get();
    // A folder the settings hold as the host writes it ("/home/me/Podcasts") is taken in its drive
    // form, so that every path the download builds from it is in that one form.
    const QString typed = (useTempFolder ? settings->txtRssTempPath : settings->txtRssDownloadPath)->text();
    const drives::Typed mapped = drives::fromTyped(typed);
    QString folder = batchText::clean(mapped.error.isEmpty() ? mapped.path : typed);
    while (folder.size() > 3 && folder.endsWith(u'\\'))
        folder.chop(1);
    return folder;
}

// A work file of a download, exactly as a run names them: "~download-4711-123456-12.part",
// ".part.log" or ".part.ok"; its work name ("~download-4711-123456-12") in `work` and the mark
// of the run that made it ("4711-123456") in `mark`. A name of any other form (a file of the
// user's such as "~download1.part") is none.
bool isWorkFile(const QString& name, QString& work, QString& mark)
{
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0 || !name.startsWith(kWorkPrefix + u'-'))
        return false;
    const QString stem = name.left(dot), rest = name.mid(dot);
    if (std::none_of(std::begin(kWorkSuffixes), std::end(kWorkSuffixes), [&](const QString& suffix) { return rest == suffix; }))
        return false;
    const QStringList numbers = stem.mid(kWorkPrefix.size() + 1).split(u'-');
    if (numbers.size() != 3)
        return false;
    for (const QString& n : numbers)
        if (n.isEmpty() || n.size() > 20 || std::any_of(n.begin(), n.end(), [](QChar c) { return c < u'0' || c > u'9'; }))
            return false;
    work = stem;
    mark = numbers[0] + u'-' + numbers[1];
    return true;
}

// Why the downloader failed, in the user's words: what the server answered, the folder it could
// not write, the server it could not reach; else the downloader's own last word.
QString downloaderFailure(const QString& log, const clsRssFile::serverAnswer& answer, const QString& folder)
{
    QString said;
    QString unreached;
    QString unwritten;
    for (const QString& raw : log.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || raw.front().isSpace())
            continue;
        said = line;
        // "Connecting to h:80... failed: Connection refused."
        if (line.startsWith(u"Connecting to") && line.contains(u"failed: "))
            unreached = line.section(QStringLiteral("failed: "), 1).chopped(line.endsWith(u'.') ? 1 : 0);
        else if (line.contains(u"unable to resolve host address"))
            unreached = "no such host";
        // "Cannot write to '~download-….part' (No space left on device)."
        else if (line.startsWith(u"Cannot write to") && line.contains(u'('))
            unwritten = line.section(u'(', -1).section(u')', 0, 0);
    }
    if (answer.status >= 300)
        return "the server answered " + QString::number(answer.status) +
               (answer.reason.isEmpty() ? QString() : " " + answer.reason);
    if (!unwritten.isEmpty())
        return "the folder " + drives::toShown(folder) + " cannot be written (" +
               toolBox::escapeControls(unwritten.left(100)) + ")";
    if (!unreached.isEmpty() && answer.status == 0)
        return "the server cannot be reached (" + toolBox::escapeControls(unreached.left(100)) + ")";
    if (said.endsWith(u'.'))
        said.chop(1);
    return "the downloader failed" + (said.isEmpty() ? QString() : ": " + toolBox::escapeControls(said.left(300)));
}

// A cell of the grid row: at most as much as a song's text holds (the grid lays out every cell
// it paints, and a feed's text may be far longer), a control character as a blank (a tab would
// start the next cell).
QString cellText(const QString& s) { return toolBox::blankControls(clsRssFile::shown(s)); }

}

void clsRssFile::isNew(bool b)
{
    if (!b && m_isNew)
        rssMan::markSeen(getSeenKey());
    else if (b && !m_isNew)
        rssMan::unmarkSeen(getSeenKey());
    m_isNew = b;
    if (listman::getMode() == 4)
        listman::refreshList();
}

QString clsRssFile::downloadedTo() const
{
    return m_downloadedTo.isEmpty() ? QStringLiteral("(Not downloaded)") : m_downloadedTo;
}

void clsRssFile::cloneSelf(const clsRssFile& s)
{
    m_Num = s.m_Num;
    m_RssUrl = s.m_RssUrl;
    m_url = s.m_url;
    m_FileName = s.m_FileName;
    m_typeExtension = s.m_typeExtension;
    m_title = s.m_title;
    m_fileSize = s.m_fileSize;
    m_DateTime = s.m_DateTime;
    m_author = s.m_author;
    m_downloadTemp = s.m_downloadTemp;
    m_downloadFile = s.m_downloadFile;
    m_server = s.m_server;
    m_IDnum = s.m_IDnum;
    m_heldID = s.m_heldID;
    m_isNew = s.m_isNew;
}

void clsRssFile::init(int n)
{
    m_Num = n;
    m_FileName = fileNameFromUrl(m_url, m_typeExtension);
    m_offline = true;
    m_IDnum = toolBox::makeRandomID();
    m_heldID.hold(m_IDnum);
    m_isNew = rssMan::isUnseen(getSeenKey());
}

void clsRssFile::url(const QString& address)
{
    m_url = address;
    m_server = toolBox::getHostFromURL(address);
}

QString clsRssFile::extensionOfType(const QString& type, const std::function<bool(const QString&)>& known)
{
    // The types feeds give sound and video files, each with the extensions its files go by, the
    // usual one first.
    static const QHash<QString, QStringList> extensions = [] {
        QHash<QString, QStringList> e;
        const auto add = [&e](std::initializer_list<const char*> types, const QStringList& names) {
            for (const char* t : types)
                e.insert(QString::fromLatin1(t), names);
        };
        add({"audio/mpeg", "audio/mp3", "audio/mpeg3", "audio/x-mpeg", "audio/x-mp3", "audio/x-mpeg3", "audio/mpg",
             "audio/x-mpg"},
            {"mp3"});
        add({"audio/mp4", "audio/x-m4a", "audio/m4a", "audio/mp4a-latm"}, {"m4a", "mp4"});
        add({"audio/x-m4b", "audio/m4b"}, {"m4b", "m4a", "mp4"});
        add({"audio/aac", "audio/aacp", "audio/x-aac"}, {"aac", "m4a"});
        add({"video/mp4", "video/mpeg4"}, {"mp4", "m4v"});
        add({"video/x-m4v", "video/m4v"}, {"m4v", "mp4"});
        add({"audio/ogg", "audio/x-ogg", "audio/vorbis", "audio/x-vorbis+ogg"}, {"ogg", "oga"});
        add({"audio/opus"}, {"opus", "ogg"});
        add({"video/ogg"}, {"ogv", "ogg"});
        add({"audio/wav", "audio/x-wav", "audio/wave", "audio/vnd.wave"}, {"wav"});
        add({"audio/aiff", "audio/x-aiff"}, {"aif", "aiff", "aifc"});
        add({"audio/x-ms-wma"}, {"wma"});
        add({"video/x-ms-wmv"}, {"wmv"});
        add({"video/x-ms-asf"}, {"asf"});
        add({"audio/flac", "audio/x-flac"}, {"flac"});
        add({"audio/webm"}, {"weba", "webm"});
        add({"video/webm"}, {"webm"});
        add({"video/quicktime"}, {"mov"});
        add({"video/mpeg"}, {"mpg", "mpeg"});
        add({"video/x-matroska"}, {"mkv"});
        add({"audio/x-matroska"}, {"mka"});
        add({"audio/3gpp", "video/3gpp"}, {"3gp"});
        add({"audio/mp2", "audio/x-mp2"}, {"mp2"});
        return e;
    }();
    // "audio/mpeg; charset=binary" is audio/mpeg.
    const QString t = type.section(u';', 0, 0).trimmed().toLower();
    for (const QString& extension : extensions.value(t))
        if (known(extension))
            return extension;
    return QString();
}

QString clsRssFile::fileNameFromUrl(const QString& address, const QString& typeExtension)
{
    if (!typeExtension.isEmpty()) {
        // The last part of the address's path ("123" of "/episodes/123?token=x"); for a page
        // given a query ("get.php?file=show12") or no path, the address's own name; else
        // "episode". The extension is the type's; one of another type stays part of the name.
        const QString path = pathOf(address);
        const qsizetype slash = path.lastIndexOf(u'/');
        QString stem = slash > address.indexOf(u"//") + 1 ? path.mid(slash + 1) : QString();
        if (stem.isEmpty() || (stem.contains(u'.') && path.size() < address.size()))
            stem = fileNameFromUrl(address);
        if (stem.isEmpty())
            stem = QStringLiteral("episode");
        return stem + u'.' + typeExtension;
    }
    QString name = address;
    for (qsizetype i = address.size() - 1; i >= 0; --i) {
        const QChar c = address[i];
        if (c == u'&' || c == u'?' || c == u'=' || c == u'\\' || c == u'/') {
            name = address.mid(i + 1);
            break;
        }
    }
    // A query string after a file of a known type ("ep1.mp3?source=rss") does not name it.
    if (!toolBox::isMusicFileType(toolBox::getFileExtension(name))) {
        const QString path = pathOf(address);
        const QString last = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
        if (path.size() < address.size() && toolBox::isMusicFileType(toolBox::getFileExtension(last)))
            return last;
    }
    return name;
}

QString clsRssFile::pathOf(const QString& address)
{
    qsizetype cut = address.indexOf(u'?');
    const qsizetype hash = address.indexOf(u'#');
    if (cut < 0 || (hash >= 0 && hash < cut))
        cut = hash;
    return cut < 0 ? address : address.left(cut);
}

QString clsRssFile::localFileName(const QString& fileName)
{
    // "My%20Show.mp3" is saved as "My Show.mp3", made safe as one name. The bytes escaped are
    // UTF-8 where they are valid, else Windows-1252 ("caf%E9.mp3" is "café.mp3").
    QString unescaped;
    textfile::decodeAppend(unescaped, QByteArray::fromPercentEncoding(fileName.toUtf8()));
    QString name = toolBox::makeFilenameSafe(unescaped).trimmed();
    // A name that starts with a dot (".x.mp3", "..%2F..%2Fx.mp3") would be a hidden file. The
    // dots go, but not the one of its type: "..mp3" is saved as "_.mp3", not as "mp3".
    const bool typed = name.contains(u'.');
    while (name.startsWith(u'.') || name.startsWith(u' '))
        name.remove(0, 1);
    if (typed && !name.isEmpty() && !name.contains(u'.'))
        name.prepend(QStringLiteral("_."));
    return name;
}

QString clsRssFile::shown(const QString& text) { return text.left(id3::kMaxText); }

bool clsRssFile::isWebAddress(const QString& address)
{
    const QString a = address.trimmed();
    return toolBox::isHttpAddress(a) && !toolBox::hasControls(a);
}

QString clsRssFile::getSeenKey() const { return m_author + m_title + m_FileName + m_url; }

void clsRssFile::readDownloadedSize()
{
    if (m_downloadFile.isEmpty())
        return;
    const qint64 size = fs::length(m_downloadFile);
    m_fileSize = size < 0 ? 0 : static_cast<double>(size);
}

bool clsRssFile::downloading() { return g_downloading; }

clsRssFile::serverAnswer clsRssFile::readServerAnswer(const QString& log)
{
    // The downloader writes each response's status line and headers indented by two blanks,
    // between lines of its own; a redirect or a retry adds another response.
    // Only a success's body is saved: a redirect's page (a tracking or CDN hop) or an error's is not,
    // and its length is not the download's.
    serverAnswer answer;
    bool inResponse = false;
    qint64 contentLength = -1;
    qint64 rangeTotal = -1;
    qint64 savedLength = -1;
    const auto finish = [&] {
        if (inResponse && answer.status >= 200 && answer.status < 300)
            savedLength = answer.status == 206 ? rangeTotal : contentLength;
    };
    // A line the downloader is still writing is not read yet: "Content-Length: 40" may become 4000000.
    QStringList lines = log.split(u'\n');
    lines.removeLast();
    for (const QString& raw : lines) {
        const QString line = raw.endsWith(u'\r') ? raw.chopped(1) : raw;
        const bool indented = line.startsWith(u"  ") && !line.startsWith(u"   ");
        const QString text = line.trimmed();
        if (indented && text.startsWith(u"HTTP/")) {
            finish();
            answer = serverAnswer();
            inResponse = true;
            contentLength = rangeTotal = -1;
            answer.status = text.section(u' ', 1, 1, QString::SectionSkipEmpty).toInt();
            answer.reason = toolBox::escapeControls(text.section(u' ', 2, -1, QString::SectionSkipEmpty).left(100));
            continue;
        }
        if (!inResponse)
            continue;
        if (!indented) {
            // The response's head has ended; what follows is the downloader's own.
            finish();
            inResponse = false;
            continue;
        }
        const qsizetype colon = text.indexOf(u':');
        if (colon <= 0)
            continue;
        const QString name = text.left(colon).trimmed().toLower();
        const QString value = text.mid(colon + 1).trimmed();
        bool ok = false;
        if (name == u"content-type") {
            answer.contentType = toolBox::escapeControls(value.section(u';', 0, 0).trimmed().left(100)); // as sent
        } else if (name == u"content-encoding") {
            QStringList codings;
            for (const QString& coding : value.toLower().split(u',')) {
                const QString c = coding.trimmed();
                if (!c.isEmpty() && c != u"identity")
                    codings << c;
            }
            answer.encoding = toolBox::escapeControls(codings.join(u", ").left(100));
        } else if (name == u"content-length") {
            const qint64 v = value.toLongLong(&ok);
            if (ok && v >= 0)
                contentLength = v;
        } else if (name == u"content-range") {
            // "bytes 500000-999999/1000000": the whole length follows the slash.
            const qint64 v = value.section(u'/', 1).trimmed().toLongLong(&ok);
            if (ok && v >= 0)
                rangeTotal = v;
        }
    }
    finish();
    answer.length = savedLength;
    return answer;
}

QString clsRssFile::fitName(const QString& name, const QString& added)
{
    // The extension stays (a short one: a long "extension" is part of the name); the stem gives way.
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool hasExtension = dot > 0 && name.size() - dot <= 16;
    // No more characters than bytes fit (a name of an address may be megabytes long).
    QString stem = (hasExtension ? name.left(dot) : name).left(kMaxNameBytes + 1);
    if (stem.size() > 1 && stem.back().isHighSurrogate())
        stem.chop(1);
    const QString extension = hasExtension ? name.mid(dot) : QString();
    const auto bytes = [&] { return (stem + added + extension).toUtf8().size(); };
    while (bytes() > kMaxNameBytes && !stem.isEmpty()) {
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
        // No blank or dot is left at the cut.
        while (stem.endsWith(u' ') || stem.endsWith(u'.'))
            stem.chop(1);
    }
    return stem + added + extension;
}

QString clsRssFile::freeFileName(const QString& folder, const QString& name)
{
    QString candidate = fitName(name, QString());
    for (int n = 2; fs::exists(folder + candidate); ++n)
        candidate = fitName(name, " (" + QString::number(n) + ")");
    return candidate;
}

bool clsRssFile::isWebPage(const QByteArray& head)
{
    // The start as text, in the form its byte-order mark names (a page's markup is ASCII).
    QString text;
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        QStringDecoder decode(head.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        text = decode(head.mid(2));
    } else {
        text = QString::fromLatin1(head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head);
    }
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f'; };
    // "<html" names the element only when the name ends there ("<html>", "<html lang=en>").
    const auto startsTag = [&](qsizetype at, QStringView tag) {
        if (!QStringView(text).mid(at).startsWith(tag, Qt::CaseInsensitive))
            return false;
        const qsizetype after = at + tag.size();
        return after >= text.size() || isBlank(text[after]) || text[after] == u'>' || text[after] == u'/';
    };
    qsizetype at = 0;
    while (true) {
        while (at < text.size() && isBlank(text[at]))
            ++at;
        // An XML declaration or a comment may come before the document's start.
        const bool declaration = QStringView(text).mid(at).startsWith(u"<?xml", Qt::CaseInsensitive);
        const bool comment = QStringView(text).mid(at).startsWith(u"<!--");
        if (!declaration && !comment)
            break;
        const qsizetype end = text.indexOf(declaration ? u"?>" : u"-->", at);
        if (end < 0)
            return false;
        at = end + (declaration ? 2 : 3);
    }
    if (QStringView(text).mid(at).startsWith(u"<!doctype", Qt::CaseInsensitive)) {
        qsizetype name = at + 9;
        while (name < text.size() && isBlank(text[name]))
            ++name;
        return name > at + 9 && startsTag(name, u"html");
    }
    for (const char16_t* tag : {u"<html", u"<head", u"<body", u"<title", u"<meta"})
        if (startsTag(at, tag))
            return true;
    return false;
}

bool clsRssFile::isTextType(const QString& type)
{
    const QString t = type.trimmed().toLower();
    const QString subtype = t.section(u'/', 1);
    return t.startsWith(u"text/") || subtype.endsWith(u"xml") || subtype.endsWith(u"json");
}

bool clsRssFile::isMediaStart(const QByteArray& head)
{
    const auto at = [&](qsizetype i) { return i < head.size() ? static_cast<unsigned char>(head[i]) : -1; };
    const auto is = [&](qsizetype i, QByteArrayView bytes) {
        return i <= head.size() && QByteArrayView(head).sliced(i).startsWith(bytes);
    };
    // An MPEG audio frame (and an AAC one in ADTS) begins with eleven bits set.
    if (at(0) == 0xFF && at(1) >= 0 && (at(1) & 0xE0) == 0xE0)
        return true;
    // An MPEG transport stream: a sync byte every 188 bytes.
    if (at(0) == 0x47 && at(188) == 0x47)
        return true;
    // The marks are checked far enough that no text reads as one ("FORMAT ERROR" is no AIFF file).
    return (is(0, "ID3") && at(3) >= 2 && at(3) <= 4) || is(0, "OggS") || is(0, "fLaC") ||
           (is(0, "RIFF") && (is(8, "WAVE") || is(8, "AVI "))) || (is(0, "FORM") && (is(8, "AIFF") || is(8, "AIFC"))) ||
           is(4, "ftyp") || // an MP4, M4A or MOV file's first box
           is(0, QByteArrayView("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16)) || // ASF
           is(0, QByteArrayView("\x1A\x45\xDF\xA3", 4)) ||                         // Matroska, WebM
           is(0, QByteArrayView("FLV\x01", 4)) || is(0, QByteArrayView(".snd\x00\x00", 6)) || is(0, "#!AMR") ||
           is(0, QByteArrayView("caff\x00\x01", 6)) || is(0, "wvpk") || is(0, "MPCK") ||
           is(0, QByteArrayView("\x00\x00\x01\xBA", 4)) || // an MPEG program stream
           is(0, QByteArrayView("\x00\x00\x01\xB3", 4));   // MPEG video
}

bool clsRssFile::isText(const QByteArray& head)
{
    if (isMediaStart(head))
        return false;
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return true; // UTF-16, as its byte-order mark says
    // Text in any 8-bit form holds no control byte but blanks and line ends; sound holds them.
    return std::none_of(head.begin(), head.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7F;
    });
}

QString clsRssFile::notAnEpisode(const QByteArray& head, const QString& type)
{
    if (isWebPage(head))
        return "the server sent a web page" + (type.isEmpty() ? QString() : " (" + type + ")") + ", not an episode";
    if (!isText(head))
        return QString();
    // Text under a text type is named by that type; under another (or none) by what it reads as.
    if (isTextType(type))
        return "the server sent " + type + ", not an episode";
    QByteArray start = head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head;
    start = start.trimmed();
    const QString kind = start.startsWith('{') ? QStringLiteral("JSON")
                         : start.startsWith('<') ? QStringLiteral("XML")
                                                 : QStringLiteral("text");
    return "the server sent " + kind + (type.isEmpty() ? " with no type" : " typed " + type) + ", not an episode";
}

bool clsRssFile::isGzip(const QByteArray& head)
{
    // Its two marks and the one way of packing gzip knows.
    return head.startsWith(QByteArrayView("\x1F\x8B\x08", 3));
}

QString clsRssFile::unpackGzip(const QString& from, const QString& to, qint64 cap, const std::function<bool()>& goOn)
{
    QFile in(fs::host(from)), out(fs::host(to));
    if (!in.open(QIODevice::ReadOnly))
        return "cannot be read (" + in.errorString() + ")";
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return "cannot be unpacked into a file (" + out.errorString() + ")";
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) // gzip's wrapper only
        return "cannot be unpacked (" + QString::fromLatin1(z.msg ? z.msg : "no memory") + ")";
    const auto endZ = qScopeGuard([&z] { inflateEnd(&z); });
    constexpr qsizetype kStep = 256 * 1024;
    QByteArray packed(kStep, '\0'), unpacked(kStep, '\0');
    qint64 written = 0;
    bool ended = false; // the last member came to its end
    while (true) {
        if (!goOn())
            return QStringLiteral("was stopped");
        const qint64 n = in.read(packed.data(), kStep);
        if (n < 0)
            return "cannot be read (" + in.errorString() + ")";
        if (n == 0)
            break;
        z.next_in = reinterpret_cast<Bytef*>(packed.data());
        z.avail_in = static_cast<uInt>(n);
        // Until the bytes read are taken and zlib holds nothing more to write.
        for (bool more = true; more;) {
            if (ended) {
                // After a member only another member may follow; anything else (padding some
                // servers add) is passed over.
                if (z.avail_in == 0 || *z.next_in != 0x1F)
                    break;
                inflateReset(&z);
                ended = false;
            }
            z.next_out = reinterpret_cast<Bytef*>(unpacked.data());
            z.avail_out = static_cast<uInt>(kStep);
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return "is damaged (" + QString::fromLatin1(z.msg ? z.msg : "unreadable") + ")";
            const qint64 made = kStep - z.avail_out;
            if (written + made > cap)
                return "unpacks to more than " + QString::number(cap / 1048576) + " MB";
            if (made > 0 && out.write(unpacked.constData(), made) != made)
                return "cannot be written (" + out.errorString() + ")";
            written += made;
            ended = rc == Z_STREAM_END;
            if (rc == Z_BUF_ERROR && made == 0) {
                if (z.avail_in > 0)
                    return QStringLiteral("is damaged (unreadable)"); // zlib takes no more with room to write
                break;
            }
            more = z.avail_in > 0 || z.avail_out == 0;
            if (made > 0 && !goOn())
                return QStringLiteral("was stopped");
        }
        if (ended && z.avail_in > 0)
            break; // what follows the last member
    }
    if (!ended)
        return QStringLiteral("is cut short");
    if (!out.flush())
        return "cannot be written (" + out.errorString() + ")";
    out.close();
    if (out.error() != QFileDevice::NoError)
        return "cannot be written (" + out.errorString() + ")";
    return QString();
}

void clsRssFile::removeLeftovers()
{
    // A download's batch that no run holds has ended (its run was ended before it): its batch
    // file goes. One that runs (of another copy of the program) keeps its files.
    const QString home = App::Path();
    for (const QString& name : fs::listFiles(home)) {
        if (name.size() <= 10 || !name.startsWith(u"thread", Qt::CaseInsensitive) ||
            !name.endsWith(u".bat", Qt::CaseInsensitive))
            continue;
        const QString file = home + "\\" + name;
        QByteArray bytes;
        if (!fs::readHead(file, fs::cap::kSmall, bytes) ||
            !textfile::decode(bytes).contains(" -O \"" + kWorkPrefix, Qt::CaseInsensitive))
            continue; // not a download's
        if (!batchThread::inUse(file))
            fs::remove(file);
    }
    // Work files go only when they are surely a dead run's: named as a run names them, by a run
    // that has ended, with no lease on them, and not open in a program (the downloader of a run
    // that was killed may write on).
    for (const QString& folder : {downloadFolder(false), downloadFolder(true)}) {
        if (folder.isEmpty() || !fs::dirExists(folder))
            continue;
        const QString inFolder = folder.endsWith(u'\\') ? folder : folder + u'\\';
        for (const QString& name : fs::listFiles(folder)) {
            QString work, mark;
            if (!isWorkFile(name, work, mark) || lease::markLives(mark) ||
                lease::held(fs::host(inFolder + work + kWorkSuffixes[0])) || lease::openAnywhere(fs::host(inFolder + name)))
                continue;
            fs::remove(inFolder + name);
        }
    }
}

bool clsRssFile::download(bool useTempFolder)
{
    // Nothing starts once the exit is confirmed.
    if (appLinks::get().programEnding())
        return false;
    // The progress window and the work files belong to one download.
    if (g_downloading) {
        mainModule::logError("rssFile.download", "[" + m_url + "] waits: another episode is downloading");
        return false;
    }
    m_downloadProblem.clear();
    const QString folder = downloadFolder(useTempFolder);
    // The downloader is given web addresses only: anything else could be read by it as an option.
    if (!isWebAddress(m_url)) {
        mainModule::logError("rssFile.download", "not a web address [" + toolBox::escapeControls(m_url) + "]");
        m_downloadProblem = "not a web address";
        return false;
    }
    // The file is written inside the folder only, under the name the item shows.
    const QString name = localFileName(m_FileName);
    if (name.isEmpty()) {
        mainModule::logError("rssFile.download", "no file name in [" + m_url + "]");
        m_downloadProblem = "the address names no file";
        return false;
    }
    // A folder the files cannot go to is named, so the user can mend it.
    const auto folderProblem = [&](const QString& problem) {
        m_downloadProblem = "the folder " + drives::toShown(folder) + " " + problem;
        mainModule::logError("rssFile.download",
                             "[" + m_url + "] the folder [" + drives::toShown(folder) + "] " + problem);
        return false;
    };
    if (folder.startsWith(u'/') || folder.startsWith(u'~'))
        return folderProblem("is on no drive letter");
    // A volume unmounted since the program started leaves its empty mount point on the disk that
    // held it: an episode downloaded there would be on the wrong disk, hidden once it is back.
    if (folder.size() >= 2 && folder.at(1) == u':' && drives::volumeGone(folder.at(0)))
        return folderProblem("is on a volume that is no longer mounted");
    if (!fs::dirExists(folder) && !fs::makeDir(folder))
        return folderProblem("cannot be made");
    const QString inFolder = folder.endsWith(u'\\') ? folder : folder + u'\\';
    // What downloads of an earlier run left behind goes first: it is neither an episode nor
    // in the way of one.
    removeLeftovers();
    // A download refreshes the file an earlier download of the same address made in that folder;
    // otherwise it takes a name no file there has, so it never replaces another episode or a file
    // of the user's. Two items whose addresses end in the same name get a file each.
    const QString earlier = earlierDownload(inFolder, m_url);
    const bool refresh = !earlier.isEmpty();
    const QString target = refresh ? earlier : inFolder + freeFileName(inFolder, name);
    const QString targetName = target.mid(target.lastIndexOf(u'\\') + 1);
    // The download goes to a part file first: a failed one leaves an earlier copy as it was. The
    // downloader writes what the server answered into a log beside it, and the batch leaves an
    // "ok" file only when the downloader ended with success. They take the first name of this
    // run of which the folder has none, and the part file is made at once with the run's lease on
    // it, held until the download is over.
    QString work;
    int partLease = -1;
    for (int n = 1; work.isEmpty(); ++n) {
        const QString candidate = kWorkPrefix + u'-' + lease::runMark() + u'-' + QString::number(n);
        if (std::any_of(std::begin(kWorkSuffixes), std::end(kWorkSuffixes),
                        [&](const QString& suffix) { return fs::exists(inFolder + candidate + suffix); }))
            continue;
        partLease = lease::create(fs::host(inFolder + candidate + kWorkSuffixes[0]), QByteArray());
        if (partLease < 0) {
            if (fs::exists(inFolder + candidate + kWorkSuffixes[0]))
                continue;
            return folderProblem("cannot be written");
        }
        work = candidate;
    }
    const std::unique_ptr<int, void (*)(int*)> heldLease(&partLease, [](int* fd) { lease::release(*fd); });
    const QString partName = work + kWorkSuffixes[0];
    const QString logName = work + kWorkSuffixes[1];
    const QString okName = work + kWorkSuffixes[2];
    const QString partFile = inFolder + partName, logFile = inFolder + logName, okFile = inFolder + okName;
    const QString unpackedFile = inFolder + work + kWorkSuffixes[3];
    const auto removeWorkFiles = [&] {
        for (const QString& f : {partFile, logFile, okFile, unpackedFile})
            fs::remove(f);
    };
    // The folder takes the files: the log is made now (the downloader writes it anew).
    if (!fs::writeAll(logFile, QByteArray())) {
        fs::remove(partFile);
        return folderProblem("cannot be written");
    }
    const QString q = "\"";
    const QString command = "@echo off\r\n" + folder.left(2) + "\r\ncd " + q + folder + q + "\r\n" + q +
                            batchText::clean(App::Path()) + "\\plugins\\wget.exe" + q + " " + kDownloaderOptions +
                            " --output-file=" + q + logName + q + " -O " + q + partName + q + " " + q +
                            batchText::clean(m_url) + q + "\r\nif not errorlevel 1 echo done> " + q + okName + q;

    g_downloading = true;
    // (Until the episode is unpacked and judged: the loop turns meanwhile.)
    const auto downloadEnds = qScopeGuard([] { g_downloading = false; });
    frmRSSFileDownload* window = frmRSSFileDownload::get();
    window->begin(shown(m_title), drives::toShown(targetName));
    clsThread thread;
    thread.removeWhenEnded({partFile, logFile, okFile});
    // The window shows how far it is and offers Stop, so the download never times out.
    const bool launched = thread.launch(command, 0);
    qint64 announced = -1;
    QElapsedTimer sinceShown;
    sinceShown.start();
    bool stopAsked = false;
    if (launched) {
        waitWhile([&] {
            if (frmRSSFileDownload::exists() && frmRSSFileDownload::get()->stopAsked()) {
                stopAsked = true;
                return false;
            }
            if (sinceShown.elapsed() >= kProgressMs && frmRSSFileDownload::exists()) {
                sinceShown.restart();
                if (announced < 0) {
                    QByteArray log;
                    if (fs::readAll(logFile, log, fs::cap::kMedium))
                        announced = readServerAnswer(QString::fromLatin1(log)).length;
                }
                const qint64 got = fs::length(partFile);
                if (got >= 0)
                    frmRSSFileDownload::get()->showProgress(got, announced);
            }
            return thread.isOpen();
        });
        // Stopped by the user, or the program ended meanwhile: the downloader ends now.
        thread.stop();
    }
    const auto programEnding = [] { return Application::programEnded() || appLinks::get().programEnding(); };
    bool ending = programEnding();
    // The window goes once the episode has its name: it names the file as it was saved.
    const auto hideWindow = qScopeGuard([] {
        if (frmRSSFileDownload::exists())
            frmRSSFileDownload::get()->hide();
    });

    // The download counts only when the downloader ended with success, the file has the length
    // the server announced, and its bytes are an episode's (unpacked when they came packed),
    // whatever type the server gave them.
    QString why;
    QString episode = partFile; // the file that becomes the episode
    QByteArray logBytes;
    fs::readAll(logFile, logBytes, fs::cap::kMedium);
    const QString log = QString::fromUtf8(logBytes);
    const serverAnswer answer = readServerAnswer(log);
    const qint64 got = fs::length(partFile);
    if (!launched) {
        why = "the downloader could not be started";
    } else if (stopAsked) {
        why = "stopped by the user";
    } else if (thread.stopped() || ending) {
        why = "stopped: the program ended";
    } else if (thread.lost() && !fs::fileExists(okFile)) {
        why = "the command processor ended before the download did";
    } else if (!fs::fileExists(okFile)) {
        why = downloaderFailure(log, answer, folder);
    } else if (answer.length >= 0 && got != answer.length) {
        why = "the server announced " + QString::number(answer.length) + " bytes and sent " +
              QString::number(std::max<qint64>(got, 0));
    } else if (got <= 0) {
        why = "nothing was downloaded";
    } else if (QByteArray head; !fs::readHead(partFile, 1024, head)) {
        why = "the download cannot be read";
    } else if (answer.encoding != u"gzip" && answer.encoding != u"x-gzip" && !answer.encoding.isEmpty() &&
               !isMediaStart(head)) {
        // (The downloader asks for no packing, and undoes none.)
        why = "the episode came packed as " + answer.encoding + ", which cannot be read";
    } else {
        // Packed with gzip (said so or not): the episode is what it unpacks to. (A downloader
        // that unpacked it already left the bytes themselves.)
        if (isGzip(head)) {
            const QString unpackProblem = unpackGzip(partFile, unpackedFile, kMaxUnpackedEpisode, [&] {
                if (msSinceEvents() >= 30)
                    doEvents();
                return !programEnding() && !(frmRSSFileDownload::exists() && frmRSSFileDownload::get()->stopAsked());
            });
            ending = programEnding();
            if (ending)
                why = "stopped: the program ended";
            else if (frmRSSFileDownload::exists() && frmRSSFileDownload::get()->stopAsked())
                why = "stopped by the user";
            else if (!unpackProblem.isEmpty())
                why = "the episode's gzip data " + unpackProblem;
            else if (!fs::readHead(unpackedFile, 1024, head))
                why = "the download cannot be read";
            episode = unpackedFile;
        }
        // A page, an error in XML or JSON, a feed or a message served in place of the episode,
        // whatever its type says. An episode served with a text type still downloads.
        if (why.isEmpty())
            why = notAnEpisode(head, answer.contentType);
    }
    if (!why.isEmpty()) {
        // After the exit nothing is said: the program has ended.
        if (!ending) {
            mainModule::logError("rssFile.download", "[" + m_url + "] " + why);
            m_downloadProblem = why;
        }
        removeWorkFiles();
        return false;
    }
    fs::remove(logFile);
    fs::remove(okFile);
    if (episode != partFile)
        fs::remove(partFile); // as it came, packed
    // The episode takes its name without replacing anything: another copy of the program sharing
    // the folder, or the user, may have given a file that name meanwhile; it then takes the next
    // free one. Only a refresh replaces, and only its own earlier file.
    QString saved = target;
    bool moved = false;
    int error = 0;
    if (refresh) {
        moved = fs::move(episode, target, true);
        error = errno;
    } else {
        for (int tries = 0; !moved && tries < 100; ++tries) {
            if (tries > 0)
                saved = inFolder + freeFileName(inFolder, name);
            moved = fs::move(episode, saved, false);
            error = errno;
            if (!moved && error != EEXIST)
                break;
        }
    }
    if (!moved) {
        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        mainModule::logError("rssFile.download",
                             "cannot move the download to [" + drives::toShown(saved) + "]: " + reason);
        m_downloadProblem = "it cannot be saved as " + drives::toShown(saved) + " (" + reason + ")";
        removeWorkFiles();
        return false;
    }
    if (!toolBox::fileExists(saved))
        return false;
    if (saved != target && frmRSSFileDownload::exists())
        frmRSSFileDownload::get()->showFile(shown(m_title), drives::toShown(saved.mid(saved.lastIndexOf(u'\\') + 1)));
    noteDownload(saved, m_url);
    m_downloadedTo = inFolder;
    m_downloadFile = saved;
    readDownloadedSize();
    isNew(false);
    if (useTempFolder)
        rssMan::recordTempDownload(saved, !refresh);
    return true;
}

void clsRssFile::addToGrid(int r)
{
    m_gridRow = r;
    const QString size = m_fileSize != 0 ? rt::format(rt::round(m_fileSize / 1048576.0, 2), "0.##") + " MB"
                                         : QStringLiteral("???");
    const QStringList cells{rt::str(m_Num), cellText(m_author),    cellText(m_DateTime),
                            cellText(m_title), QString(),          size,
                            m_isNew ? QStringLiteral("NEW") : QString(), cellText(m_FileName), cellText(m_url)};
    frmMain* f = frmMain::get();
    f->grid->addItem(cells.join(u'\t'), r);
    if (m_checked && r >= 1 && static_cast<size_t>(r) < f->lchk.size())
        f->lchk[static_cast<size_t>(r)]->setChecked(true);
    if (m_IDnum == listman::getPlayingSongID())
        highlightPlayingRow();
}

void clsRssFile::highlightPlayingRow()
{
    FlexGrid* grid = frmMain::get()->grid;
    if (m_gridRow < 1 || m_gridRow >= grid->rows())
        return;
    int row = m_gridRow;
    if (rt::val(grid->textMatrix(row, 0)) != m_Num) {
        for (int r = 1; r < grid->rows(); ++r)
            if (rt::val(grid->textMatrix(r, 0)) == m_Num) {
                m_gridRow = r;
                break;
            }
        row = m_gridRow;
    }
    for (int c = 0; c < grid->cols(); ++c)
        grid->setCellBackColor(row, c, QColor(0xFF, 0xFF, 0xC0));
}

void clsRssFile::clearAllFields()
{
    m_Num = 0;
    m_url.clear();
    m_FileName.clear();
    m_typeExtension.clear();
    m_title.clear();
    m_DateTime.clear();
    m_author.clear();
    m_downloadFile.clear();
    m_IDnum.clear();
    m_heldID.hold(m_IDnum);
    m_fileSize = 0;
    m_gridRow = 0;
    m_downloadTemp = 0;
}

void clsRssFile::play()
{
    // The status line, the caption and the NEW mark change once the item really plays; the
    // item may have left the list by then, so it is found again by its ID.
    const QString title = shown(m_title);
    const QString id = m_IDnum;
    const QString url = m_url; // the item may leave the list while the player waits
    auto seen = [id] {
        if (clsRssFile* item = rssMan::fileAt(rssMan::getFileNumByID(id)))
            item->isNew(false);
    };
    auto announce = [title] {
        mainModule::setStatus("Now Playing --" + title, true);
        frmMain::get()->setWindowTitle("Playing: " + title);
    };
    auto started = [seen, announce] {
        announce();
        seen();
    };
    // Only a web address is played: a feed names no local file or program, nor another protocol.
    if (!isWebAddress(m_url)) {
        mainModule::logError("rssFile.play", "not a web address [" + toolBox::escapeControls(m_url) + "]");
        mainModule::setStatus("Not a web address: " + shown(m_url), false);
        return;
    }
    const mainModule::SongPlayer player = mainModule::songPlayerForPlay();
    if (player == mainModule::SongPlayer::Dropped)
        return;
    if (player == mainModule::SongPlayer::System) {
        // The desktop's opener may take seconds, and the user may ask for another item
        // meanwhile: this one was handed over, but only the last one asked says what plays.
        const int play = toolBox::askPlay();
        if (!toolBox::openWithSystemPlayer("rssFile.play", url))
            return;
        seen();
        if (toolBox::lastPlayAsked(play))
            announce();
        return;
    }
    // An item the player gives up on before its sound starts (an error page served as the
    // episode, an address that does not answer) is said on the status line.
    frmPlayer::playURL(url, true, started,
                       [title] { mainModule::setStatus(title + " could not be played: see the log", false); });
}

bool clsRssFile::filterMatch(const QString& filterType, const QString& filterText)
{
    const QString t = filterType.toLower();
    const QString two = t.left(2);
    const bool all = t == u"all";
    auto has = [&](const QString& field) { return toolBox::fuzzyContains(field, filterText); };
    if ((all || two == u"ar" || two == u"au") && has(m_author))
        return true;
    if ((all || two == u"al" || two == u"da") && has(m_DateTime))
        return true;
    if ((all || two == u"ti") && has(m_title))
        return true;
    if ((all || two == u"fi") && has(m_FileName))
        return true;
    if ((all || two == u"fo" || two == u"di" || two == u"ur" || t == u"p") && has(m_url))
        return true;
    if (two == u"on" && !m_offline)
        return true;
    if (two == u"of" && m_offline)
        return true;
    if (t.startsWith(u'c') && m_checked)
        return true;
    if (t.startsWith(u'n') && rt::val(filterText) == m_Num)
        return true;
    if (two == u"ty" && filterText.toLower() == toolBox::getFileExtension(m_FileName).toLower())
        return true;
    return false;
}

void clsRssFile::setChecked(const QString& force)
{
    const QString first = force.left(1).toLower();
    if (first == u"f")
        m_checked = false;
    else if (first == u"t")
        m_checked = true;
    else
        m_checked = !m_checked;
}

void clsRssFile::addToHTMLFile(textOut& f, const QStringList& fields)
{
    f.writeLine(QString("<tr>\r\n <td align=center>" + rt::str(m_Num) + "</td>\r\n"));
    const QString q = "\"";
    for (const QString& field : fields) {
        if (field.isEmpty() || field == u" ")
            break;
        const QString name = field.toLower();
        QString align = "left";
        QString text;
        if (name == u"artist")
            text = libraryMan::htmlEscaped(m_author);
        else if (name == u"title")
            text = libraryMan::htmlEscaped(m_title);
        else if (name == u"length" || name == u"filesize")
            text = rt::str(m_fileSize);
        else if (name == u"filename" || name == u"shortfile")
            text = libraryMan::htmlEscaped(m_FileName); // the name the address gives: a text
        else if (name == u"folder") {
            // Only a web or ftp address becomes a link; any other text stays plain text.
            const QString address = libraryMan::htmlEscaped(m_url);
            const QString scheme = m_url.section(':', 0, 0).trimmed().toLower();
            const bool link = m_url.contains(':') && (scheme == u"http" || scheme == u"https" || scheme == u"ftp");
            text = link ? "<a href=" + q + address + q + " target=" + q + "_new" + q + ">" + address + "</a>" : address;
        } else if (name == u"offline") {
            align = "center";
            text = m_offline ? "Offline" : "";
        } else if (name == u"online") {
            align = "center";
            text = m_offline ? "" : "Online";
        }
        f.writeLine(QString(" <td align=" + q + align + q + ">" + (text.isEmpty() ? QString("&nbsp") : text) +
                            "</td>\r\n"));
    }
    f.writeLine(QString("</tr>\r\n"));
}

void clsRssFile::showDetails()
{
    frmRSSFeedDetails* d = frmRSSFeedDetails::get();
    d->setFileNum(m_Num);
    d->setFileID(m_IDnum);
    const QString texts[7] = {m_url, m_RssUrl, m_FileName, m_author, m_DateTime, m_title, downloadedTo()};
    for (int i = 0; i < 7; ++i)
        d->txtStat[i]->setText(shown(texts[i]));
    d->setNewBox(m_isNew);
    d->show();
}

void clsRssFile::updateFromDetailsForm()
{
    // A field shows at most the bounded text: one left as it was shown keeps the whole text.
    frmRSSFeedDetails* d = frmRSSFeedDetails::get();
    QString* fields[3] = {&m_author, &m_DateTime, &m_title};
    for (int i = 0; i < 3; ++i)
        if (d->txtStat[i + 3]->text() != shown(*fields[i]))
            *fields[i] = d->txtStat[i + 3]->text();
}
