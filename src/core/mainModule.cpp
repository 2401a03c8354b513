#include "core/mainModule.h"
#include "core/frmSettings.h"
#include "core/toolBox.h"
#include "mainwindow/listman.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "platform/appPath.h"
#include "platform/drives.h"
#include "platform/osVersion.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "mainwindow/frmMain.h"
#include <QApplication>
#include <QDir>
#include <cmath>

namespace mainModule {
namespace {
// The build's version, so the version is known before Main runs (tests, tools).
QString g_progVer = QString::number(VQ_VERSION_MAJOR) + "." + QString::number(VQ_VERSION_MINOR) + "." +
                    QString::number(VQ_VERSION_REVISION);
QString g_osName;
bool g_inLog = false;
}

QString progVer() { return g_progVer; }
QString osName() { return g_osName; }
void setOSName(const QString& name) { g_osName = name; }

void debugLog(const QString& message, bool isError)
{
    const int level = frmSettings::get()->debugLogLevel();
    if (!(level == 0 || (level == 1 && isError)))
        return;
    if (g_inLog)
        return; // a failing write never comes back into the log
    g_inLog = true;
    textfile::appendLine(App::Path() + "\\debug.log", rt::timeText() + ": " + message);
    g_inLog = false;
}

void logError(const QString& where, const QString& detail)
{
    debugLog("Error in " + where + "() : " + detail, true);
}

void setStatus(const QString& text, bool /*fade*/)
{
    frmMain::get()->lbStatus->setText(text);
}

// ---- Settings store

namespace {
const QString kApp = QStringLiteral("velloquin");

bool g_noWMP = false;
bool g_playerPresent = true;
// Held here until the main window, the library and the mix disc keep them.
bool g_dynsLocked = true;
int g_guessMode = 0;
bool g_burnAfterSync = false;

QString getKey(const QString& section, const QString& key, const QString& def = QString())
{
    return registry::getSetting(kApp, section, key, def);
}

void putKey(const QString& section, const QString& key, const QString& value)
{
    registry::saveSetting(kApp, section, key, value);
}

// A text as a number, as an assignment to a number converts it; false when it is none.
bool readNumber(const QString& text, double* out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok)
        v = QLocale::system().toDouble(t, &ok);
    if (!ok && t.startsWith("&H", Qt::CaseInsensitive)) {
        v = static_cast<double>(t.mid(2).toLongLong(&ok, 16));
    }
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// The Boolean reading of a text: "True" or "False" in any case, or a number (0 is false).
bool readBool(const QString& text, bool* out)
{
    const QString t = text.trimmed().toLower();
    if (t == "true" || t == "false") {
        *out = t == "true";
        return true;
    }
    double v = 0;
    if (!readNumber(t, &v))
        return false;
    *out = v != 0;
    return true;
}

QString boolText(bool b) { return b ? "True" : "False"; }

// A checkbox value: 0 unchecked, 1 checked, 2 greyed.
int checkValue(const QCheckBox* c)
{
    switch (c->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

void setCheckValue(QCheckBox* c, int v)
{
    c->setCheckState(v == 1 ? Qt::Checked : v == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

// Reads a checkbox key; a value that is no whole number from 0 to 2 leaves the box as it is.
void loadCheck(QCheckBox* c, const QString& section, const QString& key, const QString& def)
{
    double v = 0;
    if (!readNumber(getKey(section, key, def), &v))
        return;
    const double r = rt::roundHalfEven(v);
    if (r < 0 || r > 2)
        return;
    setCheckValue(c, static_cast<int>(r));
}

void saveCheck(const QCheckBox* c, const QString& section, const QString& key)
{
    putKey(section, key, QString::number(checkValue(c)));
}

// Sets an option button on or off; off takes away its selection without selecting another.
void setOption(QRadioButton* o, bool on)
{
    if (on) {
        o->setChecked(true);
    } else if (o->isChecked()) {
        o->setAutoExclusive(false);
        o->setChecked(false);
        o->setAutoExclusive(true);
    }
}

QString withoutTrailingBackslash(QString s)
{
    if (s.endsWith('\\'))
        s.chop(1);
    return s;
}

// One window coordinate in twips as read, or nothing when the text is no number.
bool readTwips(const QString& key, const QString& def, int* px)
{
    double v = 0;
    if (!readNumber(getKey("windows", key, def), &v))
        return false;
    bool overflow = false;
    const qint32 t = rt::cLng(v, &overflow);
    if (overflow)
        return false;
    *px = ui::px(t);
    return true;
}

const char* const kMigrations[][3] = {
    {"checkUpdates", "confirmations", "checkUpdates"},
    {"confirmMove", "confirmations", "move"},
    {"confirmDelete", "confirmations", "delete"},
    {"mouseWheel", "general", "mouseWheel"},
    {"noDissolve", "general", "doNotDissolveStatusBar"},
    {"scanMp3Device", "general", "keepLookingForMP3Player"},
    {"autoLoadLibrary", "general", "autoLoadLibrary"},
    {"libraryFile", "general", "libraryFile"},
    {"songPlayer", "general", "songPlayer"},
    {"statusFadeSpeed", "general", "statusFadeSpeed"},
    {"guessMode", "guessing", "mode"},
    {"useMoodRing", "randomizing", "useMoodRing"},
    {"ignoreOffline", "randomizing", "ignoreOffline"},
    {"ignoreSmall", "randomizing", "ignoreSmall"},
    {"ignoreSmallLimit", "randomizing", "ignoreSmallLimit"},
    {"ignoreBig", "randomizing", "ignoreBig"},
    {"ignoreBigLimit", "randomizing", "ignoreBigLimit"},
    {"ignoreRemixes", "randomizing", "ignoreRemixes"},
    {"recentRandomOnly", "randomizing", "recentRandomOnly"},
    {"timelineRemixes", "randomizing", "timelineRemixes"},
    {"useNeighborLinks", "randomizing", "useNeighborLinks"},
    {"recentProb", "randomizing", "recentProb"},
    {"recentProbDec", "randomizing", "recentProbDecrement"},
    {"vistaWarningShown", "confirmations", "showVistaWarning"},
};

const char* const kGeneralChecks[][3] = {
    {"mouseWheel", "1", "chkScrollWheel"},
    {"showExternalProcesses", "0", "chkShowBat"},
    {"doNotDissolveStatusBar", "0", "chkNoDissolve"},
    {"keepLookingForMP3Player", "0", "chkScanMp3Device"},
    {"autoLoadLibrary", "1", "chkAutoLoadLibrary"},
    {"tagDevices", "1", "chkTagDevices"},
    {"playbackItemTop", "1", "chkPlaybackItemTop"},
};
const char* const kDebugKeys[3] = {"debugLogEverything", "debugLogErrors", "debugLogNothing"};
const char* const kDebugDefaults[3] = {"False", "True", "False"};
const char* const kPluginKeys[6] = {"ripper", "encoder", "burnerAudio", "burnerData", "normalizerSingle",
                                    "normalizerAlbum"};
const char* const kMoodRing[3] = {"ask", "always", "never"};

struct RandomKey {
    const char* key;
    const char* def;
    QCheckBox* frmSettings::*check;
    QLineEdit* frmSettings::*text;
};
// The keys of section "randomizing" from "ignoreOffline" to "useNeighborLinks", in order.
const RandomKey kRandomKeys[] = {
    {"ignoreOffline", "0", &frmSettings::chkIgnoreOffline, nullptr},
    {"ignoreSmall", "1", &frmSettings::chkIgnoreSmall, nullptr},
    {"ignoreSmallLimit", "2", nullptr, &frmSettings::txtIgnoreSmall},
    {"ignoreBig", "0", &frmSettings::chkIgnoreBig, nullptr},
    {"ignoreBigLimit", "15", nullptr, &frmSettings::txtIgnoreBig},
    {"ignoreSmallMinutes", "1", &frmSettings::chkIgnoreSmallMinutes, nullptr},
    {"ignoreSmallMinutesLimit", "1", nullptr, &frmSettings::txtIgnoreSmallMinutes},
    {"ignoreBigMinutes", "0", &frmSettings::chkIgnoreBigMinutes, nullptr},
    {"ignoreBigMinutesLimit", "15", nullptr, &frmSettings::txtIgnoreBigMinutes},
    {"ignoreRemixes", "1", &frmSettings::chkIgnoreRemixes, nullptr},
    {"recentRandomOnly", "1", &frmSettings::chkRecentRandomOnly, nullptr},
    {"timelineRemixes", "1", &frmSettings::chkTimelineRemixes, nullptr},
    {"useNeighborLinks", "1", &frmSettings::chkLinks, nullptr},
};

QCheckBox* generalCheck(frmSettings* f, int i)
{
    QCheckBox* boxes[7] = {f->chkScrollWheel, f->chkShowBat, f->chkNoDissolve, f->chkScanMp3Device,
                           f->chkAutoLoadLibrary, f->chkTagDevices, f->chkPlaybackItemTop};
    return boxes[i];
}
}

bool noWMP() { return g_noWMP; }
void setBuiltInPlayerPresent(bool present) { g_playerPresent = present; }

bool dynsLocked() { return g_dynsLocked; }
void setDynsLocked(bool locked) { g_dynsLocked = locked; }
int guessMode() { return g_guessMode; }
void setGuessMode(int mode)
{
    g_guessMode = mode;
    putKey("guessing", "mode", QString::number(mode));
}
bool burnAfterSync() { return g_burnAfterSync; }
void setBurnAfterSync(bool burn) { g_burnAfterSync = burn; }

QString defaultPluginScript(int pluginType)
{
    switch (pluginType) {
    case 0:
        return "$D:\r\n"
               "md \"$A\\ripTemp\"\r\n"
               "cd \"$A\\ripTemp\"\r\n"
               "del $I.wav\r\n"
               "\"$A\\plugins\\cdda2wav.exe\" -dev=$V,0 -track=$# $I\r\n"
               "del $I.inf\r\n";
    case 1:
        return "$D:\r\n"
               "md \"$M\"\r\n"
               "cd \"$A\\ripTemp\"\r\n"
               "\"$A\\plugins\\lame.exe\" -V4 $I.wav $I.mp3\r\n"
               "del $I.wav\r\n"
               "del \"$M\\$I.mp3\"\r\n"
               "move \"$I.mp3\" \"$M\"\r\n";
    case 4:
        return "$D:\r\n\"$A\\plugins\\mp3gain.exe\" /r /p $F";
    case 5:
        return "$D:\r\n\"$A\\plugins\\mp3gain.exe\" /a /p $C";
    default:
        return QString();
    }
}

void migrateOldSettings()
{
    for (const auto& m : kMigrations) {
        const QString v = getKey("settings", m[0], "noval");
        if (v == "noval")
            continue;
        registry::deleteSetting(kApp, "settings", m[0]);
        putKey(m[1], m[2], v);
    }
    const QString lock = getKey("windows", "lockDyns", "noval");
    double v = 0;
    if (lock != "noval" && readNumber(lock, &v)) {
        if (v == 0)
            putKey("windows", "lockDyns", "False");
        else if (v == 1)
            putKey("windows", "lockDyns", "True");
    }
}

void loadSettings()
{
    frmSettings* f = frmSettings::get();
    registry::beginBatch();

    // The main window's place, as stored (no check against the screen), and the bar lock.
    frmMain* main = frmMain::get();
    QRect g = main->geometry();
    int n = 0;
    if (readTwips("mainTop", "0", &n))
        g.moveTop(n);
    if (readTwips("mainLeft", "0", &n))
        g.moveLeft(n);
    if (readTwips("mainWidth", "10335", &n))
        g.setWidth(std::max(0, n));
    if (readTwips("mainHeight", "8070", &n))
        g.setHeight(std::max(0, n));
    main->setGeometry(g);
    bool b = false;
    if (readBool(getKey("windows", "lockDyns", "True"), &b))
        setDynsLocked(b);

    for (int i = 0; i < 7; ++i)
        loadCheck(generalCheck(f, i), "general", kGeneralChecks[i][0], kGeneralChecks[i][1]);

    // Log level, mirrored by the Debug menu.
    for (int i = 0; i < 3; ++i)
        f->checkDebugMenuItem(i, false);
    for (int i = 0; i < 3; ++i) {
        if (readBool(getKey("general", kDebugKeys[i], kDebugDefaults[i]), &b))
            setOption(f->opnDebugLog[i], b);
        f->checkDebugMenuItem(i, f->opnDebugLog[i]->isChecked());
    }

    // The player: the built-in one only when this build has it.
    g_noWMP = !g_playerPresent;
    if (g_noWMP) {
        debugLog("This computer doesn't have a valid windows media player installed, defaulting to use system "
                 "default audio player.",
                 true);
        f->opnSongPlayer[1]->setChecked(true);
    } else {
        double v = 0;
        if (!readNumber(getKey("general", "songPlayer", "0"), &v))
            v = 0;
        f->opnSongPlayer[v == 0 ? 0 : 1]->setChecked(true);
    }

    double fade = 0;
    if (!readNumber(getKey("general", "statusFadeSpeed", "10"), &fade))
        fade = 0;
    f->sldFadeSpeed->setValue(static_cast<int>(std::clamp(rt::roundHalfEven(fade), 1.0, 20.0)));

    f->loadAudioFileTypes();

    // Guess mode: a byte; the library keeps it and writes it back.
    double mode = 0;
    if (!readNumber(getKey("guessing", "mode", "0"), &mode) || rt::roundHalfEven(mode) < 0 ||
        rt::roundHalfEven(mode) > 255)
        mode = 0;
    const int modeByte = static_cast<int>(rt::roundHalfEven(mode));
    f->opnGuessMode[modeByte == 0 ? 0 : 1]->setChecked(true);
    setGuessMode(modeByte);
    loadCheck(f->chkGuessAuto, "guessing", "auto", "True");

    loadCheck(f->chkCheckUpdate, "confirmations", "checkUpdates", "1");
    const QString notify = getKey("confirmations", "updateNotify", "2");
    for (int i = 0; i < 3; ++i)
        if (notify == QString::number(i))
            f->opnUpdateNotify[i]->setChecked(true);
    loadCheck(f->chkSplash, "confirmations", "showSplash", "1");
    loadCheck(f->chkConfirmMove, "confirmations", "move", "1");
    loadCheck(f->chkConfirmDelete, "confirmations", "delete", "1");
    loadCheck(f->chkConfirmVQLVersion, "confirmations", "vqlVersion", "1");
    if (!readBool(getKey("confirmations", "showVistaWarning", "True"), &b))
        b = true;
    f->chkVistaWarning->setChecked(b);
    loadCheck(f->chkInfoBox, "confirmations", "infoBox", "1");

    loadCheck(f->chkTrackNumFilename, "fileCopying", "trackNumFilename", "1");
    loadCheck(f->chkTrackNumID3, "fileCopying", "trackNumID3", "1");
    loadCheck(f->chkWriteID3v1, "fileCopying", "writeID3v1", "1");
    loadCheck(f->chkDisableID3v2, "fileCopying", "disableID3v2", "1");
    loadCheck(f->chkLibHDDCopy, "fileCopying", "libHDDCopy", "1");
    const QString importDefault = App::Path() + "\\My Imported Music";
    f->txtLibHDDCopyPath->setText(getKey("fileCopying", "libHDDCopyPath", importDefault));
    loadCheck(f->chkAskLibHDDCopyPath, "fileCopying", "libHDDCopyAsk", "1");
    if (f->txtLibHDDCopyPath->text().isEmpty())
        f->txtLibHDDCopyPath->setText(importDefault);
    f->txtLibHDDCopyPath->setText(withoutTrailingBackslash(f->txtLibHDDCopyPath->text()));

    const QString mood = getKey("randomizing", "useMoodRing", "ask").toLower();
    for (int i = 0; i < 3; ++i)
        if (mood == kMoodRing[i])
            f->opnUseMoodRing[i]->setChecked(true);
    for (const RandomKey& k : kRandomKeys) {
        if (k.check)
            loadCheck(f->*k.check, "randomizing", k.key, k.def);
        else
            (f->*k.text)->setText(getKey("randomizing", k.key, k.def));
    }
    f->txtRecentProb->setText(getKey("randomizing", "recentProb", "50") + "%");
    f->txtRecentProbDec->setText(getKey("randomizing", "recentProbDecrement", "10") + "%");

    for (int t = 0; t < 6; ++t)
        f->setPluginScript(t, getKey("plugins", kPluginKeys[t], defaultPluginScript(t)));

    f->txtRssDownloadPath->setText(getKey("rss", "downloadPath", App::Path() + "\\My RSS Feeds"));
    f->txtRssTempPath->setText(getKey("rss", "tempPath", App::Path() + "\\temp"));
    loadCheck(f->chkRssLoadPreviousFeedsFileOnStartup, "rss", "loadPreviousOnStartup", "1");

    // First run: the mix disc's size factors.
    const char* const sizeMods[4][2] = {{"mp2", "7"}, {"mp3", "11"}, {"wma", "22"}, {"ogg", "10"}};
    for (const auto& m : sizeMods)
        if (getKey("mixDisc", QString("sizeMod_") + m[0], "noval") == "noval")
            putKey("mixDisc", QString("sizeMod_") + m[0], m[1]);
    if (readBool(getKey("mixDisc", "burnAfterSync", "0"), &b))
        setBurnAfterSync(b);

    // First run: the export fields.
    const char* const fields[6] = {"Artist", "Album", "Title", "Genre", "Rating", "Filename"};
    for (int i = 0; i < 6; ++i)
        if (getKey("export", "activeField" + QString::number(i), "noval") == "noval")
            putKey("export", "activeField" + QString::number(i), fields[i]);

    // The device types and the dynamic buttons load themselves here once their modules exist.
    registry::endBatch();
}

bool saveSettings()
{
    frmSettings* f = frmSettings::get();
    registry::beginBatch();

    const QRect g = frmMain::get()->geometry();
    putKey("windows", "mainTop", QString::number(ui::twips(g.y())));
    putKey("windows", "mainLeft", QString::number(ui::twips(g.x())));
    putKey("windows", "mainWidth", QString::number(ui::twips(g.width())));
    putKey("windows", "mainHeight", QString::number(ui::twips(g.height())));
    putKey("windows", "lockDyns", boolText(dynsLocked()));

    saveCheck(f->chkScrollWheel, "general", "mouseWheel");
    listman::unhookMouseWheel();
    if (f->chkScrollWheel->isChecked())
        listman::hookMouseWheel();
    for (int i = 1; i < 5; ++i)
        saveCheck(generalCheck(f, i), "general", kGeneralChecks[i][0]);
    putKey("general", "songPlayer", f->opnSongPlayer[0]->isChecked() ? "0" : "1");
    saveCheck(f->chkTagDevices, "general", "tagDevices");
    putKey("general", "statusFadeSpeed", QString::number(f->sldFadeSpeed->value()));
    saveCheck(f->chkPlaybackItemTop, "general", "playbackItemTop");
    for (int i = 0; i < 3; ++i)
        putKey("general", kDebugKeys[i], boolText(f->opnDebugLog[i]->isChecked()));

    toolBox::clearFileTypes();
    for (int i = 0; i < f->lstTypes->count(); ++i)
        toolBox::saveFileType(i + 1, f->lstTypes->item(i)->text());

    if (f->opnGuessMode[0]->isChecked())
        setGuessMode(0);
    else if (f->opnGuessMode[1]->isChecked())
        setGuessMode(1);
    saveCheck(f->chkGuessAuto, "guessing", "auto");

    saveCheck(f->chkCheckUpdate, "confirmations", "checkUpdates");
    putKey("confirmations", "updateNotify",
           f->opnUpdateNotify[0]->isChecked() ? "0" : f->opnUpdateNotify[1]->isChecked() ? "1" : "2");
    saveCheck(f->chkSplash, "confirmations", "showSplash");
    saveCheck(f->chkConfirmMove, "confirmations", "move");
    saveCheck(f->chkConfirmDelete, "confirmations", "delete");
    saveCheck(f->chkConfirmVQLVersion, "confirmations", "vqlVersion");
    putKey("confirmations", "showVistaWarning", boolText(f->chkVistaWarning->checkState() != Qt::Unchecked));
    saveCheck(f->chkInfoBox, "confirmations", "infoBox");

    saveCheck(f->chkTrackNumFilename, "fileCopying", "trackNumFilename");
    saveCheck(f->chkTrackNumID3, "fileCopying", "trackNumID3");
    saveCheck(f->chkWriteID3v1, "fileCopying", "writeID3v1");
    saveCheck(f->chkDisableID3v2, "fileCopying", "disableID3v2");
    saveCheck(f->chkLibHDDCopy, "fileCopying", "libHDDCopy");
    saveCheck(f->chkAskLibHDDCopyPath, "fileCopying", "libHDDCopyAsk");
    f->txtLibHDDCopyPath->setText(withoutTrailingBackslash(f->txtLibHDDCopyPath->text()));
    putKey("fileCopying", "libHDDCopyPath", f->txtLibHDDCopyPath->text());

    for (int i = 0; i < 3; ++i)
        if (f->opnUseMoodRing[i]->isChecked()) {
            putKey("randomizing", "useMoodRing", kMoodRing[i]);
            break;
        }
    for (const RandomKey& k : kRandomKeys) {
        if (k.check)
            saveCheck(f->*k.check, "randomizing", k.key);
        else
            putKey("randomizing", k.key, (f->*k.text)->text());
    }
    // The percentages only when they make sense; otherwise the stored value stays.
    const std::pair<QLineEdit*, const char*> percents[2] = {{f->txtRecentProb, "recentProb"},
                                                            {f->txtRecentProbDec, "recentProbDecrement"}};
    for (const auto& [box, key] : percents) {
        const double v = rt::val(box->text());
        if (v >= 0 && v <= 100)
            putKey("randomizing", key, rt::str(v));
    }

    putKey("mixDisc", "burnAfterSync", burnAfterSync() ? "1" : "0");

    for (int t = 0; t < 6; ++t)
        putKey("plugins", kPluginKeys[t], f->pluginScript(t));

    putKey("rss", "downloadPath", f->txtRssDownloadPath->text());
    putKey("rss", "temppath", f->txtRssTempPath->text());
    saveCheck(f->chkRssLoadPreviousFeedsFileOnStartup, "rss", "loadPreviousOnStartup");

    // The seen podcast items, the grid's column widths, the feeds list path, the device types and
    // the dynamic buttons are saved here once their modules exist.
    if (!registry::endBatch())
        return false;
    f->setChanges(false);
    return true;
}

bool saveSettingsOrShowError()
{
    if (saveSettings())
        return true;
    dialogs::msgBox("Error #75\r\nPath/File access error: the settings could not be written to " +
                        QDir::toNativeSeparators(registry::filePath()),
                    dialogs::vbOKOnly | dialogs::vbCritical);
    return false;
}

// ---- Drive table and OS name

namespace {
struct DriveEntry {
    QString letter;
    QString kind;
};
std::array<DriveEntry, 23> g_driveTable; // C to Y
QStringList g_cdRoms;
int g_lastCDRomIndex = -1;

QString kindName(int driveType, bool noneForUnknown)
{
    switch (driveType) {
    case 1: return "None";
    case 2: return "USB";
    case 3: return "HDD";
    case 4: return "LAN";
    case 5: return "CDRom";
    default: return noneForUnknown ? "None" : QString();
    }
}
}

QString getOSName(const QString& commandLine)
{
    const QString cl = commandLine.toLower();
    if (cl.contains("/os=9x"))
        return "98";
    if (cl.contains("/os=xp"))
        return "xp";
    const osVersion::Info v = osVersion::get();
    if (v.platformId == 1) {
        switch (v.minor) {
        case 0: return "95";
        case 10: return "98";
        case 90: return "ME";
        default: return QString();
        }
    }
    if (v.platformId == 2) {
        switch (v.major) {
        case 3: return "NT351";
        case 4: return "NT4";
        case 5: return v.minor == 0 ? "2K" : "XP";
        case 6: return "Vista";
        default: return QString();
        }
    }
    return "Failed";
}

void buildDriveTable()
{
    g_lastCDRomIndex = -1;
    g_cdRoms.clear();
    for (int i = 0; i < 23; ++i) {
        const QChar letter('C' + i);
        g_driveTable[i] = {QString(letter), kindName(drives::driveType(letter), false)};
        if (g_driveTable[i].kind == "CDRom") {
            g_cdRoms << QString(letter);
            ++g_lastCDRomIndex;
        }
    }
}

QString getDriveType(const QString& path)
{
    const QString first = path.left(1).toUpper();
    if (first == "Z")
        return "LAN";
    for (const DriveEntry& e : g_driveTable) {
        if (e.letter.isEmpty() || e.letter != first)
            continue;
        if (e.kind != "None")
            return e.kind;
        // Asked again every time: a drive attached after start-up is found.
        drives::reload();
        return kindName(drives::driveType(first.at(0)), true);
    }
    return QString();
}

int getLastCDRomIndex() { return g_lastCDRomIndex; }

QString getCDRomLetter(int n)
{
    if (n < 0 || n > g_lastCDRomIndex)
        return QString();
    return g_cdRoms.value(n);
}

int getCDRomIndex(const QString& letter)
{
    for (int i = 0; i <= std::min(10, g_lastCDRomIndex); ++i)
        if (g_cdRoms.value(i).compare(letter, Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

// ---- Start-up, shut-down, help, game

void startProgram()
{
    frmSettings::get();
    frmMain::get()->show();
}

int Main(int argc, char** argv)
{
    QApplication app(argc, argv);
    g_progVer = QString::number(VQ_VERSION_MAJOR) + "." + QString::number(VQ_VERSION_MINOR) + "." +
                QString::number(VQ_VERSION_REVISION);
    frmMain::get()->setWindowTitle("Velloquin " + g_progVer);
    startProgram();
    return app.exec();
}

}
