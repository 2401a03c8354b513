#pragma once
#include <QComboBox>
#include <QWidget>
#include <array>

// The "Add Audio CD Tracks" window: the drive list and the tracks chosen for import. The
// lookup and the import themselves come with the audio CD subsystem.
class frmAddAudioCD : public QWidget {
    Q_OBJECT
public:
    static frmAddAudioCD* get();
    static bool exists();
    static void unload();

    QComboBox* Drive1 = nullptr; // entries begin with the drive letter ("d: [CDRom]")

    // Marks track n (1 to 55) as chosen or not; other numbers are ignored.
    void enableTrack(int trackNum);
    void disableTrack(int trackNum);
    bool trackEnabled(int trackNum) const;

private:
    explicit frmAddAudioCD(QWidget* parent = nullptr);
    std::array<bool, 56> m_tracks{};
};
