/*
 * Fills in the appLinks interface so the lower layers can reach the windows and managers above
 * them. programLinks overrides each link, grouped by subsystem. Most overrides pass the call
 * straight to a window's static accessor or a manager namespace, and a few add a check or combine
 * calls. installLinks makes one static programLinks and passes its address to appLinks::install,
 * so the object outlives every call made through it.
 */
#include "app/installLinks.h"
#include "platform/ui.h"
#include "app/frmAbout.h"
#include "app/mainModule.h"
#include "app/themeMan.h"
#include "core/appLinks.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/frmSongDetails.h"
#include "mainwindow/listman.h"
#include "mixdisc/mixDiscMan.h"
#include "moods/frmAskMoodRing.h"
#include "moods/genreManager.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/textfile.h"
#include "platform/PictureBox.h"
#include "players/clsMP3DeviceType.h"
#include "players/frmCustomNamingStructure.h"
#include "players/frmFindFile.h"
#include "players/mp3man.h"
#include "playlist/frmFindCDTrack.h"
#include "playlist/playlistMan.h"
#include "podcasts/rssMan.h"
#include "song/song.h"
#include <QCheckBox>

namespace {

class programLinks : public appLinks {
public:
    // ---- The main window
    bool mainWindowExists() override { return frmMain::exists(); }
    QMainWindow* mainWindow() override { return frmMain::get(); }
    QRect mainWindowPlaceToStore() override { return frmMain::get()->placeToStore(); }
    QLabel* statusLabel() override { return frmMain::get()->lbStatus; }
    QLabel* sizerLabel() override { return frmMain::get()->lblSizer; }
    FlexGrid* grid() override { return frmMain::get()->grid; }
    SortedList& sortedList() override { return frmMain::get()->lstSort; }
    QSlider* topItemSlider() override { return frmMain::get()->sldTopItem; }
    QLineEdit* filterBox() override { return frmMain::get()->txtFilter; }
    QCheckBox* rowCheckBox(int index) override
    {
        // The index is checked against lchk before use. With three boxes, for example, index 3 or
        // -1 returns nullptr instead of reading outside the vector.
        const std::vector<QCheckBox*>& boxes = frmMain::get()->lchk;
        return index >= 0 && static_cast<size_t>(index) < boxes.size() ? boxes[static_cast<size_t>(index)] : nullptr;
    }
    QLabel* hourglass() override { return frmMain::get()->picHourglass; }
    void paintHourglass() override { frmMain::get()->paintHourglass(); }
    // Nothing happens when the pbSubMenu entry is null. Otherwise the button gets imgButton[1]
    // when changed and imgButton[0] when not, and the caption is printed centred after the picture
    // is set.
    void showChangedMark(int button, bool changed, const QString& caption) override
    {
        if (PictureBox* b = frmMain::get()->pbSubMenu[static_cast<size_t>(button)]) {
            b->setPicture(frmImages::get()->imgButton[changed ? 1 : 0]);
            toolBox::printCentered(b, caption);
        }
    }
    void startPlaybackWatch() override { frmMain::get()->startPlaybackWatch(); }
    void stopPlaybackWatch() override { frmMain::get()->stopPlaybackWatch(); }
    // Returns a reference to the main window's flag, so callers can both set it and poll it
    // through the link.
    bool& abortRandomSelection() override { return frmMain::get()->abortRandomSelection; }
    QPushButton* abortButton() override { return frmMain::get()->cmdAbort; }
    bool dynsLocked() override { return frmMain::get()->dynsLocked(); }
    void setDynsLocked(bool locked) override { frmMain::get()->setDynsLocked(locked); }
    void loadDyns() override { frmMain::get()->loadDyns(); }
    QString saveDyns() override { return frmMain::get()->saveDyns(); }

