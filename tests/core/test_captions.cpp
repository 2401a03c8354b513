#include "coretest.h"
#include "support/captions.h"
#include "app/frmAbout.h"
#include "core/frmConfirm.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/frmSplash.h"
#include "library/frmAddToLibrary.h"
#include "library/frmAskHDDPath.h"
#include "library/frmLibrarySync.h"
#include "library/frmMergeLibraries.h"
#include "library/frmTrash.h"
#include "mainwindow/frmExport.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/frmListMenu.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "mainwindow/frmNameTune.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/frmSearchAssist.h"
#include "mixdisc/frmManageMixDisc.h"
#include "mixdisc/frmSyncMixDisc.h"
#include "moods/frmAskMoodRing.h"
#include "moods/frmGenreList.h"
#include "moods/frmMood.h"
#include "players/frmAddMP3Device.h"
#include "players/frmCustomNamingStructure.h"
#include "players/frmFindFile.h"
#include "players/frmManageMp3Devices.h"
#include "players/frmSyncMP3.h"
#include "playlist/frmAddAudioCD.h"
#include "playlist/frmFindCDTrack.h"
#include "playlist/frmImportOther.h"
#include "podcasts/frmManageRssFeeds.h"
#include "podcasts/frmRSSDownload.h"
#include "podcasts/frmRSSFeedDetails.h"
#include "mainwindow/frmSongDetails.h"
#include "platform/ui.h"
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>

// Captions measured with the fonts this machine gives the windows' fonts: each must read in
// full where its window puts it.
class Captions : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        ui::keepCaptionsReadable(); // as the program's start-up does
    }
    QList<CutCaption> shown(QWidget* w)
    {
        w->show();
        QApplication::processEvents();
        QList<CutCaption> cut = cutCaptions(w);
        for (CutCaption& c : cut)
            c.widget = w->metaObject()->className() + QString(": ") + c.widget;
        return cut;
    }
    static bool holds(const QList<CutCaption>& cut, const QString& text)
    {
        for (const CutCaption& c : cut)
            if (c.text.contains(text))
                return true;
        return false;
    }
};

TEST_F(Captions, TheCaptionsThatWereCutReadInFull)
{
    frmMood* mood = frmMood::get();
    const QList<CutCaption> moodCut = shown(mood);
    EXPECT_FALSE(holds(moodCut, "Load Preset:")) << describe(moodCut).toStdString();

    frmSettings* s = frmSettings::get();
    QList<CutCaption> settingsCut;
    for (int i = 0; i < s->lstSettings->count(); ++i) {
        s->lstSettings->setCurrentRow(i);
        settingsCut += shown(s);
    }
    EXPECT_FALSE(holds(settingsCut, "Include track # on ID3v1 tag")) << describe(settingsCut).toStdString();
    EXPECT_FALSE(holds(settingsCut, "added)")) << describe(settingsCut).toStdString();
    // The list of types and the device name beside it; the plugin caption over its script box;
    // the section list's longest items.
    for (const char* caption : {" Types of mp3 players:", " Plugin script : CD Ripper", "Music File Types",
                                "MP3 Player Types"})
        EXPECT_FALSE(holds(settingsCut, caption)) << caption << "\n" << describe(settingsCut).toStdString();
    s->hide();

    // The sub-menu buttons print their captions.
    frmMain* m = frmMain::get();
    listman::switchMode(0);
    const QList<CutCaption> mainCut = shown(m);
    EXPECT_EQ(m->pbSubMenu[3]->printedTexts(), QStringList({"Add Music to Library"}));
    EXPECT_FALSE(holds(mainCut, "Add Music to Library")) << describe(mainCut).toStdString();
}

TEST_F(Captions, NoWindowCutsACaption)
{
    QList<CutCaption> cut;
    frmSettings* s = frmSettings::get();
    for (int i = 0; i < s->lstSettings->count(); ++i) {
        s->lstSettings->setCurrentRow(i);
        cut += shown(s);
    }
    s->hide();
    QList<QWidget*> windows = {frmMain::get(), frmAbout::get(), frmConfirm::get(), frmLog::get(), frmSplash::get(),
                               frmAddToLibrary::get(), frmAskHDDPath::get(), frmLibrarySync::get(),
                               frmMergeLibraries::get(), frmTrash::get(), frmExport::get(), frmImages::get(),
                               frmListMenu::get(), frmPlayer::get(), frmSearchAssist::get(),
                               frmManageMixDisc::get(), frmSyncMixDisc::get(), frmAskMoodRing::get(),
                               frmGenreList::get(), frmMood::get(), frmAddMP3Device::get(),
                               frmCustomNamingStructure::get(), frmFindFile::get(), frmManageMp3Devices::get(),
                               frmSyncMP3::get(), frmAddAudioCD::get(), frmFindCDTrack::get(), frmImportOther::get(),
                               frmManageRssFeeds::get(), frmRSSDownload::get(), frmRSSFeedDetails::get(),
                               frmSongDetails::get()};
    for (QWidget* w : windows) {
        cut += shown(w);
        w->hide();
    }
    // The main window in every list mode: each prints its own sub-menu captions.
    for (int mode = 0; mode <= 4; ++mode) {
        listman::switchMode(mode);
        cut += shown(frmMain::get());
    }
    frmMain::get()->hide();
    // The export dialog's list of fields, open over the window as a drop-down is: its items.
    frmExport* e = frmExport::get();
    e->lblFieldMouseUp(0, 1);
    for (const CutCaption& c : shown(e))
        if (c.widget.contains("QListWidget"))
            cut << c;
    e->hide();
    // The genre tools fold out.
    frmGenreList* genres = frmGenreList::get();
    genres->toggleTools();
    cut += shown(genres);
    genres->hide();
    EXPECT_TRUE(cut.isEmpty()) << cut.size() << " cut:\n" << describe(cut).toStdString();
}
