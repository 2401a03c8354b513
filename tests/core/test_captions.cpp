#include "coretest.h"
#include "support/captions.h"
#include "app/frmAbout.h"
#include "app/themeMan.h"
#include "core/frmConfirm.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/frmSplash.h"
#include "library/frmAddToLibrary.h"
#include "library/frmAskHDDPath.h"
#include "library/frmLibrarySync.h"
#include "library/frmMergeLibraries.h"
#include "library/frmTrash.h"
#include "mainwindow/frmExport.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/frmListMenu.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "mainwindow/frmNameTune.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/frmSearchAssist.h"
#include "mixdisc/frmManageMixDisc.h"
#include "mixdisc/frmSyncMixDisc.h"
#include "moods/frmAskMoodRing.h"
#include "moods/frmGenreList.h"
#include "moods/frmMood.h"
#include "players/frmAddMP3Device.h"
#include "players/frmCustomNamingStructure.h"
#include "players/frmFindFile.h"
#include "players/frmManageMp3Devices.h"
#include "players/frmSyncMP3.h"
#include "players/mp3man.h"
#include "playlist/frmAddAudioCD.h"
#include "playlist/frmFindCDTrack.h"
#include "playlist/frmImportOther.h"
#include "podcasts/frmManageRssFeeds.h"
#include "podcasts/frmRSSDownload.h"
#include "podcasts/frmRSSFileDownload.h"
#include "podcasts/frmRSSFeedDetails.h"
#include "mainwindow/frmSongDetails.h"
#include "platform/FlexGrid.h"
#include "platform/PictureBox.h"
#include "platform/faces.h"
#include "platform/ui.h"
#include "podcasts/rssMan.h"
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <map>

namespace {

QList<QWidget*> everyWindow()
{
    return {frmMain::get(), frmAbout::get(), frmConfirm::get(), frmLog::get(), frmSplash::get(),
            frmAddToLibrary::get(), frmAskHDDPath::get(), frmLibrarySync::get(), frmMergeLibraries::get(),
            frmTrash::get(), frmExport::get(), frmImages::get(), frmListMenu::get(), frmPlayer::get(),
            frmSearchAssist::get(), frmManageMixDisc::get(), frmSyncMixDisc::get(), frmAskMoodRing::get(),
            frmGenreList::get(), frmMood::get(), frmAddMP3Device::get(), frmCustomNamingStructure::get(),
            frmFindFile::get(), frmManageMp3Devices::get(), frmSyncMP3::get(), frmAddAudioCD::get(),
            frmFindCDTrack::get(), frmImportOther::get(), frmManageRssFeeds::get(), frmRSSDownload::get(),
            frmRSSFileDownload::get(), frmRSSFeedDetails::get(), frmSongDetails::get(), frmSettings::get()};
}

}

// Captions measured with the fonts this machine gives the windows' fonts: each must read in
// full where its window puts it.
class Captions : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        ui::keepCaptionsReadable(); // as the program's start-up does
    }
    QList<CutCaption> shown(QWidget* w)
    {
        w->show();
        QApplication::processEvents();
        QList<CutCaption> cut = cutCaptions(w);
        for (CutCaption& c : cut)
            c.widget = w->metaObject()->className() + QString(": ") + c.widget;
        return cut;
    }
    // The findings inside a panel open over its window.
    static QList<CutCaption> within(const QList<CutCaption>& cut, const QWidget* panel)
    {
        QList<CutCaption> out;
        for (const CutCaption& c : cut)
            if (c.control == panel || panel->isAncestorOf(c.control))
                out << c;
        return out;
    }
    static bool holds(const QList<CutCaption>& cut, const QString& text)
    {
        for (const CutCaption& c : cut)
            if (c.text.contains(text))
                return true;
        return false;
    }
};

