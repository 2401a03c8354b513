#include "podcasts/clsRssFile.h"
#include "core/clsThread.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/listman.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "platform/shell.h"
#include "podcasts/frmRSSFeedDetails.h"
#include "podcasts/rssMan.h"
#include "song/id3.h"
#include "song/song.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QUrl>

namespace {

// A cell of the grid row: at most as much as a song's text holds (the grid lays out every cell
// it paints, and a feed's text may be far longer), a control character as a blank (a tab would
// start the next cell).
QString cellText(const QString& s) { return toolBox::blankControls(clsRssFile::shown(s)); }

}

void clsRssFile::isNew(bool b)
{
    if (!b && m_isNew)
        rssMan::markSeen(getSeenKey());
    else if (b && !m_isNew)
        rssMan::unmarkSeen(getSeenKey());
    m_isNew = b;
    if (listman::getMode() == 4)
        listman::refreshList();
}

QString clsRssFile::downloadedTo() const
{
    return m_downloadedTo.isEmpty() ? QStringLiteral("(Not downloaded)") : m_downloadedTo;
}

void clsRssFile::cloneSelf(const clsRssFile& s)
{
    m_Num = s.m_Num;
    m_RssUrl = s.m_RssUrl;
    m_url = s.m_url;
    m_FileName = s.m_FileName;
    m_title = s.m_title;
    m_fileSize = s.m_fileSize;
    m_DateTime = s.m_DateTime;
    m_author = s.m_author;
    m_downloadTemp = s.m_downloadTemp;
    m_downloadFile = s.m_downloadFile;
    m_server = s.m_server;
    m_IDnum = s.m_IDnum;
    m_heldID = s.m_heldID;
    m_isNew = s.m_isNew;
}

void clsRssFile::init(int n)
{
    m_Num = n;
    m_FileName = fileNameFromUrl(m_url);
    m_offline = true;
    m_IDnum = toolBox::makeRandomID();
    m_heldID.hold(m_IDnum);
    m_isNew = rssMan::isUnseen(getSeenKey());
}

void clsRssFile::url(const QString& address)
{
    m_url = address;
    m_server = toolBox::getHostFromURL(address);
}

QString clsRssFile::fileNameFromUrl(const QString& address)
{
    QString name = address;
    for (qsizetype i = address.size() - 1; i >= 0; --i) {
        const QChar c = address[i];
        if (c == u'&' || c == u'?' || c == u'=' || c == u'\\' || c == u'/') {
            name = address.mid(i + 1);
            break;
        }
    }
    // A query string after a file of a known type ("ep1.mp3?source=rss") does not name it.
    if (!toolBox::isMusicFileType(toolBox::getFileExtension(name))) {
        const QString path = pathOf(address);
        const QString last = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
        if (path.size() < address.size() && toolBox::isMusicFileType(toolBox::getFileExtension(last)))
            return last;
    }
    return name;
}

QString clsRssFile::pathOf(const QString& address)
{
    qsizetype cut = address.indexOf(u'?');
    const qsizetype hash = address.indexOf(u'#');
    if (cut < 0 || (hash >= 0 && hash < cut))
        cut = hash;
    return cut < 0 ? address : address.left(cut);
}

QString clsRssFile::localFileName(const QString& fileName)
{
    // "My%20Show.mp3" is saved as "My Show.mp3", made safe as one name.
    QString name = toolBox::makeFilenameSafe(QUrl::fromPercentEncoding(fileName.toUtf8())).trimmed();
    bool onlyDots = true;
    for (QChar c : name)
        if (c != u'.')
            onlyDots = false;
    return onlyDots ? QString() : name;
}

QString clsRssFile::shown(const QString& text) { return text.left(id3::kMaxText); }

bool clsRssFile::isWebAddress(const QString& address)
{
    const QString a = address.trimmed();
    return toolBox::isHttpAddress(a) && !toolBox::hasControls(a);
}

QString clsRssFile::getSeenKey() const { return m_author + m_title + m_FileName + m_url; }

void clsRssFile::readDownloadedSize()
{
    if (m_downloadFile.isEmpty())
        return;
    const qint64 size = fs::length(m_downloadFile);
    m_fileSize = size < 0 ? 0 : static_cast<double>(size);
}

