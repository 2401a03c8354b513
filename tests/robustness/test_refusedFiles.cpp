#include "robustness/robustTest.h"
#include "mainwindow/frmMain.h"
#include "moods/frmGenreList.h"
#include "moods/genreManager.h"
#include "platform/fs.h"
#include "players/mp3man.h"
#include "podcasts/rssMan.h"
#include <functional>

namespace {

class RefusedFiles : public RobustTest {};

// A list the user keeps, grown past what the program reads, is refused at its load; the next
// save of its kind keeps it as it is and says so (a log line or a message).
TEST_F(RefusedFiles, AFileRefusedForItsSizeIsNotOverwrittenByTheNextSave)
{
    struct Kind {
        const char* file;
        std::function<void(const QString& path)> load;
        std::function<void()> save;
    };
    const std::vector<Kind> kinds = {
        {"dynButtons", [](const QString&) { frmMain::get()->loadDyns(); },
         [] {
             frmMain::get()->saveDyns();
         }},
        {"deviceTypes.xml", [](const QString&) { mp3man::loadDeviceTypes(); },
         [] {
             std::vector<clsMP3DeviceType> types(1);
             types[0].name("Added after the load");
             mp3man::setDevicesForTests({}, types);
             mp3man::saveDeviceTypes();
         }},
        {"genres.txt", [](const QString&) { genreManager::loadGenres(); },
         [] {
             frmGenreList::get()->addEntry("Added after the load");
             frmGenreList::get()->saveGenres();
         }},
        {"feeds.txt", [](const QString& path) { rssMan::openFeedsList(path); }, [] { rssMan::saveFeedsList(); }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.file);
        const QString host = home() + "/" + k.file;
        const QByteArray huge = "first line\r\n" + QByteArray(fs::cap::kMedium, 'x') + "\r\n";
        writeFile(host, huge);
        k.load(appPath() + "\\" + k.file);
        ASSERT_TRUE(debugLog().contains("File too large [" + appPath() + "\\" + k.file + "]"));
        const int asked = questions;
        const qsizetype errors = debugLog().count("Error in ");
        k.save();
        EXPECT_EQ(readFile(host), huge);
        EXPECT_TRUE(questions > asked || debugLog().count("Error in ") > errors);

        // Once the file is gone, the save of its kind makes it anew.
        QFile::remove(host);
        k.save();
        EXPECT_TRUE(QFile::exists(host));
    }
}

}
