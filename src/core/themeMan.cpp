/*
 * Paints the program's windows in one of six two-colour themes. initThemes fills the colour pairs
 * and the names of the themed windows. applyTheme fills them first when they are still empty.
 * Then, for each listed name that has a getter, it paints that window and its children by the
 * prefix of their object names. A listed name without a getter is skipped.
 */
#include "core/themeMan.h"
#include "core/frmAbout.h"
#include "core/frmSettings.h"
#include "mainwindow/frmMain.h"
#include "moods/frmMood.h"
#include "players/frmFindFile.h"
#include <QWidget>
#include <functional>
#include <map>

namespace themeMan {
namespace {
// Indexed by theme 0 to 5: the main colour first, the second colour after.
std::array<std::array<QColor, 2>, 6> g_colors;
QStringList g_forms;

void paint(QWidget* w, const QColor& c)
{
    // Only the Window role changes, and the background is filled so that the colour is drawn.
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// The themed windows that exist so far, by name; each getter loads its window hidden.
const std::map<QString, std::function<QWidget*()>>& windowGetters()
{
    // Built on the first call and kept; only these five names of g_forms have a getter.
    static const std::map<QString, std::function<QWidget*()>> getters = {
        {"frmMain", [] { return static_cast<QWidget*>(frmMain::get()); }},
        {"frmFindFile", [] { return static_cast<QWidget*>(frmFindFile::get()); }},
        {"frmMood", [] { return static_cast<QWidget*>(frmMood::get()); }},
        {"frmSettings", [] { return static_cast<QWidget*>(frmSettings::get()); }},
        {"frmAbout", [] { return static_cast<QWidget*>(frmAbout::get()); }},
    };
    return getters;
}
}

void initThemes()
{
    g_colors = {{
        {QColor(203, 214, 186), QColor(192, 255, 192)}, // Green
        {QColor(171, 198, 235), QColor(201, 231, 247)}, // Blue
        {QColor(255, 205, 205), QColor(255, 225, 225)}, // Pink
        {QColor(208, 155, 222), QColor(229, 199, 248)}, // Purple
        {QColor(212, 208, 200), QColor(236, 234, 223)}, // Grey
        {QColor(231, 191, 140), QColor(251, 224, 166)}, // Orange
    }};
    g_forms = {"frmMain", "frmAddMP3Device", "frmAddToLibrary", "frmAskMoodRing", "frmExport", "frmFindFile",
               "frmLibrarySync", "frmManageMixDisc", "frmManageMp3Devices", "frmMergeLibraries", "frmMood",
               "frmNameTune", "frmSettings", "frmSongDetails", "frmTrash", "frmAbout", "frmGenreList"};
}

const std::array<std::array<QColor, 2>, 6>& themeColors() { return g_colors; }
const QStringList& themedForms() { return g_forms; }

void applyTheme(int theme)
{
    // A theme outside 0 to 5 leaves every window as it is.
    if (theme < 0 || theme > 5)
        return;
    if (g_forms.isEmpty())
        initThemes();
    const QColor c1 = g_colors[theme][0];
    const QColor c2 = g_colors[theme][1];
    for (const QString& name : g_forms) {
        const auto it = windowGetters().find(name);
        if (it == windowGetters().end())
            continue;
        // The getter loads its window hidden, so the theme reaches a window not shown yet.
        QWidget* window = it->second();
        paint(window, c1);
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Prefixes match in lower case: "lblTitle" and "LBLTitle" both take the first colour,
            // and "clbl" and "lchk" names take the second. Any other child keeps its palette.
            const QString n = w->objectName().toLower();
            if (n.startsWith("lbl") || n.startsWith("frm") || n.startsWith("frame") || n.startsWith("chk") ||
                n.startsWith("ctxt") || n.startsWith("opn"))
                paint(w, c1);
            else if (n.startsWith("clbl") || n.startsWith("lchk"))
                paint(w, c2);
        }
    }
}

}
