/*
 * Tests of the export-as-HTML dialog, driven through frmExport's handlers rather than real clicks
 * where they can be. Each test first writes the first-run field settings, then takes the dialog
 * from frmExport::get. frmExport::unload drops it, so the next get builds it again from the
 * settings as they are then. The tests cover the seven field slots, the field list that opens
 * beside a slot, the Browse and Export buttons with their path checks, and the colour a slot takes
 * under the mouse.
 */
#include "mainWindowTest.h"
#include "core/mainModule.h"
#include "platform/registry.h"
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

using namespace dialogs;

namespace {
class ExportDialog : public MainWindowTest {
protected:
    // Reads the caption of every label in lblField, in order, so one comparison covers all seven
    // slots; a blank slot reads as "".
    QStringList fieldSlots(frmExport* e) const
    {
        QStringList out;
        for (QLabel* l : e->lblField)
            out << l->text();
        return out;
    }
    // Writes activeField0 to activeField5 in the registry's export section; activeField6 is not
    // written here.
    void firstRunFields()
    {
        const char* fields[6] = {"Artist", "Album", "Title", "Genre", "Rating", "Filename"};
        for (int i = 0; i < 6; ++i)
            registry::saveSetting("velloquin", "export", "activeField" + QString::number(i), fields[i]);
    }
};
}

TEST_F(ExportDialog, SlotsAndDefaultFileComeFromTheSettingsAndTheLibrary)
{
    firstRunFields();
    // A name the list does not know leaves the seventh slot blank, as the expected captions show.
    registry::saveSetting("velloquin", "export", "activeField6", "Bogus");
    frmExport* e = frmExport::get();
    EXPECT_EQ(fieldSlots(e), QStringList({"Artist", "Album", "Title", "Genre", "Rating", "Filename", ""}));
    // The list holds 17 entries, with the blank " " entry at index 0.
    EXPECT_EQ(e->lstFields->count(), 17);
    EXPECT_EQ(e->txtHTMLfile->text(), appPath() + "\\myMusic.htm");
    frmExport::unload();

    // Once a library is open, the default file follows it: lib.htm in tmp rather than myMusic.htm
    // in the program folder.
    openNumbered(1);
    e = frmExport::get();
    EXPECT_EQ(e->txtHTMLfile->text(), win(tmp("lib.htm")));
    frmExport::unload();
    // A saved HTMLfile setting comes before the default from the library.
    registry::saveSetting("velloquin", "export", "HTMLfile", "C:\\out\\list.html");
    EXPECT_EQ(frmExport::get()->txtHTMLfile->text(), "C:\\out\\list.html");
}

TEST_F(ExportDialog, ChoosingTheBlankFieldClosesTheGap)
{
    firstRunFields();
    frmExport* e = frmExport::get();
    // A left-button release on slot 1 opens the list for that slot, with the slot's field
    // selected.
    e->lblFieldMouseUp(1, 1);
    EXPECT_EQ(e->openSlot(), 1);
    EXPECT_EQ(e->lstFields->currentItem()->text(), "Album");
    // The list sits 8 pixels past the slot's right edge (120 / 15).
    EXPECT_EQ(e->lstFields->x(), e->lblField[1]->geometry().right() + 1 + 120 / 15);
    e->lstFieldsClick(0); // " "
    EXPECT_FALSE(e->lstFields->isVisibleTo(e));
    // Choosing the blank entry removes Album, moves each later field up one slot and leaves a
    // blank at the end; the settings are rewritten to match.
    EXPECT_EQ(fieldSlots(e), QStringList({"Artist", "Title", "Genre", "Rating", "Filename", "", ""}));
    EXPECT_EQ(registry::getSetting("velloquin", "export", "activeField1", ""), "Title");
    EXPECT_EQ(registry::getSetting("velloquin", "export", "activeField4", ""), "Filename");
    EXPECT_EQ(e->openSlot(), -1);

    // Slot 5 lies near the right side, so its list is placed to its left.
    e->lblFieldMouseUp(5, 1); // opens to the left
    EXPECT_LT(e->lstFields->x(), e->lblField[5]->x());
    // Entry 15 is "ID Num", which fills the open slot 5.
    e->lstFieldsClick(15);
    EXPECT_EQ(fieldSlots(e), QStringList({"Artist", "Title", "Genre", "Rating", "Filename", "ID Num", ""}));
    e->lblFieldMouseUp(0, 1);
    e->lstFieldsClick(0); // the blank first slot: every later field moves up one
    EXPECT_EQ(fieldSlots(e), QStringList({"Title", "Genre", "Rating", "Filename", "ID Num", "", ""}));
    // A choice closes the list and sets openSlot to -1, so a click with no open slot changes
    // nothing.
    e->lstFieldsClick(3); // no slot open: ignored
    EXPECT_EQ(fieldSlots(e)[0], "Title");
}

