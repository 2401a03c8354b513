// Adding songs to the library: the folder scan, its listing, dropped files and added song objects.
#include "library/libraryMan/libraryManState.h"
#include "core/appLinks.h"
#include "core/clsThread.h"
#include "core/frmSettings.h"
#include "core/heldID.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/frmAddToLibrary.h"
#include "library/frmAskHDDPath.h"
#include "library/trashMan.h"
#include "lists/songList.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "platform/Application.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "platform/binfile.h"
#include "platform/dialogs.h"
#include "platform/dirListing.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/questions.h"
#include "platform/runtime.h"
#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QSet>
#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

namespace libraryMan {

// ---- Folder scan and adding songs

namespace {
QString g_addRoot;
bool g_addOffline = false;
QString g_addVolumeLabel;
QString g_hddCopyPath;

// The files the library holds and those a scan adds, for the duplicate test: the long names in
// each folder, the folder as a song stores it (without a trailing backslash, so the files of a
// drive's root match too). The files of a folder come one after another: its names are found
// once for each run of them.
class KnownFiles {
public:
    // Adds a file; false when it was known.
    bool add(const QString& folder, const QString& longName)
    {
        if (!m_names || folder != m_folder) {
            m_folder = folder;
            m_names = &m_byFolder[folder.endsWith('\\') ? folder.left(folder.size() - 1) : folder];
        }
        const qsizetype had = m_names->size();
        m_names->insert(longName);
        return m_names->size() != had;
    }

