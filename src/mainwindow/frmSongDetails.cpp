/*
 * A tool window that shows one song of a list (modes 0 to 3: library, mp3 player, mix disc,
 * playlist) with editable fields, a rating meter, copy-to-many pictures and three movable panels
 * for the ID3 tag, the remixes and the neighbour links. showSong fills the window and records the
 * filled values. Closing, saving or showing another song hands the edits to
 * listman::updateSongDetails, and storeInto copies into a song only the fields that fieldEdited
 * reports changed since the fill. The song is tracked by its ID as well as its number, so
 * shownSongNum finds it again after its list is reordered. A remix grid of more than a thousand
 * rows has its rows written only as they scroll into view.
 */
#include "mainwindow/frmSongDetails.h"
#include "platform/typedPath.h"
#include "platform/faces.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "lists/songList.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "mixdisc/mixDiscMan.h"
#include "moods/genreManager.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPolygon>
#include <QTimer>
#include <functional>

namespace {
// The one loaded window; null while none is loaded.
frmSongDetails* g_instance = nullptr;
// Set while unload runs. A close that arrives meanwhile is accepted without a second unload, and
// storeEdits does nothing.
bool g_unloading = false;

constexpr QRgb kBack = 0xCBD6BA;      // the window
constexpr QRgb kEditable = 0xA09EF1;  // editable text boxes
constexpr QRgb kReadOnly = 0xC0C0C0;  // locked text boxes and the tag values
constexpr int kShownHeight = 7365; // the height the window shows with (twips)
// Positions and widths of the main area in twips.
constexpr int kFieldLeft = 1500;
constexpr int kFieldWidth = 3315;
constexpr int kSideLeft = 4875;
constexpr int kCopyLeft = 5520;
constexpr int kCopyTop = 2250;
// The left edge of each of the 11 rating arrows. Arrow i stands for the rating 10 * i - 50, so the
// arrows run from -50 to +50 in steps of ten.
constexpr std::array<int, 11> kArrowLeft = {1620, 1905, 2190, 2490, 2775, 3045, 3315, 3600, 3885, 4185, 4440};
// Tops of the rows of the main area, text box index -> top.
constexpr std::array<int, 10> kRowTop = {480, 840, 1200, 1560, 1920, 2280, 2640, 3000, 3720, 3360};
constexpr int kRatingTop = 5040;

// Labels fill with the Window role and line edits with Base, so setting both, together with the
// widget's own background role, colours either kind. Auto-fill makes a child widget paint that
// background at all.
void setBack(QWidget* w, QRgb colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor::fromRgb(colour));
    // The role the control fills its background with (the button role for check boxes and
    // option buttons).
    p.setColor(w->backgroundRole(), QColor::fromRgb(colour));
    p.setColor(QPalette::Base, QColor::fromRgb(colour));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// The default height of 255 twips suits one line of text.
QLabel* label(const QString& caption, QWidget* parent, int left, int top, int width, int height = 255)
{
    auto* l = new QLabel(caption, parent);
    l->setTextFormat(Qt::PlainText); // values are tags and names as the files give them
    ui::place(l, left, top, width, height);
    return l;
}

// A bordered grey label that shows a value.
QLabel* valueLabel(QWidget* parent, int left, int top, int width)
{
    QLabel* l = label(QString(), parent, left, top, width);
    l->setFrameStyle(QFrame::Box | QFrame::Plain);
    setBack(l, kReadOnly);
    return l;
}

// The frame is hidden far outside the area, at 20000 twips; pbSubSection_MouseUp gives it its
// place each time it is toggled.
QFrame* panelFrame(QWidget* parent, int width, int height, const QColor& colour)
{
    auto* f = new QFrame(parent);
    ui::place(f, 20000, 0, width, height); // outside the visible area until first shown
    QPalette p = f->palette();
    p.setColor(QPalette::Window, colour);
    f->setPalette(p);
    f->setAutoFillBackground(true);
    f->hide();
    return f;
}

// The header leaves 300 twips at the right for the 285 twip close box. The size-all cursor marks
// it as the handle that eventFilter uses to drag the panel.
QLabel* panelHeader(const QString& caption, QFrame* panel, int width)
{
    QLabel* l = label(caption, panel, 0, 0, width - 300, 285);
    l->setAlignment(Qt::AlignCenter);
    setBack(l, 0x808080);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
    l->setCursor(Qt::SizeAllCursor);
    return l;
}

// A 285 twip square close box in the panel's top-right corner.
frmSettings::LabelButton* closeLabel(QFrame* panel, int width)
{
    auto* x = new frmSettings::LabelButton("X", panel, 0xE03030);
    QPalette p = x->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    x->setPalette(p);
    ui::place(x, width - 285, 0, 285, 285);
    return x;
}

// The small pictures of the copy panel: one per match kind.
QPixmap copyPicture(int index)
{
    // Index i is the match kind that imgCopyFrom_Click uses: 0 artist, 1 album, 2 folder, 3
    // checkmarked.
    static const char* marks[4] = {"Ar", "Al", "F", "\u2713"};
    static const QRgb colours[4] = {0xF0C060, 0x80C0F0, 0xA0E0A0, 0xF0A0A0};
    QPixmap pm(ui::px(285), ui::px(285));
    pm.fill(QColor::fromRgb(colours[index]));
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    QFont f = faces::font("Arial");
    // A pixel size rather than a point size keeps the marks inside the 285 twip picture whatever
    // the screen's resolution.
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QString::fromUtf8(marks[index]));
    return pm;
}

QPixmap meterPicture()
{
    // The top half holds a red-to-green gradient, and the bottom half is left in the window
    // colour. The arrows, at top 5280 against a meter top of 5040, stand in that lower half.
    QPixmap pm(ui::px(3315), ui::px(465));
    QPainter p(&pm);
    QLinearGradient g(0, 0, pm.width(), 0);
    g.setColorAt(0, QColor(0xD0, 0x30, 0x30));
    g.setColorAt(0.5, QColor(0xF0, 0xE0, 0x60));
    g.setColorAt(1, QColor(0x30, 0xB0, 0x40));
    p.fillRect(QRect(0, 0, pm.width(), pm.height() / 2), g);
    p.fillRect(QRect(0, pm.height() / 2, pm.width(), pm.height() - pm.height() / 2), QColor::fromRgb(kBack));
    p.setPen(Qt::black);
    p.drawRect(QRect(0, 0, pm.width() - 1, pm.height() / 2));
    return pm;
}

QPixmap arrowPicture()
{
    QPixmap pm(ui::px(210), ui::px(240));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::black);
    // A triangle pointing up, its tip at the top middle.
    p.drawPolygon(QPolygon({QPoint(pm.width() / 2, 0), QPoint(0, pm.height() - 1), QPoint(pm.width() - 1, pm.height() - 1)}));
    return pm;
}

// Trash draws a grey lid and a bin body; play draws a green triangle pointing right.
QPixmap playPicture(bool trash)
{
    QPixmap pm(ui::px(480), ui::px(480));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    if (trash) {
        p.setBrush(QColor(0xB0, 0xB0, 0xB0));
        p.drawRect(8, 8, pm.width() - 16, 4);
        p.drawRect(10, 12, pm.width() - 20, pm.height() - 16);
    } else {
        p.setBrush(QColor(0x30, 0xA0, 0x30));
        p.drawPolygon(QPolygon({QPoint(8, 4), QPoint(8, pm.height() - 4), QPoint(pm.width() - 4, pm.height() / 2)}));
    }
    return pm;
}

// The button of a press or release, as a ui code.
int mouseButton(const QMouseEvent* e)
{
    return ui::mouseButtonCode(e->button());
}

// The buttons held during a move. A move event's button() is Qt::NoButton, so moves are read
// through this.
int mouseButtons(const QMouseEvent* e)
{
    return ui::mouseButtonCode(e->buttons());
}
}

// ---- The window

frmSongDetails* frmSongDetails::get()
{
    // formLoad runs as soon as the window is built, so every window get returns already has its
    // place, size, guess-mode menu and button captions.
    if (!g_instance) {
        g_instance = new frmSongDetails();
        g_instance->formLoad();
    }
    return g_instance;
}

bool frmSongDetails::exists() { return g_instance != nullptr; }

bool frmSongDetails::visibleNow() { return g_instance && g_instance->isVisible(); }

