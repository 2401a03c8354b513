// Menus and commands: the menu bar, each item's command run or recorded by a dynamic button, and a dynamic button's run.
#include "mainwindow/frmMain.h"
#include "platform/ui.h"
#include "core/appLinks.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "library/frmLibrarySync.h"
#include "library/frmMergeLibraries.h"
#include "library/libraryMan.h"
#include "mainwindow/frmExport.h"
#include "mainwindow/frmNameTune.h"
#include "mainwindow/listman.h"
#include "mixdisc/mixDiscMan.h"
#include "moods/genreManager.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/shell.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include "podcasts/rssMan.h"
#include <QMenuBar>

namespace {

// A menu item: its control name, caption, and the command it carries (keyword empty: none).
struct MenuItemDef {
    // Object name given to the QAction; commandDef matches it exactly and case-sensitively, and
    // menuClick and runCommand use it as their key.
    const char* name;
    // Caption shown in the menu; in Qt the character after '&' becomes the item's mnemonic.
    const char* caption;
    // Name a dynamic button stores as its function; doDynButton matches it without regard to case.
    // Five move items share "moveSongs", so a button holding it always resolves to the first of
    // them, mnuLibMoveSongs.
    const char* keyword;
    // Icon number handed to assignDynButton when a recording button takes this command; several
    // items share a number, such as 22 for each fill, shuffle and group item.
    int icon;
    // Becomes Command's anyMode; when false, doDynButton first switches the list to the mode
    // recorded with the button before running the command.
    bool any;
    // Tooltip handed to assignDynButton along with the keyword and icon.
    const char* tooltip;
};

// Shared by all five "Move Song(s)" items so their tooltips stay identical.
const char* const kMoveTip = "Move checkmarked songs, or selected song, to a specific location on your list.";

// Every menu item that carries a command, by menu.
const MenuItemDef kCommands[] = {
    {"mnuFileSettings", "&Settings", "showSettings", 1, true, "Program Settings"},
    {"mnuFileExport", "&Export Current List to HTML", "exportHTML", 2, true, "Export current list to HTML"},
    {"mnuFileExit", "E&xit", "exit", 3, true, "Exit Velloquin"},

    {"mnuLibNewLibrary", "&New Library", "newLibrary", 6, false, "Create a new empty library file"},
    {"mnuLibOpenLibrary", "&Open Library", "openLibrary", 5, false, "Open library file"},
    {"mnuLibSaveLibrary", "&Save Library", "saveLibrary", 7, false, "Save changes to your library"},
    {"mnuLibSaveAs", "Save &As...", "saveLibraryAs", 7, false, "Save changes to your library in a new file"},
    {"mnuLibAddToLibrary", "Add Songs to &Library", "addSongsToLibrary", 8, false, "Import songs into your library."},
    {"mnuLibMoveSongs", "Mo&ve Song(s) to ...", "moveSongs", 9, true, kMoveTip},
    {"mnuLibAddAudioCDTracks", "Add Audio C&D Tracks", "addAudioCDtoLibrary", 10, false, "Import music from an audio CD"},
    {"mnuLibToolsMergeLibraries", "&Merge Libraries", "mergeLibraries", 12, false,
     "Combine the contents of many library files into one"},
    {"mnuLibToolsSync", "&Sync song data from another library file", "syncLibrary", 13, false,
     "Fill in song details from information in another library file"},
    {"mnuLibFindDupID", "&Look for duplicate ID numbers", "libFindDupes", 14, false,
     "Make sure every song in the library has a unique ID number"},
    {"mnuLibGuessArtistName", "Perform: '&Artist Name Guess' on all checked songs", "guessArtistName", 15, false,
     "On checkmarked songs: I'll try to figure out who the artist is."},
    {"mnuLibGuessAlbumName", "Perform: 'Album &Name Guess' on all checked songs", "guessAlbumName", 15, false,
     "On checkmarked songs: I'll try to figure out what the album is."},
    {"mnuLibToolsGuessTitle", "Perform: 'Song &Title Guess' on all checked songs", "guessSongTitle", 15, false,
     "On checkmarked songs: I'll try to figure out what the title is."},
    {"mnuLibFindMissing", "&Checkmark all ONLINE songs whos files are missing", "findMissingSongs", 16, false,
     "Find missing song files."},
    {"mnuLibToolsForceLengthSet", "&Force all checkmarked songs to set their lengths", "forceLengthSet", 17, false,
     "I'll try to figure out how long each checkmarked song is."},
    {"mnuLibSetRemixes", "Set: All checkmarked songs are remi&xes of the same song", "linkCheckedRemixes", 13, false,
     "All checkmarked songs will be set as remixes of one-another."},
    {"mnuLibAutoFindRemixes", "&Perform: 'Auto-Find remixes' for all checked songs", "autoFindRemixes", 13, false,
     "Auto-Find remixes for all checkmarked songs."},
    {"mnuLibToolsGenre", "&Genre Manager", "genreManager", 18, false,
     "Edit the list of genres you use, and add or remove the genres of your library."},
    {"mnuLibPlayNameTune", "&Play: Name That Tune!", "nameThatTune", 19, false,
     "Play 'Name That Tune' using the songs on the current list."},

    {"mnuMp3ManageDevices", "&Manage Devices", "manageMP3Devices", 20, false, "Setup and configure your MP3 player"},
    {"mnuMp3EmptyPlayer", "&Empty Player", "emptyMP3Player", 21, false, "Delete all songs from your MP3 player."},
    {"mnuMp3FillRandom", "&Fill with Random", "fillMp3Random", 22, false,
     "Select random songs from the library until the mp3 player is full."},
    {"mnuMp3Shuffle", "S&huffle Songs", "shuffleMp3Songs", 22, false, "Randomly rearrange songs on the mp3 player."},
    {"mnuMp3GroupGenre", "By &Genre", "groupMP3SongsGenre", 22, false,
     "Put songs with like genres together on your MP3 player"},
    {"mnuMp3GroupMood", "By &Mood", "groupMP3SongsMood", 22, false,
     "Put songs with like moods together on your MP3 player"},
    {"mnuMp3Sync", "&Sync Changes", "syncMP3", 23, false, "Sync your mp3 player."},
    {"mnuMP3MoveSongs", "Mo&ve Song(s) to ...", "moveSongs", 9, true, kMoveTip},
    {"mnuMp3AddAudioCDTracks", "Add Audio C&D Tracks", "addAudioCDtoMP3", 10, false,
     "Import Audio CD tracks to your mp3 player"},
    {"mnuMp3Identify", "Try to &identify checkmarked songs", "identifyMP3", 15, false,
     "Try to identify checkmarks songs on your mp3 player."},
    {"mnuMp3Refresh", "&Refresh && Revert", "mp3Refresh", 24, false, "Undo all unsync'd changes to mp3 player."},
    {"mnuMp3SetOffline", "&Set: All checkmarked songs as \"offline\" (force resync)", "mp3ForceOffline", 25, false,
     "Set all checkmarked songs on mp3 player to be considered 'offline', forces resync on them."},

    {"mnuMixDiscSettings", "&Mix Disc Settings", "setupMixDisc", 26, false, "Set up your Mix Disc."},
    {"mnuMixDiscClearList", "&Clear List", "clearMixDisc", 21, false, "Remove all songs from the Mix Disc"},
    {"mnuMixDiscFillRandom", "&Fill with Random", "randomMixDisc", 22, false,
     "Choose random songs from your library until your Mix Disc is full."},
    {"mnuMixDiscSuffle", "S&huffle Songs", "shuffleMixDisc", 22, false, "Randomly rearrange songs on your Mix Disc."},
    {"mnuMixDiscGroupGenre", "By &Genre", "groupMixDiscSongsGenre", 22, false,
     "Put songs with like genres together on your Mix Disc"},
    {"mnuMixDiscGroupMood", "By &Mood", "groupMixDiscSongsMood", 22, false,
     "Put songs with like moods together on your Mix Disc"},
    {"mnuMixDiscSync", "&Sync Changes", "syncMixDisc", 27, false, "Sync your Mix Disc."},
    {"mnuMixDiscMoveSongs", "Mo&ve Song(s) to ...", "moveSongs", 9, true, kMoveTip},
    {"mnuMixDiscAddAudioCDTracks", "Add Audio C&D Tracks", "addAudioCDMixDisc", 10, false,
     "Import songs from an audio CD onto your Mix Disc."},

    {"mnuPlaylistOpen", "&Open Playlist", "openPlaylist", 5, false, "Open a playlist."},
    {"mnuPlaylistClear", "&Clear List", "clearPlaylist", 21, false, "Remove all songs from the playlist."},
    {"mnuPlaylistImportImported", "&Imported Music", "playlistImportImported", 28, false,
     "Import music from your 'My Imported Music' folder."},
    {"mnuPlaylistImportRSS", "&RSS Downloads", "playlistImportRSS", 28, false,
     "Import music from your 'RSS Downloads' folder."},
    {"mnuPlaylistImportMixDisc", "&Mix Disc", "playlistImportMixDisc", 28, false,
     "Import music from your 'Mix Disc' folder."},
    {"mnuPlaylistImportTemp", "&Temp", "playlistImportTemp", 28, false, "Import music from your temporary folders."},
    {"mnuPlaylistImportOther", "&Other", "playlistImportOther", 28, false, "Import music from a folder."},
    {"mnuPlaylistAddRecents", "Add all from &recents.xml", "playlistImportRecent", 28, false,
     "Import music recently randomly chosen."},
    {"mnuPlaylistFillRandom", "&Fill with Random", "playlistFillRandom", 22, false,
     "Choose random songs from your library."},
    {"mnuPlaylistShuffle", "S&huffle Songs", "playlistShuffle", 22, false,
     "Randomly rearrange the songs on your playlist."},
    {"mnuPlaylistGroupGenre", "By &Genre", "groupPlaylistSongsGenre", 22, false,
     "Put songs with like genres together on your Playlist"},
    {"mnuPlaylistGroupMood", "By &Mood", "groupPlaylistSongsMood", 22, false,
     "Put songs with like moods together on your Playlist"},
    {"mnuPlaylistSave", "&Save Playlist", "playlistSave", 7, false, "Save the playlist."},
    {"mnuPlaylistMoveSongs", "Mo&ve Song(s) to ...", "moveSongs", 9, true, kMoveTip},
    {"mnuPlaylistAddAudioCD", "Add Audio C&D Tracks", "playlistAddAudioCD", 10, false,
     "Import songs from and audio CD to the playlist."},

    {"mnuRssNewFeedsList", "&New Feeds List", "rssNewFeedsList", 29, false, "New RSS feeds list."},
    {"mnuRssOpenFeedsList", "&Open Feeds List", "rssOpenFeedsList", 29, false, "Open RSS feeds list."},
    {"mnuRssSaveFeedsList", "&Save Feeds List", "rssSaveFeedsList", 7, false, "Save RSS feeds list."},
    {"mnuRssSaveFeedsListAs", "Save Feeds List &As ...", "rssSaveFeedsListAs", 7, false,
     "Save RSS feeds list with a new filename."},
    {"mnuRssAddFeed", "Add &Feed", "rssAddFeed", 29, false, "Add a new URL to the feeds list."},
    {"mnuRSSMoveSongs", "Mo&ve Song(s) To...", "moveSongs", 9, true, kMoveTip},
    {"mnuRssManageFeeds", "&Manage Feeds List", "rssManageFeedsList", 29, false, "Manage RSS feeds list."},

    {"mnuHelpContents", "&Help Contents", "help", 11, true, "Help."},
    {"mnuHelpAbout", "&About", "about", 30, true, "About Velloquin."},
    {"mnuHelpUpdates", "&Check for updates", "checkUpdates", 30, true, "Check for program updates."},

    {"mnuDebugStatusLog", "View &Status Log", "statusLog", 31, true, "View a log of status messages."},
    {"mnuDebugLog", "View &Debug Log", "debugLog", 31, true, "View a log of debug and error messages."},
    {"mnuDebugDelFile", "Delete Debug Log &File", "deleteDebugLog", 31, true, "Delete the debug and error log."},
};

// Linear search of kCommands by control name. It returns nullptr for any name not in the table,
// such as the separators, the submenus and the "Log What?" level items.
const MenuItemDef* commandDef(const QString& item)
{
    // Returns the address of the first entry whose name equals the item; the pointer stays valid
    // because kCommands is a static array.
    for (const MenuItemDef& d : kCommands)
        if (item == QLatin1String(d.name))
            return &d;
    // Callers read null as "no command": buildMenus then uses the raw name as the caption, and
    // commandOf returns false.
    return nullptr;
}

// Keywords whose dispatch goes through the menu item's own click (and so its recording test).
const char* const kViaClick[] = {"addAudioCDtoLibrary", "guessArtistName", "guessAlbumName", "guessSongTitle",
                                 "addAudioCDtoMP3", "addAudioCDMixDisc", "openPlaylist", "playlistImportImported",
                                 "playlistImportRSS", "playlistImportMixDisc", "playlistImportTemp",
                                 "playlistImportOther", "playlistAddAudioCD", "checkUpdates", "debugLog",
                                 "deleteDebugLog"};

}

