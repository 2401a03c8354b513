/*
 * Runs the Genres tool window, a single instance created on first use, which holds an editable
 * copy of the genre list in a list box kept in sorted order. The buttons built in the constructor
 * call this window's handlers, while the four advanced tools call genreManager directly. The
 * public entry helpers can add texts in one call, or in two steps (additions() and then
 * addEntries(Additions)) with a check in between that the list has not changed. Save writes the
 * entries plus genreManager's unread lines to genres.txt and reloads them; Cancel, and a double
 * click that hands a genre to another window, only hide it.
 */
#include "moods/frmGenreList.h"
#include "platform/Application.h"
#include "core/toolBox.h"
#include "platform/drives.h"
#include "platform/faces.h"
#include "core/mainModule.h"
#include "mainwindow/frmSearchAssist.h"
#include "moods/genreManager.h"
#include "mainwindow/frmSongDetails.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/sortedList.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include <QLabel>
#include <QSet>
#include <algorithm>
#include <vector>

namespace {
// The single window; null until get() first runs, and null again after unload().
frmGenreList* g_instance = nullptr;
const QRgb kButtonBack = 0xFFC080; // &H80C0FF

// Creates a label button as a child of parent and places it with ui::place at the given left, top,
// width and height in layout units; back defaults to the shared button colour.
frmGenreList::LabelButton* button(QWidget* parent, const QString& text, int l, int t, int w, int h,
                                  QRgb back = kButtonBack)
{
    auto* b = new frmGenreList::LabelButton(text, parent, back);
    ui::place(b, l, t, w, h);
    return b;
}
}

// Creates the window only on the first call. formLoad runs inside the constructor, so later calls
// return the window with whatever list it held when it was hidden.
frmGenreList* frmGenreList::get()
{
    if (!g_instance)
        g_instance = new frmGenreList();
    return g_instance;
}

bool frmGenreList::exists() { return g_instance != nullptr; }

void frmGenreList::unload()
{
    // The pointer is cleared before the delete call runs, so exists() already returns false while
    // the window is being torn down.
    Application::deleteWindow(std::exchange(g_instance, nullptr));
}

// Builds every control at a fixed position, then calls formLoad to set the size and position and
// to empty the list.
frmGenreList::frmGenreList(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("frmGenreList");
    setWindowTitle("Genres");
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xCB, 0xD6, 0xBA)); // &HBAD6CB
    setPalette(p);
    setAutoFillBackground(true);
    QFont f = faces::font("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);

    lbcSave = button(this, "Save", 240, 60, 855, 255);
    lbcSave->onClick = [this] { saveGenres(); };
    lbcCancel = button(this, "Cancel", 1740, 60, 855, 255);
    // Cancel uses the window font without bold; the same plain font is reused for the tool notes
    // below.
    QFont plain = font();
    plain.setBold(false);
    lbcCancel->setFont(plain);
    lbcCancel->onClick = [this] { cancel(); };
    lbcExpand = button(this, ">", 2700, 60, 195, 255, 0xC0FFC0); // &HC0FFC0
    lbcExpand->setToolTip("Advanced Genre Tools");
    lbcExpand->onClick = [this] { toggleTools(); };
    txtNewGenre = new QLineEdit(this);
    ui::place(txtNewGenre, 60, 375, 1935, 330);
    lbcAdd = button(this, "Add", 2040, 420, 735, 255);
    lbcAdd->onClick = [this] { addGenre(); };
    lstGenres = new QListWidget(this);
    lstGenres->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui::place(lstGenres, 60, 720, 2775, 4350);
    connect(lstGenres, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { entryDoubleClicked(item); });
    lbcDelete = button(this, "Delete Selected Genre(s)", 60, 5100, 2775, 255);
    lbcDelete->onClick = [this] { deleteSelected(); };

    // The tool frame starts at 3000, beyond the window's normal width, so it can only be seen
    // after toggleTools widens the window.
    frameTools = new QGroupBox("Advanced Genre Tools", this);
    ui::place(frameTools, 3000, 60, 3795, 5295);
    const char* captions[4] = {"Remove genres not in use", "Add genres in use that are not listed",
                               "Add all ID3v1 Standard Genres", "Remove numbers from genres"};
    const char* notes[4] = {
        "If a genre listed here is not being used by any song currently in the library, that genre will be removed.",
        "If any song currently in the library has a genre that is not on this list, that genre will be added to the list.",
        "Add the 116 standard genres known to ID3 version 1 tags.",
        "Genres like '(102) Opera' will be converted to 'Opera'."};
    // Each tool button sits at tops[i] and its wrapped note 420 units lower and 840 high; e.g. the
    // first note spans 780 to 1620, just above the second button at 1740.
    const int tops[4] = {360, 1740, 3060, 4140};
    for (int i = 0; i < 4; ++i) {
        lbcTool[static_cast<size_t>(i)] = button(frameTools, captions[i], 120, tops[i], 3555, 375);
        auto* note = new QLabel(notes[i], frameTools);
        note->setWordWrap(true);
        note->setFont(plain);
        ui::place(note, 120, tops[i] + 420, 3555, 840);
    }
    // These tools act through genreManager rather than on this list box directly.
    lbcTool[0]->onClick = [] { genreManager::removeGenresNotInUse(); };
    lbcTool[1]->onClick = [] { genreManager::addUsedGenres(); };
    lbcTool[2]->onClick = [] { genreManager::addStandardGenres(); };
    lbcTool[3]->onClick = [] { genreManager::stripGenreNumbers(); };
    formLoad();
}