// With store set, formUnload hands the edits on while the pointer still names this window.
// g_unloading stops a second unload from starting during that store.
void frmSongDetails::unload(bool store)
{
    if (!g_instance || g_unloading)
        return;
    g_unloading = true;
    if (store)
        g_instance->formUnload();
    frmSongDetails* w = g_instance;
    g_instance = nullptr;
    w->hide();
    // Clearing the pointer first makes exists() and visibleNow() false before the window is even
    // hidden.
    w->deleteLater(); // an event handler of the window may be running
    g_unloading = false;
}

// The caption is parsed back into a number, including the leading space that songNumCaption puts
// before a non-negative number.
double frmSongDetails::songNum() const
{
    return rt::val(lblSongNum->text());
}

QString frmSongDetails::songNumCaption(int num)
{
    // A non-negative number gets a leading space, so 12 becomes " " + rt::str(12), while a
    // negative number has no space.
    return (num >= 0 ? " " : "") + rt::str(num);
}

QString frmSongDetails::sizeCaption(double bytes)
{
    return rt::format(bytes, "###,###,###,###,###") + " Bytes";
}

// Several reorders in one pass of the event loop lead to a single followShownSong, run by the
// zero-delay timer.
void frmSongDetails::listReordered()
{
    if (m_followPending)
        return;
    m_followPending = true;
    QTimer::singleShot(0, this, [this] { followShownSong(); });
}

// When the song can no longer be found (n < 1), the window keeps what it shows.
void frmSongDetails::followShownSong()
{
    m_followPending = false;
    const int n = shownSongNum();
    if (n < 1)
        return;
    lblSongNum->setText(songNumCaption(n));
    // The boxes show the neighbours of the new place and the song's own links, as a fresh fill
    // would; a box the user changed keeps the change (the close stores it) wherever it can still
    // link the song to its neighbour there.
    const bool editedBefore = fieldEdited(kNeighborBeforeField);
    // The edit states and checks are read before showNeighborLinks rewrites the boxes. A box is
    // given its edited value back only where it is still enabled at the new place.
    const bool editedAfter = fieldEdited(kNeighborAfterField);
    const bool before = chNeighborBefore->isChecked();
    const bool after = chNeighborAfter->isChecked();
    libraryMan::showNeighborLinks(n);
    if (editedBefore && chNeighborBefore->isEnabled())
        chNeighborBefore->setChecked(before);
    if (editedAfter && chNeighborAfter->isEnabled())
        chNeighborAfter->setChecked(after);
}

// The number shown is kept when the list still has this song's ID at that number; otherwise the
// song is looked up by its ID. For example, a song shown as 5 that moved to 8 has another ID at 5,
// and byID returns 8. Mode 4 or any other mode returns the number unchanged.
int frmSongDetails::shownSongNum() const
{
    const int n = static_cast<int>(songNum());
    int count = 0;
    std::function<QString(int)> idAt;
    std::function<int(const QString&)> byID;
    switch (m_fromListMode) {
    case 0:
        count = libraryMan::getSongCount();
        idAt = [](int i) { return libraryMan::songAt(i)->IDnum(); };
        byID = [](const QString& id) { return libraryMan::getSongNumByID(id); };
        break;
    case 1:
        count = mp3man::getSongCount();
        idAt = [](int i) { return mp3man::getSongID(i); };
        byID = [](const QString& id) { return static_cast<int>(mp3man::getSongNumByID(id)); };
        break;
    case 2:
        count = mixDiscMan::getSongCount();
        idAt = [](int i) { return mixDiscMan::getSongID(i); };
        byID = [](const QString& id) { return static_cast<int>(mixDiscMan::getSongNumByID(id)); };
        break;
    case 3:
        count = playlistMan::getSongCount();
        idAt = [](int i) { return playlistMan::getSongID(i); };
        byID = [](const QString& id) { return playlistMan::getSongNumByID(id); };
        break;
    default:
        return n;
    }
    const bool inList = n >= 1 && n <= count;
    if (inList && idAt(n) == m_shownSongID)
        return n;
    // A song without an ID is not looked up.
    const int found = m_shownSongID.isEmpty() ? 0 : byID(m_shownSongID);
    if (found >= 1)
        return found;
    // A number the list does not have is handed on as it is, for the caller to refuse.
    return inList ? -1 : n;
}

// These values are the baseline that fieldEdited compares with. Every text box and checkbox that
// the close reads back is recorded here, the neighbour boxes included.
void frmSongDetails::rememberFilledValues()
{
    for (size_t i = 0; i < m_filledText.size(); ++i)
        m_filledText[i] = txtSongDetails[i]->text();
    m_filledNeverChoose = chkNeverChoose->isChecked();
    m_filledDuration = lblDuration->text();
    m_filledOffline = opnOffline->isChecked();
    rememberNeighborLinks();
}

void frmSongDetails::rememberNeighborLinks()
{
    m_filledNeighborBefore = chNeighborBefore->isChecked();
    m_filledNeighborAfter = chNeighborAfter->isChecked();
}

// The named non-box fields are tested first; any other number is a text box index, and one outside
// the recorded boxes counts as not edited.
bool frmSongDetails::fieldEdited(int field) const
{
    switch (field) {
    case kNeverChooseField: return chkNeverChoose->isChecked() != m_filledNeverChoose;
    case kDurationField: return lblDuration->text() != m_filledDuration;
    case kOfflineField: return opnOffline->isChecked() != m_filledOffline;
    case kNeighborBeforeField: return chNeighborBefore->isChecked() != m_filledNeighborBefore;
    case kNeighborAfterField: return chNeighborAfter->isChecked() != m_filledNeighborAfter;
    default: break;
    }
    if (field < 0 || field >= static_cast<int>(m_filledText.size()))
        return false;
    return txtSongDetails[static_cast<size_t>(field)]->text() != m_filledText[static_cast<size_t>(field)];
}

bool frmSongDetails::anyFieldEdited() const
{
    // The fields a close reads back (the file names, the folder and the copy name are not).
    for (int field : {0, 5, 6, 7, 8, 9, kNeverChooseField, kDurationField, kOfflineField, kNeighborBeforeField,
                      kNeighborAfterField})
        if (fieldEdited(field))
            return true;
    return false;
}

// It is static because the Save menu calls it without a window. The QPointer detects a window that
// listman::updateSongDetails deleted or replaced, so the baseline is reset only on the window that
// did the store.
void frmSongDetails::storeEdits()
{
    if (!visibleNow() || g_unloading || !g_instance->anyFieldEdited())
        return;
    const QPointer<frmSongDetails> f = g_instance;
    listman::updateSongDetails();
    // What was stored is the window's new starting point: a later close stores only what the
    // user edits from now on, and leaves what a tool does meanwhile.
    if (f && f == g_instance)
        f->rememberFilledValues();
}

