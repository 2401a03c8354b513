#pragma once
#include "core/syncCounters.h"
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <array>

// "Copying Songs...": the progress of an MP3 player sync.
class frmSyncMP3 : public QWidget {
public:
    static frmSyncMP3* get();
    static bool exists();
    static void unload();

    QLabel* lblProgressBKG = nullptr;
    QLabel* lblProgressBAR = nullptr;
    QLabel* lblProgressTXT = nullptr;
    std::array<QLabel*, 6> lbl{};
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
    // The clock's tick: time of day, elapsed seconds, counters.
    void tmrClock_Timer();
    void refreshCounters();
    // Release of a mouse button on label button i (button 1 the left one, 4 the middle one).
    void lbc_MouseUp(int i, int button);
    void lblTea_DblClick(int i);
    void lblTea_MouseDown(int i, int button);

    double filesTotal() const { return m_counters.filesTotal; }
    double filesDone() const { return m_counters.filesDone; }
    double bytesTotal() const { return m_counters.bytesTotal; }
    double bytesDone() const { return m_counters.bytesDone; }
    double elapsedSeconds() const { return m_counters.elapsed; }
    void setElapsedSeconds(double s) { m_counters.elapsed = s; }
    static QString teaName(int i);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    explicit frmSyncMP3(QWidget* parent = nullptr);
    void pickTea();

    syncCounters m_counters;
};