// Builds every menu in on-screen order through four small helpers. Each action and submenu gets
// its table name as its object name, and each command item's triggered signal calls menuClick with
// that name, so clicks, recording and the dynamic buttons all share one path.
void frmMain::buildMenus()
{
    QMenuBar* bar = menuBar();
    // Takes the caption from kCommands, falling back to the control name when the table has no
    // entry. The name is copied into a QString so the connected lambda keeps its own copy after
    // this call returns.
    auto item = [this](QMenu* menu, const char* name) {
        const MenuItemDef* d = commandDef(name);
        QAction* a = menu->addAction(d ? d->caption : name);
        a->setObjectName(name);
        const QString itemName = name;
        // Every command item sends its name to menuClick, which decides between recording it on a
        // dynamic button and running it.
        connect(a, &QAction::triggered, this, [this, itemName] { menuClick(itemName); });
        return a;
    };
    // Separators get names too, so menuItem can find them like any other action.
    auto sep = [](QMenu* menu, const char* name) { menu->addSeparator()->setObjectName(name); };
    // The submenu and its menuAction are given the same name; menuItem searches QAction objects,
    // so naming the action is what makes a submenu reachable by name.
    auto sub = [](QMenu* menu, const char* name, const char* caption) {
        QMenu* s = menu->addMenu(caption);
        s->setObjectName(name);
        s->menuAction()->setObjectName(name);
        return s;
    };
    // Same as sub but adds the menu to the menu bar, returning the QMenu that the member pointers
    // below keep.
    auto top = [bar](const char* name, const char* caption) {
        QMenu* m = bar->addMenu(caption);
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        return m;
    };

    mnuFile = top("mnuFile", "&File");
    item(mnuFile, "mnuFileSettings");
    sep(mnuFile, "mnuFileSep1");
    item(mnuFile, "mnuFileExport");
    sep(mnuFile, "mnuFileSep2");
    item(mnuFile, "mnuFileExit");

    mnuLib = top("mnuLib", "&Library");
    for (const char* n : {"mnuLibNewLibrary", "mnuLibOpenLibrary", "mnuLibSaveLibrary", "mnuLibSaveAs",
                          "mnuLibAddToLibrary"})
        item(mnuLib, n);
    sep(mnuLib, "mnuLibSep1");
    item(mnuLib, "mnuLibMoveSongs");
    item(mnuLib, "mnuLibAddAudioCDTracks");
    // The Library "Tools" submenu collects the merge, sync, guess, missing-file, length, remix and
    // genre items in groups split by separators.
    QMenu* tools = sub(mnuLib, "mnuLibTools", "&Tools");
    for (const char* n : {"mnuLibToolsMergeLibraries", "mnuLibToolsSync", "mnuLibFindDupID"})
        item(tools, n);
    sep(tools, "mnuLibToolsSep1");
    for (const char* n : {"mnuLibGuessArtistName", "mnuLibGuessAlbumName", "mnuLibToolsGuessTitle"})
        item(tools, n);
    sep(tools, "mnuLibToolsSep2");
    item(tools, "mnuLibFindMissing");
    item(tools, "mnuLibToolsForceLengthSet");
    sep(tools, "mnuLibToolsSep3");
    item(tools, "mnuLibSetRemixes");
    item(tools, "mnuLibAutoFindRemixes");
    sep(tools, "mnuLibToolsSep4");
    item(tools, "mnuLibToolsGenre");
    // Added to mnuLib rather than tools, after the Tools submenu was created, so it sits below the
    // submenu in the Library menu.
    item(mnuLib, "mnuLibPlayNameTune");

    mnuMp3 = top("mnuMp3", "&MP3 Player");
    for (const char* n : {"mnuMp3ManageDevices", "mnuMp3EmptyPlayer", "mnuMp3FillRandom", "mnuMp3Shuffle"})
        item(mnuMp3, n);
    QMenu* mp3Group = sub(mnuMp3, "mnuMp3Group", "&Group Songs");
    item(mp3Group, "mnuMp3GroupGenre");
    item(mp3Group, "mnuMp3GroupMood");
    item(mnuMp3, "mnuMp3Sync");
    sep(mnuMp3, "mnuMp3Sep1");
    item(mnuMp3, "mnuMP3MoveSongs");
    item(mnuMp3, "mnuMp3AddAudioCDTracks");
    QMenu* mp3Tools = sub(mnuMp3, "mnuMP3Tools", "&Tools");
    for (const char* n : {"mnuMp3Identify", "mnuMp3Refresh", "mnuMp3SetOffline"})
        item(mp3Tools, n);

    mnuMixDisc = top("mnuMixDisc", "Mi&x Disc");
    for (const char* n : {"mnuMixDiscSettings", "mnuMixDiscClearList", "mnuMixDiscFillRandom", "mnuMixDiscSuffle"})
        item(mnuMixDisc, n);
    QMenu* mixGroup = sub(mnuMixDisc, "mnuMixDiscGroup", "&Group Songs");
    item(mixGroup, "mnuMixDiscGroupGenre");
    item(mixGroup, "mnuMixDiscGroupMood");
    item(mnuMixDisc, "mnuMixDiscSync");
    sep(mnuMixDisc, "mnuMixDiscSep1");
    item(mnuMixDisc, "mnuMixDiscMoveSongs");
    item(mnuMixDisc, "mnuMixDiscAddAudioCDTracks");

    mnuPlaylist = top("mnuPlaylist", "&Playlist");
    item(mnuPlaylist, "mnuPlaylistOpen");
    item(mnuPlaylist, "mnuPlaylistClear");
    // Import holds a nested "From Folder" submenu; recents.xml is added to Import itself, next to
    // that submenu.
    QMenu* import = sub(mnuPlaylist, "mnuPlaylistImport", "&Import Songs");
    QMenu* folder = sub(import, "mnuPlaylistImportFolder", "From Folder");
    for (const char* n : {"mnuPlaylistImportImported", "mnuPlaylistImportRSS", "mnuPlaylistImportMixDisc",
                          "mnuPlaylistImportTemp", "mnuPlaylistImportOther"})
        item(folder, n);
    item(import, "mnuPlaylistAddRecents");
    item(mnuPlaylist, "mnuPlaylistFillRandom");
    item(mnuPlaylist, "mnuPlaylistShuffle");
    QMenu* plGroup = sub(mnuPlaylist, "mnuPlaylistGroup", "&Group Songs");
    item(plGroup, "mnuPlaylistGroupGenre");
    item(plGroup, "mnuPlaylistGroupMood");
    item(mnuPlaylist, "mnuPlaylistSave");
    sep(mnuPlaylist, "mnuPlaylistSep1");
    item(mnuPlaylist, "mnuPlaylistMoveSongs");
    item(mnuPlaylist, "mnuPlaylistAddAudioCD");

    mnuRss = top("mnuRss", "&RSS");
    for (const char* n : {"mnuRssNewFeedsList", "mnuRssOpenFeedsList", "mnuRssSaveFeedsList",
                          "mnuRssSaveFeedsListAs", "mnuRssAddFeed"})
        item(mnuRss, n);
    sep(mnuRss, "mnuRssSep1");
    item(mnuRss, "mnuRSSMoveSongs");
    item(mnuRss, "mnuRssManageFeeds");

    mnuHelp = top("mnuHelp", "&Help");
    // F1 opens help contents via the same menuClick path, so while a button is recording, F1
    // records "help" instead of opening help.
    item(mnuHelp, "mnuHelpContents")->setShortcut(QKeySequence(Qt::Key_F1));
    item(mnuHelp, "mnuHelpAbout");
    item(mnuHelp, "mnuHelpUpdates");

    mnuDebug = top("mnuDebug", "&Debug");
    item(mnuDebug, "mnuDebugStatusLog");
    sep(mnuDebug, "mnuDebugSep1");
    item(mnuDebug, "mnuDebugLog");
    // The log-level items have no kCommands entry and do not go through menuClick, so no dynamic
    // button can record them.
    QMenu* what = sub(mnuDebug, "mnuDebugWhat", "Log What?");
    // Rows hold the object name and the caption; the row index is what setLogLevel receives (0
    // Everything, 1 Errors only, 2 Nothing).
    const char* levels[3][2] = {{"mnuDebugWhatEverything", "Everything"},
                                {"mnuDebugWhatErrors", "Errors only"},
                                {"mnuDebugWhatNothing", "Nothing"}};
    for (int i = 0; i < 3; ++i) {
        QAction* a = what->addAction(levels[i][1]);
        a->setObjectName(levels[i][0]);
        a->setCheckable(true);
        // Only "Errors only" (index 1) starts checked.
        a->setChecked(i == 1);
        // The index is captured by value, so each action passes its own level.
        connect(a, &QAction::triggered, this, [this, i] { setLogLevel(i); });
    }
    item(mnuDebug, "mnuDebugDelFile");
}

