#include "core/frmConfirm.h"
#include "library/frmLibrarySync.h"
#include "library/frmMergeLibraries.h"
#include "library/libraryMan.h"
#include "mainwindow/listman.h"
#include "platform/textfile.h"
#include "song/song.h"
#include "support/fixture.h"
#include "support/mutate.h"
#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// The records of a library file, each from its "<song>" line to its "</song>" line.
QList<QStringList> wholeRecords(const QByteArray& bytes)
{
    QList<QStringList> out;
    QStringList current;
    for (const QString& line : textfile::splitLines(textfile::decode(bytes))) {
        if (line == "<song>")
            current.clear();
        current << line;
        if (line == "</song>")
            out << current;
    }
    return out;
}

// A record without the lines a load may rightly change: neighbour links and remixes follow
// the other songs.
QStringList withoutLinks(const QStringList& record)
{
    QStringList out;
    for (const QString& line : record)
        if (!line.startsWith(" neighbor") && !line.startsWith(" remix:"))
            out << line;
    return out;
}

QList<QStringList> records(const QByteArray& bytes)
{
    QList<QStringList> out;
    for (const QStringList& r : wholeRecords(bytes))
        out << withoutLinks(r);
    return out;
}

QString field(const QStringList& record, const QString& key)
{
    for (const QString& line : record)
        if (line.startsWith(" " + key + ":"))
            return line.mid(key.size() + 2);
    return QString();
}

QByteArray recordOf(const songPtr& s)
{
    textOut o;
    s->saveSelf(o);
    return o.bytes();
}

// A song's record as text, without its links (a sync may rightly change those of a song it did
// not copy into: its neighbour's album changed).
std::string detailsOf(const songPtr& s)
{
    return records(recordOf(s)).value(0).join("\n").toStdString();
}

}

class LibraryRobustness : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        listman::reset();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        // Every question answered so the work goes on: load anyway, go on with a newer file,
        // no load of the merged file.
        dialogs::setResponder([this](const dialogs::Question& q) -> QVariant {
            switch (q.kind) {
            case dialogs::Kind::Modal:
                frmConfirm::get()->cmd[2]->click(); // "Yes"
                return 0;
            case dialogs::Kind::SaveFile: return win(tmp("merged.vql"));
            case dialogs::Kind::MsgBox:
                if (q.text.startsWith("This does not appear to be"))
                    return dialogs::vbYes;
                return q.text.startsWith("Merge complete") ? dialogs::vbNo : dialogs::vbOK;
            default: return QString();
            }
        });
        m_seed = seedLibrary();
    }
    void TearDown() override
    {
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        frmLibrarySync::unload();
        frmMergeLibraries::unload();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        VqTest::TearDown();
    }

    // A library file as the program writes it: six songs, two albums linked as neighbours, a
    // remix, an offline song and names beyond ASCII.
    QByteArray seedLibrary(const QString& titleSuffix = QString())
    {
        QByteArray b = "<ver>3.7.3</ver>\r\n";
        struct Row { const char* id; const char* artist; const char* album; const char* title; const char* more; };
        const Row rows[] = {
            {"7100010001", "Björk", "Début", "Human Behaviour", " neighborAfter:true\r\n rating:80\r\n"},
            {"7100010002", "Björk", "Début", "Crying", " neighborBefore:true\r\n remix:7100010006\r\n"},
            {"7100010003", "Café del Mar", "Vol. 1", "Sunset", " offline:true\r\n volumeLabel:DISC 7\r\n"},
            {"7100010004", "The Band", "Album", "Track: four", " genre:Rock\r\n mood:happy\r\n list:0\r\n"},
            {"7100010005", "X", "", "Odd <song> title", " ID3_Comment:</song>\r\n ID3_Year:1999\r\n"},
            {"7100010006", "Björk", "Remixes", "Crying (dub)", " remix:7100010002\r\n size:99999\r\n"},
        };
        for (const Row& r : rows)
            b += QByteArray("<song>\r\n IDnum:") + r.id + "\r\n artist:" + r.artist + "\r\n album:" + r.album +
                 "\r\n title:" + r.title + titleSuffix.toUtf8() + "\r\n path:C:\\Music\\" + r.artist +
                 "\r\n longFilename:" + r.title + ".mp3\r\n shortFilename:" + QByteArray(r.id).right(8) +
                 ".MP3\r\n size:4000" + QByteArray(r.id).right(1) + "\r\n duration:3:0" + QByteArray(r.id).right(1) +
                 "\r\n" + r.more + "</song>\r\n";
        // Written by the program itself, so that a record it reads whole it writes back the same.
        const QString path = tmp("seed.vql");
        writeFile(path, b);
        libraryMan::openLibrary(win(path));
        EXPECT_EQ(libraryMan::getSongCount(), 6);
        libraryMan::saveLibrary();
        libraryMan::closeLibrary(false);
        return readFile(path);
    }

    QByteArray m_seed;
};

