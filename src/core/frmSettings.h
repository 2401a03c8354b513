#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QWidget>
#include "platform/listBoxes.h"
#include "platform/ui.h"
#include <array>

// The settings dialog. Loaded hidden at start-up; its controls hold the live settings, which every
// part of the program reads at the moment of use. Closing it only hides it.
class frmSettings : public QWidget {
    Q_OBJECT
public:
    // A label used as a button: looks pressed while the left button is held on it, and acts
    // (the signal) when the left button is released.
    class LabelButton : public QLabel {
    public:
        LabelButton(const QString& caption, QWidget* parent, QRgb normalColour = 0xFFC080);
        std::function<void()> onClick;
        void setBackColour(QRgb colour);
        QRgb normalColour() const { return m_normal; }

    protected:
        void mousePressEvent(QMouseEvent* e) override;
        void mouseReleaseEvent(QMouseEvent* e) override;

    private:
        QRgb m_normal;
    };

    static frmSettings* get();
    static bool exists();
    static void unload();

    // ---- Sections and the four buttons
    QListWidget* lstSettings = nullptr;
    std::array<QGroupBox*, 10> frame{};    // one per section, named by its caption
    std::array<LabelButton*, 4> lbc{};     // "Apply", "Okay", "Revert", "Cancel"

    // ---- General
    QCheckBox* chkScrollWheel = nullptr;
    QCheckBox* chkShowBat = nullptr;
    QCheckBox* chkNoDissolve = nullptr;    // "Don't fade status bar"
    QCheckBox* chkScanMp3Device = nullptr;
    QCheckBox* chkAutoLoadLibrary = nullptr;
    QCheckBox* chkTagDevices = nullptr;
    LabelButton* lbcHelpTagDevices = nullptr;
    QCheckBox* chkPlaybackItemTop = nullptr;
    QGroupBox* fraSongPlayer = nullptr;
    std::array<QRadioButton*, 2> opnSongPlayer{}; // 0 built in, 1 the computer's default player
    QGroupBox* fraDebugLog = nullptr;
    // "Debug Logging:" — 0 "Log Everything", 1 "Log Only Errors", 2 "Log Nothing".
    std::array<QRadioButton*, 3> opnDebugLog{};
    QSlider* sldFadeSpeed = nullptr;       // the fade step, 1 to 20 (not shown)
    QGroupBox* Frame5 = nullptr;           // "Color Theme" (not shown)
    std::array<QRadioButton*, 6> opnTheme{};

    // ---- Music File Types
    QLabel* lblTypes = nullptr;
    QListWidget* lstTypes = nullptr;       // sorted, extended selection
    LabelButton* lbcAddType = nullptr;
    LabelButton* lbcRemoveTypes = nullptr;

    // ---- Genres
    LabelButton* lbcLaunchGenreManager = nullptr;

    // ---- Guessing
    QCheckBox* chkGuessAuto = nullptr;
    std::array<QRadioButton*, 2> opnGuessMode{}; // 0 folder structure, 1 file name structure
    // Each example holds a path on its top line and, beneath it, the words "Artist", "Album" and
    // "Song Title", each centred under the part of the path it names.
    std::array<QLabel*, 2> lblGuessExample{};
    std::array<std::array<QLabel*, 3>, 2> lblGuessLegend{};

    // ---- Confirmations
    QCheckBox* chkCheckUpdate = nullptr;
    QLabel* lblUpdateNotify = nullptr;
    std::array<QRadioButton*, 3> opnUpdateNotify{};
    QCheckBox* chkSplash = nullptr;
    QCheckBox* chkVistaWarning = nullptr;
    QCheckBox* chkConfirmMove = nullptr;
    QCheckBox* chkConfirmDelete = nullptr;
    QCheckBox* chkInfoBox = nullptr;
    QCheckBox* chkConfirmVQLVersion = nullptr;

