#pragma once
#include <QWidget>

// The mood ring window. Loaded hidden at start-up.
class frmMood : public QWidget {
public:
    static frmMood* get();
    static bool exists();
    static void unload();

private:
    explicit frmMood(QWidget* parent = nullptr);
};