// Finds an action by object name, searching the menu bar's descendants first and then the whole
// window; returns nullptr when neither has it.
QAction* frmMain::menuItem(const QString& name) const
{
    for (QAction* a : menuBar()->findChildren<QAction*>())
        if (a->objectName() == name)
            return a;
    // Fallback for actions that are not under the menu bar.
    return findChild<QAction*>(name);
}

// Fills command from the item's kCommands entry. On false, the item has no entry and command is
// left unchanged.
bool frmMain::commandOf(const QString& item, Command& command) const
{
    const MenuItemDef* d = commandDef(item);
    if (!d)
        return false;
    // Field order is keyword, icon, tooltip, then the any flag as anyMode.
    command = {d->keyword, d->icon, d->tooltip, d->any};
    return true;
}

// Single entry point for every command item. In order it applies the library-only guard, looks up
// the command, hands it to a recording dynamic button if there is one, and otherwise runs it.
void frmMain::menuClick(const QString& item)
{
    // The album and title guesses test the list first, whether or not a button records.
    if ((item == "mnuLibGuessAlbumName" || item == "mnuLibToolsGuessTitle") && listman::getMode() != 0) {
        dialogs::msgBox("This tool can only be used on the library list.", dialogs::vbOKOnly);
        return;
    }
    Command c;
    // Names without a table entry end here and do nothing.
    if (!commandOf(item, c))
        return;
    // A positive result means some dynamic button is recording: the item's command is stored on
    // that button and nothing runs.
    if (findRecordingDynButton() > 0) {
        assignDynButton(c.keyword, c.icon, c.tooltip, c.anyMode);
        return;
    }
    // No recording button: the command runs at once.
    runCommand(item);
}

