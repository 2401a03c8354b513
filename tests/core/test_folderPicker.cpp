/*
 * Drives the folder picker of the settings dialog's File Copying section through its controls. The
 * "..." label shows the picker and points its drive, folder and file lists at the path typed in
 * the box. Choosing a folder or drive in the lists writes the path back, and Enter in the box
 * points the lists without showing the picker. The fixture makes a folder tree the tests reach as
 * E:\Music\Rock, loads the settings and opens the section before each test. Only Enter marks the
 * dialog changed; the header drags the picker, and its labels expand and close it.
 */
#include "settingsTestHelp.h"
#include "support/fixture.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "platform/ui.h"

namespace {
// Trims each item's text, so items compare as bare names.
QStringList itemsOf(const QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text().trimmed();
    return out;
}

// A move event changes no button, so it gets NoButton and every other type gets LeftButton;
// buttons is what is held, and a move without LeftButton does not drag.
void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
}

class FolderPicker : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        // Written b first, so the expected a, b order in File1 does not come from the order of
        // creation; Live is an empty subfolder.
        writeFile(playerDir() + "/Music/Rock/b.mp3", "x");
        writeFile(playerDir() + "/Music/Rock/a.mp3", "x");
        QDir().mkpath(playerDir() + "/Music/Rock/Live");
        QDir().mkpath(cdDir() + "/Tracks");
        s = frmSettings::get();
        mainModule::loadSettings();
        s->jumpToSection("File Copying");
    }
    frmSettings* s = nullptr;
};

TEST_F(FolderPicker, DotsPointTheListsAtTheTypedFolderOnAnotherDriveAndShowThePicker)
{
    // Precondition: the drive list starts on c:, so the switch to e: below is seen.
    ASSERT_TRUE(s->Drive1->drive().startsWith("c:"));
    // The picker is moved away first, so the 720/420 checked below shows that "..." places it.
    s->frameLibHDDPath->move(ui::px(1500), ui::px(900));
    s->txtLibHDDCopyPath->setText("E:\\Music\\Rock");
    userClick(s->lbcLibHDDPathSelect);

    EXPECT_TRUE(s->frameLibHDDPath->isVisibleTo(s));
    EXPECT_EQ(ui::left(s->frameLibHDDPath), 720);
    EXPECT_EQ(ui::top(s->frameLibHDDPath), 420);
    EXPECT_TRUE(s->Drive1->drive().startsWith("e:"));
    // Moving the drive list to E: does not lose the typed folder to the drive's root.
    EXPECT_EQ(s->Dir1->path(), "E:\\Music\\Rock");
    EXPECT_EQ(s->txtLibHDDCopyPath->text(), "E:\\Music\\Rock");
    EXPECT_EQ(itemsOf(s->File1), QStringList({"a.mp3", "b.mp3"}));
    EXPECT_TRUE(itemsOf(s->Dir1).contains("Live"));
    // Showing the picker and pointing its lists never marks the dialog.
    EXPECT_FALSE(s->changes());
}

TEST_F(FolderPicker, ChoosingAFolderOrADriveSetsThePathWithoutMarkingTheDialog)
{
    s->txtLibHDDCopyPath->setText("E:\\Music\\Rock");
    userClick(s->lbcLibHDDPathSelect);
    // Dir1 takes the relative name under its current path, giving E:\Music\Rock\Live.
    s->Dir1->setPath("Live"); // as a double-click on the subfolder does
    EXPECT_EQ(s->txtLibHDDCopyPath->text(), "E:\\Music\\Rock\\Live");
    // Live holds no files, so File1 empties.
    EXPECT_TRUE(s->File1->count() == 0);

    s->Drive1->setDrive("d");
    EXPECT_EQ(s->Dir1->path(), "D:\\");
    EXPECT_EQ(s->txtLibHDDCopyPath->text(), "D:\\");
    EXPECT_FALSE(s->changes());
    EXPECT_EQ(s->lbc[0]->palette().color(QPalette::Window), QColor(0xFF, 0xC0, 0x80));
}

// On a first start the import folder is not made yet: the picker shows the nearest folder above
// it, and the setting stays the folder typed until the user chooses one.
TEST_F(FolderPicker, AFolderNotMadeYetShowsTheNearestFolderAboveIt)
{
    const QString planned = appPath() + "\\My Imported Music";
    ASSERT_EQ(s->txtLibHDDCopyPath->text(), planned);
    userClick(s->lbcLibHDDPathSelect);
    EXPECT_EQ(s->Dir1->path(), appPath());
    // The drive is the first two characters of appPath lowered, e.g. "C:" gives "c:".
    EXPECT_TRUE(s->Drive1->drive().startsWith(appPath().left(2).toLower()));
    EXPECT_GT(s->Dir1->count(), 0);
    EXPECT_EQ(s->txtLibHDDCopyPath->text(), planned);

    s->txtLibHDDCopyPath->setText("E:\\Music\\Rock\\New\\Deeper");
    userClick(s->lbcLibHDDPathSelect);
    // New does not exist, so the nearest existing folder above E:\Music\Rock\New\Deeper is Rock.
    EXPECT_EQ(s->Dir1->path(), "E:\\Music\\Rock");
    EXPECT_TRUE(s->Drive1->drive().startsWith("e:"));
    EXPECT_EQ(itemsOf(s->File1), QStringList({"a.mp3", "b.mp3"}));
    EXPECT_EQ(s->txtLibHDDCopyPath->text(), "E:\\Music\\Rock\\New\\Deeper");
    // Choosing a folder makes it the setting.
    s->Dir1->setPath("Live");
    EXPECT_EQ(s->txtLibHDDCopyPath->text(), "E:\\Music\\Rock\\Live");
    EXPECT_FALSE(s->changes());
}

