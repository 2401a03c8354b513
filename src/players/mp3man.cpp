#include "players/mp3man.h"
#include "platform/ui.h"
#include "core/abortHold.h"
#include "core/appLinks.h"
#include "core/clsThread.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "lists/listBooking.h"
#include "lists/listView.h"
#include "lists/songList.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "library/frmTrash.h"
#include "library/trashMan.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/listman.h"
#include "platform/Application.h"
#include "platform/FlexGrid.h"
#include "platform/PictureBox.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "platform/dialogs.h"
#include "platform/dirListing.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/shell.h"
#include "platform/textfile.h"
#include "mixdisc/mixDiscMan.h"
#include "moods/frmAskMoodRing.h"
#include "moods/genreManager.h"
#include "players/frmAddMP3Device.h"
#include "players/frmFindFile.h"
#include "players/frmSyncMP3.h"
#include "lists/fileClaims.h"
#include "playlist/playlistMan.h"
#include "players/frmManageMp3Devices.h"
#include "mainwindow/frmSongDetails.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QSet>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace mp3man {

// ---- Device table

namespace {
const QString kApp = QStringLiteral("velloquin");
const QString kSection = QStringLiteral("devices");
const int kMaxDevices = 32;

std::vector<mp3DeviceRecord> g_devices{mp3DeviceRecord{}}; // slot 0 stays empty
int g_status = 0;
int g_exploreCursor = 0;
QTimer* g_scanTimer = nullptr;

// The list's songs, its view and its unsynced mark. A song takes its new number only; after a
// move or a removal the whole list is booked on the players again, in its new order.
songList<song>& list()
{
    static songList<song> l(bookedListHooks(1, "mp3 player", "mp3man", refreshList, reallocateSongs));
    return l;
}

song& songAt(int n) { return list().at(n); }

QTimer* scanTimer()
{
    if (!g_scanTimer) {
        g_scanTimer = new QTimer();
        g_scanTimer->setInterval(5000);
        QObject::connect(g_scanTimer, &QTimer::timeout, [] { scanDevicesOnTick(); });
    }
    return g_scanTimer;
}

// The search runs on the main window's timer; a timer of its own stands in while there is no main window.
void setScanTimer(bool on)
{
    QTimer* timer = frmMain::exists() ? frmMain::get()->tmrScanMp3Device : scanTimer();
    if (on) {
        timer->start();
        return;
    }
    timer->stop();
    if (g_scanTimer)
        g_scanTimer->stop();
}

mp3DeviceRecord& device(int n)
{
    if (n < 1 || n > deviceCount()) {
        g_devices[0] = mp3DeviceRecord{};
        return g_devices[0];
    }
    return g_devices[static_cast<size_t>(n)];
}

bool isPlayerDrive(const QString& letter)
{
    for (int d = 1; d <= deviceCount(); ++d)
        if (!letter.isEmpty() && device(d).driveLetter.left(1).compare(letter.left(1), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Whether a player's type name names a device type. Both are taken as the types file's reader
// reads a name, without the blanks at its end; a name typed with a blank there ("Car ") is the
// type of that name.
bool sameTypeName(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// The root of a device's drive ("e:\"). Only the first character of the stored letter names
// the drive, so a stored value can never point a path or a command anywhere else.
QString driveRoot(const mp3DeviceRecord& d)
{
    return d.driveLetter.left(1) + ":\\";
}

// The light pictures: a dark matte ring and the three colours, 105 by 105 twips.
QPixmap lightPicture(const QColor& colour)
{
    QPixmap p(7, 7);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0.5, 0.5, 6, 6));
    return p;
}

bool managerVisible()
{
    return frmManageMp3Devices::exists() && frmManageMp3Devices::get()->isVisible();
}

void writeDeviceKeys(int n, bool withType)
{
    const mp3DeviceRecord& d = device(n);
    const QString k = QString::number(n);
    registry::saveSetting(kApp, kSection, "drive" + k, d.driveLetter);
    registry::saveSetting(kApp, kSection, "label" + k, d.label);
    if (withType)
        registry::saveSetting(kApp, kSection, "type" + k, d.typeName);
}
}

int deviceCount() { return static_cast<int>(g_devices.size()) - 1; }

mp3DeviceRecord getDevice(int n) { return device(n); }

int deviceStatus() { return g_status; }

void setDeviceStatus(int status)
{
    g_status = status;
    setScanTimer(frmSettings::get()->chkScanMp3Device->isChecked() && g_status == 0);
    drawDeviceStatusLight();
}

bool unsyncedChanges() { return list().changed(); }

void setUnsyncedChanges(bool unsynced) { list().setChanged(unsynced); }

bool scanTimerOn()
{
    return (g_scanTimer && g_scanTimer->isActive()) ||
           (frmMain::exists() && frmMain::get()->tmrScanMp3Device->isActive());
}

void loadDevices()
{
    g_devices.assign(1, mp3DeviceRecord{});
    for (int n = 1; n <= kMaxDevices; ++n) {
        const QString k = QString::number(n);
        const QString drive = registry::getSetting(kApp, kSection, "drive" + k, "none");
        if (drive == "none")
            break;
        mp3DeviceRecord d;
        d.driveLetter = drive;
        d.label = registry::getSetting(kApp, kSection, "label" + k, "(Unlabeled)");
        const QString stored = registry::getSetting(kApp, kSection, "type" + k, "Standard");
        // The marker file is the player's own: a long first line is no type name.
        const QString tag = drive.isEmpty() ? QString() : toolBox::readDeviceTag(drive.left(1)).left(255);
        d.typeName = tag.isEmpty() ? stored : tag;
        g_devices.push_back(d);
    }
    scanDevices();
}

void saveDevices()
{
    registry::deleteSection(kApp, kSection);
    for (int n = 1; n <= deviceCount(); ++n)
        writeDeviceKeys(n, true);
}

void addDevice(const QString& drive, const QString& label, const QString& typeName)
{
    const QString letter = drive.left(1).toLower();
    mainModule::debugLog("Adding " + letter, false);
    if (mainModule::getDriveType(letter).toLower() != "usb") {
        const QString question = "It appears that the device using drive letter " + letter +
                                 " is not a USB device\r\nBe sure not to add a hard drive!\r\n"
                                 "Do you want to continue anyway adding this device?";
        if (dialogs::msgBox(question, dialogs::vbYesNo | dialogs::vbQuestion) == dialogs::vbNo)
            return;
    }
    if (letter == "c") {
        mainModule::logError("mp3man.addDevice", "cannot add C: drive as an MP3 player");
        return;
    }
    if (letter.isEmpty() || !letter[0].isLetter()) {
        mainModule::logError("mp3man.addDevice", "Tried to add drive [" + letter + "] which is not a drive letter.");
        return;
    }
    for (int n = 1; n <= deviceCount(); ++n) {
        if (device(n).driveLetter == letter) {
            mainModule::logError("mp3man.addDevice",
                                 "Tried to add drive " + letter + " but a device with that letter already exists.");
            return;
        }
    }
    mp3DeviceRecord d;
    d.driveLetter = letter;
    d.label = label.trimmed();
    if (d.label.isEmpty())
        d.label = "Drive " + letter.toUpper() + ":";
    d.typeName = typeName.trimmed().isEmpty() ? QStringLiteral("Standard") : typeName.trimmed();
    g_devices.push_back(d);
    if (frmSettings::get()->chkTagDevices->isChecked()) {
        mainModule::debugLog("Tagging device", false);
        // A write-protected or missing player keeps its device; only the tag is missing then.
        if (!textfile::writeLines(letter + ":\\vlqn.nfo", {d.typeName}))
            mainModule::logError("mp3man.addDevice", "could not write the device tag to " + letter + ":\\vlqn.nfo");
    }
    exploreNextDevice(deviceCount());
}

void removeDevice(int deviceNum)
{
    const bool real = deviceNum >= 1 && deviceNum <= deviceCount();
    const QString prefix = real ? device(deviceNum).driveLetter + ":" : QString();
    if (real)
        g_devices.erase(g_devices.begin() + deviceNum);
    // The songs of a player that is gone leave the list; that is nothing to sync. The rest are
    // booked on the players left.
    const bool unsynced = unsyncedChanges();
    const int dropped =
        real ? list().removeIf([&prefix](song& s) { return s.folder().startsWith(prefix, Qt::CaseInsensitive); }) : 0;
    setUnsyncedChanges(unsynced);
    if (dropped == 0)
        reallocateSongs();
    if (managerVisible())
        fillDeviceGrid();
    saveDevices();
    updateFillMeter();
    if (deviceCount() == 0)
        setDeviceStatus(0);
    drawDeviceStatusLight();
    refreshList();
}

void scanDevices()
{
    if (deviceCount() == 0) {
        setScanTimer(false);
        return;
    }
    exploreNextDevice(1);
}

void scanDevicesOnTick()
{
    // A step that walks a list while the window answers holds the user's commands, the code that
    // asked a question (a box, a file window, the locate-file window) walks its own list once it
    // is answered, and a sync walks the list and the players' files from its start to its end:
    // the players' look, which lists their songs anew, waits for a tick after them.
    if (Application::userInputRefused() || QApplication::activeModalWidget() ||
        (frmFindFile::exists() && frmFindFile::get()->isVisible()) || syncRunning())
        return;
    scanDevices();
}

void exploreNextDevice(int start)
{
    setScanTimer(false);
    if (start != 0)
        g_exploreCursor = start - 1;
    const int n = g_exploreCursor + 1;
    if (n <= deviceCount()) {
        g_exploreCursor = n;
        exploreDevice(n);
        return;
    }
    if (managerVisible())
        fillDeviceGrid();
    updateFillMeter();
    {
        // The copies' folders are looked at, and listed when a copy is missing from them, once
        // for the whole list.
        const fs::FolderListings listings;
        for (int i = 1; i <= getSongCount(); ++i)
            getSongReference(i)->guessOffline();
    }
    // Drawn after the offline check, so the Online? column shows what it found.
    if (listman::getMode() == 1)
        refreshList();
}

void updateFillMeter()
{
    double used = 0;
    double capacity = 0;
    for (int n = 1; n <= deviceCount(); ++n) {
        used += device(n).used;
        capacity += device(n).capacity;
    }
    int percent = 0;
    if (capacity == 0) {
        setDeviceStatus(0);
    } else {
        percent = static_cast<int>(std::floor(used * 100 / capacity));
        setDeviceStatus(2);
    }
    drawDeviceStatusLight();
    if (frmMain::exists())
        listman::setPercentFull(1, std::clamp(percent, 0, 100));
}

void drawDeviceStatusLight()
{
    if (!frmMain::exists())
        return;
    static const QPixmap matte = lightPicture(QColor(40, 40, 40));
    static const QPixmap lights[3] = {lightPicture(QColor(230, 30, 30)), lightPicture(QColor(240, 220, 40)),
                                      lightPicture(QColor(40, 210, 60))};
    PictureBox* box = frmMain::get()->picMode[1];
    box->paintPicture(matte, 55, 100, 105, 105);
    if (g_status >= 0 && g_status <= 2)
        box->paintPicture(lights[g_status], 55, 100, 105, 105);
    box->update();
}

QString deviceStatusText(const mp3DeviceRecord& d)
{
    if (d.full || (d.capacity > 0 && d.free < 4096))
        return "Full";
    if (d.capacity < 1)
        return "Offline";
    return "Okay";
}

void setupDeviceGrid()
{
    FlexGrid* grid = frmManageMp3Devices::get()->grid;
    grid->clearCells();
    grid->setFixedRows(0);
    grid->setRows(0);
    grid->setCols(8);
    grid->addItem("Remove\t#\tDrive\tType\tCapacity\tFree Space\tLabel\tStatus");
    const int widths[8] = {800, 300, 600, 1000, 960, 960, 1320, 1000};
    for (int c = 0; c < 8; ++c) {
        grid->setColAlignment(c, FlexGrid::LeftCenter);
        grid->setColWidth(c, widths[c]);
    }
}

void fillDeviceGrid()
{
    setupDeviceGrid();
    FlexGrid* grid = frmManageMp3Devices::get()->grid;
    auto megabytes = [](double bytes) {
        return rt::format(rt::roundHalfEven(bytes / (1024.0 * 1024.0)), "###,###,##0") + " MB";
    };
    for (int n = 1; n <= deviceCount(); ++n) {
        const mp3DeviceRecord& d = device(n);
        grid->addItem(QStringList{"REMOVE", QString::number(n), d.driveLetter, d.typeName, megabytes(d.capacity),
                                  megabytes(d.free), d.label, deviceStatusText(d)}
                          .join('\t'));
    }
    if (grid->rows() >= 2)
        grid->setFixedRows(1);
    grid->widenColumnsToTexts();
}

void showDeviceManager()
{
    frmManageMp3Devices* f = frmManageMp3Devices::get();
    fillDeviceGrid();
    ui::showRestored(f);
}

// ---- Device types

namespace {
std::vector<clsMP3DeviceType> g_types{clsMP3DeviceType{}}; // slot 0 unused
clsMP3DeviceType g_blankType;

// True when the file exists but could not be read: saving the list then would wipe it.
bool g_typesUnread = false;
// Lines of the file outside every block, written back as they were.
QStringList g_typesOutside;
// An XML declaration or comment before the blocks, written back before them.
QStringList g_typesHead;
// The form the file was read in (a user's editor may have saved it in Windows-1252, UTF-16 or
// with other line ends): a save writes it back so.
textfile::Form g_typesForm;

QString typesFile() { return App::Path() + "\\deviceTypes.xml"; }
}

int typeCount() { return static_cast<int>(g_types.size()) - 1; }

clsMP3DeviceType& getType(int n)
{
    if (n < 1 || n > typeCount()) {
        g_blankType = clsMP3DeviceType{};
        return g_blankType;
    }
    return g_types[static_cast<size_t>(n)];
}

void loadDeviceTypes()
{
    g_types.assign(1, clsMP3DeviceType{});
    g_typesUnread = false;
    g_typesOutside.clear();
    g_typesHead.clear();
    g_typesForm = {};
    QByteArray bytes;
    const fs::ReadResult read = fs::readAll(typesFile(), bytes, fs::cap::kMedium);
    if (!read) {
        if (fs::exists(typesFile())) {
            g_typesUnread = true;
            mainModule::logError("mp3man.loadDeviceTypes", read.tooLarge()
                                                               ? read.refusal(typesFile())
                                                               : "could not read " + drives::toShown(typesFile()));
        }
        return;
    }
    textIn f(textfile::decode(bytes, &g_typesForm).toUtf8());
    // A block begins at a line beginning "<" (a closing line outside a block begins none).
    bool opened = false;
    while (opened || !f.atEnd()) {
        if (!opened) {
            const QString line = f.readLine().trimmed();
            if (line.startsWith(u"<?") || line.startsWith(u"<!")) {
                (typeCount() == 0 ? g_typesHead : g_typesOutside) << line; // no block of a type
                continue;
            }
            if (!line.startsWith('<') || line.startsWith("</")) {
                if (!line.isEmpty() && !line.startsWith('<'))
                    g_typesOutside << line;
                continue;
            }
        }
        clsMP3DeviceType t;
        t.init(typeCount() + 1);
        opened = t.loadSelf(f);
        g_types.push_back(t);
    }
    clearDeviceTypeSettings();
}

bool saveDeviceTypes()
{
    if (g_typesUnread && typeCount() == 0) {
        mainModule::debugLog("The device types file could not be read at start-up; it is left as it is", false);
        return true;
    }
    if (g_typesUnread && fs::exists(typesFile())) {
        // Types were added since: writing them alone would wipe the file's own.
        mainModule::logError("mp3man.saveDeviceTypes",
                             "not saved: " + drives::toShown(typesFile()) + " could not be read");
        dialogs::msgBox("The MP3 player types were not saved: the file " + drives::toShown(typesFile()) +
                            " could not be read when it was loaded, and saving would replace what it holds.",
                        dialogs::vbOKOnly | dialogs::vbExclamation);
        return false;
    }
    textOut f;
    for (const QString& line : g_typesHead)
        f.writeLine(line);
    for (int n = 1; n <= typeCount(); ++n)
        g_types[static_cast<size_t>(n)].saveSelf(f);
    for (const QString& line : g_typesOutside)
        f.writeLine(line);
    const QByteArray bytes = textfile::encodeLines(textfile::splitLines(QString::fromUtf8(f.bytes())), g_typesForm);
    if (!fs::writeAll(typesFile(), bytes)) {
        const QString why = fs::whyNotWritten(typesFile(), bytes.size());
        mainModule::logError("mp3man.saveDeviceTypes", "could not write " + drives::toShown(typesFile()) + " : " + why);
        dialogs::msgBox("The MP3 player types could not be saved to " + drives::toShown(typesFile()) + ": " + why + ".",
                        dialogs::vbOKOnly | dialogs::vbCritical);
        return false;
    }
    g_typesUnread = false;
    return true;
}

void clearDeviceTypeSettings()
{
    frmSettings* f = frmSettings::get();
    f->lstMP3DeviceTypes->clear();
    if (typeCount() == 0)
        return;
    for (QLineEdit* box : f->txtDeviceStat)
        box->clear();
    for (QCheckBox* box : f->chkMP3DeviceSubfolders)
        box->setChecked(false);
    f->opnMP3DeviceFileNaming[0]->setChecked(true);
    for (QCheckBox* box : f->chkMP3DeviceID3)
        box->setChecked(true);
    for (int n = 1; n <= typeCount(); ++n) {
        clsMP3DeviceType& t = g_types[static_cast<size_t>(n)];
        f->lstMP3DeviceTypes->addItem(t.name());
        t.populateSettingsDialog();
    }
}

void saveDeviceTypeFromSettings()
{
    frmSettings* f = frmSettings::get();
    // The blanks around a typed name are no part of it: the types file keeps none at its end.
    const QString name = f->txtDeviceStat[0]->text().trimmed();
    if (name.size() > 50) {
        dialogs::msgBox("Cannot add this device, device names are limited to 50 characters.", dialogs::vbOKOnly);
        return;
    }
    if (name.toLower() == "standard" || name.toLower() == "ipod shuffle") {
        dialogs::msgBox("Cannot use that device name, it is reserved.", dialogs::vbOKOnly);
        return;
    }
    if (name.isEmpty())
        return;
    for (int n = 1; n <= typeCount(); ++n) {
        clsMP3DeviceType& t = g_types[static_cast<size_t>(n)];
        if (sameTypeName(t.name(), name)) {
            t.updateSelfFromSettingsForm();
            return;
        }
    }
    clsMP3DeviceType t;
    t.init(typeCount() + 1);
    g_types.push_back(t);
    g_types.back().updateSelfFromSettingsForm();
    f->setChanges(true);
}

void removeSelectedDeviceTypes()
{
    QListWidget* list = frmSettings::get()->lstMP3DeviceTypes;
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            names << list->item(i)->text();
    for (const QString& name : names)
        removeDeviceType(name);
    clearDeviceTypeSettings();
}

void removeDeviceType(const QString& name)
{
    std::vector<clsMP3DeviceType> kept{clsMP3DeviceType{}};
    for (int n = 1; n <= typeCount(); ++n)
        if (g_types[static_cast<size_t>(n)].name().compare(name, Qt::CaseInsensitive) != 0)
            kept.push_back(g_types[static_cast<size_t>(n)]);
    g_types = kept;
}

QStringList deviceTypeNames()
{
    QStringList names{"Standard", "iPod Shuffle"};
    for (int n = 1; n <= typeCount(); ++n)
        names << g_types[static_cast<size_t>(n)].name();
    return names;
}

void fillDeviceTypeCombo()
{
    QComboBox* combo = frmAddMP3Device::get()->cmbDevType;
    combo->clear();
    combo->addItems(deviceTypeNames());
}

QString getDeviceType(int deviceNum)
{
    if (deviceNum < 0 || deviceNum > deviceCount()) {
        mainModule::logError("mp3man.getDeviceType", "supplied device number is invalid");
        return QString();
    }
    return device(deviceNum).typeName.toLower();
}

clsMP3DeviceType& getDeviceTypeObject(int deviceNum)
{
    g_blankType = clsMP3DeviceType{};
    if (deviceNum < 1 || deviceNum > deviceCount())
        return g_blankType;
    const QString name = device(deviceNum).typeName;
    for (int n = 1; n <= typeCount(); ++n)
        if (sameTypeName(g_types[static_cast<size_t>(n)].name(), name))
            return g_types[static_cast<size_t>(n)];
    return g_blankType;
}

void setDevicesForTests(const QStringList& playerTypes, const std::vector<clsMP3DeviceType>& types)
{
    g_devices.assign(1, mp3DeviceRecord{});
    for (int i = 0; i < playerTypes.size(); ++i) {
        mp3DeviceRecord d;
        d.driveLetter = QString(QChar('e' + i));
        d.typeName = playerTypes[i];
        g_devices.push_back(d);
    }
    g_types.assign(1, clsMP3DeviceType{});
    g_types.insert(g_types.end(), types.begin(), types.end());
    g_typesOutside.clear();
    g_typesHead.clear();
}

void setDeviceLabelForTests(int deviceNum, const QString& label)
{
    device(deviceNum).label = label;
}

void setDeviceSpaceForTests(int deviceNum, double capacity)
{
    mp3DeviceRecord& d = device(deviceNum);
    d.capacity = capacity;
    d.used = 0;
    d.free = capacity;
}

// ---- Allocating songs to devices

void assignSongToDevice(double songNum)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("mp3man.assignSongToDevice", "supplied song num (" + rt::str(songNum) + ") is invalid");
        return;
    }
    song& s = *getSongReference(songNum);
    s.outputDevice(0);
    const double size = s.fileSize();
    int chosen = 0;
    for (int d = 1; d <= deviceCount(); ++d) {
        mp3DeviceRecord& r = device(d);
        if (r.full)
            continue;
        // An iPod shuffle also keeps room for its index file, which names every song of the
        // list up to this one.
        const double index = r.typeName.toLower() == "ipod shuffle" ? iTunesSDSize(songNum) : 0;
        if (r.free >= size + index) {
            chosen = d;
            break;
        }
        r.full = true;
    }
    // A song on no player has no place for its copy, whichever place an earlier booking gave it.
    if (chosen == 0) {
        s.copyPath(QString());
        return;
    }
    mp3DeviceRecord& r = device(chosen);
    const QString root = driveRoot(r);
    const QString type = r.typeName.toLower();
    QString path;
    if (type == "ipod shuffle") {
        path = root + "iPod_Control\\Music\\S00\\";
    } else if (type == "standard") {
        path = root;
    } else {
        int found = 0;
        for (int n = 1; n <= typeCount() && found == 0; ++n)
            if (sameTypeName(g_types[static_cast<size_t>(n)].name(), r.typeName))
                found = n;
        if (found == 0) {
            mainModule::logError("mp3man.assignSongToDevice",
                                 "The device type couldn't be identified, defaulted to 'standard'");
            path = root;
        } else {
            clsMP3DeviceType& t = g_types[static_cast<size_t>(found)];
            t.rootFolder(); // normalised in the object, as the getter does
            path = root + clsMP3DeviceType::safeRoot(t.rootFolderAsStored()).mid(1);
            if (!path.endsWith('\\'))
                path += "\\";
            if (t.createSubFolderForArtist())
                path += clsMP3DeviceType::folderPart(s.artist()) + "\\";
            if (t.createSubFolderForAlbum())
                path += clsMP3DeviceType::folderPart(s.album()) + "\\";
        }
    }
    s.copyPath(path);
    s.outputDevice(chosen);
    r.used += size;
    r.free -= size;
}

