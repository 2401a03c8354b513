#pragma once
#include "platform/ui.h"
#include "core/frmSettings.h"
#include "platform/FlexGrid.h"
#include "platform/PictureBox.h"
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QWidget>
#include <array>

class song;

// The song details window: shows and edits one song of the Library, MP3 Player, Mix Disc or
// Playlist list. It names its song only by the list (fromListMode) and the song number (the
// caption of lblSongNum); the edits are stored into the list's song whenever it closes.
// Created hidden on first use; unload() stores the edits and closes it.
class frmSongDetails : public QWidget {
    Q_OBJECT
public:
    using LabelButton = frmSettings::LabelButton;

    static frmSongDetails* get();
    static bool exists();
    // Closes the window: stores its edits through the list manager (unless store is false),
    // then destroys it.
    static void unload(bool store = true);
    // True when the window exists and is shown.
    static bool visibleNow();
    // Stores the open window's edits into its song (as a close does) and keeps the window open;
    // nothing happens when the window is closed or nothing was edited.
    static void storeEdits();

    // ---- The shown song
    int fromListMode() const { return m_fromListMode; }
    void fromListMode(int mode) { m_fromListMode = mode; }
    QString previousArtist() const { return m_previousArtist; }
    void previousArtist(const QString& strArtist) { m_previousArtist = strArtist; }
    QString previousAlbum() const { return m_previousAlbum; }
    void previousAlbum(const QString& strAlbum) { m_previousAlbum = strAlbum; }
    // The numeric value of lblSongNum's caption.
    double songNum() const;
    // The song number as the caption shows it: a leading blank when it is not negative.
    static QString songNumCaption(int num);
    // The window filled from a song and shown (not modal); the rating meter and the remix grid
    // of a song (the grid only while the window shows that songs number); the windows edited
    // values stored into a song, true when anything changed (see song.updateDetails).
    static void showSong(song& s);
    static void setRatingMeter(const song& s);
    static bool storeInto(song& s);
    static void drawRemixGrid(const song& s);
    static void fillRemixGrid(const song& s);
    // How many times the remix grid was filled so far.
    static quint64 remixGridFills();
    // The ID number of the song shown (set by the fill): the close stores into a library song
    // only when the number still names that song.
    QString shownSongID() const { return m_shownSongID; }
    void shownSongID(const QString& id) { m_shownSongID = id; }
    // The shown song's number in its list now: the window's number while it still names that
    // song, else the number of the song with the shown ID (songs may have moved or gone while
    // the window was open); -1 when the list no longer holds the song. A number outside the
    // list is given back as it is.
    int shownSongNum() const;
    // The songs of its list took new numbers: once the work in hand is done (at the next turn of
    // the event loop, so a run of moves costs one look), the window shows the number its song
    // has now and the neighbours of that place. Nothing changes when the song left the list.
    void listReordered();
    // A file size as the window shows it: "7,777 Bytes" (no digits for 0).
    static QString sizeCaption(double bytes);
    // Notes the values the window was filled with; fieldEdited() compares against them.
    void rememberFilledValues();
    // Notes the neighbour boxes as filled (they are filled again when the neighbours change).
    void rememberNeighborLinks();
    // True when the user changed a field since the fill: text boxes by index, and
    // kNeverChooseField, kDurationField, kOfflineField, kNeighborBeforeField, kNeighborAfterField.
    static constexpr int kNeverChooseField = 100;
    static constexpr int kDurationField = 101;
    static constexpr int kOfflineField = 102;
    static constexpr int kNeighborBeforeField = 103;
    static constexpr int kNeighborAfterField = 104;
    bool fieldEdited(int field) const;
    // True when any field that a close stores was changed since the fill.
    bool anyFieldEdited() const;

    // ---- Main area
    QMenuBar* menuBar = nullptr;
    QWidget* area = nullptr;                        // everything under the menu bar
    QLabel* Label2 = nullptr;                       // "Song Number:"
    QLabel* lblSongNum = nullptr;
    QLabel* picModeIndicator = nullptr;
    std::array<QLabel*, 25> lblSongDetails{};       // 0 to 7 and 21 to 24 (23 the rating percent)
    std::array<QLineEdit*, 10> txtSongDetails{};
    std::array<PictureBox*, 3> pbGuess{};
    PictureBox* pbLocateFile = nullptr;
    PictureBox* pbSelectGenre = nullptr;
    std::array<PictureBox*, 3> pbSubSection{};      // "View ID3 Tag", "View Remixes", "View Neighbors"
    QRadioButton* opnOffline = nullptr;
    QRadioButton* opnOnline = nullptr;
    QCheckBox* chkNeverChoose = nullptr;
    QLabel* lblFileSize = nullptr;
    QLabel* lblDuration = nullptr;
    QLabel* imgPlay = nullptr;
    QLabel* imgTrash = nullptr;
    QLabel* imgRatingMeter = nullptr;
    std::array<QLabel*, 11> imgRatingArrow{};       // marker i is the rating 10 * i - 50
    QLabel* lblSetRating = nullptr;

