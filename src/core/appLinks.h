#pragma once
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class FlexGrid;
class SortedList;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QSlider;
class song;

// What the base (core), the song and the list core reach in the windows and subsystems above
// them: the main window's controls, the list manager, the player and details windows, and the
// Library, player, mix disc, mood and feed managers. The program fills it in at start-up
// (app/installLinks); tests install the same links before their first test. Each entry does
// exactly what the named procedure above does.
class appLinks {
public:
    virtual ~appLinks() = default;
    // The installed links; installing replaces them (nullptr: none).
    static appLinks& get();
    static void install(appLinks* links);

    // ---- The main window (frmMain)
    virtual bool mainWindowExists() = 0;
    virtual QMainWindow* mainWindow() = 0;
    // The main window's place (its frame's) and size (its inside's) to be stored: the user's,
    // never a size the program gave it to leave the player room, nor the maximised one.
    virtual QRect mainWindowPlaceToStore() = 0;
    virtual QLabel* statusLabel() = 0; // lbStatus
    virtual QLabel* sizerLabel() = 0;  // lblSizer
    virtual FlexGrid* grid() = 0;
    virtual SortedList& sortedList() = 0;   // lstSort
    virtual QSlider* topItemSlider() = 0;   // sldTopItem
    virtual QLineEdit* filterBox() = 0;     // txtFilter
    virtual QCheckBox* rowCheckBox(int index) = 0; // lchk(index); nullptr outside the row boxes
    virtual QLabel* hourglass() = 0;        // picHourglass
    virtual void paintHourglass() = 0;
    // The changed mark on sub-menu button 0 to 3: its picture (changed or not) and its caption.
    virtual void showChangedMark(int button, bool changed, const QString& caption) = 0;
    virtual void startPlaybackWatch() = 0;
    virtual void stopPlaybackWatch() = 0;
    virtual bool& abortRandomSelection() = 0;
    virtual QPushButton* abortButton() = 0; // cmdAbort
    virtual bool dynsLocked() = 0;
    virtual void setDynsLocked(bool locked) = 0;
    virtual void loadDyns() = 0;
    // The saves of the settings' own files: "" when written; otherwise the file and why not.
    virtual QString saveDyns() = 0;

    // ---- The list manager (listman)
    virtual int listMode() = 0; // getMode
    virtual void resetGrid(bool keepWidths) = 0;
    virtual int visibleRowCount() = 0;
    virtual void stopPlayback() = 0;
    virtual void refreshList() = 0;
    virtual QString playingSongID() = 0;
    virtual void updateSongDetails() = 0;
    virtual void hookMouseWheel() = 0;
    virtual void unhookMouseWheel() = 0;
    // Hands a song to the add operation of list 0 (Library, with the import folder copy when the
    // settings ask for it), 1 (MP3 Player), 2 (Mix Disc) or 3 (Playlist); false for another number.
    virtual bool addToList(song& s, int mode) = 0;

    // ---- The player window (frmPlayer)
    virtual bool playURL(const QString& url, bool showWindow, std::function<void()> onStarted) = 0;
    virtual void playChecked(const QString& playlist, const QString& startedStatus) = 0;
    virtual void unloadPlayer() = 0;

    // ---- The song details window (frmSongDetails)
    virtual bool songDetailsExist() = 0;
    virtual bool songDetailsVisible() = 0; // visibleNow
    virtual void unloadSongDetails() = 0;
    virtual int shownSongNum() = 0;
    virtual void showSongDetails(song& s) = 0;
    virtual void setRatingMeter(const song& s) = 0;
    virtual bool storeSongDetails(song& s) = 0;
    virtual void drawRemixGrid(const song& s) = 0;
    // The songs of list `mode` (0 to 3) have new numbers: the window follows the song it shows.
    virtual void songDetailsListReordered(int mode) = 0;

