/*
 * Builds and runs the settings window: a section list, four label buttons (Apply, Okay, Revert,
 * Cancel) and ten frames, of which showSection shows the one whose title matches the chosen item.
 * Controls registered with watch route their presses through eventFilter, which marks the dialog
 * changed according to the kind of key or click each mark accepts. Plugin scripts live in
 * m_pluginScript: the boxes are filled from it on activation, and box edits are taken back into it
 * before a save, a close or a switch of plugin, while a 2-second timer watches for edits. Settings
 * are saved and loaded through mainModule, and closing only hides the one window made by get().
 */
#include "core/frmSettings.h"
#include "platform/drives.h"
#include "platform/typedPath.h"
#include "platform/Application.h"
#include "platform/faces.h"
#include "core/mainModule.h"
#include "core/appLinks.h"
#include "core/toolBox.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include <QAction>
#include <QMainWindow>
#include <algorithm>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

namespace {
// The one window; get() makes it and unload() clears it.
frmSettings* g_instance = nullptr;

// Colours of the window (the design gives them as BGR; these are RGB).
constexpr QRgb kButton = 0xFFC080;    // label buttons
constexpr QRgb kChanged = 0xFF8080;   // Apply and Okay while there are unsaved changes
constexpr QRgb kBack = 0xCBD6BA;      // the window
constexpr QRgb kList = 0xC0C0FF;      // lists, combos and enabled limit boxes
constexpr QRgb kGreyed = 0x808080;    // disabled limit boxes
constexpr QRgb kScript = 0xA09EF1;    // script boxes
constexpr QRgb kExpand = 0xC0FFC0;    // the folder picker's expand label

// The list's order differs from the frames' order: showSection matches a frame by its title,
// ignoring case, so the two orders need not line up.
const char* kSections[10] = {"General", "Music File Types", "MP3 Player Types", "Genres", "Guessing",
                             "Confirmations", "File Copying", "Randomizing", "RSS", "Plugins"};
// Frame index i is the frame the constructor hands to each build function, in this order.
const char* kFrames[10] = {"General", "Music File Types", "Genres", "Confirmations", "File Copying",
                           "Randomizing", "Plugins", "Guessing", "MP3 Player Types", "RSS"};
// Indexed by plugin type 0 to 5 for the display label; the type combo offers only the first four.
const char* kPluginNames[6] = {"CD Ripper", "MP3 Encoder", "Audio CD Burner", "Data CD Burner",
                               "Normalizer (Single track)", "Normalizer (Whole album)"};
// Object names of the main window's actions, indexed by debug log level, which checkDebugMenuItem
// looks up.
const char* kDebugMenuItems[3] = {"mnuDebugWhatEverything", "mnuDebugWhatErrors", "mnuDebugWhatNothing"};

// Sets the window role, the control's own background role and the base role together, so labels,
// check boxes, text boxes and lists all take the colour.
void setBack(QWidget* w, QRgb colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(colour));
    // The role the control fills its background with (the button role for check boxes and
    // option buttons).
    p.setColor(w->backgroundRole(), QColor(colour));
    p.setColor(QPalette::Base, QColor(colour));
    w->setPalette(p);
    // Without auto-fill, a plain widget or label would not paint its window colour.
    w->setAutoFillBackground(true);
}

// Each of these helpers creates a child of parent and places it; one-line controls default to a
// height of 255, text boxes to 285.
QCheckBox* chk(QWidget* parent, const QString& caption, int left, int top, int width, int height = 255)
{
    auto* c = new QCheckBox(caption, parent);
    ui::place(c, left, top, width, height);
    return c;
}

QRadioButton* opn(QWidget* parent, const QString& caption, int left, int top, int width, int height = 255)
{
    auto* o = new QRadioButton(caption, parent);
    ui::place(o, left, top, width, height);
    return o;
}

QLabel* lbl(QWidget* parent, const QString& caption, int left, int top, int width, int height = 255)
{
    auto* l = new QLabel(caption, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    ui::place(l, left, top, width, height);
    return l;
}

QLineEdit* txt(QWidget* parent, int left, int top, int width, int height = 285)
{
    auto* t = new QLineEdit(parent);
    ui::place(t, left, top, width, height);
    return t;
}

QGroupBox* fra(QWidget* parent, const QString& caption, int left, int top, int width, int height)
{
    auto* g = new QGroupBox(caption, parent);
    ui::place(g, left, top, width, height);
    return g;
}

// The text with every line break (CR LF, CR or LF) made CR LF, as the stored scripts hold them.
QString withCrLf(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return text;
}

// The list's font made smaller where this machine's is too wide for its longest item.
void fitItems(QListWidget* list)
{
    // The longest item is found by its drawn width, not by its character count.
    QString longest;
    for (int i = 0; i < list->count(); ++i)
        if (list->fontMetrics().horizontalAdvance(list->item(i)->text()) > list->fontMetrics().horizontalAdvance(longest))
            longest = list->item(i)->text();
    // The room of an item: the list less its frame and the margins the item draws its text in.
    const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    // For example, the section list's width less both frame sides and the focus margins on each
    // side.
    const int room = list->width() - 2 * list->frameWidth() - margins;
    list->setFont(ui::fontToFit(list->font(), longest, room, list->height()));
}

// "x%" -> the whole part of the leading number.
int percentOf(const QString& text)
{
    // Clamped before the cast, so a huge number stays within an int's range.
    return static_cast<int>(std::clamp(rt::intPart(rt::val(text)), -1e9, 1e9));
}
}

// ---- Label buttons

frmSettings::LabelButton::LabelButton(const QString& caption, QWidget* parent, QRgb normalColour)
    : QLabel(caption, parent), m_normal(normalColour)
{
    // Plain text, so a caption is never read as markup.
    setTextFormat(Qt::PlainText);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAlignment(Qt::AlignCenter);
    setBackColour(normalColour);
}

void frmSettings::LabelButton::setBackColour(QRgb colour)
{
    setBack(this, colour);
}

void frmSettings::LabelButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        // Looks pressed while the left button is down.
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setBackColour(m_normal);
    }
}

void frmSettings::LabelButton::mouseReleaseEvent(QMouseEvent* e)
{
    // The flat box comes back on any release; only a left release runs onClick, and only when one
    // is set.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setBackColour(m_normal);
    if (e->button() == Qt::LeftButton && onClick)
        onClick();
}

// ---- The window

frmSettings* frmSettings::get()
{
    // Built on first use; every later call returns the same window.
    if (!g_instance)
        g_instance = new frmSettings();
    return g_instance;
}

bool frmSettings::exists() { return g_instance != nullptr; }

void frmSettings::unload()
{
    // The pointer is cleared first, so exists() is false and the next get() builds the window
    // anew.
    Application::deleteWindow(std::exchange(g_instance, nullptr));
}

