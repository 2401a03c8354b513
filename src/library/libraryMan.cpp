#include "library/libraryMan.h"
#include "core/clsThread.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/frmAddToLibrary.h"
#include "library/frmAskHDDPath.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/listman.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "song/frmSongDetails.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include <QThread>

#include "platform/appPath.h"
#include "platform/textfile.h"
#include "moods/genreManager.h"
#include <array>
#include <QHash>
#include <QSet>
#include <cmath>
#include <algorithm>
#include "core/frmSettings.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include <unordered_map>

namespace libraryMan {

// ---- Library list and its file

namespace {
const QString kLibraryFilter = "Velloquin Library (*.vql)|*.vql|All Files (*.*)|*.*";

std::vector<songPtr> g_songs{nullptr}; // slot 0 is kept empty; songs are 1 to the count
QString g_libraryFile;
QString g_libraryFileText;

// The library file text, also shown in the main window's library file box.
void setLibraryFileText(const QString& text)
{
    g_libraryFileText = text;
    if (frmMain::exists())
        frmMain::get()->ctxtLibraryFile->setText(text);
}
bool g_dirty = false;
int g_guessMode = 0;

// The ID index: lower-cased ID number -> first song number with it. Kept up to date on
// appends; rebuilt on first use after anything else changed the list or an ID number.
struct idHash {
    size_t operator()(const QString& s) const noexcept
    {
        size_t h = 1469598103934665603ull; // FNV-1a over the UTF-16 units
        for (const QChar c : s)
            h = (h ^ c.unicode()) * 1099511628211ull;
        return h;
    }
};
std::unordered_map<QString, int, idHash> g_firstByID;
QSet<const song*> g_members;
bool g_indexValid = true;

// Only the first song with an ID number is kept.
void addToIndex(const QString& id, int n)
{
    g_firstByID.try_emplace(id.toLower(), n);
}

void rebuildIndex()
{
    g_firstByID.clear();
    g_firstByID.reserve(g_songs.size());
    for (size_t n = 1; n < g_songs.size(); ++n)
        addToIndex(g_songs[n]->IDnum(), static_cast<int>(n));
    g_indexValid = true;
}

void appendSong(const songPtr& s)
{
    g_songs.push_back(s);
    g_members.insert(s.get());
    if (g_indexValid)
        addToIndex(s->IDnum(), static_cast<int>(g_songs.size() - 1));
}

void emptyList()
{
    g_songs.assign(1, nullptr);
    g_members.clear();
    g_firstByID.clear();
    g_indexValid = true;
}

bool confirmVersionCheck()
{
    return frmSettings::get()->chkConfirmVQLVersion->isChecked();
}

// The confirm dialog's "Always" (1), "Yes" (2) and "No" (3); 0 when closed without a button.
int askAlwaysYesNo(const QString& text)
{
    toolBox::askConfirm(text, "Always", "Yes", "No", QString());
    return toolBox::confirmResult().button;
}

// Saves to the library file, or asks for one when there is none.
void saveOrSaveAs()
{
    if (g_libraryFile.isEmpty())
        saveLibraryAs();
    else
        saveLibrary();
}

void showError(int number, const QString& text, const QString& extra = QString())
{
    dialogs::msgBox("Error #" + QString::number(number) + "\r\n" + text + extra, dialogs::vbOKOnly | dialogs::vbCritical);
}
}

int getSongCount()
{
    return static_cast<int>(g_songs.size()) - 1;
}

songPtr songAt(int n)
{
    if (n < 1 || n > getSongCount())
        return nullptr;
    return g_songs[static_cast<size_t>(n)];
}

QString getLibraryFile()
{
    return g_libraryFile;
}

QString getLibraryFileText()
{
    return g_libraryFileText;
}

bool isDirty()
{
    return g_dirty;
}

void setDirty(bool flag)
{
    g_dirty = flag;
    // While the Library is shown, its "Save Library" button shows the flag.
    if (listman::getMode() == 0 && frmMain::exists()) {
        PictureBox* button = frmMain::get()->pbSubMenu[2];
        button->setPicture(frmImages::get()->imgButton[flag ? 1 : 0]);
        toolBox::printCentered(button, "Save Library");
    }
}

int getGuessMode()
{
    return g_guessMode;
}

void setGuessMode(int mode)
{
    g_guessMode = mode;
    registry::saveSetting("velloquin", "guessing", "mode", rt::str(mode));
}

QString versionLine()
{
    return "<ver>" + mainModule::progVer() + "</ver>";
}

void saveLibrary()
{
    if (g_libraryFile.isEmpty()) {
        dialogs::msgBox("Save what library?  You don't have one open.", dialogs::vbOKOnly);
        return;
    }
    // Cleared first, so a change made while the save runs marks the library again.
    setDirty(false);
    textOut f;
    f.bytes().reserve(static_cast<qsizetype>(getSongCount()) * 900 + 64);
    f.writeLine(versionLine());
    int shown = -1;
    for (int n = 1; n <= getSongCount(); ++n) {
        songPtr s = g_songs[static_cast<size_t>(n)];
        s->saveSelf(f);
        const int percent = static_cast<int>(static_cast<qint64>(n) * 100 / getSongCount());
        if (percent != shown) {
            shown = percent;
            frmMain::get()->lbStatus->setText("Saving library " + QString::number(percent) + "% complete...");
            doEvents();
        }
    }
    // Written to a temporary file renamed over the old one: a failed save leaves the old file whole.
    if (!fs::writeAll(g_libraryFile, f.bytes())) {
        setDirty(true);
        mainModule::logError("libraryMan.saveLibrary", "75 could not write the library file [" + g_libraryFile + "]");
        dialogs::msgBox("Could not save the library to [" + g_libraryFile + "]." + "\r\n" +
                            "The file on disk was left as it was; your changes are not saved.",
                        dialogs::vbOKOnly | dialogs::vbCritical);
        return;
    }
    mainModule::setStatus("Saved " + g_libraryFile);
}

void saveLibraryAs()
{
    const QString name = dialogs::getSaveFileName("Save Library As", kLibraryFilter, g_libraryFile);
    if (name.isEmpty())
        return;
    g_libraryFile = name;
    setLibraryFileText(name);
    saveLibrary();
}

bool newLibrary()
{
    if (g_dirty) {
        const int a = dialogs::msgBox("Save current library before closing?", dialogs::vbYesNoCancel | dialogs::vbQuestion);
        if (a == dialogs::vbCancel)
            return false;
        if (a == dialogs::vbYes) {
            saveOrSaveAs();
            if (g_dirty)
                return false; // not saved: keep the library
        }
    }
    QString name = dialogs::getSaveFileName("New Library", kLibraryFilter, QString());
    if (name.isEmpty())
        return false;
    if (!name.endsWith(".vql", Qt::CaseInsensitive))
        name += ".vql";
    if (toolBox::fileExists(name) &&
        dialogs::msgBox("That file already exists, overwrite?", dialogs::vbYesNo | dialogs::vbQuestion) == dialogs::vbNo)
        return false;
    closeLibrary(false);
    g_libraryFile = name;
    setLibraryFileText(name);
    mainModule::setStatus("New library created");
    return true;
}

bool closeLibrary(bool ask)
{
    if (g_dirty && ask) {
        const int a = dialogs::msgBox("Save changes to library before closing?", dialogs::vbYesNoCancel | dialogs::vbQuestion);
        if (a == dialogs::vbCancel)
            return false;
        if (a == dialogs::vbYes) {
            saveOrSaveAs();
            if (g_dirty)
                return false; // not saved: keep the library
        }
    }
    emptyList();
    g_libraryFile.clear();
    setLibraryFileText(QString());
    return true;
}

void openLibrary(const QString& pathIn)
{
    QString path = pathIn;
    if (path.isEmpty()) {
        path = dialogs::getOpenFileName("Open Library", kLibraryFilter, QString());
        if (path.isEmpty())
            return;
    }

    enum class How { Fresh, Replace, Append } how = How::Fresh;
    if (getSongCount() >= 1) {
        const int a = dialogs::msgBox(QStringList{"Append to already loaded songs?",
                                                  "   YES = Add songs from the library to songs already loaded",
                                                  "    NO = Unload current songs and load the new library instead",
                                                  "CANCEL = Do nothing, leave things how they are"}
                                          .join("\r\n"),
                                      dialogs::vbYesNoCancel | dialogs::vbQuestion);
        if (a == dialogs::vbCancel)
            return;
        how = a == dialogs::vbYes ? How::Append : How::Replace;
    }

    QByteArray bytes;
    if (!fs::readAll(path, bytes)) {
        const int number = toolBox::fileExists(path) ? 70 : 53;
        showError(number, number == 53 ? "File not found" : "Permission denied", "\r\nFilename [" + path + "]");
        return;
    }
    textIn f(std::move(bytes));

    // The questions about the file come first: refusing leaves the current library as it was.
    bool firstIsSong = false;
    if (!f.atEnd()) {
        const QString first = f.readLine();
        if (first.left(5).toLower() != "<ver>" &&
            dialogs::msgBox("This does not appear to be a Velloquin Library file.Continue trying to load it anyway?",
                            dialogs::vbYesNo | dialogs::vbQuestion) == dialogs::vbNo)
            return;
        if (confirmVersionCheck() && toolBox::compareVersion(first) == ">") {
            const int b = askAlwaysYesNo(QStringList{"This library file was created using a newer version of Velloquin.",
                                                     "Continuing to load this library may cause unexpected problems.",
                                                     "I would highly recommend obtaining and updated copy of Velloquin.",
                                                     "Continue loading?"}
                                             .join("\r\n"));
            if (b == 1) {
                frmSettings::get()->chkConfirmVQLVersion->setChecked(false);
                registry::saveSetting("velloquin", "confirmations", "vqlVersion", "0");
            }
            else if (b == 3)
                return;
        }
        firstIsSong = first.left(6).toLower() == "<song>";
    }

    // Now the file becomes the library; unsaved changes are offered for saving first.
    if (how != How::Append && g_dirty && !closeLibrary(true))
        return;
    if (how == How::Append) {
        setLibraryFileText(g_libraryFileText + ";" + path);
        setDirty(true);
        g_libraryFile = path;
        dialogs::msgBox("If you save the library, all songs will be stored in " + path, dialogs::vbOKOnly);
    } else {
        emptyList();
        setDirty(false);
        g_libraryFile = path;
        setLibraryFileText(path);
    }
    registry::saveSetting("velloquin", "general", "libraryFile", g_libraryFile);
    mainModule::setStatus("Reading library file contents...");
    doEvents();

    const int firstNew = getSongCount() + 1;
    auto readRecord = [&f]() {
        auto s = std::make_shared<song>();
        s->init(getSongCount() + 1, 0, QString(), QString(), QString(), false, QString(), QString());
        const bool ok = s->loadSelf(f);
        appendSong(s);
        return ok;
    };
    bool ok = firstIsSong ? readRecord() : true;
    while (ok && !f.atEnd()) {
        const QString line = f.readLine();
        if (line.left(6).toLower() == "<song>")
            ok = readRecord();
    }
    if (!ok) {
        // The file was read only in part: saving over it would lose the rest, so it is no
        // longer the library file (the box keeps its name).
        showError(6, "Overflow", "\r\nFilename [" + g_libraryFile + "]");
        mainModule::logError("libraryMan.openLibrary", "6 Overflow in record " + rt::str(getSongCount() - firstNew + 1) +
                                                           " of [" + g_libraryFile + "]");
        g_libraryFile.clear();
        return;
    }

    verifyNeighborLinks();
    verifyAllRemixes();
    if (getSongCount() >= 1) {
        mainModule::setStatus("Library loaded, there are now " + rt::format(getSongCount(), "###,###,###") + " songs");
        clearFilter(true);
        listman::forgetSearchText(0);
        frmMain::get()->txtFilter->clear();
        listman::switchMode(0);
        frmMain::get()->sldTopItem->setValue(1);
    } else {
        dialogs::msgBox("I could'nt find any songs in this file, are you SURE this is a Velloquin library file (.vql)?",
                        dialogs::vbOKOnly);
        g_libraryFile.clear();
    }
}

void mergeLibraries(const QStringList& lstLibraries)
{
    const QString name = dialogs::getSaveFileName("Merge Libraries", kLibraryFilter, QString());
    if (name.isEmpty())
        return;
    textOut out;
    out.writeLine(versionLine());
    for (const QString& path : lstLibraries) {
        QByteArray bytes;
        if (!fs::readAll(path, bytes)) {
            showError(53, "File not found", "\r\nFilename [" + path + "]");
            return;
        }
        textIn in(std::move(bytes));
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (line.left(5).toLower() != "<ver>")
                out.writeLine(line);
        }
    }
    if (!fs::writeAll(name, out.bytes())) {
        showError(75, "Path/File access error", "\r\nFilename [" + name + "]");
        return;
    }
    if (dialogs::msgBox("Merge complete, load the new (merged) library file now?", dialogs::vbYesNo | dialogs::vbQuestion) ==
        dialogs::vbYes) {
        if (closeLibrary(true))
            openLibrary(name);
    }
}