// A path no list can show, on a picker that showed no folder yet: the drive's root.
TEST_F(FolderPicker, APathNoListCanShowStartsAtTheDrivesRoot)
{
    s->txtLibHDDCopyPath->setText("\\\\server\\share\\music");
    userClick(s->lbcLibHDDPathSelect);
    // The picker has shown no folder yet, so it falls back to the current drive's root.
    EXPECT_EQ(s->Dir1->path(), "C:\\");
    EXPECT_GT(s->Dir1->count(), 1);
    EXPECT_EQ(s->txtLibHDDCopyPath->text(), "\\\\server\\share\\music");
}

TEST_F(FolderPicker, PathsTheListsCannotShowLeaveThemAsTheyWere)
{
    s->txtLibHDDCopyPath->setText("E:\\Music");
    userClick(s->lbcLibHDDPathSelect);
    // Empty text, a UNC path and a drive that is not there: after the picker has shown E:\Music,
    // each leaves the lists where they were, and the box keeps what was typed.
    for (const QString& path : {QString(), QString("\\\\server\\share\\music"), QString("Q:\\Music")}) {
        s->txtLibHDDCopyPath->setText(path);
        userClick(s->lbcLibHDDPathSelect);
        EXPECT_EQ(s->Dir1->path(), "E:\\Music") << path.toStdString();
        EXPECT_TRUE(s->Drive1->drive().startsWith("e:")) << path.toStdString();
        EXPECT_EQ(s->txtLibHDDCopyPath->text(), path);
    }
}

TEST_F(FolderPicker, EnterInThePathBoxPointsTheListsAndMarksWithoutShowingThePicker)
{
    s->txtLibHDDCopyPath->setText("e:\\music\\rock");
    // Only Return acts; a plain key leaves the dialog unmarked.
    userKey(s->txtLibHDDCopyPath, Qt::Key_A, "a"); // other keys do nothing
    EXPECT_FALSE(s->changes());
    s->txtLibHDDCopyPath->setText("e:\\music\\rock");
    userKey(s->txtLibHDDCopyPath, Qt::Key_Return, "\r");
    EXPECT_TRUE(s->changes());
    EXPECT_FALSE(s->frameLibHDDPath->isVisibleTo(s));
    EXPECT_EQ(s->Dir1->path().toLower(), "e:\\music\\rock");
}

TEST_F(FolderPicker, HeaderDragExpandAndClose)
{
    userClick(s->lbcLibHDDPathSelect);
    QWidget* p = s->frameLibHDDPath;
    const QPoint start = p->pos();

    // Each move shifts the picker by the pointer's offset from the press point (40,5) in header
    // coordinates: (60,15) gives (20,10).
    mouse(s->lblHeader, QEvent::MouseButtonPress, {40, 5}, Qt::LeftButton);
    mouse(s->lblHeader, QEvent::MouseMove, {60, 15}, Qt::LeftButton);
    EXPECT_EQ(p->pos(), start + QPoint(20, 10));
    // Without the left button a move does nothing.
    mouse(s->lblHeader, QEvent::MouseMove, {90, 45}, Qt::NoButton);
    EXPECT_EQ(p->pos(), start + QPoint(20, 10));
    // A move that would bring the left or top edge to 0 or less stops the picker.
    mouse(s->lblHeader, QEvent::MouseMove, QPoint(40 - p->x(), 5), Qt::LeftButton);
    mouse(s->lblHeader, QEvent::MouseMove, QPoint(40, 5 - p->y()), Qt::LeftButton);
    EXPECT_EQ(p->pos(), start + QPoint(20, 10));
    mouse(s->lblHeader, QEvent::MouseMove, QPoint(40 - p->x() + 1, 5 - p->y() + 1), Qt::LeftButton);
    EXPECT_EQ(p->pos(), QPoint(1, 1));

    userClick(s->lbcExpand);
    EXPECT_EQ(s->lbcExpand->text(), "<");
    EXPECT_EQ(ui::height(p), 4575);
    EXPECT_EQ(s->lbcExpand->palette().color(QPalette::Window), QColor(0xC0, 0xFF, 0xC0));
    userClick(s->lbcExpand);
    EXPECT_EQ(s->lbcExpand->text(), ">");
    EXPECT_EQ(ui::height(p), 2895);

    userClick(s->lbcFrameClose);
    EXPECT_FALSE(p->isVisibleTo(s));
    // The close and drag above do not keep the moved place: "..." puts the picker at 720/420
    // again.
    userClick(s->lbcLibHDDPathSelect); // "..." brings it back to its place
    EXPECT_EQ(ui::left(p), 720);
    EXPECT_EQ(ui::top(p), 420);
}