TEST_F(Captions, TheCaptionsThatWereCutReadInFull)
{
    frmMood* mood = frmMood::get();
    const QList<CutCaption> moodCut = shown(mood);
    EXPECT_FALSE(holds(moodCut, "Load Preset:")) << describe(moodCut).toStdString();

    frmSettings* s = frmSettings::get();
    QList<CutCaption> settingsCut;
    for (int i = 0; i < s->lstSettings->count(); ++i) {
        s->lstSettings->setCurrentRow(i);
        settingsCut += shown(s);
    }
    EXPECT_FALSE(holds(settingsCut, "Include track # on ID3v1 tag")) << describe(settingsCut).toStdString();
    EXPECT_FALSE(holds(settingsCut, "added)")) << describe(settingsCut).toStdString();
    // The list of types and the device name beside it; the plugin caption over its script box;
    // the section list's longest items.
    for (const char* caption : {" Types of mp3 players:", " Plugin script : CD Ripper", "Music File Types",
                                "MP3 Player Types"})
        EXPECT_FALSE(holds(settingsCut, caption)) << caption << "\n" << describe(settingsCut).toStdString();
    s->hide();

    // The sub-menu buttons print their captions.
    frmMain* m = frmMain::get();
    listman::switchMode(0);
    const QList<CutCaption> mainCut = shown(m);
    EXPECT_EQ(m->pbSubMenu[3]->printedTexts(), QStringList({"Add Music to Library"}));
    EXPECT_FALSE(holds(mainCut, "Add Music to Library")) << describe(mainCut).toStdString();
}

TEST_F(Captions, NoWindowCutsACaption)
{
    QList<CutCaption> cut;
    frmSettings* s = frmSettings::get();
    for (int i = 0; i < s->lstSettings->count(); ++i) {
        s->lstSettings->setCurrentRow(i);
        cut += shown(s);
    }
    // The folder picker of File Copying, folded and unfolded: it lies over the section, so only
    // its own captions show.
    s->lstSettings->setCurrentRow(6);
    s->lbcLibHDDPathSelect->onClick();
    cut += within(shown(s), s->frameLibHDDPath);
    s->lbcExpand->onClick();
    cut += within(shown(s), s->frameLibHDDPath);
    s->lbcExpand->onClick();
    s->frameLibHDDPath->hide();
    s->hide();

    // The grids, with the texts their windows write into them: the feed refresh window while it
    // downloads and when a feed times out, the device manager with a player.
    frmRSSDownload* refresh = frmRSSDownload::get();
    refresh->setupGrid();
    refresh->grid->addItem("1\thttp://podcasts.example/feed.xml\tDownloading\t60\tCANCEL");
    refresh->grid->addItem("2\thttp://podcasts.example/other.xml\tTimeout\t60\tCANCEL");
    refresh->grid->setFixedRows(1);
    frmManageMp3Devices* devices = frmManageMp3Devices::get();
    mp3man::setupDeviceGrid();
    devices->grid->addItem("REMOVE\t1\tE:\tiPod Shuffle\t174,828 MB\t74,828 MB\tPLAYER1\tOkay");
    devices->grid->setFixedRows(1);
    devices->grid->widenColumnsToTexts(); // as the device table does when it fills the grid

    QList<QWidget*> windows = everyWindow();
    windows.removeAll(s);
    for (QWidget* w : windows) {
        cut += shown(w);
        w->hide();
    }
    // The mix disc window's folder browser.
    frmManageMixDisc* mix = frmManageMixDisc::get();
    mix->lbcBrowse_Click();
    cut += within(shown(mix), mix->frameBrowse);
    mix->hide();

    // The main window in every list mode, its grid with the column widths the program loads at
    // start-up: each mode prints its own sub-menu captions and fills the search types; the podcast
    // list shows a feed's item in its first row, with its date, size and NEW mark.
    frmMain* m = frmMain::get();
    listman::resetGrid(false);
    toolBox::clearFileTypes();
    toolBox::saveFileType(1, "mp3");
    toolBox::reloadFileTypes();
    rssMan::parseFeedData(QStringList({"<item>", "<author>Ann Lee</author>", "<title>Episode 1</title>",
                                       "<pubDate>Mon, 01 Jan 2007</pubDate>",
                                       R"(<enclosure url="http://podcasts.example/e1.mp3" length="325000" )"
                                       R"(type="audio/mpeg"/>)",
                                       "</item>"})
                              .join("\r\n") +
                          "\r\n");
    for (int mode = 0; mode <= 4; ++mode) {
        listman::switchMode(mode);
        m->lstFilterTypes->show();
        if (mode == 4) {
            EXPECT_EQ(m->grid->textMatrix(1, 5), "0.31 MB");
            EXPECT_EQ(m->grid->textMatrix(1, 6), "NEW");
        }
        cut += shown(m);
        m->lstFilterTypes->hide();
    }
    // A long message in the status line: the notice that the built-in player cannot play.
    const QString notice = "The built-in player cannot play on this computer (the media backend could not be set up: "
                           "no audio output device was found): songs are now played by your computer's default media "
                           "player.";
    mainModule::setStatus(notice, false);
    QApplication::processEvents();
    cut += shown(m);
    EXPECT_EQ(m->lbStatus->text(), notice);
    EXPECT_TRUE(frmLog::get()->text().contains(notice)) << "the status log keeps it whole";
    m->hide();
    // The export dialog's list of fields, open over the window as a drop-down is: its items.
    frmExport* e = frmExport::get();
    e->lblFieldMouseUp(0, 1);
    for (const CutCaption& c : shown(e))
        if (c.widget.contains("QListWidget"))
            cut << c;
    e->hide();
    // The genre tools fold out.
    frmGenreList* genres = frmGenreList::get();
    genres->toggleTools();
    cut += shown(genres);
    genres->hide();
    EXPECT_TRUE(cut.isEmpty()) << cut.size() << " cut:\n" << describe(cut).toStdString();
    rssMan::reset();
    listman::reset();
}

