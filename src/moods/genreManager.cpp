#include "moods/genreManager.h"
#include "core/mainModule.h"
#include "core/frmSettings.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "moods/frmGenreList.h"
#include "moods/frmMood.h"
#include "platform/Application.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include <QSet>
#include <QColor>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace genreManager {

namespace {
// ---- State of the mood ring
std::vector<moodSet> g_sets{moodSet{}}; // slot 0 unused; sets are 1 to the count
int g_currentSet = 1;
double g_fillTarget = 0;
double g_fillAmount = 0;
QStringList g_libraryMoods;
bool g_showPercent = true;

std::vector<moodRingPreset> g_presets{moodRingPreset{}}; // slot 0 unused
// The parts of the presets file that could not be read, kept to be written back as they were,
// and its lines outside every preset that read as nothing (notes).
std::vector<unreadPreset> g_unreadPresets;
QStringList g_presetNotes;
// The presets file is there but could not be read at all: a save would erase it.
bool g_presetsFileUnread = false;
QStringList g_genres;
// Lines of the genre list file that are no genre (longer than a genre may be), kept to be written
// back as they were; and whether the file was there but could not be read (a save would wipe it).
QStringList g_unreadGenreLines;
bool g_genresFileUnread = false;
textfile::Form g_genresForm;
// The form the presets file was read in, written back so.
textfile::Form g_presetsForm;
// The mood set file last loaded and the form it was in: a save over that file writes it so.
QString g_moodSetPath;
textfile::Form g_moodSetForm;

constexpr float kDotSize = 465;
constexpr float kHalfDot = 232.5f;
constexpr float kCentre = 2800;
constexpr float kRadius = 2800;
constexpr int kColumnTop = 900;
constexpr int kColumnHeight = 5775;
constexpr int kHandleHeight = 60;
const std::array<float, 7> kStartX{0, 180, 360, 0, 180, 360, 0};
const std::array<float, 7> kStartY{60, 60, 60, 270, 270, 270, 450};

frmMood* moodWindow()
{
    return frmMood::exists() ? frmMood::get() : nullptr;
}

int setCount()
{
    return static_cast<int>(g_sets.size()) - 1;
}

moodSet& current()
{
    static moodSet none;
    if (g_currentSet < 1 || g_currentSet > setCount()) {
        none = moodSet{};
        return none;
    }
    return g_sets[static_cast<size_t>(g_currentSet)];
}

bool validDot(int n)
{
    return n >= 0 && n <= 6;
}

// The shortest text that reads back as the same single-precision number, "." as the point.
QString floatText(float v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

// A value as one line of the mood files: line breaks become blanks.
QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// A set or preset name as the mood files can hold it: on one line, without "<".
QString cleanName(const QString& text)
{
    return oneLine(text).remove(QLatin1Char('<'));
}

// Selects the first (or last) entry equal to the text ignoring case; false when none is.
bool selectEqual(QComboBox* combo, const QString& text, bool lastWins = false)
{
    int found = -1;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            found = i;
            if (!lastWins)
                break;
        }
    if (found < 0)
        return false;
    combo->setCurrentIndex(found);
    return true;
}

void showMoodFilter()
{
    frmMood* w = moodWindow();
    if (!w || w->cmbEmo->count() == 0)
        return;
    w->cmbEmo->setCurrentIndex(0);
    const QString emo = current().emo;
    if (selectEqual(w->cmbEmo, emo))
        return;
    if (emo.isEmpty() || emo.left(2) == "0-") {
        selectEqual(w->cmbEmo, "0-Any");
        return;
    }
    // A mood that no song of the library has (a set from a file, songs changed since) is still
    // the filter the fill uses: the list shows it rather than "0-Any".
    frmMood::addSorted(w->cmbEmo, emo);
    selectEqual(w->cmbEmo, emo);
}

void showFillProgress(int percent)
{
    frmMain* m = frmMain::get();
    const int bkg = ui::width(m->lbStatusBkg2);
    const int width = std::clamp(percent * bkg / 100, 0, bkg);
    ui::place(m->lbStatusProgerss, ui::left(m->lbStatusProgerss), ui::top(m->lbStatusProgerss), width,
              ui::height(m->lbStatusProgerss));
    m->lbStatusBkg2->setVisible(true);
    m->lbStatusProgerss->setVisible(true);
    // The track, then the bar over it, both under the status line, whose text reads over them.
    m->lbStatusBkg2->stackUnder(m->lbStatus);
    m->lbStatusProgerss->stackUnder(m->lbStatus);
}

bool moodSwing()
{
    if (g_currentSet + 1 > setCount())
        return false;
    ++g_currentSet;
    const QString name = g_sets[static_cast<size_t>(g_currentSet)].name;
    mainModule::setStatus("Mood Swing!!! - " + name, false);
    mainModule::debugLog("Mood Swing!!! - (" + QString::number(g_currentSet) + ") " + name);
    return true;
}

void clearDot(gNode& d)
{
    d = gNode{};
}

QString tooManySetsText()
{
    return "I cannot have more than " + QString::number(kMaxMoodSets) + " mood sets.";
}

// Empties the list of sets and removes the column's controls of index 2 and up.
void clearMoodSets()
{
    g_sets.assign(1, moodSet{});
    if (frmMood* w = moodWindow())
        for (int i = w->setControlCount(); i >= 2; --i)
            w->unloadSetControls(i);
}

QString genresFile()
{
    return App::Path() + "\\genres.txt";
}

QString presetsFile()
{
    return App::Path() + "\\moodring_presets";
}

// A whole number that must fit a byte; false for an overflow.
bool toByte(double v, unsigned char& out)
{
    const double r = rt::roundHalfEven(v);
    if (r < 0 || r > 255)
        return false;
    out = static_cast<unsigned char>(r);
    return true;
}

// A dot's place (twips in the ring picture) read from a file; false for a number no picture
// could hold and drawing could not take as a whole number (an overflow).
bool toPlace(double v, float& out)
{
    if (!(std::fabs(v) <= 1e9))
        return false;
    out = static_cast<float>(v);
    return true;
}

}

// ---- Mood sets and the fill interface

int moodSetCount()
{
    return setCount();
}

moodSet& getMoodSet(int n)
{
    static moodSet none;
    if (n < 1 || n > setCount()) {
        none = moodSet{};
        return none;
    }
    return g_sets[static_cast<size_t>(n)];
}