void frmGenreList::formLoad()
{
    // Position and size are given in layout units and converted by ui::px; this width hides the
    // tool frame, which starts at 3000.
    move(ui::px(2415), ui::px(1815));
    setFixedSize(ui::px(2955), ui::px(5445));
    lbcSave->setBackColour(lbcSave->normalColour());
    lbcExpand->setText(">");
    frameTools->hide();
    txtNewGenre->clear();
    lstGenres->clear();
}

namespace {
// Running count of the list rows read by entries() and addEntry, kept for the whole program and
// never reset.
quint64 g_rowsRead = 0;
}

quint64 frmGenreList::rowsRead() { return g_rowsRead; }

QStringList frmGenreList::entries() const
{
    QStringList out;
    for (int i = 0; i < lstGenres->count(); ++i)
        out << lstGenres->item(i)->text();
    // Each call adds the full list length to the count.
    g_rowsRead += static_cast<quint64>(lstGenres->count());
    return out;
}

// Scans forward to the first entry that sorts after text, so text lands after any entries equal to
// it; e.g. adding "Jazz" to [Blues, Rock] stops at Rock, giving pos 1 and the list [Blues, Jazz,
// Rock].
void frmGenreList::addEntry(const QString& text)
{
    int pos = 0;
    while (pos < lstGenres->count() && !SortedList::less(text, lstGenres->item(pos)->text()))
        ++pos;
    // Only the rows passed over in the scan are counted.
    g_rowsRead += static_cast<quint64>(pos);
    lstGenres->insertItem(pos, text);
}

// Runs both steps back to back; nothing can change the list in between, so the fill never takes
// its re-read path.
int frmGenreList::addEntries(const QStringList& texts) { return addEntries(additions(texts)); }

