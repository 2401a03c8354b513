#pragma once
#include "library/libraryToolWindow.h"
#include "platform/ui.h"
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>
#include <array>

// "Sync Library with another": copies the details of another library file's songs into the
// same files of the open library; the sync writes its log here.
class frmLibrarySync : public libraryToolWindow {
    Q_OBJECT
public:
    static frmLibrarySync* get();
    static bool exists();
    static void unload();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtLibFrom = nullptr;
    std::array<QLabel*, 2> lbc{}; // 0 "Browse", 1 "Begin"
    QLabel* Label4 = nullptr;
    QPlainTextEdit* txtLog = nullptr;
    QProgressBar* pBar = nullptr;

    // Appends a line to the log (emptied first when it holds more than 32000 characters). The
    // box shows the lines that came at most every kLogShownMs: a sync logs several lines a
    // song, and laying out the box for each would cost far more than the sync itself.
    void addLog(const QString& message);
    // Shows the lines the box does not show yet.
    void showLog();
    static constexpr int kLogShownMs = 10;
    // Asks for the other library file.
    void browseLibraryFile();

    // Closing the window unloads it: the next opening starts with an empty log and path.
    void done(int result) override;

protected:
    // Browse asks for the file, Begin syncs from it.
    void labelButtonClicked(QLabel* button) override;
    bool event(QEvent* e) override;

private:
    frmLibrarySync();
    ui::Activation m_activation;
    QString m_waiting;          // the lines not shown yet
    bool m_emptyFirst = false;  // the box is emptied before they are shown
    qsizetype m_logSize = 0;    // the characters of the log, shown or not
    QElapsedTimer m_sinceShown;
    QTimer m_showLater;         // shows the last lines once no more come
};
