#pragma once
#include "platform/FlexGrid.h"
#include "platform/PictureBox.h"
#include "platform/sortedList.h"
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
    QAction* mnuExit = nullptr;        // "E&xit"
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpAbout = nullptr;   // "&About"
    QTimer* tmrEndProgram = nullptr;   // the shut-down stages, one per 50 ms tick
    QLabel* picHourglass = nullptr;    // the busy hourglass at the left of the status bar, hidden while idle

    // Shows the next of the hourglass's 8 frames.
    void paintHourglass();

    // Starts the update check; with showResults a message box answers also when the program
    // is up to date or the version cannot be found.
    void checkUpdates(bool showResults);

    // Runs the next shut-down stage (the end timer's tick): 1 "Goodbye!" and the settings
    // save, 2 the mouse wheel unhooked, 3 the temporary work files deleted, 4 the end.
    void runEndStage();
    int endStage() const { return m_endStage; }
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

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit frmMain(QWidget* parent = nullptr);
    void buildControls();
    void formLoad();
    bool modeKey(QKeyEvent* event);
    void rowCheckboxPressed(int index, Qt::KeyboardModifiers modifiers);
    void chooseFilterType(const QString& type);

    bool m_loaded = false;
    int m_hourglassFrame = 0;
    int m_endStage = 0;
    bool m_inStage = false;
    bool m_ending = false;
};
