#pragma once
#include "platform/dialogs.h"
#include <gtest/gtest.h>
#include <QDateTime>
#include <QPointF>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

class QWidget;

// Each test gets its own program folder, settings file and drive map:
//   C: is "/", D: a "CD drive" and E: a "USB player", both on temporary folders.
// Dialogs are scripted: every question must be expected, in order, or the test fails.
class VqTest : public ::testing::Test {
protected:
    ~VqTest() override;
    void SetUp() override;
    void TearDown() override;

    // Host folders of the program folder and the two mapped drives.
    QString home() const { return m_home; }
    QString cdDir() const { return m_cd; }
    QString playerDir() const { return m_player; }
    // The program folder as the program sees it ("C:\tmp\...").
    QString appPath() const;
    // A host path under the temporary root, and the same as a Windows path.
    QString tmp(const QString& rel = QString()) const;
    static QString win(const QString& hostPath);

    // Expect a message box whose text contains `contains`, answered with `answer`.
    void expectMsgBox(const QString& contains, int answer);
    // The same, answered with what `answerWhenAsked` returns; it runs while the box is up.
    void expectMsgBox(const QString& contains, std::function<int()> answerWhenAsked);
    // Expect an input box; answered with `answer` ("" is Cancel).
    void expectInputBox(const QString& contains, const QString& answer);
    // Expect an open or save dialog (contains matches its title); answered with a Windows path.
    void expectOpenFile(const QString& contains, const QString& answer);
    void expectSaveFile(const QString& contains, const QString& answer);
    // Expect a modal window (contains matches its caption); `act` works the window and returns its code.
    void expectModal(const QString& contains, std::function<int(QWidget*)> act);
    // Texts of every question asked so far.
    const QStringList& asked() const { return m_asked; }

    // Fixes the clock at a date and time (the tick count follows it).
    void fixClock(const QDateTime& t);
    void advanceClock(int msecs);
    // Batch waits look at the lock file once a clock second: the clock is fixed and moved on a
    // second every 5 ms. The tick count, which tells when a batch is overdue, keeps to the real
    // clock: a busy machine that runs a batch slowly does not make it overdue.
    void fastClock();
    void stopFastClock();

    // The built-in player comes to the end of what it plays, and the playback watch ticks.
    static void playerReachesEnd();

    // A left click as the mouse gives it: press and release on the middle of the control (or at
    // a point of it). The release is where the control acts, and returns only when the action has.
    static void click(QWidget* w);
    static void click(QWidget* w, const QPointF& at);

    // Writes a file (host path), making its folders.
    static void writeFile(const QString& hostPath, const QByteArray& bytes);
    static QByteArray readFile(const QString& hostPath);
    // An exported HTML page's text. The page must open with UTF-8's byte-order mark, which a
    // browser reads the page's code from.
    static QString pageText(const QByteArray& bytes)
    {
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "the page opens with UTF-8's byte-order mark";
        return QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    }

    // Seconds of CPU this test program has used so far (all its threads, user and system).
    static double processCpuSeconds();

    // Runs `work` in a child process of the test as a user without root rights: the machine's
    // "nobody" when the test runs as root (whom no permission stops), else the test's own user.
    // The test's folder and all it holds are given to that user first, so that what the program
    // may write there, it can: a file of mode 0200 can be written but not read, and only the
    // program's own rules keep it from writing such a file over. The checks and the expected
    // questions of `work` are the test's: one that fails in the child fails the test. Returns
    // false, having skipped the test with the reason, where the system does not let the child be
    // that user or reach the folder.
    bool asUserWithoutRights(const std::function<void()>& work);
    // Writes a file of mode 0200 (host path): its owner may write it but not read it.
    static void writeWriteOnlyFile(const QString& hostPath, const QByteArray& bytes);

private:
    struct Expectation {
        dialogs::Kind kind;
        QString contains;
        QVariant answer;
        std::function<int(QWidget*)> act;
    };
    QVariant respond(const dialogs::Question& q);

public:
    // The variable that names the running test's folder to the test programs it runs in child
    // processes (death tests, a run of the program on a desktop of its own): what a child makes
    // goes inside it, and with it at the test's end.
    static constexpr const char* kParentRoot = "VQ_TEST_PARENT_ROOT";

private:
    // The test's folder: in the temporary folder, or in a child process inside the folder of the
    // test that runs it (the child may end without its fixture's end, and its folder goes with
    // its parent's).
    static QString rootTemplate();
    QTemporaryDir m_root{rootTemplate()};
    QString m_home, m_cd, m_player;
    std::deque<Expectation> m_expected;
    QStringList m_asked;
    QDateTime m_clock;
    qint64 m_skew = 0;
    std::unique_ptr<QTimer> m_fastTick;
};
