// Merging library files into one, and syncing the library's details from another library file.
#include "library/libraryMan/libraryManState.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/frmLibrarySync.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSongDetails.h"
#include "platform/Application.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <algorithm>
#include <cstring>
#include <utility>

namespace libraryMan {

namespace {
// How often a sync lets the window answer, and at most how often it moves its bar; it looks at
// the clock once every kSyncLook songs (a look costs more than passing a song over).
constexpr qint64 kSyncTurnMs = 20;
constexpr qint64 kBarStepMs = 100;
constexpr int kSyncLook = 256;
// How often a merge lets the window answer: it looks at the clock after each block it reads.
constexpr qint64 kMergeTurnMs = 20;

// Whether a text is plain ASCII.
bool isAsciiText(QStringView text)
{
    const char16_t* d = text.utf16();
    const qsizetype n = text.size();
    quint64 seen = 0;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 word;
        std::memcpy(&word, d + i, sizeof word);
        seen |= word;
    }
    for (; i < n; ++i)
        seen |= d[i];
    return (seen & 0xFF80FF80FF80FF80ULL) == 0;
}

char16_t lowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// A file name's place in the table of the names a sync looks for, from its length and its first
// and last characters (in lower case).
constexpr size_t kNameMarks = size_t(1) << 16;
size_t nameMark(qsizetype length, char16_t first, char16_t last)
{
    return (size_t(length) * 0x9E3779B1u + size_t(first) * 131u + last) & (kNameMarks - 1);
}

// True when the bytes are plain ASCII; looked at eight at a time.
bool isAscii(QByteArrayView bytes)
{
    const char* d = bytes.data();
    const qsizetype n = bytes.size();
    quint64 seen = 0;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, d + i, sizeof word);
        seen |= word;
    }
    for (; i < n; ++i)
        seen |= static_cast<unsigned char>(d[i]);
    return (seen & 0x8080808080808080ULL) == 0;
}

// The text in lower case, made in `room` (which keeps its memory from one text to the next)
// when it is plain ASCII, as most file names are.
const QString& lowerCase(const QString& text, QString& room)
{
    const qsizetype n = text.size();
    room.resize(n);
    QChar* out = room.data();
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i];
        if (c >= 0x80) {
            room = text.toLower();
            return room;
        }
        out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
    return room;
}

// The merged file's bytes, gathered a block at a time in one buffer and written out as each
// fills; a line longer than a block is written by itself.
class mergedOut {
public:
    mergedOut(fs::BlockWriter& writer, qint64 cap) : m_writer(writer), m_block(kBlock, Qt::Uninitialized), m_cap(cap)
    {
        m_room = m_block.data();
    }
    // The line and a line end; false once a write failed, or once the file would pass `cap`
    // bytes (tooLarge: nothing more is written).
    bool line(QByteArrayView bytes)
    {
        const qsizetype n = bytes.size();
        m_total += n + 2;
        if (m_total > m_cap) {
            m_tooLarge = true;
            return false;
        }
        if (m_used + n + 2 > kBlock) {
            if (!flush())
                return false;
            if (n + 2 > kBlock)
                return m_writer.write(QByteArray::fromRawData(bytes.data(), n)) && m_writer.write("\r\n");
        }
        std::memcpy(m_room + m_used, bytes.data(), static_cast<size_t>(n));
        m_room[m_used + n] = '\r';
        m_room[m_used + n + 1] = '\n';
        m_used += n + 2;
        return true;
    }
    bool flush()
    {
        const qsizetype n = std::exchange(m_used, 0);
        return n == 0 || m_writer.write(QByteArray::fromRawData(m_room, n));
    }

    bool tooLarge() const { return m_tooLarge; }

private:
    static constexpr qsizetype kBlock = qsizetype(1) << 20;
    fs::BlockWriter& m_writer;
    QByteArray m_block;
    qint64 m_cap;
    qint64 m_total = 0;
    bool m_tooLarge = false;
    char* m_room = nullptr;
    qsizetype m_used = 0;
};

// What names a record that may turn out cut short: a field's value as the file holds it, kept
// as bytes while it is plain ASCII (most are; no text is made for a record that ends whole).
struct heldName {
    QByteArray ascii;
    QString text; // the value when it is not plain ASCII