void resetDeviceSpace()
{
    for (int d = 1; d <= deviceCount(); ++d) {
        mp3DeviceRecord& r = device(d);
        r.full = false;
        r.used = 0;
        r.free = r.capacity;
    }
}

// ---- Exploring a device

namespace {
QString songKey(const QString& longName, double size)
{
    return longName + QChar('\n') + QString::number(size, 'f', 0);
}

// Says why a device could not be explored; the scan then goes on with the next device.
void exploreFailed(const QString& letter, int number, const QString& text)
{
    dialogs::msgBox("Error while exploring MP3 device " + letter + "\r\n" + QString::number(number) + " " + text,
                    dialogs::vbOKOnly);
    mainModule::debugLog("Error while exploring MP3 device (" + letter + ") err#: " + QString::number(number) + " " +
                             text,
                         true);
}

// Says that the listing of a device was not read whole: nothing of it is taken.
void listingRefused(const QString& letter, const QString& why)
{
    const QString root = letter.left(1) + ":\\";
    mainModule::debugLog("Error while exploring MP3 device (" + letter + ") : " + root + " could not be listed whole: " + why,
                         true);
    dialogs::msgBox("Error while exploring MP3 device " + letter + "\r\n" + root + " could not be listed whole: " + why +
                        ".\r\nNothing was added to or taken from the MP3 Player list.",
                    dialogs::vbOKOnly | dialogs::vbExclamation);
}

// An exploration's run over the player's files lets the window answer once this many
// milliseconds have passed.
constexpr qint64 kExploreTurnMs = 20;

void explore(int n, bool win9x)
{
    // The window answers while the player is listed and its songs are added: the user's commands
    // wait meanwhile, so the list stays as the run reads it.
    const commandHold held;
    setDeviceStatus(1);
    const QString letter = device(n).driveLetter;
    const QString root = driveRoot(device(n));
    mainModule::debugLog("exploring device " + QString::number(n) + " " + letter, false);
    // The marker file lies in the player's root while the listing is made.
    // (Its name is looked for among the root's files once, not once for each of them.)
    if (!win9x) {
        fs::FolderListings once;
        fs::writeAll(root + "~vlqn", QByteArray());
    }
    const QString listing = App::Path() + "\\~dev" + QString::number(n) + ".lst";
    // A listing left from before is never read as this one: a command that could not write
    // its listing leaves none.
    fs::remove(listing);
    bool ended = true;
    {
        clsThread thread;
        if (thread.launch(exploreCommand(letter, win9x, listing), 300)) {
            thread.wait();
            ended = !thread.stopped() && !thread.lost();
        }
    }
    if (!win9x)
        fs::remove(root + "~vlqn");
    // Commands could run while the listing was made: a device removed meanwhile is left alone;
    // an exit confirmed meanwhile ends the exploring without a word.
    if (n > deviceCount() || device(n).driveLetter != letter || appLinks::get().programEnding()) {
        fs::remove(listing);
        exploreNextDevice(0);
        return;
    }

    toolBox::reloadFileTypes();
    const QStringList types = toolBox::fileTypes();
    QStringList lines;
    const QString why = dirListing::readBack(listing, ended, lines);
    if (!why.isEmpty()) {
        listingRefused(letter, why);
        exploreNextDevice(0);
        return;
    }
    // The player's folders are listed once for the whole run, not once for each file a song
    // looks at; the window answers every so often, with the listings set aside meanwhile.
    fs::FolderListings listings;
    mp3DeviceRecord& d = device(n);
    d.used = 0;
    d.free = d.capacity;
    deviceListing found = readDeviceListing(lines, win9x, types, d.label);
    for (song& s : found.songs)
        d.used += s.getTrueFileSize();
    if (found.hasFreeLine)
        d.free = found.free;
    d.capacity = d.free + d.used;
    d.used = 0;
    d.free = d.capacity;

    // What the list holds, by name and size and by ID number, kept as songs are added: the user's
    // commands are held while the loop turns, so nothing else changes the list meanwhile. The
    // songs go in one run, checked against a table of the listed songs (see addRun).
    QSet<QString> known;
    QSet<QString> listedIDs;
    for (int i = 1; i <= getSongCount(); ++i) {
        known.insert(songKey(songAt(i).longFilename(), songAt(i).fileSize()));
        listedIDs.insert(songAt(i).IDnum());
    }
    libraryMan::songsBySize library;
    const addRun run;
    for (song& s : found.songs) {
        if (msSinceEvents() >= kExploreTurnMs)
            listings.outside(doEvents);
        if (!known.contains(songKey(s.longFilename(), s.fileSize()))) {
            s.analyizeID3();
            if (s.artist().isEmpty() || s.artist() == "???")
                s.guessArtistName();
            if (s.album().isEmpty() || s.album() == "???")
                s.guessAlbumName();
            if (s.title().isEmpty() || s.title() == "???")
                s.guessSongTitle();
            // The library song the copy is: by the number in its tag, of the songs that had that
            // number in the library's file and are not listed yet, the one whose copy it is by
            // its name (the song's own, or under the copy naming's "0001-"), else one of its
            // size (of its name first), else the first; without a number, by its size and name.
            QString id;
            if (!s.IDnum().isEmpty() && libraryMan::songIDExists(s.IDnum())) {
                const std::vector<songPtr> songs = libraryMan::songsListedAs(s.IDnum());
                songPtr pick;
                int rank = 0; // 3: by name, 2: by size and name, 1: by size
                for (const songPtr& lib : songs) {
                    if (listedIDs.contains(lib->IDnum()))
                        continue;
                    const bool sameSize = lib->fileSize() == s.fileSize();
                    const int r = libraryMan::namesCopyOf(*lib, s.longFilename()) ? 3
                                  : sameSize && toolBox::fuzzyEquals(s.longFilename(), lib->longFilename()) ? 2
                                  : sameSize                                                                 ? 1
                                                                                                             : 0;
                    if (!pick || r > rank) {
                        pick = lib;
                        rank = r;
                    }
                }
                if (pick)
                    id = pick->IDnum();
            } else {
                id = library.find(s.fileSize(), s.longFilename(), 0);
            }
            if (!id.isEmpty()) {
                const songPtr lib = libraryMan::getSongReference(id);
                if (lib && rt::val(lib->IDnum()) > 0)
                    s.cloneSelf(*lib, 2);
            }
            // A second copy under a number the list holds (two copies tagged alike) is listed
            // too, under a number of its own.
            if (listedIDs.contains(s.IDnum())) {
                const QString tagged = s.IDnum();
                s.IDnum(toolBox::makeRandomID());
                mainModule::debugLog("mp3man.exploreDevice : [" +
                                         drives::toShown(s.fullFilenameWithPath(false).left(260)) +
                                         "] has the ID number " + tagged +
                                         " of another song of the player, it is listed with the ID number " + s.IDnum(),
                                     true);
            }
            const int before = getSongCount();
            addSong(s, "false", !win9x);
            if (getSongCount() > before) {
                known.insert(songKey(songAt(getSongCount()).longFilename(), songAt(getSongCount()).fileSize()));
                listedIDs.insert(songAt(getSongCount()).IDnum());
            }
        }
    }
    fs::remove(listing);
    if (n <= deviceCount() && device(n).driveLetter == letter) {
        const QString k = QString::number(n);
        bool ok = registry::saveSetting(kApp, kSection, "drive" + k, device(n).driveLetter);
        ok = registry::saveSetting(kApp, kSection, "label" + k, device(n).label) && ok;
        if (!win9x)
            ok = registry::saveSetting(kApp, kSection, "type" + k, device(n).typeName) && ok;
        if (!ok)
            exploreFailed(letter, 75, "Path/File access error");
    }
    exploreNextDevice(0);
}
}

