#pragma once
#include "library/libraryToolWindow.h"
#include "platform/ui.h"
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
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

    // Appends a line to the log (emptied first when it holds more than 32000 characters).
    void addLog(const QString& message);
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
};