void restoreSongObject(song& s)
{
    if (songIDExists(s.IDnum())) {
        mainModule::logError("libraryMan.restoreSongObject", "a song with this ID number already exists");
        return;
    }
    auto copy = std::make_shared<song>();
    copy->cloneSelf(s, 0);
    copy->setChecked("false");
    appendSong(copy);
    mainModule::setStatus(copy->title() + " restored to library", false);
    if (copy->getNum() != getSongCount())
        moveSongWithinList(getSongCount(), copy->getNum(), true);
}

void verifyAllRemixes()
{
    mainModule::debugLog("Verifying song remixes...", false);
    for (int n = 1; n <= getSongCount(); ++n)
        g_songs[static_cast<size_t>(n)]->verifyRemixes();
    mainModule::debugLog(" --> done", false);
}

int getSongNumByID(const QString& id)
{
    if (!g_indexValid)
        rebuildIndex();
    const auto it = g_firstByID.find(id.toLower());
    return it == g_firstByID.end() ? 0 : it->second;
}

songPtr getSongReference(const QString& id)
{
    const int n = getSongNumByID(id);
    if (n >= 1 && n <= getSongCount())
        return g_songs[static_cast<size_t>(n)];
    mainModule::debugLog("Error in libraryman.getSongReference() : I couldn't find a song matching the ID number specified", true);
    auto blank = std::make_shared<song>();
    blank->IDnum("-1");
    return blank;
}

