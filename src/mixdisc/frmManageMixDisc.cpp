#include "mixdisc/frmManageMixDisc.h"
#include "platform/typedPath.h"
#include "platform/faces.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {
frmManageMixDisc* g_instance = nullptr;
constexpr QRgb kButtonBack = 0xFFC080; // &H0080C0FF

frmManageMixDisc::LabelButton* button(QWidget* parent, const QString& text, int l, int t, int w, int h)
{
    auto* b = new frmManageMixDisc::LabelButton(text, parent, kButtonBack);
    ui::place(b, l, t, w, h);
    return b;
}

QLabel* label(QWidget* parent, const QString& text, int l, int t, int w, int h, bool border = false)
{
    auto* lb = new QLabel(text, parent);
    if (border)
        lb->setFrameStyle(QFrame::Box | QFrame::Plain);
    lb->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui::place(lb, l, t, w, h);
    return lb;
}

// The decoration that leads from the disc types that use file size modifiers to their table:
// two strokes from the left that meet and point right.
QPixmap arrowPicture(const QSize& size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();
    const QPointF tip(w - 2, h * 0.42);
    const QPointF bend(w * 0.55, h * 0.42);
    QPen pen(QColor(0x80, 0x40, 0x00), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath upper(QPointF(2, h * 0.22));
    upper.quadTo(QPointF(w * 0.45, h * 0.22), bend);
    // The lower line starts in the gap above the custom size's row, clear of the caption of its
    // check box.
    QPainterPath lower(QPointF(2, h * 0.81));
    lower.quadTo(QPointF(w * 0.45, h * 0.81), bend);
    p.drawPath(upper);
    p.drawPath(lower);
    p.drawLine(bend, tip - QPointF(6, 0));
    p.setBrush(pen.color());
    p.drawPolygon(QPolygonF({tip, tip + QPointF(-12, -7), tip + QPointF(-12, 7)}));
    return pm;
}

void setBack(QWidget* w, QRgb colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(colour));
    // The role the control fills its background with (the button role for check boxes and
    // option buttons).
    p.setColor(w->backgroundRole(), QColor(colour));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
}

frmManageMixDisc* frmManageMixDisc::get()
{
    if (!g_instance)
        g_instance = new frmManageMixDisc();
    return g_instance;
}

bool frmManageMixDisc::exists() { return g_instance != nullptr; }

void frmManageMixDisc::unload()
{
    frmManageMixDisc* w = g_instance;
    g_instance = nullptr;
    if (w) {
        w->hide();
        w->deleteLater(); // a handler of the window may be running
    }
}

