#include "platform/dirListing.h"

namespace dirListing {

QString number(double value, int width, bool group)
{
    QString digits = QString::number(qint64(value));
    if (group) {
        const bool negative = digits.startsWith('-');
        if (negative)
            digits.remove(0, 1);
        for (int i = digits.size() - 3; i > 0; i -= 3)
            digits.insert(i, ',');
        if (negative)
            digits.prepend('-');
    }
    return digits.rightJustified(width, ' ');
}

QString fileLine(const File& f, Layout layout, bool group)
{
    const QLocale c = QLocale::c();
    if (layout == Layout::NT) {
        const QString when = c.toString(f.modified, "MM/dd/yyyy  hh:mm AP");
        return when + number(f.size, 18, group) + " " + QString(12, ' ') + " " + f.name;
    }
    const int dot = f.shortName.lastIndexOf('.');
    const QString stem = (dot >= 0 ? f.shortName.left(dot) : f.shortName).left(8);
    const QString ext = dot >= 0 ? f.shortName.mid(dot + 1).left(3) : QString();
    const QTime t = f.modified.time();
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    const QString time = QString::number(hour12).rightJustified(2, ' ') + ":" +
                         QString::number(t.minute()).rightJustified(2, '0') + (t.hour() < 12 ? "a" : "p");
    return stem.leftJustified(8, ' ') + " " + ext.leftJustified(3, ' ') + number(f.size, 14, group) + "  " +
           c.toString(f.modified.date(), "MM-dd-yy") + " " + time + " " + f.name;
}

QStringList listing(const Volume& volume, const std::vector<Folder>& folders, int dirCount,
                    Layout layout, bool group, bool recursive)
{
    const bool nt = layout == Layout::NT;
    QStringList out;
    out << (volume.label.isEmpty() ? QString(" Volume in drive %1 has no label.").arg(volume.letter)
                                   : QString(" Volume in drive %1 is %2").arg(volume.letter).arg(volume.label));
    out << " Volume Serial Number is " + volume.serial;
    const auto filesLine = [&](qint64 count, double bytes) {
        return nt ? number(count, 16, false) + " File(s) " + number(bytes, 14, group) + " bytes"
                  : number(count, 10, false) + " file(s) " + number(bytes, 14, group) + " bytes";
    };
    const auto freeLine = [&] {
        return nt ? number(dirCount, 16, false) + " Dir(s)" + number(volume.freeBytes, 16, group) + " bytes free"
                  : number(dirCount, 10, false) + " dir(s) " + number(volume.freeBytes, 15, group) + " bytes free";
    };
    qint64 totalFiles = 0;
    double totalBytes = 0;
    for (const Folder& folder : folders) {
        if (folder.files.empty())
            continue;
        if (nt)
            out << "";
        out << (nt ? " Directory of " : "Directory of ") + folder.path;
        out << "";
        double bytes = 0;
        for (const File& f : folder.files) {
            out << fileLine(f, layout, group);
            bytes += f.size;
        }
        totalFiles += qint64(folder.files.size());
        totalBytes += bytes;
        out << filesLine(qint64(folder.files.size()), bytes);
        if (recursive && !nt)
            out << "";
    }
    if (totalFiles == 0) {
        if (!folders.empty()) {
            if (nt)
                out << "";
            out << (nt ? " Directory of " : "Directory of ") + folders.front().path;
            out << "";
        }
        return out;
    }
    if (recursive) {
        if (nt)
            out << "";
        out << (nt ? "     Total Files Listed:" : "Total files listed:");
        out << filesLine(totalFiles, totalBytes);
    }
    out << freeLine();
    return out;
}

}
