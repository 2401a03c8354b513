/*
 * Keeps a sync window's counters of songs, bytes and seconds, and turns them into nine grid texts
 * and a per cent: totals are set, each finished song is added, the clock is ticked, then fillGrid
 * shows it.
 */
#include "core/syncCounters.h"
#include "core/mainModule.h"
#include "platform/runtime.h"
#include <QLabel>
#include <algorithm>
#include <cmath>

void syncCounters::reset() { filesTotal = filesDone = bytesTotal = bytesDone = elapsed = 0; }

void syncCounters::incrementDone(double lastBytes)
{
    filesDone += 1;
    bytesDone += lastBytes;
}

void syncCounters::setTotals(double dblFilesTotal, double dblBytesTotal)
{
    filesTotal = dblFilesTotal;
    bytesTotal = dblBytesTotal;
}

void syncCounters::tick()
{
    // Ticks within one whole second add nothing, so a clock that fires faster than once a second
    // still counts one a second.
    const float second = static_cast<float>(std::floor(rt::timer()));
    if (second != m_lastSecond) {
        m_lastSecond = second;
        elapsed += 1;
    }
}

int syncCounters::fillGrid(const std::array<QLabel*, 9>& grid)
{
    grid[0]->setText(rt::str(filesTotal));
    grid[1]->setText(rt::str(filesDone));
    grid[2]->setText(rt::str(filesTotal - filesDone));
    const double mb = 1048576;
    grid[3]->setText(rt::format(bytesTotal / mb, "###,###,###.00"));
    grid[4]->setText(rt::format(bytesDone / mb, "###,###,###.00"));
    grid[5]->setText(rt::format((bytesTotal - bytesDone) / mb, "###,###,###.00"));
    // The clamp is stored in elapsed, so the rate below never divides by zero.
    if (elapsed < 1)
        elapsed = 1;
    double rate = bytesDone / elapsed;
    if (rate < 1)
        rate = 1;
    // Example: 10 MB total and 5 MB done in 10 s give 524,288 bytes/s, 20 s in all, 10 s left and
    // 50 per cent.
    const double total = bytesTotal / rate;
    grid[6]->setText(hms(total));
    grid[7]->setText(hms(elapsed));
    grid[8]->setText(hms(total - elapsed));
    const double percent = std::clamp(bytesTotal > 0 ? bytesDone * 100 / bytesTotal : 0.0, 0.0, 100.0);
    return static_cast<int>(std::floor(percent));
}

QString syncCounters::hms(double seconds)
{
    const std::array<double, 3> p = mainModule::splitSeconds(seconds);
    return rt::format(p[0], "00") + ":" + rt::format(p[1], "00") + ":" + rt::format(p[2], "00");
}

int syncCounters::pickTeaNumber()
{
    rt::randomize(rt::timer());
    int n = -1;
    // Draws fall from -5 to 19 and are drawn again until one lands in 0 to 10.
    while (n < 0 || n > 10)
        n = static_cast<int>(std::floor(rt::rnd() * 25 - 5));
    return n;
}