frmSettings::frmSettings(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setWindowTitle("Velloquin Settings");
    QFont f = faces::font("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);
    setBack(this, kBack);
    // Fixed, and set again at each activation.
    setFixedSize(ui::px(8370), ui::px(6315));

    lstSettings = new QListWidget(this);
    for (const char* s : kSections)
        lstSettings->addItem(s);
    setBack(lstSettings, kList);
    ui::place(lstSettings, 60, 60, 1620, 3060);
    // Fitted after placing, since the room comes from the list's placed width.
    fitItems(lstSettings);

    const char* captions[4] = {"Apply", "Okay", "Revert", "Cancel"};
    for (int i = 0; i < 4; ++i) {
        // Index i is the case lbcClick takes: 0 Apply, 1 Okay, 2 Revert, 3 Cancel.
        lbc[i] = new LabelButton(captions[i], this);
        ui::place(lbc[i], 180, 3300 + i * 480, 1380, 375);
        lbc[i]->onClick = [this, i] { lbcClick(i); };
    }

    // All frames share one place and start hidden; showSection shows one at a time.
    for (int i = 0; i < 10; ++i) {
        frame[i] = fra(this, kFrames[i], 1740, 0, 6495, 5955);
        frame[i]->hide();
    }
    buildGeneral(frame[0]);
    buildFileTypes(frame[1]);
    buildGenres(frame[2]);
    buildConfirmations(frame[3]);
    buildFileCopying(frame[4]);
    buildRandomizing(frame[5]);
    buildPlugins(frame[6]);
    buildGuessing(frame[7]);
    buildDeviceTypes(frame[8]);
    buildRss(frame[9]);

    // Both signals call showSection: a click on the already current row emits no row change but
    // still shows the section again, which also resets the plugin display.
    connect(lstSettings, &QListWidget::currentRowChanged, this, [this] { showSection(); });
    connect(lstSettings, &QListWidget::itemClicked, this, [this] { showSection(); });

    // Controls whose key presses and clicks mark the dialog changed.
    for (QWidget* w : std::initializer_list<QWidget*>{
             chkScrollWheel, chkAutoLoadLibrary, chkNoDissolve, chkScanMp3Device, chkShowBat, chkTagDevices,
             chkPlaybackItemTop, opnSongPlayer[0], opnSongPlayer[1], opnGuessMode[0], opnGuessMode[1], chkGuessAuto,
             opnUpdateNotify[0], opnUpdateNotify[1], opnUpdateNotify[2], chkConfirmMove, chkConfirmDelete,
             chkInfoBox, chkConfirmVQLVersion, chkTrackNumFilename, chkTrackNumID3, chkWriteID3v1, chkDisableID3v2,
             chkLibHDDCopy, opnUseMoodRing[0], opnUseMoodRing[1], opnUseMoodRing[2], chkLinks, chkIgnoreSmall,
             txtIgnoreSmall, chkIgnoreSmallMinutes, chkIgnoreBig, txtIgnoreBig, chkIgnoreBigMinutes,
             chkIgnoreRemixes, txtRecentProb, txtRecentProbDec, chkTimelineRemixes, chkRecentRandomOnly,
             chkRssLoadPreviousFeedsFileOnStartup})
        watch(w, Mark::KeyOrMouse);
    // Any key, one without a character (arrows, Shift) included, or any click marks these.
    watch(chkCheckUpdate, Mark::AnyKeyOrMouse);
    watch(chkIgnoreOffline, Mark::AnyKeyOrMouse);
    // Path boxes are marked only by typing; a click into them changes nothing.
    for (QWidget* w : {txtIgnoreSmallMinutes, txtIgnoreBigMinutes, txtRssDownloadPath, txtRssTempPath})
        watch(w, Mark::KeyOnly);
    // A left click or a character key marks; other clicks show the warning (see eventFilter).
    watch(chkVistaWarning, Mark::Vista);
    // The index is the log level the option stands for.
    for (int i = 0; i < 3; ++i)
        watch(opnDebugLog[i], Mark::DebugLog, i);
    for (int i = 0; i < 6; ++i)
        watch(opnTheme[i], Mark::Theme, i);
    // Only Enter in the path box counts: it opens the folder picker.
    watch(txtLibHDDCopyPath, Mark::EnterOnly);
    // These controls mark the device type as changed, not the dialog; only Add/Update marks the
    // dialog.
    for (QWidget* w : chkMP3DeviceID3)
        watch(w, Mark::DeviceType);
    for (QWidget* w : chkMP3DeviceSubfolders)
        watch(w, Mark::DeviceType);
    for (QWidget* w : opnMP3DeviceFileNaming)
        watch(w, Mark::DeviceType);
    for (QWidget* w : txtDeviceStat)
        watch(w, Mark::DeviceTypeAnyKey);
}

void frmSettings::watch(QWidget* control, Mark mark, int index)
{
    // The mark and index are looked up by control in eventFilter.
    m_watched.insert(control, {mark, index});
    control->installEventFilter(this);
}

bool frmSettings::eventFilter(QObject* watched, QEvent* event)
{
    // The picker's header is watched for dragging only, not for changes.
    if (watched == lblHeader)
        return headerMouse(event) || QWidget::eventFilter(watched, event);
    const auto it = m_watched.constFind(watched);
    if (it == m_watched.constEnd())
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    // Only presses count: releases, moves and every other event pass on unmarked.
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, event);
    const bool key = type == QEvent::KeyPress;
    // A key press in the old sense: a key that gives a character (Enter, Backspace and Esc included).
    const bool charKey = key && !static_cast<QKeyEvent*>(event)->text().isEmpty();
    const bool mouse = !key;
    const Qt::MouseButton button = mouse ? static_cast<QMouseEvent*>(event)->button() : Qt::NoButton;

    // Each case marks on the press, before the control acts on it; returning through the base lets
    // the control still get the event, except in the two cases below that return true.
    switch (it->mark) {
    case Mark::KeyOrMouse:
        if (charKey || mouse)
            setChanges(true);
        break;
    case Mark::AnyKeyOrMouse:
        setChanges(true);
        break;
    case Mark::KeyOnly:
        if (charKey)
            setChanges(true);
        break;
    case Mark::Vista:
        // A right click does not toggle the box; it shows the warning now and is consumed.
        if (charKey || button == Qt::LeftButton) {
            setChanges(true);
        } else if (mouse) {
            appLinks::get().showVistaWarning();
            return true;
        }
        break;
    case Mark::DebugLog:
        // The main window's Debug menu follows at once, checking the item of this level and
        // unchecking the other two.
        if (charKey || mouse) {
            setChanges(true);
            syncDebugMenu(it->index);
        }
        break;
    case Mark::Theme:
        // The theme is applied as soon as it is pressed, before any save.
        if (charKey || mouse) {
            appLinks::get().applyTheme(it->index);
            setChanges(true);
        }
        break;
    case Mark::EnterOnly:
        // Return and the keypad's Enter both count; other keys neither mark nor open the picker.
        if (key) {
            const int k = static_cast<QKeyEvent*>(event)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                showFolderPicker();
                setChanges(true);
            }
        }
        break;
    case Mark::DeviceType:
        // Colours Add/Update to show an unsaved device type.
        if (charKey || mouse)
            setDeviceTypeChanges(true);
        // A press on a naming option's caption opens the custom naming window.
        if (type == QEvent::MouseButtonPress &&
            std::find(opnMP3DeviceFileNaming.begin(), opnMP3DeviceFileNaming.end(), watched) !=
                opnMP3DeviceFileNaming.end() &&
            ui::twips(static_cast<QMouseEvent*>(event)->position().toPoint().x()) > 300) {
            // Consumed, so a press on the caption opens the naming window without choosing the
            // option.
            appLinks::get().showCustomNaming();
            return true;
        }
        break;
    case Mark::DeviceTypeAnyKey:
        // Any key in the device fields marks; clicks into them do not.
        if (key)
            setDeviceTypeChanges(true);
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Sections

void frmSettings::buildGeneral(QGroupBox* f)
{
    chkScrollWheel = chk(f, "Enable mouse scroll wheel", 240, 360, 5000);
    chkScrollWheel->setToolTip("You can disable the mouse scroll wheel if you encounter problems using it.");
    chkShowBat = chk(f, "Show external processes", 240, 660, 5000);
    chkShowBat->setToolTip("When folders are explored, or files copied, show what's going on in a dos box.");
    chkNoDissolve = chk(f, "Don't fade status bar", 240, 960, 5000);
    chkNoDissolve->setToolTip("May speed up performance");
    chkScanMp3Device = chk(f, "Keep looking for an mp3 player", 240, 1260, 5000);
    chkScanMp3Device->setToolTip("Will keep looking for mp3 player at defined drive letters until found.");
    chkAutoLoadLibrary = chk(f, "Load previous library on startup.", 240, 1560, 5000);
    chkTagDevices = chk(f, "Allow Velloquin to tag devices", 240, 1860, 4200);
    lbcHelpTagDevices = new LabelButton("?", f);
    ui::place(lbcHelpTagDevices, 4560, 1860, 255, 255);
    lbcHelpTagDevices->onClick = [] { mainModule::showHelp("tagDevices"); };
    // Twice the usual height, so the long caption wraps onto a second line.
    chkPlaybackItemTop =
        chk(f, "During continuous playback, keep current song near the top of the list.", 240, 2160, 6000, 435);

    fraSongPlayer = fra(f, "Play songs with:", 240, 2700, 6015, 915);
    opnSongPlayer[0] = opn(fraSongPlayer, "Built in (windows media player)", 120, 300, 5700);
    opnSongPlayer[1] = opn(fraSongPlayer, "My computer's default media player", 120, 580, 5700);
    // The built-in option is checked by default.
    opnSongPlayer[0]->setChecked(true);
    // The first option also runs songPlayerClick, which warns when mainModule::noWMP() holds.
    connect(opnSongPlayer[0], &QRadioButton::clicked, this, [this] {
        mainModule::songPlayerChosen();
        songPlayerClick(0);
    });
    connect(opnSongPlayer[1], &QRadioButton::clicked, this, [] { mainModule::songPlayerChosen(); });

    fraDebugLog = fra(f, "Debug Logging:", 240, 3720, 3000, 1215);
    opnDebugLog[0] = opn(fraDebugLog, "Log Everything", 120, 300, 2760);
    opnDebugLog[1] = opn(fraDebugLog, "Log Only Errors", 120, 580, 2760);
    opnDebugLog[2] = opn(fraDebugLog, "Log Nothing", 120, 860, 2760);
    // Level 1, errors only, by default; debugLogLevel reads the options back.
    opnDebugLog[1]->setChecked(true);

    // Hidden; values run from 1 to 20, and a release reports the value on the status bar.
    sldFadeSpeed = new QSlider(Qt::Horizontal, f);
    sldFadeSpeed->setRange(1, 20);
    sldFadeSpeed->setValue(10);
    ui::place(sldFadeSpeed, 3360, 5040, 2895, 375);
    sldFadeSpeed->hide();
    connect(sldFadeSpeed, &QSlider::sliderReleased, this, [this] {
        mainModule::setStatus("Fader Speed Test, value: " + QString::number(sldFadeSpeed->value()), true);
    });

    // Six theme options in two columns of three: i / 3 picks the column and i % 3 the row, so i =
    // 4 stands at 1500, 580.
    Frame5 = fra(f, "Color Theme", 3360, 3720, 2895, 1215);
    const char* themes[6] = {"Green", "Blue", "Pink", "Purple", "Grey", "Orange"};
    for (int i = 0; i < 6; ++i)
        opnTheme[i] = opn(Frame5, themes[i], 120 + (i / 3) * 1380, 300 + (i % 3) * 280, 1300);
    // The theme frame is hidden, although its options are still watched.
    Frame5->hide();
}

void frmSettings::buildFileTypes(QGroupBox* f)
{
    lblTypes = lbl(f, "What types of files should be considered music.", 240, 360, 6000);
    lstTypes = new QListWidget(f);
    // Several types can be selected at once for "Remove selected".
    lstTypes->setSelectionMode(QAbstractItemView::ExtendedSelection);
    setBack(lstTypes, kList);
    ui::place(lstTypes, 240, 720, 2895, 4215);
    lbcAddType = new LabelButton("Add new type", f);
    ui::place(lbcAddType, 3360, 720, 1815, 375);
    lbcAddType->onClick = [this] { addTypeClick(); };
    lbcRemoveTypes = new LabelButton("Remove selected", f);
    ui::place(lbcRemoveTypes, 3360, 1200, 1815, 375);
    lbcRemoveTypes->onClick = [this] { removeTypesClick(); };
}

void frmSettings::buildGenres(QGroupBox* f)
{
    lbcLaunchGenreManager = new LabelButton("Show Genre Manager", f);
    lbcLaunchGenreManager->setToolTip("Launch the genre manager");
    ui::place(lbcLaunchGenreManager, 240, 480, 2415, 375);
    lbcLaunchGenreManager->onClick = [] { appLinks::get().showGenreList(); };
}

void frmSettings::buildGuessing(QGroupBox* f)
{
    chkGuessAuto = chk(f,
                       "Automagically switch guess mode                 (depending on the structure of the "
                       "music being added)",
                       240, 360, 6000, 495);
    chkGuessAuto->setChecked(true);
    opnGuessMode[0] = opn(f, "Guesses are based on folder structure", 240, 1080, 6000);
    opnGuessMode[1] = opn(f, "Guesses are based on filename structure", 240, 2880, 6000);
    opnGuessMode[0]->setChecked(true);
    lblGuessExample[0] = lbl(f, "C:\\my music\\Some Artist\\Some Album\\01-Some Song Title.mp3", 480, 1440, 5760, 735);
    lblGuessExample[1] = lbl(f, "C:\\my music\\Some Artist-Some Album-Some Song Title.mp3", 480, 3240, 5760, 735);
    // Each example stays on one line inside a box frame, with the legend words as child labels
    // that layoutGuessExample places under it.
    for (int i = 0; i < 2; ++i) {
        QLabel* l = lblGuessExample[static_cast<size_t>(i)];
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
        l->setWordWrap(false);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setIndent(ui::px(60));
        const char* words[3] = {"Artist", "Album", "Song Title"};
        for (size_t k = 0; k < 3; ++k) {
            auto* word = new QLabel(words[k], l);
            word->setTextFormat(Qt::PlainText);
            word->setAlignment(Qt::AlignCenter);
            lblGuessLegend[static_cast<size_t>(i)][k] = word;
        }
        layoutGuessExample(i);
    }
}

// The path reads on one line, in the window's font where it fits and a little smaller where this
// machine's face is wider; each word of the legend stands centred under the part it names,
// placed by measuring the path in the font it is drawn in.
void frmSettings::layoutGuessExample(int i)
{
    QLabel* l = lblGuessExample[static_cast<size_t>(i)];
    const QString path = l->text();
    const QRect inside = l->contentsRect();
    // The room is the inside width less the indent on both sides.
    const int room = inside.width() - 2 * l->indent();
    // The path may use at most half the inside height, which leaves the lower half to the legend.
    const QFont f = ui::fontToFit(font(), path, room, inside.height() / 2);
    l->setFont(f);
    const QFontMetrics fm(f);
    const int left = inside.left() + l->indent();
    // The legend starts one line below the indented top, directly under the path.
    const int top = inside.top() + l->indent() + fm.height();
    const QString parts[3] = {"Some Artist", "Some Album", "Some Song Title"};
    for (size_t k = 0; k < 3; ++k) {
        QLabel* word = lblGuessLegend[static_cast<size_t>(i)][k];
        const qsizetype at = path.indexOf(parts[k]);
        // The centre is the path's start plus the width of the text before the part plus half the
        // part's width.
        const int centre = left + fm.horizontalAdvance(path.left(at)) + fm.horizontalAdvance(parts[k]) / 2;
        const int width = fm.horizontalAdvance(word->text()) + 2;
        // Kept inside the box: a word centred at 100 with width 40 starts at 80, unless that would
        // cross an edge.
        const int x = std::clamp(centre - width / 2, inside.left(), inside.right() + 1 - width);
        // No taller than the room left below top.
        word->setGeometry(x, top, width, std::min(fm.height(), inside.bottom() + 1 - top));
    }
}

void frmSettings::buildConfirmations(QGroupBox* f)
{
    chkCheckUpdate = chk(f, "Check for updates on startup.", 240, 360, 6000);
    lblUpdateNotify = lbl(f, "Notify me if...", 480, 660, 3000);
    opnUpdateNotify[0] = opn(f, "Only if there was major changes", 720, 940, 5500);
    opnUpdateNotify[1] = opn(f, "Only if there was major or minor changes", 720, 1220, 5500);
    opnUpdateNotify[2] = opn(f, "If there was any changes, including revisions", 720, 1500, 5500);
    // "Any changes" is checked by default.
    opnUpdateNotify[2]->setChecked(true);
    chkSplash = chk(f, "On startup, show splash screen.", 240, 1920, 6000);
    chkVistaWarning = chk(f, "On startup, if I'm using Vista, show warnings that I need to know.", 240, 2220, 6000);
    chkVistaWarning->setToolTip("Right-Click to show this warning now.");
    chkConfirmMove = chk(f, "Ask \"Are you sure?\" when trying to move items in a list.", 240, 2520, 6000);
    chkConfirmDelete = chk(f, "Ask \"Are you sure?\" when deleteting a song file.", 240, 2820, 6000);
    chkInfoBox = chk(f, "Show yellow information box on some controls (buttons etc.)", 240, 3120, 6000);
    chkConfirmVQLVersion = chk(f, "When opening a library, check version number.", 240, 3420, 6000);
    chkConfirmVQLVersion->setToolTip("You will only be warned if the VQL file was created with a newer version "
                                     "than your current program version.");
}

void frmSettings::buildFileCopying(QGroupBox* f)
{
    QLabel* l = lbl(f, "Applies only to songs copied to MP3 Player or Mix Disc.", 120, 300, 6255);
    l->setFrameStyle(QFrame::Box | QFrame::Plain);
    chkTrackNumFilename = chk(f, "Add track number to filename", 240, 600, 6000);
    chkTrackNumFilename->setToolTip("Example: \"0005-Some Song.mp3\"");
    lbl(f, "Note: Custom device types may ignore this setting", 480, 870, 5800);

    l = lbl(f, "Applies only to songs copied to MP3 Player.", 120, 1230, 6255);
    l->setFrameStyle(QFrame::Box | QFrame::Plain);
    chkTrackNumID3 = chk(f, "Add track number to song title in ID3 tag", 240, 1530, 6000);
    chkTrackNumID3->setToolTip("Example: \"0005-Some Song\"");
    chkWriteID3v1 = chk(f, "Write a new ID3v1 tag", 240, 1800, 6000);
    chkDisableID3v2 = chk(f, "Disable ID3v2 tag", 240, 2070, 6000);
    chkDisableID3v2->setToolTip("Forces your mp3 player to look for the ID3v1 tag instead.");
    lbl(f, "Note: Custom device types may ignore these settings", 480, 2340, 5800);

    l = lbl(f,
            "When dragging songs from MP3 Player or Playlist to Library, or when encoding CD audio to MP3 "
            "and adding to Library:",
            120, 2760, 6255, 495);
    l->setFrameStyle(QFrame::Box | QFrame::Plain);
    chkLibHDDCopy = chk(f, "Copy song file to my Hard Drive", 240, 3360, 6000);
    chkAskLibHDDCopyPath = chk(f, "Ask each time where to store the files.", 240, 3660, 6000);
    lbl(f, "Default Path:", 240, 4020, 1200);
    txtLibHDDCopyPath = txt(f, 1440, 3990, 4455);
    lbcLibHDDPathSelect = new LabelButton("...", f);
    ui::place(lbcLibHDDPathSelect, 5955, 3990, 375, 285);
    lbcLibHDDPathSelect->onClick = [this] { libHDDPathSelectClick(); };

    // The folder picker of the import folder.
    // A frame without a border shows no caption: the header label names the picker.
    frameLibHDDPath = fra(f, QString(), 720, 420, 4935, 2895);
    frameLibHDDPath->setAccessibleName("Select folder");
    frameLibHDDPath->setFlat(true);
    setBack(frameLibHDDPath, kList);
    // A filter on the header lets headerMouse drag the picker by it.
    lblHeader = lbl(frameLibHDDPath, "Select Folder", 0, 0, 4575);
    lblHeader->installEventFilter(this);
    lbcFrameClose = new LabelButton("X", frameLibHDDPath);
    QPalette red = lbcFrameClose->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lbcFrameClose->setPalette(red);
    ui::place(lbcFrameClose, 4620, 0, 255, 255);
    // The X only hides the picker; the path already written stays.
    lbcFrameClose->onClick = [this] { frameLibHDDPath->hide(); };
    Drive1 = new ui::DriveListBox(frameLibHDDPath);
    ui::place(Drive1, 60, 300, 4335, 315);
    Dir1 = new ui::DirListBox(frameLibHDDPath);
    ui::place(Dir1, 60, 660, 4335, 2115);
    lbcExpand = new LabelButton(">", frameLibHDDPath, kExpand);
    lbcExpand->setToolTip("Click to view/hide contents of this folder");
    ui::place(lbcExpand, 4455, 660, 375, 2115);
    // Toggles the caption between ">" and "<" and the frame's height. At the short height the
    // frame ends at 2895, just past the preview's top at 2880, so the preview shows only when
    // expanded.
    lbcExpand->onClick = [this] {
        const bool open = lbcExpand->text() == ">";
        lbcExpand->setText(open ? "<" : ">");
        frameLibHDDPath->resize(frameLibHDDPath->width(), ui::px(open ? 4575 : 2895));
    };
    Frame4 = fra(frameLibHDDPath, "Preview of selected folder:", 60, 2880, 4815, 1635);
    File1 = new ui::FileListBox(Frame4);
    ui::place(File1, 60, 240, 4695, 1335);
    // Choosing a drive moves the folder list to that drive, and choosing a folder writes it into
    // the path box.
    Drive1->onChange = [this] { drive1Change(); };
    Dir1->onChange = [this] { dir1Change(); };
    // Hidden until "..." or Enter in the path box opens it.
    frameLibHDDPath->hide();
}

void frmSettings::buildRandomizing(QGroupBox* f)
{
    fraMoodRing = fra(f, "Use the mood ring", 120, 240, 2655, 1095);
    opnUseMoodRing[0] = opn(fraMoodRing, "Ask each time", 120, 260, 2400);
    opnUseMoodRing[1] = opn(fraMoodRing, "Always use it", 120, 520, 2400);
    opnUseMoodRing[2] = opn(fraMoodRing, "Never use it", 120, 780, 2400);
    opnUseMoodRing[0]->setChecked(true);
    lbcHelpMoodRing = new LabelButton("?", f);
    ui::place(lbcHelpMoodRing, 2835, 300, 255, 255);
    lbcHelpMoodRing->onClick = [] { mainModule::showHelp("moodRing"); };
    chkLinks = chk(f, "Use neighbor links", 120, 1440, 2400);
    lbcHelpNeighborLinks = new LabelButton("?", f);
    ui::place(lbcHelpNeighborLinks, 2835, 1440, 255, 255);
    lbcHelpNeighborLinks->onClick = [] { mainModule::showHelp("links"); };

    fraIgnore = fra(f, "Ignore", 3240, 240, 3135, 2175);
    chkIgnoreOffline = chk(fraIgnore, "Ignore offline songs", 120, 260, 2895);
    const char* small = "Good to use if you have intro songs, at least until you have set up neighbor links";
    const char* big = "Good to use if you have audio books or extremly long songs";
    // Each row holds pointers to the members it fills, so one loop creates every check box and its
    // limit box.
    struct Row { QCheckBox** c; QLineEdit** t; const char* caption; const char* unit; const char* tip; };
    const Row rows[4] = {{&chkIgnoreSmall, &txtIgnoreSmall, "Ignore songs below", "MB", small},
                         {&chkIgnoreSmallMinutes, &txtIgnoreSmallMinutes, "Ignore songs below", "Minutes", small},
                         {&chkIgnoreBig, &txtIgnoreBig, "Ignore songs above", "MB", big},
                         {&chkIgnoreBigMinutes, &txtIgnoreBigMinutes, "Ignore songs above", "Minutes", big}};
    for (int i = 0; i < 4; ++i) {
        // The rows start at 560 and stand 300 apart.
        const int top = 560 + i * 300;
        *rows[i].c = chk(fraIgnore, rows[i].caption, 120, top, 1815);
        (*rows[i].c)->setToolTip(rows[i].tip);
        *rows[i].t = txt(fraIgnore, 1980, top, 375, 255);
        lbl(fraIgnore, rows[i].unit, 2400, top, 700);
        QCheckBox* c = *rows[i].c;
        QLineEdit* t = *rows[i].t;
        // The box follows its check box from now on.
        connect(c, &QCheckBox::stateChanged, this, [this, c, t] { enableLimitBox(c, t); });
        // Run once now, so each box starts in the state of its check box.
        enableLimitBox(c, t);
    }
    // Two lines high: the caption wraps where the frame is too narrow for it.
    chkIgnoreRemixes = chk(fraIgnore, "Ignore remixes of songs already picked", 120, 1740, 2895, 420);

    lbl(f, "Recently chosen songs are x% less likely to be chosen again:", 120, 2520, 5700);
    lbcHelpTimeline = new LabelButton("?", f);
    ui::place(lbcHelpTimeline, 6000, 2520, 255, 255);
    lbcHelpTimeline->onClick = [] { mainModule::showHelp("timeline"); };
    txtRecentProb = txt(f, 120, 2820, 615);
    txtRecentProb->setToolTip("Songs randomly added in the last session are x% less likely to be chosen next time");
    txtRecentProbDec = txt(f, 840, 2820, 615);
    txtRecentProbDec->setToolTip("Lower this modifier by x% for each session.");
    // Either box retypes the four timeline percentages at each edit.
    connect(txtRecentProb, &QLineEdit::textChanged, this, [this] { updateRecentPercents(); });
    connect(txtRecentProbDec, &QLineEdit::textChanged, this, [this] { updateRecentPercents(); });
    imgTimeline = new QFrame(f);
    imgTimeline->setFrameStyle(QFrame::Box | QFrame::Plain);
    ui::place(imgTimeline, 1560, 2820, 4695, 555);
    for (int i = 0; i < 4; ++i) {
        // Index 0 stands at the right-hand end of the timeline, index 3 at the left.
        lblRecentPcent[i] = lbl(imgTimeline, "", 4695 - (i + 1) * 1170, 150, 1100);
        lblRecentPcent[i]->setAlignment(Qt::AlignCenter);
    }
    chkTimelineRemixes = chk(f, "Timeline also affects remixes of recent songs.", 120, 3540, 6000);
    chkRecentRandomOnly = chk(f, "Only include randomly chosen songs.", 120, 3840, 6000);
    chkRecentRandomOnly->setToolTip("If unchecked, all songs added to MP3 Player, Mix Disc, or Playlist from the "
                                    "library will be added to the recent mix, even songs deliberatly chosen by you.");
    lbcDeleteRecentsFile = new LabelButton("Clear Recents", f);
    lbcDeleteRecentsFile->setToolTip(
        "Deletes recents.xml, Velloquin will forget what songs have been chosen recently.");
    ui::place(lbcDeleteRecentsFile, 120, 4260, 1815, 375);
    lbcDeleteRecentsFile->onClick = [this] { deleteRecentsFileClick(); };
    updateRecentPercents();
}

void frmSettings::buildPlugins(QGroupBox* f)
{
    cmbPluginType = new QComboBox(f);
    // The four types offered, with the two burners renamed; the normalizers, types 4 and 5, have
    // no entry.
    for (int i = 0; i < 4; ++i)
        cmbPluginType->addItem(i == 2 ? "CD Burner (Audio)" : i == 3 ? "CD Burner (Data)" : kPluginNames[i]);
    setBack(cmbPluginType, kList);
    ui::place(cmbPluginType, 120, 300, 2895, 315);
    // activated fires even when the same entry is chosen again; the index change skips -1, which
    // means no entry.
    connect(cmbPluginType, &QComboBox::activated, this, [this](int i) { setPluginDisplay(i); });
    connect(cmbPluginType, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            setPluginDisplay(i);
    });
    // Both are hidden and get no click handler here.
    lbcPluginNew = new LabelButton("+", f);
    ui::place(lbcPluginNew, 3120, 300, 255, 315);
    lbcPluginNew->hide();
    lbcPluginRemove = new LabelButton("-", f);
    ui::place(lbcPluginRemove, 3435, 300, 255, 315);
    lbcPluginRemove->hide();
    lbcHelpPlugins = new LabelButton("?", f);
    ui::place(lbcHelpPlugins, 6120, 300, 255, 255);
    lbcHelpPlugins->onClick = [] { mainModule::showHelp("plugins"); };

    // The label's caption stands above the script box (at 960) with room for its descenders.
    lblPluginDisplay = lbl(f, " Plugin Script: Unknown", 60, 660, 6375, 2775);
    lblPluginDisplay->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblPluginDisplay->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont scriptFont = faces::font("Comic Sans MS");
    scriptFont.setPointSizeF(8.25);
    // The six boxes share one place; setPluginDisplay shows only the chosen type's box.
    for (int i = 0; i < 6; ++i) {
        txtPluginScript[i] = new QPlainTextEdit(f);
        txtPluginScript[i]->setFont(scriptFont);
        txtPluginScript[i]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        txtPluginScript[i]->setLineWrapMode(QPlainTextEdit::NoWrap);
        setBack(txtPluginScript[i], kScript);
        ui::place(txtPluginScript[i], 120, 960, 6255, 2377);
        txtPluginScript[i]->hide();
    }
    lblPluginRuntime = lbl(f, "Run Script:", 120, 3480, 1200);
    lblPluginRuntime->hide();
    lstPluginRunTime = new QListWidget(f);
    lstPluginRunTime->addItems({"On import to library", "On sync to MP3 player", "On sync to Mix Disc",
                                "On add to playlist", "On add to trash", "On restore from trash", "On delete",
                                "On play"});
    ui::place(lstPluginRunTime, 1320, 3480, 2895, 735);
    lstPluginRunTime->hide();

    txtPluginHelp = new QPlainTextEdit(f);
    txtPluginHelp->setReadOnly(true);
    txtPluginHelp->setFrameStyle(QFrame::NoFrame);
    txtPluginHelp->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtPluginHelp->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtPluginHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtPluginHelp->setPlainText(QStringList{
        "Script variables:", "Not all of these are applicable in all scripts", "",
        "$A = Application Path", "example: C:\\Program Files\\Velloquin", "",
        "$C = String containing filenames (with paths) of all checkmarked  songs (each in quotes)",
        "example: \"C:\\My Music\\Some Artist\\song one.mp3\" \"C:\\My Music\\Some Artist\\song two.mp3\" ...", "",
        "$D = Drive letter of application path (excluding the trailing colon)", "example: C", "",
        "$F = Full filename & path of the song", "", "$I = Song's ID number", "", "$L = Disk label", "",
        "$M = MP3 import folder", "example: c:\\Program Files\\Velloquin\\My Imported Music",
        "(note: does not account for songs imported to other folders)", "", "$R = Artist name", "",
        "$T = Song title", "", "$V = Drive number of cdrom drive", "example: 0",
        "(note: usually the first optical drive is #0)", "", "$X = Mix disc folder",
        "example: c:\\Program Files\\Velloquin\\My Mix Disc"}.join("\n"));
    ui::place(txtPluginHelp, 120, 3480, 6255, 2355);

    // Started on activation and stopped when the window closes.
    tmrCheckPluginScriptChanges = new QTimer(this);
    tmrCheckPluginScriptChanges->setInterval(2000);
    connect(tmrCheckPluginScriptChanges, &QTimer::timeout, this, [this] { checkPluginScriptChanges(); });
}

