// Every command of the trash window, run as the user runs it at full size: a library of 1,000,000
// songs of one title, one artist and one ID number whose files are all gone, shown in the main
// window; its songs trashed with "delete the files as well" (10,000 of them, every 100th, and then
// all of them) through the library's checkmarks and Trash Checked, as the user trashes them. The
// trash window is opened by the main window's trash picture and every button and grid column of it
// clicked in turn; each beside a floor of what the step must at least do.
#include "commandSweep.h"
#include "worstLibrary.h"
#include "library/frmTrash.h"
#include "library/trashMan.h"
#include "mainwindow/frmMain.h"
#include "song/song.h"
#include <QLabel>
#include <cstdio>

namespace {

constexpr int kSongs = 1000000;

// The trash of `trashed` songs of the library, their files to be deleted.
bool trashSongs(int trashed)
{
    const int step = kSongs / trashed;
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        libraryMan::songAt(n)->setChecked((n - 1) % step == 0 ? "true" : "false");
    listman::refreshList();
    dialogs::setResponder([](const dialogs::Question& q) -> QVariant {
        return q.text.startsWith("Delete audio files as well") ? dialogs::vbYes : dialogs::vbCancel;
    });
    libraryMan::trashCheckedSongs();
    worst::waitIdle();
    return trashMan::getCount() == trashed;
}

// Each entry's cells made as text, as a grid of them must at least be made.
void rowsFloor()
{
    qsizetype chars = 0;
    for (int n = 1; n <= trashMan::getCount(); ++n) {
        const songPtr s = trashMan::entry(n);
        const QString row = QStringList{"RESTORE", "DELETE", QString::number(n), s->deleteFile() ? "YES" : "NO",
                                        s->artist(), s->album(), s->title(), s->longFilename(), s->folder()}
                                .join('\t');
        chars += row.size();
    }
    benchmark::DoNotOptimize(chars);
}

// Each list song's file name read once (a file is deleted only when no list uses it).
void listNamesFloor()
{
    qsizetype chars = 0;
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        chars += libraryMan::songAt(n)->longFilename().size();
    benchmark::DoNotOptimize(chars);
}

void sweepTrash(const QTemporaryDir& dir, int trashed)
{
    const QString data = QString("trash of %1 from a library of 1,000,000 (one title, artist, ID; files gone)")
                             .arg(QLocale(QLocale::English).toString(trashed));
    if (!worst::openLibrary(dir, kSongs)) {
        std::fprintf(stderr, "the library did not load\n");
        std::exit(1);
    }
    trashMan::reset();
    showListOf(0);
    if (!trashSongs(trashed)) {
        std::fprintf(stderr, "the songs did not go to the trash\n");
        std::exit(1);
    }
    std::printf("%s: %d in the trash, %d in the library\n", qPrintable(data), trashMan::getCount(),
                libraryMan::getSongCount());
    sweep::Sweep sw("Trash window");
    // The questions answered as a user who goes on: Yes to the delete mark's flip.
    sw.setAnswers([](const dialogs::Question& q) -> std::optional<QVariant> {
        if (q.text.startsWith("Currently set"))
            return dialogs::vbYes;
        return std::nullopt;
    });
    frmMain* m = frmMain::get();
    sw.run("Trash picture of the main window (the window opened, its rows filled) — " + data,
           [m] { emit m->picTrash->clicked(); }, rowsFloor);
    // From here on the window stays open, as the user has it while clicking in it.
    frmTrash* t = frmTrash::get();
    trashMan::fillTrashGrid();
    t->show();
    worst::waitIdle();
    const auto grid = [t](int row, int col) { return [t, row, col] { t->gridClick(row, col); }; };
    const auto oneEntry = [] {
        const songPtr s = trashMan::entry(1);
        benchmark::DoNotOptimize(s->deleteFile());
    };
    // The grid's columns: 0 Restore, 1 Delete, 3 DEL?; a click on any other cell or on the head does
    // nothing.
    sw.run("grid: DEL? of the first row (the delete mark flipped) — " + data, grid(1, 3), oneEntry);
    sw.run("grid: DEL? again (flipped back) — " + data, grid(1, 3), oneEntry);
    sw.run("grid: Artist cell of a row (no command) — " + data, grid(1, 4), oneEntry);
    sw.run("grid: the head row (no command) — " + data, grid(0, 0), oneEntry);
    sw.run("grid: Delete of the first row (its file gone) — " + data, grid(1, 1), listNamesFloor);
    sw.run("grid: Restore of the first row — " + data, grid(1, 0), oneEntry);
    // Restore All: every entry back in the library (floor: each entry's song appended to a list).
    sw.run("Restore All — " + data, [t] { worst::click(t->lbc[0]); }, [] {
        std::vector<songPtr> songs;
        songs.reserve(size_t(libraryMan::getSongCount() + trashMan::getCount()));
        for (int n = 1; n <= libraryMan::getSongCount(); ++n)
            songs.push_back(libraryMan::songAt(n));
        for (int n = 1; n <= trashMan::getCount(); ++n)
            songs.push_back(trashMan::entry(n));
        benchmark::DoNotOptimize(songs.data());
    });
    std::printf("after Restore All: %d in the trash, %d in the library\n", trashMan::getCount(),
                libraryMan::getSongCount());
    // Empty Trash of the same entries trashed again: each marked file looked for (all gone), no
    // list using it.
    t->hide();
    if (!trashSongs(trashed)) {
        std::fprintf(stderr, "the songs did not go to the trash again\n");
        std::exit(1);
    }
    trashMan::fillTrashGrid();
    t->show();
    worst::waitIdle();
    sw.run("Empty Trash — " + data, [t] { worst::click(t->lbc[1]); }, [] {
        listNamesFloor();
        int there = 0;
        for (int n = 1; n <= trashMan::getCount(); ++n)
            there += QFile::exists(drives::toHost(trashMan::entry(n)->fullFilenameWithPath(false)));
        benchmark::DoNotOptimize(there);
    });
    std::printf("after Empty Trash: %d in the trash\n", trashMan::getCount());
    // Every control of the window that takes a click, so none is left out of the table.
    QStringList controls;
    for (QWidget* w : t->findChildren<QWidget*>())
        if (!w->objectName().isEmpty() && (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                                           qobject_cast<FlexGrid*>(w)))
            controls << w->objectName();
    std::printf("controls of the trash window: %s\n", qPrintable(controls.join(", ")));
    t->hide();
}

}

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    const auto app = startBenchProgram(argc, argv, dir);
    worst::startWindows();
    const QString only = qEnvironmentVariable("VELLOQUIN_TRASH_SIZES", "10000,1000000");
    for (const QString& size : only.split(','))
        sweepTrash(dir, size.toInt());
    printLoad("at the end");
    libraryMan::closeLibrary(false);
    std::_Exit(0);
}
