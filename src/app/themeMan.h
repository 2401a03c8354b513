#pragma once
#include <QColor>
#include <QStringList>
#include <array>

// Colour themes: six pastel pairs of background colours, applied to the windows by the
// prefix of each control's name.
namespace themeMan {

// Fills the theme table and the list of windows a theme colours.
void initThemes();
// Colour 1 (window backgrounds, most labels) and colour 2 (highlighted labels) of themes 0 to 5.
const std::array<std::array<QColor, 2>, 6>& themeColors();
// The windows a theme colours, by name, in order.
const QStringList& themedForms();
// Colours every themed window that exists in this program (loading it hidden when needed).
// A theme out of 0 to 5 does nothing.
void applyTheme(int theme);
// Which colour a control of this name takes: 1, 2, or 0 for none.
int colourOfName(const QString& controlName);

}
