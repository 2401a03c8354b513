#pragma once
#include <QByteArray>
#include <memory>

class QProcess;

// Another program that holds the desktop's clipboard, as a user's editor or image viewer does:
// this test program run again in a process of its own, on the tests' X server, owning the
// clipboard and the selection (what the middle button pastes) with the data asked for.
namespace clipboardOwner {

// What the other program offers: a line of text, an image alone, or some megabytes of text
// (which the X server hands over in parts).
enum class Holds { Text, Image, HugeText };

// The text the owner offers for Text; HugeText offers lines of it until hugeBytes.
QString text();
constexpr qsizetype kHugeBytes = 4 << 20;

// In the process run as the owner: owns the clipboard and the selection until it is ended, and
// gives the status the process ends with. -1 in any other process (the test program itself).
int runIfOwner(int argc, char** argv);

// An owner started by a test, ended with it.
class Owner {
public:
    explicit Owner(Holds holds);
    ~Owner();
    // Whether it runs and owns both, as the test program's clipboard now sees it.
    bool owns() const { return m_owns; }

private:
    std::unique_ptr<QProcess> m_process;
    bool m_owns = false;
};

} // namespace clipboardOwner
