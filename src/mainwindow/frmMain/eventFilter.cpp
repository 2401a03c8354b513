// The window's event filter: the mouse and keys of its controls, and what is dropped on the grid, sent to their handlers.
#include "mainwindow/frmMain.h"
#include "core/frmLog.h"
#include "core/mainModule.h"
#include "mainwindow/frmSearchAssist.h"
#include "mainwindow/listman.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/ui.h"
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>

// Each branch matches the watched object: true means the event is consumed, false lets the control
// still get it. Anything unmatched reaches QMainWindow's own filter at the end.
bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    // On the status label, a double click brings up the log window and a right press shows a tip.
    // Its other events go on to the later checks and finally the base filter.
    if (watched == lbStatus) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            ui::showRestored(frmLog::get());
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            mainModule::showTip(true);
            return true;
        }
    }
    // The client area always returns false, so its resizes and presses still reach it after the
    // layout or the dynamic button work.
    if (watched == client) {
        if (event->type() == QEvent::Resize)
            layoutControls();
        else if (event->type() == QEvent::MouseMove)
            listman::hideInfoBox();
        else if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            // Only a right press above the list makes a dynamic button. The pointer's y is turned
            // into twips to compare with clblList's top, which ui::top gives in twips.
            if (me->button() == Qt::RightButton && ui::twips(me->position().toPoint().y()) < ui::top(clblList))
                createDynButton();
        }
        return false;
    }
    // grid is tested first because it may not exist yet when events start arriving.
    if (grid && watched == grid->viewport()) {
        // Positions arrive in viewport pixels. They are mapped to the grid widget's coordinates
        // and turned into twips, the unit the grid handlers compare against, such as their 255
        // limit for the heading.
        auto gridPos = [this](QMouseEvent* me) {
            const QPoint p = grid->viewport()->mapTo(grid, me->position().toPoint());
            return QPoint(ui::twips(p.x()), ui::twips(p.y()));
        };
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint p = gridPos(me);
            gridMouseDown(ui::mouseButtonCode(me->button()), ui::shiftCode(me->modifiers()), p.x(), p.y());
            return true;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint p = gridPos(me);
            // Press and release pass the one button that changed, but a move passes buttons(), the
            // whole set held down, so gridMouseMove can test bits 1 and 4.
            gridMouseMove(ui::mouseButtonCode(me->buttons()), ui::shiftCode(me->modifiers()), p.x(), p.y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint p = gridPos(me);
            gridMouseUp(ui::mouseButtonCode(me->button()), ui::shiftCode(me->modifiers()), p.x(), p.y());
            return true;
        }
        case QEvent::MouseButtonDblClick:
            // Consumed so the grid's own double-click handling does not run as well.
            gridDblClick();
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* de = static_cast<QDropEvent*>(event);
            // Only links or text are accepted. Anything else is still consumed, but without
            // acceptance, so no drop follows.
            if (de->mimeData()->hasUrls() || de->mimeData()->hasText())
                de->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* de = static_cast<QDropEvent*>(event);
            QStringList files;
            const QList<QUrl> urls = de->mimeData()->urls();
            // Only local files are collected. Each must become an existing Windows-style path,
            // else it is reported by name on the status bar and in the debug log and skipped.
            for (const QUrl& url : urls) {
                if (!url.isLocalFile())
                    continue;
                // The address as the file's bytes: an escaped byte that is not text stays that
                // byte, never a replacement mark that another file's name could hold.
                const QString host = drives::fromFileUrl(url);
                const QString file = drives::toWindows(host);
                if (file.isEmpty() || !fs::exists(file)) {
                    mainModule::setStatus("Cannot add " + drives::toShown(host) + ": no such file", false);
                    mainModule::debugLog("Dropped file refused [" + drives::toShown(host) + "]: no such file", false);
                    continue;
                }
                files << file;
            }
            // If every link was local and all were refused, the drop ends here, already reported,
            // rather than handing a refused name on as text. If one link is not a local file, the
            // drop goes on.
            if (files.isEmpty() && !urls.isEmpty() &&
                std::all_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); })) {
                de->acceptProposedAction();
                return true; // every file was refused, each by name
            }
            QString text;
            // Text is sent only when no file survived: the dropped text trimmed, else the first
            // link in full. With files present it stays empty and gridOLEDrop takes the files.
            if (files.isEmpty())
                text = de->mimeData()->hasText() ? de->mimeData()->text().trimmed()
                                                 : (urls.isEmpty() ? QString() : urls[0].toString());
            de->acceptProposedAction();
            gridOLEDrop(files, text);
            return true;
        }
        default:
            return false;
        }
    }
    // Keys on the grid reach gridKeyDown as 38 for Up, 40 for Down and 0 for anything else. False
    // lets the grid still move its own current cell.
    if (watched == grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        gridKeyDown(key == Qt::Key_Up ? 38 : key == Qt::Key_Down ? 40 : 0);
        return false;
    }
    // A left press on either lock image flips the dynamic buttons' lock. A null entry is passed
    // over.
    for (int i = 0; i < 2; ++i) {
        if (imgDynLock[i] && watched == imgDynLock[i] && event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            setDynsLocked(!dynsLocked());
            return true;
        }
    }
    if (watched == imgUp || watched == imgDown) {
        // imgUp scrolls with index 0 and imgDown with 1. The release stops the repeat timer the
        // press started.
        const int index = watched == imgUp ? 0 : 1;
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            arrowMouseDown(index);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            arrowMouseUp(index);
            return true;
        }
        return false;
    }
    if (watched == txtFilter) {
        // Shift with F1 to F5 in the search box switches the list mode instead of typing into the
        // box.
        if (event->type() == QEvent::KeyPress && modeKey(static_cast<QKeyEvent*>(event)))
            return true;
        if (event->type() == QEvent::MouseButtonDblClick) {
            dialogs::showModal(frmSearchAssist::get());
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(event);
            // The info box shows only while no button is held: at the pointer's x across the box,
            // 1740 twips below the box's bottom edge.
            if (me->buttons() == Qt::NoButton)
                listman::showInfoBox("search", ui::left(txtFilter) + ui::twips(me->position().toPoint().x()),
                                     ui::top(txtFilter) + ui::height(txtFilter) + 1740);
        }
        return false;
    }
    // Any pointer movement over the info text hides it and its shadow. The event still goes on to
    // the text.
    if (txtInfo && watched == txtInfo->viewport() && event->type() == QEvent::MouseMove) {
        txtInfo->hide();
        txtInfoShadow->hide();
        return false;
    }
    // lchk[0] is the check-all box. The box has not yet flipped when the press or space arrives,
    // so the list takes the opposite of its current mark and is redrawn. False lets the box flip
    // its own mark too.
    if (!lchk.empty() && watched == lchk[0]) {
        const bool spacePress = event->type() == QEvent::KeyPress &&
                                static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
                                !static_cast<QKeyEvent*>(event)->isAutoRepeat();
        if (event->type() == QEvent::MouseButtonPress || spacePress) {
            listman::checkAll(!lchk[0]->isChecked());
            listman::refreshList();
        }
        return false;
    }
    // The remaining boxes are row boxes: box i belongs to grid row i.
    for (size_t i = 1; i < lchk.size(); ++i) {
        if (watched != lchk[i])
            continue;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A double click counts as a press, so a quick second click acts on the song again.
            rowCheckboxPressed(static_cast<int>(i), static_cast<QMouseEvent*>(event)->modifiers());
            return true;
        case QEvent::MouseButtonRelease:
            return true; // the list decides the checkmark, not the box
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Space is swallowed on press and release alike, so the keyboard never flips a row
            // box. Other keys pass through.
            return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
        default:
            return false;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
