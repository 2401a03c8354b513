#pragma once
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// Runs the lines as the batch file t.bat in `folder` (also the working folder) through the
// program's command processor; returns what it wrote to standard error, and its standard output
// in *out.
inline QString runBatch(const QString& folder, const QStringList& lines, QString* out = nullptr)
{
    QByteArray text;
    for (const QString& l : lines)
        text += l.toUtf8() + "\r\n";
    QFile f(folder + "/t.bat");
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size() && f.flush());
    f.close();
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QString(VQ_BIN_DIR) + "/vqcmd", {folder + "/t.bat"});
    EXPECT_TRUE(p.waitForFinished(60000)); // only a bound for a run that never ends
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return QString::fromUtf8(p.readAllStandardError());
}