// Click handler kept as a thin forwarder so it takes the same recording and running path as a menu
// click.
void frmMain::mnuLibAddAudioCDTracks_Click() { menuClick("mnuLibAddAudioCDTracks"); }

// Runs the command behind a menu item by comparing its name against each item in turn; a name that
// matches none does nothing. No recording test happens here, since menuClick and doDynButton make
// that choice before calling.
void frmMain::runCommand(const QString& item)
{
    // Program folder, used below to build the ripTemp and debug.log paths with backslash
    // separators.
    const QString home = App::Path();
    if (item == "mnuFileSettings") {
        ui::showRestored(frmSettings::get());
    } else if (item == "mnuFileExport") {
        // Every opening starts afresh: the fields, the file and the library's default name as they are now.
        frmExport::unload();
        dialogs::showModal(frmExport::get());
        // Unloaded again once the modal dialog returns, so nothing from this opening is kept for
        // the next.
        frmExport::unload();
    } else if (item == "mnuFileExit") {
        appLinks::get().confirmExit();
    } else if (item == "mnuLibNewLibrary") {
        libraryMan::newLibrary();
    } else if (item == "mnuLibOpenLibrary") {
        libraryMan::openLibrary(QString());
    } else if (item == "mnuLibSaveLibrary") {
        libraryMan::saveLibrary();
    } else if (item == "mnuLibSaveAs") {
        libraryMan::saveLibraryAs();
    } else if (item == "mnuLibAddToLibrary") {
        libraryMan::showAddToLibrary();
    } else if (item.endsWith("MoveSongs")) {
        moveSongsPrompt();
    } else if (item == "mnuLibAddAudioCDTracks") {
        // addAudioCD gets 0 from the library item, 1 from the MP3 item, 2 from the Mix Disc item
        // and 3 from the playlist item.
        addAudioCD(0);
    } else if (item == "mnuLibToolsMergeLibraries") {
        // refusedWhileBusy returning true means the library declined, so the merge dialog is not
        // shown.
        if (!libraryMan::refusedWhileBusy())
            dialogs::showModal(frmMergeLibraries::get());
    } else if (item == "mnuLibToolsSync") {
        if (!libraryMan::refusedWhileBusy())
            dialogs::showModal(frmLibrarySync::get());
    } else if (item == "mnuLibFindDupID") {
        libraryMan::findDuplicateIDs();
    } else if (item == "mnuLibGuessArtistName") {
        // guessTool receives 0 for the artist, 1 for the album and 2 for the title guess.
        guessTool(0);
    } else if (item == "mnuLibGuessAlbumName") {
        guessTool(1);
    } else if (item == "mnuLibToolsGuessTitle") {
        guessTool(2);
    } else if (item == "mnuLibFindMissing") {
        libraryMan::checkMissingSongs();
    } else if (item == "mnuLibToolsForceLengthSet") {
        libraryMan::forceSetDurations();
    } else if (item == "mnuLibSetRemixes") {
        libraryMan::setCheckedAsRemixes();
    } else if (item == "mnuLibAutoFindRemixes") {
        libraryMan::autoFindAllRemixes();
    } else if (item == "mnuLibToolsGenre") {
        genreManager::showGenreList();
    } else if (item == "mnuLibPlayNameTune") {
        frmNameTune::get()->show(); // closes itself at once when the library has no online song
        // Raised and activated only if the form still exists after show, since it may already have
        // closed itself.
        if (frmNameTune::exists()) {
            frmNameTune::get()->raise();
            frmNameTune::get()->activateWindow();
        }
    } else if (item == "mnuMp3ManageDevices") {
        mp3man::showDeviceManager();
    } else if (item == "mnuMp3EmptyPlayer") {
        mp3man::emptyPlayer();
    } else if (item == "mnuMp3FillRandom") {
        mp3man::fillRandom();
    } else if (item == "mnuMp3Shuffle") {
        mp3man::shuffleSongs();
    } else if (item == "mnuMp3GroupGenre") {
        // The MP3, Mix Disc and playlist managers all take the same "genre" and "mood" keys.
        mp3man::groupSongs("genre");
    } else if (item == "mnuMp3GroupMood") {
        mp3man::groupSongs("mood");
    } else if (item == "mnuMp3Sync") {
        mp3man::syncMP3();
    } else if (item == "mnuMp3AddAudioCDTracks") {
        addAudioCD(1);
    } else if (item == "mnuMp3Identify") {
        mp3man::identifySongs();
    } else if (item == "mnuMp3Refresh") {
        mp3man::refreshPlayer();
    } else if (item == "mnuMp3SetOffline") {
        mp3man::forceOffline();
    } else if (item == "mnuMixDiscSettings") {
        mixDiscMan::showSettings();
    } else if (item == "mnuMixDiscClearList") {
        mixDiscMan::clearList();
    } else if (item == "mnuMixDiscFillRandom") {
        mixDiscMan::fillRandom();
    } else if (item == "mnuMixDiscSuffle") {
        mixDiscMan::shuffleSongs();
    } else if (item == "mnuMixDiscGroupGenre") {
        mixDiscMan::groupSongs("genre");
    } else if (item == "mnuMixDiscGroupMood") {
        mixDiscMan::groupSongs("mood");
    } else if (item == "mnuMixDiscSync") {
        mixDiscMan::syncMixDisc();
    } else if (item == "mnuMixDiscAddAudioCDTracks") {
        addAudioCD(2);
    } else if (item == "mnuPlaylistOpen") {
        playlistMan::openPlaylistAskForFilename();
    } else if (item == "mnuPlaylistClear") {
        playlistMan::clearList();
    } else if (item == "mnuPlaylistImportImported") {
        // The folder path is read from the settings form's text field each time, so the current
        // setting is used even if the form was never shown.
        playlistMan::importFolder(frmSettings::get()->txtLibHDDCopyPath->text());
    } else if (item == "mnuPlaylistImportRSS") {
        playlistMan::importFolder(frmSettings::get()->txtRssDownloadPath->text());
    } else if (item == "mnuPlaylistImportMixDisc") {
        importMixDiscFolder();
    } else if (item == "mnuPlaylistImportTemp") {
        // "Temp" imports two folders in turn: ripTemp under the program folder, then the RSS temp
        // path from settings.
        playlistMan::importFolder(home + "\\ripTemp");
        playlistMan::importFolder(frmSettings::get()->txtRssTempPath->text());
    } else if (item == "mnuPlaylistImportOther") {
        importOtherFolder();
    } else if (item == "mnuPlaylistAddRecents") {
        libraryMan::addRecentsToPlaylist();
    } else if (item == "mnuPlaylistFillRandom") {
        playlistMan::fillRandom();
    } else if (item == "mnuPlaylistShuffle") {
        playlistMan::shuffleSongs();
    } else if (item == "mnuPlaylistGroupGenre") {
        playlistMan::groupSongs("genre");
    } else if (item == "mnuPlaylistGroupMood") {
        playlistMan::groupSongs("mood");
    } else if (item == "mnuPlaylistSave") {
        playlistMan::savePlaylist();
    } else if (item == "mnuPlaylistAddAudioCD") {
        addAudioCD(3);
    } else if (item == "mnuRssNewFeedsList") {
        rssMan::newFeedsList();
    } else if (item == "mnuRssOpenFeedsList") {
        rssMan::openFeedsList(QString());
    } else if (item == "mnuRssSaveFeedsList") {
        rssMan::saveFeedsList();
    } else if (item == "mnuRssSaveFeedsListAs") {
        rssMan::saveFeedsListAs();
    } else if (item == "mnuRssAddFeed") {
        rssMan::askAddFeed();
    } else if (item == "mnuRssManageFeeds") {
        rssMan::showManageFeeds();
    } else if (item == "mnuHelpContents") {
        mainModule::showHelp("contents");
    } else if (item == "mnuHelpAbout") {
        appLinks::get().showAbout();
    } else if (item == "mnuHelpUpdates") {
        checkUpdates(true);
    } else if (item == "mnuDebugStatusLog") {
        ui::showRestored(frmLog::get());
    } else if (item == "mnuDebugLog") {
        // The text viewer of the desktop, in place of notepad; the program does not wait for it.
        // When there is nothing to show or nothing shows it, the user is told why.
        const QString log = home + "\\debug.log";
        if (!fs::fileExists(log)) {
            // The highest checked option wins. If option 2 is checked, the message names "Log
            // Nothing"; if only option 1 is checked, "Log Only Errors"; with neither, "Log
            // Everything".
            const QString level = frmSettings::get()->opnDebugLog[2]->isChecked()   ? "Log Nothing"
                                  : frmSettings::get()->opnDebugLog[1]->isChecked() ? "Log Only Errors"
                                                                                    : "Log Everything";
            // The path is passed through drives::toShown before it appears in the message.
            dialogs::msgBox("There is no debug log yet: nothing has been written to " + drives::toShown(log) +
                                " (Debug Logging is set to \"" + level + "\").",
                            dialogs::vbOKOnly | dialogs::vbInformation, "Velloquin");
        } else if (!shell::openDocument(log)) {
            // Logged as an error as well as shown, so the failure also reaches the log.
            mainModule::logError("frmMain.mnuDebugLog", "no program took the debug log " + drives::toShown(log));
            dialogs::msgBox("The debug log " + drives::toShown(log) +
                                " could not be opened: no program on the desktop took it.",
                            dialogs::vbOKOnly | dialogs::vbExclamation, "Velloquin");
        }
    } else if (item == "mnuDebugDelFile") {
        // Only a Yes answer deletes the file. Any exception from fs::remove is caught and dropped,
        // so a failed delete gives no message.
        if (dialogs::msgBox("Are you sure you want to delete the debug.log file?", dialogs::vbYesNo) == dialogs::vbYes) {
            try {
                fs::remove(home + "\\debug.log");
            } catch (...) {
            }
        }
    }
}

