#include "core/frmSettings.h"
#include "library/libraryMan.h"
#include "platform/textfile.h"
#include "support/fixture.h"
#include "support/mutate.h"
#include <QLineEdit>

namespace {

QStringList mixLines(const QString& date, const QString& time, const QStringList& ids)
{
    QStringList out{"<mix>", " date:" + date, " time:" + time, " <songIDs>"};
    for (const QString& id : ids)
        out << "  " + id;
    return out << " </songIDs>" << "</mix>";
}
}

class RecentsRobustness : public VqTest {};

// The recently chosen songs are read at start and written back after every fill: a damaged
// file never loses the IDs of the mixes it still holds whole, and what is written reads back
// as what was held.
TEST_F(RecentsRobustness, DamagedRecentsKeepTheirWholeMixesThroughASave)
{
    // Every earlier mix keeps a percentage, so every mix is written again.
    frmSettings::get()->txtRecentProb->setText("100%");
    frmSettings::get()->txtRecentProbDec->setText("0%");
    const QList<QStringList> mixes = {
        mixLines("20240101", "10:00:00", {"7123412345", "86399", "7123412345"}),
        mixLines("20240102", "11:30:15 PM", {"5550001", "abc12", "42"}),
        mixLines("20240103", "09:01:02", {"99999", "1000000000000"}),
    };
    QStringList seedLines;
    for (const QStringList& m : mixes)
        seedLines += m;
    const QString file = home() + "/recents.xml";
    mutate::run({textfile::encodeLines(seedLines)}, 1602, [&](const QByteArray& bytes) {
        writeFile(file, bytes);
        libraryMan::loadRecents();
        libraryMan::saveRecents();
        const std::vector<libraryMan::mix> again = libraryMan::readRecentsLines(textfile::splitLines(textfile::decode(readFile(file))));
        ASSERT_EQ(int(again.size()), libraryMan::mixCount() + 1);
        QStringList saved;
        for (int n = 1; n <= libraryMan::mixCount() + 1; ++n) {
            const libraryMan::mix& held = libraryMan::getMix(n);
            const libraryMan::mix& read = again[size_t(n - 1)];
            ASSERT_EQ(read.songIDs, held.songIDs) << "mix " << n;
            ASSERT_EQ(read.date, held.date);
            ASSERT_EQ(read.time, held.time);
            saved += read.songIDs;
        }
                for (const QStringList& m : mixes) {
            if (!mutate::holdsLines(bytes, m))
                continue;
            for (const QString& line : m.mid(4, m.size() - 6))
                if (line.trimmed() != "abc12") // not a number: never an ID of a mix
                    ASSERT_TRUE(saved.contains(line.trimmed())) << line.toStdString();
        }
    }, {.count = 1200});
}
