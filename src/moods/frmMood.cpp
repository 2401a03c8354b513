/*
 * Builds and drives the single Mood Ring window: seven coloured frames each holding a genre combo,
 * the ring picture the dots are dragged on, the preset and mood filter combos, and a growable
 * column of mood set controls. Nearly all state and drawing belong to genreManager; the window
 * turns user events such as dot drags, combo picks, set renames, closes and share handle drags
 * into genreManager calls. The set column is four parallel vectors indexed from 1, and their
 * widgets carry a setIndex property so that one event filter can tell which set an event belongs
 * to. loadSetControls and unloadSetControls keep the vectors and those properties in step.
 */
#include "moods/frmMood.h"
#include "platform/Application.h"
#include "platform/drives.h"
#include "platform/faces.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "mixdisc/mixDiscMan.h"
#include "moods/genreManager.h"
#include "platform/dialogs.h"
#include "platform/sortedList.h"
#include "platform/ui.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

namespace {
// The single window, created by get() and cleared by unload().
frmMood* g_instance = nullptr;

// Description and pattern pairs separated by |, passed to the file dialogs.
const QString kMoodSetFilter = "Velloquin Mood Sets (*.vqm)|*.vqm|All Files (*.*)|*.*";
const QRgb kComboBack = 0xA09EF1;  // &HF19EA0
const QRgb kButtonBack = 0xFFC080; // &H80C0FF

// The colours of the seven dots and their frames.
const std::array<QColor, 7> kDotColours{QColor(230, 60, 60),  QColor(240, 150, 40), QColor(230, 220, 40),
                                        QColor(60, 180, 70),  QColor(50, 170, 230), QColor(70, 80, 210),
                                        QColor(170, 70, 200)};

// Sets the colour in every palette role a control may paint its background with, so that the
// window, labels, combos and buttons all show it.
void setBack(QWidget* w, QRgb colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(colour));
    // The role the control fills its background with (the button role for check boxes and
    // option buttons).
    p.setColor(w->backgroundRole(), QColor(colour));
    p.setColor(QPalette::Base, QColor(colour));
    p.setColor(QPalette::Button, QColor(colour));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// Draws a shaded dot whose gradient centre is offset towards the upper left and runs from a
// lighter to a darker shade of the colour. The one-pixel black outline is inset by a pixel so that
// it is not clipped.
QPixmap dotSprite(const QColor& colour)
{
    QPixmap pm(ui::px(465), ui::px(465));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(pm.width() * 0.35, pm.height() * 0.35, pm.width() * 0.6);
    g.setColorAt(0, colour.lighter(160));
    g.setColorAt(1, colour.darker(130));
    p.setBrush(g);
    p.setPen(QPen(Qt::black, 1));
    p.drawEllipse(QRectF(1, 1, pm.width() - 2, pm.height() - 2));
    return pm;
}

// Fills the window colour, then draws a disc of radius 2800 units centred at (2800, 2800), with
// dashed guide circles at a quarter, a half and three quarters of the radius.
QPixmap ringArtwork(int w, int h)
{
    QPixmap pm(w, h);
    pm.fill(QColor(0xCB, 0xD6, 0xBA));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(ui::px(2800), ui::px(2800));
    const double r = ui::px(2800);
    QRadialGradient g(c, r);
    g.setColorAt(0, QColor(255, 255, 230));
    g.setColorAt(1, QColor(120, 160, 200));
    p.setBrush(g);
    p.setPen(QPen(QColor(60, 60, 90), 2));
    p.drawEllipse(c, r, r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(60, 60, 90, 90), 1, Qt::DashLine));
    for (int k = 1; k < 4; ++k)
        p.drawEllipse(c, r * k / 4, r * k / 4);
    return pm;
}

// A red triangle pointing right, inset 10% from the left and 15% from the top and bottom.
QPixmap arrowPicture()
{
    QPixmap pm(ui::px(375), ui::px(375));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(200, 40, 40));
    p.setPen(Qt::NoPen);
    const double w = pm.width(), h = pm.height();
    const QPointF pts[3] = {{w * 0.1, h * 0.15}, {w * 0.9, h * 0.5}, {w * 0.1, h * 0.85}};
    p.drawPolygon(pts, 3);
    return pm;
}

// Creates a label placed in layout units, boxed when border is set.
QLabel* label(QWidget* parent, const QString& text, int l, int t, int w, int h, bool border)
{
    auto* lb = new QLabel(text, parent);
    if (border)
        lb->setFrameStyle(QFrame::Box | QFrame::Plain);
    // Captions start at the top of their box: those framing a row of controls stand above it.
    lb->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui::place(lb, l, t, w, h);
    return lb;
}

