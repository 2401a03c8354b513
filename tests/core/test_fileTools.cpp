#include "support/fixture.h"
#include "core/toolBox.h"
#include "core/heldID.h"
#include <QSet>
#include <QStringEncoder>
#include "mainwindow/frmMain.h"
#include "platform/PictureBox.h"
#include "platform/ui.h"
#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class FileToolsTest : public VqTest {
protected:
    QString log() const { return QString::fromUtf8(readFile(home() + "/debug.log")); }
};

// A caption printed on a picture button reads in full: centred (30 twips right of the middle)
// in the box's own font when it fits, smaller where this machine's font is too wide for the box,
// and from x = 20 twips when even the smallest readable size is too wide.
TEST_F(FileToolsTest, PrintCenteredKeepsTheCaptionInsideItsBox)
{
    PictureBox box;
    ui::place(&box, 0, 0, 1695, 255); // a sub-menu button
    QFont font("Comic Sans MS");
    font.setPointSizeF(8.25);
    box.setFont(font);
    const QFontMetrics fm(font);
    auto printed = [&box](const QString& caption) {
        box.cls();
        toolBox::printCentered(&box, caption);
        return box.printedAreas().value(0);
    };

    QRect area = printed("Save");
    EXPECT_EQ(area.width(), fm.horizontalAdvance("Save"));
    EXPECT_NEAR(area.center().x(), box.width() / 2 + ui::px(30), 1);

    // A caption this machine's font makes too wide for the box.
    QString wide = "Add Music to Library";
    while (fm.horizontalAdvance(wide) <= box.width())
        wide += " m";
    area = printed(wide);
    EXPECT_TRUE(box.rect().contains(area)) << area.left() << ".." << area.right() << " in " << box.width();
    QFont smallest = font;
    smallest.setPointSizeF(6);
    EXPECT_GE(area.height(), QFontMetrics(smallest).height());

    // The next caption is printed in the box's own font again.
    EXPECT_EQ(printed("Save").width(), fm.horizontalAdvance("Save"));
    EXPECT_EQ(box.font(), font);

    // Too wide at any readable size: printed from the left edge.
    EXPECT_EQ(printed(QString(60, 'W')).left(), ui::px(20));
}

// A caption a few pixels narrower than its box, or just as wide, still sits inside it: centred
// 30 twips right of the middle, it would run past the right edge in the box's own font.
TEST_F(FileToolsTest, ACaptionAlmostAsWideAsItsBoxIsPrintedInsideIt)
{
    // The faces the program gives its picture buttons (a sub-menu button's, a search button's),
    // and each in the other weight: the box is made as wide as the caption measures in them.
    frmMain* m = frmMain::get();
    QList<QFont> fonts;
    for (const PictureBox* b : {m->pbSubMenu[0], m->pbApplyFilter}) {
        QFont other = b->font();
        other.setBold(!other.bold());
        for (const QFont& font : {b->font(), other})
            if (!fonts.contains(font))
                fonts << font;
    }
    const QString caption = "Add Music to Library";
    for (const QFont& font : fonts) {
        const QFontMetrics fm(font);
        const int textWidth = fm.horizontalAdvance(caption);
        for (int spare = 0; spare <= 3; ++spare) {
            SCOPED_TRACE(font.toString().toStdString() + ", " + std::to_string(spare) + " px to spare");
            PictureBox box;
            // Tall enough for the font: only the width decides.
            ui::place(&box, 0, 0, (textWidth + spare) * 15, std::max(255, (fm.height() + 2) * 15));
            box.setFont(font);
            ASSERT_EQ(box.width(), textWidth + spare);
            toolBox::printCentered(&box, caption);
            const QRect area = box.printedAreas().value(0);
            ASSERT_FALSE(area.isEmpty());
            EXPECT_TRUE(box.rect().contains(area))
                << "printed from " << area.left() << " to " << area.right() << " in a box " << box.width() << " wide";
        }
    }
}