frmManageMixDisc::frmManageMixDisc(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint)
{
    setObjectName("frmManageMixDisc");
    setWindowTitle("Manage Mix Disc");
    setBack(this, 0xCBD6BA); // &H00BAD6CB
    QFont f = faces::font("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);
    setFixedSize(ui::px(7995), ui::px(3195));

    Label1 = label(this, " Folder where I should copy your songs to:", 60, 60, 5355, 2655, true);
    // The folder row stands a little lower than drawn, under the descenders of the caption above it.
    txtOutputFolder = new QLineEdit(this);
    ui::place(txtOutputFolder, 120, 345, 4455, 315);
    lbcBrowse = button(this, "Browse", 4620, 345, 675, 285);
    lbcBrowse->onClick = [this] { lbcBrowse_Click(); };

    Frame1 = new QWidget(this);
    ui::place(Frame1, 120, 660, 5115, 1995);
    Label3 = label(Frame1, "Disc Type", 0, 60, 1575, 255);
    const char* captions[5] = {"Audio CD (650 MB, use file size modifiers)", "Audio CD (700 MB, use file size modifiers)",
                               "Data CD (650 MB, don't use file size modifiers)",
                               "Data CD (700 MB, don't use file size modifiers)",
                               "Data DVD (4.7 GB, don't use file size modifiers)"};
    for (int i = 0; i < 5; ++i) {
        opnDiscType[static_cast<size_t>(i)] = new QRadioButton(captions[i], Frame1);
        // Each ends where the arrow begins: a caption wider than the faces it was drawn for is
        // made smaller rather than run over the arrow's lines.
        ui::place(opnDiscType[static_cast<size_t>(i)], 0, 360 + 240 * i, 4155, 240);
        if (i < 2)
            setBack(opnDiscType[static_cast<size_t>(i)], 0xFFFF80); // &H0080FFFF
    }
    opnDiscType[5] = new QRadioButton("Custom", Frame1);
    ui::place(opnDiscType[5], 0, 1740, 945, 240); // up to the size box, which would hide its caption
    txtCustomSize = new QLineEdit("650", Frame1);
    txtCustomSize->setAlignment(Qt::AlignCenter);
    ui::place(txtCustomSize, 960, 1680, 975, 300);
    Label4 = label(Frame1, "MB", 1980, 1740, 495, 255);
    Label4->setToolTip("Megabytes");
    chkCustomUseModifiers = new QCheckBox("Use file size modifiers", Frame1);
    ui::place(chkCustomUseModifiers, 2640, 1740, 2415, 240);
    picArrow = label(this, QString(), 4300, 630, 1230, 2070);
    picArrow->setPixmap(arrowPicture(picArrow->size()));
    picArrow->stackUnder(Frame1); // the option captions read over it

    Label5 = label(this, "File size modifiers:", 5460, 60, 2475, 3015, true);
    grid = new FlexGrid(this);
    ui::place(grid, 5520, 420, 2295, 2175);
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        grid->setRow(row);
        grid_DblClick();
    });
    lbcHelpSizeMod = button(this, "?", 7620, 120, 255, 255);
    lbcHelpSizeMod->onClick = [] { mainModule::showHelp("sizeMod"); };
    lbcAddSizeMod = button(this, "Add", 7140, 2640, 675, 285);
    lbcAddSizeMod->onClick = [this] { lbcAddSizeMod_MouseUp(1); };
    lbcAddSizeMod->installEventFilter(this); // the other buttons refill the grid too
    lbcDone = button(this, "Done", 120, 2820, 1215, 285);
    lbcDone->onClick = [] { mixDiscMan::setMDsettings(); };
    chkBurn = new QCheckBox("Burn CD after sync", this);
    ui::place(chkBurn, 3240, 2820, 2175, 255);
    connect(chkBurn, &QCheckBox::clicked, this, [](bool checked) { mixDiscMan::setBurnAfterSync(checked); });

    frameBrowse = new QWidget(this);
    setBack(frameBrowse, 0xC0FFC0); // &H00C0FFC0
    ui::place(frameBrowse, 120, 600, 5655, 2355);
    frameBrowse->hide();
    Drive1 = new ui::DriveListBox(frameBrowse);
    ui::place(Drive1, 120, 120, 2595, 360);
    Drive1->onChange = [this] { Drive1_Change(); };
    Dir1 = new ui::DirListBox(frameBrowse);
    ui::place(Dir1, 120, 540, 2595, 1440);
    Dir1->onChange = [this] { Dir1_Change(); };
    File1 = new ui::FileListBox(frameBrowse);
    ui::place(File1, 2820, 540, 2715, 1470);
    Label2 = label(frameBrowse, "Preview contents of selected folder:", 2760, 240, 2775, 255);
    lbcNewFolder = button(frameBrowse, "Create New Folder", 360, 2040, 1935, 255);
    lbcNewFolder->onClick = [this] { lbcNewFolder_Click(); };
    lbcClose = button(frameBrowse, "Close", 4500, 2040, 975, 255);
    lbcClose->onClick = [this] { lbcClose_Click(); };
}

