#pragma once
#include "platform/ui.h"
#include "song/song.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>

// "Name That Tune!": guess the title (and for more points the artist and album) of a random
// library song while the points run down.
class frmNameTune : public QWidget {
    Q_OBJECT
public:
    static frmNameTune* get();
    static bool exists();
    static void unload();

    QLabel* imgPlay = nullptr;
    QLineEdit* txtTitle = nullptr;
    QLineEdit* txtArtist = nullptr;
    QLineEdit* txtAlbum = nullptr;
    std::array<QLabel*, 3> lblPoints{};
    QPushButton* cmdSubmit = nullptr;
    QLabel* imgResult = nullptr;
    QLabel* lblCurrentScore = nullptr;
    QLabel* lblHighScore = nullptr;
    QTimer* tmrTick = nullptr;

    void setPoints(int n);
    void setCurrentScore(double x);
    void setHighScore(double x);
    int points() const;
    double currentScore() const;
    double highScore() const;
    // Which result picture shows: 0 waiting, 1 wrong, 2 right.
    int resultPicture() const;
    songPtr currentSong() const;
    const QStringList& playedIDs() const;

    // The window's activation: waiting picture, high score read; closes without online songs.
    void activate();
    // imgPlay's click: a new round with an unplayed random song.
    void newRound();
    // One tick of the countdown.
    void tick();
    // cmdSubmit's click.
    void submitGuess();
    // imgResult's click: shows the answer and ends the round.
    void reveal();
    // The answer text of a title, artist or album: cut before a "(" that is not the first character.
    static QString answerText(const QString& text);
    // Forgets the run's state (tests).
    static void resetRun();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit frmNameTune(QWidget* parent = nullptr);
    void showResult(int picture);
    void setBoxColour(QLineEdit* box, unsigned bgr);
    ui::Activation m_activation;
};
