#pragma once
#include <QString>

// The podcast feeds (mode 4). Only what start-up, shut-down and the settings need so far.
namespace rssMan {

// Subscribes to a feed address (a leading "feed://" becomes "http://") and fetches it.
void addFeed(const QString& address);
// True while the feeds list has unsaved changes.
bool isDirty();
void setDirty(bool dirty); // until the list is built, tests set the flag
// The list of podcast items already seen, "rss.old" in the program folder.
void loadSeenList();
void saveSeenList();
// The path of the current feeds list file.
QString getFeedsListFile();

}
