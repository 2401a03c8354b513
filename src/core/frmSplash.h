#pragma once
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

// The splash window: the program's picture with the version while start-up runs. It closes
// itself after 5000 ms or at a key press.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    static frmSplash* get();
    static bool exists();
    static void unload();

    QTimer* tmrClose = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblNotice = nullptr;

    // The program's picture at a size (also shown by the About window).
    static QPixmap picture(const QSize& size);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit frmSplash(QWidget* parent = nullptr);
    ~frmSplash() override;
};