frmMood::LabelButton* button(QWidget* parent, const QString& text, int l, int t, int w, int h)
{
    auto* b = new frmMood::LabelButton(text, parent, kButtonBack);
    ui::place(b, l, t, w, h);
    return b;
}

// The combo is not editable, so the user can only pick listed entries.
QComboBox* combo(QWidget* parent, int l, int t, int w, int h)
{
    auto* c = new QComboBox(parent);
    c->setEditable(false);
    setBack(c, kComboBack);
    ui::place(c, l, t, w, h);
    return c;
}
}

// formLoad runs here, after construction, so genres and presets are loaded on the first get().
frmMood* frmMood::get()
{
    if (!g_instance) {
        g_instance = new frmMood();
        g_instance->formLoad();
    }
    return g_instance;
}

bool frmMood::exists() { return g_instance != nullptr; }

void frmMood::unload()
{
    Application::deleteWindow(std::exchange(g_instance, nullptr));
}

frmMood::frmMood(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("frmMood");
    setWindowTitle("Mood Ring");
    setBack(this, 0xCBD6BA); // &HBAD6CB
    QFont f = faces::font("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);
    setFixedSize(ui::px(9420), ui::px(7290));
    buildControls();
}

void frmMood::buildControls()
{
    // Label1 is the boxed frame of the preset row: imgDelete, cmbPreset and the Save as preset
    // button all sit inside its box.
    Label1 = label(this, "        Load Preset:", 120, 60, 4935, 735, true);
    imgDelete = label(this, QString(), 240, 360, 360, 330, false);
    imgDelete->setToolTip("Click to delete the current preset");
    cmbPreset = combo(this, 720, 360, 2715, 360);
    lbcSavePreset = button(this, "Save as preset", 3540, 420, 1455, 255);
    lbcSavePreset->onClick = [] { genreManager::savePreset(); };
    Label5 = label(this, "Limit this ring to music of this mood:", 5220, 60, 4000, 300, false);
    cmbEmo = combo(this, 5160, 360, 3255, 360);
    lbcHelpMoodRing = button(this, "?", 9000, 60, 315, 315);
    lbcHelpMoodRing->onClick = [] { mainModule::showHelp("moodRing"); };

    // Each of the seven rows sits 780 units below the last, starting at 840; e.g. row 6 is at
    // 5520. The frame is filled with a lighter shade of the dot colour, and the combo is a child
    // of the frame, so its position is relative to the frame.
    for (int n = 0; n < 7; ++n) {
        const size_t k = static_cast<size_t>(n);
        picGframe[k] = new PictureBox(this);
        ui::place(picGframe[k], 120, 840 + 780 * n, 2715, 735);
        QPixmap frame(ui::px(2715), ui::px(735));
        frame.fill(kDotColours[k].lighter(150));
        picGframe[k]->setPicture(frame);
        // Wide enough for its own entries ("0-(Unassigned)") in the fonts a desktop has.
        cmbGenre[k] = combo(picGframe[k], 660, 180, 1950, 360);
        imgGenre[k] = dotSprite(kDotColours[k]);
        // n is captured by value, so each handler knows its own dot index.
        connect(cmbGenre[k], &QComboBox::activated, this, [this, n](int) {
            // Only the user's choices act; the program's own selections do nothing.
            const QString text = cmbGenre[static_cast<size_t>(n)]->currentText();
            // The unassigned entry is matched in lower case and clears the dot; any other text
            // places that genre on dot n.
            if (text.toLower() == "0-(unassigned)")
                genreManager::clearGenreDot(n);
            else
                genreManager::placeGenreDot(n, text);
        });
        // Through the filter, keys pressed in the combo reach keyDown and keyUp.
        cmbGenre[k]->installEventFilter(this);
    }
    cmbGenre[0]->setToolTip("Assign a genre to this dot");

    picRing = new PictureBox(this);
    ui::place(picRing, 2940, 900, 5595, 5715);
    picRing->setPicture(ringArtwork(ui::px(5595), ui::px(5715)));
    picRing->setToolTip("For more songs of a particular genre, move that dot closer to the center.");
    QPalette rp = picRing->palette();
    rp.setColor(QPalette::WindowText, Qt::black);
    picRing->setPalette(rp);
    // Click focus lets the ring become the focus widget, which keyHandledByControl then
    // recognises.
    picRing->setFocusPolicy(Qt::ClickFocus);
    picRing->installEventFilter(this);
    // Only the coordinates are used on mouse down and up, plus the button code on moves.
    connect(picRing, &PictureBox::mouseDown, this, [this](int, int, int x, int y) { ringMouseDown(float(x), float(y)); });
    connect(picRing, &PictureBox::mouseMove, this,
            [this](int button, int, int x, int y) { ringMouseMove(button, float(x), float(y)); });
    connect(picRing, &PictureBox::mouseUp, this, [this](int, int, int, int) { ringMouseUp(); });

    imgArrow = new QLabel(this);
    imgArrow->setPixmap(arrowPicture());
    ui::place(imgArrow, 8580, 900, 375, 375);

    lbcManageGenres = button(this, "Manage Genres", 660, 6360, 1515, 315);
    lbcManageGenres->onClick = [] { genreManager::showGenreList(); };
    Label3 = label(this, "Tip: Hold SHIFT to show percent.  Press CAPS LOCK to toggle on/off", 60, 6720, 3015, 495, false);
    Label3->setWordWrap(true);
    QFont small = font();
    small.setPointSizeF(8.25);
    Label3->setFont(small);
    Label2 = label(this, "Start Random Song Selection", 3300, 6660, 2655, 615, true);
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lbcStart = button(this, "Start", 4260, 6960, 795, 255);
    lbcStart->onClick = [this] { lbcStart_Click(); };
    // As high as the Start frame beside it, so that its caption stands clear of the buttons.
    Label4 = label(this, "Mood Set Control", 6780, 6660, 2655, 615, true);
    Label4->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lbcMoodSet[0] = button(this, "Load", 6840, 6960, 555, 255);
    lbcMoodSet[0]->onClick = [this] { loadMoodSetFile(); };
    lbcMoodSet[1] = button(this, "Save", 7440, 6960, 555, 255);
    lbcMoodSet[1]->onClick = [this] { saveMoodSetFile(); };
    lbcAddMoodSet = button(this, "New", 8820, 6960, 555, 255);
    lbcAddMoodSet->onClick = [] { genreManager::createMoodSet(); };

    // Each user pick sends the combo's text as the mood filter.
    connect(cmbEmo, &QComboBox::activated, this, [this](int) { genreManager::setMoodFilter(cmbEmo->currentText()); });
    // A valid pick applies the preset named by that entry.
    connect(cmbPreset, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            genreManager::applyPreset(cmbPreset->itemText(index));
    });
    cmbPreset->installEventFilter(this);

    // Creates set element 1 up front; loadSetControls accepts only the next index, so 1 is the
    // only index it takes while the vectors hold just their unused element 0.
    loadSetControls(1);
}

