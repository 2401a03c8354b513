// Every command of the main window with the library on screen, run in turn as a user runs it:
// every entry of the File, Library (and its Tools), Help and Debug menus, and every control of the
// window that acts on a click (the sub-menu and mode buttons, play and trash, the search box and
// its buttons, All/None and the rows' checkboxes, each column head, the arrows and the slider,
// the list's right-click menu and each of its entries, the drags of a row onto play, the trash
// and the mode buttons, the status line and the padlocks), each beside a floor of what it must
// at least do, measured from outside (see commandSweep.h).
//
// The data is the worst for the library's steps: 1,000,000 songs (VELLOQUIN_SWEEP_SONGS sets
// another count) of one title, one artist, one album, one genre and one ID number (the open
// gives each its own), every file missing, in artist folders that are gone beside a music folder
// of 2,000 artist folders that are there. Every tenth song is checkmarked (100,000: a user's
// large pick); Set Checked as Remixes runs on 1,000 (its links grow with the square of them).
// Help and the update check reach nothing outside: the desktop's opener is a program that does
// nothing, and the maker's site is a local port nothing listens on. File > Exit runs last.
//
//   VELLOQUIN_BENCH_STALLS=60 VELLOQUIN_SWEEP_TABLE=table.md build-release/bench/bench_commands_mainWindow
#include "commandSweep.h"
#include "core/frmLog.h"
#include "core/mainModule.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "mainwindow/frmExport.h"
#include "mainwindow/frmListMenu.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "platform/Application.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "song/song.h"
#include <QMouseEvent>
#include <QScrollBar>
#include <QSaveFile>
#include <QTcpServer>
#include <sys/stat.h>