    void clear()
    {
        ascii.resize(0);
        text.clear();
    }
    void take(QByteArrayView value, const textIn& in)
    {
        clear();
        if (isAscii(value))
            ascii.append(value);
        else
            text = in.decode(value);
    }
    QString shown() const { return (text.isEmpty() ? QString::fromLatin1(ascii) : text).trimmed(); }
};

// Writes the merged file `name` from the library files; false when it was not written (the
// user was told why). Song records an input holds cut short (it ends inside one, or one lost its
// "</song>"): the merged file closes each with what it holds, and `cuts` names them.
bool writeMergedLibrary(const QString& name, const QStringList& lstLibraries, QStringList& cuts)
{
    // The files are read and written a block at a time: libraries of half a million songs are
    // some 350 MB of text each. Meanwhile the window answers as the open lets it: it shows how
    // far the merge is, the user's clicks wait, and a library command or the exit is refused
    // with a word (a save could write into a file being merged, an open could give the merged
    // file's name to another list).
    const QScopedValueRollback<Busy> merging(g_busy, Busy::Merging); // put back at the end
    g_refusedAt.invalidate();
    qint64 total = 0;
    for (const QString& path : lstLibraries)
        total += std::max<qint64>(0, fs::length(path));
    total = std::max<qint64>(1, total);
    qint64 before = 0; // the bytes of the files read whole
    mainModule::setStatus("Merging libraries...", false);
    // The progress goes from the status line however the merge ends.
    const auto progressGone = qScopeGuard([] {
        if (frmMain::get()->lbStatus->text().startsWith("Merging libraries..."))
            mainModule::setStatus(QString(), false);
    });
    doEvents();
    auto inputHeld = std::make_unique<QObject>();
    Application::refuseUserInput(inputHeld.get());
    // The first block turns at once, the user's input now held (and shows how far the merge
    // is); the others keep the pace.
    bool first = true;
    const auto turn = [&before, &first, total](qint64 done) {
        if (!first && msSinceEvents() < kMergeTurnMs)
            return;
        first = false;
        // A command refused meanwhile stays readable a while.
        if (!g_refusedAt.isValid() || g_refusedAt.elapsed() >= kRefusalShownMs)
            frmMain::get()->lbStatus->setText("Merging libraries... " +
                                              QString::number(std::min<qint64>(100, (before + done) * 100 / total)) +
                                              "%");
        doEvents();
    };
    // An end of the program meanwhile stops the merge: the merged file is not made.
    const auto ended = [] { return Application::programEnded(); };

    const auto refuseTooLarge = [&name] {
        const QString limit = QString::number(fileCap());
        mainModule::logError("libraryMan.mergeLibraries", "7 File too large [" + drives::toShown(name) +
                                                              "] : the merged library would take more than " +
                                                              limit + " bytes, at most " + limit);
        showError(7, "File too large",
                  "\r\nThe merged library would be larger than " + limit +
                      " bytes, the most a library file may have, and could not be opened: [" +
                      drives::toShown(name) + "] was not made.");
    };
    // The merged file holds every line of the files but their version lines, none of them
    // shorter than it was (a line end becomes CR LF, a Windows-1252 text UTF-8): a merge the
    // files' sizes already take past the cap is refused before a byte is written. A file that
    // cannot be read, or is past the cap by itself, is refused in its own words as it is met.
    qint64 least = versionLine().toUtf8().size() + 2;
    bool allReadable = true;
    for (const QString& path : lstLibraries) {
        const qint64 length = fs::length(path);
        QByteArray head;
        if (length < 0 || length > fileCap() || !fs::readHead(path, 4096, head)) {
            allReadable = false;
            break;
        }
        least += length;
        if (head.first(std::min<qsizetype>(5, head.size())).toLower() == "<ver>") {
            const qsizetype end = head.indexOf('\n');
            least -= end >= 0 ? end + 1 : head.size();
        }
    }
    if (allReadable && least > fileCap()) {
        refuseTooLarge();
        return false;
    }
    fs::BlockWriter writer(name);
    // The merged file is one the open takes: one that would pass its cap is not made.
    mergedOut out(writer, fileCap());
    out.line(versionLine().toUtf8());
    for (const QString& path : lstLibraries) {
        fs::BlockReader file(path, fileCap());
        if (file.result().tooLarge()) {
            refuseLibraryFile("libraryMan.mergeLibraries", path, file.result());
            return false;
        }
        if (!file.result()) {
            showError(53, "File not found", "\r\nFilename [" + drives::toShown(path) + "]");
            return false;
        }
        file.onEachBlock(turn);
        textIn in(file);
        int records = 0;
        bool inRecord = false;
        heldName title, longName; // of the record being copied
        const auto closeCut = [&] {
            out.line("</song>");
            const QString t = title.shown();
            const QString shown = !t.isEmpty() ? t : drives::toShown(longName.shown()); // a title, or the file's name
            cuts << "[" + drives::toShown(path) + "] song " + QString::number(records) +
                        (shown.isEmpty() ? QString() : " (" + shown + ")");
            mainModule::logError("libraryMan.mergeLibraries", "62 Input past end of file: record " +
                                                                  QString::number(records) + " of [" +
                                                                  drives::toShown(path) + "] is cut short");
        };
        // The record's title and file name name it when it is cut short.
        const auto noteName = [&](QByteArrayView bytes) {
            if (const qsizetype colon = bytes.indexOf(':'); colon > 0) {
                const QByteArrayView key = bytes.first(colon).trimmed();
                if (key.compare("title", Qt::CaseInsensitive) == 0)
                    title.take(bytes.sliced(colon + 1), in);
                else if (key.compare("longFilename", Qt::CaseInsensitive) == 0)
                    longName.take(bytes.sliced(colon + 1), in);
            }
        };
        bool written = true;
        while (written && !in.atEnd() && !ended()) {
            const QByteArrayView bytes = in.readLineBytes();
            // Most lines are a field: the first byte after the blanks is plain ASCII and no "<"
            // (no record's start or end, no version line), and only a key starting with "t" or
            // "l" can be the title or the file name.
            qsizetype first = 0;
            while (first < bytes.size() && (bytes[first] == ' ' || bytes[first] == '\t'))
                ++first;
            const unsigned char lead = first < bytes.size() ? static_cast<unsigned char>(bytes[first]) : 0;
            const bool field = lead != 0 && lead < 0x80 && lead != '<' && lead != '\v' && lead != '\f' &&
                               lead != '\r' && lead != '\n';
            if (field) {
                if (inRecord && ((lead | 0x20) == 't' || (lead | 0x20) == 'l'))
                    noteName(bytes);
            } else if (song::recordStart(bytes)) {
                if (inRecord)
                    closeCut();
                inRecord = true;
                ++records;
                title.clear();
                longName.clear();
            } else if (inRecord && song::recordEnd(bytes, in)) {
                inRecord = false;
            } else if (inRecord) {
                noteName(bytes);
            }
            if (!field && bytes.size() >= 5 && bytes.first(5).compare("<ver>", Qt::CaseInsensitive) == 0)
                continue;
            // A line of plain ASCII is the same bytes in the merged file; any other is written
            // as UTF-8 from its text.
            written = isAscii(bytes) ? out.line(bytes) : out.line(in.decode(bytes).toUtf8());
        }
        // A record the end stopped in is not cut short in its file.
        if (written && inRecord && !ended())
            closeCut();
        file.onEachBlock({});
        // A file that grew past the limit while it was read: the merged file would miss the rest.
        if (file.result().tooLarge()) {
            refuseLibraryFile("libraryMan.mergeLibraries", path, file.result());
            return false;
        }
        if (!writer.ok() || ended())
            break;
        before += file.length();
    }
    if (ended()) {
        mainModule::debugLog(
            "The program ended while libraries were merged: [" + drives::toShown(name) + "] was not made", false);
        return false;
    }
    if (out.tooLarge()) {
        refuseTooLarge();
        return false;
    }
    // The merged file goes to the disk (hundreds of megabytes may take a busy disk seconds): the
    // window answers meanwhile as it did while the files were read.
    const bool committed = out.flush() && writer.commit([&turn] { turn(0); });
    inputHeld.reset();
    if (!committed) {
        showError(75, "Path/File access error", "\r\nFilename [" + drives::toShown(name) + "]");
        return false;
    }
    return true;
}
}