void frmSettings::buildDeviceTypes(QGroupBox* f)
{
    // The caption keeps to the list's column: the device fields start at 2340.
    lbl(f, " Types of mp3 players:", 120, 300, 2160);
    lstMP3DeviceTypes = new QListWidget(f);
    // Kept sorted.
    lstMP3DeviceTypes->setSortingEnabled(true);
    lstMP3DeviceTypes->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui::place(lstMP3DeviceTypes, 120, 600, 2055, 4335);

    const char* labels[3] = {"Device name:", "Root Folder:", "Max Filename Size (chars):"};
    for (int i = 0; i < 3; ++i) {
        lbl(f, labels[i], 2340, 300 + i * 600, 3900);
        // Fields 0 to 2 stand 600 apart, each under its caption; field 3 lives in the naming
        // frame.
        txtDeviceStat[i] = txt(f, 2340, 560 + i * 600, 3900);
    }
    chkMP3DeviceSubfolders[0] = chk(f, "Create sub folder for each artist", 2340, 2100, 3900);
    chkMP3DeviceSubfolders[1] = chk(f, "Create sub folder for each album", 2340, 2370, 3900);
    // The album box is only usable while the artist box is checked, and unchecking the artist box
    // also clears it.
    chkMP3DeviceSubfolders[1]->setEnabled(false);
    connect(chkMP3DeviceSubfolders[0], &QCheckBox::clicked, this, [this] {
        const bool on = chkMP3DeviceSubfolders[0]->isChecked();
        chkMP3DeviceSubfolders[1]->setEnabled(on);
        if (!on)
            chkMP3DeviceSubfolders[1]->setChecked(false);
    });

    fraFileNaming = fra(f, "File naming:", 2340, 2700, 2535, 1695);
    const char* naming[5] = {"Velloquin Default", "Track Number Only", "Artist - Album - Title", "Title Only",
                             "Custom"};
    for (int i = 0; i < 5; ++i)
        opnMP3DeviceFileNaming[i] = opn(fraFileNaming, naming[i], 120, 260 + i * 270, 2355);
    opnMP3DeviceFileNaming[0]->setChecked(true);
    // The custom option is shown underlined and blue; a press on its caption opens the naming
    // window in eventFilter.
    QFont underlined = opnMP3DeviceFileNaming[4]->font();
    underlined.setUnderline(true);
    opnMP3DeviceFileNaming[4]->setFont(underlined);
    QPalette blue = opnMP3DeviceFileNaming[4]->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    opnMP3DeviceFileNaming[4]->setPalette(blue);
    txtDeviceStat[3] = txt(fraFileNaming, 120, 1620, 1620);
    txtDeviceStat[3]->hide();

    // The tag boxes take the width under both columns, so that their captions read in full.
    fraID3Tags = fra(f, "ID3 Tags", 2340, 4440, 4095, 1095);
    const char* id3[3] = {"Create ID3v1 tag", "Include track # on ID3v1 tag", "Disable ID3v2 tag"};
    for (int i = 0; i < 3; ++i) {
        chkMP3DeviceID3[i] = chk(fraID3Tags, id3[i], 60, 260 + i * 260, 3915);
        // All three tag boxes start checked, so the track-number box starts enabled.
        chkMP3DeviceID3[i]->setChecked(true);
    }
    // Unchecking "Create ID3v1 tag" clears and disables the track-number box; checking it enables
    // the box again, still unchecked.
    connect(chkMP3DeviceID3[0], &QCheckBox::clicked, this, [this] {
        const bool on = chkMP3DeviceID3[0]->isChecked();
        if (!on)
            chkMP3DeviceID3[1]->setChecked(false);
        chkMP3DeviceID3[1]->setEnabled(on);
    });

    lbcMP3Device[0] = new LabelButton("Add/Update", f);
    ui::place(lbcMP3Device[0], 4935, 2760, 1500, 375);
    lbcMP3Device[1] = new LabelButton("Remove", f);
    ui::place(lbcMP3Device[1], 4935, 3240, 1500, 375);
    lbcManageMp3Devices = new LabelButton("Set up my mp3 player", f);
    ui::place(lbcManageMp3Devices, 2340, 5580, 4095, 330);
    // Saves the type, marks the dialog changed and clears the device-type mark.
    lbcMP3Device[0]->onClick = [this] {
        appLinks::get().saveDeviceTypeFromSettings();
        setChanges(true);
        setDeviceTypeChanges(false);
    };
    // Anything but Yes leaves the types as they are.
    lbcMP3Device[1]->onClick = [this] {
        if (dialogs::msgBox("Are you sure you wish to remove the selected types of mp3 devices?",
                            dialogs::vbYesNo | dialogs::vbQuestion) != dialogs::vbYes)
            return;
        appLinks::get().removeSelectedDeviceTypes();
        setChanges(true);
    };
    lbcManageMp3Devices->onClick = [] { appLinks::get().showDeviceManager(); };
}

