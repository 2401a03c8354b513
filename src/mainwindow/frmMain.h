#pragma once
#include "platform/FlexGrid.h"
#include "platform/PictureBox.h"
#include "platform/sortedList.h"
#include "platform/Winsock.h"
#include <functional>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>
#include <QTimer>
#include <array>
#include <vector>

// The main window.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    static frmMain* get();
    static bool exists();
    static void unload();

    QLabel* lbStatus = nullptr;        // the status bar
    QMenu* mnuFile = nullptr;
    QMenu* mnuHelp = nullptr;
    QMenu* mnuDebug = nullptr;
    // The menu item of a control name ("mnuLibSaveLibrary"); nullptr when there is none.
    QAction* menuItem(const QString& name) const;
    QTimer* tmrEndProgram = nullptr;   // the shut-down stages, one per 50 ms tick
    QTimer* tmrPlayback = nullptr;     // continuous playback: play-button animation and next song
    QTimer* tmrPositionPlayer = nullptr; // places a glued player window after the main window moved
    QTimer* tmrScanMp3Device = nullptr;  // looks for the MP3 players again
    std::array<QTimer*, 2> tmrScroll{};  // repeat of the up and down arrows
    QTimer* tmrMouseScroll = nullptr;    // middle-button scrolling
    // One tick of each timer (the timers call them; tests call them directly).
    void tmrPlayback_Timer();
    // Continuous playback of a list starts and ends: the playback watch runs, or it stops and the
    // play button shows its resting picture.
    void startPlaybackWatch();
    void stopPlaybackWatch();
    void tmrPositionPlayer_Timer();
    // A glued player of that outer height fits neither above nor below the window's frame in the
    // work area: the window moves, and is made shorter only where it is taller than the work area
    // leaves beside the player, by what is missing on the side that needs the least (its own
    // side, below the window or above it, where both need the same).
    void stepAsideForPlayer(int playerHeight, bool below);
    // The same where the player lies beside the window (a screen too low for the two one above the
    // other): a player of that outer width fits neither right nor left of the frame in the work
    // area. The window moves sideways by what is missing on the side that needs the least (the
    // right where both need the same), and is made narrower only where it is wider than the work
    // area leaves beside the player.
    void stepAsideBesidePlayer(int playerWidth);
    // The least size of the window's frame: its least inside with the frame the desktop gave it.
    QSize leastFrameSize() const;
    // Where one of the window's controls lies on the screen.
    QRect onScreen(const QWidget* control) const;
    // The window is never narrower than 9645 twips nor lower than 8490 (its frame and menu bar
    // take 240 and 840 of them), except where the work area is smaller than that (a netbook's
    // screen with a panel): there its least size is what the work area leaves, so that its frame
    // fits. Looked at again when the frame or the work area changes.
    void fitLeastSizeToWorkArea();
    // Maximised with a glued player in sight (shown by a Play, glued by its menu): back to the
    // normal state beside the player, as when the window is maximised with the player shown.
    void leaveRoomForGluedPlayer();
    // Places the window's inside where the program puts it to leave the glued player room: a
    // size given so is the program's, not the user's.
    void placeForPlayer(const QRect& inside);
    // What is stored as the window's place and size: the place of its frame as a normal window,
    // and the size of its inside as the user (or the stored settings) last gave it: never a size
    // the program gave it for the player, nor the maximised one.
    QRect placeToStore() const;
    void tmrScroll_Timer(int index);
    void tmrMouseScroll_Timer();
    double playAnimFrame() const { return m_playAnimFrame; }
    QLabel* picHourglass = nullptr;    // the busy hourglass at the left of the status bar, hidden while idle

    // Shows the next of the hourglass's 8 frames.
    void paintHourglass();

    // ---- Update check
    // Starts the update check; with showResults a message box answers also when the program
    // is up to date or the version cannot be found.
    void checkUpdates(bool showResults);
    // True when a server version (major.minor.revision) is newer than the running program.
    bool isNewerVersion(const QString& version);
    // Applies the notification filter, offers the update and starts the updater.
    void notifyUpdate(const QString& newVer);
    Winsock* net = nullptr;
    // The host the check asks: the maker's web site without its scheme and path.
    static QString updateHost();
    // True when the maker's web site is an https address: the check then runs over TLS.
    static bool updateSecure();
    // The server's version behind "zqtver:" in a reply, each character one of its bytes ("" when
    // the marker is missing); its body is read by its byte-order mark or its charset.
    static QString versionFromReply(const QString& reply, bool* found = nullptr);
    // Tests: stands in for starting the updater (and the end of the program that follows);
    // returns whether it started.
    void setUpdaterStarter(std::function<bool(const QString& commandLine)> starter);
    // Ends a check that has no answer: 30 s from its start.
    QTimer* tmrUpdateTimeout = nullptr;
    // The most of a reply that is kept.
    static constexpr qsizetype kUpdateReplyCap = 64 * 1024;

    // Runs the next shut-down stage (the end timer's tick): 1 "Goodbye!" and the settings
    // save, 2 the mouse wheel unhooked, 3 the temporary work files deleted, 4 the end.
    void runEndStage();
    // Stops the music and deletes the temporary work files of the program folder, the rip
    // folder and the podcast downloads: the clean-up of every exit.
    void deleteWorkFiles();
    // The same with the work files given (found earlier by workFiles()).
    void deleteWorkFiles(const QStringList& files);
    // The temporary work files of the program folder and the rip folder that are there now.
    static QStringList workFiles();
    int endStage() const { return m_endStage; }
    // The exit was confirmed: from now on the user's input reaches no window but a question
    // that must be answered, the timers start nothing, and the end timer runs the stages.
    void beginExit();
    // Edits still open in windows (the song details, a podcast item's details, the settings'
    // script boxes) go where they belong before the exit question, so that the question covers
    // them and nothing is asked after it.
    static void storeOpenEdits();
    // Ends the program now, from within the handler that runs (an end the program cannot refuse:
    // a signal, the desktop session's end, a lost display; why names it for the log): nothing is
    // asked, every wait ends and the message loop returns. The open edits are stored, the
    // settings saved and every unsaved list kept for the next start (recoveryMan); after a
    // confirmed exit, its stages not yet run are run now instead. Then the work files go.
    void endAtOnce(const QString& why);
    // The program is ending: the exit was confirmed, or it ends at once for the updater.
    bool ending() const { return m_ending || m_exitConfirmed || m_endStage > 0; }
    // ---- List modes, grid and search box
    // Every control below is placed in twips on the client area.
    QWidget* client = nullptr;
    std::array<PictureBox*, 5> picMode{};     // the mode buttons
    std::array<PictureBox*, 4> pbSubMenu{};   // the current mode's sub-menu buttons
    QMenu* mnuLib = nullptr;
    QMenu* mnuMp3 = nullptr;
    QMenu* mnuMixDisc = nullptr;
    QMenu* mnuPlaylist = nullptr;
    QMenu* mnuRss = nullptr;
    QLabel* clblList = nullptr;               // frame and caption over the list
    std::vector<QCheckBox*> lchk;             // 0 "All/None", 1.. one per visible grid row
    FlexGrid* grid = nullptr;
    QSlider* sldTopItem = nullptr;            // list position of the song in grid row 1
    QLabel* imgUp = nullptr;
    QLabel* imgDown = nullptr;
    PictureBox* picInsertLine = nullptr;
    QLabel* Label1 = nullptr;                 // "Search:"
    PictureBox* pbFilterType = nullptr;
    QListWidget* lstFilterTypes = nullptr;
    QLabel* lbcFilterType = nullptr;          // the chosen search type, as its caption
    QLineEdit* txtFilter = nullptr;
    PictureBox* pbApplyFilter = nullptr;
    PictureBox* pbClearFilter = nullptr;
    PictureBox* picTrash = nullptr;
    PictureBox* picPlay = nullptr;
    QTextEdit* txtInfo = nullptr;             // the yellow information box
    QTextEdit* txtInfoShadow = nullptr;
    QLineEdit* ctxtLibraryFile = nullptr;
    QLabel* lbStatusBkg = nullptr;
    QLabel* lbStatusBkg2 = nullptr;
    QLabel* lbStatusProgerss = nullptr;
    QPushButton* cmdAbort = nullptr;
    // Set by the Abort button and by the mood ring when its sets run out; the fill loops read and clear it.
    bool abortRandomSelection = false;
    QLabel* lblSizer = nullptr;               // measures captions for printed button texts
    QLineEdit* txtPleaseWait = nullptr;       // "Downloading RSS Feeds..."
    SortedList lstSort;                       // text sorter shared by the list managers

    // Creates row checkbox i (i >= 2) when it does not exist yet, and returns it.
    QCheckBox* loadRowCheckbox(int i);
    // The window's outer size in twips, as the layout counts it (client area plus frame).
    int outerWidth() const;
    int outerHeight() const;
    // Lays the controls out for the current size.
    void layoutControls();
    // The Search button's release: applies the search box (button 1 is the left button).
    void pbApplyFilter_MouseUp(int button, int shift, int x, int y);
    bool draggingFiles = false;
    PictureBox* picDrag = nullptr;             // centred on the pointer while dragging; never shown
    PictureBox* picMouseScrollHome = nullptr;  // home mark of middle-button scrolling

    // ---- Grid mouse
    // Mouse events of the grid in twips relative to the grid; button 1 left, 2 right, 4 middle.
    void gridMouseDown(int button, int shift, int x, int y);
    void gridMouseMove(int button, int shift, int x, int y);
    void gridMouseUp(int button, int shift, int x, int y);
    void gridDblClick();
    void gridKeyDown(int keyCode);
    // Files or a text dropped on the grid from another program.
    void gridOLEDrop(const QStringList& files, const QString& text);
    void picMouseScrollHome_MouseUp(int button, int shift, int x, int y);
    void highlightGridRow();
    void scrollUpOne();
    void scrollDownOne();
    void arrowMouseDown(int index);
    void arrowMouseUp(int index);
    bool mouseScrolling() const { return m_mouseScrolling; }
    double dragSongNum() const { return m_dragSongNum; }
    // The list shown changed: a drag begun before carries no song of it.
    void forgetDraggedSong() { m_dragSongNum = 0; }

    // ---- Commands
    // A click on a menu item that carries a command (by its control name): binds it to a
    // recording dynamic button, or runs it.
    void menuClick(const QString& item);
    void mnuLibAddAudioCDTracks_Click();
    // Runs the command of dynamic button n.
    void doDynButton(int n);
    // The keyword, icon, tooltip and any-mode flag of a menu item; false when it carries none.
    struct Command {
        QString keyword;
        int icon = 0;
        QString tooltip;
        bool anyMode = false;
    };
    bool commandOf(const QString& item, Command& command) const;
    void moveSongsPrompt();
    // The Debug menu's "Log What?": 0 everything, 1 errors only, 2 nothing.
    void setLogLevel(int level);

    // ---- Dynamic buttons
    struct dynButton {
        QString tooltip;
        QString function;
        int icon = 0;
        bool recording = false;
        int mode = 0;
        bool anymode = false;
        QStringList unread; // its lines that could not be read, written back as they were
    };
    bool dynsLocked() const;
    void setDynsLocked(bool bLocked);
    int findRecordingDynButton() const;
    void createDynButton();
    void assignDynButton(const QString& function, int icon, const QString& tooltip, bool anyMode);
    void drawDynButton(int n);
    void redrawDyns();
    void moveDynButton(int from, int after);
    void deleteDynButton(int n);
    // "" when the buttons file was written; otherwise the file and why not.
    QString saveDyns();
    void loadDyns();
    int dynCount() const { return static_cast<int>(m_dyns.size()) - 1; }
    const dynButton& dyn(int n) const { return m_dyns[static_cast<size_t>(n)]; }
    // Button n (element 0 is the hidden template).
    std::vector<PictureBox*> picDynButton;
    std::array<QLabel*, 2> imgDynLock{};
    void dynMouseDown(int k, int button, int x);
    void dynMouseMove(int k, int button, int x);
    void dynMouseUp(int k, int button);
    // The dynButtons file text of the row, and the row read from such a text.
    QString dynsText() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit frmMain(QWidget* parent = nullptr);
    void buildMenus();
    void runCommand(const QString& item);
    void guessTool(int which);
    void addAudioCD(int mode);
    void importMixDiscFolder();
    void importOtherFolder();
    void dynDrop(int d);
    void placeDynButton(int n);
    PictureBox* newDynButton(int n, bool raised);
    void removeDynButtons();
    void updateConnected();
    void updateClosed();
    void updateFailed();
    void reportNoVersion();
    void takeUpdateReply(const QByteArray& data);
    bool startUpdater();
    void buildControls();
    void formLoad();
    bool modeKey(QKeyEvent* event);
    void rowCheckboxPressed(int index, Qt::KeyboardModifiers modifiers);
    void chooseFilterType(const QString& type);

    bool m_loaded = false;
    // placement: the user's size and the normal window's place, and a size the program gave it
    // for the player (none when invalid)
    void noteUserPlacement();
    QSize m_userSize;
    QPoint m_normalPlace;
    QSize m_sizeForPlayer;
    double m_playAnimFrame = 0;
    bool m_inPlaybackWatch = false;
    int m_failedInARow = 0; // songs of continuous playback that could not be played, one after another
    // grid mouse
    double m_mouseDownX = 0, m_mouseDownY = 0, m_dragSongNum = 0;
    bool m_mouseScrolling = false;
    double m_scrollHomeY = 0, m_scrollCurrentY = 0;
    int m_lastHighlightedRow = 0;
    // dynamic buttons
    std::vector<dynButton> m_dyns{dynButton()};
    // Lines of the buttons file outside every button, written back as they were; and whether the
    // file was there but could not be read (a save would wipe it).
    QStringList m_dynsUnread;
    bool m_dynsFileUnread = false;
    int m_dynDragIndex = 0;
    bool m_dynsLocked = true; // the bar starts locked until the settings say otherwise
    double m_dynPressX = 0;
    // update check
    QString m_updateReply;
    bool m_updateShowResults = false;
    bool m_updateBoxShown = false;
    bool m_updateRunning = false;
    std::function<bool(const QString&)> m_updaterStarter;
    int m_hourglassFrame = 0;
    int m_endStage = 0;
    bool m_inStage = false;
    int m_goodbyeWaits = 0; // ticks the last stage waited for the "Goodbye!" fade
    bool m_ending = false;
    bool m_exitConfirmed = false;
};
