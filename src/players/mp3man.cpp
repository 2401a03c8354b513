#include "players/mp3man.h"
#include "core/clsThread.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "platform/FlexGrid.h"
#include "platform/PictureBox.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "players/frmAddMP3Device.h"
#include "players/frmManageMp3Devices.h"
#include "song/frmSongDetails.h"
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QSet>
#include <QSlider>
#include <QThread>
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
bool g_unsynced = false;
int g_exploreCursor = 0;
QTimer* g_scanTimer = nullptr;

// The list: slot n holds song n; slot 0 is the spare slot of a move.
std::vector<songPtr> g_songs{nullptr};
std::vector<int> g_viewIndex{0}; // song numbers in display order at 1 to the view count
bool g_continuous = false;

QTimer* scanTimer()
{
    if (!g_scanTimer) {
        g_scanTimer = new QTimer();
        g_scanTimer->setInterval(5000);
        QObject::connect(g_scanTimer, &QTimer::timeout, [] { scanDevices(); });
    }
    return g_scanTimer;
}

void setScanTimer(bool on)
{
    if (on)
        scanTimer()->start();
    else if (g_scanTimer)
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

bool unsyncedChanges() { return g_unsynced; }

void setUnsyncedChanges(bool unsynced)
{
    g_unsynced = unsynced;
    if (listman::getMode() != 1 || !frmMain::exists())
        return;
    PictureBox* button = frmMain::get()->pbSubMenu[3];
    button->setPicture(frmImages::get()->imgButton[unsynced ? 1 : 0]);
    toolBox::printCentered(button, "Sync Changes");
}

bool scanTimerOn() { return g_scanTimer && g_scanTimer->isActive(); }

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
    d.typeName = typeName.isEmpty() ? QStringLiteral("Standard") : typeName;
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
    std::vector<songPtr> kept;
    for (int n = 1; n <= getSongCount(); ++n) {
        const songPtr s = getSongReference(n);
        if (!real || !s->folder().startsWith(prefix, Qt::CaseInsensitive))
            kept.push_back(s);
    }
    if (real)
        g_devices.erase(g_devices.begin() + deviceNum);
    resetDeviceSpace();
    clearSongs();
    for (const songPtr& s : kept) {
        g_songs.push_back(s);
        s->setNum(getSongCount(), false);
    }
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
    if (listman::getMode() == 1)
        refreshList();
    updateFillMeter();
    for (int i = 1; i <= getSongCount(); ++i)
        getSongReference(i)->guessOffline();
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
}

void showDeviceManager()
{
    frmManageMp3Devices* f = frmManageMp3Devices::get();
    fillDeviceGrid();
    f->show();
}

// ---- Device types

namespace {
std::vector<clsMP3DeviceType> g_types{clsMP3DeviceType{}}; // slot 0 unused
clsMP3DeviceType g_blankType;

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
    QByteArray bytes;
    if (!fs::readAll(typesFile(), bytes))
        return;
    textIn f(bytes);
    while (!f.atEnd()) {
        const QString line = f.readLine().trimmed();
        if (!line.startsWith('<'))
            continue;
        clsMP3DeviceType t;
        t.init(typeCount() + 1);
        const bool ok = t.loadSelf(f);
        g_types.push_back(t);
        if (!ok)
            return; // a size that does not fit: the types read so far stay
    }
    clearDeviceTypeSettings();
}