bool songIDExists(const QString& id)
{
    const int n = getSongNumByID(id);
    if (n == 0)
        return false;
    if (g_songs[static_cast<size_t>(n)]->IDnum() == id)
        return true;
    // Songs whose IDs differ only in letter case: look for the exact one.
    for (int i = n + 1; i <= getSongCount(); ++i)
        if (g_songs[static_cast<size_t>(i)]->IDnum() == id)
            return true;
    return false;
}

void songIDChanged(const song* s)
{
    if (g_indexValid && g_members.contains(s))
        g_indexValid = false;
}

// stub: the neighbour links are checked by the library's link operations
void verifyNeighborLinks()
{
}

// stub: moves without the confirmation question until the list moves exist
void moveSongWithinList(int fromNum, int toNum, bool /*noConfirm*/)
{
    const int count = getSongCount();
    if (fromNum < 1 || fromNum > count) {
        mainModule::logError("libraryMan.moveSongWithinList", "songNum (" + rt::str(fromNum) + ") is invalid");
        return;
    }
    if (toNum < 1 || toNum > count + 1)
        toNum = count + 1;
    const int to = std::min(toNum, count);
    setDirty(true);
    songPtr s = g_songs[static_cast<size_t>(fromNum)];
    g_songs.erase(g_songs.begin() + fromNum);
    g_songs.insert(g_songs.begin() + to, s);
    s->setNum(to, false);
    g_indexValid = false;
    mainModule::setStatus(s->title() + " moved to number " + rt::str(to));
}

// ---- Folder scan and adding songs

