// The variables of a plugin script filled in with a song's details and the program's folders.
#include "library/libraryMan.h"
#include "mainwindow/listman.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "platform/runtime.h"

namespace libraryMan {

// ---- Plugin scripts

namespace {

// A value as it goes into a line of the script: without the characters that could change what
// the line does. A value the caller quoted keeps its enclosing quotes.
QString scriptValue(const QString& value)
{
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        return '"' + batchText::clean(value.mid(1, value.size() - 2)) + '"';
    return batchText::clean(value);
}

// A list of quoted paths separated by blanks, each path cleaned and quoted again.
QString scriptFileList(const QString& list)
{
    const QStringList parts = list.split('"');
    QStringList items;
    for (int i = 1; i < parts.size(); i += 2)
        if (!parts[i].isEmpty())
            items << '"' + batchText::clean(parts[i]) + '"';
    return items.join(' ');
}

}

QString expandScriptVariables(const QString& strScript, QString& strIDnum, int intTrackNum, QString& strTitle,
                              const QString& strCDIndex, QString& strArtist, const QString& strLabel,
                              song* aSong)
{
    if (aSong) {
        if (strIDnum.isEmpty())
            strIDnum = aSong->IDnum();
        if (strArtist.isEmpty())
            strArtist = aSong->artist();
        if (strTitle.isEmpty())
            strTitle = aSong->title();
    }
    QString out;
    out.reserve(strScript.size() * 2);
    for (qsizetype i = 0; i < strScript.size(); ++i) {
        const QChar c = strScript[i];
        if (c != '$') {
            out += c;
            continue;
        }
        if (++i >= strScript.size())
            break;
        switch (strScript[i].toLower().unicode()) {
        case 'a': out += scriptValue(App::Path()); break;
        case 'd': out += scriptValue(App::Path().left(1)); break;
        case 'i': out += scriptValue(strIDnum); break;
        case 'm': out += scriptValue(getHDDCopyPath(true)); break;
        case '#': out += rt::format(intTrackNum, "00"); break;
        case 't': out += scriptValue(strTitle); break;
        case 'v': out += scriptValue(strCDIndex); break;
        case 'x': {
            QString folder = mixDiscMan::outputFolder();
            if (folder.endsWith('\\'))
                folder.chop(1);
            out += scriptValue(folder);
            break;
        }
        case 'r': out += scriptValue(strArtist); break;
        case 'l': out += scriptValue(strLabel); break;
        case 'f':
            if (aSong)
                out += scriptValue(aSong->fullFilenameWithPath(false));
            break;
        case 'c': out += scriptFileList(listman::getCheckedFileList()); break;
        default: break;
        }
    }
    return out;
}

}
