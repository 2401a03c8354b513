#include "podcastTest.h"
#include "dripServer.h"
#include "playlist/playlistMan.h"
#include "support/otherProcess.h"
#include "support/ownChild.h"
#include <QDir>
#include <QFileInfo>
#include <QTimer>

// A download whose command processor ends under it (killed, or its window closed) while the
// real downloader fetches from a slow server of our own.
class ProcessorEnds : public PodcastTest {
protected:
    void TearDown() override
    {
        playlistMan::reset();
        PodcastTest::TearDown();
    }
    // Runs fn from the message loop once the episode's part file grows.
    static void oncePartGrows(QTimer& timer, const QString& folder, const std::function<void()>& fn)
    {
        QObject::connect(&timer, &QTimer::timeout, [&timer, folder, fn] {
            if (partSize(folder) <= 0)
                return;
            timer.stop();
            fn();
        });
        timer.start(20);
    }
};

TEST_F(ProcessorEnds, ADownloadWhoseProcessorIsKilledFailsAndStopSignalsNoProcessThatTookItsNumber)
{
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 1000000\r\n\r\n";
    DripServer slow(head + QByteArray(1000000, 's'), 10000, 100); // ten seconds at least
    parse(itemLines("one.mp3", slow.address("/one.mp3")) + itemLines("two.mp3", slow.address("/two.mp3")));
    ASSERT_EQ(rssMan::getFileCount(), 2);
    const int songs = playlistMan::getSongCount();
    const QString down = tmp("down");
    frmSettings::get()->txtRssDownloadPath->setText(win(down));
    frmSettings::get()->chkShowBat->setChecked(false);
    // Only against a wait without end: Stop, half a minute on.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (frmRSSFileDownload::exists())
            click(frmRSSFileDownload::get()->lbcStop);
    });

    // The processor is killed mid-download, and nothing is pressed: the download ends by itself.
    {
        pid_t processor = 0;
        QTimer killer;
        oncePartGrows(killer, down, [&] {
            processor = otherProcess::processorOf(home());
            if (processor > 0)
                kill(processor, SIGKILL);
        });
        guard.start(30000);
        const qsizetype logged = debugLog().size();
        rssMan::sendFilesToAnotherMode(3, 1);
        guard.stop();
        ASSERT_GT(processor, 0);
        const QString said = debugLog().mid(logged);
        EXPECT_EQ(status(), "one.mp3 download failed: the command processor ended before the download did.");
        EXPECT_TRUE(said.contains("Error in clsThread.isOpen() : the command processor ended before its batch did: ["))
            << said.toStdString();
        EXPECT_TRUE(said.contains("Error in rssFile.download() : [" + slow.address("/one.mp3") +
                                  "] the command processor ended before the download did"))
            << said.toStdString();
        EXPECT_FALSE(otherProcess::anyNames(slow.address("/one.mp3"))); // the downloader went with it
        EXPECT_EQ(QDir(down).entryList(QDir::Files), QStringList());
        EXPECT_EQ(QDir(home()).entryList({"thread*.bat", "~*.lck"}, QDir::Files), QStringList());
        EXPECT_TRUE(rssMan::fileAt(1)->isNew());
    }

    // Killed again, and the user presses Stop before the wait looked: the killed processor is
    // this program's child, not yet collected, so its number is still its own and no other
    // program can have taken it; should the system give it out all the same, that program runs on.
    {
        pid_t processor = 0, other = 0;
        bool held = false;
        QTimer killer;
        oncePartGrows(killer, down, [&] {
            processor = otherProcess::processorOf(home());
            if (processor <= 0)
                return;
            kill(processor, SIGKILL); // a child of this program: its number is its own
            other = otherProcess::startAt(processor, 500);
            held = other <= 0 && ownChild::parentOf(processor) == getpid();
            click(frmRSSFileDownload::get()->lbcStop);
        });
        guard.start(30000);
        const qsizetype logged = debugLog().size();
        rssMan::sendFilesToAnotherMode(3, 2);
        guard.stop();
        ASSERT_GT(processor, 0);
        EXPECT_TRUE(held) << "the number " << processor << " of the killed processor was given to another program";
        const QString said = debugLog().mid(logged);
        EXPECT_EQ(status(), "two.mp3 download failed: stopped by the user.");
        EXPECT_TRUE(said.contains("Error in rssFile.download() : [" + slow.address("/two.mp3") + "] stopped by the user"))
            << said.toStdString();
        if (other > 0) {
            EXPECT_TRUE(otherProcess::runs(other)) << "the program at the number " << other << " was ended";
            otherProcess::end(other);
        }
        EXPECT_EQ(QDir(down).entryList(QDir::Files), QStringList());
        EXPECT_EQ(QDir(home()).entryList({"thread*.bat", "~*.lck"}, QDir::Files), QStringList());
    }
    EXPECT_EQ(playlistMan::getSongCount(), songs); // nothing was added
}