deviceListing readDeviceListing(const QStringList& lines, bool win9x, const QStringList& types,
                                const QString& volumeLabel)
{
    using libraryMan::ListingLayout;
    deviceListing out;
    const std::vector<libraryMan::ListedFile> files =
        libraryMan::parseListing(lines, win9x ? ListingLayout::Win9x : ListingLayout::NT, types);
    for (const libraryMan::ListedFile& f : files) {
        // The 95/98/ME layout is kept by its extension column already.
        if (!win9x) {
            const QString ext = toolBox::getFileExtension(f.longName);
            bool known = false;
            for (const QString& t : types)
                known = known || t.compare(ext, Qt::CaseInsensitive) == 0;
            if (!known)
                continue;
        }
        song s;
        s.init(static_cast<int>(out.songs.size()) + 1, f.size, f.shortName, f.longName, f.folder, false, volumeLabel,
               QString());
        out.songs.push_back(s);
    }
    for (const QString& line : lines) {
        if (!win9x && line.right(10).toLower() == "bytes free") {
            out.hasFreeLine = true;
            out.free = rt::val(line.mid(23, 16));
        } else if (win9x && line.mid(34, 10).toLower() == "bytes free") {
            out.hasFreeLine = true;
            out.free = rt::val(line.mid(18, 15).remove(','));
        }
    }
    return out;
}