    // ---- File Copying
    QCheckBox* chkTrackNumFilename = nullptr;
    QCheckBox* chkTrackNumID3 = nullptr;
    QCheckBox* chkWriteID3v1 = nullptr;
    QCheckBox* chkDisableID3v2 = nullptr;
    QCheckBox* chkLibHDDCopy = nullptr;
    QCheckBox* chkAskLibHDDCopyPath = nullptr;
    QLineEdit* txtLibHDDCopyPath = nullptr;
    LabelButton* lbcLibHDDPathSelect = nullptr;
    // The folder picker of the import folder (hidden).
    QGroupBox* frameLibHDDPath = nullptr;
    QLabel* lblHeader = nullptr;
    LabelButton* lbcFrameClose = nullptr;
    ui::DriveListBox* Drive1 = nullptr;
    ui::DirListBox* Dir1 = nullptr;
    LabelButton* lbcExpand = nullptr;
    QGroupBox* Frame4 = nullptr;
    ui::FileListBox* File1 = nullptr;

    // ---- Randomizing
    QGroupBox* fraMoodRing = nullptr;
    std::array<QRadioButton*, 3> opnUseMoodRing{}; // "ask", "always", "never"
    LabelButton* lbcHelpMoodRing = nullptr;
    QCheckBox* chkLinks = nullptr;
    LabelButton* lbcHelpNeighborLinks = nullptr;
    QGroupBox* fraIgnore = nullptr;
    QCheckBox* chkIgnoreOffline = nullptr;
    QCheckBox* chkIgnoreSmall = nullptr;
    QLineEdit* txtIgnoreSmall = nullptr;
    QCheckBox* chkIgnoreSmallMinutes = nullptr;
    QLineEdit* txtIgnoreSmallMinutes = nullptr;
    QCheckBox* chkIgnoreBig = nullptr;
    QLineEdit* txtIgnoreBig = nullptr;
    QCheckBox* chkIgnoreBigMinutes = nullptr;
    QLineEdit* txtIgnoreBigMinutes = nullptr;
    QCheckBox* chkIgnoreRemixes = nullptr;
    QLineEdit* txtRecentProb = nullptr;    // "50%"
    QLineEdit* txtRecentProbDec = nullptr; // "10%"
    LabelButton* lbcHelpTimeline = nullptr;
    QFrame* imgTimeline = nullptr;
    std::array<QLabel*, 4> lblRecentPcent{};
    QCheckBox* chkTimelineRemixes = nullptr;
    QCheckBox* chkRecentRandomOnly = nullptr;
    LabelButton* lbcDeleteRecentsFile = nullptr;

    // ---- Plugins
    QComboBox* cmbPluginType = nullptr;
    QLabel* lblPluginDisplay = nullptr;
    std::array<QPlainTextEdit*, 6> txtPluginScript{};
    QPlainTextEdit* txtPluginHelp = nullptr;
    LabelButton* lbcHelpPlugins = nullptr;
    QLabel* lblPluginRuntime = nullptr;
    QListWidget* lstPluginRunTime = nullptr;
    LabelButton* lbcPluginNew = nullptr;
    LabelButton* lbcPluginRemove = nullptr;
    QTimer* tmrCheckPluginScriptChanges = nullptr;

    // ---- MP3 Player Types
    QListWidget* lstMP3DeviceTypes = nullptr;
    std::array<QLineEdit*, 4> txtDeviceStat{}; // name, root folder, max file name size, custom pattern
    std::array<QCheckBox*, 2> chkMP3DeviceSubfolders{};
    QGroupBox* fraFileNaming = nullptr;
    std::array<QRadioButton*, 5> opnMP3DeviceFileNaming{};
    QGroupBox* fraID3Tags = nullptr;
    std::array<QCheckBox*, 3> chkMP3DeviceID3{};
    std::array<LabelButton*, 2> lbcMP3Device{}; // "Add/Update", "Remove"
    LabelButton* lbcManageMp3Devices = nullptr;