namespace {

QTemporaryDir* g_dir = nullptr;
int g_songs = 1000000;
constexpr int kArtistFolders = 2000;
constexpr int kCheckEvery = 10;
constexpr int kRemixPick = 1000;
int g_questions = 0; // every question put so far

QString music() { return g_dir->filePath("music"); }
QString libraryHost() { return g_dir->filePath("worst.vql"); }

// The music folder and the library of missing files beside it.
bool writeData()
{
    for (int i = 0; i < kArtistFolders; ++i)
        if (!QDir().mkpath(music() + "/Artist " + QString::number(i) + "/Album"))
            return false;
    QFile f(libraryHost());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray folder = drives::toWindows(music()).toUtf8();
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    for (int i = 1; i <= g_songs; ++i) {
        b += "<song>\r\n IDnum:1000001\r\n artist:Artist\r\n album:Album\r\n title:Song\r\n genre:Rock\r\n"
             " duration:3:00\r\n size:4000000\r\n path:" +
             folder + "\\Gone " + QByteArray::number(i % kArtistFolders) + "\\Album\r\n longFilename:Song " +
             QByteArray::number(i) + ".mp3\r\n checked:" + (i % kCheckEvery == 0 ? "true" : "false") +
             "\r\n offline:false\r\n</song>\r\n";
        if (b.size() > (8 << 20)) {
            if (f.write(b) != b.size())
                return false;
            b.clear();
        }
    }
    return f.write(b) == b.size() && f.flush();
}

bool openData()
{
    libraryMan::closeLibrary(false);
    libraryMan::openLibrary(drives::toWindows(libraryHost()));
    listman::refreshList();
    QCoreApplication::processEvents();
    return libraryMan::getSongCount() == g_songs;
}

void checkEveryTenth()
{
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        libraryMan::songAt(n)->setChecked(n % kCheckEvery == 0 ? "true" : "false");
    listman::refreshList();
}

// ---- Floors: what a step must at least do

// The window drawn once.
void drawOnce()
{
    frmMain::get()->repaint();
    QCoreApplication::processEvents();
}

// A pass over the list: every song's title and checkmark read.
void passOverList()
{
    qsizetype chars = 0;
    for (int n = 1; n <= libraryMan::getSongCount(); ++n) {
        const auto s = libraryMan::songAt(n);
        chars += s->title().size() + (s->checked() ? 1 : 0);
    }
    benchmark::DoNotOptimize(chars);
}

// One look at each song's file (or each checkmarked one's) by its host path.
void lookAtEach(bool checkedOnly)
{
    int there = 0;
    struct stat st {};
    for (int n = 1; n <= libraryMan::getSongCount(); ++n) {
        const auto s = libraryMan::songAt(n);
        if (checkedOnly && !s->checked())
            continue;
        there += ::stat(drives::hostBytes(drives::toHost(s->fullFilenameWithPath(false))).constData(), &st) == 0;
    }
    benchmark::DoNotOptimize(there);
}

// Every song's text of a field read and sorted with a plain case-insensitive compare.
void sortTexts(int which)
{
    const auto field = [which](const song& s) {
        return which == 0 ? s.title() : which == 1 ? s.artist() : which == 2 ? s.album() : s.genre();
    };
    std::vector<QString> texts;
    texts.reserve(size_t(libraryMan::getSongCount()));
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        texts.push_back(field(*libraryMan::songAt(n)));
    std::sort(texts.begin(), texts.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    benchmark::DoNotOptimize(texts);
}

// The songs' fields written as lines of a file, put aside and committed.
void writeRecords()
{
    QSaveFile out(g_dir->filePath("floor.txt"));
    out.open(QIODevice::WriteOnly);
    QByteArray b;
    for (int n = 1; n <= libraryMan::getSongCount(); ++n) {
        const auto s = libraryMan::songAt(n);
        b += (s->IDnum() + '|' + s->artist() + '|' + s->album() + '|' + s->title() + '|' + s->genre() + '|' +
              s->fullFilenameWithPath(false) + "\r\n")
                 .toUtf8();
        if (b.size() > (8 << 20)) {
            out.write(b);
            b.clear();
        }
    }
    out.write(b);
    out.commit();
}

// The library file read whole and split in lines.
void readLines()
{
    QFile f(libraryHost());
    f.open(QIODevice::ReadOnly);
    const QByteArray all = f.readAll();
    benchmark::DoNotOptimize(all.count('\n'));
}

// ---- The user's hand

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods = {})
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, mods);
    QCoreApplication::sendEvent(w, &e);
}
void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {},
           QPoint at = QPoint(-1, -1))
{
    if (at.x() < 0)
        at = w->rect().center();
    mouse(w, QEvent::MouseButtonPress, at, button, mods);
    mouse(w, QEvent::MouseButtonRelease, at, button, mods);
}
// The middle of column c's head in the grid's viewport.
QPoint columnHead(FlexGrid* grid, int c)
{
    int from = -1, to = -1;
    for (int x = 0; x < grid->viewport()->width(); ++x)
        if (grid->columnAt(x) == c) {
            if (from < 0)
                from = x;
            to = x;
        }
    return QPoint(from < 0 ? -1 : (from + to) / 2, 5);
}
// The middle of grid row r in the grid's viewport.
QPoint rowPoint(FlexGrid* grid, int r, int c = 3)
{
    const QPoint head = columnHead(grid, c);
    for (int y = 0; y < grid->viewport()->height(); ++y)
        if (grid->rowAt(y) == r)
            return QPoint(head.x(), y + 3);
    return QPoint(head.x(), 40);
}
// The first grid row that shows a checkmarked song (row 1 when none does).
int checkedRow(FlexGrid* grid)
{
    for (int r = 1; r < grid->rows(); ++r) {
        const int n = grid->textMatrix(r, 0).toInt();
        if (n >= 1 && n <= libraryMan::getSongCount() && libraryMan::songAt(n)->checked())
            return r;
    }
    return 1;
}

// A checkmarked row dragged with the left button from the grid onto a control of the window:
// every checkmarked song goes with it.
void dragRowOnto(QWidget* target)
{
    frmMain* f = frmMain::get();
    const QPoint from = rowPoint(f->grid, checkedRow(f->grid));
    const QPoint gridAt = f->grid->viewport()->mapTo(f->grid, from);
    const int x = ui::twips(gridAt.x()), y = ui::twips(gridAt.y());
    f->gridMouseDown(1, 0, x, y);
    const int tx = ui::left(target) + ui::width(target) / 2 - ui::left(f->grid);
    const int ty = ui::top(target) + ui::height(target) / 2 - ui::top(f->grid);
    f->gridMouseMove(1, 0, (x + tx) / 2, (y + ty) / 2);
    f->gridMouseMove(1, 0, tx, ty);
    f->gridMouseUp(1, 0, tx, ty);
}

