/*
 * Colours the program's windows with one of six background pairs. applyTheme walks the window
 * names in g_forms and asks windowGetters for each window and a table naming its unnamed controls.
 * It paints the window with colour 1, then paints each descendant control whose object name, or
 * else its table name, has a prefix that colourOfName maps to colour 1 or 2. initThemes fills the
 * colour table and the window list, and applyTheme calls it itself while the list is still empty,
 * so themeColors and themedForms read default colours and an empty list only until then.
 */
#include "app/themeMan.h"
#include "app/frmAbout.h"
#include "core/frmSettings.h"
#include "library/frmAddToLibrary.h"
#include "library/frmLibrarySync.h"
#include "library/frmMergeLibraries.h"
#include "library/frmTrash.h"
#include "mainwindow/frmExport.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmNameTune.h"
#include "mixdisc/frmManageMixDisc.h"
#include "moods/frmAskMoodRing.h"
#include "moods/frmGenreList.h"
#include "moods/frmMood.h"
#include "players/frmAddMP3Device.h"
#include "players/frmFindFile.h"
#include "players/frmManageMp3Devices.h"
#include "mainwindow/frmSongDetails.h"
#include <QHash>
#include <QWidget>
#include <functional>
#include <map>

namespace themeMan {
namespace {
// Theme rows 0 to 5, where element 0 is colour 1 and element 1 is colour 2; they stay
// default-constructed (invalid) colours until initThemes runs.
std::array<std::array<QColor, 2>, 6> g_colors;
// The windows applyTheme colours, in the order it colours them; empty until initThemes.
QStringList g_forms;

// The controls of a window's design whose names the theme rules look at. Most controls carry
// no object name, so each window's entry names them here; controls left out keep the colour
// they inherit from the window.
using Names = QHash<const QWidget*, QString>;

// Builds a Names table from a window's control members; a name given here must start with a prefix
// colourOfName knows, or its control stays unpainted.
struct Namer {
    Names names;
    void add(const QString& name, const QWidget* w)
    {
        // A null control, one the window has not created, is skipped, so the table never holds a
        // null key.
        if (w)
            names.insert(w, name);
    }
    // For control arrays every element gets the same name: each box of f->frame is named "frame"
    // and so takes colour 1.
    template <class Array>
    void addAll(const QString& name, const Array& controls)
    {
        for (const QWidget* w : controls)
            add(name, w);
    }
};

// Every name here begins with frame, Frame, lbl, chk or opn, and colourOfName ignores case, so
// each listed control of the settings window takes colour 1.
Names settingsNames(const frmSettings* f)
{
    Namer n;
    n.addAll("frame", f->frame);
    n.add("Frame5", f->Frame5);
    n.add("Frame4", f->Frame4);
    n.add("frameLibHDDPath", f->frameLibHDDPath);
    n.add("lblTypes", f->lblTypes);
    n.addAll("lblGuessExample", f->lblGuessExample);
    n.add("lblUpdateNotify", f->lblUpdateNotify);
    n.add("lblHeader", f->lblHeader);
    n.addAll("lblRecentPcent", f->lblRecentPcent);
    n.add("lblPluginDisplay", f->lblPluginDisplay);
    n.add("lblPluginRuntime", f->lblPluginRuntime);
    // One pair per single check box: the literal is the name its control is painted under.
    for (const auto& [name, box] : std::initializer_list<std::pair<const char*, const QWidget*>>{
             {"chkScrollWheel", f->chkScrollWheel}, {"chkShowBat", f->chkShowBat},
             {"chkNoDissolve", f->chkNoDissolve}, {"chkScanMp3Device", f->chkScanMp3Device},
             {"chkAutoLoadLibrary", f->chkAutoLoadLibrary}, {"chkTagDevices", f->chkTagDevices},
             {"chkPlaybackItemTop", f->chkPlaybackItemTop}, {"chkGuessAuto", f->chkGuessAuto},
             {"chkCheckUpdate", f->chkCheckUpdate}, {"chkSplash", f->chkSplash},
             {"chkVistaWarning", f->chkVistaWarning}, {"chkConfirmMove", f->chkConfirmMove},
             {"chkConfirmDelete", f->chkConfirmDelete}, {"chkInfoBox", f->chkInfoBox},
             {"chkConfirmVQLVersion", f->chkConfirmVQLVersion}, {"chkTrackNumFilename", f->chkTrackNumFilename},
             {"chkTrackNumID3", f->chkTrackNumID3}, {"chkWriteID3v1", f->chkWriteID3v1},
             {"chkDisableID3v2", f->chkDisableID3v2}, {"chkLibHDDCopy", f->chkLibHDDCopy},
             {"chkAskLibHDDCopyPath", f->chkAskLibHDDCopyPath}, {"chkLinks", f->chkLinks},
             {"chkIgnoreOffline", f->chkIgnoreOffline}, {"chkIgnoreSmall", f->chkIgnoreSmall},
             {"chkIgnoreSmallMinutes", f->chkIgnoreSmallMinutes}, {"chkIgnoreBig", f->chkIgnoreBig},
             {"chkIgnoreBigMinutes", f->chkIgnoreBigMinutes}, {"chkIgnoreRemixes", f->chkIgnoreRemixes},
             {"chkTimelineRemixes", f->chkTimelineRemixes}, {"chkRecentRandomOnly", f->chkRecentRandomOnly},
             {"chkRssLoadPreviousFeedsFileOnStartup", f->chkRssLoadPreviousFeedsFileOnStartup}})
        n.add(name, box);
    n.addAll("chkMP3DeviceSubfolders", f->chkMP3DeviceSubfolders);
    n.addAll("chkMP3DeviceID3", f->chkMP3DeviceID3);
    n.addAll("opnSongPlayer", f->opnSongPlayer);
    n.addAll("opnDebugLog", f->opnDebugLog);
    n.addAll("opnTheme", f->opnTheme);
    n.addAll("opnGuessMode", f->opnGuessMode);
    n.addAll("opnUpdateNotify", f->opnUpdateNotify);
    n.addAll("opnUseMoodRing", f->opnUseMoodRing);
    n.addAll("opnMP3DeviceFileNaming", f->opnMP3DeviceFileNaming);
    return n.names;
}

// clblList and the lchk boxes start with colour 2 prefixes (the highlighted colour);
// ctxtLibraryFile and lblSizer take colour 1.
Names mainNames(const frmMain* f)
{
    Namer n;
    n.add("clblList", f->clblList);
    n.addAll("lchk", f->lchk);
    n.add("ctxtLibraryFile", f->ctxtLibraryFile);
    n.add("lblSizer", f->lblSizer);
    return n.names;
}

// All thirteen names begin with lbl, opn, chk or frame, so each of these controls takes colour 1.
Names songDetailsNames(const frmSongDetails* f)
{
    Namer n;
    for (const auto& [name, w] : std::initializer_list<std::pair<const char*, const QWidget*>>{
             {"lblSongNum", f->lblSongNum}, {"opnOffline", f->opnOffline}, {"opnOnline", f->opnOnline},
             {"chkNeverChoose", f->chkNeverChoose}, {"lblFileSize", f->lblFileSize},
             {"lblDuration", f->lblDuration}, {"lblSetRating", f->lblSetRating}, {"frameCopy", f->frameCopy},
             {"lblId3TagHeader", f->lblId3TagHeader}, {"lblNeighborHeader", f->lblNeighborHeader},
             {"lblNeighborBefore", f->lblNeighborBefore}, {"lblNeighborAfter", f->lblNeighborAfter},
             {"lblRemixHeader", f->lblRemixHeader}})
        n.add(name, w);
    return n.names;
}

// Frame1, the opnDiscType buttons, both check boxes and frameBrowse all take colour 1.
Names manageMixDiscNames(const frmManageMixDisc* f)
{
    Namer n;
    n.add("Frame1", f->Frame1);
    n.addAll("opnDiscType", f->opnDiscType);
    n.add("chkCustomUseModifiers", f->chkCustomUseModifiers);
    n.add("chkBurn", f->chkBurn);
    n.add("frameBrowse", f->frameBrowse);
    return n.names;
}

// A window to colour, with names for those of its controls that carry no object name.
struct Themed {
    QWidget* window = nullptr;
    Names names;
};

// For windows that need no table: only children with a matching object name of their own are
// painted.
template <class W>
Themed plain(W* w)
{
    return {w, {}};
}

// The themed windows by name; each getter loads its window hidden.
const std::map<QString, std::function<Themed()>>& windowGetters()
{
    // Built on the first call and kept; each getter fetches its window again on every call and
    // builds its table afresh, so a table's pointers belong to the window it was made with.
    static const std::map<QString, std::function<Themed()>> getters = {
        {"frmMain", [] { return Themed{frmMain::get(), mainNames(frmMain::get())}; }},
        {"frmAddMP3Device",
         [] {
             Namer n;
             n.add("Frame1", frmAddMP3Device::get()->Frame1);
             return Themed{frmAddMP3Device::get(), n.names};
         }},
        {"frmAddToLibrary",
         [] {
             Namer n;
             n.add("chkOffline", frmAddToLibrary::get()->chkOffline);
             return Themed{frmAddToLibrary::get(), n.names};
         }},
        {"frmAskMoodRing", [] { return plain(frmAskMoodRing::get()); }},
        {"frmExport",
         [] {
             Namer n;
             n.addAll("lblField", frmExport::get()->lblField);
             return Themed{frmExport::get(), n.names};
         }},
        {"frmFindFile", [] { return plain(frmFindFile::get()); }},
        {"frmLibrarySync", [] { return plain(frmLibrarySync::get()); }},
        {"frmManageMixDisc",
         [] { return Themed{frmManageMixDisc::get(), manageMixDiscNames(frmManageMixDisc::get())}; }},
        {"frmManageMp3Devices", [] { return plain(frmManageMp3Devices::get()); }},
        {"frmMergeLibraries", [] { return plain(frmMergeLibraries::get()); }},
        {"frmMood", [] { return plain(frmMood::get()); }},
        {"frmNameTune",
         [] {
             Namer n;
             n.add("lblCurrentScore", frmNameTune::get()->lblCurrentScore);
             n.add("lblHighScore", frmNameTune::get()->lblHighScore);
             return Themed{frmNameTune::get(), n.names};
         }},
        {"frmSettings", [] { return Themed{frmSettings::get(), settingsNames(frmSettings::get())}; }},
        {"frmSongDetails", [] { return Themed{frmSongDetails::get(), songDetailsNames(frmSongDetails::get())}; }},
        {"frmTrash", [] { return plain(frmTrash::get()); }},
        {"frmAbout",
         [] {
             Namer n;
             n.add("lblVersion", frmAbout::get()->lblVersion);
             n.add("lblNotice", frmAbout::get()->lblNotice);
             return Themed{frmAbout::get(), n.names};
         }},
        {"frmGenreList",
         [] {
             Namer n;
             n.add("frameTools", frmGenreList::get()->frameTools);
             return Themed{frmGenreList::get(), n.names};
         }},
    };
    return getters;
}

// Sets the window role as well as the control's own background role, then turns on auto-fill,
// without which Qt does not draw a child widget's palette background and the parent shows through.
void paint(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    // The role the control fills its background with (the button role for check boxes and
    // option buttons).
    p.setColor(w->backgroundRole(), c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
}

// Fills both tables; calling it again only rebuilds the same values.
void initThemes()
{
    g_colors = {{
        {QColor(203, 214, 186), QColor(192, 255, 192)}, // Green
        {QColor(171, 198, 235), QColor(201, 231, 247)}, // Blue
        {QColor(255, 205, 205), QColor(255, 225, 225)}, // Pink
        {QColor(208, 155, 222), QColor(229, 199, 248)}, // Purple
        {QColor(212, 208, 200), QColor(236, 234, 223)}, // Grey
        {QColor(231, 191, 140), QColor(251, 224, 166)}, // Orange
    }};
    g_forms = {"frmMain", "frmAddMP3Device", "frmAddToLibrary", "frmAskMoodRing", "frmExport", "frmFindFile",
               "frmLibrarySync", "frmManageMixDisc", "frmManageMp3Devices", "frmMergeLibraries", "frmMood",
               "frmNameTune", "frmSettings", "frmSongDetails", "frmTrash", "frmAbout", "frmGenreList"};
}

const std::array<std::array<QColor, 2>, 6>& themeColors() { return g_colors; }
const QStringList& themedForms() { return g_forms; }

// Names are lower-cased first, so case does not matter: lblHeader gives 1, clblList gives 2, cmdOK
// gives 0, and an empty name gives 0. No colour 2 prefix begins with a colour 1 prefix, so the
// order of the two checks decides nothing.
int colourOfName(const QString& controlName)
{
    const QString n = controlName.toLower();
    for (const char* prefix : {"lbl", "frm", "frame", "chk", "ctxt", "opn"})
        if (n.startsWith(QLatin1String(prefix)))
            return 1;
    if (n.startsWith("clbl") || n.startsWith("lchk"))
        return 2;
    return 0;
}

void applyTheme(int theme)
{
    // Checked before anything is indexed: a theme of 6 or -1 leaves every window as it is and does
    // not even fill the tables.
    if (theme < 0 || theme > 5)
        return;
    if (g_forms.isEmpty())
        initThemes();
    // Indexed by colourOfName's answer; entry 0 is never painted, since an answer of 0 skips the
    // control.
    const QColor colours[3] = {QColor(), g_colors[theme][0], g_colors[theme][1]};
    for (const QString& form : g_forms) {
        const auto it = windowGetters().find(form);
        if (it == windowGetters().end())
            continue;
        const Themed t = it->second();
        // The window itself always takes colour 1, whatever its name.
        paint(t.window, colours[1]);
        // findChildren reaches all descendants, not only direct children, so controls inside
        // frames are coloured too.
        for (QWidget* w : t.window->findChildren<QWidget*>()) {
            // A control's own object name wins over the table; one with neither gets an empty
            // name, which maps to 0 and keeps the inherited colour.
            const QString name = w->objectName().isEmpty() ? t.names.value(w) : w->objectName();
            if (const int c = colourOfName(name))
                paint(w, colours[c]);
        }
    }
}

}
