#include "playlist/cdtest.h"
#include "support/cddbServer.h"
#include "support/mutate.h"
#include "platform/textfile.h"
#include <QListWidget>
#include <random>

namespace {

const QByteArray kGreeting = "201 test CDDBP server v1.0 ready at Sat Dec 12 10:00:00 2026\r\n";
const QByteArray kHello = "200 Hello and welcome velloquinUser@velloquinHost running velloquin.\r\n";
const QByteArray kDiscID = "200 Disc ID is 1a2b3c03\r\n";
const QByteArray kExact = "200 rock 1a2b3c03 Band / Record\r\n";
const QByteArray kInexact = "211 close matches found\r\nrock 11111111 Band / Record\r\n"
                            "jazz 22222222 Band / Other Record\r\n.\r\n";
const QByteArray kNone = "202 No match for disc ID 1a2b3c03.\r\n";
const QByteArray kRecord = "210 rock 1a2b3c03 CD database entry follows (until terminating `.')\r\n# xmcd\r\n"
                           "# Track frame offsets:\r\n#\t150\r\n#\t13650\r\n#\t27150\r\n# Disc length: 542 seconds\r\n"
                           "DISCID=1a2b3c03\r\nDTITLE=Band / Rec\r\nDTITLE=ord\r\nDYEAR=1999\r\nDGENRE=Rock\r\n"
                           "TTITLE0=First\r\nTTITLE1=Second Part, and a Long\r\nTTITLE1= Tail\r\n"
                           "TTITLE2=Th\xC3\xA9ird\r\nEXTD=\r\nEXTT0=\r\nPLAYORDER=\r\n.\r\n";
// A record with the format's escapes, a lone backslash at a line's end, a bare slash and a line
// of Windows-1252 among UTF-8 ones.
const QByteArray kEscaped = "210 misc 1a2b3c03\r\nDTITLE=Face/Off \\\\ Beyonc\xC3\xA9\r\nTTITLE0=Tab\\tand\\nLine\\\r\n"
                            "TTITLE1=Don\x92t\\\r\nTTITLE1=\\\\n\r\nTTITLE2=\\x\\\\\\t\r\n.\r\n";

// The server's text as the add-CD window reads it: each line UTF-8, or Windows-1252 when it is not.
QString replyText(const QByteArray& bytes)
{
    return textfile::decode(bytes);
}

class CDDBRobustness : public CDTest {
protected:
    void SetUp() override
    {
        CDTest::SetUp();
        writeDisc(3);
        // The lookup may end with its message at any step: each is answered and kept.
        dialogs::setResponder([this](const dialogs::Question& q) -> QVariant {
            if (q.kind == dialogs::Kind::MsgBox) {
                messages << q.text;
                return dialogs::vbOK;
            }
            ADD_FAILURE() << "unexpected question: " << q.text.toStdString();
            return QString();
        });
    }

    // Brings the lookup (without its window) to a state by the server's good replies.
    static void reach(int state)
    {
        audioCDman::dbStart();
        const QByteArray replies[] = {kGreeting + kHello, kDiscID};
        for (int s = 1; s < state; ++s)
            audioCDman::dbProcessReply(QString::fromUtf8(replies[s - 1]));
        ASSERT_EQ(audioCDman::dbState(), state);
    }

    QStringList messages;
};

}

// The damaged copies are fed in shares, each a test of its own, so that none runs long on a busy
// machine.
class DamagedCDDBReplies : public CDDBRobustness, public ::testing::WithParamInterface<int> {
public:
    static constexpr int kShares = 2;
};

TEST_P(DamagedCDDBReplies, InEveryStateOfTheLookupAreReadWithinThemselves)
{
    // Errors only in the debug log: the lookup logs every reply it reads, and thousands of them,
    // many with a line of a megabyte, would cost the run gigabytes of writing.
    frmSettings::get()->opnDebugLog[1]->setChecked(true);
    audioCDman::addCDAudio(false, "D", 3); // the tracks, without a window
    ASSERT_EQ(audioCDman::trackCount(), 3);
    struct Step {
        int state;
        QList<QByteArray> seeds;
    };
    const std::vector<Step> steps{{1, {kGreeting + kHello, kGreeting, kHello}},
                                  {2, {kDiscID}},
                                  {3, {kExact, kInexact, kNone}}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.state);
        mutate::run(step.seeds, 1610 + step.state, [&](const QByteArray& bytes) {
            reach(step.state);
            messages.clear();
            const QString reply = replyText(bytes);
            audioCDman::dbProcessReply(reply);
            // On to the next step, still waiting for the rest, or ended with one message.
            const int state = audioCDman::dbState();
            if (state == 0)
                ASSERT_EQ(messages.size(), 1);
            else
                ASSERT_TRUE(messages.isEmpty() && (state == step.state || state == step.state + 1)) << state;
            if (step.state == 2)
                ASSERT_LE(audioCDman::discID().size(), reply.size());
            const QStringList matches = audioCDman::matchLines(reply);
            ASSERT_LE(matches.size(), reply.count('\n') + reply.count('\r') + 1);
            for (const QString& m : matches)
                ASSERT_LE(m.size(), reply.size());
        }, {.count = 1000, .share = GetParam(), .shares = kShares});
    }

    // The record itself: titles only for the disc's own tracks, each made of the reply's bytes.
    mutate::run({kRecord, kEscaped}, 1614, [&](const QByteArray& bytes) {
        audioCDman::addCDAudio(false, "D", 3);
        ASSERT_EQ(audioCDman::trackCount(), 3);
        audioCDman::takeRecord(bytes);
        ASSERT_EQ(audioCDman::trackCount(), 3);
        for (int n = 1; n <= 3; ++n) {
            const cdTrack& t = audioCDman::track(n);
            ASSERT_LE(t.title().size(), std::max<qsizetype>(bytes.size(), 7));
            ASSERT_LE(t.artist().size(), std::max<qsizetype>(bytes.size(), 7));
            ASSERT_LE(t.album().size(), std::max<qsizetype>(bytes.size(), 7));
            ASSERT_LE(t.genre().size(), bytes.size());
        }
    }, {.count = 1000, .share = GetParam(), .shares = kShares});
}

