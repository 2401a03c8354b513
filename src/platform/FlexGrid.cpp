/*
 * Implements the song grid on a QTableWidget that shows no headers, no scroll bars and no editing,
 * and selects one whole row at a time. cell() makes items lazily and styles them by whether their
 * row is fixed; styleRow() restyles items that already exist. Column widths start from the twips
 * stored per column; fitColumns() widens the fitted columns to the widest text that noteText() has
 * recorded, and keeps the result so that colWidth() can still give back the twips that were set.
 * Rows can be written lazily: writeRowsInView() runs on every scroll and resize, and m_rowWritten
 * ensures each row is written only once.
 */
#include "platform/FlexGrid.h"
#include "platform/drives.h"
#include "platform/ui.h"
#include <QHeaderView>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {
// Draws each cell's text as the grid shows it (FlexGrid::shownText): the columns that hold file
// names and paths as the user reads a name (drives::toShown: a character Windows forbids as
// itself, a byte that is not text as "\xE9"); every other cell (a title, a tag) is text and
// shows as it is.
class NameDelegate : public QStyledItemDelegate {
public:
    // The grid becomes the delegate's parent and owns it, so m_grid stays valid for as long as the
    // delegate is alive.
    explicit NameDelegate(FlexGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only cells that carry display data get their text replaced, so a cell without text stays
        // blank.
        if (option->features & QStyleOptionViewItem::HasDisplay)
            option->text = m_grid->shownText(index.row(), index.column());
    }

private:
    FlexGrid* m_grid;
};
}

