/*
 * Runs a single "name the tune" game window, made by get() and torn down by unload(), while the
 * run's points, scores, played songs and result picture live in a file-level struct that outlives
 * the window. Clicking the play picture calls newRound, which draws an unplayed, playable song,
 * plays it and starts a one-second timer. Each tick lowers the points once per new whole second,
 * and the round is lost at zero. submitGuess judges the three boxes against the song, colours
 * them, adds points and stores a new high score in the settings. Showing or activating the window
 * calls activate, which closes the game when the library has no online song, and unloading the
 * game also unloads the player, so its music stops.
 */
#include "mainwindow/frmNameTune.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/frmPlayer.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <cmath>

namespace {
// The one game window, or null. It is cleared before the window is deleted, so code still running
// on that window can see that the game has closed.
frmNameTune* g_instance = nullptr;

// The run's state: kept while the program runs, whether or not the window is open.
struct Run {
    songPtr currentSong;
    // Points still to win this round: set to 30 when a round starts and lowered by tick.
    int points = 30;
    double currentScore = 0;
    double highScore = 0;
    // IDs of every song and remix used in this run, which newRound never draws again.
    QStringList playedIDs;
    // Last whole second of rt::timer seen by tick, as text; it is empty until the first tick.
    QString lastTickSecond;
    int result = 0;
};
Run g_run;

// Colours are written as 0xBBGGRR: 0x8080FF gives red 255, green 128, blue 128, a light red, and
// 0x80FF80 gives a light green.
QColor fromBgr(unsigned bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// The saved high score, or 0 when none has been saved.
double storedHighScore() { return rt::val(registry::getSetting("velloquin", "nameThatTune", "highScore", "0")); }
}

frmNameTune* frmNameTune::get()
{
    if (!g_instance)
        g_instance = new frmNameTune();
    return g_instance;
}

bool frmNameTune::exists() { return g_instance != nullptr; }

void frmNameTune::unload()
{
    if (!g_instance)
        return;
    // g_instance is cleared first, so closeEvent, activate and newRound treat this window as
    // closed. deleteLater lets any method of it still on the stack finish.
    frmNameTune* f = g_instance;
    g_instance = nullptr;
    f->tmrTick->stop();
    frmPlayer::unload(); // the music stops with the game
    f->hide();
    f->deleteLater();
}

// Starts the next run with 30 points and zero scores.
void frmNameTune::resetRun() { g_run = Run(); }

frmNameTune::frmNameTune(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("frmNameTune");
    setWindowTitle("Name That Tune!");
    auto* layout = new QGridLayout(this);
    imgPlay = new QLabel(this);
    imgPlay->setPixmap(frmImages::get()->imgPlay[0]);
    imgPlay->setToolTip("Click to begin a round with a new random song.");
    imgPlay->installEventFilter(this);
    layout->addWidget(imgPlay, 0, 0, 3, 1);
    layout->addWidget(new QLabel("Points", this), 0, 3);
    const char* captions[3] = {"Song Title:", "*Artist:", "*Album:"};
    // Pointers to the members let one loop create the three boxes and place them in rows 1 to 3.
    std::array<QLineEdit**, 3> boxes = {&txtTitle, &txtArtist, &txtAlbum};
    for (int i = 0; i < 3; ++i) {
        layout->addWidget(new QLabel(captions[i], this), i + 1, 1);
        *boxes[i] = new QLineEdit(this);
        (*boxes[i])->installEventFilter(this);
        layout->addWidget(*boxes[i], i + 1, 2);
        lblPoints[i] = new QLabel("30", this);
        layout->addWidget(lblPoints[i], i + 1, 3);
    }
    layout->addWidget(new QLabel("* = Extra points, but not required.", this), 4, 1, 1, 2);
    cmdSubmit = new QPushButton("Submit Guess", this);
    layout->addWidget(cmdSubmit, 5, 2);
    connect(cmdSubmit, &QPushButton::clicked, this, [this] { submitGuess(); });
    imgResult = new QLabel(this);
    imgResult->setToolTip("Click here after round is over to reveal answer");
    imgResult->installEventFilter(this);
    layout->addWidget(imgResult, 0, 4, 4, 1);
    layout->addWidget(new QLabel("Current Score:", this), 5, 0);
    lblCurrentScore = new QLabel("0", this);
    layout->addWidget(lblCurrentScore, 5, 1);
    layout->addWidget(new QLabel("High Score:", this), 6, 0);
    lblHighScore = new QLabel("0", this);
    layout->addWidget(lblHighScore, 6, 1);
    tmrTick = new QTimer(this);
    tmrTick->setInterval(1000);
    connect(tmrTick, &QTimer::timeout, this, [this] { tick(); });
    showResult(0);
    // Opened again in the same run, the window shows the run's score and the high score at once.
    setCurrentScore(g_run.currentScore);
    // The higher of this run's high score and the saved one.
    setHighScore(std::max(g_run.highScore, storedHighScore()));
}

void frmNameTune::setPoints(int n)
{
    g_run.points = n;
    for (QLabel* l : lblPoints)
        l->setText(QString::number(n));
}

void frmNameTune::setCurrentScore(double x)
{
    g_run.currentScore = x;
    lblCurrentScore->setText(rt::str(x));
}

void frmNameTune::setHighScore(double x)
{
    g_run.highScore = x;
    lblHighScore->setText(rt::str(x));
}

int frmNameTune::points() const { return g_run.points; }
double frmNameTune::currentScore() const { return g_run.currentScore; }
double frmNameTune::highScore() const { return g_run.highScore; }
int frmNameTune::resultPicture() const { return g_run.result; }
songPtr frmNameTune::currentSong() const { return g_run.currentSong; }
const QStringList& frmNameTune::playedIDs() const { return g_run.playedIDs; }

void frmNameTune::showResult(int picture)
{
    g_run.result = picture;
    // The picture number indexes imgNameTuneResult directly; only 0, 1 and 2 are passed.
    imgResult->setPixmap(frmImages::get()->imgNameTuneResult[static_cast<size_t>(picture)].scaled(ui::px(1200), ui::px(1200)));
}

void frmNameTune::setBoxColour(QLineEdit* box, unsigned bgr)
{
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, fromBgr(bgr));
    box->setPalette(pal);
}

