#include "lists/idIndex.h"
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace {

// The index beside a plain map of the same entries, through a long run of inserts, changes of an
// item's key and removals: every key the map holds is found under its number, and no other.
TEST(IdIndex, KeepsEveryEntryThroughInsertsChangesAndRemovals)
{
    std::vector<QString> keyOf{QString()}; // item n's key; item 0 unused
    const auto keyAt = [&keyOf](int n) { return keyOf[size_t(n)]; };
    idIndex index;
    std::map<QString, int> expected;
    std::mt19937 rng(5);
    // Few distinct keys, so that many items share one and entries' runs in the array meet.
    const auto drawKey = [&rng] { return QString::number(rng() % 3000); };
    for (int step = 0; step < 20000; ++step) {
        const unsigned what = rng() % 4;
        if (what < 2 || keyOf.size() < 2) {
            // A new item: it becomes its key's entry when the key has none.
            const QString key = drawKey();
            keyOf.push_back(key);
            const int n = int(keyOf.size()) - 1;
            const int got = index.insert(key, n, keyAt);
            const auto [it, added] = expected.try_emplace(key, n);
            ASSERT_EQ(got, it->second) << "insert of " << key.toStdString();
        } else {
            // An item's key changes: the entry it was leaves when the item was its first holder
            // (here the key's other holders, if any, are taken to have left with it), and the
            // item takes the new key's entry when it comes before the entry's item.
            const int n = 1 + int(rng() % (keyOf.size() - 1));
            const QString old = keyOf[size_t(n)];
            const QString now = what == 2 ? drawKey() : QString();
            keyOf[size_t(n)] = now;
            const auto it = expected.find(old);
            ASSERT_EQ(index.names(old, n), it != expected.end() && it->second == n);
            if (it != expected.end() && it->second == n) {
                index.erase(old, n);
                expected.erase(it);
            }
            if (what == 2) {
                index.insert(now, n, keyAt, true);
                const auto [e, added] = expected.try_emplace(now, n);
                if (!added && n < e->second)
                    e->second = n;
            }
        }
        ASSERT_EQ(index.size(), expected.size());
    }
    for (const auto& [key, n] : expected)
        EXPECT_EQ(index.find(key, keyAt), n) << key.toStdString();
    for (int k = 3000; k < 3100; ++k)
        EXPECT_EQ(index.find(QString::number(k), keyAt), 0);
}

TEST(IdIndex, AnEmptyOrClearedIndexFindsNothing)
{
    const auto keyAt = [](int) { return QString("a"); };
    idIndex index;
    EXPECT_EQ(index.find("a", keyAt), 0);
    EXPECT_FALSE(index.names("a", 1));
    index.erase("a", 1);
    index.reserve(100000);
    EXPECT_EQ(index.find("a", keyAt), 0);
    EXPECT_EQ(index.insert("a", 1, keyAt), 1);
    EXPECT_EQ(index.find("a", keyAt), 1);
    index.clear();
    EXPECT_EQ(index.size(), 0u);
    EXPECT_EQ(index.find("a", keyAt), 0);
}

}
