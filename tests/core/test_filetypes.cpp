#include "settingsTestHelp.h"
#include "support/fixture.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include <QTimer>
#include <functional>

namespace {
QStringList shown(const QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}
QStringList stored()
{
    QStringList out;
    for (const auto& [k, v] : registry::getAllSettings("velloquin", "fileTypes"))
        out << k + "=" + v;
    return out;
}
}

class FileTypes : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        s = frmSettings::get();
    }
    frmSettings* s = nullptr;
};

TEST_F(FileTypes, FirstStartWritesTheUsualTypesAndAddingFlacIsSeenAtOnce)
{
    s->loadAudioFileTypes();
    EXPECT_EQ(shown(s->lstTypes), QStringList({"aif", "mp2", "mp3", "mp4", "ogg", "wav", "wma"}));
    EXPECT_EQ(stored().size(), 7);
    EXPECT_FALSE(toolBox::isMusicFileType("flac"));

    expectInputBox("Enter file type", "*.FLAC");
    userClick(s->lbcAddType);
    EXPECT_EQ(registry::getSetting("velloquin", "fileTypes", "type8"), "FLAC");
    EXPECT_EQ(shown(s->lstTypes), QStringList({"aif", "FLAC", "mp2", "mp3", "mp4", "ogg", "wav", "wma"}));
    for (const char* ext : {"flac", "Flac", "FLAC", "MP3", "wma"})
        EXPECT_TRUE(toolBox::isMusicFileType(ext)) << ext;
    EXPECT_FALSE(toolBox::isMusicFileType("txt"));
    EXPECT_FALSE(toolBox::isMusicFileType(""));
    EXPECT_TRUE(s->changes());

    // A type already known is stored again and shown twice.
    expectInputBox("Enter file type", "mp3");
    userClick(s->lbcAddType);
    EXPECT_EQ(registry::getSetting("velloquin", "fileTypes", "type9"), "mp3");
    EXPECT_EQ(shown(s->lstTypes).count("mp3"), 2);
}

TEST_F(FileTypes, AnswersThatAreNoPlainTypeAreRefused)
{
    s->loadAudioFileTypes();
    // Empty (Cancel) and over 32 characters: ignored without a word.
    expectInputBox("Enter file type", "");
    userClick(s->lbcAddType);
    expectInputBox("Enter file type", QString(33, 'a'));
    userClick(s->lbcAddType);
    // Types that would change a listing pattern: refused with a message.
    for (const char* answer : {"x.", "*.m p3", "a\"b", "*.*", "ogg;wav", "..\\x"}) {
        expectInputBox("Enter file type", answer);
        expectMsgBox("letters or digits", dialogs::vbOK);
        userClick(s->lbcAddType);
    }
    EXPECT_EQ(stored().size(), 7);
    EXPECT_FALSE(s->changes());
    // 32 letters and digits are fine.
    expectInputBox("Enter file type", QString(31, 'b') + "1");
    userClick(s->lbcAddType);
    EXPECT_EQ(stored().size(), 8);
}

TEST_F(FileTypes, RemovingRenumbersTheStoredKeysWithoutMarking)
{
    s->loadAudioFileTypes();
    s->lstTypes->item(5)->setSelected(true); // wav
    s->lstTypes->item(6)->setSelected(true); // wma
    userClick(s->lbcRemoveTypes);
    EXPECT_EQ(stored(), QStringList({"type1=aif", "type2=mp2", "type3=mp3", "type4=mp4", "type5=ogg"}));
    EXPECT_EQ(shown(s->lstTypes), QStringList({"aif", "mp2", "mp3", "mp4", "ogg"}));
    EXPECT_FALSE(toolBox::isMusicFileType("wav"));
    EXPECT_FALSE(s->changes());

    // Adding after a removal goes under the next number.
    expectInputBox("Enter file type", "flac");
    userClick(s->lbcAddType);
    EXPECT_EQ(registry::getSetting("velloquin", "fileTypes", "type6"), "flac");

    // Removing everything empties the section until the next load brings the usual types back.
    s->lstTypes->selectAll();
    userClick(s->lbcRemoveTypes);
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(s->lstTypes->count(), 0);
    EXPECT_FALSE(toolBox::isMusicFileType("mp3"));
    mainModule::loadSettings();
    EXPECT_EQ(stored().size(), 7);
    EXPECT_TRUE(toolBox::isMusicFileType("mp3"));
}

// A removal, and the first load that stores the usual types (at a start, or a Revert after all
// were removed), let the window answer before they show the list: a click on Add that reaches
// the window meanwhile is refused, so the list shown and the types stored stay alike.
TEST_F(FileTypes, AnAddClickedWhileTheListIsRemadeLeavesTheListAsStored)
{
    const auto storedTypes = [] {
        QStringList types;
        for (int n = 1; n <= stored().size(); ++n)
            types << registry::getSetting("velloquin", "fileTypes", "type" + QString::number(n));
        return types;
    };
    const QStringList usual{"aif", "mp2", "mp3", "mp4", "ogg", "wav", "wma"};
    const struct {
        const char* name;
        std::function<void()> remake;
        QStringList after;
    } cases[] = {
        {"the first load", [this] { s->loadAudioFileTypes(); }, usual},
        {"a removal",
         [this] {
             s->lstTypes->item(6)->setSelected(true); // wma
             userClick(s->lbcRemoveTypes);
         },
         usual.mid(0, 6)},
    };
    dialogs::setResponder([](const dialogs::Question& q) {
        return q.kind == dialogs::Kind::InputBox ? QVariant(QString("flac")) : QVariant(0);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTimer during;
        during.setSingleShot(true);
        QObject::connect(&during, &QTimer::timeout, s, [this] { userClick(s->lbcAddType); });
        during.start(0);
        c.remake();
        EXPECT_FALSE(during.isActive()) << "the window did not answer meanwhile";
        EXPECT_EQ(shown(s->lstTypes), storedTypes());
        EXPECT_EQ(shown(s->lstTypes), c.after);
    }
}

TEST_F(FileTypes, TheListEndsAtTheMarkerWhichIsNeverAMusicType)
{
    const char* types[] = {"mp3", "ogg", "wav", "NoType", "flac"};
    for (int i = 0; i < 5; ++i)
        registry::saveSetting("velloquin", "fileTypes", "type" + QString::number(i + 1), types[i]);
    s->loadAudioFileTypes();
    EXPECT_EQ(shown(s->lstTypes), QStringList({"mp3", "ogg", "wav"}));
    EXPECT_FALSE(toolBox::isMusicFileType("flac"));
    EXPECT_FALSE(toolBox::isMusicFileType("notype"));
    EXPECT_FALSE(toolBox::isMusicFileType("NOTYPE"));
    // A type added after the load goes right behind the last one read, so the test sees it at once.
    expectInputBox("Enter file type", "aac");
    userClick(s->lbcAddType);
    EXPECT_EQ(registry::getSetting("velloquin", "fileTypes", "type4"), "aac");
    EXPECT_TRUE(toolBox::isMusicFileType("AAC"));
}

TEST_F(FileTypes, TheKeptListFollowsTheStoreItWasReadFrom)
{
    registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
    EXPECT_TRUE(toolBox::isMusicFileType("mp3"));
    // Another store (a new settings file) is read afresh.
    qputenv("VELLOQUIN_SETTINGS", tmp("other.ini").toUtf8());
    EXPECT_FALSE(toolBox::isMusicFileType("mp3"));
    EXPECT_TRUE(toolBox::fileTypes().isEmpty());
}
