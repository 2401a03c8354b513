#pragma once
#include <QString>
#include <array>

class QLabel;

// The counters of a sync's progress window (MP3 player and mix disc alike): songs and bytes,
// total and done, and the seconds the sync has run.
class syncCounters {
public:
    double filesTotal = 0, filesDone = 0, bytesTotal = 0, bytesDone = 0, elapsed = 0;

    // Every counter back to 0.
    void reset();
    void incrementDone(double lastBytes);
    void setTotals(double dblFilesTotal, double dblBytesTotal);
    // One tick of the window's clock: one second more whenever the timer's whole second changed.
    void tick();
    // Writes the counter grid (songs, MB and time rows; total, done, remaining); the time so far
    // counts as at least one second. Returns the per cent done, 0 to 100.
    int fillGrid(const std::array<QLabel*, 9>& grid);
    // Seconds as whole hours, minutes and seconds, each with at least two digits.
    static QString hms(double seconds);
    // The number of a tea to suggest, 0 to 10, drawn afresh from the clock.
    static int pickTeaNumber();

private:
    float m_lastSecond = 0;
};
