#include "mainWindowTest.h"
#include "core/mainModule.h"
#include "mainwindow/frmImages.h"
#include "platform/ui.h"
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QSet>

using namespace dialogs;

namespace {
class DynButtons : public MainWindowTest {
protected:
    QString file() const { return home() + "/dynButtons"; }
    // A row of buttons bound to "a", "b", ... (any-mode, icon n).
    void makeRow(int n)
    {
        f->setDynsLocked(false);
        for (int i = 0; i < n; ++i) {
            f->createDynButton();
            f->assignDynButton(QString(QChar('a' + i)), i + 1, "tip", true);
        }
    }
    QString order() const
    {
        QString s;
        for (int n = 1; n <= f->dynCount(); ++n)
            s += f->dyn(n).function;
        return s;
    }
    // Drags button d so that its left edge ends at left, and releases it.
    void dragTo(int d, int left)
    {
        PictureBox* b = f->picDynButton[static_cast<size_t>(d)];
        f->dynMouseDown(d, 1, 0);
        const int x = left - ui::left(b) + ui::width(b) / 2;
        f->dynMouseMove(d, 1, x);
        f->dynMouseUp(d, 1);
    }
};
}

TEST_F(DynButtons, CreateAndDeleteFollowTheLockAndTheRecordingButton)
{
    f->setDynsLocked(true);
    expectMsgBox("Dynamic buttons are locked.\r\nClick the padlock to unlock and allow changes to dynamic buttons.", vbOK);
    f->createDynButton();
    EXPECT_EQ(f->dynCount(), 0);

    f->setDynsLocked(false);
    EXPECT_FALSE(f->imgDynLock[0]->isVisibleTo(f));
    EXPECT_TRUE(f->imgDynLock[1]->isVisibleTo(f));
    listman::switchMode(2);
    f->createDynButton();
    ASSERT_EQ(f->dynCount(), 1);
    EXPECT_EQ(f->dyn(1).function, "unknown");
    EXPECT_EQ(f->dyn(1).mode, 2);
    EXPECT_TRUE(f->dyn(1).anymode);
    EXPECT_EQ(f->lbStatus->text(), "Dynamic button recording, select menu item");
    EXPECT_EQ(ui::left(f->picDynButton[1]), 60);
    EXPECT_TRUE(f->picDynButton[1]->raised());

    f->createDynButton();
    EXPECT_EQ(f->dynCount(), 1);
    EXPECT_EQ(f->lbStatus->text(), "Cannot create a new dynamic button while another is recording");

    // Bound in the Library list to a list command: mode 0, drawn greyed elsewhere.
    listman::switchMode(0);
    f->menuItem("mnuLibSaveLibrary")->trigger();
    EXPECT_EQ(f->dyn(1).mode, 0);
    EXPECT_FALSE(f->picDynButton[1]->raised());
    const int cell = ui::px(465);
    EXPECT_EQ(f->picDynButton[1]->picture().toImage(), frmImages::get()->imgDynEnabled.copy(7 * cell, 0, cell, cell).toImage());
    listman::switchMode(1);
    EXPECT_EQ(f->picDynButton[1]->picture().toImage(), frmImages::get()->imgDynDisabled.copy(7 * cell, 0, cell, cell).toImage());

    f->setDynsLocked(true);
    expectMsgBox("Dynamic buttons are locked.", vbOK);
    f->dynMouseDown(1, 2, 0);
    f->dynMouseUp(1, 2); // a right click deletes, but not while locked
    EXPECT_EQ(f->dynCount(), 1);
    f->setDynsLocked(false);
    f->dynMouseDown(1, 2, 0);
    f->dynMouseUp(1, 2);
    EXPECT_EQ(f->dynCount(), 0);
}

TEST_F(DynButtons, DraggingReordersByTheGapTheCentreLandsIn)
{
    makeRow(4);
    dragTo(1, 1060 + 250); // centre between the left edges of 3 and 4
    EXPECT_EQ(order(), "bcad");
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(f->picDynButton[static_cast<size_t>(n)]->x(), ui::px((n - 1) * 500 + 60));

    dragTo(4, -400); // left of the first
    EXPECT_EQ(order(), "dbca");
    dragTo(1, 2000); // beyond the last
    EXPECT_EQ(order(), "bcad");
    dragTo(2, 600); // hardly moved: order kept, buttons back in place
    EXPECT_EQ(order(), "bcad");
    EXPECT_EQ(f->picDynButton[2]->x(), ui::px(560));

    // A locked row does not drag: the release is a click.
    f->setDynsLocked(true);
    clearLog();
    dragTo(1, 2000);
    EXPECT_EQ(order(), "bcad");
    EXPECT_TRUE(debugLog().contains("function [b] undefined"));
}

