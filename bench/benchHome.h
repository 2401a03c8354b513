#pragma once
// The start every timed run shares: the program's home, settings file and drive C in a folder of
// the run's own, an offscreen display, and the program's links installed as at start-up.
#include "app/installLinks.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

inline std::unique_ptr<QApplication> startBenchProgram(int& argc, char** argv, const QTemporaryDir& dir)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VELLOQUIN_HOME", dir.filePath("prog").toUtf8());
    qputenv("VELLOQUIN_SETTINGS", dir.filePath("settings.ini").toUtf8());
    qputenv("VELLOQUIN_DRIVES", "C=/");
    auto app = std::make_unique<QApplication>(argc, argv);
    installLinks();
    registry::reset();
    drives::reload();
    QDir().mkpath(dir.filePath("prog"));
    return app;
}