    // ---- The Library (libraryMan, trashMan)
    virtual int librarySongCount() = 0;
    virtual bool librarySongIDExists(const QString& id) = 0;
    virtual std::shared_ptr<song> librarySong(const QString& id) = 0; // getSongReference
    virtual QString findLibrarySongIDBySizeAndName(double fileSize, const QString& longName, double tolerance) = 0;
    // A song's ID number changed from oldID (the library keeps its ID index up to date).
    virtual void songIDChanged(const song* s, const QString& oldID) = 0;
    virtual void setLibraryDirty(bool flag) = 0;
    virtual int guessMode() = 0;
    virtual void setGuessMode(int mode) = 0;
    virtual QString hddCopyPath(bool cached) = 0;
    virtual bool libraryHasOnlineSongFile() = 0;
    virtual void buildRandomLists() = 0;
    virtual std::shared_ptr<song> randomLibrarySong(bool useMoodRing) = 0;
    virtual void saveRecents() = 0;
    virtual void clearRecents() = 0;
    virtual void showVistaWarning() = 0;
    virtual QString expandScriptVariables(const QString& strScript, QString& strIDnum, int intTrackNum,
                                          QString& strTitle, const QString& strCDIndex, QString& strArtist,
                                          const QString& strLabel, song* aSong) = 0;
    virtual void trashSong(const std::shared_ptr<song>& s) = 0;

    // ---- MP3 players and the mix disc (mp3man, mixDiscMan)
    // What a device type says of the names and tags of its copies (an empty name: none).
    struct deviceNaming {
        QString name;
        int fileNamingMethod = 0;
        QString customNaming;
        bool addTrackNumToID3Tag = false;
        bool writeID3v1Tag = false;
        bool disableID3v2Tag = false;
    };
    virtual deviceNaming deviceType(int deviceNum) = 0; // getDeviceTypeObject
    virtual QString deviceTypeName(int deviceNum) = 0;  // getDeviceType
    virtual void assignSongToDevice(double songNum) = 0;
    virtual void loadDeviceTypes() = 0;
    virtual bool saveDeviceTypes() = 0;
    virtual void saveDeviceTypeFromSettings() = 0;
    virtual void removeSelectedDeviceTypes() = 0;
    virtual void showDeviceManager() = 0;
    virtual void showCustomNaming() = 0; // frmCustomNamingStructure, modal
    virtual void resetFindFileOp() = 0;  // frmFindFile.resetUserOp
    virtual void fitSongOnDisc(int songNum) = 0;
    virtual bool isAudioDisc() = 0;
    virtual double applySizeModifier(double bytes, const QString& fileType) = 0;
    virtual bool burnAfterSync() = 0;
    virtual void setBurnAfterSync(bool value, bool checkBurner) = 0;

    // ---- The CD track finder (frmFindCDTrack): init and show, then resultCode until not 0
    virtual void showCDTrackFinder(const QString& label, int trackNum, const QString& cdID,
                                   const QString& driveLetter) = 0;
    virtual int cdTrackFinderResult() = 0;
    virtual QString cdTrackFinderFile() = 0;
    virtual void hideCDTrackFinder() = 0;

    // ---- Moods and genres (genreManager, frmAskMoodRing)
    virtual void askMoodRing(unsigned char mode) = 0;
    virtual void startFill(double target) = 0;
    virtual void hideFillProgress() = 0;
    virtual void loadGenres() = 0;
    virtual void showGenreList() = 0;

    // ---- Feeds (rssMan)
    virtual QString saveSeenList() = 0;
    // The feeds list file the settings keep (the one they keep already while no feeds list was had).
    virtual QString feedsListFile() = 0;

    // ---- The program (app): themes, About, the exit question
    virtual void applyTheme(int theme) = 0;
    virtual void showAbout() = 0;
    virtual void confirmExit() = 0;
    // The exit was confirmed: the program is ending, and nothing new starts.
    virtual bool programEnding() = 0;
};
