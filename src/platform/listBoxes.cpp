/*
 * Fills three list boxes from the drive and file-system helpers: DriveListBox lists the drives,
 * DirListBox shows one folder as a chain from its root followed by its subfolders, and FileListBox
 * lists a folder's files. Failing calls return 68 or 76, which listBoxErrorText turns into text.
 * Folder items keep their full path in Qt::UserRole, and file items keep their name, while the
 * item text is the name as shown. onChange is called only when the shown drive or folder really
 * changes.
 */
#include "platform/listBoxes.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include <QCollator>
#include <algorithm>

namespace ui {

namespace {
// "E:\Music\" -> "E:\Music"; "E:" and "E:\" -> "E:\".
QString normalFolder(QString p)
{
    while (p.size() > 3 && p.endsWith('\\'))
        p.chop(1);
    if (p.size() == 2 && p.at(1) == ':')
        p += '\\';
    if (p.size() >= 2 && p.at(1) == ':')
        p[0] = p.at(0).toUpper();
    return p;
}

bool driveReady(QChar letter)
{
    return drives::find(letter) && drives::driveType(letter) != 1;
}

void sortNames(QStringList& names)
{
    QCollator c;
    c.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&c](const QString& a, const QString& b) { return c.compare(a, b) < 0; });
}
}

QString listBoxErrorText(int number)
{
    switch (number) {
    case 68: return "Device unavailable";
    case 76: return "Path not found";
    default: return "Application-defined or object-defined error";
    }
}

// ---- Drives

DriveListBox::DriveListBox(QWidget* parent)
    : QComboBox(parent)
{
    refresh();
    // m_shown holds the last index reported, so a change back to that index, or to -1 when the box
    // is cleared, does not call onChange.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index == m_shown || index < 0)
            return;
        m_shown = index;
        if (onChange)
            onChange();
    });
}

void DriveListBox::refresh()
{
    // The current text looks like "c: [label]". Its first character is the letter kept across the
    // refill, and it is matched in upper case against the drive map.
    const QChar keep = drive().isEmpty() ? QChar() : drive().at(0);
    // Blocking signals keeps the clear and refill from reaching onChange, so m_shown is set by
    // hand below.
    QSignalBlocker block(this);
    clear();
    int select = -1;
    for (const drives::Drive& d : drives::map()) {
        QString text = QString(d.letter.toLower()) + ":";
        if (!d.label.isEmpty())
            text += " [" + d.label + "]";
        if (!keep.isNull() && d.letter == keep.toUpper())
            select = count();
        addItem(text);
    }
    if (select < 0 && count() > 0)
        select = 0;
    setCurrentIndex(select);
    m_shown = select;
}

QString DriveListBox::drive() const
{
    return currentText();
}

int DriveListBox::setDrive(const QString& text)
{
    if (text.isEmpty())
        return 68;
    const QChar letter = text.at(0).toLower();
    for (int i = 0; i < count(); ++i) {
        // Item texts start with the lowercase letter, so both "E:\Music" and "e" select drive e:.
        // This setCurrentIndex is not blocked, so choosing a different drive calls onChange.
        if (itemText(i).at(0) == letter) {
            setCurrentIndex(i);
            return 0;
        }
    }
    return 68;
}

// ---- Folders

DirListBox::DirListBox(QWidget* parent)
    : QListWidget(parent)
{
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        setPath(item->data(Qt::UserRole).toString());
    });
}

int DirListBox::setPath(const QString& folderIn)
{
    QString folder = folderIn.trimmed();
    if (folder.isEmpty())
        return 76;
    // A path without "X:" is taken relative to the shown folder: with "E:\Music" shown, "Rock"
    // becomes "E:\Music\Rock".
    if (!(folder.size() >= 2 && folder.at(1) == ':')) {
        if (m_path.isEmpty())
            return 76;
        folder = (m_path.endsWith('\\') ? m_path : m_path + "\\") + folder;
    }
    if (!driveReady(folder.at(0)))
        return 68;
    if (!fs::dirExists(folder))
        return 76;
    // The folder as the file system spells it.
    QString shown = drives::toWindows(fs::host(folder));
    // Falls back to the typed spelling when the lookup gives nothing or names another drive.
    if (shown.isEmpty() || shown.at(0).toUpper() != folder.at(0).toUpper())
        shown = folder;
    shown = normalFolder(shown);
    if (shown == m_path)
        return 0;
    m_path = shown;
    fill();
    if (onChange)
        onChange();
    return 0;
}

int DirListBox::showNearest(const QString& folderIn)
{
    const int error = setPath(folderIn);
    // A parent on a drive that is not ready cannot succeed either, so only a missing path goes on
    // to the parents.
    if (error == 0 || error == 68)
        return error;
    QString folder = folderIn.trimmed();
    if (!(folder.size() >= 2 && folder.at(1) == ':'))
        return error;
    folder = normalFolder(folder);
    while (folder.size() > 3) {
        const qsizetype cut = folder.lastIndexOf('\\');
        // Walks up one level per pass: "E:\Music\Rock" tries "E:\Music", then the cut at index 2
        // gives "E:", which becomes "E:\", and the loop stops at the root.
        folder = normalFolder(folder.left(std::max<qsizetype>(cut, 2)));
        if (setPath(folder) == 0)
            return 0;
    }
    return error;
}

void DirListBox::fill()
{
    clear();
    // The folders from the root down to the one shown, then its subfolders.
    const QStringList parts = m_path.mid(3).split('\\', Qt::SkipEmptyParts);
    QString cur = m_path.left(3);
    int depth = 0;
    auto add = [this](const QString& text, const QString& path, int indent) {
        auto* item = new QListWidgetItem(QString(indent * 2, ' ') + drives::toShown(text), this);
        item->setData(Qt::UserRole, path);
        return item;
    };
    add(cur.toLower(), cur, depth++);
    for (const QString& p : parts) {
        cur = cur.endsWith('\\') ? cur + p : cur + "\\" + p;
        add(p, cur, depth++);
    }
    setCurrentRow(count() - 1);
    QStringList subs = fs::listDirs(m_path);
    sortNames(subs);
    // Subfolders sit one indent deeper than the shown folder: for "E:\Music", "e:\" has no indent,
    // "Music" has two spaces and its subfolders have four.
    for (const QString& s : subs)
        add(s, (m_path.endsWith('\\') ? m_path : m_path + "\\") + s, depth);
}

// ---- Files

FileListBox::FileListBox(QWidget* parent)
    : QListWidget(parent)
{
}

void FileListBox::setPath(const QString& folder)
{
    m_path = folder;
    clear();
    QStringList names = fs::listFiles(folder);
    sortNames(names);
    // Each name shows its own characters; the item keeps the name the program opens it by.
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(drives::toShown(name), this);
        item->setData(Qt::UserRole, name);
    }
}

}