void frmSettings::buildRss(QGroupBox* f)
{
    chkRssLoadPreviousFeedsFileOnStartup = chk(f, "Load previously used feeds list file on startup.", 240, 360, 6000);
    lbl(f, " Download RSS media to Library or Playlist:", 240, 780, 6000);
    txtRssDownloadPath = txt(f, 240, 1060, 5115);
    lbcRss[0] = new LabelButton("Browse", f);
    ui::place(lbcRss[0], 5415, 1060, 855, 285);
    lbl(f, " Download RSS media for MP3 player or Mix Disc:", 240, 1560, 6000);
    txtRssTempPath = txt(f, 240, 1840, 5115);
    lbcRss[1] = new LabelButton("Browse", f);
    ui::place(lbcRss[1], 5415, 1840, 855, 285);
}

// ---- Public members

QString frmSettings::pluginScript(int pluginType) const
{
    // Only types 0 to 5 exist; any other type is logged and gives an empty script.
    if (pluginType < 0 || pluginType > 5) {
        mainModule::debugLog("Error in frmSettings.pluginScript (get) (), property get : pluginType is invalid", true);
        return QString();
    }
    return m_pluginScript[pluginType];
}

void frmSettings::setPluginScript(int pluginType, const QString& script)
{
    // An unknown type is logged and its script is dropped.
    if (pluginType < 0 || pluginType > 5) {
        mainModule::debugLog("Error in frmSettings.pluginScript (let) (), property let : pluginType is invalid", true);
        return;
    }
    m_pluginScript[pluginType] = script;
}

