#pragma once
#include <QList>
#include <QRect>
#include <QString>

class QWidget;

// One caption that does not read in full where its window shows it.
struct CutCaption {
    QString widget; // class and object name
    QString text;
    QRect where;    // the control in window coordinates
    QString why;    // "too wide", "too tall", "covered by ...", "outside ...", "over the picture of ...",
                    // "runs into the caption ..."
    const QWidget* control = nullptr;
};

// Walks what a window shows of text and measures each caption with the font it is drawn in:
// the captions of labels (labels used as buttons among them), check boxes, option buttons,
// push buttons and frames, the texts printed on picture boxes, and the items of list boxes.
// A caption is cut when it does not fit its control's text area, when it reaches outside a
// control holding it, when it lies under a control painted after it that paints its own
// background, when its letters lie over the lines of a picture a label shows, or when it runs
// into the text of another caption; a list item is cut when it is wider than its list, a grid
// cell when its text needs more room than its column gives it or lies past the grid's edge.
QList<CutCaption> cutCaptions(QWidget* window);

// The findings as lines for a test's message.
QString describe(const QList<CutCaption>& cut);
