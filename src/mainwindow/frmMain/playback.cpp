// Continuous playback's watch: the play button's animation, and the next song once one has ended.
#include "mainwindow/frmMain.h"
#include "core/mainModule.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/listman.h"
#include "platform/Application.h"
#include "platform/runtime.h"

void frmMain::startPlaybackWatch()
{
    m_failedInARow = 0;
    tmrPlayback->start();
}

void frmMain::stopPlaybackWatch()
{
    tmrPlayback->stop();
    picPlay->setPicture(frmImages::get()->imgPlay[0]);
}

void frmMain::tmrPlayback_Timer()
{
    try {
        m_playAnimFrame += 0.2;
        if (m_playAnimFrame > 3)
            m_playAnimFrame = 1;
        int frame = static_cast<int>(rt::roundHalfEven(m_playAnimFrame));
        if (frame < 1)
            frame = 1;
        picPlay->setPicture(frmImages::get()->imgPlay[static_cast<size_t>(frame)]);
    } catch (...) {
    }
    // One end of a song starts one next song: a tick that comes while the next song is being
    // found and handed over (which lets the message loop run) leaves it alone.
    if (m_inPlaybackWatch)
        return;
    // While a step walks a list and lets the window answer, the user's commands wait, and so does
    // the move to the next song (it reads the list, marks the playlist's bookmark and may save
    // it): the first tick after the step has ended moves on.
    if (Application::userInputRefused())
        return;
    m_inPlaybackWatch = true;
    try {
        if (!frmPlayer::exists()) {
            // The player window was closed: what it played has ended, and continuous playback with it.
            if (tmrPlayback->isActive())
                listman::stopPlayback();
        } else if (frmPlayer::get()->wmp->playState() == MediaPlayer::Stopped) {
            MediaPlayer* wmp = frmPlayer::get()->wmp;
            m_failedInARow = wmp->lastEntryFailed() ? m_failedInARow + 1 : 0;
            // A player that cannot play, or a run of songs that all fail, would go round the list for ever.
            constexpr int kMaxFailedInARow = 10;
            if (!wmp->usable()) {
                listman::stopPlayback(); // the hand-over has said why
            } else if (wmp->silence() != MediaPlayer::Silence::None) {
                // Every song would fail alike: the play stops at the first (the player has said why).
                listman::stopPlayback();
            } else if (m_failedInARow >= kMaxFailedInARow) {
                listman::stopPlayback();
                mainModule::setStatus("Continuous playback stopped: " + QString::number(m_failedInARow) +
                                          " songs in a row could not be played (see the debug log).",
                                      false);
            } else {
                listman::playNextSong();
            }
        }
    } catch (...) {
    }
    m_inPlaybackWatch = false;
}