bool clsRssFile::download(bool useTempFolder)
{
    frmSettings* settings = frmSettings::get();
    QString folder = batchText::clean((useTempFolder ? settings->txtRssTempPath : settings->txtRssDownloadPath)->text());
    // The downloader is given web addresses only: anything else could be read by it as an option.
    if (!isWebAddress(m_url)) {
        mainModule::logError("rssFile.download", "not a web address [" + toolBox::escapeControls(m_url) + "]");
        return false;
    }
    // The file is written inside the folder only, under the name the item shows.
    const QString name = localFileName(m_FileName);
    if (name.isEmpty()) {
        mainModule::logError("rssFile.download", "no file name in [" + m_url + "]");
        return false;
    }
    while (folder.size() > 3 && folder.endsWith(u'\\'))
        folder.chop(1);
    if (!fs::dirExists(folder) && !fs::makeDir(folder)) {
        mainModule::logError("rssFile.download", "cannot make the folder [" + folder + "]");
        return false;
    }
    // Whether a file of that name was there before: one that no download of ours put there is
    // not noted as a download, so the exit leaves it alone.
    const bool wasThere = fs::exists((folder.endsWith(u'\\') ? folder : folder + u'\\') + name);
    // The download goes to a part file first: a failed one leaves an earlier copy as it was.
    const QString partName = name + ".part";
    const bool shown = settings->chkShowBat->isChecked();
    settings->chkShowBat->setChecked(true);
    const QString q = "\"";
    const QString command = "@echo off\r\n" + folder.left(2) + "\r\ncd " + q + folder + q + "\r\n" + q +
                            batchText::clean(App::Path()) + "\\plugins\\wget.exe" + q + " -O " + q + partName + q + " " +
                            q + batchText::clean(m_url) + q;
    clsThread thread;
    if (thread.launch(command, 900))
        thread.wait();
    settings->chkShowBat->setChecked(shown);

    if (!folder.endsWith(u'\\'))
        folder += u'\\';
    const QString expected = folder + name;
    const QString partFile = folder + partName;
    if (fs::length(partFile) <= 0) {
        fs::remove(partFile);
        return false;
    }
    if (!fs::move(partFile, expected, true)) {
        mainModule::logError("rssFile.download", "cannot move the download to [" + expected + "]");
        fs::remove(partFile);
        return false;
    }
    if (!toolBox::fileExists(expected))
        return false;
    m_downloadedTo = folder;
    m_downloadFile = expected;
    readDownloadedSize();
    isNew(false);
    if (useTempFolder)
        rssMan::recordTempDownload(expected, !wasThere);
    return true;
}

void clsRssFile::addToGrid(int r)
{
    m_gridRow = r;
    const QString size = m_fileSize != 0 ? rt::format(rt::round(m_fileSize / 1048576.0, 2), "0.##") + " MB"
                                         : QStringLiteral("???");
    const QStringList cells{rt::str(m_Num), cellText(m_author),    cellText(m_DateTime),
                            cellText(m_title), QString(),          size,
                            m_isNew ? QStringLiteral("NEW") : QString(), cellText(m_FileName), cellText(m_url)};
    frmMain* f = frmMain::get();
    f->grid->addItem(cells.join(u'\t'), r);
    if (m_checked && r >= 1 && static_cast<size_t>(r) < f->lchk.size())
        f->lchk[static_cast<size_t>(r)]->setChecked(true);
    if (m_IDnum == listman::getPlayingSongID())
        highlightPlayingRow();
}

void clsRssFile::highlightPlayingRow()
{
    FlexGrid* grid = frmMain::get()->grid;
    if (m_gridRow < 1 || m_gridRow >= grid->rows())
        return;
    int row = m_gridRow;
    if (rt::val(grid->textMatrix(row, 0)) != m_Num) {
        for (int r = 1; r < grid->rows(); ++r)
            if (rt::val(grid->textMatrix(r, 0)) == m_Num) {
                m_gridRow = r;
                break;
            }
        row = m_gridRow;
    }
    for (int c = 0; c < grid->cols(); ++c)
        grid->setCellBackColor(row, c, QColor(0xFF, 0xFF, 0xC0));
}

void clsRssFile::clearAllFields()
{
    m_Num = 0;
    m_url.clear();
    m_FileName.clear();
    m_title.clear();
    m_DateTime.clear();
    m_author.clear();
    m_downloadFile.clear();
    m_IDnum.clear();
    m_heldID.hold(m_IDnum);
    m_fileSize = 0;
    m_gridRow = 0;
    m_downloadTemp = 0;
}

