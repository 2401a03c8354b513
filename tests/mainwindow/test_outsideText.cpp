#include "podcasts/podcastTest.h"
#include "core/frmConfirm.h"
#include "core/mainModule.h"
#include "library/libraryMan.h"
#include "platform/FlexGrid.h"
#include "platform/MediaPlayer.h"
#include "song/frmSongDetails.h"
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// Tags, file names and feed texts are shown as the text they are: markup in them stays visible
// and is never drawn (no bold, no picture, no hidden script).
namespace {

const QStringList kMarkup = {"Ep 5 <b>live</b>", "<script>x</script>", "<img src=\"/local/file.png\">",
                             "Tom &amp; Jerry <i>remix</i>"};

// Whether a label shows `text` as plain text: it holds the text, is told it is plain, and measures
// as a label of the same font and frame that shows it as plain text (markup drawn as markup
// measures otherwise).
testing::AssertionResult shownAsText(const QLabel* l, const QString& text)
{
    if (l->text() != text)
        return testing::AssertionFailure() << "holds \"" << l->text().toStdString() << "\"";
    QLabel plain(text);
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(l->font());
    plain.setStyleSheet(l->styleSheet());
    plain.setFrameStyle(l->frameStyle());
    plain.setLineWidth(l->lineWidth());
    plain.setMargin(l->margin());
    plain.setIndent(l->indent());
    plain.setWordWrap(l->wordWrap());
    plain.setAlignment(l->alignment());
    if (l->sizeHint() != plain.sizeHint())
        return testing::AssertionFailure() << "\"" << text.toStdString() << "\" is drawn as markup (measures "
                                           << l->sizeHint().width() << " wide, as text " << plain.sizeHint().width()
                                           << ")";
    if (l->textFormat() != Qt::PlainText)
        return testing::AssertionFailure() << "\"" << text.toStdString() << "\" may be taken as markup";
    return testing::AssertionSuccess();
}

// The grid cell that holds `text`, as "row,col"; empty when none does.
QString cellOf(const FlexGrid* g, const QString& text)
{
    for (int r = 0; r < g->rows(); ++r)
        for (int c = 0; c < g->columnCount(); ++c)
            if (g->textMatrix(r, c) == text)
                return QString::number(r) + "," + QString::number(c);
    return QString();
}

}

class OutsideText : public PodcastTest {
protected:
    void TearDown() override
    {
        frmSongDetails::unload();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        PodcastTest::TearDown();
    }
    // An RSS list of one item per text: the text is its title and author.
    void feedOfMarkup()
    {
        QStringList lines;
        for (int i = 0; i < kMarkup.size(); ++i)
            lines << itemLines(kMarkup[i].toHtmlEscaped(), "http://h/f" + QString::number(i + 1) + ".mp3",
                               kMarkup[i].toHtmlEscaped());
        parse(lines);
        rssMan::setDirty(false);
        ASSERT_EQ(rssMan::getFileCount(), kMarkup.size());
    }
    // A library of one album, one song per text: the text is its title and its tag's title and comment.
    void libraryOfMarkup()
    {
        QByteArray b = "<ver>3.7.3</ver>\r\n";
        for (int i = 0; i < kMarkup.size(); ++i) {
            const QByteArray t = kMarkup[i].toUtf8();
            b += "<song>\r\n IDnum:id" + QByteArray::number(i + 1) + "\r\n duration:3:00\r\n title:" + t +
                 "\r\n artist:Same\r\n album:Same\r\n ID3_Title:" + t + "\r\n ID3_Comment:" + t +
                 "\r\n ID3_tagVersion:2\r\n path:C:\\Music\r\n longFilename:" + QByteArray::number(i + 1) +
                 ".mp3\r\n</song>\r\n";
        }
        writeFile(tmp("lib.vql"), b);
        libraryMan::closeLibrary(false);
        libraryMan::openLibrary(win(tmp("lib.vql")));
        ASSERT_EQ(libraryMan::getSongCount(), kMarkup.size());
        libraryMan::setDirty(false);
    }
};