// A status message too long for the status line is drawn in its shortened form, its start and
// its end whole around an ellipsis, not clipped at the edges; the label and the status log keep
// the whole text.
TEST_F(Captions, AStatusMessageTooLongForItsLineIsDrawnShortened)
{
    frmMain* m = frmMain::get();
    m->show();
    const QString notice = "Could not copy \"A Song With A Title Long Enough To Fill Most Of A Line.mp3\" to the "
                           "player at E:\\Music\\Some Artist\\Some Album: the player is full, or it was taken out "
                           "while the copy ran; the song stays on the list to be copied at the next sync.";
    mainModule::setStatus(notice, false);
    QApplication::processEvents();
    const auto* status = dynamic_cast<ui::FitLabel*>(m->lbStatus);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), notice);
    EXPECT_TRUE(frmLog::get()->text().contains(notice));

    const QString shown = status->shownText();
    const QRect room = status->contentsRect().adjusted(status->margin(), status->margin(), -status->margin(),
                                                       -status->margin());
    const qsizetype dots = shown.indexOf(QChar(0x2026));
    ASSERT_GT(dots, 10) << shown.toStdString();
    EXPECT_TRUE(notice.startsWith(shown.left(dots))) << shown.toStdString();
    EXPECT_TRUE(notice.endsWith(shown.mid(dots + 1))) << shown.toStdString();
    EXPECT_GT(shown.size() - dots, 10) << shown.toStdString();
    EXPECT_LE(QFontMetrics(status->shownFont()).horizontalAdvance(shown), room.width());

    // On screen: what a label shows of that shortened text in the same place, font and colours.
    QLabel same(status->parentWidget());
    same.setGeometry(status->geometry());
    same.setFrameStyle(status->frameStyle());
    same.setMargin(status->margin());
    same.setPalette(status->palette());
    same.setAutoFillBackground(status->autoFillBackground());
    same.setAlignment(status->alignment());
    same.setTextFormat(Qt::PlainText);
    same.show();
    // Set once shown: the program's caption fitting leaves it as it is.
    same.setWordWrap(false);
    same.setFont(status->shownFont());
    same.setText(shown);
    EXPECT_EQ(m->lbStatus->grab().toImage(), same.grab().toImage())
        << "the status line does not draw " << shown.toStdString();
    m->hide();
}

