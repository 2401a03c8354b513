#pragma once
#include <QColor>
#include <QTableWidget>
#include <functional>
#include <vector>

// The song grid control: rows and columns of text cells with a fixed header row, column
// widths in twips, a current cell, per-cell background colours, one exact row height and a
// character width for the text. Row 0 is the header row when FixedRows is 1. The grid never
// scrolls: its owners put into it only the rows that fit. A cell holds its text as the program
// holds it; the columns its owner names as holding file names or paths show them as the user
// reads a name (drives::toShown), every other cell shows its text as it is.
class FlexGrid : public QTableWidget {
    Q_OBJECT
public:
    enum Alignment { LeftCenter, CenterCenter };

    explicit FlexGrid(QWidget* parent = nullptr);

    int rows() const { return rowCount(); }
    void setRows(int n);
    int cols() const { return columnCount(); }
    void setCols(int n);
    int fixedRows() const { return m_fixedRows; }
    void setFixedRows(int n);

    // Empties every cell (rows and columns stay).
    void clearCells();
    // Adds a row of tab-separated cells at a row (appended when index is -1 or past the end).
    void addItem(const QString& tabbedText, int index = -1);
    // The same with the cells' texts as they are: a tab inside one stays in its cell.
    void addRow(const QStringList& cells, int index = -1);

    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);

    // The columns whose cells hold file names or paths (shown as the user reads a name).
    void setNameColumns(const QList<int>& columns);
    // A cell's text as the grid shows it: a tab or a line break in it shows as a blank, so
    // that it reads on its one line, in its own cell.
    QString shownText(int row, int col) const;

    // Column widths in twips. A width set in twips reads back exactly while the column keeps the
    // pixel width it gave; a column the user has dragged reads as its pixels in twips.
    int colWidth(int col) const;
    void setColWidth(int col, int twips);
    void setColAlignment(int col, Alignment a);
    Alignment colAlignment(int col) const;

    // The current cell.
    int row() const { return currentRow(); }
    int col() const { return currentColumn(); }
    void setRow(int r);
    void setCol(int c);

    // Widens, from the left, the columns whose texts need more room than their widths give, as
    // far as the grid's own width has room beside its columns: the designed widths were measured
    // in fonts narrower than the ones this machine draws in.
    void widenColumnsToTexts();
    // The columns whose texts the grid fits, most needed first: each is drawn as wide as its
    // widest text needs (the header's among them) where that is wider than the width set, as far
    // as the grid's own width has room beside the columns up to the last of them. The fit follows
    // the texts as they are written and the grid's width; colWidth() still reads the width set,
    // and a column set to no width stays hidden. An empty list ends the fit.
    void setColumnsFitTexts(const QList<int>& columns);

    QColor cellBackColor(int row, int col) const;
    void setCellBackColor(int row, int col, const QColor& color);

    // Height of every row in twips (270 by default).
    int rowHeightTwips() const { return m_rowHeight; }
    void setRowHeightTwips(int twips);

    // The text's character width: 0 is the normal text, larger values widen it.
    int fontWidth() const { return m_fontWidth; }
    void setFontWidth(int value);

    // A grid of many rows has the cells of each row written only as the row comes into view:
    // `write(row)` writes a row under the fixed ones (through setTextMatrix). The grid calls it
    // for the rows in view, and a view's worth before and after them, that it has not written
    // yet, as it scrolls or changes its size (writeRowsInView); a caller that reads a row the
    // view has not reached writes it first (writeRow). forgetWrittenRows() empties the cells of
    // the rows written and has every row written anew as it comes into view. An empty function:
    // the caller writes every row itself.
    void setRowWriter(std::function<void(int row)> write);
    bool writesRowsInView() const { return bool(m_rowWriter); }
    void forgetWrittenRows();
    void writeRowsInView();
    void writeRow(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTableWidgetItem* cell(int row, int col);
    void styleRow(int row);
    int setPixels(int col) const;
    void noteText(int row, int col);
    void fitColumns();

    int m_fixedRows = 0;
    int m_rowHeight = 270;
    int m_fontWidth = 0;
    std::vector<Alignment> m_align;
    std::vector<int> m_widthTwips; // the twips last set per column, -1 when none
    QList<int> m_fitColumns;
    QList<int> m_nameColumns;
    std::vector<int> m_textNeed;   // per column: the pixels its widest text needs, while fitted
    std::function<void(int)> m_rowWriter;
    std::vector<bool> m_rowWritten; // by row, while rows are written as they come into view
    std::vector<int> m_fitPixels;  // per column: the width the fit gave it, -1 when none
};
