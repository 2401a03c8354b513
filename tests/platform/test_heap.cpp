#include "platform/heap.h"
#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Whether the memory at an address is in a mapping the system is asked to back with large pages.
bool advisedForLargePages(const void* at)
{
    QFile maps("/proc/self/smaps");
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const auto a = reinterpret_cast<quintptr>(at);
    bool inside = false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-'), space = line.indexOf(' ');
        if (dash > 0 && space > dash) {
            bool from = false, to = false;
            const quintptr start = line.left(dash).toULongLong(&from, 16);
            const quintptr end = line.mid(dash + 1, space - dash - 1).toULongLong(&to, 16);
            if (from && to) {
                inside = a >= start && a < end;
                continue;
            }
        }
        if (inside && line.startsWith("VmFlags:"))
            return line.split(' ').contains("hg");
    }
    return false;
}

}

// The small objects of a large load made while a room lives, once they outgrow what the heap
// held free, lie in the room: memory the system is asked to back with large pages (a page
// fault every 2 MB rather than every 4 KB).
TEST(Heap, ObjectsMadeInARoomLieInMemoryForLargePages)
{
    if (!QFile::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "this system has no large pages";
    std::vector<std::unique_ptr<char[]>> objects;
    {
        const heap::Room room(qint64(64) << 20);
        for (int i = 0; i < 40000; ++i) // 40 MB
            objects.emplace_back(new char[1000]());
        EXPECT_TRUE(advisedForLargePages(objects.back().get()));
    }
}
