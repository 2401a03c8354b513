// The seen list ("rss.old"): digests of the items seen, read at start-up and written at the end, that tell new items from seen ones.
#include "podcasts/rssMan/rssManState.h"
#include "core/MD5.h"
#include "core/mainModule.h"
#include "platform/appPath.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/textfile.h"

namespace rssMan {

namespace {

constexpr int kSeenReadLimit = 5000;
constexpr int kSeenWriteLimit = 5001;

// The MD5 digest of a seen key. A key that Windows-1252 can write is digested as its 1252
// bytes, as the seen lists written earlier were; any other key as its UTF-8 bytes, so keys in
// other scripts stay distinct instead of all turning into question marks. The digest routine
// takes at most 32767 characters; a longer key (a feed's runaway title) is digested by its
// first 32767.
QString digest(const QString& key)
{
    const QString k = key.left(32767);
    MD5 md;
    if (textfile::fromAnsi(textfile::toAnsi(k)) == k)
        return md.DigestStrToHexStr(k);
    const QByteArray bytes = k.toUtf8();
    md.MD5Init();
    md.MD5Update(static_cast<qint32>(bytes.size()), bytes);
    md.MD5Final();
    return md.GetValues();
}

}

void loadSeenList()
{
    QByteArray bytes;
    const QString path = App::Path() + "\\rss.old";
    g_seenFileUnread = false;
    const fs::ReadResult read = fs::readAll(path, bytes, fs::cap::kLarge);
    if (!read) {
        // A file that is there but cannot be read is left as it is: a save would wipe it.
        g_seenFileUnread = read.tooLarge() || fs::exists(path);
        if (g_seenFileUnread)
            mainModule::logError("rssMan.loadSeenList",
                                 read.tooLarge() ? read.refusal(path) : "could not read " + drives::toShown(path));
        return;
    }
    const QStringList lines = textfile::splitLines(textfile::decode(bytes));
    for (const QString& line : lines) {
        if (g_seen.size() >= kSeenReadLimit)
            break;
        g_seen << line;
        ++g_seenLoaded;
    }
}

QStringList seenListLines()
{
    // This run's marks first, newest first, then the entries read from the file in their
    // order: the loader keeps the first 5000 lines, so the newest marks are the ones kept.
    QStringList lines;
    for (int i = static_cast<int>(g_seen.size()) - 1; i >= g_seenLoaded && lines.size() < kSeenWriteLimit; --i)
        lines << g_seen[i];
    for (int i = 0; i < g_seenLoaded && lines.size() < kSeenWriteLimit; ++i)
        lines << g_seen[i];
    return lines;
}

QString saveSeenList()
{
    const QString path = App::Path() + "\\rss.old";
    if (g_seenFileUnread && fs::exists(path)) {
        const QString why = "it could not be read, and saving would replace what it holds";
        mainModule::logError("rssMan.saveSeenList", "rss.old was not saved: " + why);
        return drives::toShown(path) + ": " + why;
    }
    const QStringList lines = seenListLines();
    if (textfile::writeLines(path, lines))
        return QString();
    mainModule::logError("rssMan.saveSeenList", "rss.old could not be written");
    qint64 bytes = 0;
    for (const QString& line : lines)
        bytes += line.size() + 2;
    return drives::toShown(path) + ": " + fs::whyNotWritten(path, bytes);
}

bool isUnseen(const QString& key) { return !g_seen.contains(digest(key), Qt::CaseSensitive); }

void markSeen(const QString& key) { g_seen << digest(key); }

void unmarkSeen(const QString& key)
{
    const QString d = digest(key);
    QStringList kept;
    int loadedKept = 0;
    for (int i = 0; i < g_seen.size(); ++i) {
        if (g_seen[i].compare(d, Qt::CaseInsensitive) == 0)
            continue;
        kept << g_seen[i];
        if (i < g_seenLoaded)
            ++loadedKept;
    }
    g_seen = kept;
    g_seenLoaded = loadedKept;
}

int seenCount() { return static_cast<int>(g_seen.size()); }

}
