/*
 * Builds the black, fixed-size Copying Songs window and keeps its counters. Callers set the totals
 * and count each finished file with its bytes, and the one-second clock rewrites the grid and the
 * bar from those counters. The constructor lays every label out from the window's layout, then
 * starts the clock, which runs until unloadLater stops it. The Pause and Cancel labels and the tea
 * lines act as buttons through the event filter, which routes presses and releases to the lbc_ and
 * lblTea_ handlers. Cancel goes to cancelSync, which each window supplies, and a fresh tea is
 * picked whenever the window is activated or the third tea line is double-clicked.
 */
#include "lists/syncProgressWindow.h"
#include "platform/faces.h"
#include "core/mainModule.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "core/appLinks.h"
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

namespace {

const QRgb kButton = 0xFFC080; // &H0080C0FF

// Every label gets the same height, 255, in the units ui::place takes; the caller gives its place
// and width, and vertical centring is always added to its alignment.
QLabel* makeLabel(QWidget* parent, const QString& text, QPoint at, int w, Qt::Alignment align, bool border)
{
    auto* lb = new QLabel(text, parent);
    lb->setAlignment(align | Qt::AlignVCenter);
    if (border)
        lb->setFrameStyle(QFrame::Box | QFrame::Plain);
    ui::place(lb, at.x(), at.y(), w, 255);
    return lb;
}

// Only an opaque label paints its Window colour; with opaque false just the text colour shows over
// the parent's black, so textColour's back value of 0 is never seen.
void colours(QLabel* lb, QRgb back, QRgb text, bool opaque)
{
    QPalette p = lb->palette();
    p.setColor(QPalette::Window, QColor(back));
    p.setColor(QPalette::WindowText, QColor(text));
    lb->setPalette(p);
    lb->setAutoFillBackground(opaque);
}

void textColour(QLabel* lb, QRgb text) { colours(lb, 0, text, false); }

}

