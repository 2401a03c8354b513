#pragma once
#include "support/fixture.h"
#include "core/frmConfirm.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "playlist/playlistMan.h"

// A playlist test: an empty playlist and library, no status fades, no move question, a full log.
class PlaylistTest : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        listman::reset();
        playlistMan::reset();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        mainModule::setOSName("XP");
        frmSettings* s = frmSettings::get();
        s->chkNoDissolve->setChecked(true); // no status fades: they wait for the clock
        s->chkConfirmMove->setChecked(false);
        s->opnSongPlayer[0]->setChecked(true);
        s->chkPlaybackItemTop->setChecked(false);
        s->opnDebugLog[0]->setChecked(true);
        toolBox::clearFileTypes();
        toolBox::saveFileType(1, "mp3");
    }
    void TearDown() override
    {
        playlistMan::reset();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        listman::reset();
        VqTest::TearDown();
    }

    // A song of a file in folder (a Windows path) that need not exist.
    static song makeSong(const QString& title, const QString& id, const QString& folder = "C:\\nowhere",
                         const QString& name = QString(), double size = 100)
    {
        song s;
        const QString file = name.isEmpty() ? title + ".mp3" : name;
        s.init(0, size, file, file, folder, false, QString(), QString());
        s.IDnum(id);
        s.title(title);
        return s;
    }
    // Songs "S1" .. "Sn" with ID numbers "id1" .. "idn", added online and silently.
    static void addNumbered(int n)
    {
        for (int i = 1; i <= n; ++i) {
            song s = makeSong("S" + QString::number(i), "id" + QString::number(i));
            playlistMan::addSong(s, "false", true);
        }
    }
    // The titles of the playlist in list order, and a check that each song's number is its place.
    static QStringList titles()
    {
        QStringList out;
        for (int n = 1; n <= playlistMan::getSongCount(); ++n) {
            songPtr s = playlistMan::getSongReference(n);
            EXPECT_EQ(s->getNum(), n);
            out << s->title();
        }
        return out;
    }
    static QStringList seq(std::initializer_list<int> ns)
    {
        QStringList out;
        for (int n : ns)
            out << "S" + QString::number(n);
        return out;
    }
    static QString status() { return frmMain::get()->lbStatus->text(); }
    QString log() const { return QString::fromUtf8(readFile(home() + "/debug.log")); }
    // Expects a question in the confirm window and presses button n (0: closes it).
    void answerConfirm(const QString& text, int n)
    {
        expectModal("Confirm", [text, n](QWidget* w) {
            frmConfirm* f = qobject_cast<frmConfirm*>(w);
            EXPECT_EQ(f->lblMsg->text(), text);
            if (n > 0)
                f->cmd[static_cast<size_t>(n)]->click();
            else
                f->close();
            return n;
        });
    }
    // Shows the playlist with one page of rows.
    static void showPlaylist()
    {
        listman::switchMode(3);
    }
};
