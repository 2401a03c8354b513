// Every command of the song details window, run as the user runs it at full size: a library of
// 1,000,000 songs of one title, one artist and one ID number whose files are all gone, shown in
// the main window, 1,000 of them checkmarked; the window opened on the song in the
// middle, so that its remixes, neighbours and the copies to songs of its artist, album or folder
// meet every song. Each menu entry and each button, box and panel of the window that acts on a
// click is run in turn beside a floor of what the step must at least do; the controls found on the
// window that the table does not run are listed, so none is left out.
#include "commandSweep.h"
#include "worstLibrary.h"
#include "mainwindow/frmSongDetails.h"
#include "mainwindow/listman.h"
#include "playlist/playlistMan.h"
#include "platform/PictureBox.h"
#include "song/song.h"
#include <QCheckBox>
#include <QRadioButton>
#include <cstdio>
#include <map>

namespace {

int g_shown = 0;

// The window open on the library song in the middle, as a double click on its row opens it.
frmSongDetails* openShown()
{
    // The song keeps the title and artist every song has (an edit, a guess stored at a close, is
    // taken back), so that each command meets its worst case.
    const songPtr s = libraryMan::songAt(g_shown);
    if (s->title() != "Intro" || s->artist() != "Various") {
        if (frmSongDetails::exists())
            frmSongDetails::unload(false);
        s->title("Intro");
        s->artist("Various");
    }
    if (!frmSongDetails::visibleNow() || frmSongDetails::get()->fromListMode() != 0 ||
        frmSongDetails::get()->shownSongNum() != g_shown) {
        listman::showSongDetails(g_shown);
        worst::waitIdle();
    }
    return frmSongDetails::get();
}

// The floors: nothing but the click (a panel shown, a box's text set); the shown song's fields
// read; every library song's artist read and compared with the shown one's (a walk over the list
// that each copy to matching songs and each look for versions must at least make).
void noFloor() {}
void oneSongFloor()
{
    const songPtr s = libraryMan::songAt(g_shown);
    benchmark::DoNotOptimize(s->title().size() + s->artist().size() + s->album().size() + s->folder().size());
}
void walkFloor()
{
    const QString artist = libraryMan::songAt(g_shown)->artist();
    int same = 0;
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        same += libraryMan::songAt(n)->artist().compare(artist, Qt::CaseInsensitive) == 0;
    benchmark::DoNotOptimize(same);
}

void doubleClick(QWidget* w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent e(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    const auto app = startBenchProgram(argc, argv, dir);
    worst::startWindows();
    const int songs = qEnvironmentVariableIntValue("VELLOQUIN_DETAILS_SONGS") > 0
        ? qEnvironmentVariableIntValue("VELLOQUIN_DETAILS_SONGS")
        : 1000000;
    if (!worst::openLibrary(dir, songs)) {
        std::fprintf(stderr, "the library did not load\n");
        return 1;
    }
    showListOf(0);
    // A thousand checkmarked (Add Checkmarked links each with each: a million links).
    for (int n = 1; n <= songs; n += songs / 1000)
        libraryMan::songAt(n)->setChecked("true");
    g_shown = songs / 2;
    const QString data = QString("song %1 of a library of %2 (one title, artist, ID; files gone; 1,000 checkmarked)")
                             .arg(g_shown)
                             .arg(QLocale(QLocale::English).toString(songs));
    sweep::Sweep sw("Song details");
    // The questions that start the work are answered Yes, as a user who goes on; the rest declined.
    sw.setAnswers([](const dialogs::Question& q) -> std::optional<QVariant> {
        for (const char* go : {"Replace ", "Copy this ", "Set ", "Are you sure that all of the checkmarked",
                               "Are you sure you wish to trash", "Make all songs in this volume"})
            if (q.text.startsWith(go))
                return dialogs::vbYes;
        return std::nullopt;
    });
    sw.run("a double click on the song's row of the main list (the window opened on it) — " + data,
           [] { listman::showSongDetails(g_shown); }, oneSongFloor);

    // The menu's entries by their paths: the window is made anew by the commands that close or
    // reopen it, each entry looked up again in the window as it is then.
    frmSongDetails* f = openShown();
    QStringList paths;
    for (const auto& [path, action] : sweep::menuCommands(f->menuBar))
        paths << path;
    const auto actionOf = [](frmSongDetails* w, const QString& path) -> QAction* {
        for (const auto& [p, action] : sweep::menuCommands(w->menuBar))
            if (p == path)
                return action;
        return nullptr;
    };
    // The commands that close the window or put its song away run last; those that walk the
    // library beside the walk.
    const auto closes = [](const QString& path) { return path.endsWith("Trash Song") || path.endsWith("Close"); };
    for (int pass = 0; pass < 2; ++pass)
        for (const QString& path : paths) {
            if (closes(path) != (pass == 1))
                continue;
            f = openShown();
            QAction* action = actionOf(f, path);
            const bool walks = action == f->mnuSongFindInLibrary;
            const bool oneSong = action == f->mnuSongRevert || action == f->mnuSongSave || action == f->mnuSongPlay ||
                                 action == f->mnuSongTrash || action == f->mnuSongClose;
            QString note;
            if (walks)
                note = "offered for a song of another list: run below on a playlist song";
            if (action == f->mnuSongSave) {
                note = "the title typed anew first";
                f->txtSongDetails[0]->setText("Intro (edited)");
            }
            if (action == f->mnuHelpSongDetails)
                note = "the bench's program folder has no help pages: the box says so";
            QCoreApplication::processEvents();
            sw.run("menu " + path + " — " + data, action, walks ? walkFloor : oneSong ? oneSongFloor : noFloor, {}, note);
        }
    // Find song in library, from a playlist song of the same title and artist.
    {
        song entry(*libraryMan::songAt(g_shown));
        playlistMan::addSong(entry, QString(), true);
        worst::waitIdle();
        if (frmSongDetails::visibleNow())
            frmSongDetails::unload();
        frmSongDetails::showSong(*playlistMan::getSongReference(playlistMan::getSongCount()));
        worst::waitIdle();
        f = frmSongDetails::get();
        sw.run("menu Song > Find song in library — a playlist song of that title and artist, beside the same library",
               f->mnuSongFindInLibrary, walkFloor);
        frmSongDetails::unload();
    }

    // The buttons, boxes and panels, each clicked as the user clicks it.
    struct Control {
        QString name;
        std::function<QWidget*(frmSongDetails*)> widget;
        std::function<void(frmSongDetails*)> act;
        std::function<void()> floor;
        QString note;
    };
    const auto clickOf = [](auto pick) {
        return [pick](frmSongDetails* w) { worst::click(pick(w)); };
    };
    std::vector<Control> controls;
    controls.push_back({"Locate file", [](frmSongDetails* w) -> QWidget* { return w->pbLocateFile; },
                        clickOf([](frmSongDetails* w) { return w->pbLocateFile; }), oneSongFloor});
    controls.push_back({"Select genre", [](frmSongDetails* w) -> QWidget* { return w->pbSelectGenre; },
                        clickOf([](frmSongDetails* w) { return w->pbSelectGenre; }), noFloor});
    const char* panels[3] = {"View ID3 Tag", "View Remixes", "View Neighbors"};
    for (int i = 0; i < 3; ++i)
        controls.push_back({QString(panels[i]) + " button", [i](frmSongDetails* w) -> QWidget* { return w->pbSubSection[i]; },
                            clickOf([i](frmSongDetails* w) { return w->pbSubSection[i]; }), noFloor});
    controls.push_back({"rating bar (a click sets the rating)", [](frmSongDetails* w) -> QWidget* { return w->lblSetRating; },
                        clickOf([](frmSongDetails* w) { return w->lblSetRating; }), noFloor});
    controls.push_back({"duration (double click)", [](frmSongDetails* w) -> QWidget* { return w->lblDuration; },
                        [](frmSongDetails* w) { doubleClick(w->lblDuration); }, noFloor});
    controls.push_back({"Offline option", [](frmSongDetails* w) -> QWidget* { return w->opnOffline; },
                        [](frmSongDetails* w) { w->opnOffline->click(); }, noFloor});
    controls.push_back({"Online option", [](frmSongDetails* w) -> QWidget* { return w->opnOnline; },
                        [](frmSongDetails* w) { w->opnOnline->click(); }, noFloor});
    controls.push_back({"Never randomly select (a box stored on close)", [](frmSongDetails* w) -> QWidget* { return w->chkNeverChoose; },
                        [](frmSongDetails* w) { w->chkNeverChoose->click(); }, noFloor});
    controls.push_back({"Play picture", [](frmSongDetails* w) -> QWidget* { return w->imgPlay; },
                        clickOf([](frmSongDetails* w) { return w->imgPlay; }), oneSongFloor});
    const char* rows[6] = {"Artist", "Album", "Genre", "Mood", "Volume label", "Rating"};
    const char* kinds[4] = {"to songs of its artist", "to songs of its album", "to songs of its folder",
                            "to checkmarked songs"};
    for (int r = 0; r < 6; ++r)
        for (int i = r == 1 ? 1 : 0; i < 4; ++i) { // the album row has no "to songs of its artist"
            const auto pick = [r, i](frmSongDetails* w) -> QLabel* {
                const std::array<std::array<QLabel*, 4>*, 6> all = {&w->imgCopyFromArtist, &w->imgCopyFromAlbum,
                                                                    &w->imgCopyFromGenre, &w->imgCopyFromMood,
                                                                    &w->imgCopyFromVolumeLabel, &w->imgCopyFromRating};
                return (*all[size_t(r)])[size_t(i)];
            };
            controls.push_back({QString("copy %1 %2").arg(rows[r], kinds[i]), pick,
                                [pick](frmSongDetails* w) { worst::click(pick(w)); }, walkFloor});
        }
    const char* tagCopies[4] = {"ID3 panel: copy Title", "ID3 panel: copy Artist", "ID3 panel: copy Album",
                                "ID3 panel: copy Genre"};
    for (int i = 0; i < 4; ++i)
        controls.push_back({tagCopies[i], [i](frmSongDetails* w) -> QWidget* { return w->lbcCopy[i]; },
                            clickOf([i](frmSongDetails* w) { return w->lbcCopy[i]; }), noFloor});
    controls.push_back({"ID3 panel: its head dragged", [](frmSongDetails* w) -> QWidget* { return w->lblId3TagHeader; },
                        clickOf([](frmSongDetails* w) { return w->lblId3TagHeader; }), noFloor});
    controls.push_back({"ID3 panel: close", [](frmSongDetails* w) -> QWidget* { return w->lbcFrameClose; },
                        clickOf([](frmSongDetails* w) { return w->lbcFrameClose; }), noFloor});
    controls.push_back({"Neighbours panel: linked before (box)", [](frmSongDetails* w) -> QWidget* { return w->chNeighborBefore; },
                        [](frmSongDetails* w) { w->chNeighborBefore->click(); }, noFloor});
    controls.push_back({"Neighbours panel: linked after (box)", [](frmSongDetails* w) -> QWidget* { return w->chNeighborAfter; },
                        [](frmSongDetails* w) { w->chNeighborAfter->click(); }, noFloor});
    controls.push_back({"Neighbours panel: song before (double click opens it)", [](frmSongDetails* w) -> QWidget* { return w->lblNeighborBefore; },
                        [](frmSongDetails* w) { doubleClick(w->lblNeighborBefore); }, oneSongFloor});
    controls.push_back({"Neighbours panel: song after (double click opens it)", [](frmSongDetails* w) -> QWidget* { return w->lblNeighborAfter; },
                        [](frmSongDetails* w) { doubleClick(w->lblNeighborAfter); }, oneSongFloor});
    controls.push_back({"Neighbours panel: help", [](frmSongDetails* w) -> QWidget* { return w->lbcHelpNeighborLinks; },
                        clickOf([](frmSongDetails* w) { return w->lbcHelpNeighborLinks; }), noFloor,
                        "the bench's program folder has no help pages: the box says so"});
    controls.push_back({"Neighbours panel: its head dragged", [](frmSongDetails* w) -> QWidget* { return w->lblNeighborHeader; },
                        clickOf([](frmSongDetails* w) { return w->lblNeighborHeader; }), noFloor});
    controls.push_back({"Neighbours panel: close", [](frmSongDetails* w) -> QWidget* { return w->lbcNeighborsClose; },
                        clickOf([](frmSongDetails* w) { return w->lbcNeighborsClose; }), noFloor});
    controls.push_back({"Remix panel: Auto-Find Remixes", [](frmSongDetails* w) -> QWidget* { return w->lbcRemix[0]; },
                        clickOf([](frmSongDetails* w) { return w->lbcRemix[0]; }), walkFloor});
    controls.push_back({"Remix panel: a double click on a remix (opens it)", [](frmSongDetails* w) -> QWidget* { return w->grid; },
                        [](frmSongDetails* w) {
                            w->grid->setRow(std::min(1, w->grid->rows() - 1));
                            w->grid->setCol(2);
                            w->grid_DblClick();
                        },
                        oneSongFloor});
    controls.push_back({"Remix panel: REMOVE of the first remix", [](frmSongDetails* w) -> QWidget* { return w->grid; },
                        [](frmSongDetails* w) {
                            w->pbSubSection_MouseUp(1, 1);
                            if (!w->frRemixes->isVisible())
                                w->pbSubSection_MouseUp(1, 1);
                            w->grid_MouseDown(1, ui::twips(w->grid->columnViewportPosition(1) + 2),
                                              ui::twips(w->grid->rowViewportPosition(std::min(1, w->grid->rows() - 1)) + 2));
                        },
                        oneSongFloor});
    controls.push_back({"Remix panel: Add Checkmarked", [](frmSongDetails* w) -> QWidget* { return w->lbcRemix[1]; },
                        clickOf([](frmSongDetails* w) { return w->lbcRemix[1]; }), walkFloor});
    controls.push_back({"Remix panel: its head dragged", [](frmSongDetails* w) -> QWidget* { return w->lblRemixHeader; },
                        clickOf([](frmSongDetails* w) { return w->lblRemixHeader; }), noFloor});
    controls.push_back({"Remix panel: help", [](frmSongDetails* w) -> QWidget* { return w->lbcHelpRemixes; },
                        clickOf([](frmSongDetails* w) { return w->lbcHelpRemixes; }), noFloor,
                        "the bench's program folder has no help pages: the box says so"});
    controls.push_back({"Remix panel: Close", [](frmSongDetails* w) -> QWidget* { return w->lbcRemix[2]; },
                        clickOf([](frmSongDetails* w) { return w->lbcRemix[2]; }), noFloor});
    controls.push_back({"Remix panel: close (x)", [](frmSongDetails* w) -> QWidget* { return w->lbcRemixClose; },
                        clickOf([](frmSongDetails* w) { return w->lbcRemixClose; }), noFloor});
    controls.push_back({"Trash picture", [](frmSongDetails* w) -> QWidget* { return w->imgTrash; },
                        clickOf([](frmSongDetails* w) { return w->imgTrash; }), oneSongFloor});

    // The guesses last: they change the boxes a close stores.
    const char* guesses[3] = {"Title guess", "Artist guess", "Album guess"};
    for (int i = 0; i < 3; ++i)
        controls.push_back({guesses[i], [i](frmSongDetails* w) -> QWidget* { return w->pbGuess[i]; },
                            clickOf([i](frmSongDetails* w) { return w->pbGuess[i]; }), oneSongFloor});
    const QStringList only = qEnvironmentVariable("VELLOQUIN_DETAILS_ONLY").split(',', Qt::SkipEmptyParts);
    std::set<QWidget*> covered;
    for (const Control& c : controls) {
        f = openShown();
        // The panels the control lies on are shown, as the user opens them before clicking in them.
        QWidget* w = c.widget(f);
        covered.insert(w);
        for (QFrame* p : {f->frID3Tag, f->frRemixes, f->frNeighbors})
            if (p->isAncestorOf(w) && !p->isVisible())
                p->show();
        if (!only.isEmpty() && !only.contains(c.name))
            continue;
        sw.run(c.name + " — " + data, [c] { c.act(frmSongDetails::get()); }, c.floor, {}, c.note);
    }
    // Every control of the window that takes a click, so none is left out.
    f = openShown();
    QStringList left;
    for (QWidget* w : f->findChildren<QWidget*>()) {
        if (covered.count(w) || !(qobject_cast<PictureBox*>(w) || qobject_cast<QAbstractButton*>(w) ||
                                  dynamic_cast<frmSongDetails::LabelButton*>(w) || qobject_cast<FlexGrid*>(w)))
            continue;
        if (qobject_cast<PictureBox*>(w) || qobject_cast<QAbstractButton*>(w) || dynamic_cast<frmSongDetails::LabelButton*>(w))
            left << QString("%1 \"%2\"").arg(w->metaObject()->className(),
                                           qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() : w->objectName());
    }
    std::printf("controls of the song details window not run: %s\n", left.isEmpty() ? "none" : qPrintable(left.join(", ")));
    printLoad("at the end");
    std::_Exit(0);
}
