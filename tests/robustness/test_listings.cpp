/*
 * Feeds damaged copies of two directory-listing fixtures, one per layout, to
 * libraryMan::parseListing and checks that the files it returns stay within what the bytes hold:
 * no more files than lines, no negative sizes, and names neither empty nor longer than the input.
 */
#include "library/libraryMan.h"
#include "platform/textfile.h"
#include "support/mutate.h"
#include <gtest/gtest.h>
#include <QFile>

namespace {

QByteArray fixture(const char* name)
{
    QFile f(QString(VQ_TEST_DATA) + "/" + name);
    // A missing fixture fails the test, yet readAll on the unopened file still hands back empty
    // bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

}

TEST(ListingRobustness, DamagedListingsOfBothLayoutsGiveOnlyWhatTheyHold)
{
    const QStringList types{"mp3", "ogg", "wav"};
    for (auto layout : {libraryMan::ListingLayout::NT, libraryMan::ListingLayout::Win9x}) {
        const QByteArray seed = fixture(layout == libraryMan::ListingLayout::NT ? "dir_nt.lst" : "dir_9x.lst");
        mutate::run({seed}, 1705, [&](const QByteArray& bytes) {
            const QStringList lines = textfile::splitLines(textfile::decode(bytes));
            const std::vector<libraryMan::ListedFile> files = libraryMan::parseListing(lines, layout, types);
            ASSERT_LE(files.size(), size_t(lines.size()));
            for (const libraryMan::ListedFile& f : files) {
                EXPECT_GE(f.size, 0);
                EXPECT_FALSE(f.longName.isEmpty());
                EXPECT_LE(f.longName.size(), bytes.size());
            }
        });
    }
}