// Runs dynamic button n, where valid numbers run from 1 to dynCount. It restores the button's list
// mode if needed, then finds the command whose keyword matches the stored function and dispatches
// it either through menuClick or straight to runCommand.
void frmMain::doDynButton(int n)
{
    // Out-of-range numbers, including 0 and negatives, are logged and ignored.
    if (n < 1 || n > dynCount()) {
        mainModule::debugLog("Error in frmMain.doDynButton() : button # is invalid", true);
        return;
    }
    // Reads the button's record at index n.
    const dynButton r = m_dyns[static_cast<size_t>(n)];
    // A button saved without anymode first puts the list back in the mode it was recorded in. For
    // example, a button recorded in mode 2 switches from mode 0 to 2 before its command runs.
    if (!r.anymode && listman::getMode() != r.mode)
        listman::switchMode(r.mode);
    // Lowercased on both sides, so "GuessAlbumName" and "guessalbumname" select the same entry.
    const QString k = r.function.toLower();
    // The first table entry with a matching keyword is used. Repeated keywords such as moveSongs
    // all reach runCommand's shared suffix branch, so which entry comes first does not change the
    // result.
    for (const MenuItemDef& d : kCommands) {
        if (QString(d.keyword).toLower() != k)
            continue;
        // Keywords in kViaClick go through menuClick, so the library-only guard and the recording
        // test apply. If another button is recording, pressing this one copies its command there
        // instead of running it.
        for (const char* via : kViaClick)
            if (k == QString(via).toLower()) {
                menuClick(d.name);
                return;
            }
        // Every other matched keyword runs directly, skipping the recording test.
        runCommand(d.name);
        return;
    }
    // Reached only when no entry's keyword matches; the stored function text is included in the
    // log.
    mainModule::debugLog("Error in frmMain.doDynButton() : function [" + r.function + "] undefined", true);
}
