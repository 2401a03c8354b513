// The library's view: drawing, sorting, filtering, checkmarks.
#include "library/libraryMan/libraryManState.h"
#include "lists/songList.h"

namespace libraryMan {

// ---- Library view

bool viewInUse() { return list().viewInUse(); }

QVector<int> viewOrder()
{
    const std::vector<int> v = list().view();
    return QVector<int>(v.begin(), v.end());
}

void refreshList()
{
    list().drawRows();
}

void sortByColumn(const QString& column)
{
    // A sort of a large library lets the window answer as it goes, as a search does.
    songPass pass(Busy::Sorting);
    list().sortBy(songList<song>::sortKeyOf(column), [&pass] { return pass.turnIfDue(); });
}

void applyFilter(const QString& filterType, const QString& filterText)
{
    // A search of a large library lets the window answer as it goes: the list shows as it was
    // meanwhile, the user's clicks and command keys wait (what is typed reaches its box), and
    // library commands are refused. An end of the program stops it.
    songPass pass(Busy::Searching);
    list().applyFilter(filterType, filterText, [&pass] { return pass.turnIfDue(); });
}

void clearFilter(bool quiet)
{
    list().clearFilter(quiet, "songs");
}

void showSongDetails(double songNum) { list().showDetailsOf(songNum); }

QString getSongEmo(double songNum)
{
    if (!list().require(songNum, "getSongEmo", "songNum is invalid"))
        return QString();
    return list().at(static_cast<int>(songNum)).mood();
}

void checkSong(double songNum, const QString& force)
{
    list().checkOne(songNum, force, "libraryMan.checkSong", "songNum (%1) is out of range)");
}

void checkRange(double first, double second)
{
    list().checkRange(first, second);
}

void checkAll(bool check)
{
    // A large library's checkmarks go in a pass that lets the window answer, library commands
    // refused meanwhile.
    const QString force = check ? "true" : "false";
    songPass pass(Busy::Checking);
    for (int place = 1; place <= list().listedCount(); ++place) {
        if (const int n = list().listedAt(place))
            list().at(n).setChecked(force);
        if (!pass.next())
            return;
    }
}

void checkSongsByField(const QString& fieldName, const QString& value, const QString& artistValue)
{
    const QString field = fieldName.toLower();
    const QString v = value.trimmed().toLower();
    const QString artist = artistValue.trimmed().toLower();
    // A long library is walked as the window answers, library commands refused and the user's
    // commands held meanwhile.
    songPass pass(Busy::Checking);
    for (int place = 1; place <= list().listedCount(); ++place) {
        if (const int n = list().listedAt(place)) {
            song& s = list().at(n);
            bool tick = false;
            if (field == "artist")
                tick = s.artist().trimmed().toLower() == v;
            else if (field == "album")
                tick = s.album().trimmed().toLower() == v && s.artist().trimmed().toLower() == artist;
            else if (field == "folder")
                tick = s.folder().trimmed().toLower() == v;
            if (tick)
                s.setChecked("true");
        }
        if (!pass.next())
            return;
    }
}

}