QString exploreCommand(const QString& driveLetter, bool win9x, const QString& listingFile)
{
    // Only the drive's letter and the cleaned listing path go into the batch line.
    return "dir \"" + batchText::clean(driveLetter.left(1)) + ":\\*.*\"" +
           (win9x ? " /s /on > " : " /X /s /-c /on > ") + "\"" + batchText::clean(listingFile) + "\"";
}

void exploreDevice(int deviceNum)
{
    const QString os = mainModule::osName();
    if (os == "95" || os == "98" || os == "ME") {
        exploreDevice98(deviceNum);
        return;
    }
    explore(deviceNum, false);
}

void exploreDevice98(int deviceNum)
{
    mainModule::debugLog("Using Windows 98 compatible function: mp3man.exploreDevice98()", false);
    explore(deviceNum, true);
}

// ---- MP3 Player list and view

int getSongCount() { return list().count(); }

void clearSongs() { list().clear(); }

bool restoreSongObject(song& s) { return list().restoreOne(s, "mp3 player"); }

std::unique_ptr<restoreRun> beginRestore() { return list().beginRestore("mp3 player"); }

void refreshList()
{
    list().drawRows();
    if (getSongCount() >= 1)
        updateFillMeter();
}

void checkSong(double songNum, const QString& force)
{
    list().checkOne(songNum, force, "mp3man.checkSong", "songNum (%1) is out of range.");
}

void checkAll(bool check) { list().checkAll(check); }

void checkRange(double first, double second) { list().checkRange(first, second); }

void sortByColumn(const QString& column) { list().sortByAnswering(songList<song>::sortKeyOf(column)); }

void showSongDetails(double songNum) { list().showDetailsOf(songNum); }

void updateSongDetails() { list().storeShownDetails("on the player list"); }

double getSongNumByID(const QString& id) { return list().numByID(id); }

QString getSongID(double songNum) { return list().idOf(songNum); }

songPtr getSongReference(double songNum) { return list().reference(songNum); }

bool viewInUse() { return list().viewInUse(); }

std::vector<int> viewOrder() { return list().view(); }

namespace {
// What a booking reads besides the songs: the players and their room.
std::vector<mp3DeviceRecord> devicesNow() { return {g_devices.begin() + 1, g_devices.end()}; }

// The list's booking on the players. It is held back while songs leave the end of the list that
// fit on no player: a booking then would find the songs before them as they are (see syncMP3),
// so the list is booked once after the last.
listBooking<std::vector<mp3DeviceRecord>>& booking()
{
    static listBooking<std::vector<mp3DeviceRecord>> b(list, resetDeviceSpace, devicesNow);
    return b;
}
}

void reallocateSongs() { booking().book(); }

// ---- Moving songs within the list

void moveSong(double songNum, double newNum)
{
    list().moveOneOrGroup(songNum, newNum, "mp3Man.moveSong", "supplied song number (%1) is out of range",
                          moveSongGroup, [](int n, double m) { moveSongWithinList(n, m, false); });
}

void moveSongWithinList(double songNum, double newNum, bool noConfirm)
{
    // The list books its songs on the players again in the new order.
    list().moveOne(songNum, newNum, noConfirm);
}

void moveSongGroup(double songNum, double newNum)
{
    if (booking().moveGroup(static_cast<int>(songNum), newNum))
        setUnsyncedChanges(true);
}

// ---- Adding, trashing and filtering

void playCheckedSongs() { list().playCheckedOrWalk(); }

void playSong(double songNum) { list().playOne(songNum, "mp3Man.playSong"); }

void addSong(song& s, const QString& offline, bool quiet)
{
    if (list().refuseListed(s, true))
        return;
    // A CD track goes on the player as an encoded file of its own name.
    const songPtr copy = list().appendCopy(s, 1, [](song& c) {
        if (c.getFileType().toLower() == "cda")
            c.copyFilename(c.generateTrackName("mp3"));
    });
    if (copy->getFileType().toLower() == "cda")
        copy->fileSize(copy->estimatedSize(true));
    copy->offline(offline.left(1).toLower() != "f");
    if (getDeviceType(copy->outputDevice()) == "ipod shuffle") {
        auto bare = [](QString folder) {
            if (folder.endsWith('\\'))
                folder.chop(1);
            return folder;
        };
        if (bare(copy->copyPath()) != bare(copy->folder()) || copy->copyFilename() != copy->longFilename())
            copy->offline(true);
    }
    if (copy->offline())
        setUnsyncedChanges(true);
    updateFillMeter();
    if (!quiet)
        mainModule::setStatus(copy->title() + " added to mp3 player", false);
}

void addDroppedFile(const QString& path)
{
    const songPtr s = songList<song>::droppedSong(path, 1, true, "mp3man.addDroppedFile");
    if (!s || list().holdsFile(*s))
        return;
    if (deviceCount() > 0 && device(deviceCount()).full) {
        mainModule::debugLog("Failed to add new song to mp3 player, there wasn't enough free space", true);
        return;
    }
    s->analyizeID3();
    addSong(*s, QString(), false);
}

void trashSong(double songNum, bool single)
{
    if (!list().require(songNum, "mp3man.trashSong", "supplied song number (%1) is invalid."))
        return;
    const int n = static_cast<int>(songNum);
    song& s = songAt(n);
    if (s.checked() && !single) {
        trashCheckedSongs();
        return;
    }
    // Only a file on a player goes with it at the next sync.
    list().trash(n, isPlayerDrive(s.folder().left(1)) && s.doesMyFileExist());
}

void trashCheckedSongs()
{
    list().trashChecked([](song& s) { return !s.offline(); });
}

void emptyPlayer()
{
    booking().emptyFromEnd([] { trashSong(getSongCount(), true); });
}

void removeSongFromList(double songNum)
{
    if (list().inRange(songNum))
        list().removeAt(static_cast<int>(songNum));
    else
        reallocateSongs();
}

void applyFilter(const QString& filterType, const QString& filterText) { list().applyFilter(filterType, filterText); }

void clearFilter(bool quiet) { list().clearFilter(quiet, "songs"); }

// ---- Sync