    // ---- RSS
    QCheckBox* chkRssLoadPreviousFeedsFileOnStartup = nullptr;
    QLineEdit* txtRssDownloadPath = nullptr;
    QLineEdit* txtRssTempPath = nullptr;
    std::array<LabelButton*, 2> lbcRss{};

    // ---- Public members
    // The stored plugin scripts, types 0 to 5 (ripper, encoder, audio burner, data burner,
    // single and album normaliser). A type out of range is logged; the get then gives "".
    QString pluginScript(int pluginType) const;
    void setPluginScript(int pluginType, const QString& script);
    // The unsaved-changes mark; Apply and Okay show it in their colour.
    void setChanges(bool changes);
    bool changes() const { return m_changes; }
    // Fills the known file types from the store (writing the first-run list when it is empty).
    void loadAudioFileTypes();
    // Adds a type to the list behind lstTypes and stores it at once under the next key.
    void addAudioFileType(const QString& thisType);
    // Selects and shows a section by its name (any case) and shows the window; an unknown name
    // does nothing.
    void jumpToSection(const QString& section);

    // The index of the log level option that is on (2, log nothing, when none is).
    int debugLogLevel() const;
    // The check mark of the main window's Debug menu item of a log level.
    void checkDebugMenuItem(int level, bool checked);
    // What the window does each time it becomes the active window (and when it is shown).
    void onActivate();
    // One tick of the plugin script change watch: marks the dialog changed when a script box
    // differs from its stored script (line breaks do not count).
    void checkPluginScriptChanges();
    // The script boxes' edits become the stored scripts (saved with the other settings); the
    // dialog is marked changed when there were any.
    void takeOverScriptEdits();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit frmSettings(QWidget* parent = nullptr);
    void buildGeneral(QGroupBox* f);
    void buildFileTypes(QGroupBox* f);
    void buildGenres(QGroupBox* f);
    void buildGuessing(QGroupBox* f);
    void layoutGuessExample(int i);
    void buildConfirmations(QGroupBox* f);
    void buildFileCopying(QGroupBox* f);
    void buildRandomizing(QGroupBox* f);
    void buildPlugins(QGroupBox* f);
    void buildDeviceTypes(QGroupBox* f);
    void buildRss(QGroupBox* f);

    // How a control marks the dialog changed.
    enum class Mark { KeyOrMouse, AnyKeyOrMouse, KeyOnly, Vista, DebugLog, Theme, EnterOnly, DeviceType, DeviceTypeAnyKey };
    struct Watch {
        Mark mark;
        int index = 0;
    };
    void watch(QWidget* control, Mark mark, int index = 0);

    void showSection();
    void syncDebugMenu(int index);
    void setPluginDisplay(int pluginType);
    void fillScriptBox(int pluginType);
    bool scriptBoxEdited(int pluginType) const;
    void lbcClick(int index);
    void addTypeClick();
    void removeTypesClick();
    void songPlayerClick(int index);
    void setDeviceTypeChanges(bool changes);
    void updateRecentPercents();
    void enableLimitBox(QCheckBox* chk, QLineEdit* txt);
    void deleteRecentsFileClick();
    void showFolderPicker();
    void libHDDPathSelectClick();
    void drive1Change();
    void dir1Change();
    bool headerMouse(QEvent* event);
    void insertSortedType(const QString& type);

    QHash<QObject*, Watch> m_watched;
    bool m_changes = false;
    bool m_deviceTypeChanges = false;
    std::array<QString, 6> m_pluginScript;
    std::array<bool, 6> m_scriptBoxFilled{}; // a box holds nothing of its own until first filled
    ui::Activation m_activation;
    QStringList m_audioFileTypes; // the list behind lstTypes, in key order
    int m_audioFileTypeCount = 0; // the number of the last type key written or read
    float m_dragX = 0;            // where a drag of the folder picker began, in the header
    float m_dragY = 0;
};