void saveDeviceTypes()
{
    textOut f;
    for (int n = 1; n <= typeCount(); ++n)
        g_types[static_cast<size_t>(n)].saveSelf(f);
    fs::writeAll(typesFile(), f.bytes());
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
    const QString name = f->txtDeviceStat[0]->text();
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
        if (t.name().compare(name, Qt::CaseInsensitive) == 0) {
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
        if (g_types[static_cast<size_t>(n)].name().compare(name, Qt::CaseInsensitive) == 0)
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
        if (r.free >= size) {
            chosen = d;
            break;
        }
        r.full = true;
    }
    if (chosen == 0)
        return;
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
            if (g_types[static_cast<size_t>(n)].name().compare(r.typeName, Qt::CaseInsensitive) == 0)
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
                path += clsMP3DeviceType::safePart(s.artist()) + "\\";
            if (t.createSubFolderForAlbum())
                path += clsMP3DeviceType::safePart(s.album()) + "\\";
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

void exploreFailed(const QString& letter, int number, const QString& text)
{
    dialogs::msgBox("Error while exploring MP3 device " + letter + "\r\n" + QString::number(number) + " " + text,
                    dialogs::vbOKOnly);
    mainModule::debugLog("Error while exploring MP3 device (" + letter + ") err#: " + QString::number(number) + " " +
                             text,
                         true);
}

void explore(int n, bool win9x)
{
    setDeviceStatus(1);
    const QString letter = device(n).driveLetter;
    const QString root = driveRoot(device(n));
    mainModule::debugLog("exploring device " + QString::number(n) + " " + letter, false);
    // The marker file lies in the player's root while the listing is made.
    if (!win9x)
        fs::writeAll(root + "~vlqn", QByteArray());
    const QString listing = App::Path() + "\\~dev" + QString::number(n) + ".lst";
    {
        clsThread thread;
        if (thread.launch(exploreCommand(letter, win9x, listing), 300)) {
            while (thread.isOpen()) {
                doEvents();
                QThread::msleep(5);
            }
        }
    }
    if (!win9x)
        fs::remove(root + "~vlqn");
    // Commands could run while the listing was made: a device removed meanwhile is left alone.
    if (n > deviceCount() || device(n).driveLetter != letter) {
        fs::remove(listing);
        exploreNextDevice(0);
        return;
    }

    toolBox::reloadFileTypes();
    const QStringList types = toolBox::fileTypes();
    QStringList lines;
    if (!textfile::readLines(listing, lines)) {
        exploreFailed(letter, 53, "File not found");
        return;
    }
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

    QSet<QString> known;
    for (int i = 1; i <= getSongCount(); ++i)
        known.insert(songKey(g_songs[static_cast<size_t>(i)]->longFilename(), g_songs[static_cast<size_t>(i)]->fileSize()));
    for (song& s : found.songs) {
        if (!known.contains(songKey(s.longFilename(), s.fileSize()))) {
            s.analyizeID3();
            if (s.artist().isEmpty() || s.artist() == "???")
                s.guessArtistName();
            if (s.album().isEmpty() || s.album() == "???")
                s.guessAlbumName();
            if (s.title().isEmpty() || s.title() == "???")
                s.guessSongTitle();
            QString id;
            if (!s.IDnum().isEmpty() && libraryMan::songIDExists(s.IDnum()))
                id = s.IDnum();
            else
                id = libraryMan::findSongIDBySizeAndName(s.fileSize(), s.longFilename(), 0);
            if (!id.isEmpty()) {
                const songPtr lib = libraryMan::getSongReference(id);
                if (lib && rt::val(lib->IDnum()) > 0)
                    s.cloneSelf(*lib, 2);
            }
            const int before = getSongCount();
            addSong(s, "false", !win9x);
            if (getSongCount() > before)
                known.insert(songKey(g_songs.back()->longFilename(), g_songs.back()->fileSize()));
        }
        if (!win9x)
            doEvents();
    }
    fs::remove(listing);
    if (n <= deviceCount() && device(n).driveLetter == letter) {
        const QString k = QString::number(n);
        bool ok = registry::saveSetting(kApp, kSection, "drive" + k, device(n).driveLetter);
        ok = registry::saveSetting(kApp, kSection, "label" + k, device(n).label) && ok;
        if (!win9x)
            ok = registry::saveSetting(kApp, kSection, "type" + k, device(n).typeName) && ok;
        if (!ok) {
            exploreFailed(letter, 75, "Path/File access error");
            return;
        }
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

namespace {
int viewCount() { return static_cast<int>(g_viewIndex.size()) - 1; }
void emptyView() { g_viewIndex.assign(1, 0); }

song& songAt(int n) { return *g_songs[static_cast<size_t>(n)]; }

int listedSong(int pos)
{
    const int count = getSongCount();
    if (viewCount() > 0) {
        if (pos < 1 || pos > viewCount())
            return 0;
        const int n = g_viewIndex[static_cast<size_t>(pos)];
        return n >= 1 && n <= count ? n : 0;
    }
    return pos >= 1 && pos <= count ? pos : 0;
}

int listedCount() { return viewCount() > 0 ? viewCount() : getSongCount(); }

QString sortKey(const QString& column, song& s)
{
    const QString c = column.toLower();
    if (c == "artist")
        return s.artist();
    if (c == "album")
        return s.album();
    if (c == "title")
        return s.title();
    if (c == "genre")
        return s.genre();
    if (c == "time")
        return s.duration();
    if (c == "online?")
        return s.offline() ? "True" : "False";
    if (c == "filename")
        return s.longFilename();
    if (c == "folder")
        return s.folder();
    return QString();
}

bool isSortColumn(const QString& column)
{
    static const QStringList columns{"artist", "album", "title", "genre", "time", "online?", "filename", "folder"};
    return columns.contains(column.toLower());
}

bool inRange(double n) { return n >= 1 && n <= getSongCount(); }
}

int getSongCount() { return static_cast<int>(g_songs.size()) - 1; }

void clearSongs()
{
    g_songs.assign(1, nullptr);
    emptyView();
}

void restoreSongObject(song& s)
{
    for (int n = 1; n <= getSongCount(); ++n) {
        if (songAt(n).IDnum() == s.IDnum()) {
            mainModule::logError("mp3man.restoreSongObject", "a song with this ID number already exists");
            return;
        }
    }
    auto copy = std::make_shared<song>();
    copy->cloneSelf(s, 0);
    g_songs.push_back(copy);
    copy->setChecked("false");
    mainModule::setStatus(copy->title() + " restored to mp3 player", false);
    const double own = copy->getNum();
    if (own != getSongCount())
        moveSongWithinList(getSongCount(), own, true);
    if (listman::getMode() == 1)
        refreshList();
}

void refreshList()
{
    listman::resetGrid(true);
    const int count = getSongCount();
    if (count < 1)
        return;
    frmMain* f = frmMain::get();
    const int rows = listman::getVisibleRowCount();
    {
        QSignalBlocker block(f->sldTopItem);
        f->sldTopItem->setMaximum(count + rows);
    }
    const int top = std::max(1, std::min(f->sldTopItem->value(), count));
    const int last = std::min(top + rows, listedCount());
    if (viewCount() > 0 && f->txtFilter->text().isEmpty())
        f->txtFilter->setText("(Sorted)");
    int row = 1;
    for (int pos = top; pos <= last && row <= rows; ++pos, ++row) {
        const int n = listedSong(pos);
        if (n == 0)
            break;
        songAt(n).addToGrid(row);
    }
    updateFillMeter();
}

void checkSong(double songNum, const QString& force)
{
    if (!inRange(songNum)) {
        mainModule::logError("mp3man.checkSong", "songNum (" + rt::str(songNum) + ") is out of range.");
        return;
    }
    songAt(static_cast<int>(songNum)).setChecked(force);
}

void checkAll(bool check)
{
    for (int pos = 1; pos <= listedCount(); ++pos) {
        const int n = listedSong(pos);
        if (n == 0)
            break;
        songAt(n).setChecked(check ? "true" : "false");
    }
}

void checkRange(double first, double second)
{
    auto position = [](double songNum) {
        if (viewCount() > 0)
            for (int pos = 1; pos <= viewCount(); ++pos)
                if (g_viewIndex[static_cast<size_t>(pos)] == songNum)
                    return static_cast<double>(pos);
        return songNum;
    };
    const double a = position(first);
    const double b = position(second);
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    for (int pos = static_cast<int>(std::floor(lo)) + 1; pos < hi; ++pos) {
        const int n = listedSong(pos);
        if (n == 0)
            break;
        songAt(n).setChecked(QString());
    }
}

void sortByColumn(const QString& column)
{
    SortedList& lst = frmMain::get()->lstSort;
    lst.clear();
    doEvents();
    if (!isSortColumn(column))
        return;
    for (int pos = 1; pos <= listedCount(); ++pos) {
        const int n = listedSong(pos);
        if (n == 0)
            break;
        lst.addItem(sortKey(column, songAt(n)) + QLatin1Char('|') + QString::number(n));
    }
    doEvents();
    emptyView();
    for (int i = 0; i < lst.listCount(); ++i) {
        // The number follows the last "|": a key may hold "|" itself.
        const QString& item = lst.list(i);
        g_viewIndex.push_back(QStringView(item).mid(item.lastIndexOf(QLatin1Char('|')) + 1).toInt());
    }
}

void showSongDetails(double songNum)
{
    if (!inRange(songNum)) {
        mainModule::logError("mp3man.showSongDetails", "songNum (" + rt::str(songNum) + ") is out of range)");
        return;
    }
    songAt(static_cast<int>(songNum)).showDetails();
}

void updateSongDetails()
{
    const double n = frmSongDetails::get()->songNum();
    if (!inRange(n)) {
        mainModule::logError("mp3man.updateSongDetails",
                             "supplied song number (" + rt::str(n) +
                                 ") which, i got from the frmSongDetails.lblSongNumber.caption, is invalid.");
        return;
    }
    if (songAt(static_cast<int>(n)).updateDetails()) {
        mainModule::setStatus("Updated song details.", false);
        setUnsyncedChanges(true);
    }
    listman::refreshList();
}

double getSongNumByID(const QString& id)
{
    for (int n = 1; n <= getSongCount(); ++n)
        if (songAt(n).IDnum().compare(id, Qt::CaseInsensitive) == 0)
            return n;
    return 0;
}

QString getSongID(double songNum)
{
    if (!inRange(songNum)) {
        mainModule::logError("mp3man.getSongID", "songNum is out of range.");
        return QString();
    }
    return songAt(static_cast<int>(songNum)).IDnum();
}

songPtr getSongReference(double songNum)
{
    if (!inRange(songNum)) {
        mainModule::logError("mp3man.getSongReference", "supplied songNum is invalid.");
        return nullptr;
    }
    return g_songs[static_cast<size_t>(songNum)];
}

bool viewInUse() { return viewCount() > 0; }

std::vector<int> viewOrder() { return std::vector<int>(g_viewIndex.begin() + 1, g_viewIndex.end()); }

void reallocateSongs()
{
    resetDeviceSpace();
    for (int n = 1; n <= getSongCount(); ++n)
        songAt(n).setNum(n, false);
}

// ---- Moving songs within the list

void moveSong(double songNum, double newNum)
{
    if (!inRange(songNum)) {
        mainModule::logError("mp3Man.moveSong", "supplied song number (" + rt::str(songNum) + ") is out of range");
        return;
    }
    if (songAt(static_cast<int>(songNum)).checked())
        moveSongGroup(songNum, newNum);
    else
        moveSongWithinList(songNum, newNum, false);
}

void moveSongWithinList(double songNum, double newNumIn, bool noConfirm)
{
    if (!inRange(songNum)) {
        mainModule::logError("mp3man.moveSongWithinList", "songNum (" + rt::str(songNum) + ") is invalid");
        return;
    }
    const int count = getSongCount();
    const int n = static_cast<int>(songNum);
    int newNum = newNumIn < 1 || newNumIn > count + 1 ? count + 1 : static_cast<int>(newNumIn);
    if (!noConfirm && frmSettings::get()->chkConfirmMove->isChecked()) {
        const QString question =
            "Are you sure you want to move [" + songAt(n).title() + "] to # " + QString::number(newNum);
        if (dialogs::msgBox(question, dialogs::vbOKCancel | dialogs::vbQuestion) == dialogs::vbCancel)
            return;
    }
    resetDeviceSpace();
    setUnsyncedChanges(true);
    g_songs[0] = g_songs[static_cast<size_t>(n)];
    if (n > newNum) {
        for (int i = n; i >= newNum + 1; --i) {
            g_songs[static_cast<size_t>(i)] = g_songs[static_cast<size_t>(i - 1)];
            songAt(i).setNum(i, false);
        }
    } else if (n < newNum) {
        newNum -= 1;
        for (int i = n; i <= newNum - 1; ++i) {
            g_songs[static_cast<size_t>(i)] = g_songs[static_cast<size_t>(i + 1)];
            songAt(i).setNum(i, false);
        }
    }
    g_songs[static_cast<size_t>(newNum)] = g_songs[0];
    g_songs[0] = nullptr;
    songAt(newNum).setNum(newNum, false);
    reallocateSongs();
    mainModule::setStatus(songAt(newNum).title() + " moved to number " + QString::number(newNum), false);
    if (listman::getMode() == 1)
        refreshList();
}

void moveSongGroup(double songNum, double newNum)
{
    const int s = static_cast<int>(songNum);
    int first = s;
    while (first > 1 && songAt(first - 1).checked())
        --first;
    int last = s;
    while (last < getSongCount() && songAt(last + 1).checked())
        ++last;
    QStringList ids;
    for (int n = first; n <= last; ++n)
        ids << songAt(n).IDnum();
    if (frmSettings::get()->chkConfirmMove->isChecked()) {
        const QString question =
            "Are you sure you wish to move this group of " + QString::number(last - first + 1) + " songs?";
        if (dialogs::msgBox(question, dialogs::vbYesNo | dialogs::vbQuestion) == dialogs::vbNo)
            return;
    }
    double target = newNum - 1;
    for (const QString& id : ids) {
        if (newNum < s)
            target += 1;
        if (newNum <= 0)
            target = 0;
        moveSongWithinList(getSongNumByID(id), target, true);
        doEvents();
    }
    setUnsyncedChanges(true);
}

// ---- Adding, trashing and filtering

void playCheckedSongs()
{
    textOut f;
    int checked = 0;
    for (int n = 1; n <= getSongCount(); ++n) {
        if (songAt(n).checked()) {
            songAt(n).addToWMPPlaylist(f);
            ++checked;
        }
    }
    const QString playlist = App::Path() + "\\~tmpPlaylist.m3u";
    if (checked == 0) {
        fs::remove(playlist);
        if (g_continuous)
            stopPlayback();
        else
            startContinuousPlay();
        return;
    }
    fs::writeAll(playlist, f.bytes());
    // The player window comes with the main window's player; until then the play is recorded.
    mainModule::debugLog("mp3man.playCheckedSongs() : " + playlist, false);
    if (!frmSettings::get()->opnSongPlayer[1]->isChecked())
        mainModule::setStatus("Playing " + QString::number(checked) + " songs.", true);
}

void playSong(double songNum)
{
    if (!inRange(songNum)) {
        mainModule::logError("mp3Man.playSong", "supplied song number (" + rt::str(songNum) + ") is invalid.");
        return;
    }
    songAt(static_cast<int>(songNum)).play(false);
}

void addSong(song& s, const QString& offline, bool quiet)
{
    for (int n = 1; n <= getSongCount(); ++n) {
        song& listed = songAt(n);
        if (listed.IDnum() == s.IDnum()) {
            mainModule::setStatus("The song [" + s.title() + "] is already on this list", false);
            return;
        }
        if (listed.longFilename() == s.longFilename() && listed.fileSize() == s.fileSize() &&
            listed.getFileType().toLower() != "cda")
            mainModule::setStatus("The song [" + s.title() + "] appears to be a duplicate", false);
    }
    auto copy = std::make_shared<song>();
    copy->cloneSelf(s, 0);
    copy->setList(1);
    const bool cdTrack = copy->getFileType().toLower() == "cda";
    if (cdTrack)
        copy->copyFilename(copy->generateTrackName("mp3"));
    g_songs.push_back(copy);
    copy->setNum(getSongCount(), false);
    copy->setChecked("false");
    if (cdTrack)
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
    const qint64 size = fs::length(path);
    const int slash = path.lastIndexOf('\\');
    if (size < 0 || slash < 0) {
        mainModule::logError("mp3man.addDroppedFile", "cannot add [" + path + "]: no such file");
        return;
    }
    const QString name = path.mid(slash + 1);
    song s;
    s.init(0, double(size), name, name, path.left(slash), true, "(Unknown)", QString());
    s.setList(listman::getMode());
    const QString id = libraryMan::findSongIDBySizeAndName(s.fileSize(), s.longFilename(), 0);
    if (rt::val(id) > 0 && libraryMan::songIDExists(id))
        s.cloneSelf(*libraryMan::getSongReference(id), 2);
    for (int n = 1; n <= getSongCount(); ++n) {
        song& listed = songAt(n);
        if (listed.fileSize() == s.fileSize() &&
            (listed.longFilename().compare(s.longFilename(), Qt::CaseInsensitive) == 0 || listed.IDnum() == s.IDnum()))
            return;
    }
    if (deviceCount() > 0 && device(deviceCount()).full) {
        mainModule::logError("mp3man.addDroppedFile",
                             "Failed to add new song to mp3 player, there wasn't enough free space");
        return;
    }
    s.analyizeID3();
    addSong(s, QString(), false);
}

void trashSong(double songNum, bool single)
{
    if (!inRange(songNum)) {
        mainModule::logError("mp3man.trashSong", "supplied song number (" + rt::str(songNum) + ") is invalid.");
        return;
    }
    setUnsyncedChanges(true);
    const songPtr s = g_songs[static_cast<size_t>(songNum)];
    if (s->checked() && !single) {
        trashCheckedSongs();
        return;
    }
    bool onPlayer = false;
    const QString first = s->folder().left(1).toLower();
    for (int d = 1; d <= deviceCount() && !first.isEmpty(); ++d)
        if (device(d).driveLetter.left(1).toLower() == first)
            onPlayer = true;
    s->deleteFile(onPlayer && s->doesMyFileExist());
    trashMan::addSong(s);
    removeSongFromList(songNum);
    if (frmSongDetails::visibleNow())
        frmSongDetails::unload();
    mainModule::setStatus(s->title() + " Trashed", false);
    refreshList();
}

void trashCheckedSongs()
{
    setUnsyncedChanges(true);
    int trashed = 0;
    for (int n = 1; n <= getSongCount(); ++n) {
        const songPtr& s = g_songs[static_cast<size_t>(n)];
        if (!s->checked())
            continue;
        s->deleteFile(!s->offline());
        trashMan::addSong(s);
        ++trashed;
    }
    for (int n = getSongCount(); n >= 1; --n)
        if (songAt(n).checked())
            removeSongFromList(n);
    mainModule::setStatus("Entries deleted: " + QString::number(trashed), false);
    refreshList();
}

void emptyPlayer()
{
    while (getSongCount() > 0) {
        trashSong(getSongCount(), true);
        doEvents();
    }
}

void removeSongFromList(double songNum)
{
    resetDeviceSpace();
    const int removed = inRange(songNum) ? static_cast<int>(songNum) : 0;
    std::vector<songPtr> kept;
    for (int n = 1; n <= getSongCount(); ++n)
        if (n != removed)
            kept.push_back(g_songs[static_cast<size_t>(n)]);
    g_songs.assign(1, nullptr);
    for (const songPtr& s : kept) {
        g_songs.push_back(s);
        s->setNum(getSongCount(), false);
    }
    // The view keeps naming the same songs: the removed one leaves it, the later ones move up.
    if (removed > 0 && viewCount() > 0) {
        std::vector<int> view{0};
        for (int pos = 1; pos <= viewCount(); ++pos) {
            const int v = g_viewIndex[static_cast<size_t>(pos)];
            if (v != removed)
                view.push_back(v > removed ? v - 1 : v);
        }
        g_viewIndex = view;
    }
}

void applyFilter(const QString& filterType, const QString& filterText)
{
    emptyView();
    QList<QPair<QString, QString>> terms;
    for (const QString& term : filterText.split(';')) {
        if (term.isEmpty())
            continue; // two ";" in a row, or one at either end
        const QStringList parts = term.split(':');
        if (parts.size() > 1)
            terms.append({parts[0], parts[1]});
        else
            terms.append({filterType, term});
    }
    for (int n = 1; n <= getSongCount(); ++n) {
        song& s = songAt(n);
        bool match = true;
        for (const auto& t : terms) {
            if (!s.filterMatch(t.first, t.second)) {
                match = false;
                break;
            }
        }
        if (match)
            g_viewIndex.push_back(n);
    }
    if (viewCount() > 0)
        mainModule::setStatus("Search complete, found " + QString::number(viewCount()) + " results.", false);
    else
        dialogs::msgBox("No results found", dialogs::vbOKOnly);
}

void clearFilter(bool quiet)
{
    emptyView();
    if (!quiet)
        mainModule::setStatus(
            "Search filter cleared, showing all " + rt::format(getSongCount(), "###,###,###") + " songs.", true);
}

// ---- Continuous playback, random fill and sync

void startContinuousPlay()
{
    mainModule::debugLog("mp3man.startContinuousPlay() : continuous playback of the MP3 Player list is not available yet");
}

void stopPlayback()
{
    g_continuous = false;
}

bool continuousPlay() { return g_continuous; }

QString getPlayingSongID() { return "0"; }

void pickRandomSongs(bool useMoodRing)
{
    mainModule::debugLog(QString("mp3man.pickRandomSongs [") + (useMoodRing ? "True" : "False") +
                         "]: the MP3 player list's random fill is not available yet");
}



// ---- Stand-ins for the main window's commands until the list has them: each only logs

namespace {
void notYetForMainWindow(const char* name, const QString& args = QString())
{
    mainModule::debugLog(QString("mp3man.") + name + " [" + args + "]: the MP3 player's command is not available yet");
}
}

void checkPlayedSongs()
{
    notYetForMainWindow("checkPlayedSongs");
}

void exportHTML(const QString& path, const QStringList& fields)
{
    notYetForMainWindow("exportHTML", path + ", " + fields.join(','));
}

void fillRandom()
{
    notYetForMainWindow("fillRandom");
}

void forceOffline()
{
    notYetForMainWindow("forceOffline");
}

QString getCheckedFileList()
{
    return QString();
}

void groupSongs(const QString& field)
{
    notYetForMainWindow("groupSongs", field);
}

void identifySongs()
{
    notYetForMainWindow("identifySongs");
}

void playNext()
{
    notYetForMainWindow("playNext");
}

void refreshPlayer()
{
    notYetForMainWindow("refreshPlayer");
}

void sendSongsToAnotherMode(int targetMode, double songNum)
{
    notYetForMainWindow("sendSongsToAnotherMode", rt::str(targetMode) + ", " + rt::str(songNum));
}

void setSongRating(double songNum, int rating)
{
    notYetForMainWindow("setSongRating", rt::str(songNum) + ", " + rt::str(rating));
}

void shuffleSongs()
{
    notYetForMainWindow("shuffleSongs");
}

void syncMP3()
{
    notYetForMainWindow("syncMP3");
}

}
