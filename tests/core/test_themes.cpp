#include "settingsTestHelp.h"
#include "coretest.h"
#include "app/frmAbout.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "app/themeMan.h"
#include "library/frmAddToLibrary.h"
#include "library/frmLibrarySync.h"
#include "library/frmMergeLibraries.h"
#include "library/frmTrash.h"
#include "mainwindow/frmExport.h"
#include "mainwindow/frmListMenu.h"
#include "mixdisc/frmSyncMixDisc.h"
#include "players/frmSyncMP3.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmNameTune.h"
#include "mixdisc/frmManageMixDisc.h"
#include "moods/frmAskMoodRing.h"
#include "moods/frmGenreList.h"
#include "moods/frmMood.h"
#include "players/frmAddMP3Device.h"
#include "players/frmFindFile.h"
#include "players/frmManageMp3Devices.h"
#include "mainwindow/frmSongDetails.h"
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidgetItem>
#include <cmath>
#include <functional>
#include <map>

namespace {
QColor backOf(const QWidget* w) { return w->palette().color(QPalette::Window); }
}

class Themes : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        themeMan::initThemes();
    }
    void TearDown() override
    {
        frmAddMP3Device::unload();
        frmAddToLibrary::unload();
        frmAskMoodRing::unload();
        frmLibrarySync::unload();
        frmManageMixDisc::unload();
        frmManageMp3Devices::unload();
        frmMergeLibraries::unload();
        frmSongDetails::unload();
        frmTrash::unload();
        frmGenreList::unload();
        frmExport::unload();
        frmNameTune::unload();
        CoreTest::TearDown();
    }
};

TEST_F(Themes, NamesChooseTheColour)
{
    const std::pair<const char*, int> cases[] = {
        {"lblSizer", 1}, {"LBLX", 1}, {"frmMain", 1}, {"frameCopy", 1}, {"Frame4", 1}, {"chkBurn", 1},
        {"ctxtLibraryFile", 1}, {"opnTheme", 1}, {"clblList", 2}, {"CLBLX", 2}, {"lchk", 2},
        {"lbcHelpPlugins", 0}, {"txtFilter", 0}, {"grid", 0}, {"Label1", 0}, {"picSplash", 0}, {"", 0}};
    for (const auto& [name, colour] : cases)
        EXPECT_EQ(themeMan::colourOfName(name), colour) << name;
    EXPECT_EQ(themeMan::themedForms().size(), 17);
    EXPECT_EQ(themeMan::themedForms().at(12), "frmSettings");
    EXPECT_EQ(themeMan::themeColors()[5][1], QColor(251, 224, 166));
}

TEST_F(Themes, ATheme3ColoursTheMainWindowAndLeavesGridAndTextBoxesAlone)
{
    frmMain* m = frmMain::get();
    const QColor gridBase = m->grid->palette().color(QPalette::Base);
    const QColor filterBase = m->txtFilter->palette().color(QPalette::Base);

    themeMan::applyTheme(3);

    EXPECT_EQ(backOf(m), QColor(208, 155, 222));
    EXPECT_EQ(backOf(m->clblList), QColor(229, 199, 248));
    EXPECT_EQ(backOf(m->lchk[0]), QColor(229, 199, 248));
    EXPECT_EQ(backOf(m->ctxtLibraryFile), QColor(208, 155, 222));
    EXPECT_EQ(m->grid->palette().color(QPalette::Base), gridBase);
    EXPECT_EQ(m->txtFilter->palette().color(QPalette::Base), filterBase);
}

TEST_F(Themes, EveryThemedWindowTakesTheThemeEvenControlsOfAnotherDesignColour)
{
    frmSettings* s = frmSettings::get();
    themeMan::applyTheme(3);
    const QColor purple(208, 155, 222);

    // The windows are loaded hidden by being coloured.
    const QWidget* windows[] = {frmMain::get(), frmAddMP3Device::get(), frmAddToLibrary::get(),
                                frmAskMoodRing::get(), frmExport::get(), frmFindFile::get(), frmLibrarySync::get(),
                                frmManageMixDisc::get(), frmManageMp3Devices::get(), frmMergeLibraries::get(),
                                frmMood::get(), frmNameTune::get(), s, frmSongDetails::get(), frmTrash::get(), frmAbout::get(),
                                frmGenreList::get()};
    for (const QWidget* w : windows) {
        EXPECT_EQ(backOf(w), purple) << w->metaObject()->className();
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
    }

    // Back to the design's theme: controls designed in another colour take it as well.
    themeMan::applyTheme(0);
    const QColor c1(203, 214, 186);
    for (const QWidget* w : windows)
        EXPECT_EQ(backOf(w), c1) << w->metaObject()->className();
    EXPECT_EQ(backOf(frmMain::get()->lblSizer), c1);
    EXPECT_EQ(backOf(s->frameLibHDDPath), c1); // designed light blue
    EXPECT_EQ(backOf(s->opnTheme[2]), c1);
    EXPECT_EQ(backOf(frmSongDetails::get()->frameCopy), c1);
    EXPECT_EQ(backOf(frmManageMixDisc::get()->opnDiscType[0]), c1);
    EXPECT_EQ(backOf(frmExport::get()->lblField[6]), c1);
    EXPECT_EQ(backOf(frmNameTune::get()->lblHighScore), c1);
    EXPECT_EQ(backOf(frmMain::get()->clblList), QColor(192, 255, 192));
    // Label buttons are no part of a theme.
    EXPECT_EQ(backOf(s->lbc[2]), QColor(0xFF, 0xC0, 0x80));
}

