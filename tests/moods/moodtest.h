#pragma once
#include "support/fixture.h"
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// The mood ring's tests: no status fades, one fresh Set 1, an empty library, and the mood
// windows unloaded afterwards.
class MoodTest : public VqTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs everything from now on (the lists' plain fills log at that level).
    static void logEverything();
    QString debugLog() const;
    static QString status();
    // Opens a library of songs given as "genre|mood|offline" texts; IDs are 101, 102, ...
    void openLibrary(const QStringList& songs);
    // Sets the current set's dot n to a genre at a place.
    static void putDot(int n, const QString& genre, float x, float y);
};
