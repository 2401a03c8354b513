#pragma once
#include "core/heldID.h"
#include <QString>
#include <QStringList>
#include <functional>

class textOut;

// One item of the RSS list: one media file that a feed announced. A property is read by x()
// and changed by x(value).
class clsRssFile {
public:
    clsRssFile() = default;

    // The NEW mark. Changing it updates the seen-items list and redraws the RSS list.
    bool isNew() const { return m_isNew; }
    void isNew(bool b);
    // The folder the file was downloaded into, or "(Not downloaded)".
    QString downloadedTo() const;
    void downloadedTo(const QString& folder) { m_downloadedTo = folder; }
    bool offline() const { return m_offline; }
    void offline(bool b) { m_offline = b; }
    QString IDnum() const { return m_IDnum; }
    bool checked() const { return m_checked; }
    QString server() const { return m_server; }
    void server(const QString& s) { m_server = s; }
    QString downloadFile() const { return m_downloadFile; }
    int controlNum() const { return m_controlNum; }
    void controlNum(int n) { m_controlNum = n; }
    int downloadTemp() const { return m_downloadTemp; }
    void downloadTemp(int n) { m_downloadTemp = n; }
    // Copies the fields of another item (not its row, download folder, checkmark or offline flag).
    void cloneSelf(const clsRssFile& source);
    QString DateTime() const { return m_DateTime; }
    void DateTime(const QString& s) { m_DateTime = s; }
    QString author() const { return m_author; }
    void author(const QString& s) { m_author = s; }
    double fileSize() const { return m_fileSize; }
    void fileSize(double size) { m_fileSize = size; }
    // Completes a new item: its number, file name, ID and NEW mark.
    void init(int n);
    int Num() const { return m_Num; }
    void Num(int n) { m_Num = n; }
    QString RssUrl() const { return m_RssUrl; }
    void RssUrl(const QString& s) { m_RssUrl = s; }
    QString url() const { return m_url; }
    // Stores the address and its host part as the server.
    void url(const QString& address);
    QString FileName() const { return m_FileName; }
    QString title() const { return m_title; }
    void title(const QString& s) { m_title = s; }
    int gridRow() const { return m_gridRow; }

    // Downloads the file with the downloader plugin into the temporary or the download folder;
    // true when the whole file is there afterwards. It goes to a file of its own: the file an
    // earlier download of the same address made in that folder this run (as it left it), or a
    // name no file there has. The window shows how far it is and can stop it. One item
    // downloads at a time.
    bool download(bool useTempFolder);
    // True while an item downloads.
    static bool downloading();
    // Inserts the item's row into the song grid at row r.
    void addToGrid(int r);
    void clearAllFields();
    // Plays the item's web address.
    void play();
    // True when the item matches one search term.
    bool filterMatch(const QString& filterType, const QString& filterText);
    // "f..." clears, "t..." sets, anything else toggles.
    void setChecked(const QString& force);
    void addToHTMLFile(textOut& f, const QStringList& fields);
    void showDetails();
    void updateFromDetailsForm();

    // The file name of an address: the text after its last "&", "?", "=", "\" or "/"; or, when
    // that is of no known type and the path before a query string is, the path's last part.
    // Given the extension the feed's type for the file gives (an address that names no known
    // type: "https://host/episodes/123", "audio/mpeg"), the name of the address with that
    // extension: "123.mp3".
    static QString fileNameFromUrl(const QString& address, const QString& typeExtension = QString());
    // The extension under which a file the feed types so is kept ("audio/mpeg" is "mp3"): the
    // first of the type's extensions that `known` takes; "" for a type of no sound or video, or
    // one whose extensions `known` takes none of.
    static QString extensionOfType(const QString& type, const std::function<bool(const QString&)>& known);
    // The extension the feed's type for the file gave, when its address names no known type ("" otherwise).
    QString typeExtension() const { return m_typeExtension; }
    void typeExtension(const QString& extension) { m_typeExtension = extension; }
    // The address without its query string and fragment.
    static QString pathOf(const QString& address);
    // The name under which a download is looked for in its folder: the file name made safe
    // as one name inside that folder, with no dot in front and its type kept ("..mp3" is
    // "_.mp3"); "" when nothing usable is left.
    static QString localFileName(const QString& fileName);
    // A text of an item as a cell, a field or a message shows it: at most as long as a song's
    // text (the item keeps the whole text).
    static QString shown(const QString& text);
    // True for the addresses that are played, downloaded and handed to the shell: http and https,
    // with no control character in them.
    static bool isWebAddress(const QString& address);