void frmManageMixDisc::lbcBrowse_Click()
{
    ui::place(frameBrowse, 120, 600, ui::width(frameBrowse), ui::height(frameBrowse));
    frameBrowse->show();
    frameBrowse->raise();
    Drive1->refresh();
    const QString text = typedPath::quiet(txtOutputFolder->text());
    if (text.size() > 1 && text[1] == ':')
        Drive1->setDrive(text.left(1));
    if (Dir1->setPath(text) == 0)
        return;
    // A folder not made yet (Done makes it) shows the nearest folder above it; a path the list
    // cannot show at all leaves it where it was, or at the drive's root when it showed nothing.
    // The folder typed stays the one the songs go to until the user chooses another.
    if (Dir1->showNearest(text) != 0 && Dir1->path().isEmpty() && !Drive1->drive().isEmpty())
        Dir1->setPath(Drive1->drive().left(1) + ":\\");
    txtOutputFolder->setText(text);
}

void frmManageMixDisc::Drive1_Change()
{
    const QString drive = Drive1->drive();
    if (!drive.isEmpty())
        Dir1->setPath(drive.left(1) + ":\\");
}

void frmManageMixDisc::Dir1_Change()
{
    File1->setPath(Dir1->path());
    txtOutputFolder->setText(Dir1->path());
}

void frmManageMixDisc::lbcNewFolder_Click()
{
    const QString name = dialogs::inputBox("Enter new folder name", "Create new folder", "My Mix Disc");
    if (name.isEmpty())
        return;
    const QString folder = toolBox::makeFolderIn(Dir1->path(), name, "Create new folder",
                                                 "frmManageMixDisc.lbcNewFolder_Click");
    if (folder.isEmpty())
        return;
    Dir1->setPath(folder);
    File1->setPath(folder);
}

void frmManageMixDisc::lbcClose_Click()
{
    frameBrowse->hide();
    txtOutputFolder->setFocus();
}

void frmManageMixDisc::grid_DblClick()
{
    const int row = grid->row();
    if (row < 1)
        return;
    const QString type = grid->textMatrix(row, 0);
    const QString ratio = grid->textMatrix(row, 1);
    const QString answer = dialogs::inputBox(
        "1 MB of " + type + " = how many MB of uncompressed CD Audio (.WAV format)", "Set File Size Modifier", ratio);
    mixDiscMan::setSizeModifier(type, rt::val(answer));
    mixDiscMan::fillSizeModifierGrid();
}

bool frmManageMixDisc::eventFilter(QObject* watched, QEvent* event)
{
    // The left button's release is the label button's own click; any other button's release
    // only refills the grid.
    if (watched == lbcAddSizeMod && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        lbcAddSizeMod_MouseUp(2);
    return QWidget::eventFilter(watched, event);
}

void frmManageMixDisc::lbcAddSizeMod_MouseUp(int button)
{
    if (button == 1) {
        const QString type = dialogs::inputBox("Enter file type", "Add file size modifier", "mp3");
        if (!type.isEmpty()) {
            const double ratio = rt::val(dialogs::inputBox(
                "Enter ratio.  (1 MB of " + type + " = x MB of cd audio)", "Add file size modifier", "11"));
            if (ratio > 0)
                mixDiscMan::setSizeModifier(type.toLower(), ratio);
        }
    }
    mixDiscMan::fillSizeModifierGrid();
}

void frmManageMixDisc::chkBurn_Press()
{
    chkBurn->click();
}

void frmManageMixDisc::closeEvent(QCloseEvent* event)
{
    if (mixDiscMan::settingsSaved()) {
        event->accept();
        return;
    }
    switch (dialogs::msgBox("Save changes?", dialogs::vbYesNoCancel | dialogs::vbQuestion)) {
    case dialogs::vbCancel:
        event->ignore();
        return;
    case dialogs::vbYes:
        if (!mixDiscMan::setMDsettings()) {
            event->ignore();
            return;
        }
        break;
    default: break;
    }
    event->accept();
}