void frmSettings::setChanges(bool changes)
{
    // Apply (0) and Okay (1) wear kChanged while changes are unsaved.
    m_changes = changes;
    const QRgb c = changes ? kChanged : kButton;
    lbc[0]->setBackColour(c);
    lbc[1]->setBackColour(c);
}

void frmSettings::loadAudioFileTypes()
{
    // The window answers between storing the usual types and reading them back: an Add
    // meanwhile would store its type over one of them.
    const commandHold held;
    // Pass 0 reads the stored types; when none are stored it saves the seven usual ones and pass 1
    // reads them back. Pass 1 returns whatever it finds.
    for (int pass = 0; pass < 2; ++pass) {
        lstTypes->clear();
        m_audioFileTypes.clear();
        m_audioFileTypeCount = 0;
        toolBox::reloadFileTypes();
        for (const QString& t : toolBox::fileTypes()) {
            ++m_audioFileTypeCount;
            m_audioFileTypes << t;
            insertSortedType(t);
        }
        if (m_audioFileTypeCount > 0 || pass == 1)
            return;
        // A first start: the usual music types.
        const char* first[7] = {"aif", "mp2", "mp3", "mp4", "ogg", "wav", "wma"};
        for (int n = 0; n < 7; ++n)
            toolBox::saveFileType(n + 1, first[n]);
        doEvents();
    }
}