namespace {
QString g_addRoot;
bool g_addOffline = false;
QString g_addVolumeLabel;
QString g_hddCopyPath;

// The duplicate test's key: the long name within its folder, the folder as a song stores it
// (without a trailing backslash, so the files of a drive's root match too).
QString fileKey(const QString& folder, const QString& longName)
{
    const QString f = folder.endsWith('\\') ? folder.left(folder.size() - 1) : folder;
    return f + QChar('\n') + longName;
}

QString listingFile()
{
    return App::Path() + "\\dir.lst";
}

void scanFolder(ListingLayout layout)
{
    const QString listing = listingFile();
    QStringList types = toolBox::fileTypes();
    const QString command = scanCommand(layout, g_addRoot, types, listing);

    // 3. Have the command processor list the folder tree. A listing left by an earlier scan
    // is removed first, so a command that never ran reads as an empty listing.
    mainModule::setStatus("Please wait, getting list of songs...", true);
    fs::remove(listing);
    if (layout == ListingLayout::Win9x || !types.isEmpty()) {
        clsThread thread;
        if (thread.launch(command, 300)) {
            while (thread.isOpen()) {
                doEvents();
                QThread::msleep(5);
            }
        }
    }
    if (layout == ListingLayout::Win9x)
        types = toolBox::fileTypes();

    // 4. Read the listing: a song for every listed file the library does not hold yet.
    const int firstNew = getSongCount() + 1;
    QStringList lines;
    if (textfile::readLines(listing, lines)) {
        const std::vector<ListedFile> files = parseListing(lines, layout, types);
        QSet<QString> known;
        known.reserve(static_cast<qsizetype>(getSongCount() + files.size()));
        for (int n = 1; n <= getSongCount(); ++n) {
            const songPtr& s = g_songs[static_cast<size_t>(n)];
            known.insert(fileKey(s->folder(), s->longFilename()));
        }
        g_songs.reserve(g_songs.size() + files.size());
        for (const ListedFile& f : files) {
            const QString key = fileKey(f.folder, f.longName);
            if (known.contains(key))
                continue;
            known.insert(key);
            setDirty(true);
            auto s = std::make_shared<song>();
            s->init(getSongCount() + 1, f.size, f.shortName, f.longName, f.folder, g_addOffline, g_addVolumeLabel, QString());
            appendSong(s);
        }
    }

    // 5. Nothing new: the listing stays for a look at what the command found.
    if (getSongCount() < firstNew) {
        dialogs::msgBox("Couldn't find any new music", dialogs::vbOKOnly);
        return;
    }

    // 6. Guess mode by the folder layout of the whole library.
    frmSettings* settings = frmSettings::get();
    if (settings->chkGuessAuto->isChecked()) {
        mainModule::debugLog("Guessing the guess mode...", false);
        const QString first = g_songs[1]->folder();
        bool same = true;
        for (int n = 2; n <= getSongCount() && same; ++n)
            same = g_songs[static_cast<size_t>(n)]->folder() == first;
        if (same) {
            mainModule::debugLog(" -> Setting guess mode to filename structure", false);
            settings->opnGuessMode[1]->setChecked(true);
        } else {
            mainModule::debugLog(" -> Setting guess mode to folder structure", false);
            settings->opnGuessMode[0]->setChecked(true);
        }
    }

    // 7. Tags and guesses of the new songs.
    std::array<int, 3> tagCounts{0, 0, 0};
    QLabel* status = frmMain::get()->lbStatus;
    for (int n = firstNew; n <= getSongCount(); ++n) {
        status->setText(tagPassStatus(n, getSongCount(), tagCounts));
        doEvents();
        const songPtr s = g_songs[static_cast<size_t>(n)];
        s->analyizeID3();
        tagCounts[static_cast<size_t>(std::clamp(s->getID3TagVersion(), 0, 2))] += 1;
        if (s->artist().isEmpty())
            s->guessArtistName();
        if (s->album().isEmpty())
            s->guessAlbumName();
        if (s->title().isEmpty())
            s->guessSongTitle();
    }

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

std::vector<ListedFile> parseListing(const QStringList& lines, ListingLayout layout, const QStringList& types)
{
    std::vector<ListedFile> files;
    QSet<QString> lowerTypes;
    for (const QString& t : types)
        lowerTypes.insert(t.toLower());
    QString folder;
    for (const QString& line : lines) {
        if (layout == ListingLayout::NT) {
            if (line.left(14).toLower() == " directory of ")
                folder = line.mid(14);
            const QString head = line.left(20);
            if (!head.contains('/') || !head.contains(':'))
                continue;
            files.push_back({folder, rt::val(line.mid(20, 19)), line.mid(39, 13).trimmed(), line.mid(52).trimmed()});
        } else {
            if (line.trimmed().left(12).toLower() == "directory of")
                folder = line.mid(13);
            const QString ext = line.mid(9, 3);
            if (!lowerTypes.contains(ext.toLower()))
                continue;
            // The size column carries digit grouping ("4,567,890").
            const double size = rt::val(line.mid(12, 14).remove(','));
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
    if (settings->chkAskLibHDDCopyPath->isChecked())
        dialogs::showModal(frmAskHDDPath::get());
    else
        g_hddCopyPath = settings->txtLibHDDCopyPath->text();
    if (g_hddCopyPath.endsWith('\\'))
        g_hddCopyPath.chop(1);
    return g_hddCopyPath;
}

void setHDDCopyPath(const QString& folder)
{
    g_hddCopyPath = folder;
}

QString findSongIDBySizeAndName(double fileSize, const QString& longName, double tolerance)
{
    QString result;
    int matches = 0;
    bool nameMatched = false; // a song of that name was found: later songs of that size never replace it
    for (int i = 1; i <= getSongCount(); ++i) {
        song& s = *g_songs[static_cast<size_t>(i)];
        if (std::fabs(s.fileSize() - fileSize) > tolerance)
            continue;
        if (longName.isEmpty() || matches <= 0) {
            result = s.IDnum();
            ++matches;
            if (!longName.isEmpty())
                nameMatched = toolBox::fuzzyEquals(longName, s.longFilename());
        } else if (!nameMatched && toolBox::fuzzyEquals(longName, s.longFilename())) {
            result = s.IDnum();
            nameMatched = true;
        }
    }
    if (longName.isEmpty() && matches > 1)
        result.clear(); // several songs fit the size: none is chosen
    return result;
}

void addSongObject(song& s, const QString& offlineHint)
{
    if (songIDExists(s.IDnum())) {
        mainModule::setStatus("The song [" + s.title() + "] is already on this list", false);
        return;
    }
    // Same name and size under another ID number: only a note, the song is still added.
    for (int n = 1; n <= getSongCount(); ++n) {
        const songPtr& other = g_songs[static_cast<size_t>(n)];
        if (other->longFilename() == s.longFilename() && other->fileSize() == s.fileSize())
            mainModule::setStatus("The song [" + s.title() + "] appears to be a duplicate", false);
    }
    auto copy = std::make_shared<song>();
    copy->cloneSelf(s, 0);
    copy->setList(0);
    copy->setNum(getSongCount() + 1, false);
    copy->setChecked("false");
    const QString hint = offlineHint.left(1).toLower();
    if (hint == "t") {
        copy->offline(true);
    } else if (hint == "f") {
        copy->offline(false);
    } else if (toolBox::fileExists(copy->fullFilenameWithPath(false))) {
        copy->offline(false);
    } else {
        copy->offline(true);
        copy->setDuration(false);
    }
    appendSong(copy);
    setDirty(true);
    listman::refreshList();
    mainModule::setStatus(copy->title() + " added to library", false);
}

void addDroppedFile(const QString& path)
{
    const qint64 size = fs::length(path);
    const int slash = path.lastIndexOf('\\');
    if (size < 0 || slash < 0) {
        mainModule::logError("libraryMan.addDroppedFile", "cannot add [" + path + "]: no such file");
        return;
    }
    const QString name = path.mid(slash + 1);
    auto s = std::make_shared<song>();
    s->offline(false);
    s->init(0, double(size), name, name, path.left(slash), false, "(Unknown)", QString());
    s->setList(0);
    for (int n = 1; n <= getSongCount(); ++n) {
        const songPtr& other = g_songs[static_cast<size_t>(n)];
        if (other->fileSize() == s->fileSize() &&
            (other->longFilename().compare(s->longFilename(), Qt::CaseInsensitive) == 0 || other->IDnum() == s->IDnum()))
            return;
    }
    s->analyizeID3();
    appendSong(s);
    s->setNum(getSongCount(), false);
    if (s->artist().isEmpty())
        s->guessArtistName();
    if (s->album().isEmpty())
        s->guessAlbumName();
    if (s->title().isEmpty())
        s->guessSongTitle();
    setDirty(true);
    refreshList();
}

// ---- Library view

namespace {
// The sorted or filtered view: song numbers in display order at positions 1 to viewCount()
// (slot 0 unused). Empty when there is no view.
std::vector<int> g_viewIndex{0};

int viewCount() { return static_cast<int>(g_viewIndex.size()) - 1; }

void emptyView() { g_viewIndex.assign(1, 0); }

// The song at a position of the listed songs (the view when there is one, else the list),
// or 0 past the end or at a view entry outside the list: every walk stops there.
int listedSong(int pos)
{
    const int count = getSongCount();
    if (viewCount() > 0) {
        if (pos < 1 || pos > viewCount())
            return 0;
        const int n = g_viewIndex[static_cast<size_t>(pos)];
        return n >= 1 && n <= count ? n : 0;
    }
    return pos >= 1 && pos <= count ? pos : 0;
}

int listedCount() { return viewCount() > 0 ? viewCount() : getSongCount(); }

enum class SortKey { None, Artist, Album, Title, Genre, Duration, Online, Filename, Folder };

// The key a column sorts by; None for a column that does not sort.
SortKey sortKeyOf(const QString& column)
{
    const QString c = column.toLower();
    if (c == "artist")
        return SortKey::Artist;
    if (c == "album")
        return SortKey::Album;
    if (c == "title")
        return SortKey::Title;
    if (c == "genre")
        return SortKey::Genre;
    if (c == "length" || c == "time")
        return SortKey::Duration;
    if (c == "online?")
        return SortKey::Online;
    if (c == "filename")
        return SortKey::Filename;
    if (c == "folder")
        return SortKey::Folder;
    return SortKey::None;
}

QString keyText(SortKey k, song& s)
{
    switch (k) {
    case SortKey::Artist: return s.artist();
    case SortKey::Album: return s.album();
    case SortKey::Title: return s.title();
    case SortKey::Genre: return s.genre();
    case SortKey::Duration: return s.duration();
    case SortKey::Online: return s.offline() ? "True" : "False";
    case SortKey::Filename: return s.longFilename();
    case SortKey::Folder: return s.folder();
    case SortKey::None: break;
    }
    return QString();
}
}

bool viewInUse() { return viewCount() > 0; }

QVector<int> viewOrder()
{
    return QVector<int>(g_viewIndex.begin() + 1, g_viewIndex.end());
}

void refreshList()
{
    listman::resetGrid(true);
    const int count = getSongCount();
    if (count < 1)
        return;
    frmMain* f = frmMain::get();
    const int rows = listman::getVisibleRowCount();
    {
        // The refresh sets the range itself; a value moved by it needs no second refresh.
        QSignalBlocker block(f->sldTopItem);
        f->sldTopItem->setMaximum(count + rows);
    }
    const int top = std::max(1, std::min(f->sldTopItem->value(), count));
    const int last = std::min(top + rows, listedCount());
    if (viewInUse() && f->txtFilter->text().isEmpty())
        f->txtFilter->setText("(Sorted)");
    int row = 1;
    for (int pos = top; pos <= last && row <= rows; ++pos, ++row) {
        const int n = listedSong(pos);
        if (n == 0)
            break;
        songAt(n)->addToGrid(row);
    }
}

void sortByColumn(const QString& column)
{
    SortedList& lst = frmMain::get()->lstSort;
    lst.clear();
    doEvents();
    const SortKey k = sortKeyOf(column);
    if (k == SortKey::None)
        return; // not a column that sorts: the view stays as it is
    const int listed = listedCount();
    lst.reserve(listed);
    for (int pos = 1; pos <= listed; ++pos) {
        const int n = listedSong(pos);
        if (n == 0)
            break;
        // The song number as plain decimal text: an inner key, read back below.
        lst.addItem(keyText(k, *songAt(n)) + QLatin1Char('|') + QString::number(n));
    }
    doEvents();
    emptyView();
    const int items = lst.listCount();
    g_viewIndex.reserve(static_cast<size_t>(items) + 1);
    for (int i = 0; i < items; ++i) {
        // The number follows the last "|": a key may hold "|" itself.
        const QString& item = lst.list(i);
        g_viewIndex.push_back(QStringView(item).mid(item.lastIndexOf(QLatin1Char('|')) + 1).toInt());
    }
}

void applyFilter(const QString& filterType, const QString& filterText)
{
    emptyView();
    QList<QPair<QString, QString>> terms;
    for (const QString& term : filterText.split(';')) {
        if (term.isEmpty())
            continue; // two ";" in a row, or one at either end
        const qsizetype colon = term.indexOf(':');
        if (colon >= 0)
            // The value is everything after the first ":", so a path keeps its drive letter.
            terms.append({term.left(colon), term.mid(colon + 1)});
        else
            terms.append({filterType, term});
    }
    const int count = getSongCount();
    for (int n = 1; n <= count; ++n) {
        song& s = *songAt(n);
        bool match = true;
        for (const auto& t : terms) {
            if (!s.filterMatch(t.first, t.second)) {
                match = false;
                break;
            }
        }
        if (match)
            g_viewIndex.push_back(n);
    }
    if (viewCount() > 0)
        mainModule::setStatus("Search complete, found " + rt::str(viewCount()) + " results.", false);
    else
        dialogs::msgBox("No results found", dialogs::vbOKOnly);
}

void clearFilter(bool quiet)
{
    emptyView();
    if (!quiet)
        mainModule::setStatus("Search filter cleared, showing all " + rt::format(getSongCount(), "###,###,###") +
                                  " songs.",
                              true);
}

void showSongDetails(double songNum)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("libraryMan.showSongDetails", "songNum (" + rt::str(songNum) + ") is out of range)");
        return;
    }
    songAt(static_cast<int>(songNum))->showDetails();
}

void checkSong(double songNum, const QString& force)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("libraryMan.checkSong", "songNum (" + rt::str(songNum) + ") is out of range)");
        return;
    }
    songAt(static_cast<int>(songNum))->setChecked(force);
}

