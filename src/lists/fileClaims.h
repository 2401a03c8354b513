#pragma once
#include "song/song.h"
#include <QHash>
#include <QString>

// The files that the songs of a list hold while it is synced (their own files, the copies they
// count as theirs, the copies waiting to be made), by path without regard to case: a sync gives
// no song a file another song holds, and looks a name up here, not in every song of the list.
class fileClaims {
public:
    // Every song's own file and, when it is online, its copy; turn(n) is called before the n-th
    // song (a list of thousands lets the window answer as it is walked).
    template <class SongAt, class Turn>
    void build(int count, const SongAt& songAt, const Turn& turn)
    {
        m_holders.clear();
        m_holders.reserve(2 * count);
        for (int n = 1; n <= count; ++n) {
            turn(n);
            const songPtr s = songAt(n);
            claim(ownFile(*s), s);
            if (!s->offline() && !s->copyPath().isEmpty())
                claim(s->copyPath() + s->copyFilename(), s);
        }
    }
    void clear() { m_holders.clear(); }
    // The song holds the file, unless another holds it already.
    void claim(const QString& path, const songPtr& s)
    {
        const QString key = path.toLower();
        if (!m_holders.contains(key))
            m_holders.insert(key, s);
    }
    // The song lets the file go (a file another song holds stays that one's).
    void unclaim(const QString& path, const songPtr& s)
    {
        const auto it = m_holders.find(path.toLower());
        if (it != m_holders.end() && it.value() == s)
            m_holders.erase(it);
    }
    songPtr holder(const QString& path) const { return m_holders.value(path.toLower()); }
    bool contains(const QString& path) const { return m_holders.contains(path.toLower()); }

    // A song's own file: its folder and its long name.
    static QString ownFile(const song& s)
    {
        QString folder = s.folder();
        if (folder.endsWith('\\'))
            folder.chop(1);
        return folder + "\\" + s.longFilename();
    }

private:
    QHash<QString, songPtr> m_holders;
};