namespace {
// The sync keeps the song objects themselves, so a list changed while it runs cannot make it
// copy the wrong song.
std::vector<songPtr> g_syncList{nullptr}; // entries 1 to the count
int g_syncIndex = 0;
QString g_skipVolume;
bool g_syncRunning = false;
int g_syncFailures = 0; // songs of the running sync that could not be copied
QStringList g_syncFailedTitles; // their titles, in sync order
// The root folder of each player (by device number) as the sync found it at its start: a player
// pulled out, unmounted or removed meanwhile leaves no folder there, or another one (the empty
// mount point on the computer's own disk), and nothing more goes to it.
std::vector<fs::FolderId> g_playerRoots;
// Those roots held open: a copy is looked for in the player's own folder even once the player
// went away, and the player's disk is flushed through it once for each batch.
std::vector<fs::HeldFolder> g_heldRoots;
bool g_batchRunning = false; // a batch runs, or its copies are looked at: the roots stay held
QStringList g_playersGone; // the letters of the players found gone, in upper case
// The files on the players that listed songs hold (their own files, and the copies they count
// as theirs), by lower-case path: a sync never writes over one of them for another song.
fileClaims g_claims;
// A song's copy waiting to run: the copies of many songs run in one batch (as many as the pace
// of the last one lets run in about a second), as one command processor started per song would
// take far longer than the copies themselves.
struct QueuedCopy {
    songPtr song;
    QString source, target, command;
    qint64 length = 0; // the source's bytes as the copy was asked for
    int device = 0;
    bool move = false;
};
std::vector<QueuedCopy> g_queued;
qint64 g_queuedBytes = 0;
batchPace g_pace;
bool runQueued();

QString noFinalBackslash(QString path)
{
    if (path.endsWith('\\'))
        path.chop(1);
    return path;
}

// True when the song's place in the list is still its own (it was not trashed or moved away).
bool stillListed(const songPtr& s)
{
    const int n = s->getNum();
    return list().ptr(n) == s;
}

QString claimKey(const QString& path) { return path.toLower(); }

QString ownFile(const song& s) { return fileClaims::ownFile(s); }

void claim(const QString& path, const songPtr& s) { g_claims.claim(path, s); }

void unclaim(const QString& path, const songPtr& s) { g_claims.unclaim(path, s); }

void buildClaims()
{
    g_claims.build(getSongCount(), [](int n) { return list().ptr(n); }, turnWhenDue);
}

// True when the song is still to be handled by this sync.
bool pendingInSync(const songPtr& s)
{
    if (!s->offline() || !stillListed(s))
        return false;
    for (size_t i = static_cast<size_t>(g_syncIndex) + 1; i < g_syncList.size(); ++i)
        if (g_syncList[i] == s)
            return true;
    return false;
}

// Moves the file of a song that this sync has still to move elsewhere out of the way, to a
// free name in its folder, so that another song can take its place first.
bool parkAside(const songPtr& s)
{
    const QString from = ownFile(*s);
    const QString folder = noFinalBackslash(s->folder());
    for (int k = 1; k < 1000; ++k) {
        const QString name = "~" + QString::number(k) + "~" + s->longFilename();
        const QString to = folder + "\\" + name;
        if (fs::exists(to) || g_claims.contains(to))
            continue;
        if (!fs::move(from, to, false))
            return false;
        frmLog::get()->tLog("Moved [" + drives::toShown(from) + "] aside to [" + drives::toShown(to) +
                            "] until its own turn");
        s->copyFilename(s->copyFilename()); // its copy keeps the name it was to have
        s->longFilename(name);
        s->shortFilename(QString());
        unclaim(from, s);
        claim(to, s);
        return true;
    }
    return false;
}

// The target of a song, or, when another listed song holds that file, the target with " (2)",
// " (3)", ... before its extension. A file that this sync is still to move away is moved aside
// instead. "" when no free name is found.
QString distinctTarget(const songPtr& s, const QString& target)
{
    const songPtr holder = g_claims.holder(target);
    if (!holder || holder == s)
        return target;
    if (claimKey(ownFile(*holder)) == claimKey(target) && pendingInSync(holder) && parkAside(holder))
        return target;
    const int slash = target.lastIndexOf('\\');
    for (int k = 2; k < 1000; ++k) {
        const QString other = target.left(slash + 1) + toolBox::numberedFilename(target.mid(slash + 1), k);
        const songPtr h = g_claims.holder(other);
        if (!h || h == s) {
            frmLog::get()->tLog("[" + drives::toShown(target) + "] is the file of " + holder->title() + ", so " +
                                s->title() + " is copied to [" + drives::toShown(other) + "]");
            return other;
        }
    }
    return QString();
}

// True while device d's root is the folder the sync found there at its start. The first time it
// is not, that is said in the log once.
bool playerThere(int d)
{
    const size_t i = static_cast<size_t>(d);
    if (i < g_playerRoots.size() && g_playerRoots[i].there && fs::folderId(driveRoot(device(d))) == g_playerRoots[i])
        return true;
    const QString letter = device(d).driveLetter.left(1).toUpper();
    if (!g_playersGone.contains(letter)) {
        g_playersGone << letter;
        mainModule::logError("mp3man.sync_next", "the player " + letter + ": is not there (its folder " +
                                                     drives::toShown(driveRoot(device(d))) +
                                                     " was removed, or its volume unmounted): nothing more is copied "
                                                     "to it");
    }
    return false;
}

// A copy removed from a player behind the program's back is copied again: the copy of each
// online song on a player that is there is looked at (each folder listed once), and a song whose
// copy is gone is offline again, at the file of its library song where its own file was the copy.
void lookForRemovedCopies()
{
    fs::FolderListings listings;
    const commandHold held;
    for (int n = 1; n <= getSongCount(); ++n) {
        // The window answers as the players' folders are looked at (a list of thousands of
        // songs on a slow player takes a while).
        if ((n & 63) == 0 && msSinceEvents() >= 20)
            listings.outside(doEvents);
        song& s = songAt(n);
        const size_t d = static_cast<size_t>(s.outputDevice());
        if (s.offline() || d < 1 || d >= g_playerRoots.size() || !g_playerRoots[d].there)
            continue;
        const bool own = isPlayerDrive(s.folder().left(1));
        const QString copy = own ? ownFile(s) : s.copyPath() + s.copyFilename();
        if (fs::look(copy).kind == fs::Look::Kind::File)
            continue;
        frmLog::get()->tLog("The copy [" + drives::toShown(copy) + "] of " + s.title() +
                            " is not on the player any more: it is copied again");
        if (own)
            libraryMan::pointAtLibraryFile(s);
        s.offline(true);
    }
    // The steps after the look begin with a turn of their own.
    listings.outside(doEvents);
}

// The step's end: false when the sync ends here.
bool cancelSync()
{
    mainModule::setStatus("Cancelling mp3 sync process", true);
    finishSync(true);
    return false;
}

// The song is not on its player: the sync counts it and names it at its end.
void notCopied(const song& s)
{
    ++g_syncFailures;
    g_syncFailedTitles << s.title();
}

// The song's player is gone: the song is not copied.
bool playerGone(const song& s)
{
    frmLog::get()->tLog(" -> not copying " + s.title() + ": its player is not there");
    notCopied(s);
    return true;
}

// The tag of the copy could not be written: the copy was put back as it was and the song stays
// to be copied.
void tagNotWritten(const song& s, const QString& target, const QString& why)
{
    mainModule::logError("mp3man.sync_next", "the ID3 tag of [" + drives::toShown(target) +
                                                 "] could not be written, so " + s.title() + " was not copied: " + why);
    notCopied(s);
}

bool skipVolumeOf(song& s)
{
    g_skipVolume = s.volumeLabel();
    mainModule::setStatus("Skipping songs on " + g_skipVolume, true);
    return true;
}

// Where the song goes on its player, as its place in the list, its player and its booking stand
// now: the target, made distinct from the files of the other listed songs, and set as the copy's
// record, so that the tag update and the song's new place name the file that was written. move
// is set when the song's file lies on a player already. False when nothing is copied: the target
// is none, or the song lies there already (its tag is then updated).
bool placeOnPlayer(const songPtr& sp, QString& target, bool& move)
{
    song& s = *sp;
    const QString named = syncTarget(s.outputDevice(), s.getNum(), s);
    if (named.isEmpty()) {
        mainModule::logError("mp3man.sync_next", "the target of " + s.title() +
                                                     " would not lie on its player; not copied");
        notCopied(s);
        return false;
    }
    target = distinctTarget(sp, named);
    if (target.isEmpty()) {
        mainModule::logError("mp3man.sync_next",
                             "no free name next to [" + drives::toShown(named) + "] for " + s.title() + "; not copied");
        notCopied(s);
        return false;
    }
    const int slash = target.lastIndexOf('\\');
    s.copyPath(target.left(slash + 1));
    s.copyFilename(target.mid(slash + 1));
    // A song whose file on the player is gone is not there: its file is looked for as any other's.
    if (isPlayerDrive(s.folder().left(1)) && fs::fileExists(ownFile(s))) {
        if ((noFinalBackslash(s.folder()) + "\\").compare(s.copyPath(), Qt::CaseInsensitive) == 0 &&
            s.longFilename().compare(s.copyFilename(), Qt::CaseInsensitive) == 0) {
            frmLog::get()->tLog("This song is already on the MP3 Player, on the correct drive, and with the correct "
                                "filename, I will update the ID3 tag but other than that moving on to the next song.");
            QString tagFailure;
            if (!s.updateID3AfterSync(&tagFailure) && !tagFailure.isEmpty())
                tagNotWritten(s, target, tagFailure);
            else
                s.offline(false);
            return false;
        }
        frmLog::get()->tLog("This song is already on the MP3 Player, continuing to deal with it but will use MOVE "
                            "instead of COPY");
        move = true;
    }
    return true;
}

// A song that is on no player of the list is skipped (there was no room for it).
bool onNoPlayer(const song& s)
{
    const int d = s.outputDevice();
    if (d >= 1 && d <= deviceCount())
        return false;
    frmLog::get()->tLog(" -> skipping this song, it was not assigned to an output device, perhaps there isn't "
                        "room for it on the MP3 player.");
    return true;
}

bool syncStep(bool firstStep)
{
    doEvents();
    // The exit ends the sync where it is: the songs not yet copied stay offline.
    if (!g_syncRunning || frmFindFile::get()->userOp() == "3" || appLinks::get().programEnding())
        return false;
    if (firstStep)
        g_syncIndex = 0;
    if (g_syncIndex + 1 > static_cast<int>(g_syncList.size()) - 1) {
        if (runQueued() && !appLinks::get().programEnding())
            finishSync(false);
        return false;
    }
    ++g_syncIndex;
    const songPtr sp = g_syncList[static_cast<size_t>(g_syncIndex)];
    song& s = *sp;
    const int n = s.getNum();
    frmLog::get()->tLog("Dealing with syncSong# " + rt::str(g_syncIndex) + " which is MP3 Player song# " + rt::str(n) +
                        " it's filename is " + drives::toShown(s.longFilename()));
    if (!stillListed(sp)) {
        frmLog::get()->tLog("Skipping this song because it has left the list");
        return true;
    }
    if (!g_skipVolume.isEmpty() && s.volumeLabel().compare(g_skipVolume, Qt::CaseInsensitive) == 0) {
        frmLog::get()->tLog("Skipping this song because we're skipping all song's on volume [" + g_skipVolume + "]");
        return true;
    }
    if (onNoPlayer(s))
        return true;
    if (!playerThere(s.outputDevice()))
        return playerGone(s);
    bool move = false;
    const bool cdTrack = s.getFileType().toLower() == "cda";
    if (cdTrack) {
        // The copies waiting run before the wait for the track: the user may act meanwhile.
        if (!runQueued())
            return false;
        if (!stillListed(sp))
            return true;
        // The track is prepared first, so that the target takes the encoded file's extension.
        move = true;
        switch (s.prepareCDAforSync()) {
        case 0: break;
        case 1: mainModule::setStatus("Skipping CD Audio track " + s.title(), true); return true;
        case 2: return skipVolumeOf(s);
        default: return cancelSync();
        }
        // Finding and ripping the track let the window answer: the sync may have been cancelled,
        // the song taken off the list meanwhile.
        if (!g_syncRunning)
            return false;
        if (!stillListed(sp)) {
            frmLog::get()->tLog("Skipping this song because it has left the list");
            return true;
        }
    }
    QString target;
    if (!placeOnPlayer(sp, target, move))
        return true;
    frmLog::get()->tLog("Trying to find source file");
    QString sourceFolder = s.folder();
    const QString path = sourceFolder + "\\" + s.shortFilename();
    bool found = toolBox::fileReadable(path);
    if (!found && path.size() > 1 && path[1] == ':') {
        for (char letter = 'd'; letter <= 'z' && !found; ++letter) {
            if (toolBox::fileReadable(QChar(letter) + path.mid(1))) {
                found = true;
                sourceFolder = QChar(letter) + s.folder().mid(1);
            }
        }
    }
    if (!found) {
        // The copies waiting run before the question: the user may act while it is asked.
        if (!runQueued())
            return false;
        frmLog::get()->tLog("Asking user to locate file");
        if (frmFindFile::askForSongFolder(s, sourceFolder)) {
            found = true;
        } else {
            const QString op = frmFindFile::get()->userOp();
            if (op == "1") {
                mainModule::setStatus("Skipping " + s.title(), true);
                return true;
            }
            if (op == "2")
                return skipVolumeOf(s);
            if (op == "3")
                return cancelSync();
        }
        if (!g_syncRunning)
            return false; // Cancel was pressed in the progress window meanwhile
        if (!stillListed(sp)) {
            frmLog::get()->tLog("Skipping this song because it has left the list");
            return true;
        }
        // The user may have moved the song in the list, changed its file, its players or their
        // booking meanwhile: where it goes is found again as they stand now.
        const QString before = target;
        move = cdTrack;
        if (onNoPlayer(s) || !placeOnPlayer(sp, target, move))
            return true;
        if (target != before)
            frmLog::get()->tLog("The song's place on the player changed while its file was looked for: it goes to [" +
                                drives::toShown(target) + "] instead of [" + drives::toShown(before) + "]");
    }
    const int d = s.outputDevice();
    const QString source = (sourceFolder.endsWith('\\') ? sourceFolder : sourceFolder + "\\") + s.shortFilename();
    const QString command = syncCommand(move, source, target);
    frmLog::get()->tLog("Constructed sync command [" + drives::toShown(command) + "]");
    if (!found) {
        mainModule::debugLog("Error in mp3man.sync_next() : reached end of sub, couldn't find file, and didn't know what "
                             "to do about it.  Proceeding to sync the next song (if there is one)...",
                             true);
        notCopied(s);
        return true;
    }
    // The folders of the copy are made here, inside the player's root as the sync found it, so
    // that a player gone meanwhile is never made again on the computer's own disk.
    if (!playerThere(d))
        return playerGone(s);
    const QString folder = target.left(target.lastIndexOf('\\'));
    if (!fs::makeDirBelow(driveRoot(device(d)), g_playerRoots[static_cast<size_t>(d)], folder)) {
        if (!playerThere(d))
            return playerGone(s);
        mainModule::logError("mp3man.sync_next", "the folder [" + drives::toShown(folder) + "] for the copy of " +
                                                     s.title() + " could not be made: " +
                                                     fs::whyNotWritten(folder, 0, fs::Writing::Folder));
        notCopied(s);
        return true;
    }
    const qint64 sourceLength = fs::length(source);
    // The song's copy waits for others to join it in one batch; the target is the song's from now
    // on, so that no song after it is given it too. A move runs at once: the songs after it may
    // take the place it leaves.
    claim(target, sp);
    g_queued.push_back({sp, source, target, command, sourceLength, d, move});
    g_queuedBytes += std::max<qint64>(sourceLength, 0);
    if (move || g_pace.full(g_queued.size(), g_queuedBytes))
        return runQueued();
    return true;
}

// The song's copy is on its player: it is online at its copy.
void cameOnline(const songPtr& sp)
{
    song& s = *sp;
    unclaim(ownFile(s), sp);
    s.offline(false);
    s.finishSync();
    claim(ownFile(s), sp);
}

// What the batch did with one song's file. True when the copy is there whole and its tag is
// written: the song comes online once the player's disk holds them (see runQueued).
bool afterCopy(const QueuedCopy& c)
{
    const songPtr& sp = c.song;
    song& s = *sp;
    const QString& source = c.source;
    const QString& target = c.target;
    if (frmSyncMP3::exists())
        frmSyncMP3::get()->incrementDone(s.fileSize());
    if (!playerThere(c.device)) {
        // The player went while the batch ran: what the batch left at the player's place lies
        // on the disk that held the player's mount point, where it does not belong. A copy goes;
        // a file moved there (an encoded track, its only copy) goes back where it came from.
        if (fs::fileExists(target) && fs::length(target) == c.length) {
            frmLog::get()->tLog("Taking [" + drives::toShown(target) + "] away: the player went away while it was "
                                                                          "copied");
            if (c.move ? !fs::move(target, source, false) : !fs::remove(target))
                mainModule::logError("mp3man.sync_next", "[" + drives::toShown(target) + "] could not be " +
                                                             (c.move ? "moved back to [" + drives::toShown(source) + "]"
                                                                     : QString("removed")));
        }
        unclaim(target, sp);
        // A copy the batch made before the player went lies whole in the player's own folder:
        // the song is on its player, only its tag could not be written any more.
        const size_t d = static_cast<size_t>(c.device);
        if (d < g_heldRoots.size() && stillListed(sp) &&
            g_heldRoots[d].holdsWhole(driveRoot(device(c.device)), target, c.length)) {
            frmLog::get()->tLog("[" + drives::toShown(target) + "] went onto the player whole before the player "
                                                                 "went away; its tag was not written");
            const int slash = target.lastIndexOf('\\');
            s.copyPath(target.left(slash + 1));
            s.copyFilename(target.mid(slash + 1));
            cameOnline(sp);
            return false;
        }
        playerGone(s);
        return false;
    }
    const bool arrived = toolBox::copyArrived("mp3man.sync_next", source, c.length, target);
    // The window answered while the file was copied: a song that left the list meanwhile (the
    // user trashed it) has no copy on the player, which the next look at the player would list
    // as a song again. A file moved there from elsewhere on the player stays where it went.
    if (!stillListed(sp) && !c.move) {
        frmLog::get()->tLog("The song left the list while it was copied: its copy goes");
        if (fs::exists(target) && !fs::remove(target))
            mainModule::logError("mp3man.sync_next", "the copy [" + drives::toShown(target) + "] of " + s.title() +
                                                         ", which left the list while it was copied, could not be "
                                                         "removed");
        unclaim(target, sp);
        return false;
    }
    // The copy's record names the file the batch wrote, whatever the list's booking became
    // while it ran.
    const int slash = target.lastIndexOf('\\');
    s.copyPath(target.left(slash + 1));
    s.copyFilename(target.mid(slash + 1));
    QString tagFailure;
    if (arrived) {
        frmLog::get()->tLog("Updating ID3 tag of copied file");
        s.updateID3AfterSync(&tagFailure, false);
    }
    if (!arrived) {
        unclaim(target, sp);
        notCopied(s);
        return false;
    }
    if (!tagFailure.isEmpty()) {
        unclaim(target, sp);
        tagNotWritten(s, target, tagFailure);
        return false;
    }
    return true;
}

// Runs the copies waiting in one batch, and takes what each of them did. False when the sync
// ends here (it was cancelled while the batch ran).
bool runQueued()
{
    if (g_queued.empty())
        return g_syncRunning;
    const std::vector<QueuedCopy> batch = std::exchange(g_queued, {});
    const qint64 bytes = std::exchange(g_queuedBytes, 0);
    QStringList lines;
    for (const QueuedCopy& c : batch)
        lines << c.command;
    frmLog::get()->tLog("Copying " + QString::number(batch.size()) +
                        (batch.size() == 1 ? " song" : " songs") + " in one batch");
    if (frmSyncMP3::exists())
        frmSyncMP3::get()->raise();
    g_batchRunning = true;
    runCopyBatch(
        g_pace, lines, bytes, [&batch](size_t i) { return afterCopy(batch[i]) ? batch[i].target : QString(); },
        [&batch](size_t i, bool onDisk) {
            const QueuedCopy& c = batch[i];
            if (onDisk) {
                cameOnline(c.song);
                return;
            }
            mainModule::logError("mp3man.sync_next", "the copy [" + drives::toShown(c.target) + "] of " +
                                                         c.song->title() + " could not be put on the player's disk");
            unclaim(c.target, c.song);
            notCopied(*c.song);
        });
    g_batchRunning = false;
    if (!g_syncRunning)
        g_heldRoots.clear(); // the sync ended while the batch ran
    frmLog::get()->tLog("Proceeding to the next song");
    listman::refreshList();
    return g_syncRunning; // Cancel in the progress window ended the sync during the copy
}
}

