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
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include <QThread>
#include <QHash>
#include <QSet>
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
    // stub: the song details window comes with its own window
    mainModule::debugLog("libraryMan.showSongDetails : the details window is not available yet", false);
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

void loadRecents()
{
}

void saveRecents()
{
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


// ---- Stand-ins for library services not built yet: they log and do nothing

namespace {
void notYet(const char* name, const QString& args = QString())
{
    mainModule::debugLog(QString("libraryMan.") + name + " [" + args + "]: not available yet");
}
}

void playSong(double songNum)
{
    notYet("playSong", rt::str(songNum));
}

void moveSong(double songNum, double target)
{
    notYet("moveSong", rt::str(songNum) + ", " + rt::str(target));
}

void sendSongsToAnotherMode(int targetMode, double songNum)
{
    notYet("sendSongsToAnotherMode", rt::str(targetMode) + ", " + rt::str(songNum));
}

void trashSong(double songNum)
{
    notYet("trashSong", rt::str(songNum));
}

void exportHTML(const QString& path, const QStringList& fields)
{
    notYet("exportHTML", path + ", " + fields.join(','));
}

QString getCheckedFileList()
{
    return QString();
}

bool isPlaying()
{
    return false;
}

void stopPlayback()
{
    notYet("stopPlayback");
}

void playNext()
{
    notYet("playNext");
}

QString getPlayingSongID()
{
    return QString("0");
}

void playCheckedSongs()
{
    notYet("playCheckedSongs");
}

void updateSongDetails(const QString& id)
{
    notYet("updateSongDetails", id);
}

void setSongRating(double songNum, int rating)
{
    notYet("setSongRating", rt::str(songNum) + ", " + rt::str(rating));
}

void findDuplicateIDs()
{
    notYet("findDuplicateIDs");
}

void checkMissingSongs()
{
    notYet("checkMissingSongs");
}

void forceSetDurations()
{
    notYet("forceSetDurations");
}

void setCheckedAsRemixes()
{
    notYet("setCheckedAsRemixes");
}

void autoFindAllRemixes()
{
    notYet("autoFindAllRemixes");
}

void guessArtistOfChecked(bool all)
{
    notYet("guessArtistOfChecked", all ? "True" : "False");
}

void guessAlbumOfChecked(bool all)
{
    notYet("guessAlbumOfChecked", all ? "True" : "False");
}

void guessTitleOfChecked(bool all)
{
    notYet("guessTitleOfChecked", all ? "True" : "False");
}

void addRecentsToPlaylist()
{
    notYet("addRecentsToPlaylist");
}

// ---- Random songs for the guessing game

songPtr getRandomListedSong()
{
    // Only songs that are not offline can be drawn; a view without one gives no song rather
    // than drawing for ever.
    QVector<int> pool;
    const QVector<int> order = viewInUse() ? viewOrder() : QVector<int>();
    const int count = viewInUse() ? static_cast<int>(order.size()) : getSongCount();
    for (int i = 0; i < count; ++i) {
        const int n = viewInUse() ? order[i] : i + 1;
        songPtr s = songAt(n);
        if (s && !s->offline())
            pool.push_back(n);
    }
    if (pool.isEmpty())
        return nullptr;
    const int pick = static_cast<int>(std::floor(rt::rnd() * pool.size()));
    return songAt(pool[std::min(pick, static_cast<int>(pool.size()) - 1)]);
}

bool hasOnlineSongFile()
{
    for (int n = 1; n <= getSongCount(); ++n) {
        songPtr s = songAt(n);
        if (s && !s->offline() && fs::exists(s->fullFilenameWithPath(true)))
            return true;
    }
    return false;
}

}