void frmMood::formLoad()
{
    // Clears the drag and combo state, then has genreManager load the genres and presets.
    m_draggedDot = -1;
    m_focusedCombo = -1;
    genreManager::loadGenres();
    genreManager::loadPresets();
}

void frmMood::addSorted(QComboBox* combo, const QString& text, int fixed)
{
    // Starts the scan at fixed, capped at the count, so the top entries are never compared, then
    // stops at the first entry that sorts after text; e.g. with fixed 1 and [0-(Unassigned),
    // Blues, Rock], "Jazz" goes in at index 2.
    int pos = std::min(fixed, combo->count());
    while (pos < combo->count() && !SortedList::less(text, combo->itemText(pos)))
        ++pos;
    combo->insertItem(pos, text);
}

void frmMood::loadSetControls(int i)
{
    // Only index setControlCount()+1 is accepted, so the four vectors grow together by one and
    // element i stays at position i; any other index is ignored.
    if (i != setControlCount() + 1)
        return;
    auto* shp = new QLabel(this);
    shpMoodSet.push_back(shp);

    auto* txt = new QTextEdit(this);
    txt->setFrameStyle(QFrame::NoFrame);
    txt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txt->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txt->setWordWrapMode(QTextOption::WrapAnywhere);
    txt->setLineWrapMode(QTextEdit::WidgetWidth);
    // Plain text only, since the name is read back with toPlainText.
    txt->setAcceptRichText(false);
    txt->setFont(faces::font("Fixedsys", 9));
    // setIndex ties each widget to its element, so eventFilter can find the set without searching.
    txt->setProperty("setIndex", i);
    txt->installEventFilter(this);
    txtMoodSetLabel.push_back(txt);

    auto* close = new QLabel("X", this);
    close->setStyleSheet("color: rgb(128,0,0); background: transparent;");
    close->setAlignment(Qt::AlignCenter);
    close->setToolTip("Double Click to close this Mood Set");
    close->setProperty("setIndex", i);
    close->installEventFilter(this);
    lbcUnloadMoodSet.push_back(close);

    auto* shift = new QLabel(this);
    shift->setStyleSheet("background-color: rgb(192,0,0);");
    shift->setCursor(Qt::SizeVerCursor);
    shift->setToolTip("Click and drag to adjust percentages");
    shift->setProperty("setIndex", i);
    shift->installEventFilter(this);
    lbMoodSetShift.push_back(shift);

    // The new controls start hidden, and nothing here positions them.
    for (QWidget* w : std::initializer_list<QWidget*>{shp, txt, close, shift})
        w->hide();
}