void createMoodSet()
{
    if (setCount() >= kMaxMoodSets) {
        dialogs::msgBox(tooManySetsText(), dialogs::vbOKOnly);
        return;
    }
    moodSet s;
    s.name = "Set " + QString::number(setCount() + 1);
    g_sets.push_back(s);
    adjustMoodSetPercents();
    for (gNode& d : g_sets.back().dots)
        clearDot(d);
    drawMoodSetColumn();
    clearRingCombos();
    selectMoodSet(setCount());
}

void adjustMoodSetPercents()
{
    if (setCount() <= 0) {
        mainModule::logError("genreManager.adjustMoodSetPercents", "moodSets=0 ?");
        return;
    }
    const int share = std::clamp(100 / setCount(), 1, 100);
    for (int i = 1; i <= setCount(); ++i)
        g_sets[static_cast<size_t>(i)].percent = static_cast<unsigned char>(share);
}

void uncreateMoodSet(int setNum)
{
    if (setNum < 1 || setNum > setCount()) {
        mainModule::logError("genreManager.uncreateMoodSet", "setNum is invalid");
        return;
    }
    frmMood* w = moodWindow();
    std::vector<moodSet> kept;
    for (int i = 1; i <= setCount(); ++i) {
        if (i > 1 && w && i <= w->setControlCount())
            w->unloadSetControls(i);
        if (i != setNum)
            kept.push_back(g_sets[static_cast<size_t>(i)]);
    }
    g_sets.assign(1, moodSet{});
    g_sets.insert(g_sets.end(), kept.begin(), kept.end());
    if (setCount() == 0)
        createMoodSet();
    adjustMoodSetPercents();
    selectMoodSet(1);
    drawMoodSetColumn();
}

void selectMoodSet(int n)
{
    if (n >= 1 && n <= setCount()) {
        g_currentSet = n;
        frmMood* w = moodWindow();
        if (w && w->isVisible()) {
            if (n <= w->setControlCount())
                w->imgArrow->move(w->imgArrow->x(), w->shpMoodSet[static_cast<size_t>(n)]->y());
            showPresetOfSet();
            showGenresOfSet();
        }
    }
    for (int i = 1; i <= setCount(); ++i)
        g_sets[static_cast<size_t>(i)].color =
            i == g_currentSet ? std::array<unsigned char, 3>{150, 255, 200} : std::array<unsigned char, 3>{255, 255, 255};
    drawMoodSetColumn();
    showMoodFilter();
    drawRing();
}

void setMoodFilter(const QString& text)
{
    if (setCount() < 1)
        return;
    current().emo = text.isEmpty() ? QString("0-Any") : text;
}

bool moodMatches(const QString& mood)
{
    const QString emo = current().emo;
    if (emo.isEmpty() || emo.left(2) == "0-")
        return true;
    return mood.toLower() == emo.toLower();
}

namespace {
// A text as a case-insensitive compare of texts reads it, a unit at a time: two texts compare
// equal exactly when their keys are equal. Each unit is case-folded on its own, a low surrogate
// as the second half of its character folded.
QString caseInsensitiveKey(const QString& text)
{
    QString key(text.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(key.data());
    char16_t last = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        char32_t u = c;
        if (QChar::isLowSurrogate(c) && QChar::isHighSurrogate(last))
            u = QChar::surrogateToUcs4(last, c);
        last = c;
        const char32_t folded = QChar::toCaseFolded(u);
        out[i] = QChar::requiresSurrogates(folded) ? QChar::lowSurrogate(folded) : char16_t(folded);
    }
    return key;
}
}

void listLibraryMoods()
{
    g_libraryMoods.clear();
    const commandHold held;
    // One pass, each mood looked up in a table of those listed; the window answers once 20 ms
    // have passed since it last did, at every 1,024th song and the last.
    QSet<QString> listed;
    const int count = libraryMan::getSongCount();
    for (int n = 1; n <= count; ++n) {
        const QString mood = libraryMan::getSongEmo(n).trimmed();
        if (!mood.isEmpty()) {
            QString key = caseInsensitiveKey(mood);
            if (!listed.contains(key)) {
                listed.insert(std::move(key));
                g_libraryMoods.append(mood);
            }
        }
        if ((n % 1024 == 0 || n == count) && msSinceEvents() >= 20)
            doEvents();
    }
    frmMood* w = moodWindow();
    if (!w || !w->isVisible())
        return;
    w->cmbEmo->clear();
    w->cmbEmo->addItem("0-Any");
    for (const QString& m : g_libraryMoods)
        frmMood::addSorted(w->cmbEmo, m);
    // Refilled, the list still shows the filter of the current set.
    showMoodFilter();
}

QStringList libraryMoods()
{
    return g_libraryMoods;
}

void startFill(double target)
{
    g_currentSet = 1;
    mainModule::setStatus("Starting fill with mood set: " + getMoodSet(1).name, false);
    g_fillTarget = target;
    g_fillAmount = 0;
    mainModule::debugLog("The fill will be done at: " + rt::str(target));
    hideFillProgress();
}

void addToFill(double amount)
{
    g_fillAmount += amount;
}

int fillPercent()
{
    // A fill with nothing to reach (an MP3 player with no free bytes) stays at 0 percent.
    if (!(g_fillTarget > 0))
        return 0;
    const double p = rt::intPart(g_fillAmount * 100 / g_fillTarget);
    return static_cast<int>(std::clamp(p, 0.0, 100.0));
}

double fillTarget()
{
    return g_fillTarget;
}

double fillAmount()
{
    return g_fillAmount;
}

bool checkFillProgress()
{
    const int done = fillPercent();
    showFillProgress(done);
    int sum = 0;
    for (int i = 1; i <= std::min(g_currentSet, setCount()); ++i)
        sum += g_sets[static_cast<size_t>(i)].percent;
    if (done > sum)
        return moodSwing();
    return false;
}

void hideFillProgress()
{
    // At start-up the main window is not loaded yet; its labels start hidden.
    if (!frmMain::exists())
        return;
    frmMain* m = frmMain::get();
    m->lbStatusBkg2->setVisible(false);
    m->lbStatusProgerss->setVisible(false);
    ui::place(m->lbStatusProgerss, ui::left(m->lbStatusProgerss), ui::top(m->lbStatusProgerss), 0,
              ui::height(m->lbStatusProgerss));
}

void initMoodRing()
{
    hideFillProgress();
    if (setCount() == 0)
        createMoodSet();
    setShowPercent(true);
}

QString getDotGenre(int n)
{
    return validDot(n) ? current().dots[static_cast<size_t>(n)].genre : QString();
}

int getDotProbability(int n)
{
    return validDot(n) ? current().dots[static_cast<size_t>(n)].probability : 0;
}