// The Guessing examples: each path reads on one line, and each word of the legend is centred
// under the part of the path it names, measured in the font the example is drawn in.
TEST_F(Captions, GuessingExamplesMarkThePartsOfTheirPaths)
{
    frmSettings* s = frmSettings::get();
    s->lstSettings->setCurrentRow(4);
    shown(s);
    const QString parts[3] = {"Some Artist", "Some Album", "Some Song Title"};
    const QString words[3] = {"Artist", "Album", "Song Title"};
    for (QLabel* example : s->lblGuessExample) {
        const QString path = example->text();
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(path.contains('\n'));
        EXPECT_FALSE(example->wordWrap());
        // Where QLabel draws the path: inside its frame, indented from the edges it is aligned to.
        const QFontMetrics fm(example->font());
        QRect room = example->contentsRect();
        const int indent = example->indent() >= 0 ? example->indent() : fm.horizontalAdvance('x') / 2;
        if (example->alignment() & Qt::AlignLeft)
            room.setLeft(room.left() + indent);
        if (example->alignment() & Qt::AlignTop)
            room.setTop(room.top() + indent);
        const QRect line = fm.boundingRect(room, int(example->alignment()), path);
        EXPECT_LE(line.width(), room.width()) << "the path does not fit its line";
        // One line, as the same measure gives it for a single letter in this face.
        EXPECT_EQ(line.height(), fm.boundingRect(room, int(example->alignment()), "X").height())
            << "the path takes more than one line";
        EXPECT_LE(line.bottom(), room.bottom() + 1) << "the path is cut at the foot of its label";
        for (int k = 0; k < 3; ++k) {
            QLabel* word = nullptr;
            for (QLabel* l : example->findChildren<QLabel*>())
                if (l->text() == words[k])
                    word = l;
            ASSERT_NE(word, nullptr) << words[k].toStdString();
            ASSERT_TRUE(word->isVisibleTo(s));
            const qsizetype at = path.indexOf(parts[k]);
            const double partCentre =
                line.left() + fm.horizontalAdvance(path.left(at)) + fm.horizontalAdvance(parts[k]) / 2.0;
            const QFontMetrics wm(word->font());
            const QRect drawn = wm.boundingRect(word->contentsRect(), int(word->alignment()), word->text());
            const double wordCentre = word->x() + drawn.left() + drawn.width() / 2.0;
            EXPECT_NEAR(wordCentre, partCentre, 2.0) << words[k].toStdString();
            EXPECT_GE(word->y(), line.bottom()) << "the legend stands beneath the path";
            EXPECT_TRUE(example->contentsRect().contains(word->geometry())) << words[k].toStdString();
        }
    }
    s->hide();
}

namespace {

// The font set the text tests run under (tests/CMakeLists.txt): on "dejavu" the program's own
// faces are missing on purpose, as on a desktop that has DejaVu alone.
bool dejavuAlone() { return qgetenv("VQ_FONT_SET") == "dejavu"; }

// The face a font is to be drawn in: the first of the faces chosen for it that this machine has.
QString firstInstalled(const QFont& font)
{
    for (const QString& family : font.families())
        if (QFontDatabase::hasFamily(family))
            return family;
    return font.family();
}

}

// Every window draws in the program's own faces: the face actually used is the one chosen for
// the font its control names, whatever else the machine has, at its size, bold where asked. On a
// desktop without the program's fonts each falls back to the next face chosen for it.
TEST_F(Captions, FacesEveryWindowDrawsInTheProgramsOwnFaces)
{
    const QStringList own = faces::chosenFamilies();
    for (const char* family : {"Comic Neue", "Liberation Sans"})
        EXPECT_EQ(QFontDatabase::hasFamily(family), !dejavuAlone())
            << family << (dejavuAlone() ? " is in the set of DejaVu alone" : " is not installed (scripts/install-deps)");
    for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono"})
        EXPECT_TRUE(QFontDatabase::hasFamily(family)) << family << " is not installed (scripts/install-deps)";
    QStringList wrong;
    auto check = [&](const QWidget* w, const QFont& font, const QString& what) {
        const QFontInfo used(font);
        const QString chosen = firstInstalled(font);
        const bool bold = used.weight() >= QFont::DemiBold;
        if (used.family() != chosen || !own.contains(used.family()) || bold != (font.weight() >= QFont::DemiBold) ||
            used.italic() != font.italic() ||
            (font.pointSizeF() > 0 && std::abs(used.pointSizeF() - font.pointSizeF()) > 0.5))
            wrong << QString("%1 %2 %3: asks for %4 %5pt%6, draws in %7 %8pt%9%10")
                         .arg(w->window()->metaObject()->className(), w->metaObject()->className(), what,
                              font.families().join('/'))
                         .arg(font.pointSizeF())
                         .arg(font.bold() ? " bold" : "")
                         .arg(used.family())
                         .arg(used.pointSizeF())
                         .arg(bold ? " bold" : "")
                         .arg(used.italic() ? " italic" : "");
    };
    check(frmMain::get(), QApplication::font(), "window font");
    for (QWidget* window : everyWindow()) {
        window->show();
        QApplication::processEvents();
        QList<QWidget*> controls = window->findChildren<QWidget*>();
        controls << window;
        for (QWidget* w : controls) {
            check(w, w->font(), w->objectName());
            if (auto* pb = qobject_cast<PictureBox*>(w))
                check(w, pb->font(), "printed text");
        }
        window->hide();
    }
    wrong.removeDuplicates();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}

