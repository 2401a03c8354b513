#include "support/fixture.h"
#include "platform/registry.h"
#include "support/ownChild.h"
#include "support/unsavedWork.h"
#include "desktopSession.h"
#include "waylandProxy.h"
#include "mainwindow/frmPlayer.h"
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <memory>

// The program on a Wayland desktop (a headless weston), with XWayland beside the compositor and
// without: it runs through X where it can, says so of its docking where it cannot, and when the
// compositor goes away (a logout, a crash) or ends the connection with a protocol error, it ends
// through its whole end with code 0. Where the compositor does not tell a window's place, the
// place stored for the next start on X stays as it was.
namespace {

class WaylandEnds : public VqTest {
protected:
    static bool inRun() { return !qEnvironmentVariableIsEmpty("VQ_WAYLAND_RUN"); }

    // Waits for pred with the event loop of this process idle; false when it never held.
    static bool waitUntil(const std::function<bool()>& pred, int most = 60000)
    {
        for (int waited = 0; waited < most; waited += 50) {
            if (pred())
                return true;
            QThread::msleep(50);
        }
        return pred();
    }
};

// A headless compositor of the test's own; it ends with the test.
class Compositor {
public:
    explicit Compositor(bool xwayland)
    {
        if (QStandardPaths::findExecutable("weston").isEmpty() || !m_runtime.isValid())
            return;
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        m_weston.setProcessEnvironment(env);
        QStringList args{"--backend=headless-backend.so", "--socket=vq-test", "--idle-time=0",
                         "--log=" + m_runtime.filePath("weston.log")};
        if (xwayland)
            args << "--xwayland";
        m_weston.start("weston", args);
        if (!m_weston.waitForStarted(10000))
            return;
        // Running once its socket is there and, with XWayland, once it names the X display.
        const QRegularExpression display("listening on display :(\\d+)");
        m_running = waitLong([&] {
            if (!QFile::exists(m_runtime.filePath("vq-test")))
                return false;
            if (!xwayland)
                return true;
            QFile log(m_runtime.filePath("weston.log"));
            const QRegularExpressionMatch m =
                log.open(QIODevice::ReadOnly) ? display.match(QString::fromLocal8Bit(log.readAll()))
                                              : QRegularExpressionMatch();
            if (m.hasMatch())
                m_display = ":" + m.captured(1);
            return m.hasMatch();
        });
    }
    ~Compositor() { crash(); }
    bool running() const { return m_running; }
    QString runtime() const { return m_runtime.path(); }
    QString xDisplay() const { return m_display; }
    // Goes away at once, as a compositor that crashes.
    void crash()
    {
        if (m_weston.state() == QProcess::NotRunning)
            return;
        ownChild::signal(m_weston, SIGKILL);
        m_weston.waitForFinished(30000);
    }

private:
    static bool waitLong(const std::function<bool()>& pred)
    {
        for (int waited = 0; waited < 30000; waited += 50) {
            if (pred())
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    QTemporaryDir m_runtime;
    QProcess m_weston;
    QString m_display;
    bool m_running = false;
};

} // namespace

// The program's run on the compositor, in the process the test below starts (skipped elsewhere):
// it notes the platform it runs on and what the player's Position menu says, leaves its work
// unsaved, and waits for the end.
TEST_F(WaylandEnds, TheProgramOnTheCompositor)
{
    if (!inRun())
        GTEST_SKIP() << "runs in the process that TheCompositorGoingAwayEndsTheProgramThroughItsEnd starts";
    const QString root = qEnvironmentVariable("VQ_WAYLAND_RUN");
    unsavedWork::runThen(
        root,
        [root] {
            frmPlayer* p = frmPlayer::get();
            QStringList position;
            const auto* menu = qobject_cast<const QMenu*>(p->mnuGlueBottom->parent());
            for (const QAction* a : menu ? menu->actions() : QList<QAction*>())
                if (!a->isSeparator())
                    position << a->text() + (a->isEnabled() ? "" : " (off)") + (a->isChecked() ? " (checked)" : "");
            // Whole before its name shows: the test reads it as soon as it is there.
            unsavedWork::write(root + "/platform.part", QGuiApplication::platformName().toUtf8() + "\n" +
                                                            position.join("\n").toUtf8());
            QFile::rename(root + "/platform.part", root + "/platform");
        },
        0, asked());
}

TEST_F(WaylandEnds, TheCompositorGoingAwayEndsTheProgramThroughItsEnd)
{
    if (inRun())
        GTEST_SKIP() << "the run on the compositor";
    enum Ending { Crash, CrashWithXWayland, ProtocolError };
    for (const Ending ending : {Crash, CrashWithXWayland, ProtocolError}) {
        const bool xwayland = ending == CrashWithXWayland;
        SCOPED_TRACE(xwayland ? "XWayland beside the compositor" : ending == Crash ? "Wayland alone" : "a protocol error");
        Compositor weston(xwayland);
        if (!weston.running())
            GTEST_SKIP() << "no headless weston" << (xwayland ? " with XWayland" : "")
                         << " (scripts/install-deps installs weston, xwayland and qt6-wayland)";
        const QString root = tmp(xwayland ? "xwayland" : ending == Crash ? "wayland" : "protocol");
        unsavedWork::writeLists(root);
        // The main window's place as a start on X stored it.
        unsavedWork::useFolder(root);
        registry::saveSetting("velloquin", "windows", "mainTop", "4500");
        registry::saveSetting("velloquin", "windows", "mainLeft", "3000");
        // The protocol error comes from a go-between in the compositor's place.
        std::unique_ptr<WaylandProxy> proxy;
        if (ending == ProtocolError) {
            proxy = std::make_unique<WaylandProxy>(weston.runtime(), "vq-proxy", weston.runtime() + "/vq-test");
            ASSERT_TRUE(proxy->listening());
        }
        // A Wayland session as desktops start one; the user chose no platform.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", weston.runtime());
        env.insert("WAYLAND_DISPLAY", proxy ? "vq-proxy" : "vq-test");
        env.insert("XDG_SESSION_TYPE", "wayland");
        env.remove("QT_QPA_PLATFORM");
        if (xwayland)
            env.insert("DISPLAY", weston.xDisplay());
        else
            env.remove("DISPLAY");
        env.insert("VQ_WAYLAND_RUN", root);
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        registry::waitWritten(); // the program started reads the settings as written so far
        run.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=WaylandEnds.TheProgramOnTheCompositor"});
        ASSERT_TRUE(run.waitForStarted(10000));
        // The program has left its work unsaved ("left") and then noted what it saw ("platform",
        // written last): the compositor goes only after both.
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(root + "/platform") || run.state() == QProcess::NotRunning; }))
            << "the program did not start";
        ASSERT_TRUE(QFile::exists(root + "/left") && QFile::exists(root + "/platform")) << run.readAll().toStdString();
        const QStringList seen = QString::fromUtf8(unsavedWork::read(root + "/platform")).split('\n');
        if (proxy)
            proxy->failWithProtocolError();
        else
            weston.crash();
        ASSERT_TRUE(run.waitForFinished(60000)) << "still running after the compositor went";
        const QString output = QString::fromLocal8Bit(run.readAll());
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();

