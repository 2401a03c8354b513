// A step that looks many files up in the library one at a time by their size and name.
#pragma once
#include <memory>

namespace libraryMan {

class songsBySize;

// Held by a step that looks many files up one at a time through findSongIDBySizeAndName (the
// files dropped on a list): while it lives, the look-ups are answered from one songsBySize made at
// the first of them (the window answering meanwhile), the same answers as the walk's, and the
// library is held as that table holds it. letGo() lets go of the table (and the library) before
// the step does other work (a library file dropped among the files): the next look-up makes it
// anew.
class sizeLookupStep {
public:
    sizeLookupStep();
    ~sizeLookupStep();
    sizeLookupStep(const sizeLookupStep&) = delete;
    sizeLookupStep& operator=(const sizeLookupStep&) = delete;
    static void letGo();
    // The table of the step now; nullptr outside a step.
    static songsBySize* table();

private:
    sizeLookupStep* m_before;
    std::unique_ptr<songsBySize> m_table;
};

}