TEST_F(OutsideText, StatusLineAndRssWindowsShowFeedTextsAsGiven)
{
    feedOfMarkup();
    frmSettings::get()->opnSongPlayer[1]->setChecked(true); // the desktop's player: playing starts at once
    listman::switchMode(4);
    listman::layoutRowCheckboxes();
    for (int i = 0; i < kMarkup.size(); ++i) {
        const QString& text = kMarkup[i];
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(rssMan::fileAt(i + 1)->title(), text);

        rssMan::fileAt(i + 1)->play();
        EXPECT_TRUE(shownAsText(frmMain::get()->lbStatus, "Now Playing --" + text));
        mainModule::setStatus(text, false);
        EXPECT_TRUE(shownAsText(frmMain::get()->lbStatus, text));

        EXPECT_FALSE(cellOf(frmMain::get()->grid, text).isEmpty()) << "no grid cell shows the title as it is";

        rssMan::showFileDetails(i + 1);
        EXPECT_EQ(frmRSSFeedDetails::get()->txtStat[3]->text(), text);
        EXPECT_EQ(frmRSSFeedDetails::get()->txtStat[5]->text(), text);
        frmRSSFeedDetails::get()->lbcClick(4);
    }
}

TEST_F(OutsideText, GridAndSongDetailsShowTagsAsGiven)
{
    libraryOfMarkup();
    listman::switchMode(0);
    listman::refreshList();
    for (int i = 0; i < kMarkup.size(); ++i) {
        const QString& text = kMarkup[i];
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(frmMain::get()->grid->textMatrix(i + 1, 3), text);

        libraryMan::showSongDetails(i + 1);
        frmSongDetails* d = frmSongDetails::get();
        EXPECT_EQ(d->txtSongDetails[0]->text(), text);
        EXPECT_TRUE(shownAsText(d->lbID3[6], text));  // the tag's title
        EXPECT_TRUE(shownAsText(d->lbID3[10], text)); // the tag's comment
        // The neighbour links name the songs of the album before and after this one.
        if (i > 0)
            EXPECT_TRUE(shownAsText(d->lblNeighborBefore, kMarkup[i - 1]));
        if (i + 1 < kMarkup.size())
            EXPECT_TRUE(shownAsText(d->lblNeighborAfter, kMarkup[i + 1]));
    }
}

TEST_F(OutsideText, QuestionsAndThePlayerShowNamesAsGiven)
{
    // The confirm window.
    for (const QString& text : kMarkup) {
        SCOPED_TRACE(text.toStdString());
        expectModal("Confirm", [&](QWidget* w) {
            EXPECT_TRUE(shownAsText(qobject_cast<frmConfirm*>(w)->lblMsg, "Delete " + text + "?"));
            return 0;
        });
        toolBox::askConfirm("Delete " + text + "?", "Yes", "No", "", "");
    }

    // The built-in player names the entry it plays.
    MediaPlayer player;
    player.setURL("http://127.0.0.1:9/Ep 5 <i>live<i>.mp3");
    player.play();
    EXPECT_TRUE(shownAsText(player.findChild<QLabel*>("nowPlaying"), "Ep 5 <i>live<i>.mp3"));

    // A message box, as the platform shows it (no test answers it: it is closed once seen).
    dialogs::setResponder({});
    for (const QString& text : kMarkup) {
        SCOPED_TRACE(text.toStdString());
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    seen = true;
                    EXPECT_TRUE(shownAsText(box->findChild<QLabel*>("qt_msgbox_label"), text + " was not found."));
                    box->done(QMessageBox::Ok);
                }
        });
        poll.start(10);
        EXPECT_EQ(dialogs::msgBox(text + " was not found.", dialogs::vbOKOnly), dialogs::vbOK);
        EXPECT_TRUE(seen);
    }
}