TEST_F(DynButtons, FileRoundTripAndTolerantLoad)
{
    makeRow(0);
    f->saveDyns();
    EXPECT_EQ(readFile(file()), QByteArray()); // an empty row, an empty file

    f->setDynsLocked(false);
    f->createDynButton();
    f->assignDynButton("save:Library", -3, "Tip: with colon ", false);
    f->createDynButton(); // still recording when saved
    f->saveDyns();
    EXPECT_EQ(readFile(file()), QByteArray("<button>\r\n tooltip:Tip: with colon \r\n function:save:Library\r\n icon:-3\r\n"
                                           " recording:False\r\n mode:0\r\n anymode:False\r\n</button>\r\n"
                                           "<button>\r\n tooltip:Click on a menu item to assign it's function to this "
                                           "button\r\n function:unknown\r\n icon:0\r\n recording:True\r\n mode:0\r\n"
                                           " anymode:True\r\n</button>\r\n"));
    f->loadDyns();
    ASSERT_EQ(f->dynCount(), 2);
    EXPECT_EQ(f->dyn(1).tooltip, "Tip: with colon ");
    EXPECT_EQ(f->dyn(1).function, "save:Library");
    EXPECT_EQ(f->dyn(1).icon, -3);
    EXPECT_TRUE(f->dyn(2).recording);
    EXPECT_TRUE(f->picDynButton[2]->raised());
    EXPECT_EQ(f->findRecordingDynButton(), 2);

    writeFile(file(), "<BUTTON>\r\n  Icon  :7.6\r\n recording:TRUE\r\n anymode:yes\r\n mode:6.5\r\n</button>\r\n"
                      "<b>\r\n icon:6.5\r\n recording:t\r\n anymode:\r\n</b>\r\n"
                      "</button>\r\n<button>\r\n function:after\r\n</button>\r\n");
    f->loadDyns();
    ASSERT_EQ(f->dynCount(), 3); // a stray closing line is skipped
    EXPECT_EQ(f->dyn(1).icon, 8);
    EXPECT_EQ(f->dyn(1).mode, 6);
    EXPECT_TRUE(f->dyn(1).recording);
    EXPECT_FALSE(f->dyn(1).anymode);
    EXPECT_EQ(f->dyn(2).icon, 6);
    EXPECT_TRUE(f->dyn(2).recording);
    EXPECT_EQ(f->dyn(3).function, "after");

    // Damage costs nothing: a number out of range is left aside with a log line, a block
    // without its opening line changes no other record, and one without its closing line ends
    // where the next begins. Saving again keeps every record that reads, and writes back what
    // could not be read as it was.
    clearLog();
    writeFile(file(), "<button>\r\n tooltip:A\r\n mode:300\r\n icon:2\r\n</button>\r\n"
                      " tooltip:lost\r\n function:lost\r\n</button>\r\n"
                      "<button>\r\n function:b\r\n"
                      "<button>\r\n function:c\r\n mode:1\r\n</button>\r\n"
                      "<button>\r\n function:d\r\n");
    f->loadDyns();
    ASSERT_EQ(f->dynCount(), 4);
    EXPECT_EQ(f->picDynButton.size(), 5u);
    EXPECT_EQ(order(), "bcd");
    EXPECT_EQ(f->dyn(1).tooltip, "A");
    EXPECT_EQ(f->dyn(1).mode, 0);
    EXPECT_EQ(f->dyn(1).icon, 2);
    EXPECT_EQ(f->dyn(3).mode, 1);
    EXPECT_TRUE(debugLog().contains("Error in frmMain.loadDyns() : 6 Overflow [ mode:300]"));
    f->saveDyns();
    const QByteArray saved = readFile(file());
    EXPECT_TRUE(saved.startsWith("<button>\r\n tooltip:A\r\n function:\r\n icon:2\r\n recording:False\r\n mode:0\r\n"
                                 " anymode:False\r\n mode:300\r\n</button>\r\n"))
        << saved.constData();
    EXPECT_TRUE(saved.endsWith("</button>\r\n tooltip:lost\r\n function:lost\r\n</button>\r\n")) << saved.constData();
    f->loadDyns();
    EXPECT_EQ(f->dynCount(), 4);
    EXPECT_EQ(order(), "bcd");
    f->saveDyns();
    EXPECT_EQ(readFile(file()), saved);
    QFile::remove(file());
    f->loadDyns();
    EXPECT_EQ(f->dynCount(), 0);

    // A file that is there but cannot be read is not written over.
    const QByteArray huge = "<button>\r\n function:play\r\n</button>\r\n" + QByteArray(5 * 1024 * 1024, 'x');
    writeFile(file(), huge);
    f->loadDyns();
    EXPECT_EQ(f->dynCount(), 0);
    f->createDynButton();
    f->saveDyns();
    EXPECT_EQ(readFile(file()), huge);
    EXPECT_TRUE(debugLog().contains("Error in frmMain.saveDyns() : not saved: " + appPath() + "\\dynButtons could not be read"));
}

