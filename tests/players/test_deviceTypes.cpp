/*
 * Tests of the MP3 player types: reading deviceTypes.xml, a run of "<device type>" blocks of
 * "key:value" lines, into mp3man's type list, clamping or dropping values out of range, saving the
 * list back in the file's own text form with every line it could not read kept, and the settings
 * dialog's add, update and remove. Further tests look a player's type up by device number, build
 * the names a sync copies songs to, and store a naming pattern through its own window. The fixture
 * writes the raw file bytes and reads the type names back from the list and from the dialog's list
 * box.
 */
#include "playertest.h"
#include "platform/fs.h"
#include "players/frmAddMP3Device.h"
#include "players/frmCustomNamingStructure.h"
#include <QComboBox>
#include "platform/textfile.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QStringEncoder>

using namespace dialogs;

namespace {

class DeviceTypes : public PlayerTest {
protected:
    // The bytes are written as given, so each test controls the text encoding and the line ends.
    void writeTypes(const QByteArray& text) { writeFile(home() + "/deviceTypes.xml", text); }
    static QStringList names()
    {
        QStringList out;
        for (int n = 1; n <= mp3man::typeCount(); ++n)
            out << mp3man::getType(n).name();
        return out;
    }
    static QStringList listBox()
    {
        QStringList out;
        QListWidget* l = frmSettings::get()->lstMP3DeviceTypes;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }
};

// Read as shown: "NAME" counts as the name key, an empty root stays empty, "TRUE" is true, method
// 7 and size "abc" fall to 0, and a customNaming value keeps the colons after the first; a second
// name line does not replace the first.
TEST_F(DeviceTypes, FileBlocksAreReadByTheirTrimmedKeysAndShownInTheDialog)
{
    writeTypes("<device type>\r\n"
               "NAME:Car Stereo\r\n"
               "  root:\r\n"
               "  subFolderForArtist:TRUE\r\n"
               "  fileNamingMethod:7\r\n"
               "  maxFilenameSize:abc\r\n"
               "  customNaming:%ar - %ti: live\r\n"
               "  name :ignored\r\n"
               "</device type>\r\n"
               "junk line\r\n"
               "<device type>\n"
               "  name:iPod shuffle\n"
               "  fileNamingMethod:3\n"
               "  maxFilenameSize:12.5\n"
               "  addTrackNumToID3Tag:True\n"
               "</end of any block>\n"
               "<device type>\n"
               "  name:" + QByteArray(60, 'x') + "\n"); // no closing line: read to the end
    mp3man::loadDeviceTypes();

    // "iPod shuffle" is stored as "_iPod Shuffle", apart from the built-in type of that name, and
    // the 60 x's of the unclosed last block are cut to 50.
    ASSERT_EQ(names(), QStringList({"Car Stereo", "_iPod Shuffle", QString(50, 'x')}));
    clsMP3DeviceType& car = mp3man::getType(1);
    EXPECT_EQ(car.rootFolderAsStored(), "");
    EXPECT_TRUE(car.createSubFolderForArtist());
    EXPECT_EQ(car.fileNamingMethod(), 0);
    EXPECT_EQ(car.maxFilenameSize(), 0);
    EXPECT_EQ(car.customNaming(), "%ar - %ti: live");
    clsMP3DeviceType& shuffle = mp3man::getType(2);
    EXPECT_EQ(shuffle.fileNamingMethod(), 3);
    // A size of 12.5 is read as 12; addTrackNumToID3Tag True leaves writeID3v1Tag false.
    EXPECT_EQ(shuffle.maxFilenameSize(), 12);
    EXPECT_FALSE(shuffle.writeID3v1Tag());

    // Listed (the list box sorts them); the fields show the last type read.
    frmSettings* f = frmSettings::get();
    QStringList listed = listBox();
    listed.sort();
    EXPECT_EQ(listed, QStringList({"Car Stereo", "_iPod Shuffle", QString(50, 'x')}));
    // The name field holds the 50 x's, so loading the file filled the fields from each type in
    // turn.
    EXPECT_EQ(f->txtDeviceStat[0]->text(), QString(50, 'x'));
    // The second type was shown with its track number: both ID3 boxes checked.
    shuffle.populateSettingsDialog();
    EXPECT_TRUE(f->chkMP3DeviceID3[0]->isChecked());
    EXPECT_TRUE(f->chkMP3DeviceID3[1]->isChecked());
    EXPECT_TRUE(f->opnMP3DeviceFileNaming[3]->isChecked());
}

// Sizes are held to the 16-bit range: -99999 becomes -32768 and 40000 becomes 32767; method 9 is
// outside 0 to 4 and becomes 0. Each of these gets a log line, and the type is still read.
TEST_F(DeviceTypes, BadValuesAreClampedWithALogLineAndNoTypeIsLostByAStartAndAnExit)
{
    writeTypes("<device type>\n  name:One\n  maxFilenameSize:-99999\n</device type>\n"
               "<device type>\n  name:Two\n  maxFilenameSize:40000\n  root:Kept\n  fileNamingMethod:9\n"
               "</device type>\n"
               "<device type>\n  name:Three\n</device type>\n");
    mp3man::loadDeviceTypes();
    ASSERT_EQ(names(), QStringList({"One", "Two", "Three"}));
    EXPECT_EQ(mp3man::getType(1).maxFilenameSize(), -32768);
    EXPECT_EQ(mp3man::getType(2).maxFilenameSize(), 32767);
    EXPECT_EQ(mp3man::getType(2).rootFolderAsStored(), "Kept");
    EXPECT_EQ(mp3man::getType(2).fileNamingMethod(), 0);
    const QString log = QString::fromUtf8(readFile(home() + "/debug.log"));
    EXPECT_TRUE(log.contains("Error in clsMP3DeviceType.loadSelf() : maxFilenameSize 40000 of the device type [Two] "
                             "is out of range, using 32767"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("fileNamingMethod 9 of the device type [Two] is not one of 0 to 4"));
    EXPECT_EQ(listBox().size(), 3);

    // The exit writes every type back, and the next start reads them all.
    ASSERT_TRUE(mp3man::saveDeviceTypes());
    mp3man::loadDeviceTypes();
    EXPECT_EQ(names(), QStringList({"One", "Two", "Three"}));
    EXPECT_EQ(mp3man::getType(2).maxFilenameSize(), 32767);
}

// What a types file holds that cannot be read (a value out of range that cannot be clamped, a key
// of no field, a line outside every type) is written back as it was; a file that could not be
// read at all is not written over.
TEST_F(DeviceTypes, WhatCouldNotBeReadIsKeptThroughASave)
{
    writeTypes("junk before\r\n"
               "<device type>\r\n  name:Two\r\n  fileNamingMethod:9\r\n  colour:blue\r\n  no colon here\r\n"
               "  root:Kept\r\n</device type>\r\n"
               "junk after\r\n");
    mp3man::loadDeviceTypes();
    ASSERT_EQ(names(), QStringList({"Two"}));
    EXPECT_EQ(mp3man::getType(1).fileNamingMethod(), 0);
    mp3man::getType(1).fileNamingMethod(2); // changed by the user meanwhile
    ASSERT_TRUE(mp3man::saveDeviceTypes());
    const QByteArray saved = readFile(home() + "/deviceTypes.xml");
    EXPECT_TRUE(saved.contains("  disableID3v2Tag:False\r\n  fileNamingMethod:9\r\n  colour:blue\r\n  no colon here\r\n"
                               "</device type>\r\n"))
        << saved.constData();
    // "junk before" follows the last block as well: every line that was outside the blocks is
    // written after them, in the order read.
    EXPECT_TRUE(saved.endsWith("</device type>\r\njunk before\r\njunk after\r\n")) << saved.constData();
    mp3man::loadDeviceTypes();
    // On reload the saved "fileNamingMethod:2" is read first, and the kept "fileNamingMethod:9"
    // after it is out of range, so the value stays 2.
    EXPECT_EQ(mp3man::getType(1).fileNamingMethod(), 2) << "what could not be read never overrides a value";
    EXPECT_EQ(mp3man::getType(1).rootFolderAsStored(), "Kept");
    ASSERT_TRUE(mp3man::saveDeviceTypes());
    // A second save with nothing changed writes the same bytes.
    EXPECT_EQ(readFile(home() + "/deviceTypes.xml"), saved);

    // About 5 MiB of padding after the block: the load reads no type, and the save that follows is
    // refused with a message, leaving the file as it was.
    const QByteArray huge = "<device type>\r\n  name:Big\r\n</device type>\r\n" + QByteArray(5 * 1024 * 1024, 'x');
    writeTypes(huge);
    mp3man::loadDeviceTypes();
    EXPECT_EQ(mp3man::typeCount(), 0);
    clsMP3DeviceType t;
    t.name("New");
    mp3man::setDevicesForTests({}, {t});
    expectMsgBox("The MP3 player types were not saved: the file " + appPath() + "\\deviceTypes.xml could not be read",
                 vbOK);
    EXPECT_FALSE(mp3man::saveDeviceTypes());
    EXPECT_EQ(readFile(home() + "/deviceTypes.xml"), huge);
    QFile::remove(home() + "/deviceTypes.xml");
    mp3man::loadDeviceTypes(); // no file: the next save writes one again
}

// A types file an editor saved in Windows-1252 with LF line ends, or in UTF-16, reads and is
// saved back in that form.
TEST_F(DeviceTypes, AFileInAnotherFormIsReadAndSavedBackInIt)
{
    QStringEncoder wide(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
    const struct {
        const char* what;
        QByteArray bytes;
    } forms[] = {
        {"windows-1252, LF", "my caf\xE9 player\n<device type>\n  name:Caf\xE9\n</device type>\n"},
        {"utf-16le", wide(QString::fromUtf8("my caf\u00e9 player\r\n<device type>\r\n  name:Caf\u00e9\r\n</device type>\r\n"))},
        {"utf-16le, an XML declaration",
         QStringEncoder(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom)(QString::fromUtf8(
             "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\nmy caf\u00e9 player\r\n<device type>\r\n  name:Caf\u00e9\r\n"
             "</device type>\r\n"))},
        {"iso-8859-1 declared, a comment, CR",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r<!-- players -->\rmy caf\xE9 player\r<device type>\r"
         "  name:Caf\xE9\r</device type>\r"},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.what);
        writeTypes(f.bytes);
        mp3man::loadDeviceTypes();
        ASSERT_EQ(names(), QStringList({QString::fromUtf8("Caf\u00e9")}));
        ASSERT_TRUE(mp3man::saveDeviceTypes());
        const QByteArray saved = readFile(home() + "/deviceTypes.xml");
        mp3man::loadDeviceTypes();
        EXPECT_EQ(names(), QStringList({QString::fromUtf8("Caf\u00e9")}));
        textfile::Form form;
        textfile::decode(saved, &form);
        textfile::Form was;
        textfile::decode(f.bytes, &was);
        EXPECT_EQ(form.code, was.code);
        EXPECT_EQ(form.lineEnd, was.lineEnd);
        EXPECT_TRUE(textfile::decode(saved).endsWith(QString::fromUtf8("</device type>") + QString::fromLatin1(was.lineEnd) +
                                                           QString::fromUtf8("my caf\u00e9 player") + QString::fromLatin1(was.lineEnd)));
        // A declaration and comment before the types stay before them.
        const QStringList head = textfile::splitLines(textfile::decode(f.bytes)).filter(QRegularExpression("^<[?!]"));
        EXPECT_EQ(textfile::splitLines(textfile::decode(saved)).mid(0, head.size()), head);
    }
}

// A block with no closing line ends where the next "<device type>" begins, so One keeps root
// "First" and Two's fields stay Two's; the stray closing line makes no type.
TEST_F(DeviceTypes, ABlockThatLostItsClosingLineEndsWhereTheNextBegins)
{
    writeTypes("<device type>\r\n  name:One\r\n  root:First\r\n"
               "<device type>\r\n  name:Two\r\n  fileNamingMethod:2\r\n</device type>\r\n"
               "</device type>\r\n" // a closing line of no block
               "<device type>\r\n  name:Three\r\n</device type>\r\n");
    mp3man::loadDeviceTypes();
    ASSERT_EQ(names(), QStringList({"One", "Two", "Three"}));
    EXPECT_EQ(mp3man::getType(1).rootFolderAsStored(), "First");
    EXPECT_EQ(mp3man::getType(1).fileNamingMethod(), 0);
    EXPECT_EQ(mp3man::getType(2).rootFolderAsStored(), "");
    EXPECT_EQ(mp3man::getType(2).fileNamingMethod(), 2);
    // The exit writes all three back.
    ASSERT_TRUE(mp3man::saveDeviceTypes());
    mp3man::loadDeviceTypes();
    EXPECT_EQ(names(), QStringList({"One", "Two", "Three"}));
}

// A folder named deviceTypes.xml makes the write fail: a message box, a log line and false are
// returned.
TEST_F(DeviceTypes, AFailedSaveIsReported)
{
    clsMP3DeviceType t;
    t.name("Car Stereo");
    mp3man::setDevicesForTests({}, {t});
    QDir().mkpath(home() + "/deviceTypes.xml/in the way"); // a folder where the file belongs
    expectMsgBox("deviceTypes.xml: a folder has that name.", vbOK);
    EXPECT_FALSE(mp3man::saveDeviceTypes());
    EXPECT_TRUE(QString::fromUtf8(readFile(home() + "/debug.log")).contains("Error in mp3man.saveDeviceTypes() : could not write"));
}

// An empty list writes a file of no bytes; one type is written with every field in a fixed order,
// booleans as "True"/"False" and CRLF line ends.
TEST_F(DeviceTypes, SavedTypesReadBackTheSameAndAnEmptyListWritesAnEmptyFile)
{
    mp3man::saveDeviceTypes();
    EXPECT_EQ(readFile(home() + "/deviceTypes.xml"), QByteArray());

    clsMP3DeviceType t;
    t.name("Car Stereo");
    t.rootFolder("Music\\");
    t.createSubFolderForArtist(true);
    t.maxFilenameSize(-3);
    t.fileNamingMethod(4);
    t.customNaming("%ar - %ti");
    t.disableID3v2Tag(true);
    mp3man::setDevicesForTests({}, {t});
    mp3man::saveDeviceTypes();
    EXPECT_EQ(readFile(home() + "/deviceTypes.xml"),
              "<device type>\r\n  name:Car Stereo\r\n  root:Music\\\r\n  subFolderForArtist:True\r\n"
              "  subFolderForAlbum:False\r\n  maxFilenameSize:-3\r\n  fileNamingMethod:4\r\n"
              "  customNaming:%ar - %ti\r\n  addTrackNumToID3Tag:False\r\n  writeID3v1Tag:False\r\n"
              "  disableID3v2Tag:True\r\n</device type>\r\n");
    mp3man::loadDeviceTypes();
    ASSERT_EQ(mp3man::typeCount(), 1);
    // A root stored as "Music\\" reads back through rootFolder() as "\\Music"; a negative size
    // such as -3 is kept.
    EXPECT_EQ(mp3man::getType(1).rootFolder(), "\\Music");
    EXPECT_EQ(mp3man::getType(1).maxFilenameSize(), -3);
    EXPECT_TRUE(mp3man::getType(1).disableID3v2Tag());

    // The settings load and save carry the file.
    QFile::remove(home() + "/deviceTypes.xml");
    EXPECT_TRUE(mainModule::saveSettings());
    EXPECT_TRUE(QFile::exists(home() + "/deviceTypes.xml"));
}

// "Standard" is reserved, 51 characters is past the 50 allowed, and an empty name adds nothing
// silently, so no type is made.
TEST_F(DeviceTypes, AddUpdateRefusesReservedAndLongNamesAndUpdatesByNameInAnyCase)
{
    frmSettings* f = frmSettings::get();
    f->txtDeviceStat[0]->setText("Standard");
    expectMsgBox("Cannot use that device name, it is reserved.", vbOK);
    mp3man::saveDeviceTypeFromSettings();
    f->txtDeviceStat[0]->setText(QString(51, 'n'));
    expectMsgBox("Cannot add this device, device names are limited to 50 characters.", vbOK);
    mp3man::saveDeviceTypeFromSettings();
    f->txtDeviceStat[0]->setText("");
    mp3man::saveDeviceTypeFromSettings();
    EXPECT_EQ(mp3man::typeCount(), 0);

    f->txtDeviceStat[0]->setText("Car Stereo");
    f->txtDeviceStat[1]->setText("My\\Songs:");
    f->txtDeviceStat[2]->setText("20 chars");
    f->chkMP3DeviceSubfolders[0]->setChecked(false);
    f->chkMP3DeviceSubfolders[1]->setChecked(true); // ignored without the artist folder
    f->opnMP3DeviceFileNaming[2]->setChecked(true);
    mp3man::saveDeviceTypeFromSettings();
    ASSERT_EQ(mp3man::typeCount(), 1);
    // The root loses its backslash and colon ("My\\Songs:" to "MySongs"), "20 chars" gives a size
    // of 20, and the album folder stays off with the artist folder off.
    EXPECT_EQ(mp3man::getType(1).rootFolderAsStored(), "MySongs");
    EXPECT_EQ(mp3man::getType(1).maxFilenameSize(), 20);
    EXPECT_FALSE(mp3man::getType(1).createSubFolderForAlbum());
    EXPECT_EQ(mp3man::getType(1).fileNamingMethod(), 2);
    EXPECT_EQ(listBox(), QStringList({"Car Stereo"}));

    // The same name in another case updates that type, taking the new case, rather than adding a
    // second one.
    f->txtDeviceStat[0]->setText("car stereo");
    f->opnMP3DeviceFileNaming[1]->setChecked(true);
    mp3man::saveDeviceTypeFromSettings();
    ASSERT_EQ(mp3man::typeCount(), 1);
    EXPECT_EQ(mp3man::getType(1).name(), "car stereo");
    EXPECT_EQ(mp3man::getType(1).fileNamingMethod(), 1);

    // Remove with nothing selected lists the types again; with the entry selected it goes.
    f->lstMP3DeviceTypes->clearSelection();
    mp3man::removeSelectedDeviceTypes();
    EXPECT_EQ(mp3man::typeCount(), 1);
    f->lstMP3DeviceTypes->item(0)->setSelected(true);
    mp3man::removeSelectedDeviceTypes();
    EXPECT_EQ(mp3man::typeCount(), 0);
}

// A type name typed with a blank at its end is the name without it, so the player of that type
// finds its type after a restart, as the types file's reader reads the name; a player stored
// with such a name by an earlier run finds its type as well.
TEST_F(DeviceTypes, ATypeNameTypedWithABlankAtItsEndFindsItsPlayerAfterARestart)
{
    frmSettings* f = frmSettings::get();
    f->chkTagDevices->setChecked(false);
    f->txtDeviceStat[0]->setText("Car ");
    f->txtDeviceStat[1]->setText("Music");
    f->txtDeviceStat[2]->setText("0");
    f->chkMP3DeviceSubfolders[0]->setChecked(true);
    f->chkMP3DeviceSubfolders[1]->setChecked(false);
    f->opnMP3DeviceFileNaming[3]->setChecked(true);
    mp3man::saveDeviceTypeFromSettings();
    ASSERT_EQ(names(), QStringList({"Car"}));
    EXPECT_EQ(listBox(), QStringList({"Car"}));
    ASSERT_TRUE(mp3man::saveDeviceTypes());
    EXPECT_TRUE(readFile(home() + "/deviceTypes.xml").contains("  name:Car\r\n"));

    // The player is added with that type in the add-device window.
    frmAddMP3Device* w = frmAddMP3Device::get();
    w->onActivate();
    // Index 2 follows the two built-in types in the list.
    w->cmbDevType->setCurrentIndex(2);
    ASSERT_EQ(w->cmbDevType->currentText(), "Car");
    w->lbcAddClick();
    frmAddMP3Device::unload();
    ASSERT_EQ(mp3man::deviceCount(), 1);
    mp3man::saveDevices();

    // An empty entry keeps the key saveDevices wrote; "Car " writes the type key over with the
    // trailing blank.
    for (const QString stored : {QString(), QString("Car ")}) {
        SCOPED_TRACE(stored.toStdString());
        if (!stored.isEmpty())
            registry::saveSetting("velloquin", "devices", "type1", stored);
        // The next start reads the types and the players again.
        mp3man::clearSongs();
        mp3man::setDevicesForTests({}, {});
        mp3man::loadDeviceTypes();
        mp3man::loadDevices();
        ASSERT_EQ(mp3man::deviceCount(), 1);
        EXPECT_EQ(mp3man::getDeviceTypeObject(1).name(), "Car");
        song s = makeSong("a.mp3", 200);
        s.artist("Nova");
        mp3man::addSong(s, "t", true);
        // Root "Music" with the artist folder on puts the song under the artist, Nova.
        EXPECT_EQ(mp3man::getSongReference(1)->copyPath(), "e:\\Music\\Nova\\");
    }
}

// The type name comes back in lower case; the built-in iPod Shuffle and the unknown "Gone" give a
// type with an empty name, and "CAR STEREO" finds the user's "Car Stereo" in any case, as the
// list's own object.
TEST_F(DeviceTypes, TypeLookupsByDeviceNumber)
{
    clsMP3DeviceType car;
    car.name("Car Stereo");
    mp3man::setDevicesForTests({"iPod Shuffle", "CAR STEREO", "Gone"}, {car});
    EXPECT_EQ(mp3man::getDeviceType(1), "ipod shuffle");
    EXPECT_EQ(mp3man::getDeviceType(0), "");
    EXPECT_EQ(mp3man::getDeviceTypeObject(1).name(), "");
    EXPECT_EQ(mp3man::getDeviceTypeObject(2).name(), "Car Stereo");
    EXPECT_EQ(&mp3man::getDeviceTypeObject(2), &mp3man::getType(1)); // the list's own object
    EXPECT_EQ(mp3man::getDeviceTypeObject(3).name(), "");
    for (int bad : {-1, 4}) {
        EXPECT_EQ(mp3man::getDeviceType(bad), "");
    }
    // Device 0 gives "" without a log line; only -1 and 4 are logged, hence a count of 2.
    EXPECT_EQ(log().count("Error in mp3man.getDeviceType() : supplied device number is invalid"), 2);
}

// Each case sets a type's root, naming method, artist folder, size limit and pattern, and names a
// copy of a song on drive E with the number 7; method 3 gives the title, 2 artist-album-title, 4
// the pattern.
TEST_F(DeviceTypes, CopyPathsOfTheSyncStayInsideThePlayer)
{
    struct Case {
        QString root;
        int method;
        bool artistFolder;
        int maxSize;
        QString pattern;
        QString title;
        QString artist;
        QString expected;
    };
    // In these cases a size limit cuts the method 1 and 3 names ("00", "Emb") but not the method 4
    // one; "%TI" works as "%ti", and "?" and ":" become "_".
    const QList<Case> cases = {
        {"\\Music", 3, false, 0, "", "Ember", "Ash", "E:\\Music\\Ember.mp3"},
        {"\\Music", 2, false, 0, "", "Ember", "Ash", "E:\\Music\\Ash-Alb-Ember.mp3"},
        {"\\Music", 2, true, 0, "", "Ember", "Ash", "E:\\Music\\Ash\\Alb-Ember.mp3"},
        {"", 1, false, 2, "", "Ember", "Ash", "E:\\00.mp3"},
        {"\\", 3, false, 3, "", "Ember", "Ash", "E:\\Emb.mp3"},
        {"", 4, false, 3, "", "Ember", "Ash", "E:\\0007-Ember.mp3"},
        {"", 4, false, 0, "%TI by %ar", "What? Now:", "Ash", "E:\\What_ Now_ by Ash.mp3"},
        // Names from a song or a hand-edited file never climb out of the player's folder.
        {"..\\..\\x", 3, true, 0, "", "..", "..", "E:\\_\\_\\x\\_\\_.mp3"},
        {"", 4, false, 0, "..\\..\\%ti", "t", "a", "E:\\_.._t.mp3"},
        // Nor do they begin with a dot, which would hide them.
        {"\\Music", 2, false, 0, "", "Ember", ".38 Special", "E:\\Music\\38 Special-Alb-Ember.mp3"},
        {"\\Music", 3, true, 0, "", "...Ember", ".38 Special", "E:\\Music\\38 Special\\Ember.mp3"},
        {"", 4, false, 0, "%ar %ti", "Ember", ". Ash", "E:\\Ash Ember.mp3"},
    };
    for (const Case& c : cases) {
        clsMP3DeviceType t;
        t.rootFolder(c.root);
        t.fileNamingMethod(c.method);
        t.createSubFolderForArtist(c.artistFolder);
        t.maxFilenameSize(c.maxSize);
        t.customNaming(c.pattern);
        song s = makeSong("orig.mp3", 10);
        s.title(c.title);
        s.artist(c.artist);
        s.album("Alb");
        EXPECT_EQ(t.returnFileName("E", 7, s), c.expected) << c.root.toStdString() << " " << c.method;
    }
    // Method 4 with no pattern fills in "%nm-%ti" and stores it in the type.
    clsMP3DeviceType empty;
    empty.fileNamingMethod(4);
    song s = makeSong("a.mp3", 1);
    empty.returnFileName("e", 1, s);
    EXPECT_EQ(empty.customNamingAsStored(), "%nm-%ti");
}

// Button 1 closes the window leaving the pattern and the chosen option as they were; button 0
// stores the pattern typed, empty here, and selects option 4.
TEST_F(DeviceTypes, CustomNamingWindowCancelsOrStoresThePattern)
{
    frmSettings* f = frmSettings::get();
    f->txtDeviceStat[3]->setText("%ti");
    f->opnMP3DeviceFileNaming[1]->setChecked(true);
    frmCustomNamingStructure* w = frmCustomNamingStructure::get();
    w->onActivate();
    EXPECT_EQ(w->txtCustom->text(), "%ti");
    w->txtCustom->setText("");
    w->lbcClick(1);
    EXPECT_EQ(f->txtDeviceStat[3]->text(), "%ti");
    EXPECT_TRUE(f->opnMP3DeviceFileNaming[1]->isChecked());
    w->lbcClick(0);
    EXPECT_EQ(f->txtDeviceStat[3]->text(), "");
    EXPECT_TRUE(f->opnMP3DeviceFileNaming[4]->isChecked());
    frmCustomNamingStructure::unload();
}

}
