#include "mainWindowTest.h"
#include "support/looks.h"
#include "app/mainModule.h"
#include "app/singleRun.h"
#include "core/frmConfirm.h"
#include "core/mainModule.h"
#include "support/ownChild.h"
#include "core/appLinks.h"
#include "mainwindow/frmSongDetails.h"
#include "platform/MediaPlayer.h"
#include "platform/registry.h"
#include "players/frmFindFile.h"
#include "playlist/frmFindCDTrack.h"
#include "podcasts/frmRSSDownload.h"
#include "podcasts/frmRSSFeedDetails.h"
#include "podcasts/rssMan.h"
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>

// The program run in its own message loop, as the user runs it: every window that refuses a
// close is open, with edits in some, a play waits for the sound system and the locate-file
// window waits for an answer; then the user confirms Exit. The loop returns, and nothing is
// asked after the exit question.
namespace {
enum class ExitBy { Menu, CloseBox };

class ExitEnds : public MainWindowTest {
protected:
    // Starts the program with a library of one song, opens the windows, confirms Exit and ends
    // the process: 0 when the loop returned with code 0, only the exit question was asked and
    // the open edits were stored; 1 otherwise; 2 when the program was still running half a
    // minute after the exit was confirmed.
    [[noreturn]] void runToTheEnd(ExitBy by)
    {
        registry::saveSetting("velloquin", "confirmations", "checkUpdates", "0");
        registry::saveSetting("velloquin", "general", "autoLoadLibrary", "0");
        registry::saveSetting("velloquin", "general", "songPlayer", "0");
        // The sound system's check does not answer within the test: a play waits for it. (It
        // starts with the program, as the settings load.)
        MediaPlayer::setSilentBackend(false);
        writeFile(tmp("hang.sh"), "#!/bin/sh\nexec sleep 120\n");
        QFile::setPermissions(tmp("hang.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        MediaPlayer::setCheckProgram(tmp("hang.sh"), 120000);
        MediaPlayer::forgetBackendCheck();
        writeFile(tmp("m/Song 1.mp3"), "1");

        QElapsedTimer sinceConfirmed;
        QTimer guard; // a program that did not end is ended here
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [this] {
            fprintf(stderr, "still running half a minute after the exit was confirmed; questions %d: %s\n",
                    static_cast<int>(asked().size()), qPrintable(asked().join(" | ")));
            fflush(stderr);
            MediaPlayer::forgetBackendCheck();
            std::_Exit(2);
        });
        // Once the program's own loop runs (not the start-up's turns of it): the windows, each
        // with what the user left in it.
        QTimer start;
        QObject::connect(&start, &QTimer::timeout, [&] {
            if (QThread::currentThread()->loopLevel() == 0)
                return;
            start.stop();
            openNumbered(1, win(tmp("m")));
            libraryMan::showSongDetails(1);
            frmSongDetails::get()->txtSongDetails[9]->setText("Calm"); // the mood, not yet stored
            frmSettings* settings = frmSettings::get();
            settings->jumpToSection("plugins");
            settings->txtPluginScript[0]->setPlainText("rip it my way");
            appLinks::get().showCDTrackFinder("AUDIOCD", 1, QString(88, '0'), "D");
            frmRSSDownload::get()->show();
            rssMan::parseFeedData("<item>\r\n<author>Ann</author>\r\n<title>Episode</title>\r\n<enclosure url=\""
                                  "http://127.0.0.1:20000/e.mp3\" length=\"100\" type=\"audio/mpeg\"/>\r\n</item>\r\n");
            rssMan::setDirty(true);
            rssMan::showFileDetails(1);
            frmRSSFeedDetails::get()->txtStat[3]->setText("Bea"); // the author, not yet stored
            frmRSSFeedDetails::get()->setChanges(true);
            // The locate-file window waits for its answer, and inside that wait the details
            // window's Play waits for the sound system.
            QTimer::singleShot(0, [] {
                QString folder;
                frmFindFile::askForSongFolder(*libraryMan::songAt(1), folder);
            });
            QTimer::singleShot(0, [] { click(frmSongDetails::get()->imgPlay); });
        });
        start.start(20);
        // Once the play waits, the user confirms Exit.
        QTimer confirm;
        QObject::connect(&confirm, &QTimer::timeout, [&] {
            if (f->lbStatus->text() != "Waiting for the sound system to answer...")
                return;
            confirm.stop();
            expectMsgBox("Are you sure you wish to exit? Warnings:", dialogs::vbOK);
            sinceConfirmed.start();
            guard.start(30000);
            if (by == ExitBy::Menu)
                f->menuItem("mnuFileExit")->trigger();
            else
                f->close();
        });
        confirm.start(20);

        const int code = mainModule::runProgram(QString());
        const double seconds = sinceConfirmed.isValid() ? sinceConfirmed.elapsed() / 1000.0 : -1;
        MediaPlayer::forgetBackendCheck();
        const QString mood = libraryMan::songAt(1) ? libraryMan::songAt(1)->mood() : QString();
        const QString author = rssMan::fileAt(1) ? rssMan::fileAt(1)->author() : QString();
        const QString script = registry::getSetting("velloquin", "plugins", "ripper", QString());
        const bool ended = code == 0 && f->endStage() == 4 && asked().size() == 1 && mood == "Calm" &&
                           author == "Bea" && script.startsWith("rip it my way");
        fprintf(stderr, "returned %d after %.1f s, questions %d: %s; mood %s, author %s, script %s\n", code,
                seconds, static_cast<int>(asked().size()), qPrintable(asked().join(" | ")), qPrintable(mood),
                qPrintable(author), qPrintable(script.left(20)));
        fflush(stderr);
        std::_Exit(ended ? 0 : 1);
    }

    // The running copy asks the exit question about unsaved work; while it is up, a later start
    // of the install comes with a library of its own, and the start-up's update check finds a
    // newer version, whose offer waits its turn behind the question. The user answers OK, or
    // Cancel, once the question has been up longer than a later start waits without a word.
    // Ends the process: 0 when each went as it should, 1 otherwise, 2 when the program still ran
    // a minute on.
    [[noreturn]] void exitQuestionWithALaterStartAndAnOfferWaiting(bool ok)
    {
        registry::saveSetting("velloquin", "confirmations", "checkUpdates", "0");
        registry::saveSetting("velloquin", "general", "autoLoadLibrary", "0");
        registry::saveSetting("velloquin", "general", "debugLogEverything", "True");
        registry::saveSetting("velloquin", "general", "debugLogErrors", "False");
        QTcpServer site; // the maker's site, with a newer version
        site.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&site, &QTcpServer::newConnection, [&site] {
            QTcpSocket* s = site.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                if (!s->readAll().endsWith("\r\n\r\n"))
                    return;
                s->write("HTTP/1.0 200 OK\r\n\r\nzqtver: 3.7.4\r\n");
                s->disconnectFromHost();
            });
        });
        registry::saveSetting("velloquin", "general", "makerWebSite", "http://127.0.0.1:" + QString::number(site.serverPort()));
        writeFile(tmp("third.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:id1\r\n title:Song 1\r\n path:" +
                                        win(tmp()).toUtf8() + "\r\n longFilename:Song 1.mp3\r\n duration:3:00\r\n"
                                        "</song>\r\n");
        const QString third = win(tmp("third.vql"));
        if (singleRun::claim(QString()) != singleRun::Start::First) {
            fprintf(stderr, "another copy runs with the test's settings\n");
            std::_Exit(1);
        }
        dialogs::setResponder({}); // the boxes themselves, clicked as the user clicks them

        QProcess later;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        later.setProcessEnvironment(env);
        later.setProcessChannelMode(QProcess::MergedChannels);
        int exitQuestions = 0, offers = 0;
        bool asking = false, ending = false, laterStarted = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            fprintf(stderr, "still running a minute on; exit questions %d, offers %d\n%s\n", exitQuestions, offers,
                    qPrintable(debugLog().right(3000)));
            fflush(stderr);
            // The later start ends with the test: nothing of it runs on behind it.
            if (later.state() != QProcess::NotRunning) {
                ownChild::signal(later, SIGKILL);
                later.waitForFinished(30000);
            }
            std::_Exit(2);
        });
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (QThread::currentThread()->loopLevel() == 0)
                return;
            if (!asking) {
                asking = true;
                guard.start(60000);
                libraryMan::setDirty(true);
                QTimer::singleShot(0, [] { mainModule::confirmExit(); });
                return;
            }
            QWidget* modal = QApplication::activeModalWidget();
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box && box->isVisible() && box->text().startsWith("Are you sure you wish to exit?")) {
                if (!laterStarted) {
                    laterStarted = true;
                    registry::waitWritten(); // the program started reads the settings as written so far
                    later.start(VQ_BIN_DIR "/Velloquin", {third});
                    later.waitForStarted(30000); // neither running nor ended until then
                    frmSettings::get()->opnUpdateNotify[2]->setChecked(true);
                    mainModule::setStartupUpdateCheck(true);
                    f->checkUpdates(false);
                }
                // The question stays up past the time a later start waits without a word: it
                // has been told to keep waiting more often than fits in that time (or it has
                // stopped waiting, which the end finds).
                const QString log = debugLog();
                if (log.contains("A later start waits with its command line [" + third + "]") &&
                    log.contains(" -> Version on server:3.7.4") &&
                    (singleRun::waitsAnswered() > 3 * singleRun::kAnswerMs / (2 * singleRun::kStillWaitMs) ||
                     later.state() != QProcess::Running)) {
                    ++exitQuestions;
                    box->button(ok ? QMessageBox::Ok : QMessageBox::Cancel)->click();
                }
                return;
            }
            if (qobject_cast<frmConfirm*>(modal) && modal->isVisible()) {
                ++offers;
                frmConfirm::get()->cmd[2]->click(); // "Ignore"
                return;
            }
            // Kept running: once the line handed over is acted on, the user leaves, saving nothing.
            if (!ok && !ending && debugLog().contains("Command line handed over [" + third + "]") &&
                later.state() == QProcess::NotRunning) {
                ending = true;
                libraryMan::setDirty(false);
                QTimer::singleShot(0, [] { mainModule::confirmExit(); });
            }
        });
        user.start(10);

        const int code = mainModule::runProgram(QString());
        // Confirmed: the later start runs itself with its line once this copy has ended.
        // The looks bound only a start that never comes.
        lookUntil([&] {
            return !ok || debugLog().contains("Command line arguments [" + third + "]") ||
                   later.state() != QProcess::Running;
        }, 1500, 20);
        const QString log = debugLog();
        const bool laterRan = log.count("Starting program") == 2 && log.contains("Command line arguments [" + third + "]");
        const bool laterHanded = log.contains("Command line handed over [" + third + "]") &&
                                 later.state() == QProcess::NotRunning && later.exitCode() == 0;
        if (later.state() == QProcess::Running) {
            ownChild::signal(later, SIGTERM);
            later.waitForFinished(30000);
        }
        const bool good = code == 0 && exitQuestions == 1 && offers == (ok ? 0 : 1) &&
                          (ok ? laterRan && !laterHanded : laterHanded && !laterRan) && later.exitCode() == 0;
        fprintf(stderr, "returned %d; exit questions %d, offers %d; the later start %s; %s\n", code, exitQuestions,
                offers, laterRan ? "ran itself" : laterHanded ? "handed its line over" : "did neither",
                good ? "all well" : qPrintable("log:\n" + log.right(4000)));
        fflush(stderr);
        std::_Exit(good ? 0 : 1);
    }
};
}

TEST_F(ExitEnds, EveryWindowOpenAndWaitsRunningTheLoopReturnsWithNothingAskedAfterTheExitQuestion)
{
    // The program's own loop runs, and ends, in a process of its own, each time with windows in
    // another order in Qt's list of windows.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (ExitBy by : {ExitBy::Menu, ExitBy::CloseBox})
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(std::string(by == ExitBy::Menu ? "File > Exit" : "the close box") + ", run " +
                         std::to_string(run + 1));
            EXPECT_EXIT(runToTheEnd(by), ::testing::ExitedWithCode(0), "returned 0 after");
        }
}

TEST_F(ExitEnds, ALaterStartWaitsWhileTheExitIsAskedAndOKDropsTheQuestionsWaitingBehindIt)
{
    // OK: the offer waiting behind the exit question is never shown (nothing it would start is
    // started), and the later start, which waited, runs itself with its library. Cancel: the
    // program goes on, the offer comes next, and the line handed over is acted on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        EXPECT_EXIT(exitQuestionWithALaterStartAndAnOfferWaiting(ok), ::testing::ExitedWithCode(0), "all well");
    }
}