// The button file is Windows-1252 as it always was: a caption with a letter that code has no
// place for keeps it (on a line of UTF-8), and a file an editor saved in UTF-8 with LF line ends is
// saved back so.
TEST_F(DynButtons, CaptionsKeepEveryLetterAndTheFileItsForm)
{
    QFile::remove(file());
    f->loadDyns();
    f->setDynsLocked(false);
    f->createDynButton();
    f->assignDynButton("play", 1, QString::fromUtf8("Caf\u00e9"), true);
    f->createDynButton();
    f->assignDynButton("stop", 2, QString::fromUtf8("\u266a \u041c\u0438\u0440"), true);
    f->saveDyns();
    const QByteArray saved = readFile(file());
    EXPECT_TRUE(saved.contains(" tooltip:Caf\xE9\r\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains(" tooltip:\xE2\x99\xAA \xD0\x9C\xD0\xB8\xD1\x80\r\n")) << saved.toStdString();
    f->loadDyns();
    ASSERT_EQ(f->dynCount(), 2);
    EXPECT_EQ(f->dyn(1).tooltip, QString::fromUtf8("Caf\u00e9"));
    EXPECT_EQ(f->dyn(2).tooltip, QString::fromUtf8("\u266a \u041c\u0438\u0440"));

    // A file of plain ASCII takes a new letter in Windows-1252.
    writeFile(file(), "<button>\r\n function:play\r\n</button>\r\n");
    f->loadDyns();
    f->createDynButton();
    f->assignDynButton("stop", 2, QString::fromUtf8("Caf\u00e9"), true);
    f->saveDyns();
    EXPECT_TRUE(readFile(file()).contains(" tooltip:Caf\xE9\r\n")) << readFile(file()).toStdString();

    writeFile(file(), "<button>\n tooltip:Caf\xC3\xA9\n function:play\n</button>\n");
    f->loadDyns();
    ASSERT_EQ(f->dynCount(), 1);
    f->saveDyns();
    EXPECT_EQ(readFile(file()).toStdString(), "<button>\n tooltip:Caf\xC3\xA9\n function:play\n icon:0\n recording:False\n"
                                              " mode:0\n anymode:False\n</button>\n");
}

TEST_F(DynButtons, SettingsLoadAndSaveCarryTheRow)
{
    makeRow(2);
    mainModule::saveSettings();
    EXPECT_TRUE(readFile(file()).contains("function:b"));
    f->loadDyns();
    writeFile(file(), "<button>\r\n function:x\r\n</button>\r\n");
    mainModule::loadSettings();
    EXPECT_EQ(order(), "x");
}

TEST_F(DynButtons, EveryCommandIconIsAPictureFromTheIconThemeOrDrawn)
{
    QSet<int> icons;
    for (QAction* a : f->menuBar()->findChildren<QAction*>()) {
        frmMain::Command c;
        if (!a->objectName().isEmpty() && f->commandOf(a->objectName(), c))
            icons << c.icon;
    }
    ASSERT_GT(icons.size(), 20);
    // An icon theme of plain colours, one per picture it has.
    auto colourOf = [](int n) { return QColor::fromHsv((n * 47) % 360, 255, 200); };
    writeFile(tmp("icons/vqtest/index.theme"),
              "[Icon Theme]\nName=vqtest\nDirectories=apps\n\n[apps]\nSize=32\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    QDir().mkpath(tmp("icons/vqtest/apps"));
    for (int n : icons) {
        const QString name = frmImages::iconThemeName(n);
        if (name.isEmpty())
            continue;
        QImage picture(32, 32, QImage::Format_ARGB32);
        picture.fill(colourOf(n));
        ASSERT_TRUE(picture.save(tmp("icons/vqtest/apps/" + name + ".png")));
    }
    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({tmp("icons")});
    QIcon::setThemeName("vqtest");
    frmImages::unload();
    const QImage strip = frmImages::get()->imgDynEnabled.toImage();
    const int cell = ui::px(465);
    QSet<QByteArray> pictures;
    int themed = 0;
    for (int n : icons) {
        const QImage one = strip.copy(n * cell, 0, cell, cell);
        pictures << QByteArray(reinterpret_cast<const char*>(one.constBits()), one.sizeInBytes());
        if (frmImages::iconThemeName(n).isEmpty())
            continue;
        ++themed;
        EXPECT_EQ(one.pixel(cell / 2, cell / 2), colourOf(n).rgb()) << "icon " << n;
    }
    EXPECT_GT(themed, 15);
    EXPECT_EQ(pictures.size(), icons.size()); // every icon its own picture
    QIcon::setThemeSearchPaths(oldPaths);
    QIcon::setThemeName(oldTheme);
    frmImages::unload();
}
