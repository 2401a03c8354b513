/*
 * Drives the mood windows through their handlers: the question frmAskMoodRing asks, the frmMood
 * ring window with its dots, labels, set column and mood list, the genres window and the mood-set
 * file loader. Modal windows, message boxes and file dialogs are answered ahead of time with
 * expectModal(), expectMsgBox() and expectOpenFile(), and asked() counts what was shown. This lets
 * each test script the user's answers and check how many dialogs appeared. The results are read
 * back from the debug log, the registry, frmSettings and the state in genreManager.
 */
#include "moodtest.h"
#include "core/frmSettings.h"
#include "moods/frmAskMoodRing.h"
#include "moods/frmGenreList.h"
#include "moods/frmMood.h"
#include "moods/genreManager.h"
#include "platform/registry.h"
#include <QApplication>
#include <QKeyEvent>
#include <QStyleOptionComboBox>

using namespace genreManager;
using namespace dialogs;

class MoodWindows : public MoodTest {};

// A standing answer in option 2 starts the pick at once without the ring, logged with [False]. A
// standing answer in option 1 opens the Mood Ring window in the mode passed to ask(), and that
// window is the only dialog shown.
TEST_F(MoodWindows, StandingAnswersSkipTheQuestion)
{
    logEverything();
    frmSettings::get()->opnUseMoodRing[2]->setChecked(true);
    frmAskMoodRing::ask(2);
    EXPECT_TRUE(debugLog().contains("mixDiscMan.pickRandomSongs [False]"));

    frmSettings::get()->opnUseMoodRing[1]->setChecked(true);
    expectModal("Mood Ring", [](QWidget* w) {
        EXPECT_EQ(static_cast<frmMood*>(w)->mode, 3);
        return 0;
    });
    frmAskMoodRing::ask(3);
    EXPECT_EQ(asked().size(), 1);
}

TEST_F(MoodWindows, AnswersOfTheQuestion)
{
    logEverything();
    frmAskMoodRing* q = frmAskMoodRing::get();
    // The arguments to pb_MouseUp are the button index and then the mouse button. In mode 1 the
    // "Never" answer logs the pick on mp3man, stores "never" and checks option 2. "Always" stores
    // "always", checks option 1 and opens the ring window.
    q->mode = 1;
    q->pb_MouseUp(1, 2); // right button on "Yes"
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_FALSE(q->pb[1]->raised());

    q->pb_MouseUp(3, 1); // "Never"
    EXPECT_TRUE(debugLog().contains("mp3man.pickRandomSongs [False]"));
    EXPECT_EQ(registry::getSetting("velloquin", "randomizing", "useMoodRing", ""), "never");
    EXPECT_TRUE(frmSettings::get()->opnUseMoodRing[2]->isChecked());

    expectModal("Mood Ring", [](QWidget*) { return 0; });
    q->pb_MouseUp(0, 1); // "Always"
    EXPECT_EQ(registry::getSetting("velloquin", "randomizing", "useMoodRing", ""), "always");
    EXPECT_TRUE(frmSettings::get()->opnUseMoodRing[1]->isChecked());
}

TEST_F(MoodWindows, StartFillsTheListOfItsMode)
{
    logEverything();
    frmMood* w = frmMood::get();
    w->show();
    w->mode = 0;
    // In mode 0 Start leaves the window open. In mode 2 it closes the window and starts the pick
    // with the ring, logged with [True].
    w->lbcStart_Click();
    EXPECT_TRUE(w->isVisible());
    w->mode = 2;
    w->lbcStart_Click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(debugLog().contains("mixDiscMan.pickRandomSongs [True]"));
}

