#include "core/frmConfirm.h"
#include "mainwindow/frmMain.h"
#include "platform/registry.h"
#include "support/feedServer.h"
#include "support/fixture.h"
#include "support/mutate.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

class UpdateCheckRobustness : public VqTest {};

// Whatever the server sends back, the check on demand ends with one answer to the user: the
// offer of a version made of digits and dots that the reply holds behind its marker, the most
// recent version, or that no version was found.
TEST_F(UpdateCheckRobustness, DamagedRepliesEndWithOneAnswer)
{
    FeedServer server; // one reply a connection, then closed
    ASSERT_TRUE(server.listening());
    registry::saveSetting("velloquin", "general", "makerWebSite", server.address(""));
    frmMain* f = frmMain::get();
    QStringList asked;
    dialogs::setResponder([&](const dialogs::Question& q) -> QVariant {
        if (q.kind != dialogs::Kind::Modal) {
            asked << q.text;
            return dialogs::vbOK;
        }
        asked << frmConfirm::get()->lblMsg->text(); // the offer, answered "Ignore"
        frmConfirm::get()->cmd[2]->click();
        return 0;
    });
    const QList<QByteArray> seeds = {
        "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 14\r\n\r\nzqtver:3.7.3\r\n",
        "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n<html><body>zqtver:12.0.1</body></html>\r\n",
        "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here\n",
    };
    static const QRegularExpression offer("^There is a newer version of Velloquin available\r\nThe Version ([0-9.]*) is available");
    // The server closes the connection after its reply: the check ends then, never by its own
    // time limit.
    bool timedOut = false;
    QObject watch;
    QObject::connect(f->tmrUpdateTimeout, &QTimer::timeout, &watch, [&timedOut] { timedOut = true; });
    mutate::run(seeds, 1605, [&](const QByteArray& bytes) {
        server.reply = bytes;
        asked.clear();
        timedOut = false;
        f->checkUpdates(true);
        QElapsedTimer waited; // only a bound for a check that never ends at all
        waited.start();
        while (f->tmrUpdateTimeout->isActive() && waited.elapsed() < 60000) {
            QEventLoop loop;
            QTimer::singleShot(2, &loop, &QEventLoop::quit);
            loop.exec();
        }
        ASSERT_FALSE(f->tmrUpdateTimeout->isActive()) << "the check never ended";
        ASSERT_FALSE(timedOut) << "the check waited for its time limit after:\n" << bytes.left(500).toStdString();
        QApplication::processEvents();
        ASSERT_EQ(asked.size(), 1) << asked.join(" / ").toStdString();
        const QString& answer = asked.first();
        const QString reply = QString::fromLatin1(bytes.left(frmMain::kUpdateReplyCap));
        if (!reply.contains("zqtver:")) {
            ASSERT_EQ(answer, "Couldn't find the most recent version number, there may be a network problem.");
            return;
        }
        if (answer == "You have the most recent version of Velloquin.")
            return;
        const QRegularExpressionMatch m = offer.match(answer);
        ASSERT_TRUE(m.hasMatch()) << answer.toStdString();
        // The version's digits and dots stand in that order in the reply's line behind the marker.
        const QString line = reply.mid(reply.indexOf("zqtver:") + 7).section(QRegularExpression("[\r\n]"), 0, 0);
        qsizetype at = 0;
        for (const QChar c : m.captured(1)) {
            at = line.indexOf(c, at);
            ASSERT_GE(at, 0) << m.captured(1).toStdString();
            ++at;
        }
    }, {.count = 2000});
}
