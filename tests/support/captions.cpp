#include "captions.h"
#include "platform/PictureBox.h"
#include "platform/listBoxes.h"
#include "platform/ui.h"
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTableView>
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
           qobject_cast<const QPushButton*>(w) || qobject_cast<const QProgressBar*>(w) ||
           qobject_cast<const PictureBox*>(w);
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

// A caption of a control: its text, the area the control gives it and where the text is drawn
// (both in the control's coordinates). A control without a caption to measure has none.
struct Caption {
    QString text;
    QRect room;
    QRect drawn;
    QRect ink; // the drawn lines from the top of their highest letter to the foot of their lowest
};

// The lines of a text drawn in `lines` without the blank above its highest letter and below its
// lowest: lines of two captions may share a pixel row without their letters meeting.
QRect inkOf(const QFontMetrics& fm, const QString& text, const QRect& lines)
{
    const QRect letters = fm.boundingRect(text);
    QRect ink = lines;
    ink.setTop(lines.top() + std::max(0, fm.ascent() + letters.top()));
    ink.setBottom(lines.bottom() - std::max(0, fm.descent() - letters.bottom() - 1));
    return ink.isValid() ? ink : lines;
}

QList<Caption> captionsOf(const QWidget* w)
{
    // A label that fits each text itself draws it in a font and form of its choosing.
    const auto* fitting = dynamic_cast<const ui::FitLabel*>(w);
    const QFontMetrics fm(fitting ? fitting->shownFont() : w->font());
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().trimmed().isEmpty() || !l->pixmap().isNull())
            return {};
        QString text = fitting ? fitting->shownText() : l->text();
        if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
            QTextDocument doc;
            doc.setHtml(text);
            text = doc.toPlainText();
        }
        QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        int indent = l->indent();
        if (indent < 0 && l->frameWidth() > 0)
            indent = fm.horizontalAdvance(QLatin1Char('x')) / 2;
        // A label's indent moves its text off the edges its alignment names.
        if (indent > 0) {
            if (l->alignment() & Qt::AlignLeft)
                room.setLeft(room.left() + indent);
            if (l->alignment() & Qt::AlignRight)
                room.setRight(room.right() - indent);
            if (l->alignment() & Qt::AlignTop)
                room.setTop(room.top() + indent);
            if (l->alignment() & Qt::AlignBottom)
                room.setBottom(room.bottom() - indent);
        }
        const int flags = int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect drawn = fm.boundingRect(room, flags, text);
        return {Caption{text, room, drawn, inkOf(fm, text, drawn)}};
    }
    // Text printed on a picture box: the whole box is its room.
    if (const auto* pb = qobject_cast<const PictureBox*>(w)) {
        QList<Caption> out;
        for (qsizetype i = 0; i < pb->printedTexts().size() && i < pb->printedAreas().size(); ++i)
            if (!pb->printedTexts()[i].trimmed().isEmpty())
                out << Caption{pb->printedTexts()[i], pb->rect(), pb->printedAreas()[i], pb->printedAreas()[i]};
        return out;
    }
    // A frame's caption stands in its top edge.
    if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
        if (g->title().trimmed().isEmpty())
            return {};
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.lineWidth = 1;
        opt.textAlignment = g->alignment();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (g->isCheckable())
            opt.subControls |= QStyle::SC_GroupBoxCheckBox;
        if (g->isFlat())
            opt.features |= QStyleOptionFrame::Flat;
        const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        const QString title = withoutMnemonic(g->title());
        return {Caption{title, g->rect(), label, inkOf(QFontMetrics(g->font()), title, label)}};
    }
    const auto* b = qobject_cast<const QAbstractButton*>(w);
    if (!b || b->text().trimmed().isEmpty())
        return {};
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(b))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(b))
        element = QStyle::SE_RadioButtonContents;
    else if (!qobject_cast<const QPushButton*>(b))
        return {};
    Caption c;
    c.text = withoutMnemonic(b->text());
    c.room = b->style()->subElementRect(element, &opt, b);
    const int align = element == QStyle::SE_PushButtonContents ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter);
    c.drawn = fm.boundingRect(c.room, align, c.text);
    c.ink = inkOf(fm, c.text, c.drawn);
    return {c};
}

bool shownIn(const QWidget* w, const QWidget* window)
{
    return w->isVisibleTo(window) && w->window() == window;
}