void frmSettings::addAudioFileType(const QString& thisType)
{
    // The count is the number the type is stored under: with 7 types held, a new one is saved as
    // 8. The list box is left to the caller.
    ++m_audioFileTypeCount;
    m_audioFileTypes << thisType;
    toolBox::saveFileType(m_audioFileTypeCount, thisType);
}

void frmSettings::jumpToSection(const QString& section)
{
    // Matched without regard to case; a section that matches no item leaves the window as it is
    // and hidden.
    const QString wanted = section.toLower();
    for (int i = 0; i < lstSettings->count(); ++i) {
        if (lstSettings->item(i)->text().toLower() == wanted) {
            lstSettings->setCurrentRow(i);
            // Called directly, since setCurrentRow emits nothing when the row is already current.
            showSection();
            show();
            return;
        }
    }
}

int frmSettings::debugLogLevel() const
{
    // The first checked option gives the level; with none checked the level is 2, "Log Nothing".
    for (int i = 0; i < 3; ++i)
        if (opnDebugLog[i]->isChecked())
            return i;
    return 2;
}

void frmSettings::checkDebugMenuItem(int level, bool checked)
{
    // The Debug menu's "Log What?" items, when the main window has them.
    if (level < 0 || level > 2 || !appLinks::get().mainWindowExists())
        return;
    // An action not found by that name is skipped; it is made checkable so that its check mark
    // shows.
    if (QAction* a = appLinks::get().mainWindow()->findChild<QAction*>(kDebugMenuItems[level])) {
        a->setCheckable(true);
        a->setChecked(checked);
    }
}