TEST_F(FileToolsTest, FileExistsSortsErrors)
{
    writeFile(tmp("m/a.mp3"), "x");
    QFile held(tmp("m/a.mp3"));
    ASSERT_TRUE(held.open(QIODevice::ReadWrite)); // open elsewhere in the program
    EXPECT_TRUE(toolBox::fileExists(win(tmp("m/a.mp3"))));
    EXPECT_EQ(toolBox::lastFoundDrive(), "C");

    EXPECT_FALSE(toolBox::fileExists(win(tmp("m/missing.mp3"))));
    EXPECT_FALSE(QFile::exists(home() + "/debug.log")); // not found is not an error

    EXPECT_FALSE(toolBox::fileExists(win(tmp("nofolder/a.mp3"))));
    EXPECT_TRUE(log().contains("Error accessing file [" + win(tmp("nofolder/a.mp3")) + "].  76 : Path not found"));
    EXPECT_FALSE(toolBox::fileExists(win(tmp("m"))));
    EXPECT_TRUE(log().contains("].  75 : "));
    EXPECT_FALSE(toolBox::fileExists("Q:\\a.mp3"));
    EXPECT_TRUE(log().contains("Error accessing file [Q:\\a.mp3].  68 : "));

    writeFile(playerDir() + "/b.mp3", "x");
    EXPECT_TRUE(toolBox::fileExists("e:\\b.mp3"));
    EXPECT_EQ(toolBox::lastFoundDrive(), "e");
}

// A file that is there but may not be read (mode 0200) is there: fileExists says so, quietly, and
// only fileReadable, for the callers that read it, takes it for no file, with why.
TEST_F(FileToolsTest, AFileThatCannotBeReadIsThere)
{
    writeWriteOnlyFile(tmp("w/a.mp3"), "12345");
    const QString path = win(tmp("w/a.mp3"));
    if (!asUserWithoutRights([&] {
            qint64 length = -1;
            EXPECT_TRUE(toolBox::fileExists(path, &length));
            EXPECT_EQ(length, 5);
            EXPECT_FALSE(QFile::exists(home() + "/debug.log")); // nothing to say
            EXPECT_FALSE(toolBox::fileReadable(path));
            EXPECT_TRUE(log().contains("Error accessing file [" + path + "].  70 : Permission denied")) << log().toStdString();
            const toolBox::readError why = toolBox::whyNotReadable(path);
            EXPECT_EQ(why.number, 70);
            EXPECT_EQ(why.text, "Permission denied");
        }))
        return;
    EXPECT_EQ(toolBox::fileReadable(path), ::geteuid() == 0); // whom no permission stops
    EXPECT_EQ(toolBox::whyNotReadable(path).number, ::geteuid() == 0 ? 0 : 70);
    EXPECT_FALSE(toolBox::fileReadable(win(tmp("w"))));
    EXPECT_EQ(toolBox::whyNotReadable(win(tmp("w/none.mp3"))).number, 53);
}

TEST_F(FileToolsTest, DeleteLengthAndFolders)
{
    writeFile(tmp("d/x/y/a.mp3"), "12345");
    writeFile(tmp("d/keep.txt"), "k");
    EXPECT_TRUE(toolBox::verifyFileSize(win(tmp("d/x/y/a.mp3")), 5));
    EXPECT_FALSE(toolBox::verifyFileSize(win(tmp("d/x/y/a.mp3")), 4));
    EXPECT_TRUE(toolBox::killAndConfirm(win(tmp("d/x/y/a.mp3"))));
    EXPECT_TRUE(toolBox::killAndConfirm(win(tmp("d/x/y/a.mp3")))); // already gone
    EXPECT_FALSE(toolBox::verifyFileSize(win(tmp("d/x/y/a.mp3")), 5));
    EXPECT_TRUE(log().contains("Error in toolBox.verifyFileSize() : 53 File not found"));

    toolBox::removeEmptyFolders(win(tmp("d/x/y")));
    EXPECT_FALSE(QFile::exists(tmp("d/x")));
    EXPECT_TRUE(QFile::exists(tmp("d/keep.txt")));
}

TEST_F(FileToolsTest, TextTools)
{
    const std::vector<std::pair<QString, QString>> ext{
        {"song.MP3.mp3", "mp3"}, {"song.", ""}, {"song", "song"}, {"C:\\a.b\\c", "b\\c"}};
    for (const auto& [in, out] : ext)
        EXPECT_EQ(toolBox::getFileExtension(in), out) << in.toStdString();

    EXPECT_EQ(toolBox::getHostFromURL("http://feeds.example.com/a/b.xml"), "feeds.example.com");
    EXPECT_EQ(toolBox::getHostFromURL("feeds.example.com/a"), "");
    EXPECT_EQ(toolBox::getHostFromURL("http://host"), "");
}