void checkRange(double first, double second)
{
    auto position = [](double songNum) {
        if (viewInUse())
            for (int pos = 1; pos <= viewCount(); ++pos)
                if (g_viewIndex[static_cast<size_t>(pos)] == songNum)
                    return static_cast<double>(pos);
        return songNum;
    };
    const double a = position(first);
    const double b = position(second);
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    for (int pos = static_cast<int>(std::floor(lo)) + 1; pos < hi; ++pos) {
        const int n = listedSong(pos);
        if (n == 0)
            break;
        songAt(n)->setChecked(QString());
    }
}

void checkAll(bool check)
{
    for (int pos = 1; pos <= listedCount(); ++pos) {
        const int n = listedSong(pos);
        if (n == 0)
            break;
        songAt(n)->setChecked(check ? "true" : "false");
    }
}

void checkSongsByField(const QString& fieldName, const QString& value, const QString& artistValue)
{
    const QString field = fieldName.toLower();
    const QString v = value.trimmed().toLower();
    const QString artist = artistValue.trimmed().toLower();
    for (int pos = 1; pos <= listedCount(); ++pos) {
        const int n = listedSong(pos);
        if (n == 0)
            break;
        song& s = *songAt(n);
        bool tick = false;
        if (field == "artist")
            tick = s.artist().trimmed().toLower() == v;
        else if (field == "album")
            tick = s.album().trimmed().toLower() == v && s.artist().trimmed().toLower() == artist;
        else if (field == "folder")
            tick = s.folder().trimmed().toLower() == v;
        if (tick)
            s.setChecked("true");
    }
}

