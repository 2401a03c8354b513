#include "players/frmSyncMP3.h"
#include "core/mainModule.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "players/frmFindFile.h"
#include "players/mp3man.h"
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

namespace {
frmSyncMP3* g_instance = nullptr;

const QRgb kButton = 0xFFC080; // &H0080C0FF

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

}

frmSyncMP3* frmSyncMP3::get()
{
    if (!g_instance)
        g_instance = new frmSyncMP3();
    return g_instance;
}

bool frmSyncMP3::exists() { return g_instance != nullptr; }

void frmSyncMP3::unload()
{
    frmSyncMP3* w = g_instance;
    g_instance = nullptr;
    if (w) {
        w->tmrClock->stop();
        w->hide();
        w->deleteLater(); // the Cancel handler of the window may be running
    }
}

QString frmSyncMP3::teaName(int i)
{
    static const char* const names[11] = {"Chai Spice", "Camomile", "Green Tea", "Earl Grey", "Irish Breakfast",
                                           "Rosehip", "Yorkshire Harrogate", "Ginger", "Peppermint", "Darjeeling",
                                           "... Actually, maybe a coffee instead"};
    return i >= 0 && i <= 10 ? QString(names[i]) : QString();
}

frmSyncMP3::frmSyncMP3(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint)
{
    setObjectName("frmSyncMP3");
    setWindowTitle("Copying Songs...");
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    QFont f("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);
    setFixedSize(ui::px(6300), ui::px(3045));

    lblProgressBKG = makeLabel(this, QString(), 180, 120, 5955, 255, Qt::AlignCenter, true);
    colours(lblProgressBKG, 0xFFFFFF, 0, true);
    lblProgressBAR = makeLabel(this, QString(), 180, 120, 15, 255, Qt::AlignCenter, true);
    colours(lblProgressBAR, 0xFFFF80, 0, true); // &H0080FFFF
    lblProgressTXT = makeLabel(this, "0%", 180, 120, 5955, 255, Qt::AlignHCenter, true);
    colours(lblProgressTXT, 0, 0, false);
    const char* rows[3] = {"Songs:", "MB:", "Time:"};
    for (int i = 0; i < 3; ++i)
        lbl[static_cast<size_t>(i)] = makeLabel(this, rows[i], 2700, 1140 + 300 * i, 675, 255, Qt::AlignRight, false);
    const char* cols[3] = {"Total", "Done", "Remaining"};
    for (int i = 0; i < 3; ++i)
        lbl[static_cast<size_t>(3 + i)] = makeLabel(this, cols[i], 3420 + 960 * i, 840, 915, 255, Qt::AlignHCenter, false);
    for (int i = 0; i < 9; ++i) {
        auto* g = makeLabel(this, i < 6 ? "0" : "00:00:00", 3420 + 960 * (i % 3), 1140 + 300 * (i / 3), 915, 255,
                            Qt::AlignHCenter, true);
        colours(g, 0xC0C0FF, 0, true); // &H00FFC0C0
        lblGrid[static_cast<size_t>(i)] = g;
    }
    const char* buttons[2] = {"Pause", "Cancel"};
    for (int i = 0; i < 2; ++i) {
        auto* b = makeLabel(this, buttons[i], 4200 + 1080 * i, 2160, 975, 255, Qt::AlignHCenter, true);
        colours(b, kButton, 0, true);
        b->installEventFilter(this);
        lbc[static_cast<size_t>(i)] = b;
    }
    QFont small = font();
    small.setPointSizeF(8.25);
    lblTea[0] = makeLabel(this, "This could take awhile, it might be a good time to go", 60, 2160, 3975, 255,
                          Qt::AlignLeft, false);
    lblTea[1] = makeLabel(this, " brew some tea.  Today, I would recommend :", 60, 2340, 3975, 255, Qt::AlignLeft, false);
    lblTea[2] = makeLabel(this, QString(), 60, 2520, 3975, 255, Qt::AlignHCenter, false);
    QFont italic = font();
    italic.setItalic(true);
    for (int i = 0; i < 3; ++i) {
        lblTea[static_cast<size_t>(i)]->setFont(i < 2 ? small : italic);
        colours(lblTea[static_cast<size_t>(i)], 0, 0x80FF80, false);
        lblTea[static_cast<size_t>(i)]->installEventFilter(this);
    }
    lblClock = makeLabel(this, "12:00:00 AM", 5040, 2520, 1215, 255, Qt::AlignRight, false);
    lblClock->setFont(small);
    colours(lblClock, 0, 0x008000, false);
    lblSyncStatus = makeLabel(this, QString(), 120, 2700, 6135, 255, Qt::AlignHCenter, false);
    lblSyncStatus->setWordWrap(true);
    lblSyncStatus->setFont(small);
    colours(lblSyncStatus, 0, 0xC0FFC0, false);

    tmrClock = new QTimer(this);
    tmrClock->setInterval(1000);
    connect(tmrClock, &QTimer::timeout, this, [this] { tmrClock_Timer(); });
    tmrClock->start();
}

void frmSyncMP3::reset()
{
    frmFindFile::get()->resetUserOp();
    m_counters.reset();
}

void frmSyncMP3::incrementDone(double lastBytes) { m_counters.incrementDone(lastBytes); }

void frmSyncMP3::setTotals(double dblFilesTotal, double dblBytesTotal)
{
    m_counters.setTotals(dblFilesTotal, dblBytesTotal);
}

void frmSyncMP3::setProgress(int pCent)
{
    pCent = std::clamp(pCent, 0, 100);
    lblProgressTXT->setText(QString::number(pCent) + "%");
    const int width = static_cast<int>(std::floor(pCent * ui::width(lblProgressBKG) / 100.0));
    ui::place(lblProgressBAR, ui::left(lblProgressBAR), ui::top(lblProgressBAR), width, ui::height(lblProgressBAR));
}

void frmSyncMP3::tmrClock_Timer()
{
    lblClock->setText(rt::timeText().trimmed());
    m_counters.tick();
    refreshCounters();
}

void frmSyncMP3::refreshCounters()
{
    setProgress(m_counters.fillGrid(lblGrid));
}

void frmSyncMP3::lbc_MouseUp(int i, int button)
{
    QLabel* b = lbc[static_cast<size_t>(i)];
    colours(b, kButton, 0, true);
    b->setFrameStyle(QFrame::Box | QFrame::Plain);
    if (button != 1)
        return;
    if (i == 0)
        dialogs::msgBox("Sync Paused, click OK to resume", dialogs::vbOKOnly);
    else
        mp3man::finishSync(true);
}

void frmSyncMP3::lblTea_DblClick(int i)
{
    if (i == 2)
        pickTea();
}

void frmSyncMP3::lblTea_MouseDown(int, int button)
{
    if (button == 4)
        mainModule::launchGame();
}

void frmSyncMP3::pickTea()
{
    lblTea[2]->setText(teaName(syncCounters::pickTeaNumber()));
}

bool frmSyncMP3::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
        pickTea();
    return QWidget::event(event);
}

bool frmSyncMP3::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    auto* me = static_cast<QMouseEvent*>(event);
    for (int i = 0; i < 2; ++i) {
        if (watched != lbc[static_cast<size_t>(i)])
            continue;
        if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            lbc[static_cast<size_t>(i)]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            colours(lbc[static_cast<size_t>(i)], kButton, 0, true);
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
            lblTea_MouseDown(i, me->button() == Qt::MiddleButton ? 4 : me->button() == Qt::LeftButton ? 1 : 2);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
