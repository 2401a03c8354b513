#include "clipboardOwner.h"
#include "windowTests.h"
#include "app/frmAbout.h"
#include "core/frmConfirm.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "library/frmAddToLibrary.h"
#include "library/frmAskHDDPath.h"
#include "library/frmLibrarySync.h"
#include "library/frmMergeLibraries.h"
#include "library/frmTrash.h"
#include "mainwindow/frmExport.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmNameTune.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/frmSearchAssist.h"
#include "mainwindow/frmSongDetails.h"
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
#include "playlist/frmAddAudioCD.h"
#include "playlist/frmFindCDTrack.h"
#include "playlist/frmImportOther.h"
#include "podcasts/frmManageRssFeeds.h"
#include "podcasts/frmRSSDownload.h"
#include "podcasts/frmRSSFeedDetails.h"
#include "podcasts/frmRSSFileDownload.h"
#include "core/mainModule.h"
#include "library/libraryMan.h"
#include "platform/dialogs.h"
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QValidator>

using clipboardOwner::Holds;
using desktopSession::waitFor;
using desktopSession::xdotool;

// Pastes into the program's text boxes from the desktop's real clipboard, held by another
// program (or by none), as the user makes them: the paste keys, the middle button and a drop.
namespace {
class Pasting : public DesktopTest {};

struct Window {
    const char* name;
    std::function<QWidget*()> get;
    std::function<void()> unload;
};
template <class W> Window window(const char* name)
{
    return {name, [] { return static_cast<QWidget*>(W::get()); }, [] { W::unload(); }};
}

// Every window of the program, made as the program makes it.
std::vector<Window> everyWindow()
{
    return {
        {"frmMain", [] { return static_cast<QWidget*>(frmMain::get()); }, [] {}},
        window<frmAbout>("frmAbout"),
        window<frmAddAudioCD>("frmAddAudioCD"),
        window<frmAddMP3Device>("frmAddMP3Device"),
        window<frmAddToLibrary>("frmAddToLibrary"),
        window<frmAskHDDPath>("frmAskHDDPath"),
        window<frmAskMoodRing>("frmAskMoodRing"),
        window<frmConfirm>("frmConfirm"),
        window<frmCustomNamingStructure>("frmCustomNamingStructure"),
        window<frmExport>("frmExport"),
        window<frmFindCDTrack>("frmFindCDTrack"),
        window<frmFindFile>("frmFindFile"),
        window<frmGenreList>("frmGenreList"),
        window<frmImportOther>("frmImportOther"),
        window<frmLibrarySync>("frmLibrarySync"),
        window<frmLog>("frmLog"),
        window<frmManageMixDisc>("frmManageMixDisc"),
        window<frmManageMp3Devices>("frmManageMp3Devices"),
        window<frmManageRssFeeds>("frmManageRssFeeds"),
        window<frmMergeLibraries>("frmMergeLibraries"),
        window<frmMood>("frmMood"),
        window<frmNameTune>("frmNameTune"),
        window<frmPlayer>("frmPlayer"),
        window<frmRSSDownload>("frmRSSDownload"),
        window<frmRSSFeedDetails>("frmRSSFeedDetails"),
        window<frmRSSFileDownload>("frmRSSFileDownload"),
        window<frmSearchAssist>("frmSearchAssist"),
        window<frmSettings>("frmSettings"),
        window<frmSongDetails>("frmSongDetails"),
        window<frmSyncMP3>("frmSyncMP3"),
        window<frmSyncMixDisc>("frmSyncMixDisc"),
        window<frmTrash>("frmTrash"),
    };
}

bool editable(const QWidget* w)
{
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        return !e->isReadOnly() && e->isEnabled();
    if (const auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return (e->textInteractionFlags() & Qt::TextEditable) && e->isEnabled();
    if (const auto* e = qobject_cast<const QTextEdit*>(w))
        return (e->textInteractionFlags() & Qt::TextEditable) && e->isEnabled();
    return false;
}

QString textOf(const QWidget* w)
{
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (const auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return e->toPlainText();
    if (const auto* e = qobject_cast<const QTextEdit*>(w))
        return e->toPlainText();
    return QString();
}

// Where the middle button and a drop go: a text area's viewport, a line's box itself.
QWidget* target(QWidget* box)
{
    if (auto* area = qobject_cast<QAbstractScrollArea*>(box))
        return area->viewport();
    return box;
}

// The boxes of a window the user can type into now, in sight.
std::vector<QPointer<QWidget>> boxesOf(QWidget* top)
{
    std::vector<QPointer<QWidget>> boxes;
    for (QWidget* w : top->findChildren<QWidget*>())
        if (editable(w) && w->isVisibleTo(top))
            boxes.emplace_back(w);
    return boxes;
}

// Whether a box takes the whole of a short text pasted into it: a box of several lines, or a
// line without a rule for what it holds.
bool takesAnyText(const QWidget* box)
{
    if (const auto* e = qobject_cast<const QLineEdit*>(box))
        return !e->validator() && e->maxLength() >= clipboardOwner::text().size() && e->inputMask().isEmpty();
    return true;
}

// A drop of the data onto the box, as a drag from another program ends on it.
void drop(QWidget* box, const QMimeData* offered)
{
    QWidget* at = target(box);
    const QPoint p = at->rect().center();
    QMimeData data;
    for (const QString& format : offered->formats())
        data.setData(format, offered->data(format));
    QDragEnterEvent enter(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(at, &enter);
    if (!enter.isAccepted())
        return;
    QDragMoveEvent move(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(at, &move);
    if (!move.isAccepted())
        return;
    QDropEvent dropped(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(at, &dropped);
}

// Empties a box, its text put back by the program's own step where it has one.
void empty(QWidget* box)
{
    if (auto* e = qobject_cast<QLineEdit*>(box))
        e->clear();
    else if (auto* e = qobject_cast<QPlainTextEdit*>(box))
        e->clear();
    else if (auto* e = qobject_cast<QTextEdit*>(box))
        e->clear();
}

enum class Gesture { CtrlV, ShiftInsert, CtrlShiftInsert, MiddleButton, Drop };
const char* name(Gesture g)
{
    switch (g) {
    case Gesture::CtrlV: return "Ctrl+V";
    case Gesture::ShiftInsert: return "Shift+Insert";
    case Gesture::CtrlShiftInsert: return "Ctrl+Shift+Insert";
    case Gesture::MiddleButton: return "the middle button";
    case Gesture::Drop: return "a drop";
    }
    return "";
}

// Pastes into the box by the gesture: from the clipboard, or the selection for Ctrl+Shift+Insert
// and the middle button.
void paste(QWidget* box, Gesture g)
{
    box->activateWindow();
    box->setFocus(Qt::OtherFocusReason);
    QClipboard* c = QGuiApplication::clipboard();
    switch (g) {
    case Gesture::CtrlV:
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        break;
    case Gesture::ShiftInsert:
        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
        break;
    case Gesture::CtrlShiftInsert:
        QTest::keyClick(box, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
        break;
    case Gesture::MiddleButton:
        QTest::mouseClick(target(box), Qt::MiddleButton, Qt::NoModifier, target(box)->rect().center());
        break;
    case Gesture::Drop: {
        const QMimeData* offered = c->mimeData(QClipboard::Clipboard);
        QMimeData none;
        drop(box, offered ? offered : &none);
        break;
    }
    }
    QApplication::processEvents();
}

// Shows each state of the window in which other boxes are in sight (the settings' sections) and
// calls `each` with the window in that state.
void eachState(QWidget* top, const std::function<void()>& each)
{
    if (auto* settings = qobject_cast<frmSettings*>(top)) {
        for (int i = 0; i < settings->lstSettings->count(); ++i) {
            settings->jumpToSection(settings->lstSettings->item(i)->text());
            each();
        }
        return;
    }
    each();
}
} // namespace

// Every text box of every window takes a paste by each of its gestures, whatever the desktop's
// clipboard holds: text goes in as it is; an image, or nothing at all (no program holds the
// clipboard), leaves the box as it was; some megabytes of text go in without the program ending.
TEST_F(Pasting, EveryBoxOfEveryWindowTakesWhatTheClipboardHolds)
{
    mainModule::loadSettings();
    frmMain::get()->show();
    // A library of a song whose file is there: Name That Tune opens only with such a song.
    writeFile(tmp("m/Song.mp3"), "x");
    writeFile(tmp("one.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:id1\r\n title:Song\r\n path:" +
                                  win(tmp("m")).toUtf8() + "\r\n longFilename:Song.mp3\r\n</song>\r\n");
    libraryMan::openLibrary(win(tmp("one.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    struct Case {
        const char* holds;
        std::optional<Holds> owner; // none: no program holds the clipboard
    };
    const Case cases[] = {
        {"nothing", std::nullopt},
        {"text", Holds::Text},
        {"an image", Holds::Image},
        {"a huge text", Holds::HugeText},
    };
    const Gesture gestures[] = {Gesture::CtrlV, Gesture::ShiftInsert, Gesture::CtrlShiftInsert,
                                Gesture::MiddleButton, Gesture::Drop};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("the clipboard holds ") + c.holds);
        std::optional<clipboardOwner::Owner> owner;
        if (c.owner) {
            owner.emplace(*c.owner);
            ASSERT_TRUE(owner->owns()) << "the other program did not come to hold the clipboard";
        }
        int pasted = 0;
        for (const Window& w : everyWindow()) {
            SCOPED_TRACE(w.name);
            QWidget* top = w.get();
            top->show();
            ASSERT_TRUE(waitFor([top] { return top->isVisible(); }));
            eachState(top, [&] {
                for (const QPointer<QWidget>& box : boxesOf(top)) {
                    for (Gesture g : gestures) {
                        if (!box || !editable(box) || !box->isVisible())
                            break;
                        SCOPED_TRACE(box->objectName().toStdString() + " by " + name(g));
                        if (!c.owner) {
                            // What the program itself put on the selection (a box's text it
                            // selected) goes: nobody holds either.
                            QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
                            QGuiApplication::clipboard()->clear(QClipboard::Selection);
                        }
                        empty(box);
                        const QString before = textOf(box);
                        paste(box, g);
                        ++pasted;
                        if (!box)
                            break;
                        const QString after = textOf(box);
                        if (!c.owner || *c.owner == Holds::Image)
                            EXPECT_EQ(after, before) << "the box took something from a clipboard without text";
                        else if (*c.owner == Holds::Text && takesAnyText(box))
                            EXPECT_TRUE(after.contains(clipboardOwner::text())) << after.left(200).toStdString();
                        else if (*c.owner == Holds::HugeText && qobject_cast<QLineEdit*>(box.data()) == nullptr)
                            EXPECT_GE(after.size(), clipboardOwner::kHugeBytes) << "the huge text did not go in whole";
                        empty(box);
                    }
                }
            });
            if (top != frmMain::get())
                top->hide();
            w.unload();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_GT(pasted, 150) << "too few boxes were found to paste into";
    }
}

// The About window's credits box takes Ctrl+V from a clipboard that holds nothing as the user
// gives it, the window opened from the Help menu with the keys: the window stays, its text as it
// was, and the program runs on.
TEST_F(Pasting, CtrlVInTheAboutBoxWithNothingOnTheClipboard)
{
    frmMain* f = windowTests::showMainStoredAt("1500", "1500");
    ASSERT_FALSE(framed(f).isEmpty());
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    const QMimeData* held = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    ASSERT_TRUE(!held || held->formats().isEmpty()) << "the clipboard holds something";
    dialogs::setResponder({}); // the window itself, as the user sees it

    const QRect main = framed(f);
    ASSERT_TRUE(xdotool({"mousemove", QString::number(main.center().x()), QString::number(main.center().y()),
                         "click", "1"}));
    ASSERT_TRUE(waitFor([f] { return f->isActiveWindow(); }));
    // Return opens the window, whose wait runs until it closes: what the user does in it is done
    // meanwhile, once it is there. A letter typed after the pastes tells when they have been
    // handled.
    bool opened = false, stayed = false;
    QString credits, text;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, f, [&] {
        if (!frmAbout::exists() || !frmAbout::get()->isActiveWindow())
            return;
        look.stop();
        opened = true;
        frmAbout* a = frmAbout::get();
        credits = a->txt->toPlainText();
        xdotool({"key", "ctrl+v"});
        xdotool({"key", "shift+Insert"});
        xdotool({"key", "x"});
        waitFor([&] { return !frmAbout::exists() || frmAbout::get()->txt->toPlainText() != credits; });
        stayed = frmAbout::exists() && frmAbout::get()->isVisible();
        text = frmAbout::exists() ? frmAbout::get()->txt->toPlainText() : QString();
        if (frmAbout::exists())
            frmAbout::get()->close();
    });
    look.start(20);
    ASSERT_TRUE(xdotool({"key", "alt+p"}));
    ASSERT_TRUE(xdotool({"key", "Right"}));
    ASSERT_TRUE(xdotool({"key", "Down"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    waitFor([&] { return opened && !frmAbout::exists(); });
    EXPECT_TRUE(opened) << "the About window did not open";
    // Only the letter went in.
    EXPECT_EQ(text.size(), credits.size() + 1) << text.toStdString();
    EXPECT_EQ(text.count('x'), credits.count('x') + 1) << text.toStdString();
    EXPECT_TRUE(stayed) << "the About window went with the paste";
}
