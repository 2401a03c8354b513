#include "captions.h"
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>

namespace {

QString withoutMnemonic(QString text)
{
    text.replace("&&", QChar(0x1));
    text.remove('&');
    text.replace(QChar(0x1), "&");
    return text;
}

bool paintsItsBackground(const QWidget* w)
{
    return w->autoFillBackground() || qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QPushButton*>(w) || qobject_cast<const QProgressBar*>(w);
}

QList<const QWidget*> chain(const QWidget* w)
{
    QList<const QWidget*> out;
    for (; w; w = w->parentWidget()) {
        out.prepend(w);
        if (w->isWindow())
            break;
    }
    return out;
}

// Whether a is painted over b: the branch holding a comes later among the children of the
// nearest control holding both. False when one holds the other.
bool paintedOver(const QWidget* a, const QWidget* b)
{
    const QList<const QWidget*> ca = chain(a), cb = chain(b);
    qsizetype i = 0;
    while (i < ca.size() && i < cb.size() && ca[i] == cb[i])
        ++i;
    if (i == 0 || i >= ca.size() || i >= cb.size())
        return false;
    const QObjectList& kids = ca[i - 1]->children();
    return kids.indexOf(const_cast<QWidget*>(ca[i])) > kids.indexOf(const_cast<QWidget*>(cb[i]));
}

QString nameOf(const QWidget* w)
{
    return QString(w->metaObject()->className()) + (w->objectName().isEmpty() ? "" : " " + w->objectName());
}

// The caption of a control and where its text is drawn inside it; an empty rect when the
// control has no caption to measure. `need` is the size the text takes, `room` the area given.
struct Caption {
    QString text;
    QRect room;
    QRect drawn;
};

Caption captionOf(const QWidget* w)
{
    Caption c;
    const QFontMetrics fm(w->font());
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().trimmed().isEmpty() || !l->pixmap().isNull())
            return c;
        QString text = l->text();
        if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
            QTextDocument doc;
            doc.setHtml(text);
            text = doc.toPlainText();
        }
        QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        int indent = l->indent();
        if (indent < 0 && l->frameWidth() > 0)
            indent = fm.horizontalAdvance(QLatin1Char('x')) / 2;
        if (indent > 0) {
            if (l->alignment() & Qt::AlignLeft)
                room.setLeft(room.left() + indent);
            if (l->alignment() & Qt::AlignRight)
                room.setRight(room.right() - indent);
        }
        const int flags = int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
        c.text = text;
        c.room = room;
        c.drawn = fm.boundingRect(room, flags, text);
        return c;
    }
    const auto* b = qobject_cast<const QAbstractButton*>(w);
    if (!b || b->text().trimmed().isEmpty())
        return c;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(b))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(b))
        element = QStyle::SE_RadioButtonContents;
    else if (!qobject_cast<const QPushButton*>(b))
        return c;
    c.text = withoutMnemonic(b->text());
    c.room = b->style()->subElementRect(element, &opt, b);
    const int align = element == QStyle::SE_PushButtonContents ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter);
    c.drawn = fm.boundingRect(c.room, align, c.text);
    return c;
}

}

QList<CutCaption> cutCaptions(QWidget* window)
{
    QList<CutCaption> out;
    const QList<QWidget*> all = window->findChildren<QWidget*>();
    for (const QWidget* w : all) {
        if (!w->isVisibleTo(window) || w->window() != window)
            continue;
        const Caption c = captionOf(w);
        if (c.text.isEmpty())
            continue;
        const QRect where(w->mapTo(window, QPoint(0, 0)), w->size());
        auto report = [&](const QString& why) { out << CutCaption{nameOf(w), c.text, where, why}; };
        // A pixel of slack for rounding in the measure.
        if (c.drawn.width() > c.room.width() + 1) {
            report(QString("too wide: %1 px of text in %2 px").arg(c.drawn.width()).arg(c.room.width()));
            continue;
        }
        if (c.drawn.height() > c.room.height() + 2) {
            report(QString("too tall: %1 px of text in %2 px").arg(c.drawn.height()).arg(c.room.height()));
            continue;
        }
        const QRect text(w->mapTo(window, c.drawn.topLeft()), c.drawn.size());
        // Every control that holds it shows only what lies inside it; a caption that lies wholly
        // outside is not shown at all (a part of the window folded away), one partly outside is cut.
        bool outside = false, hidden = false;
        for (const QWidget* p = w->parentWidget(); p && !outside && !hidden; p = p->parentWidget()) {
            const QRect held = p == window ? QRect(QPoint(0, 0), p->size()) : QRect(p->mapTo(window, QPoint(0, 0)), p->size());
            if (!held.intersects(text))
                hidden = true;
            else if (!held.adjusted(-1, -1, 1, 1).contains(text)) {
                report("outside " + nameOf(p));
                outside = true;
            }
            if (p == window)
                break;
        }
        if (outside || hidden)
            continue;
        for (const QWidget* o : all) {
            if (o == w || !o->isVisibleTo(window) || o->window() != window || !paintsItsBackground(o) ||
                !paintedOver(o, w))
                continue;
            const QRect over = QRect(o->mapTo(window, QPoint(0, 0)), o->size()) & text;
            if (over.width() >= 3 && over.height() >= 3) {
                report("covered by " + nameOf(o));
                break;
            }
        }
    }
    return out;
}

QString describe(const QList<CutCaption>& cut)
{
    QString out;
    for (const CutCaption& c : cut)
        out += QString("%1 \"%2\" at %3,%4 %5x%6: %7\n")
                   .arg(c.widget, c.text)
                   .arg(c.where.x())
                   .arg(c.where.y())
                   .arg(c.where.width())
                   .arg(c.where.height())
                   .arg(c.why);
    return out;
}