int getCurrentMoodSet()
{
    return g_currentSet;
}

void nextMoodSetOrAbort()
{
    if (moodSwing())
        libraryMan::buildRandomLists();
    else
        frmMain::get()->abortRandomSelection = true;
}

// ---- Mood ring

void setShowPercent(bool flag)
{
    g_showPercent = flag;
}

bool getShowPercent()
{
    return g_showPercent;
}

float dotStartX(int gNodeNum)
{
    return validDot(gNodeNum) ? kStartX[static_cast<size_t>(gNodeNum)] : 0;
}

float dotStartY(int gNodeNum)
{
    return validDot(gNodeNum) ? kStartY[static_cast<size_t>(gNodeNum)] : 0;
}

int probabilityAt(float x, float y)
{
    const float cx = std::floor(x + kHalfDot);
    const float cy = std::floor(y + kHalfDot);
    const float dx = std::fabs(kCentre - cx);
    const float dy = std::fabs(kCentre - cy);
    const double d = std::floor(std::sqrt(double(dx) * dx + double(dy) * dy));
    double p = 100 - d * 100 / kRadius;
    p = std::clamp(p, 0.0, 100.0);
    return static_cast<int>(std::floor(p));
}

void calculateProbability(int gNodeNum)
{
    if (!validDot(gNodeNum)) {
        mainModule::logError("genreManager.calculateProbability",
                             "gNodeNum " + QString::number(gNodeNum) + " is out of bounds.");
        return;
    }
    gNode& d = current().dots[static_cast<size_t>(gNodeNum)];
    d.probability = static_cast<unsigned char>(probabilityAt(d.x, d.y));
}

void placeGenreDot(int gNodeNum, const QString& genre)
{
    if (!validDot(gNodeNum) || setCount() < 1)
        return;
    gNode& d = current().dots[static_cast<size_t>(gNodeNum)];
    d.genre = genre;
    d.x = dotStartX(gNodeNum);
    d.y = dotStartY(gNodeNum);
    d.spawned = true;
    calculateProbability(gNodeNum);
    if (frmMood* w = moodWindow())
        selectEqual(w->cmbGenre[static_cast<size_t>(gNodeNum)], genre, true);
    drawRing();
}

void clearGenreDot(int gNodeNum)
{
    if (!validDot(gNodeNum) || setCount() < 1)
        return;
    clearDot(current().dots[static_cast<size_t>(gNodeNum)]);
    if (frmMood* w = moodWindow())
        if (w->cmbGenre[static_cast<size_t>(gNodeNum)]->count() > 0)
            w->cmbGenre[static_cast<size_t>(gNodeNum)]->setCurrentIndex(0);
    drawRing();
}

void drawRing()
{
    frmMood* w = moodWindow();
    if (!w)
        return;
    PictureBox* ring = w->picRing;
    ring->cls();
    for (int n = 0; n <= 6; ++n) {
        const gNode& d = current().dots[static_cast<size_t>(n)];
        if (!d.spawned)
            continue;
        const int x = static_cast<int>(d.x);
        const int y = static_cast<int>(d.y);
        ring->paintPicture(w->imgGenre[static_cast<size_t>(n)], x, y, int(kDotSize), int(kDotSize));
        if (g_showPercent) {
            ring->printText(x + 500, y, d.genre);
            ring->printText(x + 500, y + 200, QString::number(d.probability) + " %");
        }
    }
    ring->update();
}

int dotAtPoint(float x, float y)
{
    for (int n = 0; n <= 6; ++n) {
        const gNode& d = current().dots[static_cast<size_t>(n)];
        if (d.spawned && d.x <= x && x <= d.x + kDotSize && d.y <= y && y <= d.y + kDotSize)
            return n;
    }
    return -1;
}

void moveGenreDot(int gNodeNum, float x, float y)
{
    if (!validDot(gNodeNum) || setCount() < 1)
        return;
    gNode& d = current().dots[static_cast<size_t>(gNodeNum)];
    frmMood* w = moodWindow();
    const float width = w ? float(ui::width(w->picRing)) : 5595.0f;
    const float height = w ? float(ui::height(w->picRing)) : 5715.0f;
    if (!d.spawned || x < 0 || x > width || y < 0 || y > height)
        return;
    d.x = std::floor(x - kHalfDot);
    d.y = std::floor(y - kHalfDot);
    calculateProbability(gNodeNum);
    drawRing();
}

// ---- Mood set column

int moodSetBlockHeight(int setNum)
{
    return static_cast<int>(getMoodSet(setNum).percent) * kColumnHeight / 100;
}

int moodSetBlockTop(int setNum)
{
    int top = kColumnTop;
    for (int i = 1; i < setNum && i <= setCount(); ++i)
        top += moodSetBlockHeight(i);
    return top;
}

void drawMoodSetColumn()
{
    frmMood* w = moodWindow();
    if (!w || !w->isVisible())
        return;
    while (w->setControlCount() < setCount())
        w->loadSetControls(w->setControlCount() + 1);
    for (int i = 1; i <= setCount(); ++i) {
        const size_t k = static_cast<size_t>(i);
        const int top = moodSetBlockTop(i);
        const int height = moodSetBlockHeight(i);
        ui::place(w->shpMoodSet[k], 8940, top, 375, height);
        // A share below 8 percent leaves no room for the name.
        ui::place(w->txtMoodSetLabel[k], 9060, top + 240, 195, std::max(0, height - 420));
        ui::place(w->lbcUnloadMoodSet[k], 9000, top, 255, 195);
        w->lbcUnloadMoodSet[k]->raise();
        ui::place(w->lbMoodSetShift[k], 8940, top + height - kHandleHeight, 375, kHandleHeight);
        w->lbMoodSetShift[k]->setVisible(true);
        w->lbMoodSetShift[k]->raise();
        showMoodSetLabel(i);
        const auto& c = g_sets[k].color;
        const QString sheet = QString("background-color: rgb(%1,%2,%3);").arg(c[0]).arg(c[1]).arg(c[2]);
        w->shpMoodSet[k]->setStyleSheet(sheet + " border: 1px solid black; border-radius: 6px;");
        w->txtMoodSetLabel[k]->setStyleSheet(sheet + " border: none;");
        w->shpMoodSet[k]->setVisible(true);
        w->txtMoodSetLabel[k]->setVisible(true);
        w->lbcUnloadMoodSet[k]->setVisible(true);
    }
    if (g_currentSet < 1 || g_currentSet > setCount())
        g_currentSet = 1;
    const int arrowTop = moodSetBlockHeight(g_currentSet) / 2 + moodSetBlockTop(g_currentSet) - ui::height(w->imgArrow) / 2;
    ui::place(w->imgArrow, 8580, arrowTop, 375, 375);
}