        // Through X where XWayland is there: the player docks. On Wayland alone the menu says
        // docking is not available, and offers none.
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.first(), xwayland ? "xcb" : "wayland");
        if (xwayland) {
            EXPECT_TRUE(seen.contains("Glue to bottom of main form (checked)")) << seen.join(" | ").toStdString();
        } else {
            EXPECT_TRUE(seen.contains("Docking is not available on this desktop (off)")) << seen.join(" | ").toStdString();
            EXPECT_TRUE(seen.contains("Glue to bottom of main form (off)")) << seen.join(" | ").toStdString();
            EXPECT_TRUE(seen.contains("Unglue (checked)")) << seen.join(" | ").toStdString();
        }

        // The whole end ran: the unsaved lists kept for the next start, the edits stored, and no
        // work file left.
        unsavedWork::useFolder(root);
        EXPECT_TRUE(registry::getSetting("velloquin", "plugins", "ripper").startsWith("rip it my way"));
        EXPECT_EQ(unsavedWork::workFiles(root).join(", "), "");
        const QString log = QString::fromUtf8(unsavedWork::read(root + "/prog/debug.log"));
        EXPECT_EQ(unsavedWork::librarySongs(root + "/recovered-library.vql"),
                  QStringList({"Song 1|Calm|0", "Song 2||40"}))
            << log.toStdString() << output.toStdString();
        EXPECT_TRUE(QFile::exists(root + "/recovered-playlist.m3u"));
        EXPECT_TRUE(log.contains("Ending at once on the loss of the display")) << log.toStdString();
        if (ending == ProtocolError)
            EXPECT_TRUE(output.contains("experienced a fatal error")) << output.toStdString();
        // Wayland told no place: the stored one stays for the next start on X.
        if (!xwayland) {
            EXPECT_EQ(registry::getSetting("velloquin", "windows", "mainTop", ""), "4500");
            EXPECT_EQ(registry::getSetting("velloquin", "windows", "mainLeft", ""), "3000");
        }
    }
}

