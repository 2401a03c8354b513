#pragma once
#include "core/syncCounters.h"
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <array>

// "Copying Songs...": the progress of a mix disc sync.
class frmSyncMixDisc : public QWidget {
    Q_OBJECT
public:
    static frmSyncMixDisc* get();
    static bool exists();
    static void unload();

    QLabel* lblProgressBKG = nullptr;
    QLabel* lblProgressBAR = nullptr;
    QLabel* lblProgressTXT = nullptr;
    std::array<QLabel*, 6> lbl{};
    std::array<QLabel*, 9> lblGrid{};
    std::array<QLabel*, 2> lbc{}; // "Pause", "Cancel"
    QLabel* lblClock = nullptr;
    std::array<QLabel*, 3> lblTea{};
    QLabel* lblSyncStatus = nullptr;
    QTimer* tmrClock = nullptr;

    void reset();
    void incrementDone(double lastBytes);
    void setTotals(double dblFilesTotal, double dblBytesTotal);
    void setProgress(int pCent);
    // The clock's tick: time of day, elapsed seconds, counters.
    void tmrClock_Timer();
    // Release of a mouse button on label button i (button 1 is the left one).
    void lbc_MouseUp(int i, int button);
    void lblTea_DblClick(int i);
    void refreshCounters();

    double filesTotal() const { return m_counters.filesTotal; }
    double filesDone() const { return m_counters.filesDone; }
    double bytesTotal() const { return m_counters.bytesTotal; }
    double bytesDone() const { return m_counters.bytesDone; }
    double elapsedSeconds() const { return m_counters.elapsed; }
    void setElapsedSeconds(double s) { m_counters.elapsed = s; }
    // The tea names, 0 to 10.
    static QString teaName(int i);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    explicit frmSyncMixDisc(QWidget* parent = nullptr);
    void pickTea();

    syncCounters m_counters;
};