void showMoodSetLabel(int setNum)
{
    if (setNum < 1 || setNum > setCount())
        return;
    frmMood* w = moodWindow();
    if (!w || setNum > w->setControlCount())
        return;
    QTextEdit* box = w->txtMoodSetLabel[static_cast<size_t>(setNum)];
    if (box->toPlainText() != g_sets[static_cast<size_t>(setNum)].name)
        box->setPlainText(g_sets[static_cast<size_t>(setNum)].name);
}

void renameMoodSet(int setNum, const QString& newName)
{
    if (setNum < 1 || setNum > setCount())
        return;
    moodSet& s = g_sets[static_cast<size_t>(setNum)];
    // The mood set file holds one value a line: a name keeps neither a line break nor "<".
    const QString name = cleanName(newName);
    if (s.name == name) {
        showMoodSetLabel(setNum);
        return;
    }
    s.name = name;
    QString status = "Mood set " + QString::number(setNum) + " renamed to '" + name + "'";
    if (name != newName)
        status += " (a name cannot hold \"<\" or line breaks)";
    mainModule::setStatus(status, false);
    showMoodSetLabel(setNum);
}

unsigned char sumMoodSetPercents()
{
    double sum = 0;
    for (int i = 1; i <= setCount(); ++i)
        sum += g_sets[static_cast<size_t>(i)].percent;
    return static_cast<unsigned char>(std::clamp(sum, 0.0, 255.0));
}

void dragMoodSetPercent(int setNum, float newBottom)
{
    if (setNum < 1 || setNum >= setCount())
        return;
    const float oldBottom = float(moodSetBlockTop(setNum) + moodSetBlockHeight(setNum));
    if (newBottom == oldBottom || oldBottom <= 0)
        return;
    moodSet& dragged = g_sets[static_cast<size_t>(setNum)];
    double p = std::floor(double(dragged.percent) * newBottom / oldBottom);
    p = std::clamp(p, 10.0, 100.0);
    dragged.percent = static_cast<unsigned char>(p);

    // Each following set in turn takes up the excess or shortfall where it can.
    int total = 0;
    int j = setNum;
    for (;;) {
        if (total == 100)
            break;
        total = sumMoodSetPercents();
        const int excess = total - 100;
        if (++j > setCount())
            break;
        moodSet& s = g_sets[static_cast<size_t>(j)];
        if (s.percent < 10)
            continue;
        const int t = s.percent - excess;
        if (t >= 0 && t <= 255)
            s.percent = static_cast<unsigned char>(t);
        if (s.percent < 10)
            s.percent = 10;
    }
    // What none of them took goes back to the dragged set. When the sets above already hold
    // too much for 100 to be reached, the loop ends once a pass changes nothing.
    while (total != 100) {
        total = sumMoodSetPercents();
        const int excess = total - 100;
        const int before = dragged.percent;
        if (dragged.percent >= 10)
            dragged.percent = static_cast<unsigned char>(std::clamp(dragged.percent - excess, 10, 100));
        if (dragged.percent == before && total != 100)
            break;
    }
    drawMoodSetColumn();
}

void showPresetOfSet()
{
    frmMood* w = moodWindow();
    if (!w)
        return;
    w->cmbPreset->setCurrentIndex(-1);
    if (!current().preset.isEmpty())
        selectEqual(w->cmbPreset, current().preset);
}

void showGenresOfSet()
{
    frmMood* w = moodWindow();
    if (!w)
        return;
    for (int n = 0; n <= 6; ++n) {
        QComboBox* combo = w->cmbGenre[static_cast<size_t>(n)];
        const gNode& d = current().dots[static_cast<size_t>(n)];
        if (d.spawned)
            selectEqual(combo, d.genre);
        else if (combo->count() > 0)
            combo->setCurrentIndex(0);
    }
}

void clearRingCombos()
{
    frmMood* w = moodWindow();
    if (!w)
        return;
    for (QComboBox* c : w->cmbGenre)
        c->setCurrentIndex(-1);
    w->cmbPreset->setCurrentIndex(-1);
}

// ---- Mood set file

QStringList moodSetFileLines()
{
    QStringList out;
    for (int i = 1; i <= setCount(); ++i) {
        const moodSet& s = g_sets[static_cast<size_t>(i)];
        out << "<mood set>" << " name:" + oneLine(s.name) << " emo:" + oneLine(s.emo)
            << " preset:" + oneLine(s.preset) << " percent:" + QString::number(s.percent);
        for (const gNode& d : s.dots)
            out << " <gnode>" << "  genre:" + oneLine(d.genre) << "  x:" + floatText(d.x) << "  Y:" + floatText(d.y)
                << "  probability:" + QString::number(d.probability)
                << QString("  spawned:") + (d.spawned ? "True" : "False") << " </gnode>";
        out << "</mood set>";
    }
    return out;
}