// A step that may take the Abort or leave a timer behind has ended when the window takes input
// and no continuous playback runs.
bool idle() { return !Application::userInputRefused(); }

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    g_dir = &dir;
    if (const int n = qEnvironmentVariableIntValue("VELLOQUIN_SWEEP_SONGS"); n > 0)
        g_songs = n;
    // The desktop's opener and browser do nothing: Help and the debug log reach no program.
    const QString bin = dir.filePath("bin");
    QDir().mkpath(bin);
    {
        QFile opener(bin + "/xdg-open");
        opener.open(QIODevice::WriteOnly);
        opener.write("#!/bin/sh\nexit 0\n");
        opener.close();
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    qputenv("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toUtf8());
    qputenv("BROWSER", "true");
    const auto app = startBenchProgram(argc, argv, dir);
    // The maker's site: a local port nothing listens on.
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
    }
    registry::saveSetting("velloquin", "general", "makerWebSite", "http://127.0.0.1:" + QString::number(port));

    printLoad("before the data");
    if (!writeData()) {
        std::fprintf(stderr, "the data could not be written\n");
        return 1;
    }
    frmMain* f = frmMain::get();
    frmSettings::get();
    showListOf(0);
    const QString libWin = drives::toWindows(libraryHost());
    if (!openData()) {
        std::fprintf(stderr, "the library did not open whole\n");
        return 1;
    }
    libraryMan::setDirty(false);
    std::printf("%d songs, every tenth checkmarked, the library shown\n", libraryMan::getSongCount());
    printLoad("before the sweep");

    sweep::Sweep sw("Main window (library)");
    // Answers that let a command do its work; anything else is declined.
    std::function<std::optional<QVariant>(const dialogs::Question&)> answers;
    sw.setAnswers([&answers](const dialogs::Question& q) -> std::optional<QVariant> {
        ++g_questions;
        return answers ? answers(q) : std::nullopt;
    });
    const auto yes = [](const dialogs::Question& q) -> std::optional<QVariant> {
        if (q.kind == dialogs::Kind::MsgBox && (q.buttons & 7) == dialogs::vbYesNo)
            return dialogs::vbYes;
        if (q.kind == dialogs::Kind::MsgBox && (q.buttons & 7) == dialogs::vbYesNoCancel)
            return dialogs::vbYes;
        return std::nullopt;
    };
    const auto run = [&](const QString& name, const std::function<void()>& trigger, const std::function<void()>& floor,
                         const QString& floorName, const std::function<bool()>& done = idle) {
        sw.run(name, trigger, floor, done, floorName);
        answers = nullptr;
    };
    const QString kDraw = "floor: the window drawn once";
    const QString kPass = "floor: a pass over the list";
    const QString kLook = "floor: a look at each file";
    const QString kLookChecked = "floor: a look at each checkmarked song's file";
    const QString kSave = "floor: the songs' fields written and committed";
    const QString kRead = "floor: the file's lines read";

    // Each menu entry by its name: its floor, and the answers that let it do its work.
    struct MenuStep {
        std::function<void()> floor = drawOnce;
        QString floorName;
        std::function<std::optional<QVariant>(const dialogs::Question&)> answers;
        std::function<bool()> done = idle;
    };
    // An open replaces the songs shown (it does not append to them).
    const auto openAnswers = [libWin](const dialogs::Question& q) -> std::optional<QVariant> {
        if (q.kind == dialogs::Kind::OpenFile)
            return libWin;
        if (q.kind == dialogs::Kind::MsgBox && q.text.startsWith("Append"))
            return dialogs::vbNo;
        return std::nullopt;
    };
    const auto stepOf = [&](const QString& name) {
        MenuStep m;
        m.floorName = kDraw;
        const auto fileAnswer = [](dialogs::Kind kind, const QString& answer) {
            return [kind, answer](const dialogs::Question& q) -> std::optional<QVariant> {
                if (q.kind == kind)
                    return answer;
                return std::nullopt;
            };
        };
        if (name == "mnuFileExport") {
            m.floor = writeRecords, m.floorName = kSave;
            m.answers = [&dir](const dialogs::Question& q) -> std::optional<QVariant> {
                if (q.kind == dialogs::Kind::Modal && qobject_cast<frmExport*>(q.window)) {
                    auto* e = static_cast<frmExport*>(q.window);
                    e->txtHTMLfile->setText(drives::toWindows(dir.filePath("songs.html")));
                    // Five fields, each picked from the list as the user picks them.
                    for (int slot = 0; slot < 5; ++slot) {
                        e->lblFieldMouseUp(slot, 1);
                        e->lstFieldsClick(slot);
                    }
                    e->lbcMouseUp(1, 1);
                    QTimer::singleShot(0, e, [e] { e->close(); });
                    return 0;
                }
                return std::nullopt;
            };
        } else if (name == "mnuLibSaveLibrary") {
            m.floor = writeRecords, m.floorName = kSave;
        } else if (name == "mnuLibSaveAs") {
            m.floor = writeRecords, m.floorName = kSave;
            m.answers = fileAnswer(dialogs::Kind::SaveFile, drives::toWindows(dir.filePath("saved as.vql")));
        } else if (name == "mnuLibOpenLibrary") {
            m.floor = readLines, m.floorName = kRead;
            m.answers = openAnswers;
        } else if (name == "mnuLibNewLibrary") {
            m.answers = fileAnswer(dialogs::Kind::SaveFile, drives::toWindows(dir.filePath("new.vql")));
        } else if (name.endsWith("MoveSongs")) {
            m.floor = passOverList, m.floorName = kPass;
            m.answers = fileAnswer(dialogs::Kind::InputBox, QString::number(g_songs / 2));
        } else if (name == "mnuLibFindMissing") {
            m.floor = [] { lookAtEach(false); }, m.floorName = kLook;
            m.answers = yes;
        } else if (name == "mnuLibToolsForceLengthSet") {
            m.floor = [] { lookAtEach(true); }, m.floorName = kLookChecked;
            m.answers = yes;
        } else if (name == "mnuLibFindDupID" || name.startsWith("mnuLibGuess") || name == "mnuLibToolsGuessTitle" ||
                   name == "mnuLibSetRemixes" || name == "mnuLibAutoFindRemixes") {
            m.floor = passOverList, m.floorName = kPass;
            m.answers = yes;
        } else if (name == "mnuHelpUpdates") {
            m.done = [] {
                return !frmMain::get()->tmrUpdateTimeout->isActive() && !Application::userInputRefused();
            };
        } else if (name == "mnuDebugDelFile") {
            m.answers = yes;
        } else if (name == "mnuFileExit") {
            // Its question answered Yes; a save it offers declined.
            m.answers = [](const dialogs::Question& q) -> std::optional<QVariant> {
                if (q.kind == dialogs::Kind::MsgBox && q.text.contains("exit", Qt::CaseInsensitive))
                    return (q.buttons & 7) == dialogs::vbOKCancel ? dialogs::vbOK : dialogs::vbYes;
                return std::nullopt;
            };
            m.done = [] { return Application::programEnded(); };
        }
        return m;
    };
    const auto menus = sweep::menuCommands(f->menuBar());
    const auto runMenu = [&](const QString& name) {
        f->grid->setCurrentCell(1, 0); // the first row chosen, as the user leaves it
        for (const auto& [shown, action] : menus)
            if (action->objectName() == name) {
                const MenuStep m = stepOf(name);
                answers = m.answers;
                sw.run(shown, action, m.floor, m.done, m.floorName);
                answers = nullptr;
                return;
            }
        std::printf("SWEEP | no menu entry %s\n", qPrintable(name));
    };
    // Run after the rest: they replace the library or end the program.
    const QStringList last = {"mnuLibSetRemixes", "mnuLibOpenLibrary", "mnuLibNewLibrary", "mnuFileExit"};
    for (const auto& [shown, action] : menus) {
        const QString top = shown.section(" > ", 0, 0);
        if (top != "File" && top != "Library" && top != "Help" && top != "Debug")
            continue;
        if (last.contains(action->objectName()))
            continue;
        checkEveryTenth();
        runMenu(action->objectName());
    }

    // ---- The list's controls
    libraryMan::clearFilter(true);
    listman::refreshList();
    QCoreApplication::processEvents();
    for (int c = 0; c < f->grid->columnCount(); ++c) {
        const QString head = f->grid->textMatrix(0, c);
        QPoint at = columnHead(f->grid, c);
        if (at.x() < 0) {
            // A column beyond the grid's right edge: the user scrolls it into sight first.
            f->grid->horizontalScrollBar()->setValue(f->grid->horizontalScrollBar()->maximum());
            QCoreApplication::processEvents();
            at = columnHead(f->grid, c);
        }
        if (at.x() < 0) {
            std::printf("SWEEP | column %d (%s) not on screen\n", c, qPrintable(head));
            continue;
        }
        std::function<void()> floor = drawOnce;
        QString floorName = kDraw;
        if (head == "Title" || head == "Artist" || head == "Album" || head == "Genre") {
            const int which = head == "Title" ? 0 : head == "Artist" ? 1 : head == "Album" ? 2 : 3;
            floor = [which] { sortTexts(which); };
            floorName = "floor: every song's " + head.toLower() + " read and sorted";
        } else if (c > 0) {
            floor = passOverList;
            floorName = kPass;
        }
        run("Column head \"" + (head.isEmpty() ? QString("#") : head) + "\" (click)",
            [f, at] { click(f->grid->viewport(), Qt::LeftButton, {}, at); }, floor, floorName);
    }
    run("Search type button (click)", [f] { click(f->pbFilterType); }, drawOnce, kDraw);
    run("Search type \"Title\" (click)", [f] {
        const auto items = f->lstFilterTypes->findItems("Title", Qt::MatchExactly);
        if (!items.isEmpty())
            Q_EMIT f->lstFilterTypes->itemClicked(items.first());
    }, drawOnce, kDraw);
    run("Search button, \"Song\" (every song)", [f] {
        f->txtFilter->setText("Song");
        click(f->pbApplyFilter);
    }, passOverList, kPass);
    run("Clear search button", [f] { click(f->pbClearFilter); }, passOverList, kPass);
    run("Search box Return, \"nowhere\" (no song)", [f] {
        f->txtFilter->setText("nowhere");
        Q_EMIT f->txtFilter->returnPressed();
    }, passOverList, kPass);
    run("Search box double-click (search assistant)", [f] {
        mouse(f->txtFilter, QEvent::MouseButtonDblClick, f->txtFilter->rect().center(), Qt::LeftButton);
    }, drawOnce, kDraw);
    run("Clear search button (again)", [f] { click(f->pbClearFilter); }, passOverList, kPass);

    run("All/None (check all)", [f] { click(f->lchk[0]); }, passOverList, kPass);
    run("All/None (uncheck all)", [f] { click(f->lchk[0]); }, passOverList, kPass);
    checkEveryTenth();
    run("Row checkbox (click)", [f] { click(f->lchk[1]); }, drawOnce, kDraw);
    run("Row checkbox (click again)", [f] { click(f->lchk[1]); }, drawOnce, kDraw);
    f->lchk.size() > 3 ? run("Row checkbox (shift-click three rows on)", [f] { click(f->lchk[3], Qt::LeftButton, Qt::ShiftModifier); },
                             drawOnce, kDraw)
                       : void();
    checkEveryTenth();
    run("Down arrow (click)", [f] { click(f->imgDown); }, drawOnce, kDraw);
    run("Up arrow (click)", [f] { click(f->imgUp); }, drawOnce, kDraw);
    run("Slider to the end", [f] { f->sldTopItem->setValue(f->sldTopItem->maximum()); }, drawOnce, kDraw);
    run("Slider to the top", [f] { f->sldTopItem->setValue(f->sldTopItem->minimum()); }, drawOnce, kDraw);
    run("Grid Down key on the last row", [f] {
        f->grid->setCurrentCell(std::max(1, listman::getVisibleRowCount()), 1);
        f->gridKeyDown(40);
    }, drawOnce, kDraw);
    run("Grid row double-click (song details)", [f] {
        mouse(f->grid->viewport(), QEvent::MouseButtonDblClick, rowPoint(f->grid, 1), Qt::LeftButton);
    }, drawOnce, kDraw);
    run("Grid row right-click (list menu, closed)", [f] { click(f->grid->viewport(), Qt::RightButton, {}, rowPoint(f->grid, 1)); },
        drawOnce, kDraw);
    const char* listMenu[3] = {"In This Folder", "By This Artist", "In This Album"};
    for (int i = 0; i < 3; ++i) {
        answers = [i](const dialogs::Question& q) -> std::optional<QVariant> {
            if (q.kind == dialogs::Kind::Modal && q.window == frmListMenu::get()) {
                frmListMenu::get()->buttonAction(i);
                return 0;
            }
            return std::nullopt;
        };
        run(QString("List menu > Select All Songs: ") + listMenu[i],
            [f] { click(f->grid->viewport(), Qt::RightButton, {}, rowPoint(f->grid, 1)); }, passOverList, kPass);
        checkEveryTenth();
    }

    run("Play button (every tenth song checkmarked)", [f] { click(f->picPlay); }, [] { lookAtEach(true); },
        kLookChecked);
    listman::stopPlayback();
    QCoreApplication::processEvents();
    run("Trash button (trash window)", [f] { click(f->picTrash); }, drawOnce, kDraw);
    run("Status line double-click (status log)", [f] {
        mouse(f->lbStatus, QEvent::MouseButtonDblClick, f->lbStatus->rect().center(), Qt::LeftButton);
    }, drawOnce, kDraw);
    run("Status line right-click (a tip)", [f] { click(f->lbStatus, Qt::RightButton); }, drawOnce, kDraw);
    run("Padlock (click)", [f] { click(f->imgDynLock[0]); }, drawOnce, kDraw);
    run("Padlock (click again)", [f] { click(f->imgDynLock[1]); }, drawOnce, kDraw);
    run("Right-click above the list (new dynamic button)", [f] {
        click(f->client, Qt::RightButton, {}, QPoint(f->client->width() / 2, 4));
    }, drawOnce, kDraw);

    // The drags of a checkmarked row: the checkmarked songs go with it.
    checkEveryTenth();
    answers = yes;
    run("Row dragged onto the Play button", [f] { dragRowOnto(f->picPlay); }, drawOnce, kDraw);
    listman::stopPlayback();
    for (int m = 1; m <= 3; ++m) {
        answers = yes;
        run("Row dragged onto mode button " + QString::number(m + 1) + " (the checkmarked songs sent)",
            [f, m] { dragRowOnto(f->picMode[size_t(m)]); }, passOverList, kPass);
        showListOf(0);
        checkEveryTenth();
    }
    answers = [](const dialogs::Question& q) -> std::optional<QVariant> {
        if (q.kind == dialogs::Kind::MsgBox && q.text.startsWith("Delete audio file"))
            return dialogs::vbNo; // the entries only
        return std::nullopt;
    };
    run("Row dragged onto the Trash (the checkmarked songs trashed)", [f] { dragRowOnto(f->picTrash); }, passOverList,
        kPass);

    // The mode buttons, each there and back.
    for (int m = 1; m <= 4; ++m) {
        run("Mode button " + QString::number(m + 1) + " (click)", [f, m] { click(f->picMode[size_t(m)]); }, drawOnce,
            kDraw);
        run("Mode button 1, back to the library (click)", [f] { click(f->picMode[0]); }, drawOnce, kDraw);
    }

    // ---- What replaces the library: its open, the sub-menu buttons, a new library.
    if (!openData())
        return 1;
    checkEveryTenth();
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        libraryMan::songAt(n)->setChecked(n % (g_songs / kRemixPick) == 0 ? "true" : "false");
    runMenu("mnuLibSetRemixes");
    libraryMan::setDirty(false);
    runMenu("mnuLibOpenLibrary");
    for (int b = 1; b <= 3; ++b) {
        answers = openAnswers;
        std::function<void()> floor = drawOnce;
        QString floorName = kDraw;
        if (b == 1)
            floor = readLines, floorName = kRead;
        else if (b == 2)
            floor = writeRecords, floorName = kSave;
        run("Sub-menu button " + QString::number(b + 1) + " (click)", [f, b] {
            mouse(f->pbSubMenu[size_t(b)], QEvent::MouseButtonPress, f->pbSubMenu[size_t(b)]->rect().center(), Qt::LeftButton);
            mouse(f->pbSubMenu[size_t(b)], QEvent::MouseButtonRelease, f->pbSubMenu[size_t(b)]->rect().center(), Qt::LeftButton);
        }, floor, floorName);
    }
    runMenu("mnuLibNewLibrary");
    if (!openData())
        return 1;
    answers = stepOf("mnuLibNewLibrary").answers;
    run("Sub-menu button 1 (click)", [f] {
        mouse(f->pbSubMenu[0], QEvent::MouseButtonPress, f->pbSubMenu[0]->rect().center(), Qt::LeftButton);
        mouse(f->pbSubMenu[0], QEvent::MouseButtonRelease, f->pbSubMenu[0]->rect().center(), Qt::LeftButton);
    }, drawOnce, kDraw);
    if (!openData())
        return 1;

    // ---- File > Exit, last: the end of the program.
    runMenu("mnuFileExit");
    printLoad("after the sweep");
    std::fflush(stdout);
    std::_Exit(0);
}
