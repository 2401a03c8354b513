/*
 * Prepares text that goes into batch files. clean drops the characters that could alter a line,
 * and path maps each name of a Windows path before cleaning it. withResult rewrites a script's
 * exit lines into gotos and appends labelled blocks that echo the outcome into a result file.
 */
#include "platform/batchText.h"
#include "platform/drives.h"
#include "platform/textfile.h"
#include <QRegularExpression>
#include <QStringList>

namespace batchText {

QString clean(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value)
        if (c != '"' && c != '<' && c != '>' && c != '|' && c != '\r' && c != '\n')
            out += c;
    return out;
}

QString path(const QString& windowsPath)
{
    QStringList parts = windowsPath.split(u'\\');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // A first part such as "C:" is the drive and is kept unmapped.
        const bool drive = i == 0 && parts[i].size() == 2 && parts[i][1] == u':';
        if (!drive)
            parts[i] = drives::toWindowsName(parts[i]);
    }
    return clean(parts.join(u'\\'));
}

QString withResult(const QString& script, const QString& resultFile, const QString& labels)
{
    // Group 1 is everything before exit: an optional "@", an "if ..." condition and an opening
    // parenthesis. Group 2 is the optional code and group 3 an optional closing parenthesis.
    static const QRegularExpression exitLine(
        "^(\\s*@?\\s*(?:if\\s.*\\S\\s+)?\\(?\\s*)exit(?:\\s+/b)?(?:\\s+(-?\\d+))?\\s*(\\)?)\\s*$",
        QRegularExpression::CaseInsensitiveOption);
    const QString result = labels + "Result", done = labels + "Done", failed = labels + "Failed",
                  end = labels + "End";
    QStringList lines;
    for (const QString& line : textfile::splitLines(script)) {
        const QRegularExpressionMatch m = exitLine.match(line);
        if (!m.hasMatch()) {
            lines << line;
            continue;
        }
        const QString code = m.captured(2);
        // Bare exit goes to Result, where errorlevel decides; exit 0 goes to Done, any other code
        // to Failed. "if errorlevel 2 exit /b 3" becomes "if errorlevel 2 goto <labels>Failed".
        const QString label = code.isEmpty() ? result : code.toInt() == 0 ? done : failed;
        lines << m.captured(1) + "goto " + label + m.captured(3);
    }
    const QString to = "> \"" + clean(resultFile) + '"';
    // A script that runs past its last line falls into Result. There, "if errorlevel N" holds for
    // N or above.
    lines << ":" + result << "if not errorlevel 1 echo done" + to << "if errorlevel 1 echo failed" + to
          << "if errorlevel 9009 echo not found" + to << "goto " + end << ":" + done << "echo done" + to
          << "goto " + end << ":" + failed << "echo failed" + to << ":" + end;
    return lines.join("\r\n");
}

}