// ---- Services for other subsystems

namespace {
std::vector<mix> g_mixes{mix{}}; // slot 0 unused; earlier mixes 1 to g_mixCount, then the current one
int g_mixCount = 0;
QHash<QString, int> g_recentScore; // trimmed ID -> percentage of the oldest earlier mix holding it

QString recentsFile()
{
    return App::Path() + "\\recents.xml";
}

// The current run's mix, opened when the run has none yet.
mix& currentMix()
{
    if (static_cast<int>(g_mixes.size()) < g_mixCount + 2) {
        mix m;
        m.date = rt::today().toString("yyyyMMdd");
        m.time = rt::timeText();
        g_mixes.push_back(m);
    }
    return g_mixes[static_cast<size_t>(g_mixCount + 1)];
}

int leadingPercent(const QString& text)
{
    const double v = rt::intPart(rt::val(text));
    return v > 0 ? static_cast<int>(std::min(v, 1e9)) : 0;
}
}

void loadRecents()
{
    g_mixes.assign(1, mix{});
    g_mixCount = 0;
    g_recentScore.clear();
    mainModule::debugLog("Loading lists of recently randomly chosen songs.");
    QStringList lines;
    if (toolBox::fileExists(recentsFile()) && textfile::readLines(recentsFile(), lines)) {
        for (const mix& m : readRecentsLines(lines))
            g_mixes.push_back(m);
        g_mixCount = static_cast<int>(g_mixes.size()) - 1;
    }
    mainModule::debugLog(" -> done");

    frmSettings* f = frmSettings::get();
    qint64 p = leadingPercent(f->txtRecentProb->text());
    const qint64 d = leadingPercent(f->txtRecentProbDec->text());
    for (int i = g_mixCount; i >= 1; --i) {
        g_mixes[static_cast<size_t>(i)].percentage = p >= 0 && p <= 255 ? static_cast<unsigned char>(p) : 0;
        p -= d;
    }
    // The oldest mix that holds an ID gives its score.
    for (int i = g_mixCount; i >= 1; --i)
        for (const QString& id : g_mixes[static_cast<size_t>(i)].songIDs)
            g_recentScore.insert(id.trimmed(), std::min<int>(g_mixes[static_cast<size_t>(i)].percentage, 100));
    currentMix();
}

void saveRecents()
{
    currentMix();
    if (!textfile::writeLines(recentsFile(), recentsFileLines()))
        mainModule::logError("libraryMan.saveRecents", "could not write " + recentsFile());
}

// ---- Start-up notice

void showVistaWarning()
{
    const QString text = "Notice to Windows Vista users:\r\n"
                         "You will need to run Velloquin as an administrator (right click on your shortcut and click "
                         "'Run as administrator')\r\n"
                         "Also you will need a patch from microsoft to be able to read from the help file, \r\n"
                         "However there is an online version of the help file on the web site, " +
                         mainModule::makerWebSite() + "\r\n"
                         "\r\n"
                         "Continue showing this warning on startup?";
    const bool keep = dialogs::msgBox(text, dialogs::vbYesNo, "Velloquin") == dialogs::vbYes;
    frmSettings::get()->chkVistaWarning->setChecked(keep);
    registry::saveSetting("velloquin", "confirmations", "showVistaWarning", keep ? "True" : "False");
}

// ---- Copying details

namespace {
// Song n, when the details window shows a library song that is no longer there (trashed, or
// renumbered by a trash or move) the number of that song, found by its ID; 0 when it is gone.
int detailsWindowSong(frmSongDetails* f, int n)
{
    if (f->fromListMode() != 0 || songAt(n)->IDnum() == f->shownSongID())
        return n;
    for (int i = 1; i <= getSongCount(); ++i)
        if (g_songs[static_cast<size_t>(i)]->IDnum() == f->shownSongID())
            return i;
    return 0;
}

bool copyCombinationExists(const QString& prop, const QString& kind)
{
    if (prop == "offline")
        return true;
    static const QStringList kinds = {"artist", "album", "folder", "checked"};
    if (!kinds.contains(kind))
        return false;
    if (prop == "album")
        return kind != "artist";
    return prop == "artist" || prop == "genre" || prop == "mood" || prop == "volume label" || prop == "rating";
}

bool songMatches(const song& s, const QString& prop, const QString& kind, const QString& matchValue)
{
    const QString m = matchValue.toLower();
    if (prop == "offline")
        return s.volumeLabel().toLower() == m;
    if (kind == "artist")
        return s.artist().toLower() == m;
    if (kind == "album")
        return s.album().toLower() == m;
    if (kind == "folder")
        return s.folder().toLower() == m;
    return s.checked(); // "checked"
}

void setDetail(song& s, const QString& prop, const QString& value)
{
    if (prop == "artist")
        s.artist(value);
    else if (prop == "album")
        s.album(value);
    else if (prop == "genre")
        s.genre(value);
    else if (prop == "mood")
        s.mood(value);
    else if (prop == "volume label")
        s.volumeLabel(value);
    else if (prop == "rating") {
        const double r = rt::roundHalfEven(rt::val(value));
        s.rating(r > 1e6 ? 1000000 : (r < -1e6 ? -1000000 : static_cast<int>(r)));
    } else if (prop == "offline")
        s.offline(value.left(1).toLower() == "t");
}
}