    // ---- The list manager
    int listMode() override { return listman::getMode(); }
    void resetGrid(bool keepWidths) override { listman::resetGrid(keepWidths); }
    int visibleRowCount() override { return listman::getVisibleRowCount(); }
    void stopPlayback() override { listman::stopPlayback(); }
    void refreshList() override { listman::refreshList(); }
    QString playingSongID() override { return listman::getPlayingSongID(); }
    void updateSongDetails() override { listman::updateSongDetails(); }
    void hookMouseWheel() override { listman::hookMouseWheel(); }
    void unhookMouseWheel() override { listman::unhookMouseWheel(); }
    // Mode 0 adds to the library, 1 to the MP3 player list, 2 to the mix disc and 3 to the
    // playlist. Only an unknown mode returns false; modes 0 to 3 return true even when the library
    // refused the song.
    bool addToList(song& s, int mode) override
    {
        switch (mode) {
        case 0:
            // A song the library refused leaves the library's own entry, and its file, alone.
            if (libraryMan::addSongObject(s, QString()) && frmSettings::get()->chkLibHDDCopy->isChecked())
                libraryMan::copySongToHDD(s, true);
            return true;
        case 1: mp3man::addSong(s, QString(), false); return true;
        case 2: mixDiscMan::addSong(s, QString(), false); return true;
        case 3: playlistMan::addSong(s, QString(), false); return true;
        default: return false;
        }
    }

    // ---- The player window
    bool playURL(const QString& url, bool showWindow, std::function<void()> onStarted) override
    {
        // onStarted is moved into the player's call instead of being copied again.
        return frmPlayer::playURL(url, showWindow, std::move(onStarted));
    }
    void playChecked(const QString& playlist, const QString& startedStatus) override
    {
        frmPlayer::playChecked(playlist, startedStatus);
    }
    void unloadPlayer() override { frmPlayer::unload(); }

    // ---- The song details window
    bool songDetailsExist() override { return frmSongDetails::exists(); }
    bool songDetailsVisible() override { return frmSongDetails::visibleNow(); }
    void unloadSongDetails() override { frmSongDetails::unload(); }
    // Unlike songDetailsListReordered, this calls frmSongDetails::get() without checking exists
    // first.
    int shownSongNum() override { return frmSongDetails::get()->shownSongNum(); }
    void showSongDetails(song& s) override { frmSongDetails::showSong(s); }
    void setRatingMeter(const song& s) override { frmSongDetails::setRatingMeter(s); }
    bool storeSongDetails(song& s) override { return frmSongDetails::storeInto(s); }
    void drawRemixGrid(const song& s) override { frmSongDetails::drawRemixGrid(s); }
    void songDetailsListReordered(int mode) override
    {
        // exists is checked first, so get is called only for a details window that is already
        // there. listReordered runs only when that window was opened from the list whose mode
        // changed order.
        if (frmSongDetails::exists() && frmSongDetails::get()->fromListMode() == mode)
            frmSongDetails::get()->listReordered();
    }

    // ---- The Library
    int librarySongCount() override { return libraryMan::getSongCount(); }
    bool librarySongIDExists(const QString& id) override { return libraryMan::songIDExists(id); }
    std::shared_ptr<song> librarySong(const QString& id) override { return libraryMan::getSongReference(id); }
    QString findLibrarySongIDBySizeAndName(double fileSize, const QString& longName, double tolerance) override
    {
        return libraryMan::findSongIDBySizeAndName(fileSize, longName, tolerance);
    }
    void songIDChanged(const song* s, const QString& oldID) override { libraryMan::songIDChanged(s, oldID); }
    void setLibraryDirty(bool flag) override { libraryMan::setDirty(flag); }
    int guessMode() override { return libraryMan::getGuessMode(); }
    void setGuessMode(int mode) override { libraryMan::setGuessMode(mode); }
    QString hddCopyPath(bool cached) override { return libraryMan::getHDDCopyPath(cached); }
    bool libraryHasOnlineSongFile() override { return libraryMan::hasOnlineSongFile(); }
    void buildRandomLists() override { libraryMan::buildRandomLists(); }
    std::shared_ptr<song> randomLibrarySong(bool useMoodRing) override { return libraryMan::getRandomSong(useMoodRing); }
    void saveRecents() override { libraryMan::saveRecents(); }
    void clearRecents() override { libraryMan::clearRecents(); }
    void showVistaWarning() override { libraryMan::showVistaWarning(); }
    // strIDnum, strTitle and strArtist are passed by non-const reference, so whatever the library
    // writes into them reaches the caller.
    QString expandScriptVariables(const QString& strScript, QString& strIDnum, int intTrackNum, QString& strTitle,
                                  const QString& strCDIndex, QString& strArtist, const QString& strLabel,
                                  song* aSong) override
    {
        return libraryMan::expandScriptVariables(strScript, strIDnum, intTrackNum, strTitle, strCDIndex, strArtist,
                                                 strLabel, aSong);
    }
    void trashSong(const std::shared_ptr<song>& s) override { trashMan::addSong(s); }