TEST_F(MoodWindows, RingDragAndLabels)
{
    frmMood* w = frmMood::get();
    w->show();
    EXPECT_EQ(w->setControlCount(), 1);
    // Placing the dot shows its genre in combo 0, and a press at (100, 200) grabs dot 0. Moving to
    // (2800, 2800) sets its probability to 99, printed on the ring as "99 %". Once the button is
    // released, moves drag nothing.
    placeGenreDot(0, "Rock");
    EXPECT_EQ(w->cmbGenre[0]->currentText(), "Rock");
    w->ringMouseDown(100, 200);
    EXPECT_EQ(w->draggedDot(), 0);
    w->ringMouseMove(1, 2800, 2800);
    EXPECT_EQ(getDotProbability(0), 99);
    EXPECT_TRUE(w->picRing->printedTexts().contains("99 %"));
    w->ringMouseUp();
    w->ringMouseMove(1, 100, 100);
    EXPECT_EQ(getDotProbability(0), 99) << "no dot after the release";

    // Releasing Shift clears the printed labels, and Caps Lock brings back the genre names. A
    // further Shift press and release leaves the percent display off.
    w->keyUp(Qt::Key_Shift);
    EXPECT_TRUE(w->picRing->printedTexts().isEmpty());
    w->keyDown(Qt::Key_CapsLock, Qt::NoModifier);
    w->keyUp(Qt::Key_CapsLock);
    EXPECT_TRUE(w->picRing->printedTexts().contains("Rock"));
    w->keyDown(Qt::Key_Shift, Qt::ShiftModifier);
    w->keyUp(Qt::Key_Shift);
    EXPECT_FALSE(getShowPercent());

    clearGenreDot(0);
    EXPECT_EQ(w->cmbGenre[0]->currentText(), "0-(Unassigned)");
}

TEST_F(MoodWindows, CapsLockTurnsTheLabelsOverOnceWhereverTheFocusIs)
{
    frmMood* w = frmMood::get();
    w->show();
    placeGenreDot(0, "Rock");
    w->keyUp(Qt::Key_Shift);
    ASSERT_FALSE(getShowPercent());
    // Caps Lock must toggle the labels exactly once whether focus is on the ring, a genre combo or
    // the preset combo.
    QWidget* targets[] = {w->picRing, w->cmbGenre[0], w->cmbGenre[6], w->cmbPreset};
    bool shown = false;
    for (QWidget* target : targets) {
        SCOPED_TRACE(target->metaObject()->className());
        target->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_CapsLock, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_CapsLock, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        shown = !shown;
        EXPECT_EQ(getShowPercent(), shown);
        EXPECT_EQ(w->picRing->printedTexts().contains("Rock"), shown);
    }
    // The mood combo leaves the labels alone.
    w->cmbEmo->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_CapsLock, Qt::NoModifier);
    QApplication::sendEvent(w->cmbEmo, &press);
    EXPECT_EQ(getShowPercent(), shown);
}

TEST_F(MoodWindows, AfterTheGenresWindowTheCombosShowTheDotsGenresAgain)
{
    // The Genres window adds Jazz and saves, and the combos are refilled. Afterwards each combo
    // still shows its dot's genre, an unplaced dot's combo shows "0-(Unassigned)", and Jazz is
    // offered.
    writeFile(home() + "/genres.txt", "Rock\r\nBlues\r\n");
    loadGenres();
    frmMood* w = frmMood::get();
    w->show();
    placeGenreDot(0, "Rock");
    placeGenreDot(3, "Blues");
    expectModal("Genres", [](QWidget* g) {
        auto* list = static_cast<frmGenreList*>(g);
        list->txtNewGenre->setText("Jazz");
        list->addGenre();
        list->saveGenres();
        return 0;
    });
    w->lbcManageGenres->onClick();
    EXPECT_EQ(w->cmbGenre[0]->currentText(), "Rock");
    EXPECT_EQ(w->cmbGenre[3]->currentText(), "Blues");
    EXPECT_EQ(w->cmbGenre[1]->currentText(), "0-(Unassigned)");
    EXPECT_NE(w->cmbGenre[0]->findText("Jazz"), -1);
}

