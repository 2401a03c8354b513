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
    QTimer* tmrEndProgram = nullptr;   // the shut-down stages, one per 50 ms tick
    QLabel* picHourglass = nullptr;    // the busy hourglass at the left of the status bar, hidden while idle

    // Shows the next of the hourglass's 8 frames.
    void paintHourglass();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit frmMain(QWidget* parent = nullptr);
    int m_hourglassFrame = 0;
};