QString syncTarget(int deviceNum, int songNum, song& s)
{
    const mp3DeviceRecord& r = device(deviceNum);
    const QString root = driveRoot(r);
    const QString type = r.typeName.toLower();
    QString target = s.copyPath() + s.copyFilename();
    if (type != "ipod shuffle" && type != "standard") {
        for (int t = 1; t <= typeCount(); ++t) {
            if (sameTypeName(g_types[static_cast<size_t>(t)].name(), type)) {
                target = g_types[static_cast<size_t>(t)].returnFileName(r.driveLetter, songNum, s);
                break;
            }
        }
    }
    // A copy never lands outside its player's drive: the path must start at the drive's root
    // and name no parent folder; the name must not be empty.
    if (!target.startsWith(root, Qt::CaseInsensitive) || target.endsWith('\\'))
        return QString();
    const QStringList parts = target.mid(root.size()).split('\\');
    for (const QString& part : parts)
        if (part.isEmpty() || part.trimmed() == "." || part.trimmed() == ".." || part.contains(':') ||
            part.contains('/'))
            return QString();
    return target;
}

QString syncCommand(bool move, const QString& source, const QString& target)
{
    return QString(move ? "move /Y " : "copy /Y ") + '"' + batchText::path(source) + "\" \"" +
           batchText::path(target) + '"';
}

