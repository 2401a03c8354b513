#include "podcastTest.h"
#include "core/mainModule.h"
#include "platform/registry.h"
#include "platform/textfile.h"
#include "support/looks.h"
#include "support/ownChild.h"
#include "support/unsavedWork.h"
#include <QProcess>
#include <QStringEncoder>
#include <csignal>

// The feeds list the settings remember ("feedsList") is what the user had: a run that never had
// a feeds list of its own writes back the one they name, and a run that opened, saved or made one
// writes its own.
namespace {

class FeedsListKept : public PodcastTest {
protected:
    static QString remembered()
    {
        registry::reset(); // read from the file, as the next run reads it
        return registry::getSetting("velloquin", "rss", "feedsList", "<missing>");
    }
};

// Every settings save of a run that never showed RSS Feeds: Apply, Okay, a log level chosen in
// the Debug menu. Then the runs that had a list of their own: opened, made new.
TEST_F(FeedsListKept, ASaveOfARunWithoutAFeedsListKeepsTheOneRemembered)
{
    mainModule::loadSettings();
    writeFile(tmp("mine.rfl"), textfile::encodeLines({"<feed>", " url:http://h/f.xml", "</feed>"}));
    const QString mine = win(tmp("mine.rfl"));
    registry::saveSetting("velloquin", "rss", "feedsList", mine);
    frmSettings* settings = frmSettings::get();
    const struct {
        const char* way;
        std::function<void()> save;
    } saves[] = {
        {"Apply", [&] { click(settings->lbc[0]); }},
        {"Okay", [&] { click(settings->lbc[1]); }},
        {"a log level", [] { frmMain::get()->menuItem("mnuDebugWhatNothing")->trigger(); }},
    };
    for (const auto& s : saves) {
        SCOPED_TRACE(s.way);
        settings->show();
        s.save();
        EXPECT_EQ(remembered(), mine);
    }
    EXPECT_EQ(rssMan::getFeedCount(), 0); // nothing of it was loaded meanwhile

    // A list opened in this run is the one remembered; a new list has no file yet.
    writeFile(tmp("other.rfl"), textfile::encodeLines({"<feed>", " url:gopher://h/f.xml", "</feed>"}));
    rssMan::openFeedsList(win(tmp("other.rfl")));
    ASSERT_TRUE(mainModule::saveSettings());
    EXPECT_EQ(remembered(), win(tmp("other.rfl")));
    rssMan::newFeedsList();
    ASSERT_TRUE(mainModule::saveSettings());
    EXPECT_EQ(remembered(), "");
}

// The program itself, started and ended (as a logout ends it) without RSS Feeds ever shown: its
// end saves the settings, and the feeds list they name is still there for the next start.
TEST_F(FeedsListKept, TheProgramsEndKeepsTheFeedsListItNeverLoaded)
{
    const QString root = tmp("run");
    unsavedWork::prepare(root);
    writeFile(root + "/mine.rfl", textfile::encodeLines({"<feed>", " url:http://h/f.xml", "</feed>"}));
    const QString mine = win(root + "/mine.rfl");
    registry::saveSetting("velloquin", "rss", "feedsList", mine);
    ASSERT_EQ(registry::getSetting("velloquin", "windows", "colwidth0", "<missing>"), "<missing>");

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELLOQUIN_HOME", root + "/prog");
    env.insert("VELLOQUIN_SETTINGS", root + "/settings.ini");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TMPDIR", root);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    registry::waitWritten(); // the program started reads the settings as written so far
    program.start(VQ_BIN_DIR "/Velloquin", {});
    ASSERT_TRUE(program.waitForStarted(30000));
    // The looks bound only a start that never comes.
    lookUntil([&] {
        return QString::fromUtf8(readFile(root + "/prog/debug.log")).contains("Loading lists of recently") ||
               program.state() != QProcess::Running;
    }, 1200);
    ASSERT_TRUE(ownChild::signal(program, SIGTERM)) << "it had ended: " << program.readAll().toStdString();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();

    unsavedWork::useFolder(root);
    EXPECT_NE(registry::getSetting("velloquin", "windows", "colwidth0", "<missing>"), "<missing>"); // the end saved
    EXPECT_EQ(remembered(), mine);
}

}

// A list recovered after a crash is saved to its own file in the code and line ends that file
// was in, though its recovery copy is UTF-8.
TEST_F(FeedsListKept, ARecoveredListIsSavedInTheFormOfItsOwnFile)
{
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    writeFile(tmp("theirs.rfl"), utf16(QStringLiteral("<feed>\n url:http://h/a.xml\n</feed>\n")));
    const QStringList recovered{"<feed>", " url:http://h/a.xml", "</feed>", "<feed>", " url:http://h/b.xml", "</feed>"};
    writeFile(tmp("copy.rfl"), textfile::encodeLines(recovered));
    ASSERT_TRUE(rssMan::openRecoveredFeedsList(win(tmp("copy.rfl")), win(tmp("theirs.rfl"))));
    rssMan::saveFeedsList();
    textfile::Form form;
    const QStringList saved = textfile::splitLines(textfile::decode(readFile(tmp("theirs.rfl")), &form));
    EXPECT_EQ(saved, rssMan::feedsListLines());
    EXPECT_EQ(saved.filter(" url:"), QStringList({" url:http://h/a.xml", " url:http://h/b.xml"}));
    EXPECT_EQ(form.code, textfile::Form::Code::Utf16LE);
    EXPECT_EQ(form.lineEnd, "\n");
    rssMan::reset();
}