TEST_F(Themes, AThemeOptionPressAppliesTheThemeThenMarksTheDialog)
{
    frmSettings* s = frmSettings::get();
    mainModule::loadSettings();
    ASSERT_FALSE(s->changes());
    userClick(s->opnTheme[1]);
    EXPECT_EQ(backOf(frmMain::get()), QColor(171, 198, 235));
    EXPECT_EQ(backOf(s), QColor(171, 198, 235));
    EXPECT_TRUE(s->changes());
    EXPECT_EQ(s->lbc[0]->palette().color(QPalette::Window), QColor(0xFF, 0x80, 0x80));

    // A theme number out of range changes nothing.
    themeMan::applyTheme(6);
    themeMan::applyTheme(-1);
    EXPECT_EQ(backOf(s), QColor(171, 198, 235));
}

namespace {
// The contrast of two colours as the eye sees it (1 to 21).
double contrastOf(const QColor& a, const QColor& b)
{
    const auto lum = [](const QColor& c) {
        const auto ch = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// A dark desktop theme, as desktops hand one to every program: light text on dark.
QPalette darkDesktop()
{
    QPalette p;
    const QColor back(53, 53, 53), base(35, 35, 35), text(239, 239, 239), off(127, 127, 127);
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Window, back);
        p.setColor(g, QPalette::WindowText, text);
        p.setColor(g, QPalette::Base, base);
        p.setColor(g, QPalette::AlternateBase, back);
        p.setColor(g, QPalette::Text, text);
        p.setColor(g, QPalette::Button, back);
        p.setColor(g, QPalette::ButtonText, text);
        p.setColor(g, QPalette::Highlight, QColor(42, 130, 218));
        p.setColor(g, QPalette::HighlightedText, Qt::black);
    }
    for (const QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, off);
    for (const QPalette::ColorRole r : {QPalette::Window, QPalette::Button})
        p.setColor(QPalette::Disabled, r, back);
    p.setColor(QPalette::Disabled, QPalette::Base, base);
    return p;
}

// In an area of a picture, the contrast of its background (its most common colour) with the
// colour that stands out most from it: the text drawn there.
double standingOut(const QImage& shot, const QRect& area)
{
    std::map<QRgb, int> count;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++count[shot.pixel(x, y) & 0xFFFFFF];
    if (count.empty())
        return 1;
    const QRgb back =
        std::max_element(count.begin(), count.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    double most = 1;
    for (const auto& [colour, n] : count)
        most = std::max(most, contrastOf(QColor(back), QColor(colour)));
    return most;
}

// The captions of a window whose text does not stand out from what is drawn around it: the
// window drawn as the user sees it, and in each caption's text area the background (its most
// common colour) against the colour that stands out most from it.
QStringList unreadable(QWidget* window)
{
    window->ensurePolished();
    const QImage shot = window->grab().toImage();
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || !w->isEnabled() || w->width() < 4 || w->height() < 4)
            continue;
        QString text;
        QRect area;
        if (const auto* l = qobject_cast<QLabel*>(w); l && l->pixmap().isNull()) {
            text = l->text();
            area = l->contentsRect();
        } else if (const auto* b = qobject_cast<QAbstractButton*>(w);
                   b && (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) || qobject_cast<QPushButton*>(w))) {
            text = b->text();
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            const QStyle::SubElement e = qobject_cast<QCheckBox*>(w)      ? QStyle::SE_CheckBoxContents
                                         : qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonContents
                                                                          : QStyle::SE_PushButtonContents;
            area = b->style()->subElementRect(e, &opt, b).adjusted(1, 1, -1, -1);
        }
        if (text.trimmed().isEmpty() || Qt::mightBeRichText(text))
            continue;
        area = QRect(w->mapTo(window, area.topLeft()), area.size()).intersected(shot.rect());
        // Parts of the window that cover the caption (a control laid over it) are not its text.
        if (area.isEmpty() || window->childAt(area.center()) != w)
            continue;
        const double most = standingOut(shot, area);
        if (most < 4.5)
            out << QString("%1 \"%2\" %3:1").arg(w->metaObject()->className(), text).arg(most, 0, 'f', 1);
    }
    return out;
}
} // namespace

