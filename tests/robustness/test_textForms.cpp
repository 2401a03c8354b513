#include "platform/textfile.h"
#include "support/mutate.h"
#include <QStringEncoder>
#include <gtest/gtest.h>

// Text as editors save it, an XML declaration naming its code among it, damaged: it is always
// read, and what is written back in the form it was read in reads back as the same lines.
TEST(TextFormsRobustness, DamagedTextsReadAndWriteBackTheSameLines)
{
    const QString russian = QString::fromUtf8("\u041f\u0440\u0438\u0432\u0435\u0442");
    const auto encoded = [](const QString& text, const char* code) {
        QStringEncoder encoder(code);
        return QByteArray(encoder(text));
    };
    const QList<QByteArray> seeds = {
        encoded("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<a>" + russian + "</a>\r\n", "windows-1251"),
        encoded("<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\n<a>" + russian + "</a>\n", "KOI8-R"),
        "<?xml version='1.0' encoding='ISO-8859-1'?>\r<a>caf\xE9 \xC3\xA9</a>\r",
        encoded("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<a>" + russian + "</a>\r\n", "UTF-16LE"),
        encoded("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a>" + russian + "</a>\n", "UTF-16BE"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>caf\xC3\xA9</a>\r\n<b>caf\xE9</b>\r\n",
    };
    mutate::run(seeds, 3000, [](const QByteArray& bytes) {
        textfile::Form form;
        const QStringList lines = textfile::splitLines(textfile::decode(bytes, &form));
        textfile::Form again;
        const QByteArray written = textfile::encodeLines(lines, form);
        EXPECT_EQ(textfile::splitLines(textfile::decode(written, &again)), lines);
        EXPECT_EQ(again.code, form.code);
    });
}