void frmNameTune::activate()
{
    // An activation can arrive after unload has queued the deletion; it is then ignored.
    if (g_instance != this)
        return; // already closed
    showResult(0);
    // The saved score replaces the run's high score that the constructor showed.
    setHighScore(storedHighScore());
    if (!libraryMan::hasOnlineSongFile()) {
        dialogs::msgBox("Cannot play Name That Tune because your library does not have any online songs.",
                        dialogs::vbOKOnly);
        unload();
    }
}

void frmNameTune::newRound()
{
    for (QLineEdit* box : {txtTitle, txtArtist, txtAlbum}) {
        box->clear();
        setBoxColour(box, 0xFFFFFF);
    }
    showResult(0);
    // Counts the draws: after 200, for example once every listed song has been played, the game
    // ends.
    int draws = 0;
    songPtr s;
    for (;;) {
        s = libraryMan::getRandomListedSong();
        ++draws;
        // A view without an online song draws nothing: that ends like running out of songs.
        if (draws > 200 || !s || s->getNum() < 1) {
            dialogs::msgBox("I'm bored of this game now... maybe later..", dialogs::vbOKOnly);
            unload();
            return;
        }
        // A song whose file cannot be played now is passed over, unnamed: another is drawn.
        if (!g_run.playedIDs.contains(s->IDnum()) && !s->findPlayableFile().isEmpty())
            break;
    }
    // The player may wait for the sound system, and the game may be closed meanwhile. The user's
    // clicks wait it out: the answer shown or another round begun now would be this round's.
    QPointer<frmNameTune> self(this);
    bool playing = false;
    {
        const commandHold held;
        playing = s->play(true);
    }
    // The QPointer catches a window already deleted, and the g_instance check catches one that
    // unload has only queued for deletion.
    if (!self || g_instance != this)
        return;
    // Nothing plays (the player has said why, without the song's name): no round, and the song
    // is not this run's.
    if (!playing)
        return;
    // A song counts as played only once it plays. Its remixes' IDs are added too, so none of them
    // is drawn later in the run.
    g_run.currentSong = s;
    g_run.playedIDs << s->IDnum();
    for (int i = 1; i <= s->remixes(); ++i)
        g_run.playedIDs << s->remix(i);
    setPoints(30);
    tmrTick->start();
    txtTitle->setFocus();
}