// Reads the entries once and drops any text whose lower case matches an entry. When the current
// list is already in sorted order, it sorts the whole result once instead of inserting each text
// by a scan.
frmGenreList::Additions frmGenreList::additions(const QStringList& texts) const
{
    Additions out;
    out.before = entries();
    QSet<QString> listed;
    listed.reserve(out.before.size());
    // Lower case is the key for duplicates; e.g. "rock" is dropped when "Rock" is listed.
    for (const QString& e : std::as_const(out.before))
        listed.insert(e.toLower());
    for (const QString& t : texts)
        if (!listed.contains(t.toLower()))
            out.added << t;
    // When nothing is to be added, or the list is out of sorted order, sorted stays empty, and the
    // fill falls back to inserting the texts one by one.
    if (out.added.isEmpty() || !std::is_sorted(out.before.begin(), out.before.end(), SortedList::less))
        return out;
    // No two entries are equal, so the sorted whole is the order inserting each would give.
    SortedList sorter; // folds each text once
    sorter.reserve(static_cast<int>(out.before.size() + out.added.size()));
    for (const QStringList* part : {&out.before, &out.added})
        for (const QString& t : *part)
            sorter.addItem(t);
    out.sorted = sorter.items();
    return out;
}

// Returns the size of additions.added; the texts are compared against the list again only when the
// list has changed.
int frmGenreList::addEntries(const Additions& additions)
{
    if (additions.added.isEmpty())
        return 0;
    // An entry added, removed or renamed since the list was read: the texts go in anew.
    if (entries() != additions.before)
        return addEntries(additions.added);
    if (additions.sorted.isEmpty()) {
        // An entry renamed in place: each goes where the one-by-one insert puts it.
        for (const QString& t : additions.added)
            addEntry(t);
        return static_cast<int>(additions.added.size());
    }
    // The current row and the selection are remembered by their text, because clear() drops both.
    const qsizetype current = lstGenres->currentRow();
    const QString currentText = current >= 0 ? lstGenres->item(static_cast<int>(current))->text() : QString();
    QStringList selected;
    for (const QListWidgetItem* item : lstGenres->selectedItems())
        selected << item->text();
    lstGenres->clear();
    // One fill with the presorted whole, instead of one insert per text.
    lstGenres->addItems(additions.sorted);
    // What was selected stays selected.
    if (!selected.isEmpty() || current >= 0) {
        // Rows are matched by their exact text.
        const QSet<QString> keep(selected.begin(), selected.end());
        for (int i = 0; i < lstGenres->count(); ++i) {
            QListWidgetItem* item = lstGenres->item(i);
            if (current >= 0 && item->text() == currentText)
                lstGenres->setCurrentItem(item, QItemSelectionModel::NoUpdate);
            if (keep.contains(item->text()))
                item->setSelected(true);
        }
    }
    return static_cast<int>(additions.added.size());
}

// Returns 0 and leaves the list untouched when the lower case of every entry is in lowered.
int frmGenreList::removeEntriesNotIn(const QSet<QString>& lowered)
{
    // The list is filled again once with what stays: taking the entries out one at a time
    // would move the rest of the list for each.
    struct Kept {
        QString text;
        bool selected;
    };
    std::vector<Kept> kept;
    kept.reserve(static_cast<size_t>(lstGenres->count()));
    const int current = lstGenres->currentRow();
    int currentKept = -1;
    for (int i = 0; i < lstGenres->count(); ++i) {
        const QListWidgetItem* item = lstGenres->item(i);
        if (!lowered.contains(item->text().toLower()))
            continue;
        // Maps the old current row to its position among the kept rows; e.g. if the current row is
        // 3 and row 1 is dropped, it becomes 2.
        if (i == current)
            currentKept = static_cast<int>(kept.size());
        kept.push_back({item->text(), item->isSelected()});
    }
    const int removed = lstGenres->count() - static_cast<int>(kept.size());
    if (removed == 0)
        return 0;
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(kept.size()));
    for (const Kept& k : kept)
        texts << k.text;
    lstGenres->clear();
    lstGenres->addItems(texts);
    if (currentKept >= 0)
        lstGenres->setCurrentItem(lstGenres->item(currentKept), QItemSelectionModel::NoUpdate);
    for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i].selected)
            lstGenres->item(static_cast<int>(i))->setSelected(true);
    return removed;
}