// A damaged library opens with every record it still holds whole; saved over itself it keeps
// them all, and what it saves opens again as what was held. The damaged copies are fed in
// shares, each a test of its own, so that none runs long on a busy machine.
class DamagedLibraries : public LibraryRobustness, public ::testing::WithParamInterface<int> {
public:
    static constexpr int kShares = 3;
};

TEST_P(DamagedLibraries, KeepTheirWholeRecordsThroughASave)
{
    const QList<QStringList> seedRecords = wholeRecords(m_seed);
    ASSERT_EQ(seedRecords.size(), 6);
    const QString file = tmp("lib.vql");
    mutate::run({m_seed}, 1606, [&](const QByteArray& bytes) {
        writeFile(file, bytes);
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        libraryMan::openLibrary(win(file));
        QList<QStringList> whole;
        for (const QStringList& r : seedRecords)
            if (mutate::holdsLines(bytes, r))
                whole << withoutLinks(r);
        ASSERT_LE(libraryMan::getSongCount(), bytes.toLower().count("<song>"));
        if (whole.isEmpty())
            return;
        ASSERT_FALSE(libraryMan::getLibraryFile().isEmpty()) << "whole records, yet no library file to save to";

        std::vector<QByteArray> held;
        for (int n = 1; n <= libraryMan::getSongCount(); ++n)
            held.push_back(recordOf(libraryMan::songAt(n)));
        libraryMan::saveLibrary();
        const QList<QStringList> saved = records(readFile(file));
        for (const QStringList& r : whole)
            ASSERT_TRUE(saved.contains(r)) << "lost: " << r.join("|").toStdString();

        libraryMan::closeLibrary(false);
        libraryMan::openLibrary(win(file));
        ASSERT_EQ(size_t(libraryMan::getSongCount()), held.size());
        for (int n = 1; n <= libraryMan::getSongCount(); ++n)
            ASSERT_EQ(recordOf(libraryMan::songAt(n)), held[size_t(n - 1)]) << "song " << n;
    }, {.count = 600, .share = GetParam(), .shares = kShares});
}

INSTANTIATE_TEST_SUITE_P(Shares, DamagedLibraries, ::testing::Range(0, DamagedLibraries::kShares));

// The merge copies a damaged library's lines into the new file: the whole records of both files
// stand in it as they stood.
TEST_F(LibraryRobustness, MergingADamagedLibraryKeepsEveryWholeRecord)
{
    const QList<QStringList> seedRecords = wholeRecords(m_seed);
    writeFile(tmp("good.vql"), m_seed);
    const QString damaged = tmp("damaged.vql");
    mutate::run({m_seed}, 1607, [&](const QByteArray& bytes) {
        writeFile(damaged, bytes);
        frmMergeLibraries* w = frmMergeLibraries::get();
        w->lstLibraries->clear();
        w->lstLibraries->addItem(win(damaged));
        w->lstLibraries->addItem(win(tmp("good.vql")));
        w->saveAs();
        const QByteArray merged = readFile(tmp("merged.vql"));
        ASSERT_TRUE(merged.startsWith("<ver>"));
        ASSERT_LE(merged.size(), 3 * (bytes.size() + m_seed.size()) + 64);
        for (const QStringList& r : seedRecords) {
            if (mutate::holdsLines(bytes, r))
                ASSERT_TRUE(mutate::holdsLines(merged.mid(merged.indexOf('\n')), r)) << r.join("|").toStdString();
        }
        ASSERT_TRUE(merged.endsWith(m_seed.mid(m_seed.indexOf('\n') + 1)));
    }, {.count = 400});
}