FlexGrid::FlexGrid(QWidget* parent) : QTableWidget(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // A minimum of one pixel lets setRowHeightTwips make rows as small as one pixel without the
    // header raising them.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(ui::px(m_rowHeight));
    // A minimum of zero lets a column whose width is set to 0 disappear completely.
    horizontalHeader()->setMinimumSectionSize(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setFrameShape(QFrame::NoFrame);
    setAutoScroll(false);
    setItemDelegate(new NameDelegate(this));
    // The scroll bar is hidden but still tracks the view's position, so scrolling by current cell
    // or by wheel still writes the rows that come into view.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { writeRowsInView(); });
}

void FlexGrid::setNameColumns(const QList<int>& columns)
{
    if (columns == m_nameColumns)
        return;
    m_nameColumns = columns;
    viewport()->update();
}

QString FlexGrid::shownText(int row, int col) const
{
    // The name conversion runs first; then every control character below 0x20 that remains,
    // including tab and line break, becomes a blank.
    QString text = textMatrix(row, col);
    if (m_nameColumns.contains(col))
        text = drives::toShown(text);
    for (QChar& c : text)
        if (c.unicode() < 0x20)
            c = u' ';
    return text;
}

void FlexGrid::setRows(int n)
{
    const int old = rowCount();
    // A negative count empties the grid; shrinking removes rows from the end.
    setRowCount(std::max(0, n));
    // A new row has no cells yet (each cell is styled as it is made): only its height is set,
    // where the grid's rows are not of that height already.
    const int height = ui::px(m_rowHeight);
    if (verticalHeader()->defaultSectionSize() != height)
        for (int r = old; r < rowCount(); ++r)
            setRowHeight(r, height);
}

void FlexGrid::setCols(int n)
{
    n = std::max(0, n);
    setColumnCount(n);
    // Each per-column vector grows with defaults for new columns and is cut back for removed ones;
    // columns that remain keep their settings.
    m_align.resize(static_cast<size_t>(n), LeftCenter);
    m_widthTwips.resize(static_cast<size_t>(n), -1);
    m_textNeed.resize(static_cast<size_t>(n), 0);
    m_fitPixels.resize(static_cast<size_t>(n), -1);
    fitColumns();
}

void FlexGrid::setFixedRows(int n)
{
    // At least one row always stays unfixed. With one row, setFixedRows(1) gives 0, so rows must
    // exist before the fixed count is set.
    m_fixedRows = std::clamp(n, 0, std::max(0, rowCount() - 1));
    for (int r = 0; r < rowCount(); ++r)
        styleRow(r);
}

void FlexGrid::clearCells()
{
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (QTableWidgetItem* it = item(r, c)) {
                // Items are kept, so flags, fonts and alignment survive; only text and the two
                // colours are cleared.
                it->setText(QString());
                it->setData(Qt::BackgroundRole, QVariant());
                it->setData(Qt::ForegroundRole, QVariant());
            }
    // Once the text needs are forgotten, fitColumns shrinks the fitted columns back to their set
    // widths.
    std::fill(m_textNeed.begin(), m_textNeed.end(), 0);
    fitColumns();
}

QTableWidgetItem* FlexGrid::cell(int row, int col)
{
    // Out of range gives null, which setTextMatrix and setCellBackColor use to ignore the call
    // without doing anything.
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount())
        return nullptr;
    QTableWidgetItem* it = item(row, col);
    if (!it) {
        it = new QTableWidgetItem();
        const Alignment a = static_cast<size_t>(col) < m_align.size() ? m_align[col] : LeftCenter;
        it->setTextAlignment(a == LeftCenter ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
        // Cells in fixed rows cannot be selected, are drawn on the button colour and use bold
        // text.
        if (row < m_fixedRows) {
            it->setFlags(Qt::ItemIsEnabled);
            it->setBackground(palette().button());
            QFont f = font();
            f.setBold(true);
            it->setFont(f);
        } else {
            it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        setItem(row, col, it);
    }
    return it;
}

void FlexGrid::styleRow(int row)
{
    setRowHeight(row, ui::px(m_rowHeight));
    for (int c = 0; c < columnCount(); ++c) {
        QTableWidgetItem* it = item(row, c);
        if (!it)
            continue;
        // Each item gets the grid's current font again, so setFontWidth reaches cells that already
        // exist; noteText then measures the text in that font.
        QFont f = font();
        if (row < m_fixedRows) {
            it->setFlags(Qt::ItemIsEnabled);
            it->setBackground(palette().button());
            f.setBold(true);
        } else {
            it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        it->setFont(f);
        noteText(row, c);
    }
}

void FlexGrid::addItem(const QString& tabbedText, int index)
{
    addRow(tabbedText.split(QLatin1Char('\t')), index);
}

void FlexGrid::addRow(const QStringList& cells, int index)
{
    // An index of -1, or any index past the end, appends the row; cells beyond the column count
    // are dropped, and missing ones are left empty.
    if (index < 0 || index > rowCount())
        index = rowCount();
    insertRow(index);
    setRowHeight(index, ui::px(m_rowHeight));
    for (int c = 0; c < columnCount(); ++c)
        cell(index, c)->setText(c < cells.size() ? cells[c] : QString());
    styleRow(index);
}

void FlexGrid::widenColumnsToTexts()
{
    // The header's length is the total width of the visible columns, so spare is the empty room to
    // their right. Example: with spare 30, column 0 needs 20 more and gets 20, then column 1 needs
    // 15 and gets only 10.
    int spare = contentsRect().width() - horizontalHeader()->length();
    for (int c = 0; c < columnCount() && spare > 0; ++c) {
        if (isColumnHidden(c) || columnWidth(c) == 0)
            continue;
        const int more = std::min(spare, sizeHintForColumn(c) - columnWidth(c));
        if (more > 0) {
            setColumnWidth(c, columnWidth(c) + more);
            spare -= more;
        }
    }
}

QString FlexGrid::textMatrix(int row, int col) const
{
    const QTableWidgetItem* it = item(row, col);
    return it ? it->text() : QString();
}

void FlexGrid::setColumnsFitTexts(const QList<int>& columns)
{
    if (columns == m_fitColumns)
        return;
    // The columns fitted until now go back to their set widths before the new list takes over.
    for (int c : m_fitColumns)
        if (c >= 0 && c < columnCount())
            setColumnWidth(c, setPixels(c));
    std::fill(m_fitPixels.begin(), m_fitPixels.end(), -1);
    m_fitColumns.clear();
    // Negative entries and duplicates are dropped. Columns beyond the count stay in the list but
    // are skipped until they exist.
    for (int c : columns)
        if (c >= 0 && !m_fitColumns.contains(c))
            m_fitColumns << c;
    std::fill(m_textNeed.begin(), m_textNeed.end(), 0);
    for (int c : m_fitColumns)
        for (int r = 0; r < rowCount(); ++r)
            noteText(r, c);
    fitColumns();
}

int FlexGrid::setPixels(int col) const
{
    const int set = static_cast<size_t>(col) < m_widthTwips.size() ? m_widthTwips[static_cast<size_t>(col)] : -1;
    // A column with no width set in twips uses the header's default width.
    return set >= 0 ? ui::px(set) : horizontalHeader()->defaultSectionSize();
}

// A text written into a fitted column: the column widens when the text needs more room than
// any before it.
void FlexGrid::noteText(int row, int col)
{
    if (col < 0 || col >= columnCount() || !m_fitColumns.contains(col))
        return;
    const QTableWidgetItem* it = item(row, col);
    if (!it || it->text().isEmpty())
        return;
    // The cell shows its text beside the grid line that closes it.
    const int need = sizeHintForIndex(indexFromItem(it)).width() + (showGrid() ? 1 : 0);
    int& most = m_textNeed[static_cast<size_t>(col)];
    if (need > most) {
        most = need;
        fitColumns();
    }
}

void FlexGrid::fitColumns()
{
    if (m_fitColumns.isEmpty())
        return;
    int last = -1;
    for (int c : m_fitColumns)
        if (c < columnCount()) {
            // Every pass starts from the set widths, so a fit that has grown narrower, or a grid
            // that has become smaller, loses the extra width it gave before.
            setColumnWidth(c, setPixels(c));
            last = std::max(last, c);
        }
    int spare = viewport()->width();
    for (int c = 0; c <= last; ++c)
        if (!isColumnHidden(c))
            spare -= columnWidth(c);
    for (int c : m_fitColumns) {
        // A column whose width is 0 stays hidden. Example: viewport 500 and columns 0 to 2 at 100,
        // 150 and 200 leave 50 spare; with the list {2, 1}, column 2 needs 240 and gets 40, then
        // column 1 needs 180 and gets the last 10.
        if (c >= columnCount() || spare <= 0 || columnWidth(c) == 0)
            continue;
        const int more = std::min(spare, m_textNeed[static_cast<size_t>(c)] - columnWidth(c));
        if (more > 0) {
            setColumnWidth(c, columnWidth(c) + more);
            spare -= more;
        }
    }
    for (int c : m_fitColumns)
        if (c < columnCount())
            m_fitPixels[static_cast<size_t>(c)] = columnWidth(c);
}

void FlexGrid::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    // A change of width changes the room for the fit, and a change of height changes how many rows
    // are in view.
    fitColumns();
    writeRowsInView();
}

void FlexGrid::setRowWriter(std::function<void(int row)> write)
{
    m_rowWriter = std::move(write);
    // Written rows are forgotten because the new writer has not written any of them.
    m_rowWritten.clear();
}

void FlexGrid::forgetWrittenRows()
{
    for (size_t r = 0; r < m_rowWritten.size() && static_cast<int>(r) < rowCount(); ++r)
        if (m_rowWritten[r])
            for (int c = 0; c < columnCount(); ++c)
                if (QTableWidgetItem* it = item(static_cast<int>(r), c))
                    it->setText(QString());
    // The flags are sized to the current rows; rows added later get their flags in writeRow.
    m_rowWritten.assign(static_cast<size_t>(rowCount()), false);
}

void FlexGrid::writeRow(int row)
{
    if (!m_rowWriter || row < m_fixedRows || row >= rowCount())
        return;
    if (m_rowWritten.size() < static_cast<size_t>(rowCount()))
        m_rowWritten.resize(static_cast<size_t>(rowCount()), false);
    if (m_rowWritten[static_cast<size_t>(row)])
        return;
    // The row is marked before the writer runs, so a writer that asks for the same row again does
    // not write it twice.
    m_rowWritten[static_cast<size_t>(row)] = true;
    m_rowWriter(row);
}

void FlexGrid::writeRowsInView()
{
    if (!m_rowWriter || rowCount() <= m_fixedRows)
        return;
    const int rowPx = std::max(1, ui::px(m_rowHeight));
    // Example: a 300-pixel view with 18-pixel rows gives a page of 17. If row 40 is at the top,
    // rows 23 to 74 are written. rowAt gives -1 when no row is at the top, and the max with
    // m_fixedRows covers that.
    const int page = std::max(1, viewport()->height()) / rowPx + 1;
    const int first = std::max(m_fixedRows, rowAt(0));
    for (int r = std::max(m_fixedRows, first - page); r <= first + 2 * page && r < rowCount(); ++r)
        writeRow(r);
}

void FlexGrid::setTextMatrix(int row, int col, const QString& text)
{
    if (QTableWidgetItem* it = cell(row, col)) {
        it->setText(text);
        noteText(row, col);
    }
}

int FlexGrid::colWidth(int col) const
{
    const int pixels = columnWidth(col);
    if (col >= 0 && static_cast<size_t>(col) < m_widthTwips.size()) {
        const int set = m_widthTwips[static_cast<size_t>(col)];
        // The stored twips are returned while the column shows the pixels they give, or the width
        // the fit gave it. A width the user dragged reads back as pixels converted to twips.
        if (set >= 0 && (ui::px(set) == pixels || m_fitPixels[static_cast<size_t>(col)] == pixels))
            return set;
    }
    return ui::twips(pixels);
}

void FlexGrid::setColWidth(int col, int twips)
{
    if (col < 0 || col >= columnCount())
        return;
    // A column beyond the count is ignored, so setCols must come first.
    twips = std::max(0, twips);
    if (static_cast<size_t>(col) < m_widthTwips.size())
        m_widthTwips[static_cast<size_t>(col)] = twips;
    setColumnWidth(col, ui::px(twips));
    fitColumns();
}

void FlexGrid::setColAlignment(int col, Alignment a)
{
    if (col < 0 || col >= columnCount())
        return;
    m_align[static_cast<size_t>(col)] = a;
    // Items that already exist are realigned; items made later take the alignment in cell().
    for (int r = 0; r < rowCount(); ++r)
        if (QTableWidgetItem* it = item(r, col))
            it->setTextAlignment(a == LeftCenter ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
}

FlexGrid::Alignment FlexGrid::colAlignment(int col) const
{
    return col >= 0 && static_cast<size_t>(col) < m_align.size() ? m_align[col] : LeftCenter;
}

void FlexGrid::setRow(int r)
{
    if (r >= 0 && r < rowCount())
        setCurrentCell(r, std::max(0, currentColumn()));
}

void FlexGrid::setCol(int c)
{
    if (c >= 0 && c < columnCount())
        setCurrentCell(std::max(0, currentRow()), c);
}

QColor FlexGrid::cellBackColor(int row, int col) const
{
    const QTableWidgetItem* it = item(row, col);
    // A cell whose background was never set gives an invalid colour, which tells it apart from any
    // colour that was set.
    if (!it || !it->data(Qt::BackgroundRole).isValid())
        return QColor();
    return it->background().color();
}

void FlexGrid::setCellBackColor(int row, int col, const QColor& color)
{
    if (QTableWidgetItem* it = cell(row, col)) {
        it->setBackground(color);
        // The text reads on the cell's own colour, whatever the desktop's text colour is.
        if (color.isValid())
            it->setForeground(ui::readableOn(color));
        else
            it->setData(Qt::ForegroundRole, QVariant());
    }
}

void FlexGrid::setRowHeightTwips(int twips)
{
    // The height never drops below one pixel's worth of twips. The default size covers rows added
    // later, and the loop covers rows that exist now.
    m_rowHeight = std::max(ui::kTwipsPerPixel, twips);
    verticalHeader()->setDefaultSectionSize(ui::px(m_rowHeight));
    for (int r = 0; r < rowCount(); ++r)
        setRowHeight(r, ui::px(m_rowHeight));
}

void FlexGrid::setFontWidth(int value)
{
    m_fontWidth = std::max(0, value);
    QFont f = font();
    // 5 is the normal width; every step above it widens the characters by a fifth.
    f.setStretch(m_fontWidth <= 5 ? QFont::Unstretched : std::min(4000, m_fontWidth * 20));
    setFont(f);
    for (int r = 0; r < rowCount(); ++r)
        styleRow(r);
}
