#include "core/frmSplash.h"
#include "platform/Application.h"
#include "platform/faces.h"
#include "platform/ui.h"
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>
#include <algorithm>

namespace {
frmSplash* g_instance = nullptr;

QLabel* overlayLabel(QWidget* parent, const QString& family, double points, bool bold, const QColor& colour)
{
    auto* l = new QLabel(parent);
    QFont f = faces::font(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    l->setFont(f);
    l->setAttribute(Qt::WA_TranslucentBackground);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}
}

frmSplash* frmSplash::get()
{
    if (!g_instance)
        g_instance = new frmSplash();
    return g_instance;
}

bool frmSplash::exists() { return g_instance != nullptr; }

void frmSplash::unload()
{
    Application::deleteWindow(std::exchange(g_instance, nullptr));
}

QPixmap frmSplash::picture(const QSize& size)
{
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(24, 20, 64));
    sky.setColorAt(1, QColor(70, 30, 110));
    p.fillRect(pm.rect(), sky);
    // A few soft discs, like records seen from above.
    const QPointF centres[] = {{0.18, 0.35}, {0.42, 0.62}, {0.78, 0.30}};
    const double radii[] = {0.22, 0.16, 0.26};
    for (int i = 0; i < 3; ++i) {
        const QPointF c(centres[i].x() * size.width(), centres[i].y() * size.height());
        const double r = radii[i] * size.height();
        QRadialGradient g(c, r);
        g.setColorAt(0, QColor(255, 255, 255, 70));
        g.setColorAt(0.25, QColor(20, 20, 20, 200));
        g.setColorAt(0.95, QColor(40, 40, 60, 160));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawEllipse(c, r, r);
    }
    QFont title = faces::font("Arial");
    title.setBold(true);
    title.setPixelSize(size.height() / 5);
    p.setFont(title);
    p.setPen(QColor(128, 255, 255));
    p.drawText(QRect(0, size.height() / 10, size.width(), size.height() / 2), Qt::AlignCenter, "Velloquin");
    return pm;
}

frmSplash::frmSplash(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmSplash");
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(ui::px(7380), ui::px(4245));
    // In the middle of the work area (a panel's strip is no part of it); its top-left corner on
    // it where the area is smaller than the picture.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(std::max(area.left(), area.left() + (area.width() - width()) / 2),
             std::max(area.top(), area.top() + (area.height() - height()) / 2));
    }

    lblVersion = overlayLabel(this, "Arial", 12, true, QColor(128, 255, 255));
    lblVersion->setObjectName("lblVersion");
    lblVersion->setAlignment(Qt::AlignCenter);
    // The build's own numbers: the splash is up before the version text is set.
    lblVersion->setText(QString("Version %1.%2.%3").arg(VQ_VERSION_MAJOR).arg(VQ_VERSION_MINOR).arg(VQ_VERSION_REVISION));
    lblVersion->adjustSize();
    lblVersion->move(ui::px(4620), ui::px(3420));

    lblNotice = overlayLabel(this, "Comic Sans MS", 8.25, false, Qt::white);
    lblNotice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblNotice->setText("The Velloquin developers");
    ui::place(lblNotice, 4500, 3780, 2655, 255);

    tmrClose = new QTimer(this);
    tmrClose->setSingleShot(true);
    tmrClose->setInterval(5000);
    connect(tmrClose, &QTimer::timeout, this, &QWidget::close);
    tmrClose->start();
}

frmSplash::~frmSplash()
{
    if (g_instance == this)
        g_instance = nullptr;
}

void frmSplash::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Closed, the window goes at the loop's next turn: the splash asked for from now on is a new
    // one. Showing a splash turns the loop, which would delete this one in its own show.
    if (event->isAccepted() && g_instance == this)
        g_instance = nullptr;
}

void frmSplash::keyPressEvent(QKeyEvent* /*event*/)
{
    close();
}

void frmSplash::paintEvent(QPaintEvent* /*event*/)
{
    QPainter p(this);
    p.drawPixmap(0, 0, picture(size()));
}
