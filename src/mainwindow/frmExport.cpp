/*
 * Keeps one "Export as HTML" tool window, made on the first get() and dropped by unload(), where
 * the user picks an output file and fills seven field slots before exporting. Label presses and
 * releases, and the Enter key in the path box, all come through eventFilter. It sends releases to
 * lbcMouseUp for Browse and Export, or to lblFieldMouseUp for the slots. A slot release opens
 * lstFields beside that slot and records the slot in m_openSlot; a click in the list then fills
 * that slot through lstFieldsClick, closes gaps and saves all seven slots to the registry. Export
 * hands the path and slot texts to listman::exportHTML, then unloads the window.
 */
#include "mainwindow/frmExport.h"
#include "platform/typedPath.h"
#include "platform/faces.h"
#include "library/libraryMan.h"
#include "mainwindow/listman.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <algorithm>

namespace {
// The one window get() hands out; it is null before the first get() and again after unload().
frmExport* g_instance = nullptr;

// The choices in the field list. Entry 0, a single space, stands for an empty slot (see
// blankCaption). A slot loaded from the registry keeps its text only when that text matches one of
// these.
const char* const kFields[17] = {" ", "Artist", "Album", "Title", "Genre", "Length", "Filename", "Shortfile",
                                 "Folder", "Filesize", "Rating", "Links?", "Remixes", "Offline", "Online", "ID Num",
                                 "Volume"};

// The back colour of a label used as a button, which it takes again at every press and release.
void labelButtonColour(QLabel* l)
{
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xC0, 0x80)); // &H0080C0FF
    l->setPalette(pal);
}

QLabel* labelButton(QWidget* parent, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setFrameShape(QFrame::Box);
    l->setAlignment(Qt::AlignCenter);
    labelButtonColour(l);
    return l;
}

// An emptied slot and one given the " " entry both count as blank, so either is filled from a
// later slot when gaps close.
bool blankCaption(const QString& text) { return text.isEmpty() || text == " "; }
}

frmExport* frmExport::get()
{
    if (!g_instance)
        g_instance = new frmExport();
    return g_instance;
}

bool frmExport::exists() { return g_instance != nullptr; }

void frmExport::unload()
{
    if (!g_instance)
        return;
    // The pointer is cleared before the window goes, so a later get() builds a new window with its
    // settings read afresh. deleteLater leaves the deletion to the event loop, after any handler
    // still running on this window has returned.
    frmExport* f = g_instance;
    g_instance = nullptr;
    f->hide();
    f->deleteLater();
}

frmExport::frmExport(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName("frmExport");
    setWindowTitle("Export as HTML");
    setFixedSize(ui::px(7920), ui::px(1920));
    QFont font = faces::font("Comic Sans MS");
    font.setPointSize(9);
    font.setBold(true);
    setFont(font);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xCB, 0xD6, 0xBA));
    setPalette(pal);

    Label1 = new QLabel("HTML File:", this);
    Label1->setFrameShape(QFrame::Box);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui::place(Label1, 60, 60, 7755, 675);
    txtHTMLfile = new QLineEdit(this);
    ui::place(txtHTMLfile, 300, 375, 6555, 330);
    txtHTMLfile->installEventFilter(this);
    lbc[0] = labelButton(this, "Browse");
    ui::place(lbc[0], 6900, 360, 765, 285);
    Label2 = new QLabel("Select Fields:", this);
    Label2->setFrameShape(QFrame::Box);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui::place(Label2, 60, 780, 7755, 675);
    for (int i = 0; i < 7; ++i) {
        lblField[i] = new QLabel(this);
        lblField[i]->setFrameShape(QFrame::Box);
        lblField[i]->setAlignment(Qt::AlignCenter);
        ui::place(lblField[i], 180 + 1080 * i, 1080, 1035, 255);
        lblField[i]->installEventFilter(this);
    }
    lbc[1] = labelButton(this, "Export");
    ui::place(lbc[1], 3540, 1560, 765, 315);
    // Presses and releases of both label buttons reach eventFilter, as those of the slots do.
    for (QLabel* l : lbc)
        l->installEventFilter(this);
    lstFields = new QListWidget(this);
    // As wide as drawn, or as its longest field name needs beside its scroll bar in the font
    // this machine gives the window.
    int need = 0;
    for (const char* field : kFields)
        need = std::max(need, lstFields->fontMetrics().horizontalAdvance(field));
    // Each side adds the focus frame margin plus one and the frame width, and the scroll bar's
    // width is added once.
    need += 2 * (lstFields->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lstFields) + 1) +
            2 * lstFields->frameWidth() + lstFields->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lstFields);
    lstFields->resize(std::max(ui::px(1095), need), ui::px(1710));
    lstFields->hide();
    connect(lstFields, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { lstFieldsClick(lstFields->row(item)); });

    // Load
    loadActiveFields();
    m_openSlot = -1;
    QString def;
    const QString lib = libraryMan::getLibraryFile();
    if (lib.isEmpty()) {
        def = App::Path() + "\\myMusic.";
    } else {
        def = lib;
        // Strips the extension after the last dot but keeps the dot: "D:\lib\songs.dat" becomes
        // "D:\lib\songs." and then "D:\lib\songs.htm". With no dot after the first character the
        // name stays whole, so "songs" becomes "songshtm".
        for (int i = lib.size() - 1; i >= 1; --i) {
            if (lib[i] == '.') {
                def = lib.left(i + 1);
                break;
            }
        }
    }
    def += "htm";
    // A saved path wins over the default built above.
    txtHTMLfile->setText(registry::getSetting("velloquin", "export", "HTMLfile", def));
}

