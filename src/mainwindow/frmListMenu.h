#pragma once
#include <QLabel>
#include <QWidget>
#include <array>

// The Library list's popup: checkmarks every song of the clicked row's folder, artist or album.
class frmListMenu : public QWidget {
    Q_OBJECT
public:
    static frmListMenu* get();
    static bool exists();
    static void unload();

    QLabel* lblBkg = nullptr;              // "Select All Songs:", the drag handle
    QLabel* Image1 = nullptr;              // the picture beside the buttons
    std::array<QLabel*, 3> lbcButton{};    // "In This Folder", "By This Artist", "In This Album"
    QLabel* lbcCancel = nullptr;           // "X"

    // Button i's action: checkmarks by the current grid row's folder, artist or album, then
    // redraws the list and closes the popup.
    void buttonAction(int i);
    // A press on the picture at y (twips): the button at that height acts.
    void image1MouseDown(int y);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit frmListMenu(QWidget* parent = nullptr);
    QPoint m_dragStart;
};
