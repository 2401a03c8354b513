#pragma once
#include "platform/MediaPlayer.h"
#include <QMenuBar>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The "Music Player" tool window holding the embedded player, glued below or above the main
// window or free.
class frmPlayer : public QWidget {
    Q_OBJECT
public:
    static frmPlayer* get();
    static bool exists();
    static void unload();

    // The hand-over of every play operation: loads the window when needed, gives its player the
    // file, playlist or address, shows the window (unless told not to) and places it.
    // onStarted runs once, when the sound has started; never when nothing of it could be
    // played or another URL took its place first. onFailed runs once when the player gave up
    // on it before its sound started (it cannot be played; why is in the debug log). False when
    // nothing could be played at all (the reasons are in the debug log).
    static bool playURL(const QString& url, bool showWindow, std::function<void()> onStarted = {},
                        std::function<void()> onFailed = {});
    // Plays the temporary playlist of a list's checkmarked entries: the status line shows
    // startedStatus once they play, or says that none of them can be found.
    static void playChecked(const QString& playlist, const QString& startedStatus);
    // What the status line says of a play that stopped for want of sound.
    static QString silenceMessage(MediaPlayer::Silence why);

    MediaPlayer* wmp = nullptr;
    QMenuBar* menu = nullptr;
    QAction* mnuGlueBottom = nullptr; // "Glue to bottom of main form"
    QAction* mnuGlueTop = nullptr;    // "Glue to top of main form"
    QAction* mnuUnglue = nullptr;     // "Unglue"

    // Places the window by the glue mode (nothing while the main window is minimised or maximised).
    void position();
    // Sets the width of the window's inside in twips; its height becomes 1560 and the player
    // follows.
    void setWidthTwips(int width);
    // The place of the frame and the size of the inside, in twips.
    int leftTwips() const;
    int topTwips() const;
    int widthTwips() const;
    int heightTwips() const;
    void moveTwips(int left, int top);
    // Whether a glued player lies beside the main window rather than below or above it: the work
    // area is too low for the main window at its least height and the player one above the other.
    bool sideBySide() const;
    // The size of the player's frame where it lies beside the main window (its height is the same
    // below or above it).
    QSize sideFrameSize() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class HandOver { Playing, NothingPlayable, CannotPlay, Silent, Overtaken };
    static HandOver handOver(const QString& url, bool showWindow, std::function<void()> onStarted,
                             std::function<void()> onFailed = {});
    explicit frmPlayer(QWidget* parent = nullptr);
    void glue(QAction* item);
    void resizeRule();
    // Places the window by the glue mode; false when it is not glued or not to be placed now.
    bool place();
    // Where the glued frame goes; none when it is not to be placed now.
    struct Glued {
        QRect frame;
        bool beside = false; // right or left of the main window, not below or above it
        bool fits = true;    // wholly in the work area
    };
    std::optional<Glued> glued() const;
    // Where the glued frame of that size lies on a work area too narrow for it beside the main
    // window at its least width and too low for it below: over the main window, clear of Play,
    // Trash and the status line.
    QRect overMainWindow(const QRect& area, const QSize& frame) const;
    // A move or size the desktop made of a glued window that left it elsewhere (its own placing
    // of a window it is framing): placed again. News of a place it was asked before a later one
    // is waited past: the news of the later one follows.
    void placedElsewhere();
    // Takes back the status messages of the last announcement that have not shown yet.
    void withdrawAnnouncement();
    std::function<void()> m_onStarted;
    std::function<void()> m_onFailed; // while m_onStarted waits
    int m_plays = 0; // counts the hand-overs, so that a hand-over that waited knows it was overtaken
    std::pair<int, int> m_announced{0, 0}; // the serials of the last announcement's status messages
    int m_width = 3075;
    bool m_inResize = false;
    bool m_placing = false;
    // Placings again since the program last placed it or the desktop last told it lay where it
    // was asked, each after news of a place the program did not ask: a desktop that keeps the
    // window elsewhere is not asked forever.
    int m_placedAgain = 0;
    // The places and widths (of the inside) asked of the desktop whose news has not come in yet,
    // oldest first: the desktop tells of them in the order they were asked.
    std::vector<QRect> m_asked;
    // Looks again, a moment later, at a main window that must step aside while a button is held.
    QTimer m_afterDrag;
    // Once the desktop has been quiet a moment after a placing, looks where the X server has the
    // window: a desktop may leave it elsewhere and tell nothing Qt takes as news (it told the
    // place it had told before). Placed again a few times at most since the program last placed
    // it of its own accord.
    QTimer m_lookAgain;
    int m_lookedAgain = 0;
};
