// The feeds list's file: its seven lines a feed written and read (lines it cannot read kept as they were), saved, opened, made new, the last one opened again, and one kept at an end of the program.
#include "podcasts/rssMan/rssManState.h"
#include "core/mainModule.h"
#include "mainwindow/listman.h"
#include "mainwindow/recoveryMan.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/textfile.h"

namespace rssMan {

namespace {
const QString kFeedsFilter = QStringLiteral("RSS Feed List (*.RFL)|*.rfl|All Files (*.*)|*.*");

// The form the list's file was read in (its code, byte-order mark and line ends): a save
// writes the file back so, as the user's editor or another program left it.
textfile::Form g_feedsListForm;

// The feeds list's file from now on: this run has a feeds list of its own, which the settings keep.
void useFeedsListFile(const QString& path, const textfile::Form& form = {})
{
    g_feedsListFile = path;
    g_feedsListOfRun = true;
    g_feedsListForm = form;
}
}

QString getFeedsListFile() { return g_feedsListFile; }

QString rememberedFeedsList()
{
    // A run that never had a feeds list of its own keeps the one the settings name: it was
    // never loaded, not given up.
    return g_feedsListOfRun ? g_feedsListFile : registry::getSetting("velloquin", "rss", "feedsList", QString());
}

QStringList feedsListText(const QVector<rssFeed>& feeds)
{
    QStringList lines;
    for (const rssFeed& f : feeds) {
        lines << "<feed>" << " url:" + f.url << " server:" + f.server << " port:" + f.port
              << " protocol:" + rt::str(f.protocol) << " getRequest:" + f.getRequest << "</feed>";
    }
    return lines;
}

QVector<rssFeed> readFeedsListText(const QStringList& lines, QStringList* unread)
{
    QVector<rssFeed> feeds;
    // Key lines count only inside a record: in a damaged file, the lines of a record that lost
    // its "<feed>" line never overwrite the record before it. A line that is read as nothing
    // (outside a record, of no known key, a protocol no number holds) is handed back in unread.
    bool open = false;
    const auto keep = [unread](const QString& raw) {
        if (unread && !raw.trimmed().isEmpty())
            *unread << raw;
    };
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.left(6).toLower() == u"<feed>") {
            feeds.push_back(rssFeed());
            open = true;
            continue;
        } else if (line.startsWith(u"</")) {
            if (!open)
                keep(raw);
            open = false;
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0 || !open) {
            keep(raw);
            continue;
        }
        const QString key = line.left(colon).toLower();
        const QString value = line.mid(colon + 1);
        rssFeed& f = feeds.last();
        if (key == u"url")
            f.url = value.trimmed(); // "url: https://..." is the https address
        else if (key == u"server")
            f.server = value;
        else if (key == u"port")
            f.port = value;
        else if (key == u"protocol") {
            bool overflow = false;
            const qint32 v = rt::cLng(rt::val(value), &overflow);
            f.protocol = overflow ? 0 : v;
            if (overflow)
                keep(raw);
        } else if (key == u"getrequest")
            f.getRequest = value;
        else
            keep(raw);
    }
    return feeds;
}

void saveFeedsList()
{
    if (g_feedsListFile.isEmpty()) {
        saveFeedsListAs();
        return;
    }
    const QVector<rssFeed> feeds(g_feeds.begin() + 1, g_feeds.end());
    if (!textfile::writeLines(g_feedsListFile, feedsListText(feeds) + g_feedsListUnread, g_feedsListForm)) {
        // A file that is there but could not be read was refused, not failed: say so.
        const QString why = fs::refusedUnread(g_feedsListFile)
                                ? QStringLiteral("it could not be read, and saving would replace what it holds")
                                : QStringLiteral("75 - Path/File access error");
        dialogs::msgBox("Error while saving RSS Feeds list: \r\n" + why + " [" + drives::toShown(g_feedsListFile) + "]",
                        dialogs::vbOKOnly);
        return;
    }
    setDirty(false);
    recoveryMan::forgetSavedLists();
}

void saveFeedsListAs()
{
    const QString chosen = dialogs::getSaveFileNameOfKind("Save Feeds List", kFeedsFilter);
    if (chosen.isEmpty())
        return;
    useFeedsListFile(chosen, g_feedsListForm);
    saveFeedsList();
}

void newFeedsList()
{
    if (refusedWhileFetching())
        return;
    // A new list has no file yet: the next save asks for a name.
    useFeedsListFile(QString());
    g_feedsListUnread.clear();
    g_feeds.resize(1);
    list().clear();
    listman::refreshList();
}

