/*
 * Asks the user where a song file is when it cannot be found. askForSongFolder fills the window
 * through init, shows it and waits until it is hidden. It then accepts the chosen folder only if
 * the short filename is readable there. While the window shows, a one-second timer probes two
 * places: the start folder moved onto the drive of the last found file, and the folder being
 * browsed. A hit calls found, which stops the timer and hides the window. The three buttons or
 * closing the window set m_userOp and hide the window instead. In tests, scriptAnswer makes every
 * showing answer itself once the show event has been handled.
 */
#include "players/frmFindFile.h"
#include "platform/typedPath.h"
#include "platform/Application.h"
#include "platform/faces.h"
#include "core/toolBox.h"
#include "song/song.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/ui.h"
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>

namespace {
// The single window, built by the first get and cleared by unload.
frmFindFile* g_instance = nullptr;

// A scripted answer for tests: applied whenever the window is shown.
bool g_scripted = false;
// 0 means the file was found (g_scriptLocation, or the start folder when that is empty). Any other
// value is the button number taken as the answer.
int g_scriptOp = 0;
QString g_scriptLocation;

const QRgb kGreen = 0xCBD6BA;   // &H00BAD6CB
const QRgb kGrey = 0xC0C0C0;
const QRgb kPink = 0xC0C0FF;    // &H00FFC0C0
const QRgb kSalmon = 0xFF8080;  // &H008080FF
const QRgb kMint = 0xC0FFC0;    // &H00C0FFC0

// Sets the window, base and background-role colours to back, and both text colours to text, which
// defaults to 0.
void backColour(QWidget* w, QRgb back, QRgb text = 0)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(back));
    // The role the control fills its background with (the button role for check boxes and
    // option buttons).
    p.setColor(w->backgroundRole(), QColor(back));
    p.setColor(QPalette::Base, QColor(back));
    p.setColor(QPalette::WindowText, QColor(text));
    p.setColor(QPalette::Text, QColor(text));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// A boxed, right-aligned caption in the left column, 1335 twips wide.
QLabel* rowLabel(QWidget* parent, const QString& text, int top, int height = 285)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setFrameStyle(QFrame::Box | QFrame::Plain);
    ui::place(l, 120, top, 1335, height);
    return l;
}

// A read-only value box, grey unless another colour is given.
QLineEdit* rowBox(QWidget* parent, int left, int top, int width, int height = 285, QRgb back = kGrey)
{
    auto* t = new QLineEdit(parent);
    t->setReadOnly(true);
    backColour(t, back);
    ui::place(t, left, top, width, height);
    return t;
}

// "D:\Music" becomes "D:\Music\", while "D:\" stays as it is.
QString withBackslash(const QString& folder)
{
    return folder.endsWith('\\') ? folder : folder + '\\';
}
}

frmFindFile* frmFindFile::get()
{
    if (!g_instance)
        g_instance = new frmFindFile();
    return g_instance;
}

bool frmFindFile::exists() { return g_instance != nullptr; }

void frmFindFile::unload()
{
    Application::deleteWindow(std::exchange(g_instance, nullptr));
}

