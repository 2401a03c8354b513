/*
 * Makes seeded, damaged copies of valid inputs and feeds them to a check, and judges which records
 * came through whole. damage() draws one to four edits from the generator and hands some of them
 * to the local helpers. run() draws every copy from one generator in a fixed order, so a share of
 * the run meets exactly the inputs the whole run would give it there. holdsLines and intactRecords
 * use no randomness.
 */
#include "mutate.h"
#include <gtest/gtest.h>
#include <algorithm>

namespace mutate {

namespace {

qsizetype pick(qsizetype n, std::mt19937& rng)
{
    // An index in [0, n-1]. For an empty buffer the max keeps the range at [0,0], so the result is
    // 0 rather than an invalid range.
    return std::uniform_int_distribution<qsizetype>(0, std::max<qsizetype>(n - 1, 0))(rng);
}

// Writes a huge or negative number over a run of decimal digits, or, where there is none near,
// a 4-byte value that reads as huge in either byte order.
void stampNumber(QByteArray& b, std::mt19937& rng)
{
    static const char* numbers[] = {"-1", "-2147483649", "2147483648", "99999999999999999999",
                                    "4294967295", "1e308", "-0", "9223372036854775808"};
    // Looks for a digit in at most 200 bytes from a random spot, e.g. bytes 10 to 209 when at is
    // 10.
    qsizetype at = pick(b.size(), rng);
    qsizetype digit = -1;
    for (qsizetype i = at; i < b.size() && i < at + 200; ++i)
        if (b[i] >= '0' && b[i] <= '9') {
            digit = i;
            break;
        }
    if (digit >= 0) {
        qsizetype end = digit;
        // Dots extend the run, so "3.14" is replaced whole. A sign before it stays: "-12" stamped
        // with "-1" becomes "--1".
        while (end < b.size() && ((b[end] >= '0' && b[end] <= '9') || b[end] == '.'))
            ++end;
        b.replace(digit, end - digit, numbers[rng() % std::size(numbers)]);
        return;
    }
    const char big[4] = {char(0x7F), char(rng()), char(0xFF), char(0xFF)};
    // Overwrites without growing the buffer: near its end, fewer than four bytes are written.
    for (int i = 0; i < 4 && at + i < b.size(); ++i)
        b[at + i] = big[i];
}

void changeLineEnds(QByteArray& b, std::mt19937& rng)
{
    // Cases 0 and 1 rewrite every CR LF, and leave a file that has only LF as it was.
    switch (rng() % 3) {
    case 0: b.replace("\r\n", "\n"); break;
    case 1: b.replace("\r\n", "\r"); break;
    default: {
        // one line end of a kind the rest of the file does not use
        const qsizetype at = b.indexOf('\n', pick(b.size(), rng));
        if (at >= 0)
            b.insert(at, "\r\r");
        break;
    }
    }
}

void removeClosing(QByteArray& b, std::mt19937& rng)
{
    qsizetype at = b.indexOf("</", pick(b.size(), rng));
    // Falls back to the first closing tag, so one anywhere in the file is found.
    if (at < 0)
        at = b.indexOf("</");
    if (at < 0) { // no tags: drop a whole line instead
        // Removes from the LF before a random point up to the next LF, which takes one line and
        // one line end. The first line, with no LF before it, is never removed.
        const qsizetype start = b.lastIndexOf('\n', pick(b.size(), rng));
        const qsizetype end = b.indexOf('\n', start + 1);
        if (start >= 0 && end > start)
            b.remove(start, end - start);
        return;
    }
    qsizetype end = b.indexOf('>', at);
    // A tag with no '>' is cut to the end of the buffer.
    b.remove(at, (end < 0 ? b.size() : end + 1) - at);
}

}

QByteArray damage(const QByteArray& in, std::mt19937& rng)
{
    QByteArray b = in;
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        // An edit that emptied the buffer is followed by one random byte, so the later edits have
        // a position to work on.
        if (b.isEmpty()) {
            b = QByteArray(1, char(rng()));
            continue;
        }
        switch (rng() % 20) {
        // pick returns less than the size, so each truncation removes at least one byte.
        case 0: case 1: b.truncate(pick(b.size(), rng)); break;
        case 2: case 3: case 4: b[pick(b.size(), rng)] ^= char(1 << (rng() % 8)); break;
        case 5: case 6: b[pick(b.size(), rng)] = char(rng()); break;
        case 7: case 8: case 9: stampNumber(b, rng); break;
        case 10: b.insert(pick(b.size(), rng), QByteArray(1 << 20, "Ax<:|"[rng() % 5])); break;
        case 11: b.insert(pick(b.size(), rng), QByteArray(1 + rng() % 3, '\0')); break;
        case 12: b.insert(pick(b.size(), rng), QByteArray("\xC3\x28\xFF\xFE\xED\xA0\x80\xF8\x88", 9)); break;
        case 13: case 14: changeLineEnds(b, rng); break;
        case 15: case 16: removeClosing(b, rng); break;
        case 17: { // a piece of the input again somewhere else
            const qsizetype from = pick(b.size(), rng);
            // mid stops at the end of the buffer, so a copy from near the end is shorter than
            // asked.
            b.insert(pick(b.size(), rng), b.mid(from, 1 + rng() % 64));
            break;
        }
        case 18: b.remove(pick(b.size(), rng), 1 + rng() % 16); break;
        default: b.insert(pick(b.size(), rng), QByteArray(1, "\r\n:<>/|\"\\"[rng() % 9])); break;
        }
    }
    return b;
}

