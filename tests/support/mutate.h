#pragma once
// Seeded damage for the robustness tests: every reader of outside data is fed thousands of
// damaged copies of small valid inputs, with a fixed seed so a failure repeats.
#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>
#include <random>

namespace mutate {

// A damaged copy of `in`: one to four edits among truncation, a flipped bit, a set byte, a huge or
// negative number over a run of digits (or four bytes), a line of 1 MB, NUL bytes, invalid UTF-8,
// line ends changed between CR, LF and CR LF, and a closing tag or a line removed.
QByteArray damage(const QByteArray& in, std::mt19937& rng);

// Built with the sanitizers, every input takes many times longer: a run feeds a fixed share of
// its damaged inputs (the first of the same sequence).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kCountShare = 4;
#else
constexpr int kCountShare = 1;
#endif

// A run feeds the seeds and then exactly `count` damaged copies: the same inputs on any machine,
// fast or slow, quiet or busy, so a verdict never depends on how far a run got.
// A run may feed one share of them: the damaged copies are dealt out to `shares` shares in turn
// (the seeds themselves go with share 0), so that the shares, each run by a test of its own, feed
// together the inputs of the whole run and none of them runs long on a busy machine.
struct Limits {
    int count = 3000; // damaged inputs
    int share = 0;    // the share this run feeds, 0 to shares - 1
    int shares = 1;
};

// The records (each a whole number of lines, ended by CR LF) that stand undamaged in `damaged`,
// each at the start of a line: the records a reader of the damaged file must keep.
QList<QByteArray> intactRecords(const QByteArray& damaged, const QList<QByteArray>& records);

// Whether the lines of `block` (as UTF-8) stand whole and one after another among the lines of
// `bytes`, whatever their line ends (CR LF, CR or LF): a record the damage left whole, though its
// line ends may have changed, is one a reader keeps.
bool holdsLines(const QByteArray& bytes, const QStringList& block);

// Feeds the seeds themselves and then `limits.count` damaged copies of them to `check` (a share of
// them in a sanitizer build), or the share of them `limits` names. A failure names the seed and
// the input, which the same seed brings back on any machine. Returns the number of inputs fed.
int run(const QList<QByteArray>& seeds, unsigned seed, const std::function<void(const QByteArray&)>& check,
        const Limits& limits = {});

}