    // What the server answered to a download, read from the downloader's log (its
    // "--server-response" lines): the status, the content type and the packing of the last
    // response, and the whole length announced by the last success among them (2xx: the response
    // being saved, not a redirect's page), -1 while none announced one. A log still being written
    // gives what it holds so far.
    struct serverAnswer {
        int status = 0;
        QString reason; // the words of the status line after the code ("Not Found")
        QString contentType;
        QString encoding; // what the content came packed with ("gzip", "br"), in lower case; "" for none
        qint64 length = -1;
    };
    static serverAnswer readServerAnswer(const QString& log);
    // The name made short enough for a folder to hold with `added` (" (2)") before its
    // extension: at most 255 bytes, the end of the name before the extension cut.
    static QString fitName(const QString& name, const QString& added);
    // The name a download takes in a folder (ending in "\"): the name itself when no file there
    // has it, else the first such free name of "name (2).ext", "name (3).ext", ...; each fitted.
    static QString freeFileName(const QString& folder, const QString& name);
    // True when the start of what a server sent is a web page (a login or error page), not an
    // episode, whatever type the server gave it: after blanks, a byte-order mark, an XML
    // declaration or comments, an HTML document type or an html, head, body, title or meta tag.
    static bool isWebPage(const QByteArray& head);
    // True for a content type that names text, XML or JSON ("text/plain", "application/rss+xml",
    // "application/problem+json"), in any case: what a server sends as such is no episode when
    // its bytes are text too (isText).
    static bool isTextType(const QString& type);
    // True when the start of what a server sent is that of a sound or video file: an ID3 tag, an
    // MPEG audio frame (ADTS too), Ogg, RIFF (WAV, AVI), AIFF, FLAC, an MP4 box, ASF, Matroska or
    // WebM, FLV, AU, AMR, CAF, WavPack, Musepack, an MPEG program or transport stream.
    static bool isMediaStart(const QByteArray& head);
    // True when the start of what a server sent reads as text (an error document, a feed, a
    // message): not a sound or video file, and no control byte but blanks and line ends, or a
    // UTF-16 byte-order mark. Bytes of no format it knows that are no text (raw sound) are none.
    static bool isText(const QByteArray& head);
    // Why what a server sent is no episode, judged by the start of its bytes whatever type the
    // server gave it (`type` as sent, "" for none): a web page, or text with no sound or video
    // start (an error document, JSON, a message), named with its type; "" for an episode, of a
    // kind known (isMediaStart) or not, whose bytes are no text.
    static QString notAnEpisode(const QByteArray& head, const QString& type);
    // True when the bytes start as gzip data does.
    static bool isGzip(const QByteArray& head);
    // Unpacks the gzip file `from` (one member or more; what follows the last is passed over)
    // into `to`, to at most `cap` bytes. Between steps it asks `goOn`, which turns the event loop
    // and may stop it. "" once done, else why not, said of the gzip data ("is damaged (invalid
    // block type)", "is cut short", "unpacks to more than 4096 MB", "was stopped"), or of the
    // files ("cannot be written (No space left on device)").
    static QString unpackGzip(const QString& from, const QString& to, qint64 cap, const std::function<bool()>& goOn);
    // Why the last download failed, in the user's words ("the server answered 404 Not Found",
    // "the folder ... cannot be written"); empty after a success or an end of the program.
    QString downloadProblem() const { return m_downloadProblem; }
    // Removes what downloads of a run that has ended left behind (it was ended before they
    // were): the work files in the download and the temporary folder named by that run, when no
    // process holds them, and the download batch files in the program folder whose lock no run
    // holds. Another copy's running download and files of the user's named alike stay. At the
    // start, and before each download.
    static void removeLeftovers();

private:
    QString getSeenKey() const;
    void readDownloadedSize();
    void highlightPlayingRow();

    int m_Num = 0;
    QString m_RssUrl;
    QString m_url;
    QString m_FileName;
    QString m_typeExtension;
    QString m_title;
    int m_gridRow = 0;
    double m_fileSize = 0;
    QString m_DateTime;
    QString m_author;
    int m_downloadTemp = 0;
    QString m_downloadedTo;
    int m_controlNum = 0;
    QString m_downloadFile;
    QString m_server;
    QString m_IDnum;
    heldID m_heldID; // m_IDnum, held: no new number repeats it
    bool m_isNew = false;
    bool m_offline = false;
    bool m_checked = false;
    QString m_downloadProblem;
};
