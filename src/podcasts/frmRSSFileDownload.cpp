#include "podcasts/frmRSSFileDownload.h"
#include "mainwindow/frmMain.h"
#include "platform/Application.h"
#include "platform/faces.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>

namespace {
QPointer<frmRSSFileDownload> g_instance;
}

frmRSSFileDownload* frmRSSFileDownload::get()
{
    if (!g_instance)
        g_instance = new frmRSSFileDownload();
    return g_instance;
}

bool frmRSSFileDownload::exists() { return !g_instance.isNull(); }

void frmRSSFileDownload::unload() { Application::deleteWindow(std::exchange(g_instance, nullptr)); }

frmRSSFileDownload::frmRSSFileDownload(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setWindowTitle("Downloading Podcast Episode");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ui::place(this, 0, 0, 6000, 1740);
    setFixedSize(size());
    QFont font = faces::font("Comic Sans MS", 9);
    font.setBold(true);
    setFont(font);
    lblFile = new QLabel(this);
    lblFile->setTextFormat(Qt::PlainText); // a feed's text is shown as it is
    ui::place(lblFile, 120, 120, 5760, 315);
    barProgress = new QProgressBar(this);
    barProgress->setTextVisible(false);
    ui::place(barProgress, 120, 540, 5760, 300);
    lblProgress = new QLabel(this);
    lblProgress->setTextFormat(Qt::PlainText);
    ui::place(lblProgress, 120, 960, 4200, 315);
    lbcStop = new LabelButton("Stop", this);
    ui::place(lbcStop, 4560, 1260, 1320, 315);
    lbcStop->onClick = [this] { lbcStopClick(); };
    // Where no window manager keeps it above the main window, it is put back there when the main
    // window came above it.
    m_keepAbove.setInterval(250);
    connect(&m_keepAbove, &QTimer::timeout, this, [this] {
        if (isVisible() && parentWidget())
            ui::keepAbove(this, parentWidget());
    });
}

void frmRSSFileDownload::placeOver(QMainWindow* main)
{
    // The window belongs to the main window: the desktop keeps it above it, and it goes with it.
    if (parentWidget() != main)
        setParent(main, windowFlags());
    // Over the middle of the main window, and below its menu bar with room for a title bar, so
    // that File, RSS and Help stay in sight; on the screen the main window is on.
    const QRect outer = main->frameGeometry();
    const QRect bar(main->menuBar()->mapToGlobal(QPoint(0, 0)), main->menuBar()->size());
    const int titleRoom = std::max(geometry().top() - frameGeometry().top(), 32);
    const QSize frame = frameGeometry().size();
    int x = outer.center().x() - frame.width() / 2;
    int y = std::max(outer.center().y() - frame.height() / 2, bar.bottom() + 1 + titleRoom);
    QScreen* screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
        y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
    }
    move(x, y);
}

void frmRSSFileDownload::begin(const QString& title, const QString& fileName)
{
    m_stopAsked = false;
    showFile(title, fileName);
    lblProgress->setText("Connecting...");
    barProgress->setRange(0, 100);
    barProgress->setValue(0);
    if (frmMain::exists())
        placeOver(frmMain::get());
    show();
    raise();
    m_keepAbove.start();
}

void frmRSSFileDownload::showFile(const QString& title, const QString& fileName)
{
    lblFile->setText(title.isEmpty() ? fileName : title + " (" + fileName + ")");
    lblFile->setToolTip(lblFile->text());
}

QString frmRSSFileDownload::sizeText(qint64 bytes)
{
    if (bytes < 1048576)
        return rt::format(rt::round(static_cast<double>(bytes) / 1024.0, 0), "0") + " KB";
    return rt::format(rt::round(static_cast<double>(bytes) / 1048576.0, 1), "0.0") + " MB";
}

void frmRSSFileDownload::showProgress(qint64 bytes, qint64 length)
{
    if (length > 0) {
        const int share = static_cast<int>(std::min<qint64>(100, bytes * 100 / length));
        lblProgress->setText(sizeText(bytes) + " of " + sizeText(length) + " (" + QString::number(share) + "%)");
        barProgress->setRange(0, 100);
        barProgress->setValue(share);
    } else {
        lblProgress->setText(sizeText(bytes));
        barProgress->setRange(0, 0); // the length is not known: the bar only shows that it goes on
    }
}

void frmRSSFileDownload::lbcStopClick()
{
    m_stopAsked = true;
    lblProgress->setText("Stopping...");
}

void frmRSSFileDownload::hideEvent(QHideEvent* event)
{
    m_keepAbove.stop();
    QWidget::hideEvent(event);
}

void frmRSSFileDownload::closeEvent(QCloseEvent* event)
{
    // Closed while a download runs, the window stops it; the download hides it when it has ended.
    if (isVisible() && !m_stopAsked) {
        event->ignore();
        lbcStopClick();
        return;
    }
    event->accept();
}