bool readMoodSetLines(const QStringList& lines, QString& error, moodSetCut* cut, int* errorLine)
{
    const QString overflow = "6 Overflow";
    // The file is read into a list of its own: the sets held change only when all of it reads.
    std::vector<moodSet> sets(1);
    const auto count = [&sets] { return static_cast<int>(sets.size()) - 1; };
    int lineNumber = 0;
    const auto fail = [&](const QString& why) {
        error = why;
        if (errorLine)
            *errorLine = lineNumber;
        return false;
    };
    bool inDot = false;
    int dot = 0;
    std::array<int, kMaxMoodSets + 1> shares{};
    bool refused = false; // the message about too many sets comes once a file
    // The last set's end and its dots' ends, as met: a file cut off ends inside them.
    bool setOpen = false;
    bool dotOpen = false;
    int wholeDots = 0;
    for (const QString& raw : lines) {
        ++lineNumber;
        const QString line = raw.trimmed();
        const QString lower = line.toLower();
        if (lower == "<mood set>") {
            if (count() < kMaxMoodSets) {
                moodSet made;
                made.name = "Set " + QString::number(count() + 1);
                for (gNode& d : made.dots)
                    clearDot(d);
                sets.push_back(made);
            } else if (!refused) {
                dialogs::msgBox(tooManySetsText(), dialogs::vbOKOnly);
                refused = true;
            }
            inDot = false;
            dot = -1;
            setOpen = true;
            dotOpen = false;
            wholeDots = 0;
        }
        if (lower == "<gnode>") {
            dot = std::min(dot + 1, 6);
            inDot = true;
            dotOpen = true;
        }
        if (lower == "</gnode>" && dotOpen) {
            dotOpen = false;
            ++wholeDots;
        }
        if (lower == "</mood set>")
            setOpen = false;
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QString key = line.left(colon).toLower();
        const QString value = line.mid(colon + 1);
        static const QStringList dotKeys{"genre", "x", "y", "probability", "spawned"};
        static const QStringList setKeys{"name", "emo", "preset", "percent"};
        if (!(inDot ? dotKeys : setKeys).contains(key))
            continue;
        if (count() < 1)
            return fail("9 Subscript out of range");
        moodSet& s = sets.back();
        if (inDot) {
            gNode& d = s.dots[static_cast<size_t>(std::max(dot, 0))];
            if (key == "genre")
                d.genre = value;
            else if (key == "x" || key == "y") {
                if (!toPlace(rt::val(value), key == "x" ? d.x : d.y))
                    return fail(overflow);
            } else if (key == "probability") {
                if (!toByte(rt::val(value), d.probability))
                    return fail(overflow);
            } else if (key == "spawned")
                d.spawned = value.toLower() == "true";
        } else {
            if (key == "name")
                s.name = value;
            else if (key == "emo")
                s.emo = value;
            else if (key == "preset")
                s.preset = value;
            else if (key == "percent") {
                const double v = rt::roundHalfEven(rt::val(value));
                if (v < 0 || v > 255)
                    return fail(overflow);
                shares[static_cast<size_t>(count())] = static_cast<int>(v);
            }
        }
    }
    if (count() < 1)
        return fail("the file holds no mood set");
    if (setOpen) {
        // Cut off: the dot it ends in holds only part of its values, and is left empty.
        if (dotOpen && dot >= 0)
            sets.back().dots[static_cast<size_t>(dot)] = gNode{};
        if (cut)
            *cut = {count(), std::min(wholeDots, 7)};
    } else if (cut) {
        *cut = {};
    }
    for (int i = 1; i <= count(); ++i)
        sets[static_cast<size_t>(i)].percent = static_cast<unsigned char>(shares[static_cast<size_t>(i)]);
    clearMoodSets();
    g_sets = std::move(sets);
    doEvents();
    return true;
}

void saveMoodSet(const QString& path)
{
    const textfile::Form form = path.compare(g_moodSetPath, Qt::CaseInsensitive) == 0 ? g_moodSetForm : textfile::Form{};
    if (!textfile::writeLines(path, moodSetFileLines(), form)) {
        mainModule::logError("genreManager.saveMoodSet", "could not write " + drives::toShown(path));
        dialogs::msgBox("Couldn't save the mood set file " + drives::toShown(path),
                        dialogs::vbOKOnly | dialogs::vbExclamation);
        return;
    }
    mainModule::setStatus("Mood set file saved", true);
}

void loadMoodSet(const QString& path)
{
    QStringList lines;
    QString error;
    moodSetCut cut;
    int badLine = 0;
    // A file that cannot be read, holds no mood set (an empty file, another kind of file picked by
    // mistake) or has a line that cannot be read is refused before anything is replaced: the
    // user's sets stay.
    const auto refuse = [&path](const QString& logged, const QString& why) {
        mainModule::logError("genreManager.loadMoodSet", logged);
        mainModule::setStatus("Couldn't load mood set file", true);
        dialogs::msgBox("Couldn't load mood set file " + drives::toShown(path) + ": " + why +
                            "\r\nYour mood sets were left as they were.",
                        dialogs::vbOKOnly | dialogs::vbExclamation);
    };
    textfile::Form form;
    const fs::ReadResult read = textfile::readLines(path, lines, fs::cap::kMedium, form);
    const bool holdsASet = read && std::any_of(lines.begin(), lines.end(), [](const QString& line) {
                               return line.trimmed().compare(QLatin1String("<mood set>"), Qt::CaseInsensitive) == 0;
                           });
    if (!holdsASet) {
        if (!read) {
            const toolBox::readError why = toolBox::whyNotReadable(path);
            // A file that is there says why it could not be read ("Permission denied").
            const bool there = !read.tooLarge() && why.number != 0 && why.number != 53 && why.number != 76;
            refuse(read.tooLarge() ? read.refusal(path) : QString::number(why.number) + " " + why.text,
                   "it could not be read" + (there ? " (" + why.text + ")" : QString()) + ".");
        }
        else
            refuse("the file " + drives::toShown(path) + " holds no mood set", "it holds no mood set.");
        return;
    }
    if (!readMoodSetLines(lines, error, &cut, &badLine)) {
        const QString where = "line " + QString::number(badLine);
        refuse(error + " [" + drives::toShown(path) + ", " + where + "]",
               where + " could not be read (" + error + "): \"" + lines.value(badLine - 1).trimmed().left(100) + "\".");
        return;
    }
    g_moodSetPath = path;
    g_moodSetForm = form;
    drawMoodSetColumn();
    selectMoodSet(1);
    if (cut.set == 0) {
        mainModule::setStatus("Mood set file loaded", true);
        return;
    }
    const QString kept = (cut.set > 1 ? (cut.set == 2 ? QString("mood set 1 whole, and ")
                                                      : "mood sets 1 to " + QString::number(cut.set - 1) + " whole, and ")
                                      : QString()) +
                         QString::number(cut.wholeDots) + " of the 7 dots of mood set " + QString::number(cut.set);
    mainModule::logError("genreManager.loadMoodSet", "the file " + drives::toShown(path) +
                                                         " was cut off inside mood set " + QString::number(cut.set) +
                                                         "; kept " + kept);
    mainModule::setStatus("Mood set file loaded in part: it was cut off", true);
    dialogs::msgBox("The mood set file " + drives::toShown(path) + " was cut off: it ends in the middle of mood set " +
                        QString::number(cut.set) + " \"" + getMoodSet(cut.set).name + "\".\r\n" +
                        "What came before the cut was loaded: " + kept + "; its other dots are empty.",
                    dialogs::vbOKOnly | dialogs::vbExclamation);
}

// ---- Mood ring presets

int presetCount()
{
    return static_cast<int>(g_presets.size()) - 1;
}

const moodRingPreset& getPreset(int n)
{
    static moodRingPreset none;
    if (n < 1 || n > presetCount())
        return none;
    return g_presets[static_cast<size_t>(n)];
}