void clsRssFile::play()
{
    // The status line, the caption and the NEW mark change once the item really plays; the
    // item may have left the list by then, so it is found again by its ID.
    const QString title = shown(m_title);
    const QString id = m_IDnum;
    const QString url = m_url; // the item may leave the list while the player waits
    auto seen = [id] {
        if (clsRssFile* item = rssMan::fileAt(rssMan::getFileNumByID(id)))
            item->isNew(false);
    };
    auto announce = [title] {
        mainModule::setStatus("Now Playing --" + title, true);
        frmMain::get()->setWindowTitle("Playing: " + title);
    };
    auto started = [seen, announce] {
        announce();
        seen();
    };
    // Only a web address is played: a feed names no local file or program, nor another protocol.
    if (!isWebAddress(m_url)) {
        mainModule::logError("rssFile.play", "not a web address [" + toolBox::escapeControls(m_url) + "]");
        mainModule::setStatus("Not a web address: " + shown(m_url), false);
        return;
    }
    if (frmSettings::get()->opnSongPlayer[1]->isChecked()) {
        // The desktop's opener may take seconds, and the user may ask for another item
        // meanwhile: this one was handed over, but only the last one asked says what plays.
        const int play = toolBox::askPlay();
        if (!toolBox::openWithSystemPlayer("rssFile.play", url))
            return;
        seen();
        if (toolBox::lastPlayAsked(play))
            announce();
        return;
    }
    frmPlayer::playURL(url, true, started);
}

bool clsRssFile::filterMatch(const QString& filterType, const QString& filterText)
{
    const QString t = filterType.toLower();
    const QString two = t.left(2);
    const bool all = t == u"all";
    auto has = [&](const QString& field) { return toolBox::fuzzyContains(field, filterText); };
    if ((all || two == u"ar" || two == u"au") && has(m_author))
        return true;
    if ((all || two == u"al" || two == u"da") && has(m_DateTime))
        return true;
    if ((all || two == u"ti") && has(m_title))
        return true;
    if ((all || two == u"fi") && has(m_FileName))
        return true;
    if ((all || two == u"fo" || two == u"di" || two == u"ur" || t == u"p") && has(m_url))
        return true;
    if (two == u"on" && !m_offline)
        return true;
    if (two == u"of" && m_offline)
        return true;
    if (t.startsWith(u'c') && m_checked)
        return true;
    if (t.startsWith(u'n') && rt::val(filterText) == m_Num)
        return true;
    if (two == u"ty" && filterText.toLower() == toolBox::getFileExtension(m_FileName).toLower())
        return true;
    return false;
}

void clsRssFile::setChecked(const QString& force)
{
    const QString first = force.left(1).toLower();
    if (first == u"f")
        m_checked = false;
    else if (first == u"t")
        m_checked = true;
    else
        m_checked = !m_checked;
}

void clsRssFile::addToHTMLFile(textOut& f, const QStringList& fields)
{
    f.writeLine(QString("<tr>\r\n <td align=center>" + rt::str(m_Num) + "</td>\r\n"));
    const QString q = "\"";
    for (const QString& field : fields) {
        if (field.isEmpty() || field == u" ")
            break;
        const QString name = field.toLower();
        QString align = "left";
        QString text;
        if (name == u"artist")
            text = libraryMan::htmlEscaped(m_author);
        else if (name == u"title")
            text = libraryMan::htmlEscaped(m_title);
        else if (name == u"length" || name == u"filesize")
            text = rt::str(m_fileSize);
        else if (name == u"filename" || name == u"shortfile")
            text = libraryMan::htmlEscaped(m_FileName);
        else if (name == u"folder") {
            // Only a web or ftp address becomes a link; any other text stays plain text.
            const QString address = libraryMan::htmlEscaped(m_url);
            const QString scheme = m_url.section(':', 0, 0).trimmed().toLower();
            const bool link = m_url.contains(':') && (scheme == u"http" || scheme == u"https" || scheme == u"ftp");
            text = link ? "<a href=" + q + address + q + " target=" + q + "_new" + q + ">" + address + "</a>" : address;
        } else if (name == u"offline") {
            align = "center";
            text = m_offline ? "Offline" : "";
        } else if (name == u"online") {
            align = "center";
            text = m_offline ? "" : "Online";
        }
        f.writeLine(QString(" <td align=" + q + align + q + ">" + (text.isEmpty() ? QString("&nbsp") : text) +
                            "</td>\r\n"));
    }
    f.writeLine(QString("</tr>\r\n"));
}

void clsRssFile::showDetails()
{
    frmRSSFeedDetails* d = frmRSSFeedDetails::get();
    d->setFileNum(m_Num);
    d->setFileID(m_IDnum);
    const QString texts[7] = {m_url, m_RssUrl, m_FileName, m_author, m_DateTime, m_title, downloadedTo()};
    for (int i = 0; i < 7; ++i)
        d->txtStat[i]->setText(shown(texts[i]));
    d->setNewBox(m_isNew);
    d->show();
}

void clsRssFile::updateFromDetailsForm()
{
    // A field shows at most the bounded text: one left as it was shown keeps the whole text.
    frmRSSFeedDetails* d = frmRSSFeedDetails::get();
    QString* fields[3] = {&m_author, &m_DateTime, &m_title};
    for (int i = 0; i < 3; ++i)
        if (d->txtStat[i + 3]->text() != shown(*fields[i]))
            *fields[i] = d->txtStat[i + 3]->text();
}