TEST_F(FileToolsTest, CompareVersionIsNumeric)
{
    const std::vector<std::pair<QString, QString>> cases{
        {"<VER>3.7.3</VER>", "="}, {"<ver>3.8.0</ver>", ">"}, {"3.10.0", ">"}, {"3.7.10", ">"},
        {"3.7.2", "<"},            {"2.99.99", "<"},          {"3.7", "<"},    {"3.7.3.0", "="}, {"3.7.3.1", ">"}};
    for (const auto& [line, answer] : cases)
        EXPECT_EQ(toolBox::compareVersion(line, "3.7.3"), answer) << line.toStdString();
    EXPECT_EQ(toolBox::compareVersion("<ver>3.7.3</ver>"), "="); // the program's own version
}

TEST_F(FileToolsTest, RandomIdAndDeviceTag)
{
    fixClock(QDateTime(QDate(2024, 5, 1), QTime(0, 0, 7)));
    for (int i = 0; i < 50; ++i) {
        const QString id = toolBox::makeRandomID();
        ASSERT_EQ(id.size(), 6);
        ASSERT_TRUE(id.startsWith('7'));
        ASSERT_GE(id.mid(1).toInt(), 10000);
    }
    fixClock(QDateTime(QDate(2024, 5, 1), QTime(23, 59, 59)));
    EXPECT_TRUE(toolBox::makeRandomID().startsWith("86399"));

    EXPECT_EQ(toolBox::readDeviceTag("E"), "");
    writeFile(playerDir() + "/vlqn.nfo", "Pocket Player\r\nsecond\r\n");
    EXPECT_EQ(toolBox::readDeviceTag("E"), "Pocket Player");
}

// Once every number of the clock's second is held, a new number is one of the second after it
// (after the day's last second, the first), and still none that is held.
TEST_F(FileToolsTest, ARandomIdOnceItsSecondIsFullIsOneOfTheNextSecond)
{
    const std::vector<std::pair<QTime, QString>> cases{{QTime(23, 59, 59), "86399"}, {QTime(0, 0, 7), "7"}};
    for (const auto& [time, second] : cases) {
        fixClock(QDateTime(QDate(2024, 5, 1), time));
        std::vector<heldID> full(90000);
        for (int n = 10000; n <= 99999; ++n)
            full[size_t(n - 10000)].hold(second + QString::number(n));
        const QString next = time.second() == 7 ? "8" : "0";
        std::vector<heldID> made(500);
        QSet<QString> ids;
        for (heldID& h : made) {
            const QString id = toolBox::makeRandomID();
            ASSERT_EQ(heldID::holders(id), 0) << id.toStdString();
            ASSERT_EQ(id.size(), 6) << id.toStdString();
            ASSERT_TRUE(id.startsWith(next)) << id.toStdString();
            h.hold(id);
            ids.insert(id);
        }
        EXPECT_EQ(ids.size(), 500);
    }
    // Once they are let go, the numbers of the clock's second are drawn again.
    EXPECT_TRUE(toolBox::makeRandomID().startsWith('7'));

    // A number is held while any copy holds it, and only then.
    std::vector<heldID> numbers(20000);
    for (int i = 0; i < 20000; ++i)
        numbers[size_t(i)].hold("7" + QString::number(10000 + i * 4));
    std::vector<heldID> copies(numbers.begin(), numbers.begin() + 5000);
    for (int i = 0; i < 20000; i += 2)
        numbers[size_t(i)].hold(QString());
    for (int i = 0; i < 20000; ++i) {
        const QString id = "7" + QString::number(10000 + i * 4);
        ASSERT_EQ(heldID::holders(id), (i % 2 ? 1 : 0) + (i < 5000 ? 1 : 0)) << i;
    }
    EXPECT_EQ(heldID::holders("712345"), 0);
    EXPECT_EQ(heldID::holders("-1"), 0);
}