QStringList presetFileLines()
{
    // What the reader did not know goes back where it stood: the notes at the top, the other
    // lines in their preset's block and in their dot's, the blocks of dots the ring has no place
    // for at the end of their preset.
    QStringList out = g_presetNotes;
    for (int i = 1; i <= presetCount(); ++i) {
        const moodRingPreset& p = g_presets[static_cast<size_t>(i)];
        out << "<preset>" << " name:" + oneLine(p.name) << " emo:" + oneLine(p.emo);
        out += p.extra;
        for (int n = 0; n <= 6; ++n) {
            const gNode& d = p.dots[static_cast<size_t>(n)];
            out << " <gnode>" << QString("  spawned:") + (d.spawned ? "true" : "false") << "  num:" + QString::number(n)
                << "  x:" + floatText(d.x) << "  y:" + floatText(d.y) << "  genre:" + oneLine(d.genre);
            out += p.dotExtra[static_cast<size_t>(n)];
            out << " </gnode>";
        }
        out += p.otherDots;
        out << "</preset>";
    }
    return out + unreadPresetText();
}

QStringList presetNotes()
{
    return g_presetNotes;
}

const std::vector<unreadPreset>& unreadPresets()
{
    return g_unreadPresets;
}

QStringList unreadPresetText()
{
    // The parts that stand outside a preset go first, right after the whole presets: behind a
    // preset cut short they would be read as part of it.
    const auto opensPreset = [](const unreadPreset& u) {
        const QString first = u.lines.value(0).toLower();
        return first.trimmed().startsWith('<') && first.contains("<preset>");
    };
    QStringList out;
    for (const bool opening : {false, true})
        for (const unreadPreset& u : g_unreadPresets)
            if (opensPreset(u) == opening)
                out << u.lines;
    return out;
}

QStringList readPresetLines(const QStringList& lines)
{
    frmMood* w = moodWindow();
    g_presets.assign(1, moodRingPreset{});
    g_unreadPresets.clear();
    g_presetNotes.clear();
    if (w)
        w->cmbPreset->clear();
    QStringList errors;
    QStringList extra, dotExtra; // the lines of the preset and of the dot being read that read as nothing
    int level = 0;         // 0 between presets, 1 in a preset, 2 in one of its dots
    bool skipping = false; // in a damaged preset: its lines are passed over up to the next one
    int lineNumber = 0;
    int presetStart = 0; // the index of the line that opened the preset being read
    int dotOpenedAt = 0; // the number of the line that opened the dot being read
    unreadPreset pending; // the damaged part being passed over
    QString name, emo;
    int num = -1;
    gNode dot;
    // A damaged part keeps its text, from where it starts to the line before index end, under
    // the name its own lines give it.
    const auto keepUnread = [&](unreadPreset u, int end) {
        u.lines = lines.mid(u.line - 1, end - (u.line - 1));
        for (const QString& l : u.lines) {
            const QString t = l.trimmed();
            if (t.startsWith(QLatin1String("name:"), Qt::CaseInsensitive)) {
                u.name = t.mid(5);
                break;
            }
        }
        g_unreadPresets.push_back(u);
    };
    // A damaged preset is left out of the list; the presets before and after it still load.
    const auto skipPreset = [&](const QString& why) {
        errors << why + " (line " + QString::number(lineNumber) + "), preset skipped";
        pending = unreadPreset{};
        pending.why = why;
        pending.line = level >= 1 ? presetStart + 1 : lineNumber;
        pending.badLine = lineNumber;
        if (level >= 1)
            g_presets.pop_back();
        level = 0;
        skipping = true;
    };
    for (const QString& raw : lines) {
        ++lineNumber;
        const QString line = raw.toLower();
        // Tags stand at the start of their line; a value holding "<" is no tag.
        const bool tagLine = line.trimmed().startsWith('<');
        if (tagLine && line.contains("<preset>")) {
            if (skipping)
                keepUnread(pending, lineNumber - 1);
            if (level >= 1) {
                errors << "preset without its end (line " + QString::number(lineNumber) + "), preset skipped";
                g_presets.pop_back();
                keepUnread({QString(), presetStart + 1, lineNumber, "it has no end before the next preset", {}},
                           lineNumber - 1);
            }
            if (presetCount() >= 32767) {
                errors << "6 Overflow";
                keepUnread({QString(), lineNumber, lineNumber, "more presets than the list can hold", {}},
                           static_cast<int>(lines.size()));
                return errors;
            }
            g_presets.push_back(moodRingPreset{});
            presetStart = lineNumber - 1;
            name.clear();
            extra.clear();
            level = 1;
            skipping = false;
        }
        if (skipping)
            continue;
        bool known = tagLine && line.contains("<preset>"); // a line some test below takes
        if (tagLine && line.contains("</")) {
            known = true;
            if (level == 2) {
                if (num < 0 || num > 7) {
                    skipPreset("9 Subscript out of range: a dot without a number from 0 to 7");
                    continue;
                }
                g_presets.back().dots[static_cast<size_t>(num)] = dot;
                if (num <= 6)
                    g_presets.back().dotExtra[static_cast<size_t>(num)] += dotExtra;
                else // a save writes the ring's dots from the set: this block goes back as it was
                    g_presets.back().otherDots += lines.mid(dotOpenedAt - 1, lineNumber - dotOpenedAt + 1);
            } else if (level == 1) {
                g_presets.back().name = name;
                g_presets.back().emo = emo;
                g_presets.back().extra = extra;
                if (w)
                    frmMood::addSorted(w->cmbPreset, name);
            } else {
                errors << "tried to drop below level 0 while reading xml format file 'moodring_presets' (line " +
                              QString::number(lineNumber) + ")";
                keepUnread({QString(), lineNumber, lineNumber, "an end outside a preset", {}}, lineNumber);
                continue;
            }
            --level;
        }
        if (tagLine && line.contains("<gnode>")) {
            if (level != 1) {
                skipPreset(level == 0 ? "a dot outside a preset" : "a dot without its end");
                continue;
            }
            known = true;
            level = 2;
            dotOpenedAt = lineNumber;
            num = -1;
            dot = gNode{};
            dotExtra.clear();
        }
        const int colon = line.indexOf(':');
        const QString key = colon < 1 ? QString() : line.left(colon).trimmed();
        const QString value = line.mid(colon + 1);
        if (!key.isEmpty() && level == 1) {
            if (key == "name")
                name = value;
            else if (key == "emo")
                emo = value;
            known = known || key == "name" || key == "emo";
        } else if (!key.isEmpty() && level == 2) {
            const bool tag = known; // a block's tag line stays one whatever it holds
            known = true;
            if (key == "spawned")
                dot.spawned = value == "true";
            else if (key == "num") {
                const double v = rt::roundHalfEven(rt::val(value));
                num = v >= 0 && v <= 7 ? static_cast<int>(v) : -1;
            } else if (key == "x" || key == "y") {
                if (!toPlace(rt::val(value), key == "x" ? dot.x : dot.y)) {
                    skipPreset("6 Overflow: a place no picture can hold");
                    continue;
                }
            } else if (key == "genre")
                dot.genre = value;
            else
                known = tag;
        }
        // A line that reads as nothing (a note, a key of no field) is kept as it was: in its
        // dot, in its preset, or at the top of the file.
        if (!known && !raw.trimmed().isEmpty())
            (level == 2 ? dotExtra : level == 1 ? extra : g_presetNotes) << raw;
    }
    const int end = static_cast<int>(lines.size());
    if (skipping)
        keepUnread(pending, end);
    if (level >= 1) {
        errors << "preset without its end at the end of the file, preset skipped";
        g_presets.pop_back();
        keepUnread({QString(), presetStart + 1, end, "the file ends in the middle of it", {}}, end);
    }
    return errors;
}