void syncMP3()
{
    if (g_syncRunning) {
        mainModule::setStatus("The MP3 player is being synchronized already", false);
        return;
    }
    mainModule::setStatus("Synchronizing your MP3 player...", false);
    frmLog::get()->tLog("Deleting songs from the mp3 player that got pushed off the list due to lack of space.");
    // The last song that fits on no player goes first, and the list is booked again without it.
    // The songs left off then are those from the first of them on (a song that fits nowhere
    // leaves every player full), and each goes from the last up: a song that leaves the end of
    // the list changes nothing of the booking of the songs before it, so the list is booked
    // once after them, not once for each.
    int n = getSongCount();
    while (n >= 1 && songAt(n).outputDevice() >= 1)
        --n;
    if (n >= 1) {
        trashSong(n, true);
        bool trimmed = false;
        booking().setHeld(true);
        for (int last = getSongCount(); last >= 1 && songAt(last).outputDevice() < 1; last = getSongCount()) {
            trashSong(last, true);
            trimmed = true;
            if (getSongCount() >= last)
                break; // it stayed: nothing more leaves
        }
        booking().setHeld(false);
        if (trimmed)
            reallocateSongs();
    }
    for (int d = 1; d <= deviceCount(); ++d) {
        frmLog::get()->tLog("Dealing with songs queued to be deleted on MP3 player device #" + rt::str(d) +
                            " drive letter:" + device(d).driveLetter);
        trashMan::deleteSongsOnDrive(device(d).driveLetter.left(1));
    }
    if (frmTrash::exists() && frmTrash::get()->isVisible())
        frmTrash::get()->close();
    // The sync runs from here: the window answers while the copies are looked for.
    g_syncRunning = true;
    g_playersGone.clear();
    g_playerRoots.assign(1, fs::FolderId{});
    g_heldRoots.clear();
    g_heldRoots.emplace_back();
    for (int d = 1; d <= deviceCount(); ++d) {
        g_playerRoots.push_back(fs::folderId(driveRoot(device(d))));
        g_heldRoots.emplace_back(driveRoot(device(d)), g_playerRoots.back());
    }
    lookForRemovedCopies();
    frmLog::get()->tLog(
        "Organizing a list of songs by order of what disc they're on, so I only have to ask for any given disc once");
    g_syncList.assign(1, nullptr);
    // The window answers as the songs are put in order and their files noted (a player of
    // thousands of songs); the user's commands wait meanwhile.
    auto held = std::make_unique<commandHold>();
    SortedList& sorter = frmMain::get()->lstSort;
    sorter.clear();
    for (int n = 1; n <= getSongCount(); ++n) {
        turnWhenDue(n);
        if (songAt(n).offline())
            sorter.addItem(songAt(n).volumeLabel() + "|" + QString::number(n));
    }
    for (int i = 0; i < sorter.listCount(); ++i) {
        turnWhenDue(i + 1);
        // The number follows the last "|": a volume label may hold "|" itself.
        const QString number = listView::sortedValue(sorter.list(i));
        const int n = number.toInt();
        if (!list().inRange(n))
            continue;
        g_syncList.push_back(list().ptr(n));
        mainModule::debugLog("setting sync:" + rt::str(static_cast<double>(g_syncList.size() - 1)) + " to song:" +
                             number + " title:" + songAt(n).title());
    }
    sorter.clear();
    g_syncRunning = true;
    g_syncFailures = 0;
    g_syncFailedTitles.clear();
    g_queued.clear();
    g_queuedBytes = 0;
    g_pace = batchPace();
    buildClaims();
    held.reset();
    // Every sync starts with no volume skipped: a skip answers one sync's question.
    g_skipVolume.clear();
    frmSyncMP3* w = frmSyncMP3::get();
    w->reset();
    ui::showRestored(w);
    w->setProgress(0);
    doEvents();
    frmLog::get()->tLog("Calculating total number of BYTES that need to be copied");
    double total = 0;
    for (size_t i = 1; i < g_syncList.size(); ++i)
        total += g_syncList[i]->fileSize();
    if (frmSyncMP3::exists())
        frmSyncMP3::get()->setTotals(static_cast<double>(g_syncList.size() - 1), total);
    frmLog::get()->tLog(" -> " + rt::str(total));
    sync_next(true);
}

void sync_next(bool firstStep)
{
    // The steps run as a loop: a list of thousands of songs needs no deep chain of calls.
    bool first = firstStep;
    while (syncStep(first))
        first = false;
}

void finishSync(bool cancelled)
{
    if (!g_syncRunning)
        return;
    g_syncRunning = false;
    g_queued.clear();
    g_queuedBytes = 0;
    // The players are let go (a player held open cannot be unmounted), once the batch that
    // runs, if any, has been taken.
    if (!g_batchRunning)
        g_heldRoots.clear();
    QString indexFailure;
    bool indexGone = false;
    if (getSongCount() >= 1) {
        const int d = songAt(1).outputDevice();
        if (d >= 1 && d <= deviceCount() && device(d).typeName.toLower() == "ipod shuffle") {
            mainModule::debugLog("Writing iPod shuffle Index file \\iPod_Control\\iTunes\\iTunesSD");
            QStringList types;
            for (int n = 1; n <= getSongCount(); ++n)
                types << songAt(n).getFileType();
            // A player gone meanwhile gets no index (nor one on the disk under its mount point).
            indexGone = !playerThere(d);
            const QString why = indexGone ? QString() : writeITunesSD(device(d).driveLetter, types);
            if (indexGone) {
                frmLog::get()->tLog("The index file of the iPod shuffle is not written: the player is not there");
            } else if (why.isEmpty()) {
                mainModule::debugLog(" -> done");
            } else {
                indexFailure = "The index file " + device(d).driveLetter.left(1) +
                               ":\\iPod_Control\\iTunes\\iTunesSD of the iPod shuffle could not be written: " + why;
                mainModule::logError("mp3man.finishSync", indexFailure);
            }
        }
    }
    frmSyncMP3::unload();
    g_claims.clear();
    if (!indexFailure.isEmpty()) {
        // The player plays what its old index names: the sync is not done.
        frmLog::get()->tLog("Sync ended, but the player's index file could not be written");
        mainModule::setStatus("MP3 Player sync ended, but the player's index file could not be written", true);
        dialogs::msgBox(indexFailure + ".\r\nThe player keeps its old index until a sync writes it.",
                        dialogs::vbOKOnly | dialogs::vbExclamation);
    } else if (cancelled) {
        frmLog::get()->tLog("Sync cancelled");
        mainModule::setStatus("MP3 Player sync was cancelled before it was completed", true);
    } else if (g_syncFailures > 0 || indexGone) {
        // The list keeps its unsynced changes: the next sync tries those songs again.
        const QString failed = QString::number(g_syncFailures) + (g_syncFailures == 1 ? " song" : " songs");
        QString names = g_syncFailedTitles.mid(0, 3).join(", ");
        if (g_syncFailedTitles.size() > 3)
            names += ", ...";
        const QString gone = g_playersGone.isEmpty() ? QString()
                             : " (" + QString(g_playersGone.size() == 1 ? "the player " : "the players ") +
                                   g_playersGone.join(": and ") + ": " +
                                   (g_playersGone.size() == 1 ? "is" : "are") + " not there)";
        if (g_syncFailures == 0) {
            frmLog::get()->tLog("Sync ended, but the index file was not written" + gone);
            mainModule::setStatus("MP3 Player sync ended, but the index file was not written" + gone, true);
        } else {
            frmLog::get()->tLog("Sync ended, but " + failed + " could not be copied" + gone + ": " +
                                g_syncFailedTitles.join(", "));
            mainModule::setStatus("MP3 Player sync ended, but " + failed + " could not be copied" + gone + ": " +
                                      names,
                                  true);
        }
    } else {
        setUnsyncedChanges(false);
        frmLog::get()->tLog("Sync completed");
        mainModule::setStatus("Songs copied to MP3 Player", true);
    }
    refreshList();
}

bool syncRunning() { return g_syncRunning; }

// ---- iPod shuffle index file

QByteArray iTunesSDHeader()
{
    QByteArray b(18, '\0');
    const char head[9] = {0x00, 0x00, char(0xF1), 0x01, 0x08, 0x00, 0x00, 0x00, 0x12};
    b.replace(0, 9, QByteArray(head, 9));
    return b;
}

QByteArray iTunesSDEntry(double songNum, const QString& fileType)
{
    QByteArray b(558, '\0');
    const char start[6] = {0x00, 0x02, 0x2E, 0x5A, char(0xA5), 0x01};
    b.replace(0, 6, QByteArray(start, 6));
    b[29] = 0x01;
    b[31] = 0x02;
    QString number = rt::str(songNum);
    while (number.size() < 4)
        number.prepend('0');
    const QString path = "/iPod_Control/Music/S00/" + number + "." + fileType;
    // One byte of the code page for each character and a 00 after it; a character the code
    // page cannot hold becomes "_". The field holds 261 characters.
    const QByteArray ansi = textfile::toAnsi(path);
    for (int i = 0; i < ansi.size() && i < 261; ++i)
        b[33 + 2 * i] = ansi[i];
    b[555] = 0x01;
    return b;
}

