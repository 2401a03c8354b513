#pragma once
#include "platform/ui.h"
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <array>

// "Sync Library with another": copies the details of another library file's songs into the
// same files of the open library; the sync writes its log here.
class frmLibrarySync : public QDialog {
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
    // The release of a label button (button 1 is the left button).
    void lbcMouseUp(int index, int button);

    // Closing the window unloads it: the next opening starts with an empty log and path.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* e) override;

private:
    explicit frmLibrarySync(QWidget* parent = nullptr);
    ~frmLibrarySync() override;
    ui::Activation m_activation;
};