INSTANTIATE_TEST_SUITE_P(Shares, DamagedCDDBReplies, ::testing::Range(0, DamagedCDDBReplies::kShares));

TEST_F(CDDBRobustness, DamagedConversationsEndTheImportOrWaitForTheUserOrTheTimeOut)
{
    const std::map<QString, QByteArray> good{{"cddb hello", kHello},
                                             {"discid", kDiscID},
                                             {"cddb query", kExact},
                                             {"cddb read", kRecord},
                                             {"quit", "230 test Closing connection.  Goodbye.\r\n"}};
    struct Step {
        QString command; // whose answer is damaged
        QList<QByteArray> seeds;
    };
    const std::vector<Step> steps{{"greeting", {kGreeting}},
                                  {"cddb hello", {kHello}},
                                  {"discid", {kDiscID}},
                                  {"cddb query", {kExact, kInexact, kNone}},
                                  {"cddb read", {kRecord}}};
    unsigned conversation = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command.toStdString());
        mutate::run(step.seeds, 1620 + conversation, [&](const QByteArray& bytes) {
            // The damaged answer comes in up to three pieces; every other conversation the
            // server hangs up right after it.
            std::mt19937 rng(conversation);
            CddbServer server;
            server.pieceGapMs = 5;
            for (const auto& [command, answer] : good)
                server.answers[command] = {answer};
            CddbServer::Pieces pieces;
            qsizetype at = 0;
            for (int cut = 0; cut < 2 && at < bytes.size(); ++cut) {
                const qsizetype next = at + 1 + qsizetype(rng() % quint32(bytes.size() - at));
                pieces << bytes.mid(at, next - at);
                at = next;
            }
            if (at < bytes.size())
                pieces << bytes.mid(at);
            if (step.command == "greeting")
                server.greeting = pieces;
            else
                server.answers[step.command] = pieces;
            if (conversation++ % 2)
                server.hangUpAfter = step.command;

            emptyLists();
            messages.clear();
            frmAddAudioCD* w = openWindow();
            w->chkUseFreeDB->setChecked(true);
            w->txtServer->setText("127.0.0.1");
            w->txtPort->setText(QString::number(server.port()));
            w->lbcAddClick();
            for (int turn = 0; turn < 3 && frmAddAudioCD::exists(); ++turn) {
                // Until the import ends or nothing more can happen: the server has sent all it
                // was to send, and neither side moved for 200 ms and for 20 turns of the loop (a
                // busy machine that holds the test up stretches the first, never the second).
                QElapsedTimer quiet, total;
                quiet.start();
                total.start();
                int stillTurns = 0;
                qsizetype said = server.received.size(), heard = w->netData.size();
                const auto settled = [&] { return server.idle() && quiet.elapsed() >= 200 && stillTurns >= 20; };
                while (frmAddAudioCD::exists() && !settled() && total.elapsed() < 60000) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                    ++stillTurns;
                    if (frmAddAudioCD::exists() && (server.received.size() != said || w->netData.size() != heard)) {
                        said = server.received.size();
                        heard = w->netData.size();
                        quiet.restart();
                        stillTurns = 0;
                    }
                }
                if (!frmAddAudioCD::exists())
                    break;
                // Still open: the user has a choice to make, or the time-out will end it.
                if (w->frmMatchList->isVisibleTo(w) && w->lstMatches->count() > 0 && turn == 0) {
                    w->lstMatches->setCurrentRow(0);
                    w->lstMatchesDblClick();
                    continue;
                }
                ASSERT_TRUE(w->tmrNetTimeout->isActive()) << "the import waits for nothing after:\n"
                                                          << bytes.left(500).toStdString();
                w->connectTime = 180;
                w->tmrNetTimeoutTimer();
            }
            ASSERT_FALSE(frmAddAudioCD::exists());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(audioCDman::busy());
            // The tracks came, named or not, without a word; or none came and a message said why.
            const int songs = audioCDman::songCount();
            EXPECT_TRUE((songs == 3 && messages.isEmpty()) || (songs == 0 && messages.size() == 1))
                << songs << " songs, messages: " << messages.join(" | ").toStdString();
            for (int n = 1; n <= songs; ++n)
                EXPECT_LE(audioCDman::songAt(n).title().size(), std::max(bytes.size(), kRecord.size()));
        }, {.count = 8});
    }
}
