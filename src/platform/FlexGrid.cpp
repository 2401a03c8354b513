#include "platform/FlexGrid.h"
#include "platform/drives.h"
#include "platform/ui.h"
#include <QHeaderView>
#include <QStyledItemDelegate>

namespace {
// Draws a cell's text with the characters of host file names that Windows forbids as they are:
// inside the program they stand in their private-use form ("<u>under.wav" is a name a folder
// listing gives as such), which would show as boxes.
class NameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        return drives::toHostName(QStyledItemDelegate::displayText(value, locale));
    }
};
}

FlexGrid::FlexGrid(QWidget* parent) : QTableWidget(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(ui::px(m_rowHeight));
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
}

void FlexGrid::setRows(int n)
{
    const int old = rowCount();
    setRowCount(std::max(0, n));
    for (int r = old; r < rowCount(); ++r)
        styleRow(r);
}

void FlexGrid::setCols(int n)
{
    n = std::max(0, n);
    setColumnCount(n);
    m_align.resize(static_cast<size_t>(n), LeftCenter);
    m_widthTwips.resize(static_cast<size_t>(n), -1);
}

void FlexGrid::setFixedRows(int n)
{
    m_fixedRows = std::clamp(n, 0, std::max(0, rowCount() - 1));
    for (int r = 0; r < rowCount(); ++r)
        styleRow(r);
}

void FlexGrid::clearCells()
{
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (QTableWidgetItem* it = item(r, c)) {
                it->setText(QString());
                it->setData(Qt::BackgroundRole, QVariant());
            }
}

QTableWidgetItem* FlexGrid::cell(int row, int col)
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount())
        return nullptr;
    QTableWidgetItem* it = item(row, col);
    if (!it) {
        it = new QTableWidgetItem();
        const Alignment a = static_cast<size_t>(col) < m_align.size() ? m_align[col] : LeftCenter;
        it->setTextAlignment(a == LeftCenter ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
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
        QFont f = font();
        if (row < m_fixedRows) {
            it->setFlags(Qt::ItemIsEnabled);
            it->setBackground(palette().button());
            f.setBold(true);
        } else {
            it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        it->setFont(f);
    }
}

void FlexGrid::addItem(const QString& tabbedText, int index)
{
    if (index < 0 || index > rowCount())
        index = rowCount();
    insertRow(index);
    setRowHeight(index, ui::px(m_rowHeight));
    const QStringList cells = tabbedText.split(QLatin1Char('\t'));
    for (int c = 0; c < columnCount(); ++c)
        cell(index, c)->setText(c < cells.size() ? cells[c] : QString());
    styleRow(index);
}

void FlexGrid::widenColumnsToTexts()
{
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

void FlexGrid::setTextMatrix(int row, int col, const QString& text)
{
    if (QTableWidgetItem* it = cell(row, col))
        it->setText(text);
}

int FlexGrid::colWidth(int col) const
{
    const int pixels = columnWidth(col);
    if (col >= 0 && static_cast<size_t>(col) < m_widthTwips.size()) {
        const int set = m_widthTwips[static_cast<size_t>(col)];
        if (set >= 0 && ui::px(set) == pixels)
            return set;
    }
    return ui::twips(pixels);
}

void FlexGrid::setColWidth(int col, int twips)
{
    if (col < 0 || col >= columnCount())
        return;
    twips = std::max(0, twips);
    if (static_cast<size_t>(col) < m_widthTwips.size())
        m_widthTwips[static_cast<size_t>(col)] = twips;
    setColumnWidth(col, ui::px(twips));
}

void FlexGrid::setColAlignment(int col, Alignment a)
{
    if (col < 0 || col >= columnCount())
        return;
    m_align[static_cast<size_t>(col)] = a;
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
    if (!it || !it->data(Qt::BackgroundRole).isValid())
        return QColor();
    return it->background().color();
}

void FlexGrid::setCellBackColor(int row, int col, const QColor& color)
{
    if (QTableWidgetItem* it = cell(row, col))
        it->setBackground(color);
}

void FlexGrid::setRowHeightTwips(int twips)
{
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