TEST_F(MoodWindows, SetColumnFollowsTheSets)
{
    frmMood* w = frmMood::get();
    w->show();
    createMoodSet();
    createMoodSet();
    // The set labels are indexed from 1, like the sets. The last handle has nothing below it to
    // take from, so dragging it leaves 33. After set 2 is removed, label 2 shows "Set 3", because
    // names are not renumbered.
    EXPECT_EQ(w->setControlCount(), 3);
    EXPECT_EQ(w->txtMoodSetLabel[3]->toPlainText(), "Set 3");
    w->handleMouseMove(3, 1, 10);
    EXPECT_EQ(getMoodSet(3).percent, 33) << "the last handle does not drag";
    uncreateMoodSet(2);
    EXPECT_EQ(w->setControlCount(), 2);
    EXPECT_EQ(w->txtMoodSetLabel[2]->toPlainText(), "Set 3");
}

TEST_F(MoodWindows, LoadingAMissingFileSaysSo)
{
    frmMood* w = frmMood::get();
    const QString path = win(tmp("gone.vqm"));
    // A missing file is reported with its full path. A cancelled dialog, with an empty path, shows
    // nothing more, so three dialogs appear in all.
    expectOpenFile("", path);
    expectMsgBox("Couldn't load mood set file " + path + " the file doesn't appear to actually exist.", vbOK);
    w->loadMoodSetFile();
    expectOpenFile("", "");
    w->loadMoodSetFile();
    EXPECT_EQ(asked().size(), 3);
}

TEST_F(MoodWindows, TheGenreCombosShowTheirOwnEntriesInFull)
{
    loadGenres();
    frmMood* w = frmMood::get();
    w->show();
    for (QComboBox* c : w->cmbGenre) {
        QStyleOptionComboBox o;
        o.initFrom(c);
        o.editable = c->isEditable();
        // Both fixed entries must fit in the edit field as the style lays it out, measured with
        // each combo's own font.
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c);
        for (const char* entry : {"0-(Unassigned)", "1-(All)"})
            EXPECT_LE(c->fontMetrics().horizontalAdvance(entry), field.width())
                << entry << " in a field of " << field.width() << " px";
    }
}

// Each time the window comes back (after a message box, when a fill opens it again), its mood
// list is filled anew from the library and still shows the mood the current set filters by:
// the mood the user chose, or one that no song has (a set from a file).
TEST_F(MoodWindows, TheMoodListShowsTheSetsFilterEachTimeTheWindowComesBack)
{
    // The list holds "0-Any" and the two moods the songs have; the Jazz song has none.
    openLibrary({"Rock|Happy|", "Pop|Sad|", "Jazz||"});
    frmMood* w = frmMood::get();
    w->show();
    ASSERT_EQ(w->cmbEmo->currentText(), "0-Any");
    ASSERT_EQ(w->cmbEmo->count(), 3);

    // Chosen by the user from the list.
    const int sad = w->cmbEmo->findText("Sad");
    ASSERT_GE(sad, 0);
    // Setting the index and emitting activated() acts as a user's pick. The filter must then
    // survive two hide and show rounds without the list growing.
    w->cmbEmo->setCurrentIndex(sad);
    emit w->cmbEmo->activated(sad);
    ASSERT_EQ(getMoodSet(1).emo, "Sad");
    for (int again = 0; again < 2; ++again) {
        w->hide();
        w->show();
        EXPECT_EQ(w->cmbEmo->currentText(), "Sad");
        EXPECT_EQ(getMoodSet(1).emo, "Sad");
        EXPECT_EQ(w->cmbEmo->count(), 3);
    }

    // Set 1 filters by a mood no song has: it is listed, as the set has it.
    getMoodSet(1).emo = "calm";
    // A mood that no song has is still listed and selected when the window comes back, alongside
    // the library's own moods.
    w->hide();
    w->show();
    EXPECT_EQ(w->cmbEmo->currentText(), "calm");
    EXPECT_EQ(getMoodSet(1).emo, "calm");
    EXPECT_GE(w->cmbEmo->findText("Happy"), 0);

    // Any mood: "0-Any".
    getMoodSet(1).emo = "0-Any";
    w->hide();
    w->show();
    EXPECT_EQ(w->cmbEmo->currentText(), "0-Any");
}
