#include "platform/cmd/batch.h"
#include "platform/drives.h"
#include "platform/textfile.h"
#include <QCoreApplication>
#include <QFile>

// The command processor: runs one batch file, "vqcmd <batch file>".
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: vqcmd <batch file>\n");
        return 2;
    }
    QString path = QString::fromLocal8Bit(argv[1]);
    if (path.size() >= 2 && path.at(1) == ':')
        path = drives::toHost(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vqcmd: cannot read %s\n", argv[1]);
        return 2;
    }
    Batch batch(textfile::splitLines(textfile::decode(f.readAll())));
    f.close();
    return batch.run();
}
