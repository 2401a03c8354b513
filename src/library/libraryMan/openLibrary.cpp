// Opening a library file, and a library kept at an end of the program.
#include "library/libraryMan/libraryManState.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "core/heldID.h"
#include "platform/Application.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/heap.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <algorithm>

namespace libraryMan {

namespace {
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

// What the user is told of song records cut short: the songs by number and title (or file
// name), the first few of many. atEnd: the last of them is where the file ends.
QString cutRecordsText(const std::vector<songPtr>& cuts, bool atEnd)
{
    constexpr size_t kNamed = 5;
    QStringList named;
    for (size_t i = 0; i < cuts.size() && i < kNamed; ++i) {
        const QString name = !cuts[i]->title().isEmpty() ? cuts[i]->title() : cuts[i]->longFilename();
        named << "song " + rt::str(cuts[i]->getNum()) + (name.isEmpty() ? QString() : " (" + name + ")");
    }
    if (cuts.size() > kNamed)
        named << QString::number(cuts.size() - kNamed) + " more";
    if (cuts.size() == 1)
        return (atEnd ? QString("The library file ends inside a song record: ")
                      : QString("A song record of the library file has no end (the next record begins inside it): ")) +
               named.first() + " may be missing some of its details. The songs read are kept.";
    const QString last = named.takeLast();
    return QString::number(cuts.size()) + " song records of the library file are cut short: " + named.join(", ") +
           " and " + last + " may be missing some of their details. The songs read are kept.";
}

// How many records an open reads between two looks at the clock (beside one after each block).
constexpr int kRecordsBetweenLooks = 4;

// Opens a library file (see openLibrary). recovered: a recovery file, which the settings never
// name as the library's file.
void readLibrary(const QString& pathIn, bool recovered)
{
    if (refusedWhileBusy())
        return;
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

    // Read a block at a time: a library of 1,000,000 songs is some 735 MB of text, which is not
    // held beside the songs made of it.
    fs::BlockReader file(path, fileCap());
    if (file.result().tooLarge()) {
        refuseLibraryFile("libraryMan.openLibrary", path, file.result());
        return;
    }
    if (!file.result()) {
        // The file and why it could not be read: one that is there is never said to be missing.
        toolBox::readError why = toolBox::whyNotReadable(path);
        if (why.number == 76) // its folder is missing: the file is not found
            why = {53, "File not found"};
        else if (why.number == 0) // readable again by now: it could not be opened all the same
            why = {75, "Path/File access error"};
        showError(why.number, why.text, "\r\nFilename [" + drives::toShown(path) + "]");
        return;
    }
    textIn f(file);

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
    if (how == How::Replace)
        storeOpenEdits();
    if (how != How::Append && isDirty() && !closeLibrary(true))
        return;
    // The program ended while it asked: nothing more is read.
    if (Application::programEnded())
        return;
    // From here the list is this file's: a save or another load waits until it is read.
    const QScopedValueRollback<Busy> loading(g_busy, Busy::Loading); // put back at the end
    // An appended file's songs join the library, under that file's name and unsaved, once the
    // whole file is read: an end of the program meanwhile keeps the library as it was.
    g_refusedAt.invalidate();
    if (how == How::Append) {
        dialogs::msgBox("If you save the library, all songs will be stored in " + drives::toShown(path),
                        dialogs::vbOKOnly);
    } else {
        g_toldApart.clear();
        emptyList(); // the songs let go of leave the process with their memory
        setDirty(false);
        g_libraryFile = path;
        setLibraryFileText(path);
    }
    g_songsBeforeLoad = getSongCount();
    // An end of the program stops the load (the end kept what there was to keep): the library
    // is left as it was before the load, the songs read of an appended file taken off again.
    const auto stopAtEnd = [&how, &path] {
        if (how == How::Append) {
            const bool dirty = isDirty();
            list().removeIf([](song& s) { return s.getNum() > g_songsBeforeLoad; });
            setDirty(dirty);
        } else {
            list().clear();
            g_libraryFile.clear();
        }
        mainModule::debugLog("libraryMan.openLibrary() : the program ended while [" +
                                 toolBox::escapeControls(drives::toShown(path)) +
                                 "] was read; the library is left as it was before",
                             false);
    };
    // The load's two messages show at once: a status bar dissolve would hold the load back by
    // half a second each.
    mainModule::setStatus("Reading library file contents...", false);
    doEvents();
    if (Application::programEnded()) {
        stopAtEnd();
        return;
    }
    // The window answers while the file is read, a block at a time and every 20 ms
    // however long its lines: it draws itself and shows how far the read is, a close of the
    // window or a library command is refused with a word (see refusedWhileBusy), and the
    // user's clicks and command keys wait until the library is read, as they could change the
    // list the records go into (typing still reaches its box).
    auto inputHeld = std::make_unique<QObject>();
    Application::refuseUserInput(inputHeld.get());
    const qint64 length = std::max<qint64>(1, file.length());
    bool endCame = false;
    const auto turn = [&endCame, length](qint64 done) {
        if (endCame || msSinceEvents() < songPass::kTurnMs)
            return;
        // A command refused meanwhile stays readable a while.
        if (!g_refusedAt.isValid() || g_refusedAt.elapsed() >= kRefusalShownMs)
            frmMain::get()->lbStatus->setText("Reading library file contents... " +
                                              QString::number(std::min<qint64>(100, done * 100 / length)) + "%");
        doEvents();
        endCame = Application::programEnded();
    };
    file.onEachBlock(turn);

    const int firstNew = getSongCount() + 1;
    // A record with a number too big for its field keeps the rest of its details, and the
    // records after it are read: a save then keeps every song.
    int damaged = 0;
    // A record cut short keeps what was read, and the user is told: a file cut short (a copy or
    // download that stopped) ends inside its last record; a record that lost its "</song>" ends
    // where the next one begins.
    std::vector<songPtr> cuts;
    bool cutAtEnd = false;
    // The records without an ID number: each gets the new one init would have given it once the
    // file is read, so that no number the file holds is made for one of them.
    std::vector<songPtr> unnumbered;
    // The songs whose ID number the ID index held already (in any case) when they came: the ones
    // that share a number with a song before them are among them. The index is made up to date
    // now (a lookup makes it), and the appends keep it so.
    std::vector<int> sharing;
    // The records the file did not hold whole (cut short, or with lines the reader could not
    // take), by song number in the order read: one that shares a number with a whole record is
    // the one told apart. Numbers in one array, not a node of a set for each record: a node made
    // among each record's songs and let go of once the file is read would leave a hole of the
    // heap between every two songs, which the next command's first large request would sort one
    // by one (a file of a newer version, whose every record has a line this one does not take).
    std::vector<int> damagedRecords;
    list().numByID(QString());
    const void* lastMade = nullptr; // the last song made, in the heap
    auto readRecord = [&] {
        // The record's ID number goes into two tables once the record is read: the places it
        // will take there are fetched from memory while the rest of the record is read.
        if (!f.atEnd()) {
            const QByteArrayView first = f.readLineBytes();
            if (first.startsWith(" IDnum:")) {
                const QLatin1StringView id(first.sliced(7));
                heldID::prefetch(id);
                list().prefetchID(id);
            }
            f.unreadLine();
        }
        // A new song as init makes one for no file.
        auto s = std::make_shared<song>();
        s->setNum(getSongCount() + 1, true);
        lastMade = s.get();
        bool idRead = false;
        bool closed = false;
        bool allTaken = true;
        const bool whole = s->loadSelf(f, &idRead, &closed, &allTaken);
        if (endCame)
            return; // the record the end came in is not taken
        if (!idRead)
            unnumbered.push_back(s);
        if (!list().append(s) && idRead)
            sharing.push_back(getSongCount());
        if (!whole || !closed || !allTaken)
            damagedRecords.push_back(getSongCount());
        if (whole && closed)
            return;
        const QString record = rt::str(getSongCount() - firstNew + 1);
        if (!whole) {
            ++damaged;
            mainModule::logError("libraryMan.openLibrary",
                                 "6 Overflow in record " + record + " of [" + drives::toShown(path) + "]");
        }
        if (!closed) {
            cuts.push_back(s);
            cutAtEnd = f.atEnd();
            mainModule::logError("libraryMan.openLibrary",
                                 "62 Input past end of file: " +
                                     (cutAtEnd ? "the file ends inside record " + record
                                               : "record " + record + " has no end, the next one begins inside it") +
                                     " of [" + drives::toShown(path) + "]");
        }
    };
    {
        // The songs and their texts take about half the file's bytes (as much as the file
        // where their texts are beyond Latin-1). The list and the ID tables are made for as many
        // songs as records of a usual length: a library of shorter records makes them grow once
        // (rather than again and again as the songs came), and the tables' pages are made as
        // they fill, while the window answers.
        heap::Room room(file.length());
        constexpr qint64 kUsualRecordBytes = 640;
        const qint64 usual = std::min<qint64>(file.length() / kUsualRecordBytes, 1 << 24);
        {
            const heap::PagesAside aside;
            list().reserve(static_cast<int>(usual));
            heldID::reserve(usual);
        }
        // The tables' pages are made aside while the window answers: the first records land in
        // them at random, and a page the system took a while to find would hold the window. The
        // songs' own pages are made aside too, a little ahead of the records read.
        room.makePagesAhead();
        while (heap::pagesBeingMade() && !Application::programEnded())
            waitEvents(2);
        if (firstIsSong)
            readRecord();
        // The window also answers between records: the first records of a large library make
        // the pages of its ID tables, where they land at random, which may hold a block's
        // records far longer than reading them does.
        int records = 0;
        while (!endCame && !f.atEnd()) {
            if (song::recordStart(f.readLineBytes())) {
                readRecord();
                room.reached(lastMade);
                if (++records % kRecordsBetweenLooks == 0)
                    turn(file.length() - file.remaining());
            }
        }
    }
    file.onEachBlock({});
    inputHeld.reset();
    if (endCame) {
        stopAtEnd();
        return;
    }
    if (how == How::Append) {
        setLibraryFileText(g_libraryFileText + ";" + path);
        setDirty(true);
        g_libraryFile = path;
    }
    if (!recovered)
        registry::saveSetting("velloquin", "general", "libraryFile", g_libraryFile);
    // A file that grew past the cap while it was read: the songs read so far stay, the file is
    // not saved over (a save would drop the rest of it).
    if (file.result().tooLarge())
        refuseLibraryFile("libraryMan.openLibrary", path, file.result());
    if (damaged)
        showError(6, "Overflow", "\r\nFilename [" + drives::toShown(path) + "]");
    if (!cuts.empty())
        showError(62, cutRecordsText(cuts, cutAtEnd), "\r\nFilename [" + drives::toShown(path) + "]");
    // The songs that share a number are told apart first: their numbers do not depend on the new
    // random ones. Telling them apart is no change of the library: the next open tells them apart
    // alike.
    tellApartSharedIDs(sharing, damagedRecords);
    for (const songPtr& s : unnumbered)
        s->IDnum(toolBox::makeRandomID());

    // The lists opened before the library link their entries to the songs of their own files.
    if (relinkListEntries() > 0)
        listman::refreshList();
    // The checks of a large library let the window answer: an end of the program meanwhile
    // leaves the songs read, and nothing more is done.
    verifyNeighborLinks();
    verifyAllRemixes();
    if (Application::programEnded())
        return;
    if (getSongCount() >= 1) {
        mainModule::setStatus("Library loaded, there are now " + rt::format(getSongCount(), "###,###,###") + " songs",
                              false);
        clearFilter(true);
        listman::forgetSearchText(0);
        frmMain::get()->txtFilter->clear();
        listman::switchMode(0);
        frmMain::get()->sldTopItem->setValue(1);
    } else {
        dialogs::msgBox("I could'nt find any songs in this file, are you SURE this is a Velloquin library file (.vql)?",
                        dialogs::vbOKOnly);
        g_libraryFile.clear();
        list().redrawIfShown();
    }
}

}

void openLibrary(const QString& path)
{
    readLibrary(path, false);
}

bool openRecoveredLibrary(const QString& file, const QString& original)
{
    if (!fs::fileExists(file) || !closeLibrary(true))
        return false;
    const QString last = registry::getSetting("velloquin", "general", "libraryFile", QString());
    // A library emptied and not saved comes back empty (the open would take it for no library).
    QByteArray head;
    if (!fs::readHead(file, 64 * 1024, head))
        return false;
    if (head.toLower().contains("<song>")) {
        readLibrary(file, true);
        // An end of the program stopped the load: the recovery file stays for the next start.
        if (getSongCount() == 0 || Application::programEnded())
            return false;
    }
    g_libraryFile = original;
    setLibraryFileText(original);
    registry::saveSetting("velloquin", "general", "libraryFile", original.isEmpty() ? last : original);
    setDirty(true);
    list().redrawIfShown();
    return true;
}

}
