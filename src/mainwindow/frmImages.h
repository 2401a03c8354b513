#pragma once
#include <QPixmap>
#include <QWidget>
#include <array>

// The hidden window that holds the pictures of the main window's buttons.
class frmImages : public QWidget {
    Q_OBJECT
public:
    static frmImages* get();
    static void unload();
    // The icon theme's name for the picture of a dynamic-button icon cell ("" for a drawn one).
    static QString iconThemeName(int cell);

    // Mode buttons, 1740 x 690 twips: inactive and active, one per list mode.
    std::array<QPixmap, 5> imgListMode;
    std::array<QPixmap, 5> imgListMode_Active;
    // Button backgrounds, 1665 x 225 twips: 0 normal, 1 highlighted (unsaved changes),
    // 2 and 3 the details window's buttons, 4 the blank search-type button.
    std::array<QPixmap, 5> imgButton;
    // The red bar of the fill meters, 1425 x 45 twips.
    QPixmap imgFullBarRed;
    // The play button, 630 x 630 twips: 0 at rest, 1 to 3 the frames of continuous playback.
    std::array<QPixmap, 4> imgPlay;
    // The dynamic-button icons: 32 cells of 465 x 465 twips side by side, in colour and greyed.
    // Each cell shows a picture of its commands: the desktop icon theme's, or one drawn here.
    QPixmap imgDynEnabled;
    QPixmap imgDynDisabled;
    // The guessing game's result picture: 0 waiting, 1 wrong or time out, 2 right.
    std::array<QPixmap, 3> imgNameTuneResult;

private:
    explicit frmImages(QWidget* parent = nullptr);
};
