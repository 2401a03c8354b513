#include "platform/cmd/script.h"
#include "platform/textfile.h"
#include "support/mutate.h"
#include <gtest/gtest.h>

namespace {

// Every command, and every command inside it, begins on a line of the batch; returns how many
// there are.
size_t expectOnItsLines(const std::vector<Command>& commands, int lineCount)
{
    size_t all = 0;
    for (const Command& c : commands) {
        EXPECT_GE(c.line, 0);
        EXPECT_LT(c.line, lineCount);
        all += 1 + expectOnItsLines(c.parts, lineCount);
    }
    return all;
}

}

// A batch the user wrote (a burner or plugin script) is read into commands whatever it holds:
// the reader always comes to its end, and what it gives stands on the batch's lines. The damaged
// copies are fed in shares, each a test of its own, so that none runs long on a busy machine.
class DamagedBatches : public ::testing::TestWithParam<int> {
public:
    static constexpr int kShares = 4;
};

TEST_P(DamagedBatches, AreReadToTheirEnd)
{
    const QByteArray seed = "@echo off\r\n"
                            "E:\r\n"
                            "cd \"E:\\Rip & 50% ^x\"\r\n"
                            "\"C:\\plugins\\lame.exe\" -V4 12345.wav 12345.mp3 > \"C:\\log.txt\" 2>&1\r\n"
                            "if errorlevel 1 (\r\n"
                            "  del \"a ) b.wav\" 2>nul\r\n"
                            "  if not exist \"x\" (echo (x) else (\r\n"
                            "    rem ) & |\r\n"
                            "  )\r\n"
                            ") else (\r\n"
                            "  echo done> \"ok.txt\"\r\n"
                            ")\r\n"
                            "if \"a\"==\"b\" (echo x) else echo y\r\n"
                            "echo a | sort & echo ^b ^\r\n"
                            "else (\r\n"
                            ")\r\n"
                            ":killLockFile\r\n"
                            "del \"C:\\p\\~1.lck\"\r\n"
                            "if exist \"C:\\p\\~1.lck\" (goto killLockFile)\r\n";
    mutate::run({seed}, 104, [](const QByteArray& bytes) {
        const QStringList lines = textfile::splitLines(textfile::decode(bytes));
        const std::vector<Command> commands = readBatch(lines);
        qsizetype characters = 0;
        for (const QString& l : lines)
            characters += l.size() + 1;
        // Each command reads at least one character of its own.
        EXPECT_LE(expectOnItsLines(commands, int(lines.size())), size_t(characters));
    }, {.share = GetParam(), .shares = DamagedBatches::kShares});
}

INSTANTIATE_TEST_SUITE_P(Shares, DamagedBatches, ::testing::Range(0, DamagedBatches::kShares));
