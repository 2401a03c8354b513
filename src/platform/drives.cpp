#include "platform/drives.h"
#include <QDir>
#include <algorithm>

namespace drives {
namespace {
std::vector<Drive> g_map;
bool g_loaded = false;

QString cleanMount(const QString& p)
{
    QString c = QDir::cleanPath(p);
    if (c.isEmpty())
        c = "/";
    return c;
}

void load()
{
    g_map.clear();
    const QString env = qEnvironmentVariable("VELLOQUIN_DRIVES");
    if (!env.isEmpty()) {
        for (const QString& item : env.split(';', Qt::SkipEmptyParts)) {
            const int eq = item.indexOf('=');
            if (eq != 1)
                continue;
            const QStringList parts = item.mid(2).split(':');
            Drive d;
            d.letter = item.at(0).toUpper();
            d.mountPoint = cleanMount(parts.value(0));
            d.kind = parts.value(1, "HDD");
            d.label = parts.value(2);
            g_map.push_back(d);
        }
    } else {
        g_map.push_back({QChar('C'), "/", "HDD", QString()});
    }
    std::sort(g_map.begin(), g_map.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    g_loaded = true;
}
}

const std::vector<Drive>& map()
{
    if (!g_loaded)
        load();
    return g_map;
}

void reload()
{
    load();
}

QString toHost(const QString& windowsPath)
{
    if (windowsPath.size() < 2 || windowsPath.at(1) != ':' || !windowsPath.at(0).isLetter())
        return windowsPath;
    const QChar letter = windowsPath.at(0).toUpper();
    for (const Drive& d : map()) {
        if (d.letter != letter)
            continue;
        QString rest = windowsPath.mid(2);
        rest.replace('\\', '/');
        while (rest.startsWith('/'))
            rest.remove(0, 1);
        if (rest.isEmpty())
            return d.mountPoint;
        return d.mountPoint == "/" ? "/" + rest : d.mountPoint + "/" + rest;
    }
    return QString();
}

QString toWindows(const QString& hostPath)
{
    const QString p = cleanMount(hostPath);
    const Drive* best = nullptr;
    for (const Drive& d : map()) {
        const bool inside = d.mountPoint == "/" || p == d.mountPoint || p.startsWith(d.mountPoint + "/");
        if (inside && (!best || d.mountPoint.size() > best->mountPoint.size()))
            best = &d;
    }
    if (!best)
        return QString();
    QString rest = best->mountPoint == "/" ? p.mid(1) : p.mid(best->mountPoint.size() + 1);
    rest.replace('/', '\\');
    return QString(best->letter) + ":\\" + rest;
}

}