namespace {
// Whether a path names the open library's file, there already or still to be written.
bool namesOpenLibrary(const QString& path)
{
    if (g_libraryFile.isEmpty())
        return false;
    const QString a = fs::host(path), b = fs::host(g_libraryFile);
    return (!a.isEmpty() && a == b) || fs::sameFile(path, g_libraryFile);
}
}

void mergeLibraries(const QStringList& lstLibraries)
{
    if (refusedWhileBusy())
        return;
    QString name;
    while (true) {
        name = dialogs::getSaveFileName("Merge Libraries", kLibraryFilter, QString());
        if (name.isEmpty())
            return;
        // The open library's own file is not written over: a close of the library would save
        // it there and replace the merged songs, or a later save would.
        if (!namesOpenLibrary(name))
            break;
        dialogs::msgBox("The merged library cannot be saved as " + drives::toShown(name) +
                            ": that is the file of the library open now.\r\nChoose another name for it.",
                        dialogs::vbOKOnly | dialogs::vbExclamation);
    }
    QStringList cuts;
    if (!writeMergedLibrary(name, lstLibraries, cuts))
        return;
    QString question = "Merge complete, load the new (merged) library file now?";
    if (!cuts.isEmpty())
        question = "The libraries were merged, but " +
                   QString(cuts.size() == 1 ? "a song record was cut short:\r\n" : "song records were cut short:\r\n") +
                   cuts.join("\r\n") + "\r\n" + (cuts.size() == 1 ? "That song keeps" : "Those songs keep") +
                   " the details that were read, and every other song was merged whole.\r\nLoad the new (merged) "
                   "library file now?";
    if (dialogs::msgBox(question, dialogs::vbYesNo | (cuts.isEmpty() ? dialogs::vbQuestion : dialogs::vbExclamation)) ==
        dialogs::vbYes) {
        if (closeLibrary(true))
            openLibrary(name);
    }
}