void loadPresets()
{
    g_presets.assign(1, moodRingPreset{});
    g_unreadPresets.clear();
    g_presetNotes.clear();
    g_presetsFileUnread = false;
    g_presetsForm = {};
    if (frmMood* w = moodWindow())
        w->cmbPreset->clear();
    QStringList lines;
    if (!toolBox::fileExists(presetsFile()))
        return;
    const fs::ReadResult read = textfile::readLines(presetsFile(), lines, fs::cap::kMedium, g_presetsForm);
    if (!read) {
        // Until it reads, a save would write the file anew without what it holds.
        g_presetsFileUnread = true;
        mainModule::logError("genreManager.loadPresets",
                             read.tooLarge() ? read.refusal(presetsFile())
                                             : "the file " + drives::toShown(presetsFile()) + " could not be read");
        return;
    }
    for (const QString& error : readPresetLines(lines))
        mainModule::logError("genreManager.loadPresets", error);
    if (g_unreadPresets.empty())
        return;
    constexpr size_t kNamed = 10;
    QStringList named;
    for (size_t i = 0; i < g_unreadPresets.size() && i < kNamed; ++i) {
        const unreadPreset& u = g_unreadPresets[i];
        named << (u.name.isEmpty() ? QString("a part without a name") : "\"" + u.name.trimmed() + "\"") + " (line " +
                     QString::number(u.badLine) + "): " + u.why;
    }
    if (g_unreadPresets.size() > kNamed)
        named << "... and " + QString::number(g_unreadPresets.size() - kNamed) + " more (the debug log names them all)";
    dialogs::msgBox("Some of the mood ring presets in the file " + drives::toShown(presetsFile()) +
                        " could not be read:\r\n" + named.join("\r\n") +
                        "\r\nThey are not in the list of presets. Saving a preset keeps their text in the file as "
                        "it was.",
                    dialogs::vbOKOnly | dialogs::vbExclamation);
}

void savePreset()
{
    const QString answer = dialogs::inputBox("Enter preset name", "Mood Ring Preset", QString());
    if (answer.isEmpty()) {
        mainModule::setStatus("Preset name empty.  Mood ring preset not saved,", true);
        return;
    }
    if (answer.size() >= 256) {
        mainModule::setStatus("Invalid preset name, cannot exceed 255 characters.  Mood ring preset not saved.", true);
        return;
    }
    // The presets file holds one value a line and marks its blocks with "<".
    if (cleanName(answer) != answer) {
        mainModule::setStatus("Invalid preset name, cannot hold \"<\" or line breaks.  Mood ring preset not saved.",
                              true);
        return;
    }
    if (g_presetsFileUnread && toolBox::fileExists(presetsFile())) {
        mainModule::setStatus("Mood ring preset not saved: the presets file could not be read.", true);
        return;
    }
    int found = 0;
    for (int i = 1; i <= presetCount() && !found; ++i)
        if (g_presets[static_cast<size_t>(i)].name.compare(answer, Qt::CaseInsensitive) == 0)
            found = i;
    frmMood* w = moodWindow();
    if (found && dialogs::msgBox("A preset by that name already exists, overwrite?", dialogs::vbYesNo) != dialogs::vbYes) {
        mainModule::setStatus("Mood ring preset not saved.", true);
        return;
    }
    const std::vector<moodRingPreset> before = g_presets;
    if (!found) {
        g_presets.push_back(moodRingPreset{});
        found = presetCount();
    }
    moodRingPreset& p = g_presets[static_cast<size_t>(found)];
    p.name = answer;
    p.emo = current().emo;
    for (int n = 0; n <= 6; ++n)
        p.dots[static_cast<size_t>(n)] = current().dots[static_cast<size_t>(n)];
    if (!textfile::writeLines(presetsFile(), presetFileLines(), g_presetsForm)) {
        // What is held stays what the file holds.
        g_presets = before;
        mainModule::logError("genreManager.savePreset", "could not write " + drives::toShown(presetsFile()));
        mainModule::setStatus("Mood ring preset not saved: the presets file could not be written.", true);
        return;
    }
    if (w && found > static_cast<int>(before.size()) - 1)
        frmMood::addSorted(w->cmbPreset, answer);
    doEvents();
    if (w)
        selectEqual(w->cmbPreset, answer);
    mainModule::setStatus("Mood ring preset '" + answer + "' saved", true);
}

