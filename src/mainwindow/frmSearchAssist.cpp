/*
 * A tool window that builds the main window's search text from field and value terms. Only one
 * window exists at a time: get builds it on first use, and unload clears the pointer before hiding
 * it and deferring its deletion. The constructor copies the main window's current search text into
 * its own box and places itself below the main window's filter box. Add appends one term for the
 * chosen field; Close writes the text back to the main window, runs its apply handler and unloads.
 */
#include "mainwindow/frmSearchAssist.h"
#include "core/toolBox.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/frmMain.h"
#include "moods/genreManager.h"
#include "platform/events.h"
#include "platform/ui.h"
#include <QCloseEvent>
#include <QLabel>

namespace {
// The one loaded window; null while none is loaded. get sets it and unload clears it.
frmSearchAssist* g_instance = nullptr;

// The field entries and the keys their terms begin with; a key ending in "!" takes no value.
const char* const kFields[31][2] = {
    {"(Select Field Type)", ""}, {"Artist", "artist:"}, {"Album", "album:"}, {"Title", "title:"},
    {"Genre", "genre:"}, {"Mood", "mood:"}, {"Filename", "filename:"}, {"Folder", "folder:"}, {"ID #", "id:"},
    {"Online", "online:!"}, {"Offline", "offline:!"}, {"Has remixes", "remix:!"}, {"Has neighbor links", "link:!"},
    {"Is checkmarked", "checked:!"}, {"Is song number", "num:"}, {"File Type", "type:"},
    {"Duration Less than (minutes)", "dur<:"}, {"Duration Greater than (minutes)", "dur>:"},
    {"Duration Equal to", "dur=:"}, {"ID3 Tag's Year", "id3_year:"}, {"ID3 Tag's Track #", "id3_track:"},
    {"ID3 Tag's Encoded by", "id3_encoded:"}, {"ID3 Tag's URL", "id3_url:"},
    {"ID3 Tag's Copywrite date", "id3_copywrite:"}, {"ID3 Tag's Original artist", "id3_original:"},
    {"ID3 Tag's Composer", "id3_composer:"}, {"ID3 Tag's Title", "id3_title:"}, {"ID3 Tag's Arist", "id3_artist:"},
    {"ID3 Tag's Album", "id3_album:"}, {"ID3 Tag's Comment", "id3_comment:"}, {"ID3 Tag's Genre", "id3_genre:"}};

// A 1000 by 300 twip picture button with its picture scaled to the box's pixel size. A press
// raises it; the caller's release handler lowers it again.
PictureBox* button(QWidget* parent, int left, int top, const QPixmap& picture)
{
    auto* pb = new PictureBox(parent);
    ui::place(pb, left, top, 1000, 300);
    pb->setPicture(picture.scaled(pb->size()));
    QObject::connect(pb, &PictureBox::mouseDown, pb, [pb] { pb->setRaised(true); });
    return pb;
}
}

// The constructor copies the main window's search text only when the window is first built, so
// later calls return the same window with its edited text until it is unloaded.
frmSearchAssist* frmSearchAssist::get()
{
    if (!g_instance)
        g_instance = new frmSearchAssist();
    return g_instance;
}

bool frmSearchAssist::exists() { return g_instance != nullptr; }

// The pointer is cleared before the window is hidden, so exists() is false from then on and a
// later get builds a fresh window. The deletion is deferred because unload can run inside one of
// the window's own handlers, such as Close's release.
void frmSearchAssist::unload()
{
    if (!g_instance)
        return;
    frmSearchAssist* f = g_instance;
    g_instance = nullptr;
    f->hide();
    f->deleteLater();
}

// The pointer is compared with this, so a window that has already been unloaded never unloads the
// newer one.
void frmSearchAssist::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (g_instance == this)
        unload();
}

