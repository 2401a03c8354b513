/*
 * A single tool dialog lists the addresses of the feeds rssMan holds and lets the user delete the
 * selected ones, add one, or open one in the web browser. get() makes the window on first use and
 * keeps it in a guarded pointer, and unload() hands it to Application::deleteWindow. fill()
 * rebuilds the list from rssMan's feeds, numbered from 1. Each button that changes the feeds saves
 * the feeds list and then calls fill(), so the list shows what was saved.
 */
#include "podcasts/frmManageRssFeeds.h"
#include "platform/Application.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "platform/shell.h"
#include "platform/ui.h"
#include "podcasts/clsRssFile.h"
#include "podcasts/rssMan.h"
#include <QPointer>

namespace {
// A guarded pointer: it reads null once the window is destroyed, so get() builds a new window
// instead of using a freed one.
QPointer<frmManageRssFeeds> g_instance;
}

frmManageRssFeeds* frmManageRssFeeds::get()
{
    if (!g_instance)
        g_instance = new frmManageRssFeeds();
    return g_instance;
}

bool frmManageRssFeeds::exists() { return !g_instance.isNull(); }

// std::exchange clears the pointer before the window is handed over, so a later get() builds a
// fresh window.
void frmManageRssFeeds::unload() { Application::deleteWindow(std::exchange(g_instance, nullptr)); }

frmManageRssFeeds::frmManageRssFeeds(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Manage RSS Feeds");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(ui::px(6600), ui::px(4200)); // a fixed tool window
    lblFeedsListFile = new QLabel(this);
    lblFeedsListFile->setTextFormat(Qt::PlainText);
    ui::place(lblFeedsListFile, 120, 120, 6360, 255);
    lstFeeds = new QListWidget(this);
    lstFeeds->setSelectionMode(QAbstractItemView::MultiSelection);
    lstFeeds->setToolTip("Double Click to visit URL");
    ui::place(lstFeeds, 120, 480, 6360, 3000);
    connect(lstFeeds, &QListWidget::itemDoubleClicked, this, [this] { lstFeedsDoubleClick(); });
    // The order of the captions is the index lbcClick switches on: 0 deletes, 1 adds, and any
    // other index closes.
    const char* const captions[3] = {"Delete Selected", "Add URL", "Close"};
    for (int i = 0; i < 3; ++i) {
        lbc[i] = new LabelButton(captions[i], this, 0xFFC080);
        ui::place(lbc[i], 120 + 2160 * i, 3600, 1995, 315);
        lbc[i]->onClick = [this, i] { lbcClick(i); };
    }
}

void frmManageRssFeeds::fill()
{
    lblFeedsListFile->setText(rssMan::getFeedsListFile());
    lstFeeds->clear();
    // Feed numbers run from 1 to getFeedCount(), so row i-1 of the list holds feed i.
    for (int i = 1; i <= rssMan::getFeedCount(); ++i)
        lstFeeds->addItem(rssMan::feedAt(i)->url);
}

void frmManageRssFeeds::lbcClick(int index)
{
    switch (index) {
    case 0: {
        // While rssMan refuses because feeds are being fetched, nothing is removed or saved.
        if (rssMan::refusedWhileFetching())
            break;
        // All selected addresses are gathered before any is removed. With none selected, the list
        // is still saved and refilled.
        QStringList selected;
        for (int i = 0; i < lstFeeds->count(); ++i)
            if (lstFeeds->item(i)->isSelected())
                selected << lstFeeds->item(i)->text();
        for (const QString& address : selected)
            rssMan::removeFeed(address);
        rssMan::saveFeedsList();
        fill();
        break;
    }
    case 1:
        // The list is saved and refilled even when the user adds nothing.
        rssMan::askAddFeed();
        rssMan::saveFeedsList();
        fill();
        break;
    default:
        accept();
        break;
    }
}

void frmManageRssFeeds::lstFeedsDoubleClick()
{
    // Only the first selected row in list order is opened, not necessarily the row that was
    // double-clicked. With nothing selected, nothing happens.
    for (int i = 0; i < lstFeeds->count(); ++i)
        if (lstFeeds->item(i)->isSelected()) {
            const QString address = lstFeeds->item(i)->text();
            // The browser is given web addresses only, whatever a feeds list file holds.
            if (!clsRssFile::isWebAddress(address))
                mainModule::logError("frmManageRssFeeds.lstFeeds_DblClick", "not a web address [" + toolBox::escapeControls(address) + "]");
            else if (!shell::openDocument(address))
                mainModule::debugLog("frmManageRssFeeds: cannot open [" + address + "]", true);
            return;
        }
}
