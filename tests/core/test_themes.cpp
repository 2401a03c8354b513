#include "settingsTestHelp.h"
#include "coretest.h"
#include "app/frmAbout.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "app/themeMan.h"
#include "library/frmAddToLibrary.h"
#include "library/frmLibrarySync.h"
#include "library/frmMergeLibraries.h"
#include "library/frmTrash.h"
#include "mainwindow/frmExport.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmNameTune.h"
#include "mixdisc/frmManageMixDisc.h"
#include "moods/frmAskMoodRing.h"
#include "moods/frmGenreList.h"
#include "moods/frmMood.h"
#include "players/frmAddMP3Device.h"
#include "players/frmFindFile.h"
#include "players/frmManageMp3Devices.h"
#include "mainwindow/frmSongDetails.h"

namespace {
QColor backOf(const QWidget* w) { return w->palette().color(QPalette::Window); }
}

class Themes : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        themeMan::initThemes();
    }
    void TearDown() override
    {
        frmAddMP3Device::unload();
        frmAddToLibrary::unload();
        frmAskMoodRing::unload();
        frmLibrarySync::unload();
        frmManageMixDisc::unload();
        frmManageMp3Devices::unload();
        frmMergeLibraries::unload();
        frmSongDetails::unload();
        frmTrash::unload();
        frmGenreList::unload();
        frmExport::unload();
        frmNameTune::unload();
        CoreTest::TearDown();
    }
};

TEST_F(Themes, NamesChooseTheColour)
{
    const std::pair<const char*, int> cases[] = {
        {"lblSizer", 1}, {"LBLX", 1}, {"frmMain", 1}, {"frameCopy", 1}, {"Frame4", 1}, {"chkBurn", 1},
        {"ctxtLibraryFile", 1}, {"opnTheme", 1}, {"clblList", 2}, {"CLBLX", 2}, {"lchk", 2},
        {"lbcHelpPlugins", 0}, {"txtFilter", 0}, {"grid", 0}, {"Label1", 0}, {"picSplash", 0}, {"", 0}};
    for (const auto& [name, colour] : cases)
        EXPECT_EQ(themeMan::colourOfName(name), colour) << name;
    EXPECT_EQ(themeMan::themedForms().size(), 17);
    EXPECT_EQ(themeMan::themedForms().at(12), "frmSettings");
    EXPECT_EQ(themeMan::themeColors()[5][1], QColor(251, 224, 166));
}

TEST_F(Themes, ATheme3ColoursTheMainWindowAndLeavesGridAndTextBoxesAlone)
{
    frmMain* m = frmMain::get();
    const QColor gridBase = m->grid->palette().color(QPalette::Base);
    const QColor filterBase = m->txtFilter->palette().color(QPalette::Base);

    themeMan::applyTheme(3);

    EXPECT_EQ(backOf(m), QColor(208, 155, 222));
    EXPECT_EQ(backOf(m->clblList), QColor(229, 199, 248));
    EXPECT_EQ(backOf(m->lchk[0]), QColor(229, 199, 248));
    EXPECT_EQ(backOf(m->ctxtLibraryFile), QColor(208, 155, 222));
    EXPECT_EQ(m->grid->palette().color(QPalette::Base), gridBase);
    EXPECT_EQ(m->txtFilter->palette().color(QPalette::Base), filterBase);
}

TEST_F(Themes, EveryThemedWindowTakesTheThemeEvenControlsOfAnotherDesignColour)
{
    frmSettings* s = frmSettings::get();
    themeMan::applyTheme(3);
    const QColor purple(208, 155, 222);

    // The windows are loaded hidden by being coloured.
    const QWidget* windows[] = {frmMain::get(), frmAddMP3Device::get(), frmAddToLibrary::get(),
                                frmAskMoodRing::get(), frmExport::get(), frmFindFile::get(), frmLibrarySync::get(),
                                frmManageMixDisc::get(), frmManageMp3Devices::get(), frmMergeLibraries::get(),
                                frmMood::get(), frmNameTune::get(), s, frmSongDetails::get(), frmTrash::get(), frmAbout::get(),
                                frmGenreList::get()};
    for (const QWidget* w : windows) {
        EXPECT_EQ(backOf(w), purple) << w->metaObject()->className();
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
    }

    // Back to the design's theme: controls designed in another colour take it as well.
    themeMan::applyTheme(0);
    const QColor c1(203, 214, 186);
    for (const QWidget* w : windows)
        EXPECT_EQ(backOf(w), c1) << w->metaObject()->className();
    EXPECT_EQ(backOf(frmMain::get()->lblSizer), c1);
    EXPECT_EQ(backOf(s->frameLibHDDPath), c1); // designed light blue
    EXPECT_EQ(backOf(s->opnTheme[2]), c1);
    EXPECT_EQ(backOf(frmSongDetails::get()->frameCopy), c1);
    EXPECT_EQ(backOf(frmManageMixDisc::get()->opnDiscType[0]), c1);
    EXPECT_EQ(backOf(frmExport::get()->lblField[6]), c1);
    EXPECT_EQ(backOf(frmNameTune::get()->lblHighScore), c1);
    EXPECT_EQ(backOf(frmMain::get()->clblList), QColor(192, 255, 192));
    // Label buttons are no part of a theme.
    EXPECT_EQ(backOf(s->lbc[2]), QColor(0xFF, 0xC0, 0x80));
}

TEST_F(Themes, AThemeOptionPressAppliesTheThemeThenMarksTheDialog)
{
    frmSettings* s = frmSettings::get();
    mainModule::loadSettings();
    ASSERT_FALSE(s->changes());
    userClick(s->opnTheme[1]);
    EXPECT_EQ(backOf(frmMain::get()), QColor(171, 198, 235));
    EXPECT_EQ(backOf(s), QColor(171, 198, 235));
    EXPECT_TRUE(s->changes());
    EXPECT_EQ(s->lbc[0]->palette().color(QPalette::Window), QColor(0xFF, 0x80, 0x80));

    // A theme number out of range changes nothing.
    themeMan::applyTheme(6);
    themeMan::applyTheme(-1);
    EXPECT_EQ(backOf(s), QColor(171, 198, 235));
}
