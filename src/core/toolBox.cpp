#include "core/toolBox.h"
#include "core/mainModule.h"
#include "mainwindow/frmMain.h"
#include "platform/PictureBox.h"
#include "platform/ui.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include "core/frmConfirm.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include <QSet>

namespace toolBox {

// ---- Known file types

namespace {
constexpr int kMaxFileTypes = 500;
const QString kNoType = QStringLiteral("notype");

struct KnownTypes {
    bool read = false;
    QString storeFile; // the store the list was read from
    QStringList types;
    QSet<QString> lower;
};
KnownTypes g_types;

KnownTypes& knownTypes()
{
    if (!g_types.read || g_types.storeFile != registry::filePath())
        reloadFileTypes();
    return g_types;
}
}

void reloadFileTypes()
{
    g_types = KnownTypes();
    g_types.read = true;
    g_types.storeFile = registry::filePath();
    for (int n = 1; n <= kMaxFileTypes; ++n) {
        const QString v = registry::getSetting("velloquin", "fileTypes", "type" + QString::number(n), kNoType);
        if (v.toLower() == kNoType)
            break;
        g_types.types << v;
        g_types.lower.insert(v.toLower());
    }
}

QStringList fileTypes()
{
    return knownTypes().types;
}

bool isMusicFileType(const QString& extension)
{
    const QString ext = extension.toLower();
    if (ext == kNoType)
        return false;
    return knownTypes().lower.contains(ext);
}

bool saveFileType(int n, const QString& type)
{
    const bool ok = registry::saveSetting("velloquin", "fileTypes", "type" + QString::number(n), type);
    g_types.read = false; // read again at the next question
    return ok;
}

void clearFileTypes()
{
    registry::deleteSection("velloquin", "fileTypes");
    g_types = KnownTypes();
    g_types.read = true;
    g_types.storeFile = registry::filePath();
}

bool isValidFileType(const QString& type)
{
    if (type.isEmpty() || type.size() > 32)
        return false;
    for (QChar c : type)
        if (!c.isLetterOrNumber())
            return false;
    return true;
}

// ---- Text tools and path guessers

// ---- File tools

void printCentered(PictureBox* box, const QString& caption)
{
    if (!box)
        return;
    int x = ui::width(box) / 2;
    QLabel* sizer = frmMain::get()->lblSizer;
    sizer->setText(caption);
    sizer->adjustSize();
    x = x - ui::width(sizer) / 2 + 30;
    if (x < 20)
        x = 20;
    box->printText(x, 0, caption);
}

namespace {
QString g_lastFoundDrive;

struct fileError {
    int number = 0; // 0: none
    QString text;
};

// Why a file cannot be opened for reading, as the old file errors name it.
fileError openError(const QString& path)
{
    const QString h = fs::host(path);
    if (path.isEmpty() || h.isEmpty()) {
        if (path.size() >= 2 && path[1] == ':')
            return {68, "Device unavailable"};
        return {52, "Bad file name or number"};
    }
    const QFileInfo fi(h);
    if (fi.isDir())
        return {75, "Path/File access error"};
    if (!fi.exists())
        return fi.dir().exists() ? fileError{53, "File not found"} : fileError{76, "Path not found"};
    QFile f(h);
    if (!f.open(QIODevice::ReadOnly))
        return {70, "Permission denied"};
    return {};
}
}

bool fileExists(const QString& path)
{
    const fileError e = openError(path);
    if (e.number == 0) {
        if (path.size() >= 2 && path[1] == ':')
            g_lastFoundDrive = path.left(1);
        return true;
    }
    if (e.number != 53)
        mainModule::debugLog("Error accessing file [" + path + "].  " + QString::number(e.number) + " : " + e.text, true);
    return false;
}

QString lastFoundDrive()
{
    return g_lastFoundDrive;
}

bool killAndConfirm(const QString& path)
{
    fs::remove(path);
    doEvents();
    const fileError e = openError(path);
    if (e.number == 0)
        return false;
    if (e.number == 53)
        return true;
    mainModule::logError("toolBox.killAndConfirm", QString::number(e.number) + " " + e.text);
    return false;
}

void removeEmptyFolders(const QString& folder)
{
    // C:\a\b\c removes C:\a\b\c, then C:\a\b\, then C:\a\; a folder that stays keeps its parents.
    QString path = folder;
    for (int i = path.size() - 1; i >= 0; --i) {
        if (path[i] != '\\')
            continue;
        fs::removeDir(path);
        path = path.left(i + 1);
    }
}

QString getFileExtension(const QString& name)
{
    const int p = name.lastIndexOf('.');
    return p < 0 ? name : name.mid(p + 1);
}

bool verifyFileSize(const QString& path, double size)
{
    const fileError e = openError(path);
    if (e.number != 0) {
        mainModule::logError("toolBox.verifyFileSize", QString::number(e.number) + " " + e.text);
        return false;
    }
    return static_cast<double>(fs::length(path)) == size;
}

QString compareVersion(const QString& line)
{
    return compareVersion(line, mainModule::progVer());
}

QString compareVersion(const QString& line, const QString& programVersion)
{
    QString v = line.toLower();
    if (v.startsWith("<ver>"))
        v = v.mid(5);
    if (v.endsWith("</ver>"))
        v.chop(6);
    const QStringList theirs = v.split('.');
    const QStringList ours = programVersion.toLower().split('.');
    for (int i = 0; i < std::max(theirs.size(), ours.size()); ++i) {
        const QString a = i < theirs.size() ? theirs[i] : QString("0");
        const QString b = i < ours.size() ? ours[i] : QString("0");
        bool okA = false, okB = false;
        const qlonglong na = a.toLongLong(&okA);
        const qlonglong nb = b.toLongLong(&okB);
        int c = 0;
        if (okA && okB)
            c = na < nb ? -1 : (na > nb ? 1 : 0);
        else
            c = a.compare(b);
        if (c != 0)
            return c > 0 ? ">" : "<";
    }
    return "=";
}

QString readDeviceTag(const QString& driveLetter)
{
    mainModule::debugLog("Looking for device type tag on " + driveLetter, false);
    QByteArray bytes;
    if (!fs::readAll(driveLetter + ":\\vlqn.nfo", bytes) || bytes.isEmpty())
        return QString();
    const QStringList lines = textfile::splitLines(textfile::decode(bytes));
    return lines.isEmpty() ? QString() : lines.first();
}

QString getHostFromURL(const QString& address)
{
    const int a = address.indexOf("//");
    if (a < 0)
        return QString();
    const int b = address.indexOf('/', a + 2);
    if (b < 0)
        return QString();
    return address.mid(a + 2, b - a - 2);
}

QString makeRandomID()
{
    int n = 0;
    do {
        n = static_cast<int>(rt::intPart(rt::rnd() * 99999 + 10000));
    } while (n > 99999);
    return rt::str(rt::intPart(rt::timer())) + QString::number(n);
}

// ---- Durations and CD track files

// ---- Plugin scripts

// ---- Confirm dialog

namespace {
ConfirmResult g_confirmResult;
}

const ConfirmResult& confirmResult()
{
    return g_confirmResult;
}

void askConfirm(const QString& message, const QString& caption1, const QString& caption2,
                const QString& caption3, const QString& caption4, const QString& checkboxCaption)
{
    g_confirmResult = ConfirmResult();
    frmConfirm::unload(); // every question starts from the design state
    frmConfirm* f = frmConfirm::get();
    const QString captions[4] = {caption1, caption2, caption3, caption4};
    for (int n = 1; n <= 4; ++n) {
        f->cmd[n]->setVisible(!captions[n - 1].isEmpty());
        f->cmd[n]->setText(captions[n - 1]);
    }
    if (!checkboxCaption.isEmpty()) {
        f->chk->setText(checkboxCaption);
        f->chk->setChecked(true);
        f->chk->show();
    } else {
        f->chk->hide();
    }
    f->lblMsg->setText(message);
    dialogs::showModal(f);
    if (frmConfirm::exists()) {
        g_confirmResult.button = f->button;
        g_confirmResult.checked = f->checked;
    }
    frmConfirm::unload();
}

}