// Writes the entries followed by genreManager's unread lines, in the file form genreManager
// reports, then clears the changed flag and reloads the list from disk.
void frmGenreList::saveGenres()
{
    const QString path = App::Path() + "\\genres.txt";
    // Refuses to overwrite an existing file that could not be read at load time, since the list
    // shown would not hold what that file contains.
    if (genreManager::genresFileUnread() && toolBox::fileExists(path)) {
        dialogs::msgBox("The genre list was not saved: the file " + drives::toShown(path) +
                            " could not be read when it was loaded, and saving would replace what it holds.",
                        dialogs::vbOKOnly | dialogs::vbExclamation);
        return;
    }
    // If the write fails, the changed flag stays set and nothing is reloaded.
    if (!textfile::writeLines(path, entries() + genreManager::unreadGenreLines(), genreManager::genresFileForm())) {
        mainModule::logError("frmGenreList.saveGenres", "could not write " + drives::toShown(path));
        dialogs::msgBox("Couldn't save the genre list to " + drives::toShown(path),
                        dialogs::vbOKOnly | dialogs::vbExclamation);
        return;
    }
    genreManager::setGenresChanged(false);
    genreManager::loadGenres();
}

void frmGenreList::addGenre()
{
    const QString text = txtNewGenre->text();
    // A text already listed in any letter case is refused and the box is cleared; otherwise the
    // text goes in its sorted place and its row becomes the current row.
    if (entries().contains(text, Qt::CaseInsensitive)) {
        dialogs::msgBox("That genre is already on the list.", dialogs::vbOKOnly);
        txtNewGenre->clear();
        return;
    }
    addEntry(text);
    genreManager::setGenresChanged(true);
    // Finds the new row with a case-insensitive search, since addEntry does not return where it
    // inserted the text.
    for (int i = 0; i < lstGenres->count(); ++i)
        if (lstGenres->item(i)->text().compare(text, Qt::CaseInsensitive) == 0) {
            lstGenres->setCurrentRow(i);
            break;
        }
    txtNewGenre->clear();
}

void frmGenreList::deleteSelected()
{
    const commandHold held;
    // Walks from the bottom so that taking an item out does not shift rows that have not been
    // visited yet.
    for (int i = lstGenres->count() - 1; i >= 0; --i) {
        // doEvents lets other events run between deletions, and these can shrink the list, so each
        // index is checked against the count again.
        if (i >= lstGenres->count() || !lstGenres->item(i)->isSelected())
            continue;
        delete lstGenres->takeItem(i);
        genreManager::setGenresChanged(true);
        doEvents();
    }
}

void frmGenreList::cancel()
{
    // Only posts a status and hides the window; nothing is written or reloaded.
    mainModule::setStatus("Not saving changes to genres.", true);
    hide();
}

void frmGenreList::toggleTools()
{
    // The button's caption holds the toggle's state: ">" means the tools are folded away.
    if (lbcExpand->text() == ">") {
        lbcExpand->setText("<");
        setFixedSize(ui::px(6900), height());
        frameTools->show();
    } else {
        lbcExpand->setText(">");
        setFixedSize(ui::px(3030), height());
        frameTools->hide();
    }
}

void frmGenreList::entryDoubleClicked(QListWidgetItem* item)
{
    // The song details editor takes the genre, else the search assistant; the list's unsaved
    // changes are dropped with the window.
    if (!item)
        return;
    // Only a visible target window receives the genre; when neither is visible, the double click
    // does nothing and this window stays open.
    if (frmSongDetails::exists() && frmSongDetails::get()->isVisible())
        frmSongDetails::get()->txtSongDetails[7]->setText(item->text());
    else if (frmSearchAssist::exists() && frmSearchAssist::get()->isVisible())
        frmSearchAssist::get()->txtValue->setText(item->text());
    else
        return;
    doEvents();
    hide();
}