QRect inWindow(const QWidget* w, const QWidget* window, const QRect& r)
{
    return QRect(w->mapTo(window, r.topLeft()), r.size());
}

bool holds(const QWidget* outer, const QWidget* inner)
{
    for (const QWidget* p = inner->parentWidget(); p; p = p->parentWidget())
        if (p == outer)
            return true;
    return false;
}

// Whether a is painted after b: a control paints after the controls holding it, and of two
// others the one whose branch comes later among the children of the control holding both.
bool paintedAfter(const QWidget* a, const QWidget* b)
{
    if (holds(b, a))
        return true;
    if (holds(a, b))
        return false;
    return paintedOver(a, b);
}

// The items of a list box wider than the list shows them. The folder and file lists show the
// names of the user's files, which may be of any length; they are scrolled, not measured.
void cutItems(const QListView* list, const QWidget* window, QList<CutCaption>& out)
{
    const QAbstractItemModel* model = list->model();
    if (!model || dynamic_cast<const ui::DirListBox*>(list) || dynamic_cast<const ui::FileListBox*>(list))
        return;
    const int room = list->viewport()->width();
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
        if (list->isRowHidden(row))
            continue;
        const QModelIndex index = model->index(row, list->modelColumn(), list->rootIndex());
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.trimmed().isEmpty())
            continue;
        const int need = list->sizeHintForIndex(index).width();
        if (need > room)
            out << CutCaption{nameOf(list), text, QRect(list->mapTo(window, QPoint(0, 0)), list->size()),
                              QString("item wider than its list: %1 px in %2 px").arg(need).arg(room), list};
    }
}

// The cells of a grid that do not read whole where the grid shows them: the header row among
// them. A cell needs the room its delegate asks for its text; columns of no width are hidden, and
// columns past the grid's right edge are the user's to scroll to or narrow.
void cutCells(const QTableView* grid, const QWidget* window, QList<CutCaption>& out)
{
    const QAbstractItemModel* model = grid->model();
    if (!model)
        return;
    const QRect shown = grid->viewport()->rect();
    for (int row = 0; row < model->rowCount(grid->rootIndex()); ++row) {
        for (int col = 0; col < model->columnCount(grid->rootIndex()); ++col) {
            const QModelIndex index = model->index(row, col, grid->rootIndex());
            const QString text = index.data(Qt::DisplayRole).toString();
            const QRect cell = grid->visualRect(index);
            if (text.trimmed().isEmpty() || grid->isRowHidden(row) || grid->isColumnHidden(col) || cell.width() <= 0 ||
                !cell.intersects(shown))
                continue;
            QStyleOptionViewItem option;
            option.initFrom(grid->viewport());
            option.font = grid->font();
            option.rect = cell;
            const QSize need = grid->itemDelegateForIndex(index)->sizeHint(option, index);
            QString why;
            if (need.width() > cell.width())
                why = QString("cell too narrow: %1 px of text in %2 px").arg(need.width()).arg(cell.width());
            else if (QFontMetrics(index.data(Qt::FontRole).isValid() ? index.data(Qt::FontRole).value<QFont>()
                                                                        : grid->font())
                         .height() > cell.height() + 2)
                why = QString("cell too low for its text: %1 px").arg(cell.height());
            if (!why.isEmpty())
                out << CutCaption{nameOf(grid) + QString(" row %1 col %2").arg(row).arg(col), text,
                                  QRect(grid->viewport()->mapTo(window, cell.topLeft()), cell.size()), why, grid};
        }
    }
}

// A picture a label shows: where it is drawn in the window and its pixels.
struct Picture {
    const QWidget* w;
    QRect where;
    QImage image;
};

QList<Picture> picturesIn(QWidget* window, const QList<QWidget*>& all)
{
    QList<Picture> out;
    for (const QWidget* w : all) {
        const auto* l = qobject_cast<const QLabel*>(w);
        if (!l || !shownIn(l, window) || l->pixmap().isNull())
            continue;
        const QPixmap pm = l->pixmap();
        const QSize size = (QSizeF(pm.size()) / pm.devicePixelRatio()).toSize();
        const QRect drawn = l->hasScaledContents()
                                ? l->contentsRect()
                                : QStyle::alignedRect(l->layoutDirection(), l->alignment(), size, l->contentsRect());
        out << Picture{l, inWindow(l, window, drawn),
                       pm.toImage().scaled(drawn.size()).convertToFormat(QImage::Format_ARGB32)};
    }
    return out;
}