void updateSongDetails(const QString& idNum)
{
    frmSongDetails* f = frmSongDetails::get();
    int n = idNum.isEmpty() ? static_cast<int>(f->songNum()) : getSongNumByID(idNum);
    if (n < 1 || n > getSongCount()) {
        mainModule::logError("libraryMan.updateSongDetails",
                             "supplied song number (" + rt::str(n) +
                                 ") which, i got from the frmSongDetails.lblSongNumber.caption, is invalid.");
        return;
    }
    // After a trash the window's number names another song: never store into that one.
    if (idNum.isEmpty())
        n = detailsWindowSong(f, n);
    if (n == 0)
        mainModule::debugLog("libraryMan.updateSongDetails : the song shown in the details window is no longer in the "
                             "library, its details were not stored");
    else if (songAt(n)->updateDetails()) {
        mainModule::setStatus("Updated song details.", false);
        setDirty(true);
    }
    listman::refreshList();
}

void copyDetailToSongs(const QString& strProperty, const QString& strValue, const QString& strMatchKind,
                       const QString& strMatchValue)
{
    const QString prop = strProperty.toLower();
    const QString kind = strMatchKind.toLower();
    int count = 0;
    if (copyCombinationExists(prop, kind))
        for (int n = 1; n <= getSongCount(); ++n) {
            song& s = *g_songs[static_cast<size_t>(n)];
            if (songMatches(s, prop, kind, strMatchValue)) {
                setDetail(s, prop, strValue);
                ++count;
            }
        }
    if (count > 0)
        setDirty(true);
    refreshList();
    mainModule::setStatus("Changed " + strProperty + " on " + rt::str(count) + " songs.");
}

void setSongRating(int songNum, int rating)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("libraryMan.setSongRating", "songNum (" + rt::str(songNum) + ") is out of range");
        return;
    }
    songPtr s = songAt(songNum);
    s->rating(rating);
    s->setRatingMeter();
    setDirty(true);
}

void showNeighborLinks(int songNum)
{
    frmSongDetails* f = frmSongDetails::get();
    songPtr s = songAt(songNum);
    auto show = [&](int other, QCheckBox* box, QLabel* label, bool linked) {
        songPtr o = s ? songAt(other) : nullptr;
        if (!o) {
            box->setEnabled(false);
            box->setChecked(false);
            label->setText("(none)");
        } else if (o->album() != s->album() || o->artist() != s->artist()) {
            box->setEnabled(false);
            box->setChecked(false);
            label->setText("(different album)");
        } else {
            box->setEnabled(true);
            label->setText(o->title());
            box->setChecked(linked);
        }
    };
    show(songNum - 1, f->chNeighborBefore, f->lblNeighborBefore, s && s->neighborBefore());
    show(songNum + 1, f->chNeighborAfter, f->lblNeighborAfter, s && s->neighborAfter());
}

void setNeighborLink(const QString& idNum, const QString& strBeforeAfter, bool onOff)
{
    const QString where = "libraryMan.setNeighborLink";
    const int n = getSongNumByID(idNum);
    if (n < 1 || n > getSongCount()) {
        mainModule::logError(where, "couldn't find the song number matching the ID number in the library.");
        return;
    }
    const QString side = strBeforeAfter.left(1).toLower();
    if (side != "b" && side != "a") {
        mainModule::logError(where, "function called with an invalid argument.  strBeforeAfter needs to be 'b' or 'a' "
                                    "or at least start with 'b' or 'a'");
        return;
    }
    songPtr s = songAt(n);
    songPtr other = songAt(side == "b" ? n - 1 : n + 1);
    if (!other) {
        mainModule::logError(where, "the song i tried to link to doesn't exist in the library");
        return;
    }
    if (other->artist().toLower() != s->artist().toLower()) {
        mainModule::logError(where, "the song i tried to link to isn't by the same artist");
        return;
    }
    if (other->album().toLower() != s->album().toLower()) {
        mainModule::logError(where, "the song i tried to link to isn't part of the same album");
        return;
    }
    if (side == "b") {
        s->neighborBefore(onOff);
        other->neighborAfter(onOff);
    } else {
        s->neighborAfter(onOff);
        other->neighborBefore(onOff);
    }
}

void removeSongRemix(int songNum, const QString& remixID)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("libraryMan.removeSongRemix", "songNum(" + rt::str(songNum) + ") is out of range.");
        return;
    }
    songPtr s = songAt(songNum);
    s->removeRemix(remixID);
    if (songPtr other = songAt(getSongNumByID(remixID)))
        other->removeRemix(s->IDnum());
}

void autoFindRemixes(int songNum)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("libraryMan.autoFindRemixes", "songNum(" + rt::str(songNum) + ") is out of range.");
        return;
    }
    auto baseTitle = [](const song& x) { return x.title().section('(', 0, 0); };
    songPtr s = songAt(songNum);
    const QString title = baseTitle(*s);
    for (int i = 1; i <= getSongCount(); ++i) {
        songPtr o = songAt(i);
        if (i == songNum || !toolBox::fuzzyEquals(baseTitle(*o), title) || !toolBox::fuzzyEquals(o->artist(), s->artist()))
            continue;
        s->addRemix(o->IDnum());
        o->addRemix(s->IDnum());
    }
}

void setCheckedAsRemixes()
{
    if (dialogs::msgBox("Are you sure that all of the checkmarked songs are different versions of the same song?",
                        dialogs::vbYesNo) != dialogs::vbYes)
        return;
    std::vector<songPtr> checked;
    for (int i = 1; i <= getSongCount(); ++i)
        if (songAt(i)->checked())
            checked.push_back(songAt(i));
    for (const songPtr& a : checked)
        for (const songPtr& b : checked)
            if (a != b)
                a->addRemix(b->IDnum());
    mainModule::setStatus("Done setting remixes.");
}

// stub: the library's trash comes with the trash can
void trashSong(int songNum)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("libraryMan.trashSong", "supplied song number (" + rt::str(songNum) + ") is invalid.");
        return;
    }
    mainModule::debugLog("libraryMan.trashSong : the trash is not available yet");
}

// stub
void locateMissingSong(int songNum)
{
    mainModule::debugLog("libraryMan.locateMissingSong(" + rt::str(songNum) + ") : not available yet");
}