QByteArray iTunesSD(const QStringList& fileTypes)
{
    QByteArray b = iTunesSDHeader();
    for (int i = 0; i < fileTypes.size(); ++i)
        b += iTunesSDEntry(i + 1, fileTypes[i]);
    return b;
}

QString writeITunesSD(const QString& driveLetter, const QStringList& fileTypes)
{
    const QString control = driveLetter.left(1) + ":\\iPod_Control";
    if (!fs::dirExists(control))
        return QString(); // not an iPod's drive: nothing is written
    // The folder of the index is made in the iPod's own folder only, never where that has gone.
    fs::makeDirBelow(control, fs::folderId(control), control + "\\iTunes");
    QByteArray b = iTunesSDHeader();
    for (int i = 0; i < fileTypes.size(); ++i) {
        b += iTunesSDEntry(i + 1, fileTypes[i]);
        doEvents();
    }
    // The whole file at once, replacing the old one: entries never pile up from sync to sync.
    const QString file = control + "\\iTunes\\iTunesSD";
    if (fs::writeAll(file, b))
        return QString();
    return fs::whyNotWritten(file, b.size());
}

double iTunesSDSize(double songCount) { return 18 + 558 * songCount; }

// ---- Random fill, shuffle and grouping

namespace {
bool setting(QCheckBox* box) { return box && box->isChecked(); }

// Why a fill cannot start now: no player, or no free space on the players; "" when it can.
QString fillRefusal()
{
    if (deviceCount() == 0)
        return "There is no MP3 player to fill.\r\nPlease add your player in the MP3 Player Device Manager first.";
    double free = 0;
    for (int d = 1; d <= deviceCount(); ++d)
        free += std::max(0.0, device(d).free);
    if (free <= 0 || device(deviceCount()).full)
        return "There is no free space left on your MP3 player for random songs.";
    return QString();
}
}

void fillRandom() { listView::askFill(1, fillRefusal()); }

void pickRandomSongs(bool useMoodRing)
{
    mainModule::debugLog(QString("mp3man.pickRandomSongs [") + (useMoodRing ? "True" : "False") + "]");
    if (!listView::fillMayRun(fillRefusal()))
        return;
    if (!libraryMan::anySongPasses([](song& s) { return !s.neverChoose() && listView::passesFillSettings(s); })) {
        listView::reportNoSongPassesLimits(true);
        return;
    }
    // Random songs until the last player is full.
    double target = 0;
    for (int d = 1; d <= deviceCount(); ++d)
        target += device(d).free;
    listView::runFill(
        "Choosing random songs for your MP3 Player", target, [] { return !device(deviceCount()).full; },
        [useMoodRing] {
            const int before = getSongCount();
            pickRandomSong(useMoodRing);
            return getSongCount() > before;
        },
        [] { list().redrawIfShown(); });
}

int pickChance(song& s)
{
    double chance = 50 - libraryMan::getRecentScore(s.IDnum());
    if (setting(frmSettings::get()->chkTimelineRemixes))
        for (int r = 1; r <= s.remixes(); ++r)
            chance -= libraryMan::getRecentScore(s.remix(r));
    chance += s.rating();
    return chance < 1 ? 0 : static_cast<int>(std::floor(std::min(chance, 100.0)));
}

bool passesFillFilters(song& s)
{
    return !s.neverChoose() && listView::passesFillSettings(s) &&
           !list().holdsSameSong(s, setting(frmSettings::get()->chkIgnoreRemixes));
}

void pickRandomSong(bool useMoodRing)
{
    const songPtr drawn = listView::drawRandomSong(useMoodRing);
    if (!drawn)
        return;
    song copy;
    copy.cloneSelf(*drawn, 0);
    if (!passesFillFilters(copy) || !listView::acceptedByChance(pickChance(copy)))
        return;
    if (copy.neighborBefore() || copy.neighborAfter()) {
        libraryMan::addSongChain(copy.IDnum(), 1);
        return;
    }
    libraryMan::addToCurrentMix(copy.IDnum());
    copy.setChecked("false");
    const double size = copy.fileSize();
    addSong(copy, QString(), true);
    genreManager::addToFill(size);
}

void shuffleSongs() { booking().shuffle(); }

void groupSongs(const QString& fieldName) { booking().group(fieldName); }

double findSongNumByID(const QString& id) { return getSongNumByID(id); }

// ---- List operations

void sendSongsToAnotherMode(int targetMode, double songNum)
{
    if (!list().require(songNum, "mp3man.sendSongsToAnotherMode", "supplied song number (%1) is invalid."))
        return;
    frmSettings* st = frmSettings::get();
    if (setting(st->chkLibHDDCopy) && setting(st->chkAskLibHDDCopyPath)) {
        libraryMan::setHDDCopyPath(QString());
        if (libraryMan::getHDDCopyPath(false).isEmpty()) {
            mainModule::debugLog("Exiting mp3man.sendSongsToAnotherMode() : copy to hard drive path is empty, user "
                                 "aborted?",
                                 true);
            return;
        }
    }
    // The copies have a folder to go to, or nothing is added (the refusal names the folder).
    if (targetMode == 0 && setting(st->chkLibHDDCopy) && !libraryMan::importFolderUsable())
        return;
    songList<song>::sendAll(list().chosenWith(static_cast<int>(songNum)),
                            [targetMode](song& s) { songList<song>::handTo(s, targetMode, 1); });
}

void setSongRating(double songNum, int rating) { list().rate(songNum, rating); }

void refreshPlayer()
{
    if (dialogs::msgBox("WARNING!!!\r\nRefreshing will undo any unsynced changes you may have made to your mp3 "
                        "player's contents!\r\nAre you sure you want to do this?",
                        dialogs::vbYesNo | dialogs::vbQuestion) != dialogs::vbYes)
        return;
    clearSongs();
    resetDeviceSpace();
    g_status = 0;
    updateFillMeter();
    clearFilter(false);
    frmMain::get()->sldTopItem->setValue(1);
    scanDevices();
    bool offline = false;
    for (int n = 1; n <= getSongCount() && !offline; ++n)
        offline = songAt(n).offline();
    setUnsyncedChanges(offline);
    refreshList();
}

void forceOffline()
{
    for (int n = 1; n <= getSongCount(); ++n)
        if (songAt(n).checked())
            songAt(n).offline(true);
    setUnsyncedChanges(true);
    refreshList();
}

void identifySongs()
{
    const abortHold abort("Abort", "Songs of the MP3 Player list are still being identified. Abort that first, or "
                                   "try again when that has finished.");
    if (!abort.taken())
        return;
    const commandHold held; // the Abort button answers
    frmMain* f = frmMain::get();
    libraryMan::songsBySize library;
    for (int i = 1; i <= getSongCount(); ++i) {
        if (f->abortRandomSelection)
            break;
        song& s = songAt(i);
        if (s.checked()) {
            auto take = [&s](const QString& id, const QString& how) {
                s.cloneSelf(*libraryMan::getSongReference(id), 2);
                mainModule::setStatus("Found '" + s.title() + "' " + how, false);
            };
            if (libraryMan::getSongNumByID(s.IDnum()) > 0) {
                take(s.IDnum(), "by ID number");
            } else {
                const QString bySize = library.find(s.fileSize(), QString(), 2048);
                if (!bySize.isEmpty()) {
                    take(bySize, "similar file size");
                } else {
                    QString sample = s.getSample().left(2048);
                    sample += QString(2048 - sample.size(), ' ');
                    if (!sample.trimmed().isEmpty()) {
                        const QString byContent = libraryMan::findSongIDByContent(sample);
                        if (!byContent.isEmpty())
                            take(byContent, "by sample data match");
                    }
                }
            }
            refreshList();
        }
        doEvents();
    }
    f->cmdAbort->hide();
    if (getSongCount() >= 1)
        moveSongWithinList(1, 1, true);
    else
        setUnsyncedChanges(true);
}

int lastPlayedSong(const QByteArray& settingsDat)
{
    if (settingsDat.size() < 67)
        return -1;
    const int high = static_cast<unsigned char>(settingsDat[65]);
    const int low = static_cast<unsigned char>(settingsDat[66]);
    if (high >= 128)
        return -1; // not a positive 16-bit number
    return high * 256 + low;
}

void checkPlayedSongs()
{
    if (unsyncedChanges() || deviceCount() < 1)
        return;
    QByteArray bytes;
    const QString settingsFile = device(1).driveLetter.left(1) + ":\\settings.dat";
    const fs::ReadResult read = fs::readAll(settingsFile, bytes, fs::cap::kMedium);
    if (!read) {
        if (read.tooLarge())
            mainModule::logError("mp3man.checkPlayedSongs", read.refusal(settingsFile));
        return;
    }
    const int n = lastPlayedSong(bytes);
    if (n < 0)
        return;
    if (n > getSongCount()) {
        mainModule::debugLog("Error: found mp3 player's last played song (" + rt::str(n) +
                                 ") however that's higher than the number of songs",
                             true);
        return;
    }
    for (int i = 1; i <= getSongCount(); ++i)
        songAt(i).setChecked(i < n ? "true" : "false");
}

QString getCheckedFileList() { return list().checkedFiles(); }

// ---- HTML export and continuous playback

QString listTitle()
{
    QString title = "MP3 Player";
    for (int d = 1; d <= deviceCount(); ++d)
        if (device(d).capacity > 0)
            title += " / " + device(d).label;
    return title;
}

void exportHTML(const QString& path, const QStringList& fields)
{
    libraryMan::exportListHTML(path, fields, listTitle(), list());
}

bool continuousPlay() { return list().playing(); }

QString getPlayingSongID() { return list().playingID(); }

void startContinuousPlay() { list().startPlayback("mp3man.playNext"); }

void playNext() { list().playNextSong("mp3man.playNext"); }

void stopPlayback() { list().stopContinuous(); }

}
