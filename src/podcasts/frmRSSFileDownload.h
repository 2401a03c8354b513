#pragma once
#include "core/frmSettings.h"
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

// "Downloading Podcast Episode": how far the download of an item is (bytes and, when the server
// announced the length, the share done), and Stop, which ends the downloader. Closing the window
// stops the download as well. It belongs to the main window: it stays above it, placed over it
// below its menus.
class QMainWindow;

class frmRSSFileDownload : public QWidget {
    Q_OBJECT
public:
    using LabelButton = frmSettings::LabelButton;

    static frmRSSFileDownload* get();
    static bool exists();
    static void unload();

    QLabel* lblFile = nullptr;        // the item's title and the file it goes to
    QLabel* lblProgress = nullptr;    // "12.5 MB of 40.0 MB (31%)"
    QProgressBar* barProgress = nullptr;
    LabelButton* lbcStop = nullptr;   // "Stop"

    // A new download: shows the window with the item's title and file name, nothing done yet,
    // over the main window.
    void begin(const QString& title, const QString& fileName);
    // The item's title and the file it goes to (the name it was saved under, when another).
    void showFile(const QString& title, const QString& fileName);
    // Bytes downloaded so far, of the announced length (below 0: not known).
    void showProgress(qint64 bytes, qint64 length);
    // Whether Stop was pressed (or the window closed) since begin.
    bool stopAsked() const { return m_stopAsked; }
    void lbcStopClick();

    // A size as the window shows it: kilobytes below a megabyte, else megabytes with one decimal.
    static QString sizeText(qint64 bytes);

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    explicit frmRSSFileDownload(QWidget* parent = nullptr);
    // Makes the window the main window's own and puts it over the main window, below its menus.
    void placeOver(QMainWindow* main);
    bool m_stopAsked = false;
    QTimer m_keepAbove; // while shown: back above the main window where no window manager keeps it there
};
