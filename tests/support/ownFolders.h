#pragma once
#include <QString>
#include <QTemporaryDir>

// A test program writes only inside folders of its own, never beside it nor into the user's:
//   - the process: HOME, the XDG folders (configuration, data, state, cache, runtime) and so what
//     the libraries it loads keep there (the sound library's cookie, the media framework's
//     registry, the file dialog's history, the window manager's log) go into a folder made for
//     the run and removed at its end;
//   - each test: a working folder of its own, with its own configuration, data and state folders
//     (the program's drives file) and a program folder and settings file for the program under
//     test until the test gives its own (VqTest does), made for it and removed after it: whatever
//     it writes by a relative name (a program fault that writes beside it, a dialog that starts in
//     the working folder) stays inside it, also when the test fails, and meets nothing another
//     test left.
// A test program that a test starts (a death test's child, a run of the program on a desktop of
// the test's) makes its folders inside that test's.
class OwnFolders {
public:
    // Made first thing in main, before anything reads those variables.
    OwnFolders();
    ~OwnFolders();
    OwnFolders(const OwnFolders&) = delete;
    OwnFolders& operator=(const OwnFolders&) = delete;
    // Gives each test its working folder; after InitGoogleTest.
    static void perTest();
    // False, with what was written named, when a folder of an ended test is there again: a
    // program the test started wrote into it after its end. At the end of main, once whatever
    // the tests share (a desktop) has ended.
    static bool nothingCameBack();
    // The variable naming the running test's working folder to the processes it starts.
    static constexpr const char* kTestFolder = "VQ_TEST_WORKING_FOLDER";

private:
    QTemporaryDir m_process;
};

// Removes a folder and everything in it, names that are not text included (bytes a name
// cannot be decoded from, which Qt's own removal leaves behind); nothingCameBack looks at it again.
void removeTree(const QString& path);