// ---- Activation, sections and closing

bool frmSettings::event(QEvent* event)
{
    // The base handles the event first; onActivate then runs whenever m_activation counts the
    // event as this window's activation.
    const bool result = QWidget::event(event);
    if (m_activation.isActivation(this, event))
        onActivate();
    return result;
}

void frmSettings::onActivate()
{
    // Set again at each activation.
    setFixedSize(ui::px(8370), ui::px(6315));
    // With no row chosen, the first section shows.
    if (lstSettings->currentRow() < 0)
        lstSettings->setCurrentRow(0);
    showSection();
    // The boxes show the stored scripts; an edit still in a box is taken over first, so
    // coming back to the window never loses it.
    takeOverScriptEdits();
    // Every box shows its stored script, so each one counts as filled from now on.
    for (int i = 0; i < 6; ++i)
        fillScriptBox(i);
    tmrCheckPluginScriptChanges->start();
}

void frmSettings::showSection()
{
    // With no current item nothing matches, since every frame has a title, and all frames hide.
    const QListWidgetItem* item = lstSettings->currentItem();
    const QString wanted = item ? item->text().toLower() : QString();
    for (QGroupBox* f : frame) {
        if (f->title().toLower() == wanted) {
            // Placed again each time it is shown.
            ui::place(f, 1740, 0, 6495, 5955);
            f->show();
        } else {
            f->hide();
        }
    }
    // Every section change starts the plugins frame at type 0; setting the combo may call
    // setPluginDisplay(0) a second time through its index signal.
    setPluginDisplay(0);
    cmbPluginType->setCurrentIndex(0);
}

void frmSettings::syncDebugMenu(int index)
{
    if (index < 0 || index > 2)
        return;
    // Exactly one level's item ends up checked.
    for (int i = 0; i < 3; ++i)
        checkDebugMenuItem(i, i == index);
}

void frmSettings::closeEvent(QCloseEvent* event)
{
    event->ignore(); // the window lives until the program ends
    checkPluginScriptChanges(); // a script edit made since the watch's last tick counts too
    if (m_changes) {
        // Yes takes the box edits over and saves, and a failed save keeps the window open; No
        // reloads the settings and refills the boxes from the scripts as the load left them;
        // Cancel keeps the window open.
        const int answer = dialogs::msgBox("Save changes?", dialogs::vbYesNoCancel);
        if (answer == dialogs::vbYes) {
            takeOverScriptEdits();
            if (!mainModule::saveSettingsOrShowError())
                return;
        } else if (answer == dialogs::vbNo) {
            mainModule::loadSettings();
            for (int i = 0; i < 6; ++i)
                fillScriptBox(i);
            setChanges(false);
        } else {
            return;
        }
    }
    // The timer stops only when the window really hides.
    tmrCheckPluginScriptChanges->stop();
    hide();
}

void frmSettings::lbcClick(int index)
{
    // Box edits reach m_pluginScript first, so Apply and Okay save them.
    takeOverScriptEdits();
    switch (index) {
    case 0: // Apply
        // A failed save leaves the changes unsaved: Apply and Okay keep their mark.
        setChanges(!mainModule::saveSettingsOrShowError());
        break;
    case 1: // Okay
        // A failed save keeps the window open and the mark on.
        if (mainModule::saveSettingsOrShowError()) {
            setChanges(false);
            hide();
        } else {
            setChanges(true);
        }
        break;
    case 2: // Revert
        // Reloads the stored settings and clears the mark.
        mainModule::loadSettings();
        setChanges(false);
        break;
    case 3: // Cancel: the edits stay in force, unsaved
        hide();
        break;
    }
}

// ---- Plugins

void frmSettings::setPluginDisplay(int pluginType)
{
    // Only types 0 to 5 exist; any other type is logged and the display is left as it was.
    if (pluginType < 0 || pluginType > 5) {
        mainModule::debugLog("Error in frmSettings.setPluginDisplay() : plugin type " + QString::number(pluginType) +
                                 " is not known.",
                             true);
        return;
    }
    lblPluginDisplay->setText(QString(" Plugin script : ") + kPluginNames[pluginType]);
    // Edits are taken over before fillScriptBox overwrites the box with the stored script, so
    // switching types never loses them.
    takeOverScriptEdits();
    fillScriptBox(pluginType);
    // Only the chosen type's box shows, placed again each time.
    for (int i = 0; i < 6; ++i) {
        if (i == pluginType) {
            ui::place(txtPluginScript[i], 120, 960, 6255, 2377);
            txtPluginScript[i]->show();
        } else {
            txtPluginScript[i]->hide();
        }
    }
    lblPluginRuntime->hide();
    lstPluginRunTime->hide();
}

void frmSettings::checkPluginScriptChanges()
{
    // The first edited box marks the dialog, and the search stops there.
    for (int i = 0; i < 6; ++i) {
        if (scriptBoxEdited(i)) {
            setChanges(true);
            return;
        }
    }
}

void frmSettings::fillScriptBox(int pluginType)
{
    txtPluginScript[pluginType]->setPlainText(m_pluginScript[pluginType]);
    // A box never filled never counts as edited, even when its text differs from the script.
    m_scriptBoxFilled[pluginType] = true;
}

// A box holding "a\nb" counts as unedited when the stored script is "a\r\nb".
bool frmSettings::scriptBoxEdited(int pluginType) const
{
    // The box gives its lines joined by LF; the stored scripts join them by CR LF.
    return m_scriptBoxFilled[pluginType] &&
           withCrLf(txtPluginScript[pluginType]->toPlainText()) !=
               withCrLf(m_pluginScript[pluginType]);
}

void frmSettings::takeOverScriptEdits()
{
    for (int i = 0; i < 6; ++i) {
        if (!scriptBoxEdited(i))
            continue;
        // Stored with CR LF; the box keeps its text, which now compares equal to the stored
        // script.
        m_pluginScript[i] = withCrLf(txtPluginScript[i]->toPlainText());
        setChanges(true);
    }
}

// ---- Music file types

void frmSettings::insertSortedType(const QString& type)
{
    // Sorted as the list box sorts: without regard to case, ties in ordinal order.
    int row = 0;
    // Walks to the first item that sorts after the type; inserting "mp3" into "MP3", "mp4" puts it
    // between them, since "MP3" sorts before "mp3" by code unit.
    while (row < lstTypes->count()) {
        const QString other = lstTypes->item(row)->text();
        const int c = other.compare(type, Qt::CaseInsensitive);
        if (c > 0 || (c == 0 && other.compare(type) > 0))
            break;
        ++row;
    }
    lstTypes->insertItem(row, type);
}