// A sync from a damaged library copies the details of its whole records into the same files,
// and leaves the songs it holds no record of as they were.
TEST_F(LibraryRobustness, SyncingFromADamagedLibraryTakesOnlyWholeRecords)
{
    writeFile(tmp("mine.vql"), m_seed);
    const QByteArray other = seedLibrary(" (live)");
    const QList<QStringList> otherRecords = wholeRecords(other);
    const QString damaged = tmp("other.vql");
    frmLibrarySync* w = frmLibrarySync::get();
    w->show();
    mutate::run({other}, 1608, [&](const QByteArray& bytes) {
        writeFile(damaged, bytes);
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        libraryMan::openLibrary(win(tmp("mine.vql")));
        ASSERT_EQ(libraryMan::getSongCount(), 6);
        std::vector<std::string> before;
        for (int n = 1; n <= 6; ++n)
            before.push_back(detailsOf(libraryMan::songAt(n)));
        w->txtLibFrom->setText(win(damaged));
        // "Begin": a left click on its label.
        const QPointF at(3, 3);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->lbc[1]->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(w->lbc[1], &release);
        ASSERT_EQ(libraryMan::getSongCount(), 6);
        const QString text = textfile::decode(bytes).toLower();
        for (int n = 1; n <= 6; ++n) {
            const songPtr s = libraryMan::songAt(n);
            const QString name = s->longFilename();
            if (!text.contains("longfilename:" + name.toLower())) {
                ASSERT_EQ(detailsOf(s), before[size_t(n - 1)]) << "song " << n << " changed without a record";
                continue;
            }
            if (text.count("longfilename:" + name.toLower()) != 1)
                continue; // which record is copied last is not plain
            for (const QStringList& r : otherRecords) {
                if (field(r, "longFilename") != name || !mutate::holdsLines(bytes, r))
                    continue;
                ASSERT_EQ(s->title().toStdString(), field(r, "title").toStdString()) << "song " << n;
                ASSERT_EQ(s->artist().toStdString(), field(r, "artist").toStdString()) << "song " << n;
            }
        }
    }, {.count = 250});
}

// One input of the seeded run above, damaged thus: a huge number in the first record's duration,
// a bit flipped in a key of the second, and bytes of the fourth record (its ID number line)
// spliced into the second one's last fields. The second record is damaged, with the fourth's
// number; the fourth is whole, keeps its number, and is saved as it was.
TEST_F(LibraryRobustness, ARecordWithSplicedBytesOfALaterOneLeavesThatOneItsNumber)
{
    QByteArray bytes = m_seed;
    bytes.replace("duration:3:01", "duration:2147483648:01");
    const qsizetype second = bytes.indexOf("IDnum:7100010002");
    ASSERT_GT(second, 0);
    bytes.replace(bytes.indexOf("ID3_Copywrite", second), 13, "ID3_Cop9write");
    bytes.insert(bytes.indexOf("ID3_Gen", second) + 7, "\n IDnum:7100010004\r\n shortFilename:00010");
    const QString file = tmp("lib.vql");
    writeFile(file, bytes);
    libraryMan::openLibrary(win(file));
    ASSERT_EQ(libraryMan::getSongCount(), 6);
    const int four = libraryMan::getSongNumByID("7100010004");
    ASSERT_EQ(four, 4);
    EXPECT_EQ(libraryMan::songAt(four)->title(), "Track: four");
    EXPECT_NE(libraryMan::songAt(2)->IDnum(), "7100010004");

    libraryMan::saveLibrary();
    const QList<QStringList> saved = records(readFile(file));
    for (const QStringList& r : wholeRecords(m_seed))
        if (mutate::holdsLines(bytes, r))
            EXPECT_TRUE(saved.contains(withoutLinks(r))) << "lost: " << r.join("|").toStdString();
}