frmFindFile::frmFindFile(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName("frmFindFile");
    setWindowTitle("Locate File");
    backColour(this, kGreen);
    QFont f = faces::font("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);
    setFixedSize(ui::px(6465), ui::px(3735));

    frameGreen = new QWidget(this);
    backColour(frameGreen, kGreen);
    ui::place(frameGreen, 120, 120, 6195, 2475);
    Label1 = new QLabel("I was unable to locate this file, please find it for me", frameGreen);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFrameStyle(QFrame::Box | QFrame::Plain);
    ui::place(Label1, 120, 60, 5955, 315);
    rowLabel(frameGreen, "Original Path:", 480);
    txtOriginalPath = rowBox(frameGreen, 1500, 480, 4575);
    rowLabel(frameGreen, "Filename:", 780);
    txtFilename = rowBox(frameGreen, 1500, 780, 4575);
    rowLabel(frameGreen, "Artist:", 1080);
    txtArtist = rowBox(frameGreen, 1500, 1080, 4575);
    rowLabel(frameGreen, "Album:", 1380);
    txtAlbum = rowBox(frameGreen, 1500, 1380, 4575);
    rowLabel(frameGreen, "Title:", 1680);
    txtTitle = rowBox(frameGreen, 1500, 1680, 4575);
    backColour(rowLabel(frameGreen, "Volume Label:", 2040, 345), kSalmon);
    txtVolumeLabel = rowBox(frameGreen, 1500, 2040, 4275, 345, kSalmon);
    lbcExpand = new LabelButton(">", frameGreen, kMint);
    lbcExpand->setToolTip("Click to expand window and browse for file location.");
    ui::place(lbcExpand, 5820, 2040, 255, 345);
    lbcExpand->onClick = [this] { lbcExpand_Click(); };

    txtPath = new QLineEdit(frameGreen);
    backColour(txtPath, kPink);
    ui::place(txtPath, 120, 2580, 5955, 285);
    // Enter in the path box is handled as key code 13.
    connect(txtPath, &QLineEdit::returnPressed, this, [this] { txtPath_KeyPress(13); });
    Drive1 = new ui::DriveListBox(frameGreen);
    backColour(Drive1, kPink);
    ui::place(Drive1, 120, 2880, 2715, 360);
    Label3 = new QLabel("Preview contents of selected folder:", frameGreen);
    Label3->setAlignment(Qt::AlignCenter);
    QFont small = font();
    small.setPointSizeF(8.25);
    Label3->setFont(small);
    ui::place(Label3, 2880, 3000, 3195, 255);
    Dir1 = new ui::DirListBox(frameGreen);
    backColour(Dir1, kPink);
    ui::place(Dir1, 120, 3300, 2715, 3060);
    File1 = new ui::FileListBox(frameGreen);
    backColour(File1, kGrey);
    ui::place(File1, 2880, 3300, 3255, 3150);

    lblSearching = new QLabel("Searching:", this);
    lblSearching->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblSearching->setFrameStyle(QFrame::Box | QFrame::Plain);
    ui::place(lblSearching, 120, 2640, 1335, 285);
    txtSearching = rowBox(this, 1500, 2640, 4815);
    const char* captions[3] = {"Skip this song", "Skip all songs on this volume", "Cancel sync"};
    const int lefts[3] = {120, 1620, 4860};
    const int widths[3] = {1425, 2745, 1425};
    // The buttons are stored at lbc[1] to lbc[3], so each index equals the m_userOp value that
    // lbc_Click sets.
    for (int i = 1; i <= 3; ++i) {
        auto* b = new LabelButton(captions[i - 1], this);
        ui::place(b, lefts[i - 1], 3000, widths[i - 1], 255);
        b->onClick = [this, i] { lbc_Click(i); };
        lbc[static_cast<size_t>(i)] = b;
    }

    tmrCheck = new QTimer(this);
    // Probes run once a second while the timer is running.
    tmrCheck->setInterval(1000);
    connect(tmrCheck, &QTimer::timeout, this, [this] { checkScanFolder(); });

    // The browse boxes start at the program's current folder and then stay where the user leaves them.
    const QString start = drives::toWindows(QDir::currentPath());
    if (!start.isEmpty()) {
        Drive1->setDrive(start);
        Dir1->setPath(start);
        File1->setPath(Dir1->path());
    }
    Drive1->onChange = [this] {
        Drive1->refresh();
        Dir1->setPath(Drive1->drive().left(1) + ":\\");
    };
    Dir1->onChange = [this] {
        File1->setPath(Dir1->path());
        txtPath->setText(File1->path());
        // A folder picked in the browse list becomes the scan folder and is probed at once.
        currentScan(txtPath->text());
    };
}

QString frmFindFile::lastFoundDrive()
{
    // The drive letter of the last found file in lower case, or empty when no drive is known.
    return toolBox::lastFoundDrive().left(1).toLower();
}

bool frmFindFile::askForSongFolder(const song& s, QString& sourceFolder)
{
    frmFindFile* ff = get();
    ff->init(s.folder(), s.longFilename(), s.shortFilename(), s.volumeLabel(), s.folder(), s.artist(), s.album(),
             s.title());
    ui::showRestored(ff);
    // The wait ends when found, a button, closing the window or a scripted answer hides it.
    waitWhile([ff] { return ff->isVisible(); });
    const QString location = ff->getFoundLocation();
    // One trailing backslash is dropped, so "E:\Music\" joins as "E:\Music\name". When the file is
    // not readable there, false is returned and sourceFolder is left unchanged.
    const QString folder = location.endsWith('\\') ? location.chopped(1) : location;
    if (!toolBox::fileReadable(folder + "\\" + s.shortFilename()))
        return false;
    sourceFolder = location;
    return true;
}

void frmFindFile::init(const QString& strOriginalPath, const QString& strLongFilename,
                       const QString& strShortFilename, const QString& strVolumeLabel, const QString& startPath,
                       const QString& strArist, const QString& strAlbum, const QString& strTitle)
{
    // Each new request starts with no button chosen.
    m_userOp = 0;
    m_originalPath = strOriginalPath;
    m_longFilename = strLongFilename;
    m_shortFilename = strShortFilename;
    m_volumeLabel = strVolumeLabel;
    m_startPath = startPath;
    txtFilename->setText(strLongFilename);
    txtVolumeLabel->setText(strVolumeLabel);
    txtOriginalPath->setText(strOriginalPath);
    txtArtist->setText(strArist);
    txtAlbum->setText(strAlbum);
    txtTitle->setText(strTitle);
    tmrCheck->start();
    // This first probe runs at once rather than a second later.
    currentScan(m_startPath);
    // A hit of that probe stopped the timer: the caller's showing is answered by the next tick.
    tmrCheck->start();
}

void frmFindFile::currentScan(const QString& newPath)
{
    // The path box follows every new scan folder.
    m_scanFolder = newPath;
    txtPath->setText(newPath);
    checkScanFolder();
}

void frmFindFile::found()
{
    tmrCheck->stop();
    hide();
}

void frmFindFile::checkScanFolder()
{
    // First the start folder moved to the drive where the last file was found. Without such a
    // drive (or with a start folder that has no drive letter) there is nothing to move, and
    // only the scan folder is probed.
    const QString drive = lastFoundDrive();
    // With last drive "e" and start folder "C:\Music\Rock", the probe is "e:\Music\Rock\" plus the
    // short filename.
    if (!drive.isEmpty() && m_startPath.size() >= 2 && m_startPath[1] == ':') {
        const QString substitute = drive + m_startPath.mid(1);
        const QString probe = withBackslash(substitute) + m_shortFilename;
        txtSearching->setText(probe);
        if (toolBox::fileReadable(probe)) {
            // The moved folder becomes the scan folder, so it is the place the window reports as
            // found.
            m_scanFolder = substitute;
            found();
            return;
        }
    }
    // Events are processed between the two probes so the window stays responsive.
    doEvents();
    const QString probe = withBackslash(m_scanFolder) + m_shortFilename;
    txtSearching->setText(probe);
    // Without a short filename the probe would name only the folder, so the scan folder never
    // counts as found.
    if (!m_shortFilename.isEmpty() && toolBox::fileReadable(probe))
        found();
}

void frmFindFile::txtPath_KeyPress(int keyAscii)
{
    QString folder;
    // Only Enter is handled, and only when typedPath accepts the typed text as a folder.
    if (keyAscii == 13 && typedPath::takeFolder(txtPath, &folder))
        currentScan(folder);
}

void frmFindFile::lbc_Click(int index)
{
    // Indexes outside 1 to 3 are ignored.
    if (index < 1 || index > 3)
        return;
    // 1 skips this song, 2 skips all songs on this volume, 3 cancels the sync.
    m_userOp = index;
    tmrCheck->stop();
    hide();
}

void frmFindFile::lbcExpand_Click()
{
    int frame, window, searching, buttons;
    // The caption holds the state. Folded sizes are 2475, 3735, 2640 and 3000, and unfolded sizes
    // are 6555, 7905, 6780 and 7140. Any other caption changes nothing.
    if (lbcExpand->text() == ">") {
        lbcExpand->setText("<");
        frame = 6555, window = 7905, searching = 6780, buttons = 7140;
    } else if (lbcExpand->text() == "<") {
        lbcExpand->setText(">");
        frame = 2475, window = 3735, searching = 2640, buttons = 3000;
    } else {
        return;
    }
    ui::place(frameGreen, 120, 120, 6195, frame);
    setFixedSize(ui::px(6465), ui::px(window));
    ui::place(lblSearching, 120, searching, 1335, 285);
    ui::place(txtSearching, 1500, searching, 4815, 285);
    // Each button keeps its left edge and width, and only its top moves.
    for (int i = 1; i <= 3; ++i)
        ui::place(lbc[static_cast<size_t>(i)], ui::left(lbc[static_cast<size_t>(i)]), buttons,
                  ui::width(lbc[static_cast<size_t>(i)]), 255);
}

void frmFindFile::closeEvent(QCloseEvent* event)
{
    // The window stays loaded: closing it skips the song.
    event->ignore();
    // Closing is handled as button 1.
    lbc_Click(1);
}

void frmFindFile::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!g_scripted)
        return;
    // Queued, so the answer is applied after the showing has finished. If the window is hidden by
    // then, nothing is done.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!isVisible())
                return;
            tmrCheck->stop();
            if (g_scriptOp == 0)
                m_scanFolder = g_scriptLocation.isEmpty() ? m_startPath : g_scriptLocation;
            else
                m_userOp = g_scriptOp;
            hide();
        },
        Qt::QueuedConnection);
}

void frmFindFile::scriptAnswer(int userOp, const QString& foundLocation)
{
    // The answer applies to every showing until clearScript.
    g_scripted = true;
    g_scriptOp = userOp;
    g_scriptLocation = foundLocation;
}

void frmFindFile::clearScript()
{
    g_scripted = false;
    g_scriptOp = 0;
    g_scriptLocation.clear();
}
