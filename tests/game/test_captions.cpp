#include "gametest.h"
#include "support/captions.h"
#include "game/frmBuy.h"
#include "game/frmMain.h"
#include <QApplication>

// The game's windows: every caption reads in full with the fonts this machine gives them.
TEST(GameCaptions, NoWindowCutsACaption)
{
    QList<CutCaption> cut;
    for (QWidget* w : std::initializer_list<QWidget*>{quorrick::frmMain::get(), quorrick::frmBuy::get()}) {
        w->show();
        QApplication::processEvents();
        for (CutCaption c : cutCaptions(w)) {
            c.widget = w->metaObject()->className() + QString(": ") + c.widget;
            cut << c;
        }
        w->hide();
    }
    quorrick::frmBuy::unload();
    quorrick::frmMain::unload();
    EXPECT_TRUE(cut.isEmpty()) << cut.size() << " cut:\n" << describe(cut).toStdString();
}