// stub
void findMatchingSong(int listMode, int songNum)
{
    if (listMode < 1 || listMode > 3) {
        mainModule::debugLog("error in libraryMan.findMatchingSong() : list type is invalid", true);
        return;
    }
    mainModule::debugLog("libraryMan.findMatchingSong(" + rt::str(songNum) + ") : not available yet");
}

// ---- Random pick and recents

namespace {
std::array<QVector<int>, 7> g_randomLists;
int g_blankPicks = 0;

// A song of no list: number -1, no size, no names, offline.
songPtr blankSong(bool offline)
{
    auto s = std::make_shared<song>();
    s->init(-1, 0, QString(), QString(), QString(), offline, QString(), QString());
    return s;
}
}

void buildRandomLists()
{
    g_blankPicks = 0;
    const bool ignoreOffline = frmSettings::get()->chkIgnoreOffline->isChecked();
    for (int n = 0; n <= 6; ++n) {
        const QString genre = genreManager::getDotGenre(n).toLower();
        QVector<int>& list = g_randomLists[static_cast<size_t>(n)];
        list.clear();
        if (genre.isEmpty())
            continue;
        for (int j = 1; j <= getSongCount(); ++j) {
            const song& s = *g_songs[static_cast<size_t>(j)];
            if (genre != "1-(all)" && genre != s.genre().toLower())
                continue;
            if (ignoreOffline && s.offline())
                continue;
            if (!genreManager::moodMatches(s.mood()))
                continue;
            list.append(j);
        }
    }
}

QVector<int> randomList(int n)
{
    return n >= 0 && n <= 6 ? g_randomLists[static_cast<size_t>(n)] : QVector<int>();
}

int blankPickCount()
{
    return g_blankPicks;
}

songPtr getRandomSong(bool useMoodRing)
{
    if (g_blankPicks > 30) {
        g_blankPicks = 0;
        genreManager::nextMoodSetOrAbort();
    }
    songPtr result = blankSong(true);
    const int count = getSongCount();
    if (count < 1) {
        mainModule::setStatus("You must load your library before you can choose random songs from it", false);
        return result;
    }
    if (!useMoodRing)
        return songAt(std::clamp(static_cast<int>(rt::rnd() * count + 1), 1, count));

    if (genreManager::checkFillProgress())
        buildRandomLists();
    std::array<bool, 7> tried{};
    int draws = 0;
    int dot = 0;
    for (;;) {
        ++draws;
        dot = std::clamp(static_cast<int>(rt::rnd() * 7), 0, 6);
        if (g_randomLists[static_cast<size_t>(dot)].isEmpty())
            tried[static_cast<size_t>(dot)] = true;
        if (!tried[static_cast<size_t>(dot)]) {
            const int roll = static_cast<int>(rt::rnd() * 100 + 1);
            if (roll <= genreManager::getDotProbability(dot))
                break;
            tried[static_cast<size_t>(dot)] = true;
            continue;
        }
        if (draws % 100 == 0)
            doEvents();
        if (draws > 2000)
            break;
    }
    const QVector<int>& list = g_randomLists[static_cast<size_t>(dot)];
    if (list.isEmpty()) {
        ++g_blankPicks;
        result->setNum(0, true);
        return result;
    }
    const int pos = std::clamp(static_cast<int>(rt::rnd() * list.size() + 1), 1, static_cast<int>(list.size()));
    const songPtr picked = songAt(list[pos - 1]);
    if (!picked) {
        mainModule::debugLog("error in libraryMan.getRandomSong() : list #:" + QString::number(dot) +
                                 " song # (from that list):" + QString::number(pos) +
                                 " items in this list:" + QString::number(list.size()),
                             true);
        result->setNum(0, true);
        return result;
    }
    return picked;
}

bool hasOnlineSongFile()
{
    for (int n = 1; n <= getSongCount(); ++n) {
        const song& s = *g_songs[static_cast<size_t>(n)];
        if (!s.offline() && toolBox::fileExists(s.fullFilenameWithPath(false)))
            return true;
    }
    return false;
}

songPtr getRandomListedSong()
{
    const int count = getSongCount();
    if (count >= 1) {
        const QVector<int> view = viewOrder();
        for (int tries = 0; tries < 201; ++tries) {
            int n;
            if (!view.isEmpty())
                n = view[std::clamp(static_cast<int>(rt::rnd() * view.size() + 1), 1, static_cast<int>(view.size())) - 1];
            else
                n = std::clamp(static_cast<int>(rt::rnd() * count + 1), 1, count);
            const songPtr s = songAt(n);
            if (s && !s->offline())
                return s;
        }
    }
    songPtr blank = blankSong(false);
    blank->setNum(0, true);
    return blank;
}

std::vector<mix> readRecentsLines(const QStringList& lines)
{
    std::vector<mix> mixes;
    bool inIDs = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        const QString lower = line.toLower();
        if (!inIDs && lower == "<mix>")
            mixes.push_back(mix{});
        if (lower == "<songids>")
            inIDs = true;
        if (lower.left(2) == "</")
            inIDs = false;
        if (mixes.empty())
            continue;
        if (!inIDs) {
            if (line.left(5) == "date:")
                mixes.back().date = line.mid(5);
            else if (line.left(5) == "time:")
                mixes.back().time = line.mid(5);
        } else if (rt::val(line) > 0) {
            mixes.back().songIDs.append(line);
        }
    }
    return mixes;
}

QStringList recentsFileLines()
{
    QStringList out;
    const int current = g_mixCount + 1;
    for (int i = 1; i < static_cast<int>(g_mixes.size()) && i <= current; ++i) {
        const mix& m = g_mixes[static_cast<size_t>(i)];
        if (i != current && m.percentage == 0)
            continue;
        out << "<mix>" << " date:" + m.date << " time:" + m.time << " <songIDs>";
        for (const QString& id : m.songIDs)
            out << "  " + id;
        out << " </songIDs>" << "</mix>";
    }
    return out;
}

int mixCount()
{
    return g_mixCount;
}

const mix& getMix(int n)
{
    static const mix none;
    if (n == g_mixCount + 1)
        return currentMix();
    if (n < 1 || n > g_mixCount)
        return none;
    return g_mixes[static_cast<size_t>(n)];
}

void addToCurrentMix(const QString& id)
{
    currentMix().songIDs.append(id);
}

int getRecentScore(const QString& id)
{
    return g_recentScore.value(id.trimmed(), 0);
}

}
