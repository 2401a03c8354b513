#include "mainWindowTest.h"
#include "app/mainModule.h"
#include "core/mainModule.h"
#include "core/frmConfirm.h"
#include "library/trashMan.h"
#include <QMessageBox>
#include <QTimer>

// Questions through the real windows and their own modal loops: one that comes from a timer or
// a network reply while the user reads another waits for that one's answer, and each caller
// reads the answer to its own question.
namespace {

class Questions : public MainWindowTest {
protected:
    void TearDown() override
    {
        trashMan::reset();
        frmConfirm::unload();
        MainWindowTest::TearDown();
    }
};

// The first line of the question the user reads now, and the window it is in.
QWidget* questionShown(QString* firstLine)
{
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible())
        return nullptr;
    QString text;
    if (auto* c = qobject_cast<frmConfirm*>(w))
        text = c->lblMsg->text();
    else if (auto* b = qobject_cast<QMessageBox*>(w))
        text = b->text();
    else
        return nullptr;
    *firstLine = text.section("\r\n", 0, 0);
    return w;
}

}

TEST_F(Questions, AQuestionFromATimerWaitsForTheTrashsQuestionAndEachCallerReadsItsOwnAnswer)
{
    const QString deleteQuestion = "Are you sure you want to delete this file? : ";
    const struct {
        const char* name;
        std::function<QString()> ask; // the second question; what its caller read
        QString shown;                // its first line
        int press;                    // the user's button: Confirm 1 to 4, a box's 0 for OK
    } rows[] = {
        // Ignore is the offer's second button, as Yes is the trash's.
        {"update offer",
         [this] {
             f->notifyUpdate("9.9.9");
             return QString("offer taken: %1").arg(frmSettings::get()->chkCheckUpdate->isChecked());
         },
         "There is a newer version of Velloquin available", 2},
        {"message box",
         [] { return QString("box answered %1").arg(dialogs::msgBox("The batch has ended.", dialogs::vbOKCancel)); },
         "The batch has ended.", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QStringList started;
        f->setUpdaterStarter([&started](const QString& commandLine) {
            started << commandLine;
            return true;
        });
        mainModule::setStartupUpdateCheck(false);
        frmSettings::get()->chkConfirmDelete->setChecked(true);
        frmSettings::get()->chkCheckUpdate->setChecked(true);
        writeFile(tmp("music/Song 1.mp3"), "x");
        openNumbered(1, win(tmp("music")));
        // In the trash with its file marked for deletion.
        const songPtr s = libraryMan::songAt(1);
        s->deleteFile(true);
        trashMan::addSong(s);

        // From here the questions are the real windows.
        dialogs::setResponder({});
        QString secondRead;
        QTimer second; // the reply that asks, while the trash's question is open
        QObject::connect(&second, &QTimer::timeout, [&] {
            QString line;
            if (!questionShown(&line) || line != deleteQuestion)
                return;
            second.stop();
            secondRead = row.ask();
        });
        QStringList seen; // what the user read and answered, in order
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            QString line;
            QWidget* w = questionShown(&line);
            if (!w || second.isActive())
                return;
            seen << line;
            if (auto* c = qobject_cast<frmConfirm*>(w))
                click(c->cmd[line == deleteQuestion ? 3 : row.press]); // No to the deletion
            else
                click(qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok));
        });
        second.start(0);
        user.start(0);
        trashMan::deleteSong(1); // the DELETE button
        user.stop();

        EXPECT_EQ(seen, QStringList({deleteQuestion, row.shown}));
        // The deletion read its own No: the file stays, its entry left the trash.
        EXPECT_TRUE(QFile::exists(tmp("music/Song 1.mp3")));
        EXPECT_EQ(trashMan::getCount(), 0);
        // The second caller read its own answer: Ignore with the box ticked, or OK.
        EXPECT_EQ(secondRead, row.press ? "offer taken: 1" : "box answered 1");
        EXPECT_TRUE(started.isEmpty());
        EXPECT_FALSE(frmConfirm::exists());
        libraryMan::closeLibrary(false);
    }
}
