#pragma once
#include "platform/textfile.h"
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// The genre list, the mood ring with its mood sets and presets, and the fill interface that
// every random fill reports its target and progress to.
namespace genreManager {

// One genre dot of a mood set.
struct gNode {
    QString genre;            // "" when not placed; "1-(All)" takes every genre
    float x = 0;              // top-left corner of the dot's 465 x 465 twip square in the ring picture
    float y = 0;
    unsigned char probability = 0; // 0 to 100, from the dot's place
    bool spawned = false;     // placed on the ring
};

struct moodSet {
    QString name;
    QString emo;              // the mood filter: "", "0-..." (any) or one mood
    std::array<gNode, 7> dots{};
    QString preset;           // the preset last applied
    unsigned char percent = 0; // share of a fill
    std::array<unsigned char, 3> color{255, 255, 255}; // red, green, blue; not stored
};

struct moodRingPreset {
    QString name;
    QString emo;
    std::array<gNode, 8> dots{}; // 0 to 6 are the ring's; 7 is kept but never shown
    // The lines of its block that the reader does not know (a note, a key of no field), kept as
    // they were and written back with it: its own, and those of each dot's block.
    QStringList extra;
    std::array<QStringList, 8> dotExtra{};
    // The whole blocks of its dots that the ring has no place for (dot 7), as the file held
    // them: written back after the ring's dots, never placed on the ring.
    QStringList otherDots;
};

// ---- Mood sets and the fill interface
constexpr int kMaxMoodSets = 10;

// Appends "Set n" (at most ten; the eleventh shows a message), spreads the shares, selects it.
void createMoodSet();
// Removes a set; the sets after it move up. Removing the last one leaves a new Set 1.
void uncreateMoodSet(int setNum);
// Every set gets Int(100 / count).
void adjustMoodSetPercents();
void selectMoodSet(int n);
// The current set's mood filter; "" stores "0-Any".
void setMoodFilter(const QString& text);
bool moodMatches(const QString& mood);
// Collects the distinct moods of the library (and fills the window's mood list when shown).
void listLibraryMoods();
QStringList libraryMoods();

void startFill(double target);
void addToFill(double amount);
// Shows the progress and swings to the next set once the part done passes the shares so far.
bool checkFillProgress();
void hideFillProgress();
// Percentage done of the running fill, 0 to 100.
int fillPercent();
double fillTarget();
double fillAmount();
void initMoodRing();
QString getDotGenre(int n);
int getDotProbability(int n);
int getCurrentMoodSet();
// Swings to the next set and rebuilds the candidate lists, or asks the fill to stop.
void nextMoodSetOrAbort();

int moodSetCount();
// Set n (1 to the count); the window and tests change sets through it. Out of range: set 1's
// place in an empty list is never handed out, a static empty set is.
moodSet& getMoodSet(int n);

// ---- Mood ring
void setShowPercent(bool flag);
bool getShowPercent();
void placeGenreDot(int gNodeNum, const QString& genre);
void clearGenreDot(int gNodeNum);
void drawRing();
int dotAtPoint(float x, float y);
void moveGenreDot(int gNodeNum, float x, float y);
void calculateProbability(int gNodeNum);
// The probability of a dot whose top-left corner is at (x, y).
int probabilityAt(float x, float y);
// Where a dot placed anew starts.
float dotStartX(int gNodeNum);
float dotStartY(int gNodeNum);

// ---- Mood set column
// Geometry of the column in twips of the window: set i's block from the shares.
int moodSetBlockTop(int setNum);
int moodSetBlockHeight(int setNum);
void drawMoodSetColumn();
void renameMoodSet(int setNum, const QString& newName);
void showMoodSetLabel(int setNum);
void dragMoodSetPercent(int setNum, float newBottom);
unsigned char sumMoodSetPercents();
void showPresetOfSet();
void showGenresOfSet();
void clearRingCombos();

// ---- Mood set file
// The file's lines for the sets held now.
QStringList moodSetFileLines();
// Where a file that ends inside a set ("</mood set>" not met) was cut: that set (0 when the file
// is whole) and how many of its dots were whole.
struct moodSetCut {
    int set = 0;
    int wholeDots = 0;
};
// Replaces the sets with those of the lines when all of them read; otherwise false with the
// error's detail and the number of its line, and the sets stay as they were. In a file cut
// inside a dot, that dot stays empty; the cut comes back in cut.
bool readMoodSetLines(const QStringList& lines, QString& error, moodSetCut* cut = nullptr, int* errorLine = nullptr);
void saveMoodSet(const QString& path);
// Replaces the sets with those of the file. A file that cannot be read whole, or holds no mood
// set, is refused with a message naming it (and the line that could not be read), and the sets
// stay as they were.
void loadMoodSet(const QString& path);

// ---- Mood ring presets
void savePreset();
void applyPreset(const QString& name);
void loadPresets();
int presetCount();
const moodRingPreset& getPreset(int n);
QStringList presetFileLines();
// Reads presets from lines (lower-cased as they are read). A damaged preset is left out of the
// list and the others are read; its text is kept (see unreadPresets) and written back as it was
// by the next save. The details of what was left out come back, one a line.
QStringList readPresetLines(const QStringList& lines);
// A part of the presets file that could not be read: the name its lines give (may be empty), the
// line where it starts and the line found bad, why, and its text as it was.
struct unreadPreset {
    QString name;
    int line = 0;
    int badLine = 0;
    QString why;
    QStringList lines;
};
const std::vector<unreadPreset>& unreadPresets();
// Their text as a save writes it, after the presets: the parts outside a preset first, then those
// that open one, each in file order.
QStringList unreadPresetText();
// The lines of the presets file that stand outside every preset and read as nothing (a note): a
// save writes them back at the top of the file, as they were.
QStringList presetNotes();

// ---- Genre list
// Reads genres.txt of the program folder (writing the ID3v1 names when it is missing) into the
// genre list and the mood window's genre lists.
void loadGenres();
void writeDefaultGenres();
// The lines of the genre list file that hold no genre (too long): a save writes them back as they
// were. And whether the file is there but could not be read: then a save would wipe it.
QStringList unreadGenreLines();
bool genresFileUnread();
// The form genres.txt was read in: a save writes it back so, as the user's editor left it.
textfile::Form genresFileForm();
int genreCount();
QString getGenreName(double n);
QStringList genreList();
void setGenresChanged(bool changed);
// Shows the Genres window modally.
void showGenreList();
void removeGenresNotInUse();
void addUsedGenres();
void addStandardGenres();
void stripGenreNumbers();
// The genre list's entries with a leading "(n)" removed (an entry left empty goes).
QStringList strippedGenreNames(const QStringList& names);

}