void openFeedsList(QString p)
{
    if (refusedWhileFetching())
        return;
    bool appending = false;
    bool replacing = false; // the list held goes once the file is read
    if (feedCount() > 0 || list().count() > 0) {
        const int answer = dialogs::msgBox(
            "Append contents of the file you're about to open to what's already on the list?\r\n"
            "Yes    = Load contents of file in addition to what's already listed.\r\n"
            "No     = Clear existing list and load contents of file.\r\n"
            "Cancel = Do nothing.",
            dialogs::vbYesNoCancel);
        if (answer == dialogs::vbCancel)
            return;
        appending = answer != dialogs::vbNo;
        replacing = !appending;
    }
    bool named = false; // the file becomes the list's own
    if (p.isEmpty()) {
        const QString chosen = dialogs::getOpenFileName("Open Feeds List", kFeedsFilter);
        if (chosen.isEmpty())
            return; // no file chosen: the list, its file and its mark stay as they were, as for a file not read
        p = chosen;
        named = !appending || g_feedsListFile.isEmpty();
    }
    if (p.isEmpty())
        return;
    // The list held changes only once the file has been read: one that cannot be read does not
    // empty it.
    QStringList lines;
    textfile::Form form;
    const fs::ReadResult read = textfile::readLines(p, lines, fs::cap::kMedium, form);
    if (!read) {
        // A file that is there (too large, or this user may not read it) is said, never taken
        // for a missing one; a missing one ends the command quietly.
        if (fs::exists(p)) {
            mainModule::logError("rssMan.openFeedsList",
                                 read.tooLarge() ? read.refusal(p) : drives::toShown(p) + " could not be read");
            dialogs::msgBox("The feeds list " + drives::toShown(p) +
                                " could not be read: the list was left as it was, and the file is "
                            "not written over.",
                            dialogs::vbOKOnly | dialogs::vbExclamation);
        }
        // Over an empty list the file is still the list's own; a save does not write over it
        // while it stands unread.
        if (!appending && !replacing && g_feedsListFile.isEmpty())
            useFeedsListFile(p);
        return;
    }
    // A fetch that began while the questions were up reads the list the file would change.
    if (refusedWhileFetching())
        return;
    if (replacing)
        newFeedsList();
    if (!appending)
        g_feedsListUnread.clear();
    if (named || g_feedsListFile.isEmpty())
        useFeedsListFile(p, form);
    QStringList unread;
    for (const rssFeed& f : readFeedsListText(lines, &unread))
        g_feeds.push_back(f);
    for (const QString& line : unread)
        mainModule::logError("rssMan.openFeedsList", "a line of " + drives::toShown(p) +
                                                         " could not be read; it is kept in the list's "
                                                         "file: [" +
                                                         line.left(100) + "]");
    g_feedsListUnread += unread;
    refreshAllFeeds();
    setDirty(appending);
}

void loadLastFeedsList()
{
    // A visit to the list while its feeds are fetched leaves the list to the fetch.
    if (list().count() != 0 || fetchRunning())
        return;
    if (g_fetchRecovered) {
        g_fetchRecovered = false;
        refreshAllFeeds();
        return;
    }
    const QString last = registry::getSetting("velloquin", "rss", "feedsList", QString());
    if (!last.isEmpty())
        openFeedsList(last);
}

QStringList feedsListLines()
{
    return feedsListText(QVector<rssFeed>(g_feeds.begin() + 1, g_feeds.end())) + g_feedsListUnread;
}

bool openRecoveredFeedsList(const QString& file, const QString& original)
{
    if (isDirty())
        return false;
    QStringList lines;
    const fs::ReadResult read = textfile::readLines(file, lines, fs::cap::kMedium);
    if (!read) {
        mainModule::logError("rssMan.openFeedsList", read.tooLarge()
                                                         ? read.refusal(file)
                                                         : "53 File not found [" + drives::toShown(file) + "]");
        return false;
    }
    // The copy is UTF-8 whatever the list's own file is: that file is saved in its own form again.
    textfile::Form form;
    if (QStringList theirs; !original.isEmpty() && fs::fileExists(original))
        textfile::readLines(original, theirs, fs::cap::kMedium, form);
    newFeedsList();
    for (const rssFeed& f : readFeedsListText(lines, &g_feedsListUnread))
        g_feeds.push_back(f);
    useFeedsListFile(original, form);
    g_fetchRecovered = feedCount() > 0;
    setDirty(true);
    return true;
}

}