// ---- Sync and merge

void syncLibrary(const QString& path)
{
    if (refusedWhileBusy())
        return;
    if (!toolBox::fileReadable(path)) {
        // A file that is there but cannot be read is not said to be missing.
        dialogs::msgBox(!fs::exists(path) ? QString("Cannot sync: The FROM library file doesn't exist")
                                          : "Cannot sync: The FROM library file " + drives::toShown(path) +
                                                " could not be read (" + toolBox::whyNotReadable(path).text + ")",
                        dialogs::vbOKOnly);
        return;
    }
    if (getSongCount() < 1) {
        dialogs::msgBox("You must have a library open to sync it from another library", dialogs::vbOKOnly);
        return;
    }
    frmLibrarySync* w = frmLibrarySync::get();
    QPointer<frmLibrarySync> window(w);
    // The box shows every line the sync logged once it ends, however it ends.
    const auto logShown = qScopeGuard([&window] {
        if (window)
            window->showLog();
    });
    w->addLog("Loading song data from " + drives::toShown(path));
    // Read a block at a time, as the open reads it: only the other library's songs are held.
    fs::BlockReader file(path, fileCap());
    if (file.result().tooLarge()) {
        mainModule::logError("libraryMan.syncLibrary", file.result().refusal(path));
        w->addLog(" -> " + file.result().refusal(path));
        return;
    }
    textIn in(file);
    std::vector<songPtr> others;
    int records = 0;
    // The window answers while the records are read, as it does while they are synced (a close
    // of the sync window stops the sync).
    while (!in.atEnd()) {
        // Only a line of "<song>" alone, in any case, starts a record here: "<song> " does not.
        const QByteArrayView line = in.readLineBytes();
        if (line.size() != 6 || !song::recordStart(line))
            continue;
        if (++records % kSyncLook == 0 && msSinceEvents() >= kSyncTurnMs) {
            doEvents();
            if (!frmLibrarySync::exists() || !window || !window->isVisible())
                return;
        }
        auto s = std::make_shared<song>();
        bool closed = false;
        const bool whole = s->loadSelf(in, nullptr, &closed);
        if (whole && closed)
            others.push_back(s);
        else if (!closed) { // the record was cut short: it would copy blank details
            const QString where = in.atEnd() ? "the file ends inside record " + QString::number(records)
                                             : "record " + QString::number(records) + " has no end";
            mainModule::logError("libraryMan.syncLibrary", "62 Input past end of file: " + where + " of [" +
                                                               drives::toShown(path) + "], record skipped");
            w->addLog(" -> " + QString(in.atEnd() ? "The file ends inside song record " : "No end to song record ") +
                      QString::number(records) + ": that record is skipped.");
        } else // a number too big for its field: the record would copy a wrong detail
            mainModule::logError("libraryMan.syncLibrary", "6 Overflow in record " + QString::number(records) +
                                                               " of [" + drives::toShown(path) + "], record skipped");
    }
    w->addLog(" -> Done, found " + QString::number(others.size()) + " songs.");
    if (others.empty())
        return;
    const int count = getSongCount();
    w->pBar->setMinimum(1);
    w->pBar->setMaximum(std::max(1, count));
    // The other file's songs by lower-cased long name, in file order. Beside them, a mark for
    // each name of plain ASCII, by its length and end characters: a library song whose name is
    // plain ASCII (which lowers to a name as long, of plain ASCII) is looked up only when its
    // mark is there; any other name is always lowered and looked up, as lowering may change it
    // in every way.
    QHash<QString, QVector<int>> byName;
    std::vector<bool> marks(kNameMarks, false);
    for (size_t j = 0; j < others.size(); ++j) {
        const QString lower = others[j]->longFilename().toLower();
        byName[lower].push_back(static_cast<int>(j));
        if (lower.isEmpty())
            marks[nameMark(0, 0, 0)] = true;
        else if (isAsciiText(lower))
            marks[nameMark(lower.size(), lower.front().unicode(), lower.back().unicode())] = true;
    }
    auto open = [&window] { return frmLibrarySync::exists() && window && window->isVisible(); };
    // The bar moves by steps of at least 1 % and kBarStepMs (then to the end), and the window
    // answers every kSyncTurnMs: a redraw of the bar or a turn of the message loop for every
    // song would cost more than the sync. Both look at the clock every kSyncLook songs, the
    // window from the first song on.
    const int step = std::max(1, count / 100);
    int shown = 0; // the song the bar shows
    QElapsedTimer sinceShown;
    sinceShown.start();
    QString lowered; // each song's name in lower case, in the same room for every song
    int synced = 0;
    bool closed = !open();
    for (int i = 1; i <= count && i <= getSongCount(); ++i) {
        // The user closed the window: the sync stops, but the songs already synced still get
        // their neighbour links checked below.
        if (closed)
            break;
        const bool look = i % kSyncLook == 1 || i == count;
        if (i == count || (look && i - shown >= step && sinceShown.elapsed() >= kBarStepMs)) {
            w->pBar->setValue(i);
            shown = i;
            sinceShown.start();
        }
        song& lib = list().at(i);
        // Only a song with a file of its name in the other library is logged.
        const QString name = lib.longFilename();
        const bool ascii = isAsciiText(name);
        if (ascii && !marks[name.isEmpty() ? nameMark(0, 0, 0)
                                           : nameMark(name.size(), lowerAscii(name.front().unicode()),
                                                      lowerAscii(name.back().unicode()))]) {
            if (look && (i == 1 || msSinceEvents() >= kSyncTurnMs)) {
                doEvents();
                closed = !open();
            }
            continue;
        }
        const auto it = byName.constFind(ascii ? lowerCase(name, lowered) : (lowered = name.toLower()));
        if (it != byName.constEnd()) {
            w->addLog("Looking for a match for # " + QString::number(i) + " " + drives::toShown(lib.longFilename()));
            bool copied = false;
            for (int j : *it) {
                w->addLog(" -> File name match found");
                if (others[static_cast<size_t>(j)]->fileSize() != lib.fileSize()) {
                    w->addLog(" -> Size mismatch");
                    continue;
                }
                w->addLog(" -> Size matches, syncing...");
                const QString oldID = lib.IDnum();
                lib.cloneSelf(*others[static_cast<size_t>(j)], 1);
                // The details window knows its song by ID number: it follows the song to its new
                // one, so that its close still stores the user's edits there.
                if (frmSongDetails::visibleNow() && frmSongDetails::get()->fromListMode() == 0 &&
                    frmSongDetails::get()->shownSongID() == oldID)
                    frmSongDetails::get()->shownSongID(lib.IDnum());
                // Marked once (again only if a save came meanwhile): each mark redraws it.
                if (!isDirty())
                    setDirty(true);
                copied = true;
            }
            synced += copied ? 1 : 0;
        }
        if (look && (i == 1 || msSinceEvents() >= kSyncTurnMs)) {
            doEvents();
            closed = !open();
        }
    }
    const bool finished = open();
    if (finished) {
        w->addLog(" -> Synced " + QString::number(synced) + " of " + QString::number(count) +
                  " songs; the others have no song of the same file name and size there.");
        w->addLog("Updating neighbor links...");
    }
    verifyNeighborLinks();
    if (finished)
        w->addLog("Library sync complete, yet unsaved at this time.");
    list().redrawIfShown();
}

}
