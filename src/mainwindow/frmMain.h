#pragma once
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>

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

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmMain(QWidget* parent = nullptr);
    int m_hourglassFrame = 0;
    int m_endStage = 0;
    bool m_inStage = false;
    bool m_ending = false;
};
