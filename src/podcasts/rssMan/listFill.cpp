// A reply read into the RSS list: the parser's entries become the list's items, the list is marked unsaved and shown.
#include "podcasts/rssMan/rssManState.h"
#include "podcasts/rssMan/feedParser.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "mainwindow/listman.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "podcasts/clsRssFile.h"
#include <memory>

namespace rssMan {
namespace {

// What the parser is given for the RSS list: the known file types and the addresses listed
// already; the window answers while it reads.
feedContext listContext()
{
    feedContext context;
    context.fileTypes = toolBox::fileTypes();
    for (int i = 1; i <= list().count(); ++i)
        context.listed.insert(item(i).url().toCaseFolded());
    context.between = [] { answerWhenDue(); };
    return context;
}

// The entries past the cap are counted in the log.
void logDropped(qint64 dropped)
{
    if (dropped > 0)
        mainModule::logError("rssMan.parseFeedData", "the reply of [" + getCurrentFeedUrl() + "] lists more than " +
                                                          rt::str(kMaxItemsPerReply) + " items; " + rt::str(dropped) +
                                                          " more were not taken");
}

void addItem(const feedItem& f)
{
    auto added = std::make_shared<clsRssFile>();
    added->author(f.author);
    added->title(f.title);
    added->DateTime(f.date);
    added->url(f.address);
    added->typeExtension(f.extension);
    added->fileSize(f.length);
    list().append(added);
    added->init(list().count());
    added->RssUrl(g_currentFeed >= 1 && g_currentFeed <= feedCount() ? g_feeds[static_cast<size_t>(g_currentFeed)].url
                                                                      : QString());
}

// Adds the entries of a reply to the list and shows it; the window answers meanwhile.
void addParsed(const parsedFeed& found)
{
    g_yield.read = true;
    g_yield.entries += static_cast<int>(found.items.size());
    for (const passedItem& p : found.passed) {
        if (p.why != passedItem::reason::noFile)
            continue;
        if (g_yield.passed++ == 0)
            g_yield.first = p;
    }
    if (found.items.isEmpty())
        mainModule::logError("rssMan.parseFeedData", "the reply of [" + getCurrentFeedUrl() + "]: " + yieldProblem());
    for (const feedItem& f : found.items) {
        if (f.bareLink)
            addLinkedFile(f.address);
        else
            addItem(f);
        answerWhenDue();
    }
    answerWhenDue();
    logDropped(found.dropped);
    // The Abort button is not the fetch's: a fill or a tool that holds it keeps it.
    mainModule::setStatus("Done", false);
    drawFeedStatusLight("green");
    setDirty(true);
    listman::refreshList();
}

}

void detail::readReplyIntoList(QByteArrayView content, const QString& address, const QString& charset)
{
    // The user's commands wait while the reply is read and its items added: the addresses
    // listed when the read began stay the list's.
    const commandHold held;
    mainModule::setStatus("Searching RSS feed for usable content...", false);
    addParsed(parseFeed(content, address, listContext(), charset));
}

void parseFeedData(const QString& reply, const QString& address)
{
    const commandHold held;
    mainModule::setStatus("Searching RSS feed for usable content...", false);
    addParsed(parseFeedText(reply, address, listContext()));
}

QString stripBeforeTag(const QString& line)
{
    const qsizetype lt = line.indexOf(u'<');
    return lt >= 0 ? line.mid(lt) : QString();
}

void scanHrefLinks(const QString& reply)
{
    const commandHold held;
    const parsedFeed found = parseLinks(reply, listContext());
    for (const feedItem& f : found.items) {
        addLinkedFile(f.address);
        answerWhenDue();
    }
    logDropped(found.dropped);
}

bool isUrlListed(const QString& address)
{
    for (int i = 1; i <= list().count(); ++i)
        if (item(i).url().compare(address, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void addLinkedFile(const QString& address)
{
    auto added = std::make_shared<clsRssFile>();
    added->url(address);
    added->author("Unknown");
    added->DateTime("Unknown");
    added->title("Unknown");
    added->fileSize(0);
    list().append(added);
    added->init(list().count());
}

}
