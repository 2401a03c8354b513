#pragma once
#include "core/frmSettings.h"
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <array>

// "Manage RSS Feeds": the feeds of the feeds list, to delete or add.
class frmManageRssFeeds : public QDialog {
    Q_OBJECT
public:
    using LabelButton = frmSettings::LabelButton;

    static frmManageRssFeeds* get();
    static bool exists();
    static void unload();

    QLabel* lblFeedsListFile = nullptr;
    QListWidget* lstFeeds = nullptr;       // several entries can be selected
    std::array<LabelButton*, 3> lbc{};     // "Delete Selected", "Add URL", "Close"

    // Shows the feeds list file and the feeds' addresses.
    void fill();
    void lbcClick(int index);
    // Opens the first selected address in the web browser.
    void lstFeedsDoubleClick();

private:
    explicit frmManageRssFeeds(QWidget* parent = nullptr);
};