// The parts are built in this order: the menu bar, the area that holds everything else, then each
// panel.
frmSongDetails::frmSongDetails(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setWindowTitle("Song Details");
    QFont f = faces::font("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);
    setBack(this, kBack);

    menuBar = new QMenuBar(this);
    area = new QWidget(this);
    buildMenus();
    buildMainArea();
    buildCopyPanel();
    buildID3Panel();
    buildNeighborsPanel();
    buildRemixPanel();
    // The strip that takes rating presses is raised above the siblings built after it, so its
    // presses reach the event filter.
    lblSetRating->raise();
}

void frmSongDetails::buildMainArea()
{
    Label2 = label("Song Number:", area, 120, 120, 1380);
    lblSongNum = label(QString(), area, kFieldLeft, 120, 900);
    picModeIndicator = label(QString(), area, kSideLeft, 60, 1200, 405);
    picModeIndicator->setScaledContents(true);

    const char* captions[10] = {"Song Title:", "Filename (long):", "Filename (short):", "Folder:", "Filename (copy):",
                                "Artist:",     "Album:",            "Genre:",             nullptr,   nullptr};
    for (int i = 0; i < 8; ++i)
        lblSongDetails[i] = label(captions[i], area, 120, kRowTop[i], 1380);
    // The labels of rows 8 and 9 are made here, with their own indexes: 21 for the volume label
    // and 24 for the mood.
    lblSongDetails[24] = label("Mood:", area, 120, kRowTop[9], 1380);
    lblSongDetails[21] = label("Volume Label:", area, 120, kRowTop[8], 1380);
    lblSongDetails[4]->setToolTip("(For MP3 & Mix Disc Items only)  Filename this song will be saved as when copied to "
                                  "MP3 player or Mix Disc folder.");
    lblSongDetails[21]->setToolTip("Indicates the name of the disc (if any) this song is stored on.");
    for (int i = 0; i < 10; ++i) {
        txtSongDetails[i] = new QLineEdit(area);
        ui::place(txtSongDetails[i], kFieldLeft, kRowTop[i], kFieldWidth, 285);
        // Boxes 1 to 4 (long and short filename, folder, copy filename) are read-only and grey,
        // and a close never reads them back.
        const bool locked = i >= 1 && i <= 4;
        txtSongDetails[i]->setReadOnly(locked);
        setBack(txtSongDetails[i], locked ? kReadOnly : kEditable);
    }

    auto pictureButton = [this](int left, int top, int width) {
        auto* pb = new PictureBox(area);
        ui::place(pb, left, top, width, 225);
        QFont small = font();
        small.setPointSize(7);
        pb->setFont(small);
        return pb;
    };
    // The Guess buttons stand beside the title, artist and album rows.
    const int guessRow[3] = {0, 5, 6};
    for (int i = 0; i < 3; ++i) {
        pbGuess[i] = pictureButton(kSideLeft, kRowTop[guessRow[i]] + 30, 600);
        // Only a press of button code 1 raises the button, while any release lowers it;
        // pbGuess_MouseUp acts only on code 1.
        connect(pbGuess[i], &PictureBox::mouseDown, this, [this, i](int b, int, int, int) {
            if (b == 1)
                pbGuess[i]->setRaised(true);
        });
        connect(pbGuess[i], &PictureBox::mouseUp, this, [this, i](int b, int, int, int) { pbGuess_MouseUp(i, b); });
    }
    pbLocateFile = pictureButton(kSideLeft, kRowTop[1] + 30, 600);
    connect(pbLocateFile, &PictureBox::mouseDown, this, [this](int b, int, int, int) {
        if (b == 1)
            pbLocateFile->setRaised(true);
    });
    connect(pbLocateFile, &PictureBox::mouseUp, this, [this](int b, int, int, int) { pbLocateFile_MouseUp(b); });
    pbSelectGenre = pictureButton(kSideLeft, kRowTop[7] + 30, 600);
    connect(pbSelectGenre, &PictureBox::mouseDown, this, [this](int b, int, int, int) {
        if (b == 1)
            pbSelectGenre->setRaised(true);
    });
    connect(pbSelectGenre, &PictureBox::mouseUp, this, [this](int b, int, int, int) { pbSelectGenre_MouseUp(b); });
    for (int i = 0; i < 3; ++i) {
        // The three "View" buttons are stacked 300 twips apart, starting at row 2.
        pbSubSection[i] = pictureButton(kSideLeft, kRowTop[2] + 30 + 300 * i, 1665);
        connect(pbSubSection[i], &PictureBox::mouseDown, this, [this, i](int b, int, int, int) {
            if (b == 1)
                pbSubSection[i]->setRaised(true);
        });
        connect(pbSubSection[i], &PictureBox::mouseUp, this, [this, i](int b, int, int, int) { pbSubSection_MouseUp(i, b); });
    }

    opnOffline = new QRadioButton("Offline", area);
    ui::place(opnOffline, kFieldLeft, 4200, 1300, 285);
    opnOffline->setToolTip("Select this if this song is stored on a disc, or for whatever reason is not available 100% of the time.");
    opnOnline = new QRadioButton("Online", area);
    ui::place(opnOnline, kFieldLeft + 1500, 4200, 1300, 285);
    opnOnline->setToolTip("Select this if this song is stored on your local hard drive, or somehow this song is available 100% of the time.");
    opnOnline->setChecked(true);
    // A release on either option asks the volume question (the option has its new value then).
    connect(opnOffline, &QRadioButton::released, this, [this] { opnOffline_MouseUp(); });
    connect(opnOnline, &QRadioButton::released, this, [this] { opnOffline_MouseUp(); });

    lblSongDetails[22] = label("Rating:", area, 120, kRatingTop + 60, 1380);
    lblSongDetails[22]->setToolTip("Increases or decreases the chance that this song will be randomly chosen by Velloquin.");
    imgRatingMeter = label(QString(), area, 1500, kRatingTop, 3315, 465);
    imgRatingMeter->setPixmap(meterPicture());
    const QPixmap arrow = arrowPicture();
    for (int i = 0; i <= 10; ++i) {
        imgRatingArrow[i] = label(QString(), area, kArrowLeft[i], 5280, 210, 240);
        imgRatingArrow[i]->setPixmap(arrow);
        imgRatingArrow[i]->hide();
    }
    // This label holds the rating text, such as "20%", which row 5 of the copy panel reads back.
    lblSongDetails[23] = label("0%", area, kSideLeft, kRatingTop + 60, 600);
    // A transparent strip over the row of arrows. Without mouse tracking, moves arrive only while
    // a button is held, so a drag keeps setting the rating.
    lblSetRating = label(QString(), area, 1560, 5280, 3135, 255);
    lblSetRating->setAttribute(Qt::WA_TranslucentBackground);
    lblSetRating->setCursor(Qt::PointingHandCursor);
    lblSetRating->setMouseTracking(false);
    lblSetRating->installEventFilter(this);

    chkNeverChoose = new QCheckBox("Never randomly select this song", area);
    ui::place(chkNeverChoose, kFieldLeft, 5640, kFieldWidth, 285);

    lblFileSize = label("0 Bytes", area, kFieldLeft, 6000, 2400);
    // A double-click on the duration asks for a new value.
    lblDuration = label("0:00", area, kFieldLeft + 2460, 6000, 855);
    lblDuration->setToolTip("Double click to alter duration string");
    lblDuration->installEventFilter(this);
    // Play and Trash are labels, so eventFilter turns a left release inside them into a click.
    imgPlay = label(QString(), area, kSideLeft, 5640, 480, 480);
    imgPlay->setPixmap(playPicture(false));
    imgPlay->setToolTip("Click to play this song.");
    imgPlay->installEventFilter(this);
    imgTrash = label(QString(), area, kSideLeft + 600, 5640, 480, 480);
    imgTrash->setPixmap(playPicture(true));
    imgTrash->setToolTip("Click to trash this song.");
    imgTrash->installEventFilter(this);
}

void frmSongDetails::buildCopyPanel()
{
    frameCopy = new QFrame(area);
    // The frame runs from kCopyTop to just past the rating row. Each picture's top is its row's
    // top minus kCopyTop, so the pictures line up with the main rows.
    ui::place(frameCopy, kCopyLeft, kCopyTop, 1230, kRatingTop + 345 - kCopyTop);
    const std::array<std::array<const char*, 4>, 6> tips = {{
        {"Change all occurances of this artist.", "Copy this Artist name to all songs on this album",
         "Copy this Artist name to all songs in this folder", "Copy this Artist name to all song that are check marked"},
        {nullptr, "Change all occurances of this album", "Copy this Album name to all songs in this folder",
         "Copy this Album name to all songs that are check marked"},
        {"Copy this Genre to all songs by this artist", "Copy this Genre to all songs on this album",
         "Copy this Genre to all songs in this folder", "Copy this Genre to all songs that are check marked"},
        {"Copy this song's moodl to all songs by this artist", "Copy this song's mood to all songs on this album",
         "Copy this song's moodl to all songs in this folder", "Copy this song's mood to all songs that are check marked"},
        {"Copy this Volume Label to all songs by this artist", "Copy this Volume Label to all songs on this album",
         "Copy this Volume Label to all songs in this folder", "Copy this Volume Label to all songs that are check marked"},
        {"Copy this Rating to all songs by this artist", "Copy this Rating to all songs on this album",
         "Copy this Rating to all songs in this folder", "Copy this Rating to all songs that are check marked"},
    }};
    std::array<std::array<QLabel*, 4>*, 6> rows = {&imgCopyFromArtist, &imgCopyFromAlbum,       &imgCopyFromGenre,
                                                   &imgCopyFromMood,   &imgCopyFromVolumeLabel, &imgCopyFromRating};
    // The copy rows are artist, album, genre, mood, volume label and rating. The mood takes row 9
    // and the volume label row 8, as kRowTop places them.
    const int rowTop[6] = {kRowTop[5], kRowTop[6], kRowTop[7], kRowTop[9], kRowTop[8], kRatingTop + 60};
    for (int r = 0; r < 6; ++r)
        for (int i = 0; i < 4; ++i) {
            if (!tips[r][i])
                continue;
            QLabel* l = label(QString(), frameCopy, 15 + 300 * i, rowTop[r] - kCopyTop, 285, 285);
            l->setPixmap(copyPicture(i));
            l->setToolTip(tips[r][i]);
            l->setCursor(Qt::PointingHandCursor);
            l->installEventFilter(this);
            (*rows[r])[i] = l;
        }
}

void frmSongDetails::buildID3Panel()
{
    const int w = 4815;
    frID3Tag = panelFrame(area, w, 4275, QGuiApplication::palette().color(QPalette::Base));
    lblId3TagHeader = panelHeader("ID3 Tag Details", frID3Tag, w);
    lblId3TagHeader->installEventFilter(this);
    lbcFrameClose = closeLabel(frID3Tag, w);
    lbcFrameClose->onClick = [this] { frID3Tag->hide(); };
    const char* captions[13] = {"Track Number:", "Encoded By:", "URL:",  "Copywrite:", "Original Artist:",
                                "Composer:",     "Title:",      "Artist:", "Album:",   "Year:",
                                "Comment:",      "Genre:",      "Tag Version:"};
    // The 13 tag rows start at 360 twips and are 300 twips apart, just below the header.
    for (int r = 0; r < 13; ++r) {
        const int top = 360 + 300 * r;
        lbSongDetails[8 + r] = label(captions[r], frID3Tag, 60, top, 1500);
        lbID3[r] = valueLabel(frID3Tag, 1620, top, 2400);
    }
    // Copy buttons stand on the tag's title, artist, album and genre rows. lbcCopy_MouseUp maps
    // them to boxes 0, 5, 6 and 7.
    const int copyRow[4] = {6, 7, 8, 11};
    const char* tips[4] = {"Copy the ID3 tag's song title to this song", "Copy the ID3 tag's Artist to this song",
                           "Copy the ID3 tag's Album to this song", "Copy the ID3 tag's Genre to this song"};
    for (int i = 0; i < 4; ++i) {
        lbcCopy[i] = new LabelButton("Copy", frID3Tag);
        ui::place(lbcCopy[i], 4095, 360 + 300 * copyRow[i], 645, 255);
        lbcCopy[i]->setToolTip(tips[i]);
        lbcCopy[i]->onClick = [this, i] { lbcCopy_MouseUp(i, 1); };
    }
}

void frmSongDetails::buildNeighborsPanel()
{
    const int w = 3795;
    frNeighbors = panelFrame(area, w, 1875, Qt::white);
    lblNeighborHeader = panelHeader("Song Neighbors", frNeighbors, w);
    lblNeighborHeader->installEventFilter(this);
    lbcNeighborsClose = closeLabel(frNeighbors, w);
    lbcNeighborsClose->onClick = [this] { frNeighbors->hide(); };
    Label1 = label(" If this song is randomly selected, Also include:", frNeighbors, 60, 360, w - 120, 285);
    Label1->setFrameStyle(QFrame::Box | QFrame::Plain);
    chNeighborBefore = new QCheckBox(frNeighbors);
    ui::place(chNeighborBefore, 120, 780, 255, 255);
    lblNeighborBefore = label(QString(), frNeighbors, 420, 780, 3300);
    // A double-click on either caption opens that neighbour (lblNeighbor_DblClick).
    lblNeighborBefore->installEventFilter(this);
    chNeighborAfter = new QCheckBox(frNeighbors);
    ui::place(chNeighborAfter, 120, 1140, 255, 255);
    lblNeighborAfter = label(QString(), frNeighbors, 420, 1140, 3300);
    lblNeighborAfter->installEventFilter(this);
    lbcHelpNeighborLinks = new LabelButton("?", frNeighbors);
    ui::place(lbcHelpNeighborLinks, w - 420, 1500, 300, 285);
    lbcHelpNeighborLinks->onClick = [] { mainModule::showHelp("links"); };
}

void frmSongDetails::buildRemixPanel()
{
    const int w = 6135;
    frRemixes = panelFrame(area, w, 2835, Qt::white);
    lblRemixHeader = panelHeader("Remixes", frRemixes, w);
    lblRemixHeader->installEventFilter(this);
    lbcRemixClose = closeLabel(frRemixes, w);
    lbcRemixClose->onClick = [this] { frRemixes->hide(); };
    grid = new FlexGrid(frRemixes);
    ui::place(grid, 60, 300, 5955, 2040);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The grid's viewport is filtered, so grid_MouseDown and grid_DblClick see presses first and
    // can swallow them.
    grid->viewport()->installEventFilter(this);
    const char* captions[3] = {"Auto-Find Remixes", "Add Checkmarked", "Close"};
    const int lefts[3] = {60, 1980, 3900};
    const int widths[3] = {1860, 1860, 1200};
    for (int i = 0; i < 3; ++i) {
        lbcRemix[i] = new LabelButton(captions[i], frRemixes);
        ui::place(lbcRemix[i], lefts[i], 2430, widths[i], 315);
        lbcRemix[i]->onClick = [this, i] { lbcRemix_MouseUp(i, 1); };
    }
    lbcRemix[0]->setToolTip("Search through your library for songs that are likely remixes of this song.");
    lbcRemix[1]->setToolTip("Add songs that are checkmarked from your library to this list of remixes");
    lbcHelpRemixes = new LabelButton("?", frRemixes);
    ui::place(lbcHelpRemixes, w - 420, 2430, 300, 315);
    lbcHelpRemixes->onClick = [] { mainModule::showHelp("Remixes"); };
}

void frmSongDetails::buildMenus()
{
    QMenu* song = menuBar->addMenu("&Song");
    mnuSongRevert = song->addAction("&Revert to saved", this, [this] { mnuSongRevert_Click(); });
    // storeEdits is static and stores the edits of whichever window is loaded.
    mnuSongSave = song->addAction("&Save Changes", this, [] { storeEdits(); });
    song->addSeparator();
    mnuSongPlay = song->addAction("&Play Song", this, [this] { imgPlay_Click(); });
    mnuSongTrash = song->addAction("&Trash Song", this, [this] { imgTrash_Click(); });
    mnuSongFindInLibrary = song->addAction("&Find song in library", this, [this] { mnuSongFindInLibrary_Click(); });
    song->addSeparator();
    mnuSongViewID3 = song->addAction("View &ID3 Tag", this, [this] { pbSubSection_MouseUp(0, 1); });
    mnuSongViewRemixes = song->addAction("View Remi&xes", this, [this] { pbSubSection_MouseUp(1, 1); });
    mnuSongViewNeighbors = song->addAction("View &Neighbors", this, [this] { pbSubSection_MouseUp(2, 1); });
    song->addSeparator();
    mnuSongClose = song->addAction("&Close", this, [] { unload(); });

    QMenu* settings = menuBar->addMenu("Se&ttings");
    mnuSettingsGuessFolder = settings->addAction("&Guesses are based on folder structure", this, [this] { mnuSettingsGuess_Click(0); });
    mnuSettingsGuessFilename = settings->addAction("Guesses are based on &filename structure", this, [this] { mnuSettingsGuess_Click(1); });
    mnuSettingsGuessFolder->setCheckable(true);
    mnuSettingsGuessFilename->setCheckable(true);
    // The default check; formLoad replaces it with the stored guess mode.
    mnuSettingsGuessFolder->setChecked(true);

    QMenu* help = menuBar->addMenu("&Help");
    mnuHelpSongDetails = help->addAction("&Help on Song Details", this, [] { mainModule::showHelp("songDetails"); });
    mnuHelpSongDetails->setShortcut(Qt::Key_F1);
    addAction(mnuHelpSongDetails);
}

// ---- Load, activate, close

void frmSongDetails::formLoad()
{
    // The offsets are 250 twips from the main window's left and top, converted to pixels.
    frmMain* main = frmMain::get();
    // Below and right of the main window's frame, its title bar on the screen. The window has the
    // size it shows with before it is shown: a resize before the desktop has framed it would
    // take the place for the place of its inside, and put the title bar above it.
    move(ui::titleOnScreen(QPoint(ui::px(ui::left(main) + 250), ui::px(ui::top(main) + 250))));
    setFixedSize(ui::px(6810), ui::px(kShownHeight));
    const int mode = libraryMan::getGuessMode();
    // Any other stored mode leaves the menu checks as they are.
    if (mode == 0 || mode == 1) {
        mnuSettingsGuessFolder->setChecked(mode == 0);
        mnuSettingsGuessFilename->setChecked(mode == 1);
    }
    drawButtons();
}

void frmSongDetails::drawButtons()
{
    frmImages* images = frmImages::get();
    auto draw = [](PictureBox* pb, const QPixmap& picture, const QString& caption) {
        pb->setPicture(picture.scaled(pb->size()));
        toolBox::printCentered(pb, caption);
    };
    for (PictureBox* pb : pbGuess)
        draw(pb, images->imgButton[2], "Guess");
    draw(pbLocateFile, images->imgButton[0], "Find");
    const char* sections[3] = {"View ID3 Tag", "View Remixes", "View Neighbors"};
    for (int i = 0; i < 3; ++i)
        draw(pbSubSection[i], images->imgButton[4], sections[i]);
    draw(pbSelectGenre, images->imgButton[0], "Select");
}

void frmSongDetails::formActivate()
{
    // Each activation hides the ID3 panel and restores the height the window shows with.
    frID3Tag->hide();
    if (height() != ui::px(kShownHeight))
        setFixedSize(width(), ui::px(kShownHeight));
    // A mode picture exists for modes 0 to 4, but only modes 0 to 3 get a tooltip.
    if (m_fromListMode >= 0 && m_fromListMode <= 4)
        picModeIndicator->setPixmap(frmImages::get()->imgListMode_Active[static_cast<size_t>(m_fromListMode)]);
    switch (m_fromListMode) {
    case 0: picModeIndicator->setToolTip("This song is in your library"); break;
    case 1: picModeIndicator->setToolTip("This song is on your mp3 player (or will be after sync)"); break;
    case 2: picModeIndicator->setToolTip("This song is on your mix disc (or will be after sync)"); break;
    case 3: picModeIndicator->setToolTip("This song is on your playlist"); break;
    default: break;
    }
}

void frmSongDetails::formUnload()
{
    // The edits are handed on, then pending events are processed before the window goes.
    listman::updateSongDetails();
    doEvents();
}

bool frmSongDetails::event(QEvent* event)
{
    // The base handler runs first, so formActivate sees the window already activated.
    const bool result = QWidget::event(event);
    if (m_activation.isActivation(this, event))
        formActivate();
    return result;
}

void frmSongDetails::closeEvent(QCloseEvent* event)
{
    if (g_unloading) {
        event->accept();
        return;
    }
    // A close is routed through unload so the edits are stored and the deletion is deferred. While
    // unload is running the close is simply accepted.
    event->ignore();
    unload();
}

void frmSongDetails::resizeEvent(QResizeEvent* event)
{
    // The menu bar takes its hinted height at the top, and area fills the rest, so the twip
    // positions of area's children start below the menu bar.
    const int bar = menuBar->sizeHint().height();
    menuBar->setGeometry(0, 0, width(), bar);
    area->setGeometry(0, bar, width(), height() - bar);
    QWidget::resizeEvent(event);
}

void frmSongDetails::reopen(int listMode, int songNum, bool store)
{
    // With store false, the edits are dropped. A number below 1 only closes the window.
    unload(store);
    if (songNum < 1)
        return;
    switch (listMode) {
    case 0: libraryMan::showSongDetails(songNum); break;
    case 1: mp3man::showSongDetails(songNum); break;
    case 2: mixDiscMan::showSongDetails(songNum); break;
    case 3: playlistMan::showSongDetails(songNum); break;
    default: break;
    }
}

bool frmSongDetails::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type t = event->type();
    // Only mouse events are handled here; everything else goes to the base filter.
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseMove &&
        t != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, event);
    auto* e = static_cast<QMouseEvent*>(event);
    auto* w = qobject_cast<QWidget*>(watched);
    // Positions are turned into twips, the unit in which the handlers compare positions.
    const int x = ui::twips(e->position().toPoint().x());
    const int y = ui::twips(e->position().toPoint().y());
    // A click is a left release that is still inside the widget, so pressing and dragging off
    // cancels it.
    const bool click = t == QEvent::MouseButtonRelease && e->button() == Qt::LeftButton && w &&
                       w->rect().contains(e->position().toPoint());

    if (watched == lblSetRating) {
        if (t == QEvent::MouseButtonPress)
            lblSetRating_MouseDown(mouseButton(e), x);
        else if (t == QEvent::MouseMove)
            lblSetRating_MouseDown(mouseButtons(e), x);
        // The event goes on to the strip, which sets nothing itself.
        return false;
    }
    if (watched == lblDuration && t == QEvent::MouseButtonDblClick) {
        lblDuration_DblClick();
        return true;
    }
    if (watched == lblNeighborBefore || watched == lblNeighborAfter) {
        if (t == QEvent::MouseButtonDblClick) {
            lblNeighbor_DblClick(watched == lblNeighborAfter);
            return true;
        }
        return false;
    }
    if (watched == imgPlay || watched == imgTrash) {
        if (click)
            watched == imgPlay ? imgPlay_Click() : imgTrash_Click();
        return false;
    }
    // The header order matches panel(): 0 is the ID3 tag, 1 the remixes, 2 the neighbours.
    const std::array<QLabel*, 3> headers = {lblId3TagHeader, lblRemixHeader, lblNeighborHeader};
    for (int i = 0; i < 3; ++i)
        if (watched == headers[i]) {
            if (t == QEvent::MouseButtonPress)
                header_MouseDown(i, mouseButton(e), x, y);
            else if (t == QEvent::MouseMove)
                header_MouseMove(i, mouseButtons(e), x, y);
            return false;
        }
    if (watched == grid->viewport()) {
        if (t == QEvent::MouseButtonPress) {
            grid_MouseDown(mouseButton(e), x, y);
            // The press is consumed, so the grid's own selection does not act on it.
            return true;
        }
        if (t == QEvent::MouseButtonDblClick) {
            grid_DblClick();
            return true;
        }
        return false;
    }
    if (click) {
        // A picture's row and index give the field and the match kind to imgCopyFrom_Click.
        const std::array<const std::array<QLabel*, 4>*, 6> rows = {&imgCopyFromArtist, &imgCopyFromAlbum, &imgCopyFromGenre,
                                                                   &imgCopyFromMood, &imgCopyFromVolumeLabel, &imgCopyFromRating};
        for (int r = 0; r < 6; ++r)
            for (int i = 0; i < 4; ++i)
                if ((*rows[r])[i] == watched) {
                    imgCopyFrom_Click(r, i);
                    return false;
                }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Main area

void frmSongDetails::pbGuess_MouseUp(int index, int button)
{
    pbGuess[index]->setRaised(false);
    if (button != 1)
        return;
    // typedPath::text gives the name the box keeps, not the escaped text it shows, so guesses work
    // on the real names.
    const QString longName = typedPath::text(txtSongDetails[1]);
    const QString folder = typedPath::text(txtSongDetails[3]);
    // Guess mode 0 takes artist and album from the folders; any other mode takes them from the
    // filename's parts.
    const bool byFolder = libraryMan::getGuessMode() == 0;
    if (index == 0)
        txtSongDetails[0]->setText(toolBox::guessTitleFromFilename(longName));
    else if (index == 1)
        txtSongDetails[5]->setText(byFolder ? toolBox::guessFromParentFolderName(folder)
                                            : toolBox::guessFromFilenameParts("artist", longName));
    else if (index == 2)
        txtSongDetails[6]->setText(byFolder ? toolBox::guessFromFolderName(folder)
                                            : toolBox::guessFromFilenameParts("album", longName));
}

void frmSongDetails::pbLocateFile_MouseUp(int button)
{
    pbLocateFile->setRaised(false);
    if (button == 1)
        libraryMan::locateMissingSong(shownSongNum());
}

void frmSongDetails::pbSelectGenre_MouseUp(int button)
{
    pbSelectGenre->setRaised(false);
    if (button == 1)
        genreManager::showGenreList();
}

void frmSongDetails::lblSetRating_MouseDown(int button, int x)
{
    if (button != 1)
        return;
    // x is relative to the strip, so adding the strip's left edge puts it in the area's twips. For
    // example, a point at 2200 lies within arrow 2 (2190 to 2400) and sets a rating of -30. Points
    // between arrows, such as 1850, set nothing.
    const int at = ui::left(lblSetRating) + x;
    for (int i = 0; i <= 10; ++i) {
        const int left = ui::left(imgRatingArrow[i]);
        if (left <= at && at <= left + ui::width(imgRatingArrow[i])) {
            const int n = shownSongNum();
            if (n >= 1)
                listman::setSongRating(n, 10 * i - 50);
            return;
        }
    }
}

void frmSongDetails::lblDuration_DblClick()
{
    // An empty answer leaves the duration as it was.
    const QString answer = dialogs::inputBox("Enter new song duration", "Song Duration", lblDuration->text());
    if (!answer.isEmpty())
        lblDuration->setText(answer);
}

void frmSongDetails::opnOffline_MouseUp()
{
    const bool offline = opnOffline->isChecked();
    const QString question = offline ? "Make all songs in this volume be offline?" : "Make all songs in this volume be online?";
    // The volume is the volume label box's current text. The list is refreshed whether or not the
    // answer is yes.
    if (dialogs::msgBox(question, dialogs::vbYesNo) == dialogs::vbYes)
        libraryMan::copyDetailToSongs("Offline", offline ? "True" : "False", "volume", txtSongDetails[8]->text());
    listman::refreshList();
}

void frmSongDetails::imgPlay_Click()
{
    // The song shown, wherever it stands in its list now, from the list it was shown from.
    const int n = shownSongNum();
    if (n < 1) {
        mainModule::debugLog("error in frmSongDetails.imgPlay_Click() : the song shown is no longer in its list", true);
        return;
    }
    switch (m_fromListMode) {
    case 0: libraryMan::playSong(n); break;
    case 1: mp3man::playSong(n); break;
    case 2: mixDiscMan::playSong(n); break;
    case 3: playlistMan::playSong(n); break;
    default: listman::playSong(n); break;
    }
}

void frmSongDetails::imgTrash_Click()
{
    // Nothing is done unless the user answers yes.
    if (dialogs::msgBox("Are you sure you wish to trash this song?", dialogs::vbYesNo) != dialogs::vbYes)
        return;
    // The window was closed while the question was up: the song it asked about is no longer shown.
    if (g_instance != this)
        return;
    // The song shown, wherever it stands in its list now.
    const double n = shownSongNum();
    if (n < 1) {
        mainModule::debugLog("error in frmSongDetails.imgTrash_Click() : couldn't get song number to trash, or i got it "
                             "but it was 0 which shouldn't be",
                             true);
        return;
    }
    // Unchecked first, so that the list trashes this song alone and not every checked one.
    switch (m_fromListMode) {
    case 0:
        libraryMan::checkSong(n, "false");
        libraryMan::trashSong(static_cast<int>(n));
        break;
    case 1:
        mp3man::checkSong(n, "false");
        mp3man::trashSong(n, false);
        break;
    case 2:
        mixDiscMan::checkSong(n, "false");
        mixDiscMan::trashSong(n);
        break;
    case 3:
        playlistMan::checkSong(n, "false");
        playlistMan::trashSong(n);
        break;
    default: break;
    }
    unload();
}

// The song is looked up by its ID first, so the revert reopens it at its current place.
void frmSongDetails::mnuSongRevert_Click()
{
    // The edits are dropped: the window is filled again from the stored song.
    reopen(m_fromListMode, shownSongNum(), false);
}

void frmSongDetails::mnuSongFindInLibrary_Click()
{
    libraryMan::findMatchingSong(m_fromListMode, shownSongNum());
}

void frmSongDetails::mnuSettingsGuess_Click(int mode)
{
    // The two guess modes exclude each other, and the choice is stored in libraryMan.
    mnuSettingsGuessFolder->setChecked(mode == 0);
    mnuSettingsGuessFilename->setChecked(mode == 1);
    libraryMan::setGuessMode(mode);
}

// ---- Copy panel

void frmSongDetails::imgCopyFrom_Click(int row, int index)
{
    // The match values are read from the boxes at the time of the click, so unsaved edits are
    // used.
    const QString artist = txtSongDetails[5]->text();
    const QString album = txtSongDetails[6]->text();
    const QString folder = typedPath::text(txtSongDetails[3]);
    auto ask = [](const QString& question) { return dialogs::msgBox(question, dialogs::vbYesNo) == dialogs::vbYes; };
    // The match kinds of the indexes, and the match value that each takes from the window.
    const QString kinds[4] = {"artist", "album", "folder", "checked"};
    const QString values[4] = {artist, album, folder, QString()};
    const QString kind = index >= 0 && index < 4 ? kinds[index] : QString();
    const QString match = index >= 0 && index < 4 ? values[index] : QString();

    switch (row) {
    case 0: { // artist
        const QString questions[4] = {"Replace artist name '" + m_previousArtist + "' in all songs songs to '" + artist + "'?",
                                      "Copy this Artist Name to all songs with the same Album Name as this song?",
                                      "Copy this Artist Name to all songs in the same folder as this song?",
                                      "Copy this Artist Name to all songs that are check marked?"};
        if (!ask(questions[index]))
            return;
        // Replace-all at index 0 matches songs on the artist name as it was filled, then makes the
        // new name the one matched next. For example, after a fill with "Abb" and an edit to
        // "Abba", every song with "Abb" gets "Abba", and a second replace would match "Abba".
        libraryMan::copyDetailToSongs("Artist", artist, kind, index == 0 ? m_previousArtist : match);
        if (index == 0)
            m_previousArtist = artist;
        break;
    }
    case 1: { // album, no index 0
        if (index < 1)
            return;
        const QString questions[4] = {QString(), "Replace album name '" + m_previousAlbum + "' in all songs to '" + album + "'?",
                                      "Copy this Album Name to all songs in the same folder as this song?",
                                      "Copy this Album Name to all songs that are check marked?"};
        if (!ask(questions[index]))
            return;
        // The album row's index 1 is a replace-all as well, matched on the album name as it was
        // filled.
        libraryMan::copyDetailToSongs("Album", album, kind, index == 1 ? m_previousAlbum : match);
        if (index == 1)
            m_previousAlbum = album;
        break;
    }
    case 2: {
        const QString questions[4] = {"Copy this Genre to all songs by the same Artist as this song?",
                                      "Copy this Genre to all songs with the same Album Name as this song?",
                                      "Copy this Genre to all songs in the same folder as this song?",
                                      "Copy this Genre to all songs that are check marked?"};
        if (ask(questions[index]))
            libraryMan::copyDetailToSongs("Genre", txtSongDetails[7]->text(), kind, match);
        break;
    }
    case 3: {
        const QString questions[4] = {"Set mood for all songs matching this Artist name?",
                                      "Set mood for all songs matching this Album name?",
                                      "Set mood for all songs in this folder?", "Set mood for all songs that are check marked?"};
        if (ask(questions[index]))
            libraryMan::copyDetailToSongs("mood", txtSongDetails[9]->text(), kind, match);
        break;
    }
    case 4: {
        const QString questions[4] = {"Set Volume label for all songs matching this Artist name?",
                                      "Set Volume label for all songs matching this Album name?",
                                      "Set Volume label for all songs in this folder?",
                                      "Set Volume label for all songs that are check marked?"};
        if (ask(questions[index]))
            libraryMan::copyDetailToSongs("Volume Label", txtSongDetails[8]->text(), kind, match);
        break;
    }
    case 5: {
        const QString questions[4] = {"Set Rating for all songs matching this Artist name?",
                                      "Set Rating for all songs matching this Album name?",
                                      "Set Rating for all songs in this folder?",
                                      "Set Rating for all songs that are check marked?"};
        if (!ask(questions[index]))
            return;
        // The rating text, such as "20%", is parsed into a number and stored with a leading space
        // when it is non-negative, as songNumCaption writes numbers.
        const double rating = rt::val(lblSongDetails[23]->text());
        libraryMan::copyDetailToSongs("Rating", (rating >= 0 ? " " : "") + rt::str(rating), kind, match);
        break;
    }
    default: break;
    }
}

// ---- Side panels

QFrame* frmSongDetails::panel(int which) const
{
    // Index 0 is the ID3 panel, 1 the remix panel, and any other index the neighbour panel.
    return which == 0 ? frID3Tag : which == 1 ? frRemixes : frNeighbors;
}

void frmSongDetails::pbSubSection_MouseUp(int index, int /*button: any button acts*/)
{
    pbSubSection[index]->setRaised(false);
    QFrame* p = panel(index);
    // Each toggle puts the panel back at its fixed place, so a panel dragged elsewhere returns
    // there. The neighbour panel is placed before it is shown, the others after.
    if (index == 0) {
        p->setVisible(!p->isVisible());
        ui::place(p, 1020, 60, ui::width(p), ui::height(p));
    } else if (index == 1) {
        p->setVisible(!p->isVisible());
        ui::place(p, 200, 60, ui::width(p), ui::height(p));
    } else {
        ui::place(p, 1380, 960, ui::width(p), ui::height(p));
        p->setVisible(!p->isVisible());
    }
    p->raise();
}

void frmSongDetails::header_MouseDown(int which, int button, int x, int y)
{
    if (button != 1)
        return;
    // The grab point is kept in twips relative to the header, which lies at the panel's top-left
    // corner.
    m_dragFrom[static_cast<size_t>(which)] = QPoint(x, y);
    panel(which)->raise();
}

void frmSongDetails::header_MouseMove(int which, int buttons, int x, int y)
{
    QFrame* p = panel(which);
    const QPoint from = m_dragFrom[static_cast<size_t>(which)];
    // The panel moves by the pointer's distance from the grab point, so the grabbed spot stays
    // under the pointer. For example, a grab at (500, 100) and a move to (530, 90) shift it 30
    // right and 10 up. Only places with left and top above 0 are taken, and only while the held
    // buttons are code 1 alone.
    const int left = ui::left(p) + x - from.x();
    const int top = ui::top(p) + y - from.y();
    if (left > 0 && top > 0 && buttons == 1)
        ui::place(p, left, top, ui::width(p), ui::height(p));
}

void frmSongDetails::lbcCopy_MouseUp(int index, int button)
{
    if (button != 1 || index < 0 || index > 3)
        return;
    // The tag's title (6), artist (7), album (8) and genre (11) go into boxes 0, 5, 6 and 7. An
    // empty tag value leaves the box as it is.
    const int from[4] = {6, 7, 8, 11};
    const int into[4] = {0, 5, 6, 7};
    const QString value = lbID3[from[index]]->text();
    if (!value.isEmpty())
        txtSongDetails[into[index]]->setText(value);
}

void frmSongDetails::lblNeighbor_DblClick(bool after)
{
    const QString caption = (after ? lblNeighborAfter : lblNeighborBefore)->text().toLower();
    // These captions mean there is no neighbour to open.
    if (caption == "(none)" || caption == "(different album)")
        return;
    const int shown = shownSongNum();
    // The neighbour is taken by number in the library (mode 0), one before or after the shown
    // number.
    const int m = shown + (after ? 1 : -1);
    if (shown >= 1 && m >= 1 && m <= libraryMan::getSongCount())
        reopen(0, m);
}

// ---- Remix panel

void frmSongDetails::grid_MouseDown(int /*button*/, int x, int y)
{
    // The press position, in twips, is turned back into pixels for the grid's row and column
    // lookup.
    const int row = grid->rowAt(ui::px(y));
    const int col = grid->columnAt(ui::px(x));
    if (row >= 0)
        grid->setRow(row);
    if (col >= 0)
        grid->setCol(col);
    // Presses in the top 300 twips, outside any row, or outside the REMOVE column (column 1) only
    // move the grid's cursor.
    if (y < 300 || row < 0 || grid->col() != 1)
        return;
    grid->setCol(0);
    grid->writeRow(grid->row()); // a long grid's row out of view has its cells written first
    // The remix is removed by the ID held in column 0, which is hidden at width 0.
    libraryMan::removeSongRemix(shownSongNum(), grid->textMatrix(grid->row(), 0));
}

void frmSongDetails::grid_DblClick()
{
    if (grid->col() == 1)
        return; // the press has removed the entry already
    grid->setCol(0);
    grid->writeRow(grid->row());
    // The ID in column 0 gives the remix's library number, which is opened in place of this
    // window.
    const int n = libraryMan::getSongNumByID(grid->textMatrix(grid->row(), 0));
    if (n > 0)
        reopen(0, n);
    else
        dialogs::msgBox("Couldn't find this song in the current library");
}

void frmSongDetails::lbcRemix_MouseUp(int index, int button)
{
    if (button != 1)
        return;
    // Index 0 searches for remixes, 1 links the checkmarked songs, and 2 hides the panel.
    const int n = shownSongNum();
    if (index == 0)
        libraryMan::autoFindRemixes(n);
    else if (index == 1) {
        // The shown song is always one of the songs linked, checked or not before.
        libraryMan::checkSong(n, "true");
        libraryMan::setCheckedAsRemixes();
    } else if (index == 2)
        frRemixes->hide();
}

// ---- Filling from a song and storing into it

void frmSongDetails::showSong(song& s)
{
    // A window still open on another song stores its edits first, as a close would.
    if (visibleNow())
        listman::updateSongDetails();
    frmSongDetails* f = frmSongDetails::get();
    // The mode, number and ID are set first, because everything below that calls shownSongNum
    // depends on them.
    f->fromListMode(s.m_listNum);
    f->lblSongNum->setText(songNumCaption(s.m_num));
    f->shownSongID(s.IDnum());

    f->txtSongDetails[0]->setText(s.title());
    // Names read as the user reads them (a byte that is not text as "\xE9"); the boxes keep the
    // names themselves for the guesses and matches made from them.
    typedPath::show(f->txtSongDetails[1], s.longFilename());
    typedPath::show(f->txtSongDetails[2], s.shortFilename());
    typedPath::show(f->txtSongDetails[3], s.folder());

    f->opnOffline->setChecked(s.m_offline);
    f->opnOnline->setChecked(!s.m_offline);
    f->chkNeverChoose->setChecked(s.m_neverChoose);

    // The offline options, the copy panel, Find, and the remix and neighbour views belong only to
    // library songs; "Find song in library" belongs only to songs of the other lists.
    const bool library = s.m_listNum == 0;
    f->opnOffline->setEnabled(library);
    f->opnOnline->setEnabled(library);
    f->frameCopy->setVisible(library);
    f->pbLocateFile->setVisible(library);
    f->pbSubSection[1]->setVisible(library);
    f->pbSubSection[2]->setVisible(library);
    f->mnuSongFindInLibrary->setVisible(!library);
    f->mnuSongViewRemixes->setVisible(library);
    f->mnuSongViewNeighbors->setVisible(library);

    // The neighbour boxes are filled before rememberFilledValues, so their baseline is the filled
    // state.
    libraryMan::showNeighborLinks(s.m_num);

    f->txtSongDetails[5]->setText(s.artist());
    f->txtSongDetails[6]->setText(s.album());
    f->txtSongDetails[7]->setText(s.storedGenre());
    f->txtSongDetails[9]->setText(s.mood());
    f->txtSongDetails[8]->setText(s.volumeLabel());
    // The copy name is the copy path followed by the filename, and it can be edited only for mp3
    // player (1) and mix disc (2) songs.
    typedPath::show(f->txtSongDetails[4], s.copyPath() + s.copyFilename());
    f->txtSongDetails[4]->setEnabled(s.m_listNum == 1 || s.m_listNum == 2);

    const ID3Tag id3 = s.id3Tag();
    const std::array<QString, 12> tag = {id3.TrackNum, id3.EncodedBy, id3.URL,   id3.Copywrite,
                                         id3.OriginalArtist, id3.Composer, id3.Title, id3.Artist,
                                         id3.Album,    id3.Year,      id3.Comment, id3.Genre};
    for (size_t i = 0; i < tag.size(); ++i)
        f->lbID3[i]->setText(tag[i]);
    // Twelve tag values fill rows 0 to 11, and the tag version fills row 12.
    f->lbID3[12]->setText(rt::str(id3.tagVersion));

    f->lblFileSize->setText(sizeCaption(s.fileSize()));
    f->lblDuration->setText(s.duration());
    setRatingMeter(s);
    // These are the names that the replace-all pictures match on.
    f->previousAlbum(s.album());
    f->previousArtist(s.artist());
    // Recorded after every fill, so only the user's later changes count as edits.
    f->rememberFilledValues();

    // Shown again as it opens, also where a window manager had minimised it.
    ui::showRestored(f);
    // Drawn after the window is shown, because drawRemixGrid returns unless the window is visible.
    drawRemixGrid(s);
}

void frmSongDetails::setRatingMeter(const song& s)
{
    if (!exists())
        return;
    frmSongDetails* f = frmSongDetails::get();
    for (int i = 0; i <= 10; ++i)
        f->imgRatingArrow[i]->setVisible(10 * i - 50 == s.m_rating);
    f->lblSongDetails[23]->setText(rt::str(s.m_rating) + "%");
}

bool frmSongDetails::storeInto(song& s)
{
    // The window must be visible; otherwise the error is logged and nothing changes.
    if (!visibleNow()) {
        mainModule::logError("song(" + rt::str(s.m_num) + ").updateDetails",
                             "Couldn't get details from song details form, because the form doesn't appear to be "
                             "loaded, although it may just be invisible");
        return false;
    }
    frmSongDetails* f = frmSongDetails::get();
    // A song takes only what the user changed since the fill: whatever else the window shows may
    // be older than a sync or a tool that changed the song while the window was open.
    bool changed = false;
    // The result is true when any field of the song was changed.
    auto text = [f](int i) { return f->txtSongDetails[static_cast<size_t>(i)]->text(); };
    auto wanted = [f](int field) { return f->fieldEdited(field); };
    // A box's text goes into its field as typed.
    auto field = [&](int box, songTexts::Field member) {
        // A field is written only when the user edited it and it differs from the song's value.
        if (wanted(box) && s.view(member) != text(box)) {
            s.setText(member, text(box));
            changed = true;
        }
    };
    field(0, songTexts::Title);
    field(5, songTexts::Artist);
    field(6, songTexts::Album);
    // Genre and mood go through their own setters instead of setText.
    if (wanted(7) && s.view(songTexts::Genre) != text(7)) {
        s.genre(text(7));
        changed = true;
    }
    if (wanted(9) && s.view(songTexts::Mood) != text(9)) {
        s.mood(text(9));
        changed = true;
    }
    field(8, songTexts::VolumeLabel);
    // The offline choice and the neighbour boxes belong only to a library song shown as itself
    // (for a song of another list the boxes show the library song with the window's number).
    const bool librarySong = f->fromListMode() == 0 && s.m_listNum == 0;
    if (librarySong && wanted(kOfflineField) && s.m_offline != f->opnOffline->isChecked()) {
        s.m_offline = f->opnOffline->isChecked();
        changed = true;
    }
    if (wanted(kNeverChooseField) && s.m_neverChoose != f->chkNeverChoose->isChecked()) {
        s.m_neverChoose = f->chkNeverChoose->isChecked();
        changed = true;
    }
    if (librarySong && wanted(kNeighborBeforeField) && s.m_neighborBefore != f->chNeighborBefore->isChecked()) {
        libraryMan::setNeighborLink(s.IDnum(), "before", f->chNeighborBefore->isChecked());
        changed = true;
    }
    if (librarySong && wanted(kNeighborAfterField) && s.m_neighborAfter != f->chNeighborAfter->isChecked()) {
        libraryMan::setNeighborLink(s.IDnum(), "after", f->chNeighborAfter->isChecked());
        changed = true;
    }
    if (wanted(kDurationField) && s.view(songTexts::Duration) != f->lblDuration->text()) {
        s.duration(f->lblDuration->text());
        changed = true;
    }
    return changed;
}

namespace {
// The song the window shows, of the list it was opened from; nullptr when its list no longer
// holds it.
songPtr shownSong(const frmSongDetails& f)
{
    // The song is looked up by its ID as well as its number, so a reordered list still yields it.
    const int n = f.shownSongNum();
    if (n < 1)
        return nullptr;
    switch (f.fromListMode()) {
    case 0: return n <= libraryMan::getSongCount() ? libraryMan::songAt(n) : nullptr;
    case 1: return n <= mp3man::getSongCount() ? mp3man::getSongReference(n) : nullptr;
    case 2: return mixDiscMan::songAt(n);
    case 3: return n <= playlistMan::getSongCount() ? playlistMan::getSongReference(n) : nullptr;
    default: return nullptr;
    }
}
}

void frmSongDetails::drawRemixGrid(const song& s)
{
    if (!visibleNow())
        return;
    frmSongDetails* f = frmSongDetails::get();
    // Only a song that is the one shown at its current number has its grid drawn.
    if (f->shownSongNum() != s.m_num)
        return;
    // During a bulk change (remixes found for many songs) the grid is drawn once it ends, or as
    // the window answers, with the remixes of the song shown then.
    static const char key = 0;
    if (bulkChange::defer(&key, [] {
            if (!visibleNow())
                return;
            if (const songPtr shown = shownSong(*frmSongDetails::get()))
                fillRemixGrid(*shown);
        }))
        return;
    fillRemixGrid(s);
}

namespace {
// Counts every grid fill; remixGridFills reads it.
quint64 g_remixGridFills = 0;
}

quint64 frmSongDetails::remixGridFills() { return g_remixGridFills; }

namespace {
// A song of more remixes than this has the cells of its remix grid's rows written as they come
// into view: the cells of a hundred thousand rows took seconds to write in one step.
constexpr int kRemixRowsWrittenWhole = 1000;
// The remixes the grid's rows show, row r the remix r - 1, while they are written as they come
// into view.
std::vector<songPtr> g_remixRows;

QStringList remixRow(const song& r)
{
    // The eight cells follow the header's column order: ID, REMOVE, number, artist, album, title,
    // folder, filename.
    return {r.IDnum(), "REMOVE", rt::str(r.getNum()), r.artist(), r.album(), r.title(), r.folder(), r.longFilename()};
}
}

void frmSongDetails::fillRemixGrid(const song& s)
{
    ++g_remixGridFills;
    frmSongDetails* f = frmSongDetails::get();
    FlexGrid* g = f->grid;
    std::vector<songPtr> rows;
    // Only remixes with a library number above 0 get a row.
    for (const QString& id : s.remixList()) {
        songPtr r = libraryMan::getSongReference(id);
        if (r->getNum() > 0)
            rows.push_back(std::move(r));
    }
    // More than kRemixRowsWrittenWhole remixes switch the grid to rows written as they come into
    // view.
    const bool inView = rows.size() > static_cast<size_t>(kRemixRowsWrittenWhole);
    // The previous row writer is dropped before the grid is resized, so it is not called for the
    // old rows.
    g->setRowWriter({});
    // A long grid's rows go first, each at no more than the cost of its cells.
    if (g->rows() > kRemixRowsWrittenWhole + 1)
        g->setRows(1);
    g->setFixedRows(0);
    g->setRows(0);
    g->setCols(8);
    g->setNameColumns({6, 7}); // the folder and the file's name
    // The header row is one tab-separated item.
    g->addItem("ID\tREMOVE\t#\tArtist\tAlbum\tTitle\tFolder\tFilename");
    g_remixRows.clear();
    if (!inView) {
        for (const songPtr& r : rows)
            g->addRow(remixRow(*r));
    } else {
        // The head fixed while it has a row under it and no more (the fix restyles every row);
        // then a row for each remix, written as it comes into view.
        g->setRows(2);
        g->setFixedRows(1);
        g_remixRows = std::move(rows);
        // Row r shows remix r - 1. Rows outside 1 to the number of remixes, the header included,
        // are left alone.
        g->setRowWriter([g](int row) {
            if (row >= 1 && static_cast<size_t>(row) <= g_remixRows.size()) {
                const QStringList cells = remixRow(*g_remixRows[static_cast<size_t>(row) - 1]);
                for (int c = 0; c < cells.size(); ++c)
                    g->setTextMatrix(row, c, cells[c]);
            }
        });
        // One row for each remix plus the header.
        g->setRows(static_cast<int>(g_remixRows.size()) + 1);
    }
    // In the whole-grid path the header is fixed once at least one remix row follows it.
    if (g->rows() > 1 && g->fixedRows() != 1)
        g->setFixedRows(1);
    if (g->rows() >= 1) {
        // Column 0, the ID, is hidden at width 0; REMOVE, number, folder and filename get fixed
        // widths.
        g->setColWidth(0, 0);
        g->setColWidth(1, 800);
        g->setColWidth(2, 500);
        g->setColWidth(6, 4000);
        g->setColWidth(7, 4000);
    }
    // Every cell is made with its column's alignment; a column of another one is set anew.
    for (int c = 0; c < g->cols(); ++c)
        if (g->colAlignment(c) != FlexGrid::LeftCenter)
            g->setColAlignment(c, FlexGrid::LeftCenter);
    // The rows in view are written now; in the lazy case the rest are written by the row writer as
    // they scroll in.
    g->writeRowsInView();
}