    // ---- MP3 players and the mix disc
    deviceNaming deviceType(int deviceNum) override
    {
        // A reference is taken, so no device type object is copied here.
        const clsMP3DeviceType& t = mp3man::getDeviceTypeObject(deviceNum);
        // Brace initialisation fills deviceNaming's members in declaration order. These six values
        // must therefore stay in the order of its fields: name, naming method, custom naming, and
        // the three tag flags.
        return {t.name(), t.fileNamingMethod(), t.customNaming(), t.addTrackNumToID3Tag(), t.writeID3v1Tag(),
                t.disableID3v2Tag()};
    }
    QString deviceTypeName(int deviceNum) override { return mp3man::getDeviceType(deviceNum); }
    void assignSongToDevice(double songNum) override { mp3man::assignSongToDevice(songNum); }
    void loadDeviceTypes() override { mp3man::loadDeviceTypes(); }
    bool saveDeviceTypes() override { return mp3man::saveDeviceTypes(); }
    void saveDeviceTypeFromSettings() override { mp3man::saveDeviceTypeFromSettings(); }
    void removeSelectedDeviceTypes() override { mp3man::removeSelectedDeviceTypes(); }
    void showDeviceManager() override { mp3man::showDeviceManager(); }
    void showCustomNaming() override
    {
        // onActivate runs before the modal show, so the form is ready when it appears.
        frmCustomNamingStructure::get()->onActivate();
        dialogs::showModal(frmCustomNamingStructure::get());
    }
    void resetFindFileOp() override { frmFindFile::get()->resetUserOp(); }
    void fitSongOnDisc(int songNum) override { mixDiscMan::fitSongOnDisc(songNum); }
    bool isAudioDisc() override { return mixDiscMan::isAudioDisc(); }
    double applySizeModifier(double bytes, const QString& fileType) override
    {
        return mixDiscMan::applySizeModifier(bytes, fileType);
    }
    bool burnAfterSync() override { return mixDiscMan::burnAfterSync(); }
    void setBurnAfterSync(bool value, bool checkBurner) override { mixDiscMan::setBurnAfterSync(value, checkBurner); }

    // ---- The CD track finder
    void showCDTrackFinder(const QString& label, int trackNum, const QString& cdID,
                           const QString& driveLetter) override
    {
        frmFindCDTrack* finder = frmFindCDTrack::get();
        // The finder is set up with the track to look for before it is shown. Callers read the
        // outcome later through cdTrackFinderResult and cdTrackFinderFile.
        finder->init(label, trackNum, cdID, driveLetter);
        ui::showRestored(finder);
    }
    int cdTrackFinderResult() override { return frmFindCDTrack::get()->resultCode(); }
    QString cdTrackFinderFile() override { return frmFindCDTrack::get()->trackFile(); }
    void hideCDTrackFinder() override { frmFindCDTrack::get()->hide(); }

    // ---- Moods and genres
    void askMoodRing(unsigned char mode) override { frmAskMoodRing::ask(mode); }
    void startFill(double target) override { genreManager::startFill(target); }
    void hideFillProgress() override { genreManager::hideFillProgress(); }
    void loadGenres() override { genreManager::loadGenres(); }
    void showGenreList() override { genreManager::showGenreList(); }

    // ---- Feeds
    QString saveSeenList() override { return rssMan::saveSeenList(); }
    QString feedsListFile() override { return rssMan::rememberedFeedsList(); }

    // ---- The program
    void applyTheme(int theme) override { themeMan::applyTheme(theme); }
    // frmAbout deletes itself on close and its destructor clears its instance, so after a close
    // each call builds and shows a new dialog.
    void showAbout() override { dialogs::showModal(frmAbout::get()); }
    void confirmExit() override { mainModule::confirmExit(); }
    // Without a main window this is false, and get is not called.
    bool programEnding() override { return frmMain::exists() && frmMain::get()->ending(); }
};

}

void installLinks()
{
    // The function-local static is built on the first call only. Later calls install the same
    // object again, and it lives until the program ends.
    static programLinks links;
    appLinks::install(&links);
}