void frmSettings::addTypeClick()
{
    // The box offers "*.mp3"; a cancelled or empty answer returns at once.
    const QString answer = dialogs::inputBox("Enter file type", "Add File Type", "*.mp3");
    // The length of the whole answer is checked, before the type is cut out of it.
    if (answer.size() < 1 || answer.size() > 32)
        return;
    const int dot = answer.indexOf('.');
    // The text after the first dot: "*.mp3" gives "mp3"; without a dot the whole answer is the
    // type.
    const QString type = dot >= 0 ? answer.mid(dot + 1) : answer;
    // The type goes into the folder listings' patterns: only letters and digits are taken.
    if (!toolBox::isValidFileType(type)) {
        dialogs::msgBox("A file type must be 1 to 32 letters or digits, such as mp3 or flac.", dialogs::vbExclamation,
                        "Add File Type");
        return;
    }
    addAudioFileType(type);
    // Shown at its sorted place; the dialog is marked changed.
    insertSortedType(type);
    setChanges(true);
}

void frmSettings::removeTypesClick()
{
    // The window answers before the list is shown again: an Add or a second removal meanwhile
    // would leave the list shown unlike the types stored.
    const commandHold held;
    // The store is emptied, and every unselected type is saved again, numbered from 1 in list
    // order; with aif, mp3, wav and mp3 selected, aif becomes 1 and wav 2.
    toolBox::clearFileTypes();
    m_audioFileTypes.clear();
    m_audioFileTypeCount = 0;
    QStringList kept;
    for (int i = 0; i < lstTypes->count(); ++i) {
        if (!lstTypes->item(i)->isSelected()) {
            kept << lstTypes->item(i)->text();
            addAudioFileType(lstTypes->item(i)->text());
        }
    }
    // Answers once while the hold is still in force, then shows the kept types.
    doEvents();
    lstTypes->clear();
    lstTypes->addItems(kept);
}

// ---- General

void frmSettings::songPlayerClick(int index)
{
    // Warns only for the built-in option, and only when mainModule::noWMP() holds.
    if (index != 0 || !mainModule::noWMP())
        return;
    dialogs::msgBox(QStringList{"WARNING: ",
                                "This computer doesn't appear to have a valid windows media player installed.",
                                "Or at least not one that's the correct version.",
                                "I would recommend using the system default 3rd party program instead.",
                                "If you don't have one, you may want to go online and download one.  Winamp is a "
                                "good example.",
                                "I'll change this option for now, but I can't guarantee the program won't crash "
                                "when you go to play a song."}
                        .join("\r\n"),
                    dialogs::vbOKOnly);
}

// ---- File copying, randomizing and player types

void frmSettings::setDeviceTypeChanges(bool changes)
{
    m_deviceTypeChanges = changes;
    // Only Add/Update shows the device-type mark.
    lbcMP3Device[0]->setBackColour(changes ? kChanged : kButton);
}

void frmSettings::enableLimitBox(QCheckBox* c, QLineEdit* t)
{
    // Only a fully checked box counts as on; a disabled limit box turns grey.
    const bool on = c->checkState() == Qt::Checked;
    t->setEnabled(on);
    setBack(t, on ? kList : kGreyed);
}

void frmSettings::updateRecentPercents()
{
    const int p = percentOf(txtRecentProb->text());
    const int d = percentOf(txtRecentProbDec->text());
    // Each step takes d off the last value and keeps the result within 0 to 100: "50" and "10"
    // give 40%, 30%, 20% and 10%, the first at the right-hand end.
    int v = p;
    for (int i = 0; i < 4; ++i) {
        v = std::clamp(v - d, 0, 100);
        lblRecentPcent[i]->setText(QString::number(v) + "%");
    }
}

void frmSettings::deleteRecentsFileClick()
{
    const QString msg = "Songs recently chosen will naturally expire off the recents list in time. \r\n"
                        "When this happens these songs will have the same probability of being chosen "
                        "as any other song.  However you can completly clear out the list of recent songs "
                        "anyway, if you do then songs that have been recently chosen randomly by Velloquin "
                        "will likely be chosen again soon.\r\n\r\n"
                        "Are you sure you want to delete the recents file?";
    // Anything but Yes leaves both the list and the file.
    if (dialogs::msgBox(msg, dialogs::vbYesNo) != dialogs::vbYes)
        return;
    // Forgotten in memory too, or the next save would write them back.
    appLinks::get().clearRecents();
    const QString file = App::Path() + "\\recents.xml";
    // Without a file, the songs forgotten in memory are all there is to clear.
    if (!fs::exists(file)) {
        dialogs::msgBox("There was no recents file to delete; the recently chosen songs have been forgotten.",
                        dialogs::vbOKOnly);
        return;
    }
    // A failed removal, or a file that is still there, is logged and shown with its path as
    // drives::toShown gives it.
    if (!fs::remove(file) || fs::exists(file)) {
        mainModule::logError("frmSettings.deleteRecentsFile", "could not delete " + drives::toShown(file));
        dialogs::msgBox("The recents file " + drives::toShown(file) + " could not be deleted.",
                        dialogs::vbOKOnly | dialogs::vbExclamation);
        return;
    }
    dialogs::msgBox("The recents file has been deleted.", dialogs::vbOKOnly);
}

void frmSettings::showFolderPicker()
{
    // The typed path is read once: pointing the drive list at its drive moves the folder list
    // to that drive's root, which writes the root into the box.
    const QString path = typedPath::quiet(txtLibHDDCopyPath->text());
    // The drive list is refreshed, so drives that came or went since the last look are listed.
    Drive1->refresh();
    // A path such as "D:\music" points the drive list at "D".
    if (path.size() >= 2 && path.at(1) == ':')
        Drive1->setDrive(path.left(1)); // a drive that is not there leaves the lists as they were
    // A result of 0 ends the work here; any other result goes on to the fallbacks below.
    if (Dir1->setPath(path) == 0)
        return;
    // A folder not made yet (the import folder of a first start) shows the nearest folder above
    // it; a path the list cannot show at all leaves it where it was, or at the drive's root when
    // it showed nothing. The typed path stays the setting until the user chooses a folder.
    if (Dir1->showNearest(path) != 0 && Dir1->path().isEmpty() && !Drive1->drive().isEmpty())
        Dir1->setPath(Drive1->drive().left(1) + ":");
    // Undoes the paths the drive and folder handlers wrote into the box meanwhile.
    txtLibHDDCopyPath->setText(path);
}

void frmSettings::libHDDPathSelectClick()
{
    showFolderPicker();
    // Back at its start each time, wherever the header drag left it, and above its siblings.
    frameLibHDDPath->move(ui::px(720), ui::px(420));
    frameLibHDDPath->show();
    frameLibHDDPath->raise();
}

void frmSettings::drive1Change()
{
    const QString drive = Drive1->drive();
    // "D" becomes "D:" for the folder list.
    if (!drive.isEmpty())
        Dir1->setPath(drive.left(1) + ":"); // a drive that is not ready leaves the folder list as it was
}

void frmSettings::dir1Change()
{
    // The folder chosen becomes the setting; choosing does not mark the dialog changed.
    File1->setPath(Dir1->path());
    txtLibHDDCopyPath->setText(Dir1->path());
}

bool frmSettings::headerMouse(QEvent* event)
{
    // A left press records the grab point and raises the picker; other buttons pass the press on.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        // The header sits at the picker's top left, so its coordinates match the picker's.
        m_dragX = static_cast<float>(e->position().x());
        m_dragY = static_cast<float>(e->position().y());
        frameLibHDDPath->raise();
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        auto* e = static_cast<QMouseEvent*>(event);
        // A move drags only while the left button is held.
        if (!(e->buttons() & Qt::LeftButton))
            return false;
        // The new corner is the old corner plus the pointer's move since the grab: a picker at 48,
        // 28 grabbed at 10, 5 with the pointer now at 30, 5 goes to 68, 28.
        const double left = frameLibHDDPath->x() + e->position().x() - m_dragX;
        const double top = frameLibHDDPath->y() + e->position().y() - m_dragY;
        // Moves only while both coordinates stay above 0, so the picker cannot pass the frame's
        // top or left edge.
        if (left > 0 && top > 0)
            frameLibHDDPath->move(static_cast<int>(left), static_cast<int>(top));
        return true;
    }
    return false;
}