// Started by a desktop that names both an X display and a Wayland one (a Wayland session with
// XWayland, as most are), the program itself runs through X: its main window shows on the X
// display, framed by the window manager at the place stored for it, and a SIGTERM ends it through
// its end with code 0.
TEST_F(WaylandEnds, StartedWithBothDisplaysTheProgramRunsOnX)
{
    if (inRun())
        GTEST_SKIP() << "the run on the compositor";
    if (!desktopSession::missing().isEmpty())
        GTEST_SKIP() << "no X desktop: " << desktopSession::missing().toStdString();
    Compositor weston(false);
    if (!weston.running())
        GTEST_SKIP() << "no headless weston (scripts/install-deps installs weston and qt6-wayland)";
    const QString root = tmp("both");
    unsavedWork::useFolder(root);
    registry::saveSetting("velloquin", "confirmations", "checkUpdates", "0");
    registry::saveSetting("velloquin", "confirmations", "showSplash", "0");
    registry::saveSetting("velloquin", "general", "autoLoadLibrary", "0");
    registry::saveSetting("velloquin", "windows", "mainLeft", "4500");
    registry::saveSetting("velloquin", "windows", "mainTop", "3000");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", weston.runtime());
    env.insert("WAYLAND_DISPLAY", "vq-test");
    env.insert("XDG_SESSION_TYPE", "wayland");
    env.remove("QT_QPA_PLATFORM"); // DISPLAY stays: the tests' own X desktop
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    registry::waitWritten(); // the program started reads the settings as written so far
    run.start(QString(VQ_BIN_DIR) + "/Velloquin", {});
    ASSERT_TRUE(run.waitForStarted(10000));
    struct Ends {
        QProcess& run;
        ~Ends()
        {
            if (run.state() != QProcess::NotRunning) {
                run.kill();
                run.waitForFinished(30000);
            }
        }
    } ends{run};
    unsigned long window = 0;
    desktopSession::waitFor(
        [&] { return run.state() == QProcess::NotRunning || (window = desktopSession::windowTitled("Velloquin 3.7.3")); },
        60000);
    ASSERT_NE(window, 0ul) << "no main window on the X display: " << run.readAll().toStdString();
    QRect frame;
    desktopSession::waitFor([&] { return (frame = desktopSession::outerOnScreen(window)).topLeft() == QPoint(300, 200); });
    EXPECT_EQ(frame.topLeft(), QPoint(300, 200)) << "not framed where it was stored";

    ASSERT_TRUE(ownChild::signal(run, SIGTERM));
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << run.readAll().toStdString();
    // Its end stored the place it had on X.
    registry::reset();
    EXPECT_EQ(registry::getSetting("velloquin", "windows", "mainLeft", ""), "4500");
}
