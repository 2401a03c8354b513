// The library, or another list, written as an HTML page.
#include "library/libraryMan/libraryManState.h"
#include "core/mainModule.h"
#include "platform/Application.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "platform/shell.h"
#include <QLocale>
#include <QUrl>

namespace libraryMan {

// ---- HTML export

QString htmlEscaped(QString v)
{
    v.replace('&', "&amp;");
    v.replace('<', "&lt;");
    v.replace('>', "&gt;");
    v.replace('"', "&quot;");
    v.replace('\r', ' ');
    v.replace('\n', ' ');
    return v;
}

QStringList htmlFields(const QStringList& fields)
{
    QStringList chosen;
    for (const QString& field : fields) {
        if (field.isEmpty() || field == " " || chosen.size() == 7)
            break;
        chosen << field;
    }
    return chosen;
}

namespace {
// Writes the page into `f`: header rows with the header cell, the rows, the end.
void writeHTMLPage(textOut& f, const QStringList& chosen, const QString& headerCell, const HTMLRows& writeRows,
                   HeaderCells cells)
{
    const QString site = htmlEscaped(mainModule::makerWebSite());
    const QDateTime now = rt::now();
    const QLocale locale = QLocale::system();
    // The page's bytes are UTF-8: a browser told nothing would read them in its own 8-bit code.
    // UTF-8's byte-order mark tells it, before any line of the page.
    f.writeLatin1("\xEF\xBB\xBF");
    f.writeLine("  <head>");
    f.writeLine("  <title>");
    f.writeLine("   Velloquin Playlist");
    f.writeLine("  </title>");
    f.writeLine("  </head>");
    f.writeLine("<br>Velloquin, <a href=\"" + site + "\">" + site + "</a><br>");
    f.writeLine("Press CTRL+P to print this list<br>");
    f.writeLine(locale.toString(now.date(), QLocale::ShortFormat) + " " +
                locale.toString(now.time(), QLocale::ShortFormat) + "<br>");
    f.writeLine("  <body bgcolor=white text=black link=black vlink=black alink=black>");
    f.writeLine("  <table border=1 align=center width=100% cellpadding=0 cellspacing=0>");
    f.writeLine("   <tr><td align=center colspan=" + QString::number(chosen.size() + 1) + "><strong>" +
                htmlEscaped(drives::toShown(headerCell)) + "</strong></td></tr>"); // it names the list's file
    f.writeLine("   <tr>");
    f.writeLine("    <td align=center>#</td>");
    if (cells == HeaderCells::Spaced)
        f.writeLine("");
    for (const QString& field : chosen) {
        f.writeLine("    <td align=center>" + htmlEscaped(field) + "</td>");
        if (cells == HeaderCells::Spaced)
            f.writeLine("");
    }
    f.writeLine("   </tr>");
    f.writeLine("");
    writeRows(f, chosen);
    f.writeLine("</table>");
}

// Writes the page to its file a block at a time as it is made (the page of a large list runs to
// hundreds of megabytes, which held whole would cost their memory and the time to let go of
// them), to a temporary file that takes the old one's place only once every byte of it is on the
// disk. The rows' own pass lets the window answer while they are made; the window answers, too,
// while the disk takes the last bytes.
bool writePage(const QString& path, const QStringList& chosen, const QString& headerCell, const HTMLRows& writeRows,
               HeaderCells cells)
{
    fs::BlockWriter file(path);
    if (!file.ok())
        return false;
    textOut f;
    f.sendEvery(qsizetype(1) << 20, [&file](const QByteArray& block) { file.write(block); });
    writeHTMLPage(f, chosen, headerCell, writeRows, cells);
    // A page cut short by the program's end stays out of the old one's place.
    if (Application::programEnded() || !file.write(f.bytes()))
        return false;
    songPass pass(Busy::Checking);
    return file.commit([&pass] { pass.turnIfDue(); });
}
}

QByteArray htmlListText(const QStringList& chosen, const QString& headerCell, const HTMLRows& writeRows,
                        HeaderCells cells)
{
    textOut f;
    writeHTMLPage(f, chosen, headerCell, writeRows, cells);
    return f.bytes();
}

bool writeHTMLList(const QString& path, const QStringList& fields, const QString& headerCell,
                   const HTMLRows& writeRows, HeaderCells cells)
{
    const QStringList chosen = htmlFields(fields);
    if (chosen.isEmpty()) {
        dialogs::msgBox("You have not selected any fields to print", dialogs::vbOKOnly);
        return false;
    }
    const bool written = !path.isEmpty() && writePage(path, chosen, headerCell, writeRows, cells);
    if (Application::programEnded())
        return false; // nothing is said or asked once the program has ended
    if (!written) {
        mainModule::logError("libraryMan.exportHTML", "could not write the file [" + drives::toShown(path) + "]");
        dialogs::msgBox("Could not create the file " + drives::toShown(path),
                        dialogs::vbOKOnly | dialogs::vbExclamation);
        return false;
    }
    return true;
}

void exportHTMLList(const QString& path, const QStringList& fields, const QString& headerCell,
                    const HTMLRows& writeRows, HeaderCells cells)
{
    if (!writeHTMLList(path, fields, headerCell, writeRows, cells))
        return;
    // The message names the whole path written, so the user finds the page later too.
    if (dialogs::msgBox("The file was created, would you like to view it now?\r\n\r\n" + drives::toShown(path),
                        dialogs::vbYesNo | dialogs::vbQuestion) != dialogs::vbYes)
        return;
    // The browser is given the page's own file on this machine.
    const QString host = fs::host(path);
    if (host.isEmpty() || !shell::openDocument(QUrl::fromLocalFile(host).toString()))
        mainModule::logError("libraryMan.exportHTML", "no browser opened [" + drives::toShown(path) + "]");
}

void exportHTML(const QString& path, const QStringList& fields)
{
    exportHTMLList(path, fields, "Library (" + getLibraryFile() + ")", [](textOut& f, const QStringList& chosen) {
        songPass pass(Busy::Checking);
        bool ended = false;
        list().forEachListed([&](int n) {
            if (ended)
                return;
            list().at(n).addToHTMLFile(f, chosen);
            ended = !pass.next();
        });
    });
}

}