TEST_F(ExportDialog, BrowseAndExport)
{
    firstRunFields();
    frmExport* e = frmExport::get();
    // expectSaveFile answers the next save dialog with this path; lbcMouseUp(0, 1) is a left click
    // on Browse.
    expectSaveFile("", "C:\\x\\songs.html");
    e->lbcMouseUp(0, 1);
    EXPECT_EQ(e->txtHTMLfile->text(), "C:\\x\\songs.html");
    EXPECT_EQ(registry::getSetting("velloquin", "export", "HTMLfile", ""), "C:\\x\\songs.html");

    const QString logBefore = debugLog();
    expectSaveFile("", ""); // Cancel: the path kept, nothing logged
    e->lbcMouseUp(0, 1);
    EXPECT_EQ(e->txtHTMLfile->text(), "C:\\x\\songs.html");
    EXPECT_EQ(registry::getSetting("velloquin", "export", "HTMLfile", ""), "C:\\x\\songs.html");
    EXPECT_EQ(debugLog(), logBefore);

    // Text that is no full path, and a folder's path, are refused by name, by Enter and by
    // Export alike: nothing is written, nowhere.
    const std::pair<QString, QString> refused[] = {
        {"e3.htm", "\"e3.htm\" is not a full path"},
        {tmp(), "\"" + win(tmp()) + "\" is a folder, not a file"},
    };
    for (const auto& [typed, said] : refused) {
        e->txtHTMLfile->setText(typed);
        expectMsgBox(said, vbOK);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(e->txtHTMLfile, &enter);
        expectMsgBox(said, vbOK);
        e->lbcMouseUp(1, 1);
        EXPECT_TRUE(frmExport::exists());
        EXPECT_EQ(registry::getSetting("velloquin", "export", "HTMLfile", ""), "C:\\x\\songs.html");
    }
    // A relative name could land in the working folder or in home; neither may hold the file.
    EXPECT_FALSE(QFile::exists("e3.htm"));
    EXPECT_FALSE(QFile::exists(home() + "/e3.htm"));

    e->txtHTMLfile->setText(win(tmp("final.htm")));
    e->lbcMouseUp(1, 2); // the right button does nothing
    EXPECT_TRUE(frmExport::exists());
    // Answering No to the view question; a left click on Export writes the file and closes the
    // dialog.
    expectMsgBox("The file was created, would you like to view it now?\r\n\r\n" + win(tmp("final.htm")), vbNo);
    e->lbcMouseUp(1, 1);
    EXPECT_FALSE(frmExport::exists());
    EXPECT_TRUE(QFile::exists(tmp("final.htm")));
    const QString html = QString::fromUtf8(readFile(tmp("final.htm")));
    EXPECT_TRUE(html.contains("Filename"));
    // ID Num was chosen only in another test, so the first-run fields give a Filename column and
    // no ID Num one.
    EXPECT_FALSE(html.contains("ID Num"));
}

TEST_F(ExportDialog, EveryOpeningStartsAfresh)
{
    firstRunFields();
    // Closed with its close box after typing a path and opening a slot's list.
    expectModal("Export as HTML", [this](QWidget* w) {
        auto* e = static_cast<frmExport*>(w);
        EXPECT_EQ(e->txtHTMLfile->text(), appPath() + "\\myMusic.htm");
        e->txtHTMLfile->setText("C:\\typed\\never saved.htm");
        e->lblFieldMouseUp(2, 1);
        e->close();
        return 0;
    });
    f->menuClick("mnuFileExport");
    // The deferred delete of the closed dialog has to run before exists() can report it gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frmExport::exists());

    openNumbered(1);
    // The second opening shows neither the typed path nor the opened slot list, and its default
    // file follows the library.
    expectModal("Export as HTML", [this](QWidget* w) {
        auto* e = static_cast<frmExport*>(w);
        EXPECT_EQ(e->txtHTMLfile->text(), win(tmp("lib.htm")));
        EXPECT_EQ(e->openSlot(), -1);
        EXPECT_FALSE(e->lstFields->isVisibleTo(e));
        return 0;
    });
    f->menuClick("mnuFileExport");
}

TEST_F(ExportDialog, FieldSlotsTakeTheLabelButtonColourOnPressAndRelease)
{
    firstRunFields();
    frmExport* e = frmExport::get();
    e->show();
    QApplication::processEvents();
    // The colour the window shows most inside the slot's border: its back colour.
    auto seen = [e](QLabel* slot) {
        QApplication::processEvents();
        const QImage shown = e->grab(slot->geometry()).toImage();
        QHash<QRgb, int> count;
        for (int y = 4; y < shown.height() - 4; ++y)
            for (int x = 4; x < shown.width() - 4; ++x)
                ++count[shown.pixel(x, y)];
        QRgb most = 0;
        for (auto it = count.cbegin(); it != count.cend(); ++it)
            if (it.value() > count.value(most))
                most = it.key();
        return QColor(most);
    };
    auto mouse = [](QLabel* slot, QEvent::Type type, Qt::MouseButton button) {
        const QPointF p(slot->width() / 2.0, slot->height() / 2.0);
        QMouseEvent ev(type, p, slot->mapToGlobal(p), button,
                       type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(slot, &ev);
    };
    const QColor labelButton(0xFF, 0xC0, 0x80); // &H0080C0FF
    // Slot 6 must not already show the colour, or the checks below could pass without any change.
    ASSERT_NE(seen(e->lblField[6]), labelButton);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        QLabel* slot = e->lblField[static_cast<size_t>(i)];
        mouse(slot, QEvent::MouseButtonPress, Qt::LeftButton);
        EXPECT_EQ(seen(slot), labelButton);
        mouse(slot, QEvent::MouseButtonRelease, Qt::LeftButton);
        EXPECT_EQ(seen(slot), labelButton);
        EXPECT_EQ(e->openSlot(), i); // the release acted
        // The list is hidden before the next slot is pressed.
        e->lstFields->hide();
    }
    // Any release gives the colour; only the left one acts.
    frmExport::unload();
    e = frmExport::get();
    e->show();
    mouse(e->lblField[3], QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_EQ(seen(e->lblField[3]), labelButton);
    EXPECT_EQ(e->openSlot(), -1);
}
