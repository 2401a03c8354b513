#pragma once
#include <QWidget>

// The find-CD-track window. Loaded hidden at start-up.
class frmFindCDTrack : public QWidget {
public:
    static frmFindCDTrack* get();
    static bool exists();
    static void unload();

private:
    explicit frmFindCDTrack(QWidget* parent = nullptr);
};
