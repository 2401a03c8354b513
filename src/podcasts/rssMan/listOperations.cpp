// The RSS list as a list mode: checkmarks, filter, sort, moves, removal, the details window, the new mark, the status light, playback and the HTML export.
#include "podcasts/rssMan/rssManState.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "podcasts/clsRssFile.h"
#include "podcasts/frmRSSFeedDetails.h"
#include <QPainter>
#include <memory>

namespace rssMan {

namespace {

// The pictures of the status light, 105 x 105 twips.
QPixmap lightPicture(const QColor& colour)
{
    QPixmap p(ui::px(105), ui::px(105));
    // The corners outside the circle stay transparent, so only the round light covers the button
    // beneath.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.setBrush(colour);
    // The rectangle is one pixel smaller on the right and at the bottom so that the one-pixel
    // outline stays inside the picture instead of being cut off there.
    painter.drawEllipse(p.rect().adjusted(0, 0, -1, -1));
    return p;
}

}

// ---- List operations

void refreshList() { list().drawRows(); }

void checkFile(double n, const QString& force)
{
    list().checkOne(n, force, "rssMan.checkFile", "fileNum (%1) is out of range.");
}

void checkAll(bool check) { list().checkAll(check); }

void checkRange(double a, double b) { list().checkRange(a, b); }

void applyFilter(const QString& defaultType, const QString& searchText)
{
    // A term's text is everything after its first ":", so an address keeps its "http:".
    list().applyFilter(defaultType, searchText);
}

void clearFilter(bool quiet) { list().clearFilter(quiet, "files"); }

void sortByColumn(const QString& column)
{
    // The name is lowered once, so "Author", "author" and "AUTHOR" all pick the same key.
    const QString c = column.toLower();
    // Any other column ("Genre", "New?") gives every item an empty key: the items then stand
    // in the text order of their numbers.
    list().sortByAnswering([c](clsRssFile& f) -> QString {
        if (c == u"author")
            return f.author();
        if (c == u"date")
            return f.DateTime();
        if (c == u"title")
            return f.title();
        // The size is handed over as text, like every other key.
        if (c == u"file size")
            return rt::str(f.fileSize());
        if (c == u"filename")
            return f.FileName();
        if (c == u"url")
            return f.url();
        return QString();
    });
}

void moveFileWithinList(double n, double m, bool noQuestion)
{
    list().moveWithinList(n, m, noQuestion, "rssman.moveFileWithinList", "fileNum (%1) is invalid");
}

void movefile(double n, double m)
{
    // A single item moves through moveFileWithinList with its question shown (false), and
    // moveFileGroup is handed over for the group case.
    list().moveOneOrGroup(n, m, "rssMan.movefile", "supplied file number (%1) is out of range", moveFileGroup,
                          [](int at, double to) { moveFileWithinList(at, to, false); });
}

void moveFileGroup(double n, double m)
{
    // inRange is tested first, so an invalid number reaches neither the cast nor moveGroup. Each
    // step of the group passes true, so no question is asked per item, and the list is marked
    // changed only when moveGroup returns true.
    if (list().inRange(n) &&
        list().moveGroup(
            static_cast<int>(n), m, "files", [](int at, double to) { moveFileWithinList(at, to, true); }, true))
        setDirty(true);
}

int getFileNumByID(const QString& id) { return list().numByID(id); }

void trashFiles(int n)
{
    if (!list().require(n, "rssMan.trashFiles", "supplied fileNum (%1) is out of range."))
        return;
    // A checkmarked item stands for the whole checked set, so the removal then goes through
    // removeCheckedFiles and its own question.
    if (item(n).checked()) {
        removeCheckedFiles();
        return;
    }
    // The item is held by its pointer across the question, and the number to remove is read from
    // it only after the answer.
    const std::shared_ptr<clsRssFile> target = list().ptr(n);
    if (dialogs::msgBox("Are you sure you want to remove this media from the feeds list?\r\n"
                        "Unlike trashing songs, the deleted link will not be in the trash can, and cannot be restored.",
                        dialogs::vbYesNo) == dialogs::vbYes)
        removeRssFile(target->Num());
    // The list is marked changed and redrawn whatever the answer was.
    setDirty(true);
    listman::refreshList();
}

void removeCheckedFiles()
{
    if (dialogs::msgBox("Are you sure you want to remove all checkmarked media from the feeds list?\r\n"
                        "Unlike trashing songs, the deleted links will not be in the trash can, and cannot be "
                        "restored.",
                        dialogs::vbYesNo) == dialogs::vbYes)
        list().removeIf([](clsRssFile& f) { return f.checked(); });
    // As in trashFiles, the list is marked changed and redrawn whether the answer was yes or no.
    setDirty(true);
    listman::refreshList();
}

void removeRssFile(int n)
{
    if (list().require(n, "rssMan.removeRssFile", "supplied fileNum (%1) is out of range."))
        list().removeAt(n);
}

void showFileDetails(double n)
{
    if (list().require(n, "rssMan.showFileDetails", "supplied fileNum (%1) is out of range."))
        item(n).showDetails();
}

int shownFileNum()
{
    // With no details window the result is 0; otherwise the window's number and its ID are both
    // handed to numOfShown.
    if (!frmRSSFeedDetails::exists())
        return 0;
    const frmRSSFeedDetails* d = frmRSSFeedDetails::get();
    return list().numOfShown(static_cast<int>(d->fileNum()), d->fileID());
}

void updateFileFromDetailsForm(double n)
{
    // A negative number is taken to mean that the shown item has left the list: this is logged,
    // the list is redrawn and nothing is stored.
    if (n < 0) {
        mainModule::debugLog("rssMan.updateFileFromDetailsForm : the item shown in the details window is no longer "
                             "on the RSS list, its details were not stored");
        listman::refreshList();
        return;
    }
    if (!list().require(n, "rssMan.updateFileFromDetailsForm", "supplied fileNum (%1) is out of range."))
        return;
    item(n).updateFromDetailsForm();
    listman::refreshList();
}

void setFileNew(double n, bool b)
{
    // A number out of range is passed over without any report, unlike the calls that go through
    // require.
    if (list().inRange(n))
        item(n).isNew(b);
}

QString getCheckedFileList()
{
    // Each checked item contributes what its downloadFile gives.
    return list().checkedFileList([](clsRssFile& f) { return f.downloadFile(); });
}

void drawFeedStatusLight(const QString& colour)
{
    // Each picture is drawn once, on the first call, and then reused.
    static const QPixmap matte = lightPicture(QColor(0x30, 0x30, 0x30));
    static const QPixmap red = lightPicture(QColor(0xFF, 0x20, 0x20));
    static const QPixmap yellow = lightPicture(QColor(0xFF, 0xE0, 0x20));
    static const QPixmap green = lightPicture(QColor(0x20, 0xE0, 0x20));
    const QString c = colour.toLower();
    PictureBox* button = frmMain::get()->picMode[4];
    // The matte light is painted first so that any earlier colour is covered. A name other than
    // red, yellow or green (in any case) leaves the light matte and g_light empty. "Green" is
    // lowered to "green", the green light is painted over the matte one, and g_light becomes
    // "green".
    button->paintPicture(matte, 55, 100, 105, 105);
    g_light.clear();
    const QPixmap* light = c == u"red" ? &red : c == u"yellow" ? &yellow : c == u"green" ? &green : nullptr;
    if (light) {
        button->paintPicture(*light, 55, 100, 105, 105);
        g_light = c;
    }
    button->update();
}

// Returns the lowered name of the light last drawn, or an empty string while the light is matte.
QString feedStatusLight() { return g_light; }

// ---- Playback and export

void playFile(double n)
{
    if (list().require(n, "rssMan.playFile", "fileNum (%1) is invalid."))
        item(n).play();
}

void playCheckedFiles()
{
    // Only web addresses reach the player: any other line of a feed is left out.
    const auto addLine = [](clsRssFile& f, textOut& out) {
        if (clsRssFile::isWebAddress(f.url()))
            out.writeLine(f.url());
        else
            mainModule::logError("rssMan.playCheckedFiles", "not a web address [" + toolBox::escapeControls(f.url()) + "]");
    };
    list().playChecked(
        "rssMan.playCheckedFiles", "Files", addLine,
        [] {
            if (list().playing())
                stopPlayback();
            else
                startContinuousPlay();
        },
        true);
}

void exportHTML(const QString& path, const QStringList& fields)
{
    libraryMan::exportListHTML(path, fields, "RSS Feeds", list());
}

bool continuousPlay() { return list().playing(); }
QString getPlayingSongID() { return list().playingID(); }

void startContinuousPlay()
{
    // Play begins only when startContinuous reports true.
    if (list().startContinuous())
        playNext();
}

void playNext()
{
    // Every item plays from its address: nothing is passed over.
    const int n = list().nextToPlay("rssMan.playNext");
    // nextToPlay gives 0 when there is nothing to play.
    if (n == 0)
        return;
    // The playing ID is set before the redraw and the scroll, so both already see the new item;
    // only then is the item played.
    list().setPlayingID(item(n).IDnum());
    list().redrawIfShown();
    list().scrollToPlaying(n);
    playFile(n);
}

void stopPlayback() { list().stopContinuous(); }

}