// The windows that name "Fixedsys" show text in it whose letters all take one width, in every
// face the program may draw it in: a proportional face there puts the mood set names out of line.
TEST_F(Captions, FacesFixedsysDrawsEveryLetterInOneWidth)
{
    const QStringList fixedsys = faces::familiesFor("Fixedsys");
    QStringList named, wrong;
    for (QWidget* window : everyWindow()) {
        window->show();
        QApplication::processEvents();
        for (const QWidget* w : window->findChildren<QWidget*>()) {
            if (w->font().families() != fixedsys)
                continue;
            const QString name = QString(window->metaObject()->className()) + " " + w->metaObject()->className();
            named << name;
            const QFontMetrics fm(w->font());
            const QFontInfo used(w->font());
            const QList<int> widths = {fm.horizontalAdvance("iiiiiiiiii"), fm.horizontalAdvance("WWWWWWWWWW"),
                                       fm.horizontalAdvance("..........")};
            if (!used.fixedPitch() || widths[0] != widths[1] || widths[0] != widths[2])
                wrong << QString("%1 draws in %2: ten i, W and . take %3, %4 and %5 px")
                             .arg(name, used.family())
                             .arg(widths[0])
                             .arg(widths[1])
                             .arg(widths[2]);
        }
        window->hide();
    }
    EXPECT_TRUE(named.join('\n').contains("frmMood QTextEdit")) << "the mood set names are drawn in Fixedsys\n"
                                                                << named.join('\n').toStdString();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}

// Every option button, check box and label to which its window gives a back colour shows that
// colour on screen, in the designed colours and in a theme's.
TEST_F(Captions, ColoursControlsShowTheBackColourTheyAreGiven)
{
    auto wrongColours = [](QWidget* window) {
        QStringList out;
        window->show();
        QApplication::processEvents();
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // A transparent label shows what lies under it, whatever colour it holds.
            if (!w->isVisibleTo(window) || !w->autoFillBackground() || w->testAttribute(Qt::WA_TranslucentBackground) ||
                !(w->palette().resolveMask() & (quint64(1) << QPalette::Window)) || w->width() < 4 || w->height() < 4 ||
                !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w)) || qobject_cast<QPushButton*>(w))
                continue;
            // The box or circle of a check box or option button is drawn in colours of its own.
            QRect indicator;
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                QStyleOptionButton opt;
                opt.initFrom(b);
                indicator = w->style()->subElementRect(qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonIndicator
                                                                                      : QStyle::SE_CheckBoxIndicator,
                                                       &opt, w);
            }
            const QImage shot = w->grab().toImage();
            std::map<QRgb, int> counts;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (!indicator.adjusted(-1, -1, 1, 1).contains(x, y))
                        ++counts[shot.pixel(x, y) | 0xFF000000u];
            if (counts.empty())
                continue;
            const auto most = std::max_element(counts.begin(), counts.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
            const QColor given = w->palette().color(QPalette::Window);
            if (QColor(most->first) != given)
                out << QString("%1 %2 \"%3\" at %4,%5: given %6, shows %7")
                           .arg(window->metaObject()->className(), w->metaObject()->className(),
                                w->objectName().isEmpty() ? w->property("text").toString() : w->objectName())
                           .arg(w->x())
                           .arg(w->y())
                           .arg(given.name(), QColor(most->first).name());
        }
        window->hide();
        return out;
    };
    frmManageMixDisc* mix = frmManageMixDisc::get();
    QStringList wrong = wrongColours(mix);
    for (int i = 0; i < 2; ++i) {
        const QImage shot = mix->opnDiscType[static_cast<size_t>(i)]->grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(shot.width() - 3, shot.height() / 2)).name(), QColor(255, 255, 128).name()) << i;
    }
    for (QWidget* window : everyWindow())
        wrong += wrongColours(window);
    // A theme recolours the check boxes and option buttons of its windows by their names.
    themeMan::initThemes();
    themeMan::applyTheme(3);
    for (QWidget* window : everyWindow())
        wrong += wrongColours(window);
    themeMan::applyTheme(0);
    wrong.removeDuplicates();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}