bool holdsLines(const QByteArray& bytes, const QStringList& block)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            lines.append(bytes.mid(start, i - start));
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    if (start < bytes.size())
        lines.append(bytes.mid(start));
    QList<QByteArray> wanted;
    for (const QString& line : block)
        wanted.append(line.toUtf8());
    // An empty block matches at 0, so it always counts as held.
    for (qsizetype i = 0; i + wanted.size() <= lines.size(); ++i)
        if (lines.mid(i, wanted.size()) == wanted)
            return true;
    return false;
}

QList<QByteArray> intactRecords(const QByteArray& damaged, const QList<QByteArray>& records)
{
    QList<QByteArray> out;
    for (const QByteArray& r : records) {
        for (qsizetype at = damaged.indexOf(r); at >= 0; at = damaged.indexOf(r, at + 1)) {
            // A match inside a line does not count; the search goes on to the next occurrence.
            if (at == 0 || damaged[at - 1] == '\n' || damaged[at - 1] == '\r') {
                out << r;
                break;
            }
        }
    }
    return out;
}

int run(const QList<QByteArray>& seeds, unsigned seed, const std::function<void(const QByteArray&)>& check,
        const Limits& limits)
{
    std::mt19937 rng(seed);
    int runs = 0;
    // `input` numbers the input within the whole run, whichever share feeds it.
    auto feed = [&](const QByteArray& bytes, int input) {
        // A failure names the input, which the same seed brings back on any machine.
        SCOPED_TRACE("seed " + std::to_string(seed) + ", input " + std::to_string(input));
        check(bytes);
        ++runs;
    };
    const int shares = std::max(1, limits.shares);
    if (limits.share == 0)
        for (int i = 0; i < seeds.size(); ++i)
            feed(seeds[i], i);
    // Every damaged copy is made, so that each share's are those of the whole run.
    const int count = std::max(1, limits.count / kCountShare);
    for (int i = 0; i < count && !::testing::Test::HasFatalFailure(); ++i) {
        // Every copy is made whatever its share, so the generator is in the same state at copy i
        // in each share. With 3 shares, share 1 feeds copies 1, 4, 7, and so on.
        const QByteArray damaged = damage(seeds[i % seeds.size()], rng);
        if (i % shares == limits.share)
            feed(damaged, int(seeds.size()) + i);
    }
    ::testing::Test::RecordProperty("inputs", runs);
    return runs;
}

}