void frmMood::unloadSetControls(int i)
{
    // Element 1 is never removed, and indexes out of range are ignored.
    if (i < 2 || i > setControlCount())
        return;
    const size_t k = static_cast<size_t>(i);
    for (QWidget* w : std::initializer_list<QWidget*>{shpMoodSet[k], txtMoodSetLabel[k], lbcUnloadMoodSet[k], lbMoodSetShift[k]})
        w->deleteLater();
    shpMoodSet.erase(shpMoodSet.begin() + i);
    txtMoodSetLabel.erase(txtMoodSetLabel.begin() + i);
    lbcUnloadMoodSet.erase(lbcUnloadMoodSet.begin() + i);
    lbMoodSetShift.erase(lbMoodSetShift.begin() + i);
    // The elements after it take the lower indexes.
    for (int j = i; j <= setControlCount(); ++j) {
        const size_t m = static_cast<size_t>(j);
        txtMoodSetLabel[m]->setProperty("setIndex", j);
        lbcUnloadMoodSet[m]->setProperty("setIndex", j);
        lbMoodSetShift[m]->setProperty("setIndex", j);
    }
}

// ---- Events

bool frmMood::event(QEvent* event)
{
    // The base handler runs first; activate() follows only when the event is an activation of this
    // window.
    const bool result = QWidget::event(event);
    if (m_activation.isActivation(this, event))
        activate();
    return result;
}

void frmMood::activate()
{
    // On each activation this forgets the focused combo, selects set 1, and has genreManager
    // redraw the set column and list the library's moods.
    m_focusedCombo = -1;
    genreManager::selectMoodSet(1);
    genreManager::drawMoodSetColumn();
    genreManager::listLibraryMoods();
}

void frmMood::ringMouseDown(float x, float y)
{
    // The dot under the point is kept as the dragged dot; only values 0 to 6 lead to moves.
    m_draggedDot = genreManager::dotAtPoint(x, y);
}

void frmMood::ringMouseMove(int button, float x, float y)
{
    // Moves the dot only while button code 1 (the left button) is held and a dot was grabbed.
    if (button == 1 && m_draggedDot >= 0 && m_draggedDot <= 6)
        genreManager::moveGenreDot(m_draggedDot, x, y);
}

void frmMood::ringMouseUp()
{
    m_draggedDot = -1;
}

void frmMood::handleMouseMove(int i, int button, float y)
{
    if (button != 1 || i < 1 || i >= setControlCount())
        return;
    QLabel* handle = lbMoodSetShift[static_cast<size_t>(i)];
    // The first move records where in the handle the pointer grabbed it. Later moves shift the
    // handle's top by the distance from that point, and the handle's bottom edge is passed on;
    // e.g. with top 3000, height 120, grab at 40 and the pointer now at 100, top is 3060 and the
    // bottom passed is 3180.
    if (m_grabOffset < 1)
        m_grabOffset = y;
    const float top = float(ui::top(handle)) + y - m_grabOffset;
    genreManager::dragMoodSetPercent(i, top + float(ui::height(handle)));
}

void frmMood::keyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // Shift without Ctrl or Alt turns the percent display on and redraws; Caps Lock flips the
    // display.
    if ((modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ShiftModifier) {
        genreManager::setShowPercent(true);
        genreManager::drawRing();
    }
    if (key == Qt::Key_CapsLock)
        genreManager::setShowPercent(!genreManager::getShowPercent());
}

void frmMood::keyUp(int key)
{
    // Releasing Shift turns the percent display off; the ring is redrawn on every key release.
    if (key == Qt::Key_Shift)
        genreManager::setShowPercent(false);
    genreManager::drawRing();
}

