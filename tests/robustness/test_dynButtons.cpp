#include "robustTest.h"
#include "mainwindow/frmMain.h"
#include "platform/fs.h"
#include "platform/textfile.h"

// The row of dynamic buttons is read at start-up and written at every settings save: a damaged
// file must give back every button that still reads.
TEST_F(RobustTest, DamagedButtonRowKeepsItsGoodButtonsOverASave)
{
    const QList<QByteArray> records{
        "<button>\r\n tooltip:Play the list\r\n function:play\r\n icon:12\r\n recording:False\r\n mode:0\r\n"
        " anymode:True\r\n</button>\r\n",
        "<button>\r\n tooltip:Save: now\r\n function:save:Library\r\n icon:-3\r\n recording:False\r\n mode:1\r\n"
        " anymode:False\r\n</button>\r\n",
        "<button>\r\n tooltip:R\xE9sum\xE9\r\n function:unknown\r\n icon:0\r\n recording:True\r\n mode:3\r\n"
        " anymode:False\r\n</button>\r\n",
        "<button>\r\n tooltip:\r\n function:shuffle\r\n icon:255\r\n recording:False\r\n mode:255\r\n"
        " anymode:True\r\n</button>\r\n"};
    frmMain* f = frmMain::get();
    const QString file = home() + "/dynButtons";
    // A second seed: numbers in hex that run far past 64 bits.
    const QByteArray hex = "<button>\r\n icon:&H1FFFFFFFFFFFFFFFFFFFF\r\n mode:&O7777777777777777777777777\r\n</button>\r\n";
    mutate::run({records.join(), hex}, 1610, [&](const QByteArray& bytes) {
        writeFile(file, bytes);
        f->loadDyns();
        dropDeleted();
        ASSERT_LE(f->dynCount(), bytes.count('<'));
        for (int n = 1; n <= f->dynCount(); ++n) {
            ASSERT_LE(f->dyn(n).tooltip.size() + f->dyn(n).function.size(), bytes.size());
            ASSERT_TRUE(f->dyn(n).mode >= 0 && f->dyn(n).mode <= 255);
        }
        f->saveDyns();
        // Written back in the form the damaged file came in (its code and line ends).
        const QString saved = textfile::splitLines(textfile::decode(readFile(file))).join(u'\n') + u'\n';
        for (const QByteArray& r : mutate::intactRecords(bytes, records))
            EXPECT_TRUE(saved.startsWith(textfile::splitLines(textfile::decode(r)).join(u'\n') + u'\n') ||
                        saved.contains(u'\n' + textfile::splitLines(textfile::decode(r)).join(u'\n') + u'\n'))
                << "lost: " << r.constData();
    }, {.count = 700});
}

TEST_F(RobustTest, ButtonRowOverItsCapIsRefusedWithALogLine)
{
    frmMain* f = frmMain::get();
    QByteArray huge = "<button>\r\n function:play\r\n</button>\r\n";
    huge += QByteArray(fs::cap::kMedium, 'x');
    writeFile(home() + "/dynButtons", huge);
    f->loadDyns();
    EXPECT_EQ(f->dynCount(), 0);
    EXPECT_TRUE(debugLog().contains("Error in frmMain.loadDyns() : File too large [" + appPath() + "\\dynButtons] : " +
                                    QString::number(huge.size()) + " bytes, at most " +
                                    QString::number(fs::cap::kMedium)));
}
