#include "mixdisc/frmSyncMixDisc.h"
#include "core/mainModule.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "players/frmFindFile.h"
#include <QMouseEvent>
#include <cmath>

namespace {
frmSyncMixDisc* g_instance = nullptr;

QLabel* makeLabel(QWidget* parent, const QString& text, int l, int t, int w, int h, Qt::Alignment align,
                  bool border)
{
    auto* lb = new QLabel(text, parent);
    lb->setAlignment(align | Qt::AlignVCenter);
    if (border)
        lb->setFrameStyle(QFrame::Box | QFrame::Plain);
    ui::place(lb, l, t, w, h);
    return lb;
}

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

frmSyncMixDisc* frmSyncMixDisc::get()
{
    if (!g_instance)
        g_instance = new frmSyncMixDisc();
    return g_instance;
}

bool frmSyncMixDisc::exists() { return g_instance != nullptr; }

void frmSyncMixDisc::unload()
{
    frmSyncMixDisc* w = g_instance;
    g_instance = nullptr;
    if (w) {
        w->tmrClock->stop();
        w->hide();
        w->deleteLater(); // the Cancel handler of the window may be running
    }
}

QString frmSyncMixDisc::teaName(int i)
{
    static const char* const names[11] = {"Chai Spice", "Camomile",   "Green",  "Earl Grey",
                                           "Irish Breakfast", "Rosehip", "Yorkshire Harrogate",
                                           "Ginger", "Peppermint", "Darjeeling",
                                           "... Actually, maybe a coffee instead"};
    return i >= 0 && i <= 10 ? QString(names[i]) : QString();
}

frmSyncMixDisc::frmSyncMixDisc(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint)
{
    setObjectName("frmSyncMixDisc");
    setWindowTitle("Copying Songs...");
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    QFont f("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);
    setFixedSize(ui::px(6300), ui::px(3045));

    lblProgressBKG = makeLabel(this, QString(), 300, 300, 5955, 255, Qt::AlignCenter, true);
    colours(lblProgressBKG, 0xFFFFFF, 0, true);
    lblProgressBAR = makeLabel(this, QString(), 300, 300, 15, 255, Qt::AlignCenter, true);
    colours(lblProgressBAR, 0xFFFF80, 0, true); // &H0080FFFF
    lblProgressTXT = makeLabel(this, "0%", 300, 300, 5955, 255, Qt::AlignHCenter, true);
    const char* rows[3] = {":Songs", ":MB", ":Time"};
    for (int i = 0; i < 3; ++i) {
        lbl[static_cast<size_t>(i)] = makeLabel(this, rows[i], 3030, 1080 + 300 * i, 675, 255, Qt::AlignLeft, true);
        textColour(lbl[static_cast<size_t>(i)], 0xFFFFFF);
    }
    const char* cols[3] = {"Total", "Done", "Remaining"};
    for (int i = 0; i < 3; ++i) {
        lbl[static_cast<size_t>(3 + i)] = makeLabel(this, cols[i], 150 + 960 * i, 780, 915, 255, Qt::AlignHCenter, true);
        textColour(lbl[static_cast<size_t>(3 + i)], 0xFFFFFF);
    }
    for (int i = 0; i < 9; ++i) {
        auto* g = makeLabel(this, i < 6 ? "0" : "00:00:00", 150 + 960 * (i % 3), 1080 + 300 * (i / 3), 915, 255,
                            Qt::AlignHCenter, true);
        colours(g, 0xC0C0FF, 0, true); // &H00FFC0C0
        lblGrid[static_cast<size_t>(i)] = g;
    }
    const char* buttons[2] = {"Pause", "Cancel"};
    for (int i = 0; i < 2; ++i) {
        auto* b = makeLabel(this, buttons[i], 180 + 1080 * i, 2100, 975, 255, Qt::AlignHCenter, true);
        colours(b, 0xFFC080, 0, true); // &H0080C0FF
        b->installEventFilter(this);
        lbc[static_cast<size_t>(i)] = b;
    }
    QFont small = font();
    small.setPointSizeF(8.25);
    lblClock = makeLabel(this, "12:00:00 AM", 180, 2460, 1215, 255, Qt::AlignLeft, false);
    lblClock->setFont(small);
    textColour(lblClock, 0x008000);
    lblTea[0] = makeLabel(this, "This could take awhile, it might be a good time to go", 2280, 2040, 3975, 255,
                          Qt::AlignRight, false);
    lblTea[1] = makeLabel(this, " brew some tea.  Today, I would recommend :", 2280, 2220, 3975, 255, Qt::AlignRight, false);
    lblTea[2] = makeLabel(this, QString(), 2280, 2400, 3975, 255, Qt::AlignHCenter, false);
    QFont italic = font();
    italic.setBold(false);
    italic.setItalic(true);
    for (int i = 0; i < 3; ++i) {
        lblTea[static_cast<size_t>(i)]->setFont(i < 2 ? small : italic);
        textColour(lblTea[static_cast<size_t>(i)], 0x80FF80);
    }
    lblTea[2]->installEventFilter(this);
    lblSyncStatus = makeLabel(this, QString(), 120, 2700, 6135, 255, Qt::AlignHCenter, false);
    lblSyncStatus->setWordWrap(true);
    lblSyncStatus->setFont(small);
    textColour(lblSyncStatus, 0xC0FFC0);

    tmrClock = new QTimer(this);
    tmrClock->setInterval(1000);
    connect(tmrClock, &QTimer::timeout, this, [this] { tmrClock_Timer(); });
    tmrClock->start();
}

void frmSyncMixDisc::reset()
{
    frmFindFile::get()->resetUserOp();
    m_counters.reset();
}

void frmSyncMixDisc::incrementDone(double lastBytes) { m_counters.incrementDone(lastBytes); }

void frmSyncMixDisc::setTotals(double dblFilesTotal, double dblBytesTotal)
{
    m_counters.setTotals(dblFilesTotal, dblBytesTotal);
}

void frmSyncMixDisc::setProgress(int pCent)
{
    pCent = std::clamp(pCent, 0, 255);
    if (pCent > 100)
        pCent = 100;
    lblProgressTXT->setText(QString::number(pCent) + "%");
    const int width = static_cast<int>(std::floor(pCent * ui::width(lblProgressBKG) / 100.0));
    ui::place(lblProgressBAR, ui::left(lblProgressBAR), ui::top(lblProgressBAR), std::max(width, 15),
              ui::height(lblProgressBAR));
}

void frmSyncMixDisc::tmrClock_Timer()
{
    lblClock->setText(rt::timeText().trimmed());
    m_counters.tick();
    refreshCounters();
}

void frmSyncMixDisc::refreshCounters()
{
    setProgress(m_counters.fillGrid(lblGrid));
}

void frmSyncMixDisc::lbc_MouseUp(int i, int button)
{
    colours(lbc[static_cast<size_t>(i)], 0xFFC080, 0, true);
    lbc[static_cast<size_t>(i)]->setFrameStyle(QFrame::Box | QFrame::Plain);
    if (button != 1)
        return;
    if (i == 0)
        dialogs::msgBox("Sync Paused, click OK to resume", dialogs::vbOKOnly);
    else
        mixDiscMan::finishSync(true);
}

void frmSyncMixDisc::lblTea_DblClick(int i)
{
    if (i == 2)
        pickTea();
}

void frmSyncMixDisc::pickTea()
{
    lblTea[2]->setText(teaName(syncCounters::pickTeaNumber()));
}

void frmSyncMixDisc::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    pickTea();
}

bool frmSyncMixDisc::eventFilter(QObject* watched, QEvent* event)
{
    for (int i = 0; i < 2; ++i) {
        if (watched != lbc[static_cast<size_t>(i)])
            continue;
        auto* me = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            lbc[static_cast<size_t>(i)]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            lbc_MouseUp(i, me->button() == Qt::LeftButton ? 1 : 2);
            return true;
        }
    }
    if (watched == lblTea[2] && event->type() == QEvent::MouseButtonDblClick) {
        lblTea_DblClick(2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
