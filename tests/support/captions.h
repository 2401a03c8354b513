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
    QString why;    // "too wide", "too tall", "covered by ...", "outside ..."
};

// Walks the labels, check boxes, option buttons and push buttons shown in a window (labels
// used as buttons among them) and measures each caption with its own font: a caption that
// does not fit its control's text area, that reaches outside a control holding it, or that
// lies under a control stacked above it which paints its own background, is cut.
QList<CutCaption> cutCaptions(QWidget* window);

// The findings as lines for a test's message.
QString describe(const QList<CutCaption>& cut);
