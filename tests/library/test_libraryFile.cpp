#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "platform/fs.h"
#include "song/song.h"
#include "support/fixture.h"
#include <QFile>

using namespace dialogs;

namespace {

class LibraryFileTest : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
    }
    void TearDown() override
    {
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        VqTest::TearDown();
    }
    // Opens a copy of a file of the test data as the library.
    QString openCopy(const QString& name)
    {
        writeFile(tmp(name), readFile(QString(VQ_TEST_DATA) + "/" + name));
        libraryMan::openLibrary(win(tmp(name)));
        return tmp(name);
    }
};

// A library of every kind of record (texts of several scripts, a line of Windows-1252, line
// ends of each kind, a byte-order mark, numbers written otherwise, unknown keys, remixes) is saved
// byte for byte as earlier versions of the program saved it.
TEST_F(LibraryFileTest, SavedBytesAreThoseOfEarlierVersions)
{
    expectMsgBox("Overflow", vbOK);
    const QString path = openCopy("library_mixed.vql");
    ASSERT_EQ(libraryMan::getSongCount(), 5);
    libraryMan::saveLibrary();
    EXPECT_EQ(readFile(path), readFile(QString(VQ_TEST_DATA) + "/library_mixed_saved.vql"));
}

}
