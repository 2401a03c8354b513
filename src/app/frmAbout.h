#pragma once
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <array>

// The About window: the program's picture and version, the credits, and two label buttons
// "Check For Updates" and "Close". Shown modally; loaded afresh each time.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    static frmAbout* get();
    static bool exists();
    static void unload();

    QLabel* picSplash = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblNotice = nullptr;
    QLabel* Label1 = nullptr;
    QPlainTextEdit* txt = nullptr;
    std::array<QLabel*, 2> lbc{}; // 0 "Check For Updates", 1 "Close"

    // The credits text, every line ended by CR LF.
    static QString creditsText();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;
    void lbcAction(int index);
};
