#include "support/ownFolders.h"
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <cerrno>
#include <ftw.h>
#include <memory>
#include <cstdio>
#include <utility>

namespace {

// The folders of the tests that have ended, removed at their end.
QStringList g_removed;

constexpr const char* kConfiguration[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};

// The folder the process or test makes its own in: inside the folder of the test that started
// this process, when there is one, else in the temporary folder.
QString templateFor(const QString& what)
{
    const QString parent = qEnvironmentVariable(OwnFolders::kTestFolder);
    const QString name = QFileInfo(QString::fromLocal8Bit(program_invocation_short_name)).fileName();
    if (!parent.isEmpty() && QFileInfo(parent).isDir())
        return parent + "/" + what + "-XXXXXX";
    return QDir::tempPath() + "/" + name + "-" + what + "-XXXXXX";
}

// The program folder and settings file of the program under test, when the test gives none of
// its own: never the folder the program is built in.
void useProgramFolder(const QString& root)
{
    QDir().mkpath(root + "/prog");
    qputenv("VELLOQUIN_HOME", QFile::encodeName(root + "/prog"));
    qputenv("VELLOQUIN_SETTINGS", QFile::encodeName(root + "/settings.ini"));
}

void useFolders(const QString& root)
{
    for (const char* variable : kConfiguration) {
        const QString sub = root + "/" + QString::fromLatin1(variable).section('_', 1, 1).toLower();
        QDir().mkpath(sub);
        qputenv(variable, QFile::encodeName(sub));
    }
    // Qt keeps the user's settings folder from its first look: it is told (the file dialogs'
    // settings go there).
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, root + "/config");
}

class PerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_before = QDir::currentPath();
        m_variables.clear();
        for (const char* variable : {OwnFolders::kTestFolder, kConfiguration[0], kConfiguration[1], kConfiguration[2],
                                     "VELLOQUIN_HOME", "VELLOQUIN_SETTINGS"})
            m_variables.push_back({variable, qgetenv(variable), qEnvironmentVariableIsSet(variable)});
        const QString base = templateFor("work");
        m_folder = std::make_unique<QTemporaryDir>(base);
        if (!m_folder->isValid() || !QDir::setCurrent(m_folder->path())) {
            ADD_FAILURE() << "no working folder of its own for the test: " << base.toStdString();
            return;
        }
        useFolders(m_folder->path());
        useProgramFolder(m_folder->path());
        qputenv(OwnFolders::kTestFolder, QFile::encodeName(m_folder->path()));
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        QDir::setCurrent(m_before);
        for (const Variable& v : m_variables) {
            if (v.set)
                qputenv(v.name, v.value);
            else
                qunsetenv(v.name);
        }
        const QString config = qEnvironmentVariable(kConfiguration[0]);
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope,
                               config.isEmpty() ? QDir::homePath() + "/.config" : config);
        if (m_folder && m_folder->isValid())
            removeTree(m_folder->path());
        m_folder.reset();
    }

private:
    struct Variable {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_before;
    std::vector<Variable> m_variables;
};

}

OwnFolders::OwnFolders() : m_process(templateFor("run"))
{
    // A process that a test started runs in the environment that test gave it (a runtime folder
    // with its compositor's socket, say), inside that test's folders.
    const QString parent = qEnvironmentVariable(kTestFolder);
    if (!parent.isEmpty() && QFileInfo(parent).isDir())
        return;
    if (!m_process.isValid()) {
        std::fprintf(stderr, "no folder of its own for the test program in %s\n", qPrintable(QDir::tempPath()));
        return;
    }
    const QString root = m_process.path();
    useFolders(root);
    useProgramFolder(root);
    for (const char* sub : {"home", "cache", "runtime"})
        QDir().mkpath(root + "/" + sub);
    QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(root + "/home"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + "/cache"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + "/runtime"));
}

OwnFolders::~OwnFolders()
{
    if (m_process.isValid())
        removeTree(m_process.path());
}

void OwnFolders::perTest() { ::testing::UnitTest::GetInstance()->listeners().Append(new PerTest); }

bool OwnFolders::nothingCameBack()
{
    bool none = true;
    for (const QString& path : std::exchange(g_removed, {})) {
        if (!QFileInfo::exists(path))
            continue;
        none = false;
        std::fprintf(stderr, "written after its test had ended: %s\n", qPrintable(path));
        ::nftw(
            QFile::encodeName(path).constData(),
            [](const char* name, const struct stat*, int flag, struct FTW*) {
                if (flag == FTW_F || flag == FTW_SL)
                    std::fprintf(stderr, "  %s\n", name);
                return 0;
            },
            16, FTW_PHYS);
        removeTree(path);
    }
    g_removed.clear();
    return none;
}

void removeTree(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    ::nftw(QFile::encodeName(path).constData(),
           [](const char* name, const struct stat*, int, struct FTW*) { return ::remove(name); }, 16,
           FTW_DEPTH | FTW_PHYS);
    g_removed << path;
}