// Under a dark desktop theme every caption of the themed windows, the main window's grid rows
// among them, reads on the colour the program put behind it, in each theme; what the program
// does not colour (a text box) keeps the desktop's colours.
TEST_F(Themes, UnderADarkDesktopThemeEveryCaptionReadsOnTheColourBehindIt)
{
    // The windows are made under the dark palette, as on such a desktop.
    frmMain::unload();
    frmSettings::unload();
    frmMood::unload();
    frmFindFile::unload();
    frmAbout::unload();
    flushDeletes();
    struct Restore {
        QPalette before = QApplication::palette();
        ~Restore()
        {
            frmMain::unload();
            frmSettings::unload();
            frmMood::unload();
            frmFindFile::unload();
            frmAbout::unload();
            QApplication::setPalette(before);
        }
    } restore;
    QApplication::setPalette(darkDesktop());

    frmMain* m = frmMain::get();
    QWidget* windows[] = {m, frmSettings::get(), frmAddMP3Device::get(), frmAddToLibrary::get(),
                          frmAskMoodRing::get(), frmExport::get(), frmFindFile::get(), frmLibrarySync::get(),
                          frmManageMixDisc::get(), frmManageMp3Devices::get(), frmMergeLibraries::get(),
                          frmMood::get(), frmNameTune::get(), frmSongDetails::get(), frmTrash::get(),
                          frmAbout::get(), frmGenreList::get()};
    for (const int theme : {0, 3, 4}) {
        themeMan::applyTheme(theme);
        for (QWidget* w : windows) {
            SCOPED_TRACE(std::string(w->metaObject()->className()) + ", theme " + std::to_string(theme));
            EXPECT_EQ(unreadable(w).join("\n").toStdString(), "");
        }
        // The grid's rows: plain ones, one marked as the program marks a song, one highlighted.
        if (m->grid->cols() < 2)
            m->grid->setCols(2);
        m->grid->setRows(4);
        for (int r = 1; r < 4; ++r) {
            m->grid->setTextMatrix(r, 1, "Song " + QString::number(r) + " IIll");
            if (r > 1)
                for (int c = 0; c < m->grid->cols(); ++c)
                    m->grid->setCellBackColor(r, c, r == 2 ? QColor(0xFF, 0xFF, 0xC0) : QColor(0xC0, 0xFF, 0xC0));
        }
        m->grid->resize(std::max(m->grid->width(), 400), std::max(m->grid->height(), 200));
        const QImage rows = m->grid->viewport()->grab().toImage();
        for (int r = 1; r < 4; ++r) {
            const QRect cell = m->grid->visualItemRect(m->grid->item(r, 1)).adjusted(2, 1, -2, -1);
            ASSERT_FALSE(cell.intersected(rows.rect()).isEmpty()) << "grid row " << r;
            EXPECT_GE(standingOut(rows, cell.intersected(rows.rect())), 4.5) << "grid row " << r;
        }
    }
    // Left to the desktop: what the program does not colour keeps the desktop's colours.
    QLineEdit box;
    box.ensurePolished();
    EXPECT_EQ(box.palette().color(QPalette::Base), darkDesktop().color(QPalette::Base));
    EXPECT_EQ(box.palette().color(QPalette::Text), darkDesktop().color(QPalette::Text));
}

// The list menu's close mark and the clocks of the two sync windows read on what lies behind
// them under a light, a dark and a high-contrast desktop palette.
TEST_F(Themes, TheListMenusCloseMarkAndTheSyncClocksReadUnderEveryPalette)
{
    const auto unloadAll = [] {
        frmListMenu::unload();
        frmSyncMP3::unload();
        frmSyncMixDisc::unload();
        flushDeletes();
    };
    struct Restore {
        QPalette before = QApplication::palette();
        std::function<void()> unload;
        ~Restore()
        {
            unload();
            QApplication::setPalette(before);
        }
    } restore{QApplication::palette(), unloadAll};
    QPalette highContrast;
    for (const QPalette::ColorRole r : {QPalette::Window, QPalette::Base, QPalette::Button})
        highContrast.setColor(r, Qt::black);
    for (const QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        highContrast.setColor(r, Qt::white);
    const std::pair<const char*, QPalette> palettes[] = {
        {"light", QApplication::style()->standardPalette()}, {"dark", darkDesktop()}, {"high contrast", highContrast}};
    for (const auto& [name, palette] : palettes) {
        SCOPED_TRACE(name);
        // Made under the palette, as on such a desktop.
        unloadAll();
        QApplication::setPalette(palette);
        for (QWidget* w : {static_cast<QWidget*>(frmListMenu::get()), static_cast<QWidget*>(frmSyncMP3::get()),
                           static_cast<QWidget*>(frmSyncMixDisc::get())}) {
            SCOPED_TRACE(w->objectName().toStdString());
            EXPECT_EQ(unreadable(w).join("\n").toStdString(), "");
        }
    }
}
