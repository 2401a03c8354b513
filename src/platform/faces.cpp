#include "platform/faces.h"
#include <QApplication>
#include <QFontDatabase>

namespace faces {

namespace {

// Comic Neue is an open remake of Comic Sans; Liberation Sans has the metrics of Arial and
// stands for the sans serif window font too; DejaVu Sans and DejaVu Sans Mono are the last
// fallbacks.
const QStringList kComic = {"Comic Neue", "DejaVu Sans"};
const QStringList kSans = {"Liberation Sans", "DejaVu Sans"};
const QStringList kMono = {"DejaVu Sans Mono", "Liberation Mono"};
const QStringList kFallback = {"DejaVu Sans"};

// The names the windows give, by the face each is drawn in.
const QStringList kOldNames[] = {{"Comic Sans MS"}, {"Arial", "MS Sans Serif"}, {"Fixedsys"}};

}

QStringList familiesFor(const QString& name)
{
    const QString n = name.trimmed();
    if (kOldNames[0].contains(n, Qt::CaseInsensitive))
        return kComic;
    if (kOldNames[1].contains(n, Qt::CaseInsensitive) || n.isEmpty())
        return kSans;
    if (kOldNames[2].contains(n, Qt::CaseInsensitive))
        return kMono;
    return kFallback;
}

QFont font(const QString& name, qreal points, bool bold)
{
    QFont f;
    f.setFamilies(familiesFor(name));
    if (points > 0)
        f.setPointSizeF(points);
    if (bold)
        f.setBold(true);
    return f;
}

QStringList chosenFamilies()
{
    QStringList out;
    for (const QStringList& set : {kComic, kSans, kMono, kFallback})
        for (const QString& family : set)
            if (!out.contains(family))
                out << family;
    return out;
}

QStringList useOwnFaces()
{
    for (const QStringList& names : kOldNames)
        for (const QString& name : names)
            QFont::insertSubstitutions(name, familiesFor(name));
    if (qApp)
        QApplication::setFont(font(kWindowFont, kWindowFontPoints));
    QStringList missing;
    for (const QString& family : chosenFamilies())
        if (!QFontDatabase::hasFamily(family))
            missing << family;
    return missing;
}

}