void frmNameTune::tick()
{
    // Whole seconds as text: 12.2 and 12.7 both give "12", so points drop once per change of
    // second rather than once per timer shot.
    const QString now = QString::number(static_cast<qint64>(std::floor(rt::timer())));
    if (g_run.lastTickSecond.isEmpty())
        g_run.lastTickSecond = now;
    if (now != g_run.lastTickSecond) {
        g_run.lastTickSecond = now;
        setPoints(g_run.points - 1);
    }
    // At zero the round is lost, and the stopped timer makes submitGuess ignore later guesses.
    if (g_run.points <= 0) {
        showResult(1);
        tmrTick->stop();
    }
}

QString frmNameTune::answerText(const QString& text)
{
    const int at = text.indexOf('(');
    // "Song (Live)" gives "Song " (the space stays); "(Intro)" has its bracket at 0 and stays
    // whole, and text without "(" is returned unchanged.
    return at >= 1 ? text.left(at) : text;
}

void frmNameTune::submitGuess()
{
    // Guesses count only while the countdown runs: not after time runs out, after reveal, or after
    // a right title.
    if (!tmrTick->isActive() || !g_run.currentSong)
        return;
    const songPtr& s = g_run.currentSong;
    // A right title stops the timer, and each right field adds the points left: with 20 left, all
    // three right adds 60.
    if (toolBox::fuzzyEquals(txtTitle->text(), answerText(s->title()))) {
        setBoxColour(txtTitle, 0x80FF80);
        tmrTick->stop();
        setCurrentScore(g_run.currentScore + g_run.points);
        showResult(2);
        if (toolBox::fuzzyEquals(txtArtist->text(), answerText(s->artist()))) {
            setCurrentScore(g_run.currentScore + g_run.points);
            setBoxColour(txtArtist, 0x80FF80);
        } else {
            setBoxColour(txtArtist, 0x8080FF);
        }
        if (toolBox::fuzzyEquals(txtAlbum->text(), answerText(s->album()))) {
            setCurrentScore(g_run.currentScore + g_run.points);
            setBoxColour(txtAlbum, 0x80FF80);
        } else {
            setBoxColour(txtAlbum, 0x8080FF);
        }
    } else {
        // A wrong title leaves artist and album grey and unjudged. The timer keeps running, so
        // another guess can follow for fewer points.
        setBoxColour(txtTitle, 0x8080FF);
        setBoxColour(txtArtist, 0xC0C0C0);
        setBoxColour(txtAlbum, 0xC0C0C0);
        showResult(1);
    }
    // Checked after every guess, and the new high score is saved as text.
    if (g_run.currentScore > g_run.highScore) {
        setHighScore(g_run.currentScore);
        registry::saveSetting("velloquin", "nameThatTune", "highScore", rt::str(g_run.currentScore));
    }
}

void frmNameTune::reveal()
{
    // Stopping the timer ends the round, so no guess can score once the answer shows.
    tmrTick->stop();
    // No song has played in this run yet, so the boxes are only emptied.
    if (!g_run.currentSong) {
        txtTitle->clear();
        txtArtist->clear();
        txtAlbum->clear();
        return;
    }
    txtTitle->setText(g_run.currentSong->title());
    txtArtist->setText(g_run.currentSong->artist());
    txtAlbum->setText(g_run.currentSong->album());
}

void frmNameTune::showEvent(QShowEvent* e)
{
    // Filled when shown, whether or not the window manager activates it.
    QWidget::showEvent(e);
    activate();
}

bool frmNameTune::event(QEvent* e)
{
    const bool r = QWidget::event(e);
    // m_activation decides which events count as an activation; activate runs after Qt has handled
    // the event.
    if (m_activation.isActivation(this, e))
        activate();
    return r;
}

void frmNameTune::closeEvent(QCloseEvent* e)
{
    e->accept();
    // When unload is already under way, g_instance is no longer this window and the close just
    // proceeds.
    if (g_instance == this)
        unload();
}

bool frmNameTune::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease) {
        if (watched == imgPlay) {
            newRound();
            // Returning true consumes the click on the picture.
            return true;
        }
        if (watched == imgResult) {
            reveal();
            return true;
        }
    }
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Enter moves from title to artist to album, and on album it submits. True is returned
        // only for the three boxes, so their Enter goes no further.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == txtTitle)
                txtArtist->setFocus();
            else if (watched == txtArtist)
                txtAlbum->setFocus();
            else if (watched == txtAlbum)
                submitGuess();
            return watched == txtTitle || watched == txtArtist || watched == txtAlbum;
        }
    }
    return false;
}