// The marker as an editor on another machine saves it: UTF-16 after its mark (a letter whose
// code holds the byte of a line end too), UTF-8 with a mark, Windows-1252, CR ends.
TEST_F(FileToolsTest, DeviceTagReadsInTheCodeItWasSavedIn)
{
    const QString name = QString::fromUtf8("\u010aar \u00dcnit");
    const auto wide = [](const QString& text, QStringConverter::Encoding code) {
        QStringEncoder encoder(code, QStringEncoder::Flag::WriteBom);
        return QByteArray(encoder(text));
    };
    const struct {
        QByteArray bytes;
        QString tag;
    } cases[] = {
        {wide(name + "\r\nsecond\r\n", QStringConverter::Utf16LE), name},
        {wide(name + "\nsecond\n", QStringConverter::Utf16BE), name},
        {"\xEF\xBB\xBF" + name.toUtf8() + "\r\n", name},
        {"Caf\xE9 player\rsecond\r", QString::fromUtf8("Caf\u00e9 player")},
    };
    for (const auto& c : cases) {
        writeFile(playerDir() + "/vlqn.nfo", c.bytes);
        EXPECT_EQ(toolBox::readDeviceTag("E"), c.tag) << c.bytes.toHex(' ').toStdString();
    }
}

TEST_F(FileToolsTest, DeviceTagIsOnlyAShortFirstLineOfAFile)
{
    const QString marker = playerDir() + "/vlqn.nfo";
    writeFile(marker, "Car Stereo\n" + QByteArray(8 << 20, 'x')); // a short line, then much more
    EXPECT_EQ(toolBox::readDeviceTag("E"), "Car Stereo");
    writeFile(marker, QByteArray(8 << 20, 'x')); // one line of 8 MB is no marker
    EXPECT_EQ(toolBox::readDeviceTag("E"), "");
    QFile::remove(marker);
    QDir().mkpath(marker); // a folder of that name
    EXPECT_EQ(toolBox::readDeviceTag("E"), "");
    QDir().rmdir(marker);
    // A pipe of that name, with nothing writing to it: no waiting. A look that waited for a
    // writer would wait for ever: after a long while a writer comes and lets it go, and the test
    // says so. How long the look takes on a busy machine does not count, only whether it waited.
    const QByteArray pipe = QFile::encodeName(marker);
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    std::atomic<bool> looked{false}, waited{false};
    std::thread writer([&] {
        for (int i = 0; i < 3000 && !looked; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!looked) {
            // Opens only while a reader has the pipe open, as one waiting for a writer has.
            const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                waited = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    EXPECT_EQ(toolBox::readDeviceTag("E"), "");
    looked = true;
    writer.join();
    EXPECT_FALSE(waited) << "the look waited for something to write to the pipe";
    QFile::remove(marker);
}

// A number let go of leaves every other number held, also where the table that keeps them runs
// past its end. The table places a number by the top bits of its key (the number times 16 plus its
// count of digits) times 2^64/phi, and goes on at its start when that place is taken: a number
// whose product begins with 24 ones belongs at the last place of a table of any size up to 2^24,
// one whose product begins with 24 zeros at the first. With one of each held, the second lies at
// the first place; once the first is let go, it must still be found there (a number lost would
// be made again for another song).
TEST_F(FileToolsTest, ANumberLetGoOfAtTheEndOfTheTableLeavesTheNumbersAfterItHeld)
{
    // Ten-digit numbers from the given one on whose product begins with 24 ones (or zeros).
    const auto numbersAt = [](quint64 from, bool last, int count) {
        QStringList found;
        for (quint64 value = from; found.size() < count && value <= 9999999999ull; ++value) {
            const quint64 top = ((value * 16 + 10) * 0x9E3779B97F4A7C15ull) >> 40;
            if (top == (last ? 0xFFFFFFu : 0u))
                found << QString::number(value);
        }
        return found;
    };
    const QStringList atEnd = numbersAt(1000000000, true, 3), atStart = numbersAt(1000000000, false, 3);
    ASSERT_EQ(atEnd.size(), 3);
    ASSERT_EQ(atStart.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        heldID first, second;
        first.hold(atEnd[i]);
        second.hold(atStart[i]);
        first.hold(QString());
        EXPECT_EQ(heldID::holders(atEnd[i]), 0);
        EXPECT_EQ(heldID::holders(atStart[i]), 1);
    }
}

}
