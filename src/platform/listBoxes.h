#pragma once
#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <functional>

// The drive, folder and file list boxes of the old windows, over the drive map (see drives.h).
// Paths are Windows paths. Setting a drive or folder that cannot be shown returns the old
// error number (68 "Device unavailable", 76 "Path not found") and changes nothing.
namespace ui {

// The description of an error number the list boxes return.
QString listBoxErrorText(int number);

// The mapped drives, one item each: "c:" or "e: [LABEL]".
class DriveListBox : public QComboBox {
public:
    explicit DriveListBox(QWidget* parent = nullptr);
    // The item shown ("e: [PLAYER1]").
    QString drive() const;
    // Selects the drive named by the text's first character; 0 or 68 when no such drive is mapped.
    // onChange runs when the selection moves to another drive.
    int setDrive(const QString& text);
    // Reads the drive map again, keeping the selection when its drive is still there.
    void refresh();
    std::function<void()> onChange;

private:
    int m_shown = -1;
};

// A folder and its place in the tree: the folders above it, itself, then its subfolders.
// A double-click opens a folder.
class DirListBox : public QListWidget {
public:
    explicit DirListBox(QWidget* parent = nullptr);
    // The folder shown: "E:\" for a drive's root, else without a trailing backslash.
    QString path() const { return m_path; }
    // Shows a folder (a path without a drive is taken below the folder shown); 0, 68 when its
    // drive is not mapped or not ready, 76 when it does not exist. onChange runs when the
    // folder shown changes.
    int setPath(const QString& folder);
    // Shows a folder given with its drive, or where it does not exist the nearest folder above it
    // that does, up to the drive's root: a folder not made yet shows where it will be made. 0 when
    // one of them is shown; otherwise the folder's own error, and the list stays as it was.
    int showNearest(const QString& folder);
    std::function<void()> onChange;

private:
    void fill();
    QString m_path;
};

// The files of one folder, sorted by name (display only).
class FileListBox : public QListWidget {
public:
    explicit FileListBox(QWidget* parent = nullptr);
    QString path() const { return m_path; }
    void setPath(const QString& folder);

private:
    QString m_path;
};

}