// A fixed tool window: a title and a close box, no minimise or maximise box.
frmSearchAssist::frmSearchAssist(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("frmSearchAssist");
    setWindowTitle("Search Assistant");
    // The sizes are in twips and ui::px turns them into pixels.
    setFixedSize(ui::px(5400), ui::px(1860));
    auto* lblField = new QLabel("Field", this);
    ui::place(lblField, 120, 60, 2400, 240);
    auto* lblValue = new QLabel("Value", this);
    ui::place(lblValue, 2640, 60, 2600, 240);
    cmbField = new QComboBox(this);
    ui::place(cmbField, 120, 300, 2400, 315);
    txtValue = new QLineEdit(this);
    txtValue->setToolTip("Enter search term");
    ui::place(txtValue, 2640, 300, 2600, 315);
    txtFilter = new QLineEdit(this);
    ui::place(txtFilter, 120, 780, 5120, 315);
    frmImages* img = frmImages::get();
    pbAdd = button(this, 120, 1320, img->imgButton[0]);
    pbGenreMan = button(this, 2160, 1320, img->imgButton[2]);
    pbClose = button(this, 4200, 1320, img->imgButton[0]);

    // Load
    frmMain* m = frmMain::get();
    txtFilter->setText(m->txtFilter->text());
    // The global origin of the main window plus the filter box's offset, moved 240 twips right and
    // 600 twips down, gives the wanted top-left corner.
    const QPoint origin = m->mapToGlobal(QPoint(0, 0));
    // Below the main window's filter box, wholly on the work area (a main window against the
    // screen's right edge would leave part of it beside the screen).
    move(ui::placeOfCutFrame(QPoint(origin.x() + ui::px(ui::left(m->txtFilter) + 240),
                                  origin.y() + ui::px(ui::top(m->txtFilter) + 600)),
                           size()));
    // The captions are drawn over the pictures that button() has already set.
    toolBox::printCentered(pbClose, "Close");
    toolBox::printCentered(pbAdd, "Add");
    toolBox::printCentered(pbGenreMan, "Genres");
    // The entries are added in kFields order, so a combo index is also a row of kFields, which
    // addTerm relies on.
    for (const auto& f : kFields)
        cmbField->addItem(f[0]);
    cmbField->setCurrentIndex(0);
    pbGenreMan->hide();

    // activated fires only on a choice by the user, so the setCurrentIndex above does not clear
    // the value box.
    connect(cmbField, &QComboBox::activated, this, [this] { cmbFieldClick(); });
    connect(pbAdd, &PictureBox::mouseUp, this, [this] {
        pbAdd->setRaised(false);
        addTerm();
    });
    connect(pbGenreMan, &PictureBox::mouseUp, this, [this] {
        pbGenreMan->setRaised(false);
        genreManager::showGenreList();
    });
    connect(pbClose, &PictureBox::mouseUp, this, [this] {
        pbClose->setRaised(false);
        closeAndApply();
    });
}

void frmSearchAssist::cmbFieldClick()
{
    txtValue->clear();
    // Only the entry "Genre" matches, because its lowercase text is compared whole; "ID3 Tag's
    // Genre" leaves the button hidden.
    pbGenreMan->setVisible(cmbField->currentText().toLower() == "genre");
}

void frmSearchAssist::addTerm()
{
    if (!txtFilter->text().isEmpty())
        txtFilter->setText(txtFilter->text() + ";");
    const int index = cmbField->currentIndex();
    // Index 0 is the "(Select Field Type)" entry and adds no key; 1 to 30 are the rows of kFields.
    if (index < 1 || index > 30)
        return;
    QString key = kFields[index][1];
    // A key ending in "!" loses the mark and takes no value. For example, "album:X" followed by
    // "Online" becomes "album:X;online:", while "Artist" with the value Abba gives
    // "album:X;artist:Abba".
    if (key.endsWith('!')) {
        key.chop(1);
        txtFilter->setText(txtFilter->text() + key);
    } else {
        txtFilter->setText(txtFilter->text() + key + txtValue->text());
    }
}

void frmSearchAssist::closeAndApply()
{
    frmMain* m = frmMain::get();
    // The text is written back first, so the apply handler runs on it.
    m->txtFilter->setText(txtFilter->text());
    m->pbApplyFilter_MouseUp(1, 0, 0, 0);
    // Pending events are processed before the window is unloaded.
    doEvents();
    unload();
}