// Whether any drawn pixel of the picture lies among the letters of a caption.
bool drawnUnder(const Picture& picture, const QRect& ink)
{
    const QRect over = picture.where & ink;
    for (int y = over.top(); y <= over.bottom(); ++y)
        for (int x = over.left(); x <= over.right(); ++x)
            if (qAlpha(picture.image.pixel(x - picture.where.left(), y - picture.where.top())) > 0x40)
                return true;
    return false;
}

}

QList<CutCaption> cutCaptions(QWidget* window)
{
    QList<CutCaption> out;
    const QList<QWidget*> all = window->findChildren<QWidget*>();
    // The captions that read inside their own controls, kept to see that no two run into each other.
    struct Placed {
        const QWidget* w;
        QString caption;
        QRect where; // the control
        QRect ink;   // its letters, both in window coordinates
    };
    QList<Placed> placed;
    const QList<Picture> pictures = picturesIn(window, all);
    for (const QWidget* w : all) {
        if (!shownIn(w, window))
            continue;
        if (const auto* list = qobject_cast<const QListView*>(w))
            cutItems(list, window, out);
        if (const auto* grid = qobject_cast<const QTableView*>(w))
            cutCells(grid, window, out);
        const QRect where = inWindow(w, window, w->rect());
        for (const Caption& c : captionsOf(w)) {
            auto report = [&](const QString& why) { out << CutCaption{nameOf(w), c.text, where, why, w}; };
            // A pixel of slack for rounding in the measure.
            if (c.drawn.width() > c.room.width() + 1 || c.drawn.left() < c.room.left() - 1 ||
                c.drawn.right() > c.room.right() + 1) {
                report(QString("too wide: %1 px of text in %2 px").arg(c.drawn.width()).arg(c.room.width()));
                continue;
            }
            if (c.drawn.height() > c.room.height() + 2) {
                report(QString("too tall: %1 px of text in %2 px").arg(c.drawn.height()).arg(c.room.height()));
                continue;
            }
            const QRect text = inWindow(w, window, c.drawn);
            // Every control that holds it shows only what lies inside it; a caption that lies wholly
            // outside is not shown at all (a part of the window folded away), one partly outside is cut.
            bool outside = false, hidden = false;
            for (const QWidget* p = w->parentWidget(); p && !outside && !hidden; p = p->parentWidget()) {
                const QRect held = p == window ? QRect(QPoint(0, 0), p->size()) : inWindow(p, window, p->rect());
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
            // Covered: any row of its letters under a control that paints its background.
            const QRect ink = inWindow(w, window, c.ink);
            bool covered = false;
            for (const QWidget* o : all) {
                if (o == w || !shownIn(o, window) || !paintsItsBackground(o) || !paintedOver(o, w))
                    continue;
                const QRect over = inWindow(o, window, o->rect()) & ink;
                if (!over.isEmpty()) {
                    report(QString("covered by %1 (%2 x %3 px of the text)")
                               .arg(nameOf(o))
                               .arg(over.width())
                               .arg(over.height()));
                    covered = true;
                    break;
                }
            }
            // A caption over the lines of a picture (a drawn decoration) does not read either.
            for (const Picture& p : pictures) {
                if (covered || p.w == w || p.w->isAncestorOf(w) || !drawnUnder(p, ink))
                    continue;
                report("over the picture of " + nameOf(p.w));
                covered = true;
            }
            if (!covered)
                placed << Placed{w, c.text, where, ink};
        }
    }
    // Two captions whose letters meet: the one painted first is under the other. Lines set close
    // may share a row or two between the descenders of one and the capitals of the next
    // without a letter touching another; three rows are a collision.
    for (qsizetype i = 0; i < placed.size(); ++i) {
        for (qsizetype j = 0; j < placed.size(); ++j) {
            const Placed& a = placed[i];
            const Placed& b = placed[j];
            if (i == j || (a.w == b.w && a.caption == b.caption) || !paintedAfter(b.w, a.w))
                continue;
            const QRect over = a.ink & b.ink;
            if (over.width() >= 1 && over.height() >= 3) {
                out << CutCaption{nameOf(a.w), a.caption, a.where,
                                  QString("runs into the caption \"%1\" of %2 (%3 x %4 px)")
                                      .arg(b.caption, nameOf(b.w))
                                      .arg(over.width())
                                      .arg(over.height()),
                                  a.w};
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