void frmExport::loadActiveFields()
{
    lstFields->clear();
    for (const char* f : kFields)
        lstFields->addItem(f);
    for (int i = 0; i < 7; ++i) {
        lblField[i]->clear();
        // A missing value reads as "(none)", which matches no field, so that slot stays empty. The
        // match ignores case, but the slot shows the text as stored.
        const QString value = registry::getSetting("velloquin", "export", "activeField" + QString::number(i), "(none)");
        for (const char* f : kFields)
            if (value.compare(f, Qt::CaseInsensitive) == 0)
                lblField[i]->setText(value);
    }
}

void frmExport::saveActiveFields()
{
    // Every slot is written, empty ones too, so a cleared slot stays cleared at the next load.
    for (int i = 0; i < 7; ++i)
        registry::saveSetting("velloquin", "export", "activeField" + QString::number(i), lblField[i]->text());
}

QString frmExport::browseForFile()
{
    const QString path = dialogs::getSaveFileName(
        "Export as HTML", "Web Pages (*.html)|*.html|Web Pages (*.htm)|*.htm|All Files (*.*)|*.*", QString());
    // Cancel is the user's choice, not a failure: nothing is logged.
    return path;
}

void frmExport::lbcMouseUp(int index, int button)
{
    // The label's raised look and colour come back for either button before anything else happens.
    lbc[index]->setFrameShadow(QFrame::Plain);
    labelButtonColour(lbc[index]);
    if (button != 1)
        return;
    if (index == 0) {
        // Cancel keeps the path the box had.
        const QString chosen = browseForFile();
        if (chosen.isEmpty())
            return;
        txtHTMLfile->setText(chosen);
        registry::saveSetting("velloquin", "export", "HTMLfile", chosen);
        return;
    }
    // All seven slot texts go out in order, blank ones included.
    QStringList fields;
    for (QLabel* l : lblField)
        fields << l->text();
    QString file;
    if (!typedPath::takeFile(txtHTMLfile, &file))
        return; // the message named the path: nothing is written
    listman::exportHTML(file, fields);
    // A finished export closes the window, so the next opening reloads the path and slots from the
    // registry.
    unload();
}

void frmExport::lblFieldMouseUp(int slot, int button)
{
    lblField[slot]->setFrameShadow(QFrame::Plain);
    labelButtonColour(lblField[slot]);
    if (button != 1)
        return;
    QLabel* l = lblField[slot];
    // Slots 4 to 6 open the list to their left and the others to their right, 120 units clear of
    // the slot.
    const int left = slot >= 4 ? ui::left(l) - 120 - ui::width(lstFields) : ui::left(l) + ui::width(l) + 120;
    ui::place(lstFields, left, 120, ui::width(lstFields), ui::height(lstFields));
    m_openSlot = -1; // the selection below is no choice
    for (int i = 0; i < lstFields->count(); ++i) {
        if (lstFields->item(i)->text().compare(l->text(), Qt::CaseInsensitive) == 0) {
            lstFields->setCurrentRow(i);
            break;
        }
    }
    // Only from here does a list click count as a choice for this slot.
    m_openSlot = slot;
    lstFields->show();
    lstFields->raise();
}

void frmExport::lstFieldsClick(int row)
{
    if (m_openSlot < 0 || row < 0 || row >= lstFields->count())
        return;
    lstFields->hide();
    lblField[m_openSlot]->setText(lstFields->item(row)->text());
    // Closes gaps: each blank slot from 0 to 5 takes the text of the first later non-blank slot,
    // which is then cleared. With Artist, "", Title, " ", Genre, "", "", slot 1 takes Title and
    // slot 2 then takes Genre. Slot 3 keeps " " because nothing non-blank follows it, giving
    // Artist, Title, Genre, " ", "", "", "".
    for (int i = 0; i <= 5; ++i) {
        if (!blankCaption(lblField[i]->text()))
            continue;
        for (int j = i + 1; j <= 6; ++j) {
            if (!blankCaption(lblField[j]->text())) {
                lblField[i]->setText(lblField[j]->text());
                lblField[j]->clear();
                break;
            }
        }
    }
    saveActiveFields();
    // Cleared so that a later list click, with no slot opened, is ignored.
    m_openSlot = -1;
}

void frmExport::closeEvent(QCloseEvent* event)
{
    // Closed without exporting: the next opening starts afresh.
    event->accept();
    // Only the window that get() still returns is unloaded; one already unloaded is left to its
    // pending deletion.
    if (g_instance == this)
        unload();
}

bool frmExport::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtHTMLfile && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && typedPath::takeFile(txtHTMLfile))
            registry::saveSetting("velloquin", "export", "HTMLfile", typedPath::text(txtHTMLfile));
        // The key is passed on, so the box still receives Enter and every other key.
        return false;
    }
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label)
        return false;
    // A left press sinks the label and is swallowed; presses of other buttons fall through.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        label->setFrameShadow(QFrame::Sunken);
        label->setLineWidth(2);
        labelButtonColour(label);
        return true;
    }
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    label->setLineWidth(1);
    // Every release is handled, but only a left one counts as button 1, the one that acts; other
    // buttons just restore the label's look.
    const int button = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton ? 1 : 2;
    for (int i = 0; i < 2; ++i)
        if (label == lbc[i]) {
            lbcMouseUp(i, button);
            return true;
        }
    for (int i = 0; i < 7; ++i)
        if (label == lblField[i]) {
            lblFieldMouseUp(i, button);
            return true;
        }
    return false;
}