    // ---- Copy panel: index 0 by artist, 1 by album, 2 by folder, 3 the checkmarked songs
    QFrame* frameCopy = nullptr;
    std::array<QLabel*, 4> imgCopyFromArtist{};
    std::array<QLabel*, 4> imgCopyFromAlbum{};      // no index 0
    std::array<QLabel*, 4> imgCopyFromGenre{};
    std::array<QLabel*, 4> imgCopyFromMood{};
    std::array<QLabel*, 4> imgCopyFromVolumeLabel{};
    std::array<QLabel*, 4> imgCopyFromRating{};

    // ---- ID3 tag panel
    QFrame* frID3Tag = nullptr;
    QLabel* lblId3TagHeader = nullptr;
    LabelButton* lbcFrameClose = nullptr;
    std::array<QLabel*, 21> lbSongDetails{};        // 8 to 20: the captions
    std::array<QLabel*, 13> lbID3{};
    std::array<LabelButton*, 4> lbcCopy{};

    // ---- Neighbours panel
    QFrame* frNeighbors = nullptr;
    QLabel* lblNeighborHeader = nullptr;
    LabelButton* lbcNeighborsClose = nullptr;
    QLabel* Label1 = nullptr;
    QCheckBox* chNeighborBefore = nullptr;
    QCheckBox* chNeighborAfter = nullptr;
    QLabel* lblNeighborBefore = nullptr;
    QLabel* lblNeighborAfter = nullptr;
    LabelButton* lbcHelpNeighborLinks = nullptr;

    // ---- Remix panel
    QFrame* frRemixes = nullptr;
    QLabel* lblRemixHeader = nullptr;
    LabelButton* lbcRemixClose = nullptr;
    FlexGrid* grid = nullptr;
    std::array<LabelButton*, 3> lbcRemix{};         // "Auto-Find Remixes", "Add Checkmarked", "Close"
    LabelButton* lbcHelpRemixes = nullptr;

    // ---- Menus
    QAction* mnuSongRevert = nullptr;
    QAction* mnuSongSave = nullptr;
    QAction* mnuSongPlay = nullptr;
    QAction* mnuSongTrash = nullptr;
    QAction* mnuSongFindInLibrary = nullptr;
    QAction* mnuSongViewID3 = nullptr;
    QAction* mnuSongViewRemixes = nullptr;
    QAction* mnuSongViewNeighbors = nullptr;
    QAction* mnuSongClose = nullptr;
    QAction* mnuSettingsGuessFolder = nullptr;
    QAction* mnuSettingsGuessFilename = nullptr;
    QAction* mnuHelpSongDetails = nullptr;

    // ---- Events (mouse buttons: 1 left, 2 right, 4 middle; positions in twips of the control)
    void formActivate();
    void drawButtons();
    void pbGuess_MouseUp(int index, int button);
    void pbLocateFile_MouseUp(int button);
    void pbSelectGenre_MouseUp(int button);
    void pbSubSection_MouseUp(int index, int button);
    void lblSetRating_MouseDown(int button, int x);
    void lblDuration_DblClick();
    void opnOffline_MouseUp();
    void imgPlay_Click();
    void imgTrash_Click();
    void mnuSongRevert_Click();
    void mnuSongFindInLibrary_Click();
    void mnuSettingsGuess_Click(int mode);
    // The copy panel: row 0 artist, 1 album, 2 genre, 3 mood, 4 volume label, 5 rating.
    void imgCopyFrom_Click(int row, int index);
    // Side panels: 0 the ID3 tag panel, 1 the remix panel, 2 the neighbours panel.
    QFrame* panel(int which) const;
    void header_MouseDown(int which, int button, int x, int y);
    void header_MouseMove(int which, int buttons, int x, int y);
    void lbcCopy_MouseUp(int index, int button);
    void lblNeighbor_DblClick(bool after);
    void grid_MouseDown(int button, int x, int y);
    void grid_DblClick();
    void lbcRemix_MouseUp(int index, int button);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmSongDetails(QWidget* parent = nullptr);
    void buildMainArea();
    void buildCopyPanel();
    void buildID3Panel();
    void buildNeighborsPanel();
    void buildRemixPanel();
    void buildMenus();
    void formLoad();
    void formUnload();
    // Closes the window (storing its edits unless store is false) and opens the list's song n in it.
    static void reopen(int listMode, int songNum, bool store = true);
    void followShownSong();

    int m_fromListMode = 0;
    QString m_previousArtist;
    QString m_previousAlbum;
    QString m_shownSongID;
    bool m_followPending = false;
    std::array<QString, 10> m_filledText;
    bool m_filledNeverChoose = false;
    QString m_filledDuration;
    bool m_filledOffline = false;
    bool m_filledNeighborBefore = false;
    bool m_filledNeighborAfter = false;
    std::array<QPoint, 3> m_dragFrom{};
    ui::Activation m_activation;
};