bool frmMood::keyHandledByControl() const
{
    // A key that a control does not use goes on to the window. The ring, the combos and the set
    // name boxes handle their keys themselves (the mood combo on purpose not at all), so such a
    // key must not turn the labels over a second time here.
    QWidget* w = focusWidget();
    if (!w || w == this)
        return false;
    if (w == picRing || w == cmbPreset || w == cmbEmo)
        return true;
    if (std::find(cmbGenre.begin(), cmbGenre.end(), w) != cmbGenre.end())
        return true;
    return std::find(txtMoodSetLabel.begin(), txtMoodSetLabel.end(), w) != txtMoodSetLabel.end();
}

void frmMood::keyPressEvent(QKeyEvent* event)
{
    // Skips keys that the filter already passed to keyDown from a control.
    if (!keyHandledByControl())
        keyDown(event->key(), event->modifiers());
}

void frmMood::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeated releases are ignored, so holding Shift keeps the percent display on.
    if (!event->isAutoRepeat() && !keyHandledByControl())
        keyUp(event->key());
}

bool frmMood::eventFilter(QObject* watched, QEvent* event)
{
    // Widgets without setIndex get 0, which every set-specific case below rejects.
    const QVariant index = watched->property("setIndex");
    const int i = index.isValid() ? index.toInt() : 0;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(event);
        // The mood combo's keys are left entirely to the combo.
        if (watched == cmbEmo)
            break;
        keyDown(k->key(), k->modifiers());
        if (i > 0 && qobject_cast<QTextEdit*>(watched) && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            // Enter renames and stays out of the name: a line break would break the mood set file.
            genreManager::renameMoodSet(i, txtMoodSetLabel[static_cast<size_t>(i)]->toPlainText());
            return true;
        }
        break;
    }
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(event);
        if (watched != cmbEmo && !k->isAutoRepeat())
            keyUp(k->key());
        break;
    }
    case QEvent::FocusIn:
        // Focusing a name box selects its set.
        if (i > 0 && qobject_cast<QTextEdit*>(watched))
            genreManager::selectMoodSet(i);
        break;
    case QEvent::FocusOut:
        // Leaving a name box renames its set with the box's current text; the index is first
        // checked against the current count.
        if (i > 0 && qobject_cast<QTextEdit*>(watched) && i <= setControlCount())
            genreManager::renameMoodSet(i, txtMoodSetLabel[static_cast<size_t>(i)]->toPlainText());
        break;
    case QEvent::MouseButtonDblClick:
        // Only a double click on the close label of a set in range removes that set, and the event
        // is consumed.
        if (i > 0 && qobject_cast<QLabel*>(watched) && i <= setControlCount() &&
            watched == lbcUnloadMoodSet[static_cast<size_t>(i)]) {
            genreManager::uncreateMoodSet(i);
            return true;
        }
        break;
    case QEvent::MouseMove:
        // Handle moves are converted from pixels to layout units before handleMouseMove runs, and
        // the event is consumed.
        if (i > 0 && i <= setControlCount() && watched == lbMoodSetShift[static_cast<size_t>(i)]) {
            auto* m = static_cast<QMouseEvent*>(event);
            handleMouseMove(i, ui::mouseButtonCode(m->buttons()), float(ui::twips(int(m->position().y()))));
            return true;
        }
        break;
    default:
        break;
    }
    // All other events go to the base filter.
    return QWidget::eventFilter(watched, event);
}

void frmMood::lbcStart_Click()
{
    // Hides the window, then starts random picking for the list that mode names; any other mode
    // value leaves the window open and does nothing.
    switch (mode) {
    case 1:
        hide();
        mp3man::pickRandomSongs(true);
        break;
    case 2:
        hide();
        mixDiscMan::pickRandomSongs(true);
        break;
    case 3:
        hide();
        playlistMan::pickRandomSongs(true);
        break;
    default:
        break;
    }
}

void frmMood::loadMoodSetFile()
{
    // A cancelled dialog returns an empty path and does nothing; a path that does not exist is
    // reported instead of loaded.
    const QString path = dialogs::getOpenFileName("Load Mood Sets", kMoodSetFilter, QString());
    if (path.isEmpty())
        return;
    if (toolBox::fileExists(path))
        genreManager::loadMoodSet(path);
    else
        dialogs::msgBox("Couldn't load mood set file " + drives::toShown(path) +
                            " the file doesn't appear to actually exist.",
                        dialogs::vbOKOnly);
}

void frmMood::saveMoodSetFile()
{
    const QString path = dialogs::getSaveFileNameOfKind("Save Mood Sets", kMoodSetFilter, QString());
    // Only a chosen path is passed to genreManager to be written.
    if (!path.isEmpty())
        genreManager::saveMoodSet(path);
}