void applyPreset(const QString& name)
{
    if (setCount() < 1)
        return;
    for (int n = 0; n <= 6; ++n)
        clearGenreDot(n);
    for (int i = 1; i <= presetCount(); ++i) {
        const moodRingPreset& p = g_presets[static_cast<size_t>(i)];
        if (p.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        current().emo = p.emo;
        for (int n = 0; n <= 6; ++n) {
            const gNode& d = p.dots[static_cast<size_t>(n)];
            if (d.spawned) {
                placeGenreDot(n, d.genre);
                current().dots[static_cast<size_t>(n)].x = d.x;
                current().dots[static_cast<size_t>(n)].y = d.y;
                calculateProbability(n);
            } else {
                clearGenreDot(n);
            }
        }
        break;
    }
    current().preset = name;
    current().name = name;
    showMoodFilter();
    showMoodSetLabel(g_currentSet);
    drawRing();
}

// ---- Genre list

void loadGenres()
{
    g_genres.clear();
    g_unreadGenreLines.clear();
    g_genresFileUnread = false;
    g_genresForm = {};
    if (!toolBox::fileExists(genresFile()))
        writeDefaultGenres();
    QStringList lines;
    const fs::ReadResult read = textfile::readLines(genresFile(), lines, fs::cap::kMedium, g_genresForm);
    if (read.tooLarge()) {
        g_genresFileUnread = true;
        mainModule::logError("genreManager.loadGenres", read.refusal(genresFile()));
    } else if (!read) {
        g_genresFileUnread = toolBox::fileExists(genresFile());
        toolBox::readError why = toolBox::whyNotReadable(genresFile());
        if (why.number == 0)
            why = {75, "Path/File access error"};
        mainModule::debugLog("Error while loading genres file (genres.txt): (" + QString::number(why.number) + ") " +
                                 why.text,
                             true);
    } else {
        for (int i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            if (line.size() >= 1 && line.size() <= 254) {
                g_genres.append(line);
            } else if (!line.isEmpty()) {
                g_unreadGenreLines.append(line);
                mainModule::logError("genreManager.loadGenres",
                                     "line " + QString::number(i + 1) + " of " + drives::toShown(genresFile()) +
                                         " is longer than a genre may be; it is kept in the file");
            }
        }
    }
    if (frmMood* w = moodWindow())
        for (QComboBox* combo : w->cmbGenre) {
            combo->clear();
            combo->addItem("0-(Unassigned)");
            combo->addItem("1-(All)");
            for (const QString& g : g_genres)
                frmMood::addSorted(combo, g, 2);
            combo->setCurrentIndex(0);
        }
    // The refilled lists show the genres of the placed dots again.
    if (setCount() >= 1)
        showGenresOfSet();
}

void writeDefaultGenres()
{
    mainModule::debugLog("Adding default genres");
    QStringList names;
    for (int i = 0; i < mainModule::kStandardGenres; ++i)
        names << mainModule::genreName(i);
    if (!textfile::writeLines(genresFile(), names))
        mainModule::logError("genreManager.writeDefaultGenres", "could not write " + drives::toShown(genresFile()));
}

QStringList unreadGenreLines()
{
    return g_unreadGenreLines;
}

bool genresFileUnread()
{
    return g_genresFileUnread;
}

textfile::Form genresFileForm()
{
    return g_genresForm;
}

int genreCount()
{
    return static_cast<int>(g_genres.size());
}

QString getGenreName(double n)
{
    if (n < 1 || n > genreCount()) {
        mainModule::logError("genreManager.getGenreName", "supplied genre number is invalid.");
        return QString();
    }
    const int i = static_cast<int>(rt::roundHalfEven(n));
    return g_genres[std::clamp(i, 1, genreCount()) - 1];
}

QStringList genreList()
{
    return g_genres;
}

void setGenresChanged(bool changed)
{
    if (!frmGenreList::exists() || !frmGenreList::get()->isVisible())
        return;
    frmGenreList::get()->lbcSave->setBackColour(changed ? 0xFF8080 : 0xFFC080);
}

void showGenreList()
{
    frmGenreList* w = frmGenreList::get();
    w->formLoad();
    for (const QString& g : g_genres)
        w->addEntry(g);
    dialogs::showModal(w);
}

namespace {
// After a pass over the songs, and before the list box is filled again in one piece (tens of
// milliseconds for 20,000 entries): the window answers once, the user's input held meanwhile, so
// that the parts together are not one long stretch without events.
void answerBeforeFill()
{
    QObject held;
    Application::refuseUserInput(&held);
    doEvents();
}
}

void removeGenresNotInUse()
{
    // One pass over the songs, then one over the list: an entry goes when no song's genre
    // equals it in lower case.
    const QSet<QString> inUse = libraryMan::libraryGenresLowered();
    answerBeforeFill();
    // The window may have gone while the songs were looked at.
    if (Application::programEnded() || !frmGenreList::exists())
        return;
    const int removed = frmGenreList::get()->removeEntriesNotIn(inUse);
    if (removed == 0) {
        mainModule::setStatus("No genres needed to be removed.", true);
    } else {
        setGenresChanged(true);
        mainModule::setStatus("Removed " + QString::number(removed) + " genres from the manager.", true);
    }
}

void addUsedGenres()
{
    // One pass over the library: each genre in use once, as the first song having it gives it.
    // The list is read and filled after the pass, so an entry added or removed meanwhile counts.
    QStringList inUse;
    libraryMan::listLibraryGenres(inUse);
    answerBeforeFill();
    if (Application::programEnded())
        return;
    const frmGenreList::Additions additions = frmGenreList::get()->additions(inUse);
    answerBeforeFill();
    if (Application::programEnded() || !frmGenreList::exists())
        return;
    frmGenreList::get()->addEntries(additions);
    setGenresChanged(true);
    mainModule::setStatus("Done adding genres from library", true);
}

void addStandardGenres()
{
    frmGenreList* w = frmGenreList::get();
    const commandHold held;
    for (int i = 0; i < mainModule::kStandardGenres; ++i) {
        const QString name = mainModule::genreName(i);
        if (!g_genres.contains(name, Qt::CaseInsensitive))
            w->addEntry(name);
        doEvents();
    }
    setGenresChanged(true);
    mainModule::setStatus("Added ID3v1 Standard genres", true);
}

QStringList strippedGenreNames(const QStringList& names)
{
    QStringList out;
    for (const QString& name : names) {
        if (!name.startsWith('(')) {
            out << name;
            continue;
        }
        const qsizetype close = song::genreReferenceEnd(name);
        // An entry without a closing bracket after its number, or whose brackets hold a name
        // ("(Live)"), is left alone.
        if (close < 2) {
            out << name;
            continue;
        }
        const QString rest = name.mid(close + 1).trimmed();
        if (!rest.isEmpty())
            out << rest;
    }
    return out;
}

void stripGenreNumbers()
{
    QListWidget* list = frmGenreList::get()->lstGenres;
    const commandHold held;
    int i = list->count() - 1;
    while (i >= 0) {
        const QString text = list->item(i)->text();
        const QStringList stripped = strippedGenreNames({text});
        if (stripped.isEmpty()) {
            delete list->takeItem(i);
            i = list->count() - 1;
        } else {
            list->item(i)->setText(stripped.first());
            --i;
        }
        doEvents();
    }
    setGenresChanged(true);
    if (dialogs::msgBox("Affect this change to songs in the library as well?", dialogs::vbYesNo) == dialogs::vbYes) {
        libraryMan::stripAllGenreNumbers(); // the window answers while it runs
        libraryMan::refreshList();
    }
    mainModule::setStatus("Done stripping numbers from genres", true);
}

}
