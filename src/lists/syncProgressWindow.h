#pragma once
#include "platform/ui.h"
#include <QLabel>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <array>

// "Copying Songs...": what the MP3 player's and the mix disc's sync progress windows have in
// common. Songs, megabytes and times, each as total, done and remaining; the percentage bar; the
// time of day and the one-second clock; a tea recommendation; the Pause and Cancel label buttons.
// Each window gives the places of its controls, its row captions and tea names, and what Cancel
// ends; the two share no state.
class syncProgressWindow : public QWidget {
public:
    // Where a window puts the controls it arranges in its own way (places in twips).
    struct layout {
        QPoint bar;                             // lblProgressBKG, lblProgressBAR, lblProgressTXT
        QPoint grid;                            // lblGrid 0; the column captions stand one row above
        int rowCaptionLeft = 0;                 // lbl 0 to 2, beside the grid's rows
        std::array<const char*, 3> rowCaptions; // lbl 0 to 2
        Qt::Alignment rowCaptionAlign;
        bool captionBorder = false; // lbl 0 to 5
        QPoint buttons;             // lbc 0; lbc 1 beside it
        QPoint tea;                 // lblTea 0; 1 and 2 below it
        Qt::Alignment teaAlign;     // lblTea 0 and 1
        QPoint clock;
        Qt::Alignment clockAlign;
        std::array<const char*, 11> teaNames;
    };

    QLabel* lblProgressBKG = nullptr;
    QLabel* lblProgressBAR = nullptr;
    QLabel* lblProgressTXT = nullptr;
    std::array<QLabel*, 6> lbl{};     // row captions 0 to 2, column captions 3 to 5
    std::array<QLabel*, 9> lblGrid{}; // songs, MB and time rows; total, done, remaining
    std::array<QLabel*, 2> lbc{};     // "Pause", "Cancel"
    std::array<QLabel*, 3> lblTea{};
    QLabel* lblClock = nullptr;
    QLabel* lblSyncStatus = nullptr;
    QTimer* tmrClock = nullptr;

    // A new sync: no answer of the locate-file window, every counter 0.
    void reset();
    void incrementDone(double lastBytes);
    void setTotals(double dblFilesTotal, double dblBytesTotal);
    // The bar and its text; values above 100 count as 100.
    void setProgress(int pCent);
    // The clock's tick: time of day, elapsed seconds (one more whenever the timer's whole second
    // changed), counters.
    void tmrClock_Timer();
    // Writes the counter grid; the time so far counts as at least one second.
    void refreshCounters();
    // Release of a mouse button on label button i (button 1 the left one).
    void lbc_MouseUp(int i, int button);
    void lblTea_DblClick(int i);
    // A press on tea line i (button 1 left, 4 middle); by default nothing happens.
    virtual void lblTea_MouseDown(int i, int button);

    double filesTotal() const { return m_filesTotal; }
    double filesDone() const { return m_filesDone; }
    double bytesTotal() const { return m_bytesTotal; }
    double bytesDone() const { return m_bytesDone; }
    double elapsedSeconds() const { return m_elapsed; }
    void setElapsedSeconds(double s) { m_elapsed = s; }

    // Seconds as whole hours, minutes and seconds, each with at least two digits.
    static QString hms(double seconds);

protected:
    syncProgressWindow(const QString& name, const layout& l);
    // Cancel: the sync ends as cancelled and unloads the window.
    virtual void cancelSync() = 0;
    // Stops the clock and hides the window; it goes once its handlers are done (Cancel may run).
    void unloadLater();

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void pickTea();

    std::array<const char*, 11> m_teaNames;
    double m_filesTotal = 0, m_filesDone = 0, m_bytesTotal = 0, m_bytesDone = 0, m_elapsed = 0;
    float m_lastSecond = 0;
    ui::Activation m_activation;
};
