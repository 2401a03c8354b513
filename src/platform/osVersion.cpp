/*
 * Reads the Windows version from VELLOQUIN_WINVER, or gives NT 5.1 when it is unset; anything but
 * three integers joined by dots gives an all-zero Info.
 */
#include "platform/osVersion.h"
#include <QString>
#include <QStringList>

namespace osVersion {

Info get()
{
    const QString env = qEnvironmentVariable("VELLOQUIN_WINVER");
    if (env.isEmpty())
        return {2, 5, 1};
    const QStringList parts = env.trimmed().split('.');
    Info v;
    bool ok[3] = {false, false, false};
    if (parts.size() == 3) {
        v.platformId = parts[0].toInt(&ok[0]);
        v.major = parts[1].toInt(&ok[1]);
        v.minor = parts[2].toInt(&ok[2]);
    }
    // For example "1.4" splits into two parts, so no flag is set and the query fails.
    if (!(ok[0] && ok[1] && ok[2]))
        return {};
    return v;
}

}
