#pragma once
#include "core/frmSettings.h"
#include "platform/PictureBox.h"
#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QTextEdit>
#include <QWidget>
#include <array>
#include <vector>

// The Mood Ring window: the mood filter and genre dots of the current mood set, the presets,
// the column of mood sets with their shares, mood set files and the genre list. Loaded hidden
// at start-up; shown modally by the mood ring question.
class frmMood : public QWidget {
    Q_OBJECT
public:
    using LabelButton = frmSettings::LabelButton;

    static frmMood* get();
    static bool exists();
    static void unload();

    // The list Start fills: 1 MP3 player, 2 mix disc, 3 playlist.
    unsigned char mode = 0;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* imgDelete = nullptr;
    QComboBox* cmbPreset = nullptr;
    LabelButton* lbcSavePreset = nullptr;
    QComboBox* cmbEmo = nullptr;
    LabelButton* lbcHelpMoodRing = nullptr;
    std::array<PictureBox*, 7> picGframe{};
    std::array<QComboBox*, 7> cmbGenre{};
    PictureBox* picRing = nullptr;
    std::array<QPixmap, 7> imgGenre{}; // the dots' sprites
    QLabel* imgArrow = nullptr;
    LabelButton* lbcManageGenres = nullptr;
    LabelButton* lbcStart = nullptr;
    std::array<LabelButton*, 2> lbcMoodSet{}; // "Load", "Save"
    LabelButton* lbcAddMoodSet = nullptr;

    // The set column: element i (1 to the highest loaded) of each control array; element 0 is unused.
    std::vector<QLabel*> shpMoodSet{nullptr};
    std::vector<QTextEdit*> txtMoodSetLabel{nullptr};
    std::vector<QLabel*> lbcUnloadMoodSet{nullptr};
    std::vector<QLabel*> lbMoodSetShift{nullptr};
    int setControlCount() const { return static_cast<int>(shpMoodSet.size()) - 1; }
    // Creates element i of the four column arrays (i above the highest one).
    void loadSetControls(int i);
    // Removes element i (2 and up) of the four column arrays.
    void unloadSetControls(int i);

    // Adds an entry to a list kept sorted; the first `fixed` entries stay at the top.
    static void addSorted(QComboBox* combo, const QString& text, int fixed = 0);

    // ---- Event handlers (the window's controls call them; tests too)
    void activate();
    void ringMouseDown(float x, float y);
    void ringMouseMove(int button, float x, float y);
    void ringMouseUp();
    int draggedDot() const { return m_draggedDot; }
    // The set handle i moved with the left button down, the pointer at y inside the handle.
    void handleMouseMove(int i, int button, float y);
    void keyDown(int key, Qt::KeyboardModifiers modifiers);
    void keyUp(int key);
    void lbcStart_Click();
    void loadMoodSetFile();
    void saveMoodSetFile();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    explicit frmMood(QWidget* parent = nullptr);
    void buildControls();
    void formLoad();
    // A key that reached the window from one of the controls whose own key handling already ran.
    bool keyHandledByControl() const;

    int m_draggedDot = -1;
    int m_focusedCombo = -1;
    float m_grabOffset = 0;
    ui::Activation m_activation;
};