    // Lets go of the files a folder at a time, answer() called after every few thousand names:
    // the names of a large library take a while to let go of.
    void letGo(const std::function<void()>& answer)
    {
        m_names = nullptr;
        qsizetype gone = 0;
        while (!m_byFolder.empty()) {
            gone += m_byFolder.begin()->second.size();
            m_byFolder.erase(m_byFolder.begin());
            if (gone >= 4096) {
                gone = 0;
                answer();
            }
        }
    }

private:
    std::unordered_map<QString, QSet<QString>> m_byFolder;
    QString m_folder;                 // the folder of the last file added
    QSet<QString>* m_names = nullptr; // and its names
};

// The exit was confirmed: a long run stops and says nothing more.
bool exiting()
{
    return appLinks::get().programEnding();
}

QString listingFile()
{
    return App::Path() + "\\dir.lst";
}

// The program's folder without a trailing "\"; empty when it is a drive's root (a check would
// take every folder).
QString programFolder()
{
    QString own = App::Path();
    while (own.endsWith('\\'))
        own.chop(1);
    return own.size() <= 2 ? QString() : own;
}

// The program's own folder (`own`) and those below it hold its files, never songs.
bool inProgramFolder(const QString& folder, const QString& own)
{
    return !own.isEmpty() && folder.startsWith(own, Qt::CaseInsensitive) &&
           (folder.size() == own.size() || folder.at(own.size()) == '\\');
}

// The trash's entry of another file than s's that holds the ID number id; nullptr when none.
songPtr trashedHolder(const QString& id, const song& s)
{
    if (heldID::holders(id) <= 1) // s alone
        return nullptr;
    for (int n = 1; n <= trashMan::getCount(); ++n) {
        const songPtr entry = trashMan::entry(n);
        if (entry->IDnum() == id && !sameFile(*entry, s))
            return entry;
    }
    return nullptr;
}

// Song n came into the library from its file. A copy made for a player carries its library
// song's number in its tag; when another song of the library holds that number, or a song in the
// trash that may come back to it, the new song takes a number of its own (the song it was copied
// from keeps its number), and the log says so.
void ownNumberOfCopy(int n, const QString& where)
{
    song& s = list().at(n);
    const QString tagged = s.IDnum();
    const int holder = list().numByID(tagged);
    QString whose;
    if (holder != n && holder != 0)
        whose = "song " + QString::number(holder);
    else if (const songPtr trashed = trashedHolder(tagged, s))
        whose = "the trashed song [" + trashed->title().left(260) + "]";
    else
        return;
    s.IDnum(toolBox::makeRandomID());
    mainModule::debugLog(where + " : [" + drives::toShown(s.fullFilenameWithPath(false).left(260)) +
                             "] carries the ID number " + tagged + " of " + whose +
                             " in its tag, it has the ID number " + s.IDnum(),
                         true);
}

void scanFolder(ListingLayout layout)
{
    if (refusedWhileBusy())
        return;
    const QString listing = listingFile();
    QStringList types = toolBox::fileTypes();
    const QString command = scanCommand(layout, g_addRoot, types, listing);
    // While the folder is listed and the tags are read the window answers: the songs go into the
    // library the scan began with, so nothing may replace, close or save it meanwhile (an exit
    // may: the scan then stops without a word).
    std::optional<QScopedValueRollback<Busy>> adding(std::in_place, g_busy, Busy::Adding);
    const commandHold held;
    g_refusedAt.invalidate();

    // 3. Have the command processor list the folder tree. A listing left by an earlier scan
    // is removed first: it is never read as this one (a command that could not write its
    // listing leaves none).
    mainModule::setStatus("Please wait, getting list of songs...", true);
    doEvents();
    fs::remove(listing);
    const bool listed = layout == ListingLayout::Win9x || !types.isEmpty();
    bool ended = true;
    if (listed) {
        clsThread thread;
        if (thread.launch(command, 300)) {
            thread.wait();
            ended = !thread.stopped() && !thread.lost();
        }
    }
    // The exit was confirmed while the listing was made: the scan stops here without a word
    // (what it found is not added, and nothing is asked after the exit question).
    if (exiting()) {
        fs::remove(listing);
        return;
    }
    if (layout == ListingLayout::Win9x)
        types = toolBox::fileTypes();

    // 4. Read the listing: a song for every listed file the library does not hold yet. A
    // listing that is not whole is refused: nothing of it is added.
    const int firstNew = getSongCount() + 1;
    // The window answers while the listing is read and its songs are made, as it does while the
    // tags are read (library commands are refused meanwhile).
    const auto answer = [] {
        if (msSinceEvents() >= songPass::kTurnMs)
            doEvents();
    };
    QStringList lines;
    if (listed) {
        if (const QString why = dirListing::readBack(listing, ended, lines, answer); !why.isEmpty()) {
            mainModule::listingRefused("libraryMan.scanFolder", "The folder " + drives::toShown(g_addRoot), why,
                                       "Nothing was added to the library.");
            return;
        }
    }
    if (exiting()) {
        fs::remove(listing);
        return;
    }
    if (!lines.isEmpty()) {
        std::vector<ListedFile> files = parseListing(lines, layout, types, answer);
        // What a long listing held is let go of a part at a time, the window answering between.
        while (!lines.isEmpty()) {
            lines.removeLast();
            if (lines.size() % 1024 == 0)
                answer();
        }
        lines = QStringList();
        KnownFiles known;
        for (int n = 1; n <= getSongCount(); ++n) {
            const song& s = list().at(n);
            known.add(s.folder(), s.longFilename());
            if (n % 1024 == 0)
                answer();
        }
        list().reserve(static_cast<int>(files.size()));
        bool added = false;
        const QString own = programFolder();
        // The files of a folder come one after another: whether it is the program's is asked
        // once for each.
        const QString* lastFolder = nullptr;
        bool lastOwn = false;
        int looked = 0;
        for (const ListedFile& f : files) {
            // Files the library holds already are passed over: they count too.
            if (++looked % 1024 == 0)
                answer();
            if (!lastFolder || f.folder != *lastFolder) {
                lastFolder = &f.folder;
                lastOwn = inProgramFolder(f.folder, own);
            }
            if (lastOwn)
                continue;
            if (!known.add(f.folder, f.longName))
                continue;
            added = true;
            auto s = std::make_shared<song>();
            s->init(getSongCount() + 1, f.size, f.shortName, f.longName, f.folder, g_addOffline, g_addVolumeLabel, QString());
            list().append(s);
        }
        if (added)
            setDirty(true); // once: each mark draws the button's caption
        while (!files.empty()) {
            files.pop_back();
            if (files.size() % 1024 == 0)
                answer();
        }
        known.letGo(answer);
    }

    // 5. Nothing new: the listing stays for a look at what the command found. The status line
    // says so too, in place of the wait's message.
    if (getSongCount() < firstNew) {
        mainModule::setStatus("Couldn't find any new music", false);
        dialogs::msgBox("Couldn't find any new music", dialogs::vbOKOnly);
        return;
    }

    // 6. Guess mode by the folder layout of the whole library.
    frmSettings* settings = frmSettings::get();
    if (settings->chkGuessAuto->isChecked()) {
        mainModule::debugLog("Guessing the guess mode...", false);
        const QString first = list().at(1).folder();
        bool same = true;
        for (int n = 2; n <= getSongCount() && same; ++n) {
            same = list().at(n).folder() == first;
            if (n % 1024 == 0)
                answer();
        }
        if (same) {
            mainModule::debugLog(" -> Setting guess mode to filename structure", false);
            settings->opnGuessMode[1]->setChecked(true);
        } else {
            mainModule::debugLog(" -> Setting guess mode to folder structure", false);
            settings->opnGuessMode[0]->setChecked(true);
        }
    }

    // 7. Tags and guesses of the new songs. The count shows, and the window answers, at the
    // first and the last song and every hundredth of a second between (not after every file:
    // that would cost more than reading its tags).
    std::array<int, 3> tagCounts{0, 0, 0};
    QLabel* status = frmMain::get()->lbStatus;
    QElapsedTimer sinceShown;
    std::optional<binfile::Folder> folder;
    QString folderPath;
    for (int n = firstNew; n <= getSongCount(); ++n) {
        if (!sinceShown.isValid() || sinceShown.elapsed() >= 10 || n == getSongCount()) {
            // A command refused meanwhile stays readable a while.
            if (!g_refusedAt.isValid() || g_refusedAt.elapsed() >= kRefusalShownMs)
                status->setText(tagPassStatus(n, getSongCount(), tagCounts));
            doEvents();
            sinceShown.start();
            // The exit was confirmed meanwhile: "Goodbye!" stays, and nothing more is asked.
            if (exiting()) {
                fs::remove(listing);
                return;
            }
        }
        // The tag pass guesses the names the tags left empty. The listing gives a folder's files
        // one after another: the folder is held open while they are read.
        song& s = list().at(n);
        if (!folder || s.folder() != folderPath) {
            folderPath = s.folder();
            folder.emplace(folderPath);
        }
        const QString given = s.IDnum();
        s.analyizeID3(*folder);
        // A number the tag did not change is the new one the song was given, which no other
        // song holds.
        if (s.IDnum() != given)
            ownNumberOfCopy(n, "libraryMan.scanFolder");
        tagCounts[static_cast<size_t>(std::clamp(s.getID3TagVersion(), 0, 2))] += 1;
    }

    adding.reset();
    // 8. Save or keep as unsaved; the listing has served.
    if (dialogs::msgBox("Done, save library now?", dialogs::vbYesNo | dialogs::vbQuestion) == dialogs::vbYes)
        saveLibrary();
    else
        setDirty(true);
    fs::remove(listing);
    refreshList();
}
}

QString scanCommand(ListingLayout layout, const QString& root, const QStringList& types, const QString& listingFile)
{
    // Only cleaned values go into the batch line: a name cannot end the quotes or redirect.
    const QString folder = batchText::clean(root);
    const QString out = "\"" + batchText::clean(listingFile) + "\"";
    if (layout == ListingLayout::Win9x)
        return "dir \"" + folder + "\\*.*\" /s /on > " + out;
    QString command = "dir ";
    for (int i = 0; i < types.size(); ++i) {
        if (i > 0)
            command += ";";
        command += "\"" + folder + "\\*." + batchText::clean(types[i]) + "\"";
    }
    return command + " /X /s /-c /on > " + out;
}

namespace {
// Whether the text begins with the lower-case ASCII literal, letters in any case. No other
// character lowers to one of its letters, so this is what lowering the text's head and comparing
// would say.
bool beginsLowered(QStringView text, QLatin1StringView lowered)
{
    if (text.size() < lowered.size())
        return false;
    for (qsizetype i = 0; i < lowered.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (c != lowered[i].unicode())
            return false;
    }
    return true;
}

// The number of a size column: blanks and up to 15 digits are read here (the value is exact);
// anything else is read as the runtime reads a number.
double columnNumber(QStringView column)
{
    double v = 0;
    int digits = 0;
    for (const QChar c : column) {
        if (c == u' ')
            continue;
        if (c < u'0' || c > u'9' || ++digits > 15)
            return rt::val(column.toString());
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

// Whether the lowered extension is among the lowered types; `lowered` is the caller's buffer,
// kept across calls so that a plain extension costs no allocation.
bool musicType(QStringView ext, const QSet<QString>& lowerTypes, QString& lowered)
{
    bool ascii = true;
    for (const QChar c : ext)
        ascii = ascii && c.unicode() < 0x80;
    if (!ascii)
        return lowerTypes.contains(ext.toString().toLower());
    lowered.resize(ext.size());
    QChar* out = lowered.data();
    for (const QChar c : ext)
        *out++ = (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c;
    return lowerTypes.contains(lowered);
}
}

std::vector<ListedFile> parseListing(const QStringList& lines, ListingLayout layout, const QStringList& types,
                                     const std::function<void()>& between)
{
    std::vector<ListedFile> files;
    files.reserve(static_cast<size_t>(lines.size()));
    qsizetype read = 0;
    QSet<QString> lowerTypes;
    for (const QString& t : types)
        lowerTypes.insert(t.toLower());
    QString folder;
    QString lowered;
    for (const QString& line : lines) {
        if (between && ++read % 4096 == 0)
            between();
        if (layout == ListingLayout::NT) {
            const QStringView view(line);
            if (beginsLowered(view, QLatin1StringView(" directory of ")))
                folder = line.mid(14);
            const QStringView head = view.left(20);
            if (!head.contains(u'/') || !head.contains(u':'))
                continue;
            // The name is all the line holds from column 53: blanks at its ends are its own.
            const QStringView name = view.size() > 52 ? view.mid(52) : QStringView();
            if (name.trimmed().isEmpty())
                continue; // a damaged line: no file to add
            // Only files of the music types count, whatever the command listed.
            const qsizetype dot = name.lastIndexOf(u'.');
            if (dot < 0 || !musicType(name.mid(dot + 1), lowerTypes, lowered))
                continue;
            files.push_back({folder, std::max(0.0, columnNumber(view.mid(20, 19))),
                             view.mid(39, 13).trimmed().toString(), name.toString()});
        } else {
            if (line.trimmed().left(12).toLower() == "directory of")
                folder = line.mid(13);
            const QString ext = line.mid(9, 3);
            if (!lowerTypes.contains(ext.toLower()))
                continue;
            // The size column carries digit grouping ("4,567,890").
            const double size = std::max(0.0, rt::val(line.mid(12, 14).remove(',')));
            if (line.mid(44).trimmed().isEmpty())
                continue; // a damaged line: no file to add
            files.push_back({folder, size, line.left(8).trimmed() + "." + ext, line.mid(44)});
        }
    }
    return files;
}

void addToLibrary()
{
    const QString os = mainModule::osName();
    if (os == "98" || os == "95" || os == "ME") {
        addToLibrary98();
        return;
    }
    scanFolder(ListingLayout::NT);
}

void addToLibrary98()
{
    mainModule::debugLog("Using windows 98 compatible function: libraryMan.addToLibrary98", false);
    scanFolder(ListingLayout::Win9x);
}

QString tagPassStatus(int n, int count, const std::array<int, 3>& tagCounts)
{
    return "Analyzing ID3 tags [" + rt::str(n) + " / " + rt::str(count) + " songs] [" + rt::str(tagCounts[0]) +
           " No Tags] [" + rt::str(tagCounts[1]) + " v1 Tags] [" + rt::str(tagCounts[2]) + " v2 Tags]";
}

void showAddToLibrary()
{
    if (refusedWhileBusy())
        return;
    if (getLibraryFile().isEmpty()) {
        if (dialogs::msgBox("No current library is open, create a new one now?", dialogs::vbOKCancel | dialogs::vbQuestion) ==
            dialogs::vbCancel)
            return;
        if (!newLibrary())
            return;
    }
    dialogs::showModal(frmAddToLibrary::get());
}

QString getAddRoot()
{
    return g_addRoot;
}

void setAddRoot(const QString& folder)
{
    g_addRoot = folder.endsWith('\\') ? folder.left(folder.size() - 1) : folder;
}

bool getAddOffline()
{
    return g_addOffline;
}

void setAddOffline(bool flag)
{
    g_addOffline = flag;
}

QString getAddVolumeLabel()
{
    return g_addVolumeLabel;
}

void setAddVolumeLabel(const QString& label)
{
    g_addVolumeLabel = label;
}

QString getHDDCopyPath(bool cached)
{
    frmSettings* settings = frmSettings::get();
    if (cached)
        return g_hddCopyPath.isEmpty() ? settings->txtLibHDDCopyPath->text() : g_hddCopyPath;
    if (settings->chkAskLibHDDCopyPath->isChecked()) {
        // This question's own answer, as Accept or Cancel left it (a question asked later may
        // have been answered before this call returns); Cancel once the program has ended.
        QString answer;
        if (questions::awaitTurn()) {
            answer = g_hddCopyPath;
            questions::askModal(frmAskHDDPath::get(), [&answer] { answer = g_hddCopyPath; });
            if (Application::programEnded())
                answer.clear();
        }
        g_hddCopyPath = answer;
    } else
        g_hddCopyPath = settings->txtLibHDDCopyPath->text();
    if (g_hddCopyPath.endsWith('\\'))
        g_hddCopyPath.chop(1);
    return g_hddCopyPath;
}

void setHDDCopyPath(const QString& folder)
{
    g_hddCopyPath = folder;
}


bool addSongObject(song& s, const QString& offlineHint)
{
    if (list().refuseListed(s))
        return false;
    songPtr copy = list().appendCopy(s, 0);
    const QString hint = offlineHint.left(1).toLower();
    if (hint == "t") {
        copy->offline(true);
    } else if (hint == "f") {
        copy->offline(false);
    } else if (toolBox::fileReadable(copy->fullFilenameWithPath(false))) {
        copy->offline(false);
    } else {
        copy->offline(true);
        copy->setDuration(false);
    }
    setDirty(true);
    // Songs added in a run are drawn once, at its end (see bulkChange).
    list().redrawIfShown();
    mainModule::setStatus(copy->title() + " added to library", false);
    return true;
}

void addDroppedFile(const QString& path)
{
    songPtr s = songList<song>::droppedSong(path, 0, false, "libraryMan.addDroppedFile");
    if (!s || list().holdsFile(*s))
        return;
    s->analyizeID3();
    list().append(s);
    s->setNum(getSongCount(), false);
    ownNumberOfCopy(getSongCount(), "libraryMan.addDroppedFile");
    setDirty(true);
    refreshList();
}

}