syncProgressWindow::syncProgressWindow(const QString& name, const layout& l)
    : QWidget(nullptr, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_teaNames(l.teaNames)
{
    setObjectName(name);
    setWindowTitle("Copying Songs...");
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    QFont f = faces::font("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);
    setFixedSize(ui::px(6300), ui::px(3045));

    lblProgressBKG = makeLabel(this, QString(), l.bar, 5955, Qt::AlignCenter, true);
    colours(lblProgressBKG, 0xFFFFFF, 0, true);
    // The bar starts 15 wide on the background's spot; setProgress changes only its width, so its
    // left and top stay those of the background.
    lblProgressBAR = makeLabel(this, QString(), l.bar, 15, Qt::AlignCenter, true);
    colours(lblProgressBAR, 0xFFFF80, 0, true); // &H0080FFFF
    // Made after the bar and background so it stacks above them, and left unfilled so both show
    // through the percentage text.
    lblProgressTXT = makeLabel(this, "0%", l.bar, 5955, Qt::AlignHCenter, true);
    textColour(lblProgressTXT, 0);
    for (int i = 0; i < 3; ++i)
        lbl[static_cast<size_t>(i)] = makeLabel(this, l.rowCaptions[static_cast<size_t>(i)],
                                                {l.rowCaptionLeft, l.grid.y() + 300 * i}, 675, l.rowCaptionAlign,
                                                l.captionBorder);
    const char* cols[3] = {"Total", "Done", "Remaining"};
    for (int i = 0; i < 3; ++i)
        lbl[static_cast<size_t>(3 + i)] =
            makeLabel(this, cols[i], l.grid + QPoint(960 * i, -300), 915, Qt::AlignHCenter, l.captionBorder);
    for (QLabel* caption : lbl)
        textColour(caption, 0xFFFFFF);
    // Cell i sits in column i % 3 (total, done, remaining) and row i / 3 (songs, MB, time); i = 7
    // is column 1 of row 2, the elapsed time.
    for (int i = 0; i < 9; ++i) {
        auto* g = makeLabel(this, i < 6 ? "0" : "00:00:00", l.grid + QPoint(960 * (i % 3), 300 * (i / 3)), 915,
                            Qt::AlignHCenter, true);
        colours(g, 0xC0C0FF, 0, true); // &H00FFC0C0
        lblGrid[static_cast<size_t>(i)] = g;
    }
    const char* buttons[2] = {"Pause", "Cancel"};
    for (int i = 0; i < 2; ++i) {
        auto* b = makeLabel(this, buttons[i], l.buttons + QPoint(1080 * i, 0), 975, Qt::AlignHCenter, true);
        colours(b, kButton, 0, true);
        // The filter turns presses and releases on these labels into button behaviour.
        b->installEventFilter(this);
        lbc[static_cast<size_t>(i)] = b;
    }
    QFont small = font();
    small.setPointSizeF(8.25);
    QFont italic = font();
    italic.setItalic(true);
    lblTea[0] = makeLabel(this, "This could take awhile, it might be a good time to go", l.tea, 3975, l.teaAlign, false);
    lblTea[1] = makeLabel(this, " brew some tea.  Today, I would recommend :", l.tea + QPoint(0, 180), 3975,
                          l.teaAlign, false);
    lblTea[2] = makeLabel(this, QString(), l.tea + QPoint(0, 360), 3975, Qt::AlignHCenter, false);
    for (int i = 0; i < 3; ++i) {
        lblTea[static_cast<size_t>(i)]->setFont(i < 2 ? small : italic);
        textColour(lblTea[static_cast<size_t>(i)], 0x80FF80);
        lblTea[static_cast<size_t>(i)]->installEventFilter(this);
    }
    lblClock = makeLabel(this, "12:00:00 AM", l.clock, 1215, l.clockAlign, false);
    lblClock->setFont(small);
    textColour(lblClock, 0x00A000); // a green that reads on the black
    lblSyncStatus = makeLabel(this, QString(), {120, 2700}, 6135, Qt::AlignHCenter, false);
    lblSyncStatus->setWordWrap(true);
    lblSyncStatus->setFont(small);
    textColour(lblSyncStatus, 0xC0FFC0);

    // Ticks every 1000 ms from construction until unloadLater stops it.
    tmrClock = new QTimer(this);
    tmrClock->setInterval(1000);
    connect(tmrClock, &QTimer::timeout, this, [this] { tmrClock_Timer(); });
    tmrClock->start();
}

void syncProgressWindow::unloadLater()
{
    // Stopped first so no tick refreshes a window already queued for deletion; deleteLater waits
    // for the event loop, so this can run inside Cancel's own handler.
    tmrClock->stop();
    hide();
    deleteLater();
}

void syncProgressWindow::reset()
{
    // Clears the find-file answer left from an earlier sync before the counters go back to 0.
    appLinks::get().resetFindFileOp();
    m_filesTotal = m_filesDone = m_bytesTotal = m_bytesDone = m_elapsed = 0;
}

void syncProgressWindow::incrementDone(double lastBytes)
{
    m_filesDone += 1;
    m_bytesDone += lastBytes;
}

void syncProgressWindow::setTotals(double dblFilesTotal, double dblBytesTotal)
{
    m_filesTotal = dblFilesTotal;
    m_bytesTotal = dblBytesTotal;
}

void syncProgressWindow::setProgress(int pCent)
{
    // Values below 0 count as 0.
    pCent = std::clamp(pCent, 0, 100);
    lblProgressTXT->setText(QString::number(pCent) + "%");
    // The bar takes that share of the background's width, rounded down: 37% of a 400-wide
    // background gives 148.
    const int width = static_cast<int>(std::floor(pCent * ui::width(lblProgressBKG) / 100.0));
    ui::place(lblProgressBAR, ui::left(lblProgressBAR), ui::top(lblProgressBAR), width, ui::height(lblProgressBAR));
}

void syncProgressWindow::tmrClock_Timer()
{
    lblClock->setText(rt::timeText().trimmed());
    // Elapsed counts changes of rt::timer's whole second, not ticks: a tick landing in the same
    // second as the last adds nothing.
    const float second = static_cast<float>(std::floor(rt::timer()));
    if (second != m_lastSecond) {
        m_lastSecond = second;
        m_elapsed += 1;
    }
    refreshCounters();
}

void syncProgressWindow::refreshCounters()
{
    lblGrid[0]->setText(rt::str(m_filesTotal));
    lblGrid[1]->setText(rt::str(m_filesDone));
    lblGrid[2]->setText(rt::str(m_filesTotal - m_filesDone));
    const double mb = 1048576;
    lblGrid[3]->setText(rt::format(m_bytesTotal / mb, "###,###,###.00"));
    lblGrid[4]->setText(rt::format(m_bytesDone / mb, "###,###,###.00"));
    lblGrid[5]->setText(rt::format((m_bytesTotal - m_bytesDone) / mb, "###,###,###.00"));
    // Keeps the rate below from dividing by zero before the first counted second.
    if (m_elapsed < 1)
        m_elapsed = 1;
    // The average rate so far sets the estimate: 10 MB done in 20 s, with 50 MB in all, gives
    // 524288 bytes/s, so 100 s in total and 80 s remaining.
    double rate = m_bytesDone / m_elapsed;
    // A rate under 1 byte/s counts as 1, so with nothing copied yet the total estimate equals the
    // total bytes as seconds.
    if (rate < 1)
        rate = 1;
    const double total = m_bytesTotal / rate;
    lblGrid[6]->setText(hms(total));
    lblGrid[7]->setText(hms(m_elapsed));
    lblGrid[8]->setText(hms(total - m_elapsed));
    // With no total bytes the bar stays at 0; otherwise 10 of 50 MB gives 20.
    const double percent = std::clamp(m_bytesTotal > 0 ? m_bytesDone * 100 / m_bytesTotal : 0.0, 0.0, 100.0);
    setProgress(static_cast<int>(std::floor(percent)));
}

QString syncProgressWindow::hms(double seconds)
{
    // Hours, minutes and seconds come from mainModule::splitSeconds in that order, each formatted
    // with "00".
    const std::array<double, 3> p = mainModule::splitSeconds(seconds);
    return rt::format(p[0], "00") + ":" + rt::format(p[1], "00") + ":" + rt::format(p[2], "00");
}

void syncProgressWindow::lbc_MouseUp(int i, int button)
{
    QLabel* b = lbc[static_cast<size_t>(i)];
    // Every release restores the raised look that the press sank, whichever button was used; only
    // the left button then acts.
    colours(b, kButton, 0, true);
    b->setFrameStyle(QFrame::Box | QFrame::Plain);
    if (button != 1)
        return;
    // Pause is just a message box: this handler does not return until msgBox does.
    if (i == 0)
        dialogs::msgBox("Sync Paused, click OK to resume", dialogs::vbOKOnly);
    else
        cancelSync();
}

void syncProgressWindow::lblTea_DblClick(int i)
{
    if (i == 2)
        pickTea();
}

void syncProgressWindow::lblTea_MouseDown(int, int) {}

// A tea drawn afresh from the clock: numbers below 0 or above 10 are drawn again.
void syncProgressWindow::pickTea()
{
    // Reseeded from the timer on each pick, so each pick draws afresh.
    rt::randomize(rt::timer());
    int n = -1;
    // rnd() * 25 - 5 falls between -5 and 20, and only 0 to 10 index the 11 names: 0.3 gives 2,
    // while 0.9 gives 17 and is drawn again.
    while (n < 0 || n > 10)
        n = static_cast<int>(std::floor(rt::rnd() * 25 - 5));
    lblTea[2]->setText(m_teaNames[static_cast<size_t>(n)]);
}

bool syncProgressWindow::event(QEvent* event)
{
    // Each activation shows a newly picked tea; the event still goes on to QWidget.
    if (m_activation.isActivation(this, event))
        pickTea();
    return QWidget::event(event);
}

bool syncProgressWindow::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // Cast once up front; it is read only under the mouse event types checked below.
    auto* me = static_cast<QMouseEvent*>(event);
    for (int i = 0; i < 2; ++i) {
        if (watched != lbc[static_cast<size_t>(i)])
            continue;
        if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            lbc[static_cast<size_t>(i)]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            colours(lbc[static_cast<size_t>(i)], kButton, 0, true);
            // Returning true keeps the label itself from getting the event. A release passes 1 for
            // the left button and 2 for any other.
            return true;
        }
        if (type == QEvent::MouseButtonRelease) {
            lbc_MouseUp(i, me->button() == Qt::LeftButton ? 1 : 2);
            return true;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (watched != lblTea[static_cast<size_t>(i)])
            continue;
        if (type == QEvent::MouseButtonDblClick) {
            lblTea_DblClick(i);
            return true;
        }
        if (type == QEvent::MouseButtonPress) {
            // The middle button maps to 4, the left to 1 and any other to 2.
            lblTea_MouseDown(i, me->button() == Qt::MiddleButton ? 4 : me->button() == Qt::LeftButton ? 1 : 2);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
