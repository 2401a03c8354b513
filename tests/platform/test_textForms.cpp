#include "support/fixture.h"
#include "platform/textfile.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringEncoder>

// Text files as other programs and editors write them: read as Python's own codecs read them
// (a byte-order mark names the code; else each line is UTF-8 where it is valid, else
// Windows-1252), and written back byte for byte in the form they came in.
namespace {

// Reads each file named on the command line; prints {file: [lines]} as JSON.
const char* const kReference = R"PY(
import json, re, sys
out = {}
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    if data.startswith(b'\xff\xfe\0\0') or data.startswith(b'\0\0\xfe\xff'):
        text = data.decode('utf-32')
    elif data.startswith(b'\xff\xfe') or data.startswith(b'\xfe\xff'):
        text = data.decode('utf-16')
    else:
        if data.startswith(b'\xef\xbb\xbf'):
            data = data[3:]
        text = ''
        for piece in re.split(rb'(\r\n|\r|\n)', data):
            try:
                text += piece.decode('utf-8')
            except UnicodeDecodeError:
                text += piece.decode('cp1252')
    lines = re.split(r'\r\n|\r|\n', text)
    if lines and lines[-1] == '':
        lines.pop()
    out[path] = lines
print(json.dumps(out))
)PY";

QByteArray wide(const QString& text, QStringConverter::Encoding code)
{
    QStringEncoder encoder(code, QStringEncoder::Flag::WriteBom);
    return encoder(text);
}

struct Case {
    const char* name;
    QByteArray bytes;
    textfile::Form::Code code;
    bool bom;
    QByteArray lineEnd;
    bool lastEnded;
};

}

class TextForms : public VqTest {
protected:
    // What the reference reader makes of each file.
    QJsonObject referenceLines(const QStringList& files)
    {
        writeFile(tmp("reference.py"), kReference);
        QProcess python;
        python.start("/usr/bin/python3", QStringList{tmp("reference.py")} + files);
        if (!python.waitForFinished(120000) || python.exitCode() != 0) {
            ADD_FAILURE() << "the reference reader failed: " << python.readAllStandardError().toStdString();
            return {};
        }
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }
};

TEST_F(TextForms, EveryFormReadsAsAReferenceReaderReadsItAndIsWrittenBackAsItCame)
{
    using Code = textfile::Form::Code;
    const QString text = QString::fromUtf8("caf\u00e9 \u20ac\r\n\u201cquoted\u201d\r\n\u266a");
    const Case cases[] = {
        {"utf-8", "caf\xC3\xA9 \xE2\x82\xAC\r\n\xE2\x80\x9Cquoted\xE2\x80\x9D\r\n", Code::Utf8, false, "\r\n", true},
        {"utf-8 with a mark, LF, last line unended", "\xEF\xBB\xBF" "caf\xC3\xA9\n\xE2\x99\xAA", Code::Utf8, true, "\n",
         false},
        {"utf-16le", wide(text + "\r\n", QStringConverter::Utf16LE), Code::Utf16LE, true, "\r\n", true},
        {"utf-16be, CR, last line unended", wide(QString(text).replace("\r\n", "\r"), QStringConverter::Utf16BE),
         Code::Utf16BE, true, "\r", false},
        {"utf-32le, LF", wide(QString(text).replace("\r\n", "\n") + "\n", QStringConverter::Utf32LE), Code::Utf32LE, true,
         "\n", true},
        {"utf-32be", wide(text + "\r\n", QStringConverter::Utf32BE), Code::Utf32BE, true, "\r\n", true},
        {"windows-1252", "caf\xE9 \x80\r\n\x93quoted\x94\r\n", Code::Ansi, false, "\r\n", true},
        {"windows-1252, CR", "caf\xE9\r\x93quoted\x94\r", Code::Ansi, false, "\r", true},
        {"utf-8 lines beside a windows-1252 one", "\xC3\xA9t\xC3\xA9\ncaf\xE9\n\xE2\x99\xAA\n", Code::Ansi, false, "\n",
         true},
        {"invalid utf-8 with a mark", "\xEF\xBB\xBFok\r\n\xC3(\xFF\r\n\xE2\x82", Code::Ansi, true, "\r\n", false},
        {"one line, no line end", "plain", Code::Utf8, false, "\r\n", false},
    };
    QStringList files;
    for (const Case& c : cases) {
        files << home() + QString("/form%1.txt").arg(files.size());
        writeFile(files.last(), c.bytes);
    }
    const QJsonObject reference = referenceLines(files);
    ASSERT_EQ(reference.size(), files.size());
    const QString added = QString::fromUtf8("na\u00efve \u20ac");
    for (qsizetype i = 0; i < files.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString path = appPath() + QString("\\form%1.txt").arg(i);
        QStringList lines;
        textfile::Form form;
        ASSERT_TRUE(textfile::readLines(path, lines, fs::cap::kMedium, form));
        QStringList theirs;
        for (const QJsonValue& v : reference[files[i]].toArray())
            theirs << v.toString();
        EXPECT_EQ(lines, theirs);
        EXPECT_EQ(form.code, c.code);
        EXPECT_EQ(form.bom, c.bom);
        EXPECT_EQ(form.lineEnd, c.lineEnd);
        EXPECT_EQ(form.lastEnded, c.lastEnded);

        // Written back unchanged: the same bytes.
        ASSERT_TRUE(textfile::writeLines(path, lines, form));
        EXPECT_EQ(readFile(files[i]).toHex(' ').toStdString(), c.bytes.toHex(' ').toStdString());

        // A line added: the file keeps its form and reads as the reference reads it.
        ASSERT_TRUE(textfile::writeLines(path, lines + QStringList{added}, form));
        QStringList again;
        textfile::Form formAgain;
        ASSERT_TRUE(textfile::readLines(path, again, fs::cap::kMedium, formAgain));
        EXPECT_EQ(again, lines + QStringList{added});
        EXPECT_EQ(formAgain.code, c.code);
        EXPECT_EQ(formAgain.bom, c.bom);
        EXPECT_EQ(formAgain.lineEnd, c.lineEnd);
        theirs.clear();
        for (const QJsonValue& v : referenceLines({files[i]})[files[i]].toArray())
            theirs << v.toString();
        EXPECT_EQ(again, theirs);
        // In a file all of Windows-1252 the new line is Windows-1252 as well.
        if (c.code == Code::Ansi && !form.utf8Letters)
            EXPECT_TRUE(readFile(files[i]).contains("na\xEFve \x80"));
    }
}

// Lines added to the end of a file another program wrote (a log) go in the file's own form: its
// code without a second mark, its line end, Windows-1252 in a file of it, and after an ending
// for a last line left without one; the file reads as the reference reads it, its lines first.
TEST_F(TextForms, LinesAppendedKeepTheFormOfTheFileTheyAreAddedTo)
{
    using Code = textfile::Form::Code;
    const QString text = QString::fromUtf8("caf\u00e9 \u20ac\r\n\u266a");
    // Longer than the start an append looks at, cut there inside a UTF-8 sequence, no line break.
    const QByteArray longLine = QByteArray("xy") + QByteArray(8000, 'a').replace("a", "\xE2\x82\xAC");
    const Case cases[] = {
        {"utf-8", "caf\xC3\xA9\r\n", Code::Utf8, false, "\r\n", true},
        {"utf-8 with a mark, LF, last line unended", "\xEF\xBB\xBF" "caf\xC3\xA9\n\xE2\x99\xAA", Code::Utf8, true, "\n",
         false},
        {"utf-16le", wide(text + "\r\n", QStringConverter::Utf16LE), Code::Utf16LE, true, "\r\n", true},
        {"utf-16be, CR, last line unended", wide(QString(text).replace("\r\n", "\r"), QStringConverter::Utf16BE),
         Code::Utf16BE, true, "\r", false},
        {"utf-32le, LF", wide(QString(text).replace("\r\n", "\n") + "\n", QStringConverter::Utf32LE), Code::Utf32LE, true,
         "\n", true},
        {"windows-1252, CR", "caf\xE9\r\x93quoted\x94\r", Code::Ansi, false, "\r", true},
        {"utf-8 lines beside a windows-1252 one", "\xC3\xA9t\xC3\xA9\ncaf\xE9\n", Code::Ansi, false, "\n", true},
        {"a long utf-8 line, unended", longLine, Code::Utf8, false, "\r\n", false},
        {"no file yet", QByteArray(), Code::Utf8, false, "\r\n", true},
    };
    QStringList files;
    for (const Case& c : cases) {
        files << home() + QString("/log%1.txt").arg(files.size());
        if (!c.bytes.isEmpty())
            writeFile(files.last(), c.bytes);
    }
    QJsonObject before = referenceLines(files.mid(0, files.size() - 1));
    const QStringList added{QString::fromUtf8("na\u00efve \u20ac"), "plain"};
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString path = appPath() + QString("\\log%1.txt").arg(i);
        ASSERT_TRUE(textfile::appendLines(path, added));
        ASSERT_TRUE(textfile::appendLine(path, "last"));
    }
    const QJsonObject after = referenceLines(files);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(readFile(files[i]).startsWith(c.bytes));
        QStringList theirs;
        for (const QJsonValue& v : after[files[i]].toArray())
            theirs << v.toString();
        QStringList expected;
        for (const QJsonValue& v : before[files[i]].toArray())
            expected << v.toString();
        EXPECT_EQ(theirs, expected + added + QStringList{"last"});
        QStringList lines;
        textfile::Form form;
        ASSERT_TRUE(textfile::readLines(appPath() + QString("\\log%1.txt").arg(i), lines, fs::cap::kMedium, form));
        EXPECT_EQ(lines, theirs);
        EXPECT_EQ(form.code, c.code);
        EXPECT_EQ(form.bom, c.bom);
        EXPECT_EQ(form.lineEnd, c.lineEnd);
        EXPECT_TRUE(form.lastEnded);
        if (c.code == Code::Ansi && !c.bytes.contains("\xC3"))
            EXPECT_TRUE(readFile(files[i]).contains("na\xEFve \x80")); // Windows-1252 as the file is
    }
}

namespace {
// Parses each file named on the command line as XML; prints {file: the root's text} as JSON.
const char* const kXmlReference = R"PY(
import json, sys
import xml.etree.ElementTree as ET
out = {}
for path in sys.argv[1:]:
    out[path] = ET.fromstring(open(path, 'rb').read()).text
print(json.dumps(out))
)PY";
}

// An XML text is read in the code its declaration names, as an XML parser reads it (UTF-16 and
// UTF-32 without a mark known by the declaration's first bytes), and written back in it, a line
// added too.
TEST_F(TextForms, AnXmlTextReadsInTheCodeItsDeclarationNamesAndIsWrittenBackInIt)
{
    using Code = textfile::Form::Code;
    const QString russian = QString::fromUtf8("\u041f\u0440\u0438\u0432\u0435\u0442");
    const auto doc = [](const char* code, const QString& text, const char* end) {
        return QString("<?xml version=\"1.0\" encoding=\"%1\"?>%3<a>%2</a>%3").arg(code, text, end);
    };
    const auto encoded = [](const QString& text, const char* code) {
        QStringEncoder encoder(code);
        return QByteArray(encoder(text));
    };
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;
        Code code;
    } cases[] = {
        {"windows-1251", encoded(doc("windows-1251", russian, "\r\n"), "windows-1251"), russian, Code::Declared},
        {"koi8-r, LF", encoded(doc("KOI8-R", russian, "\n"), "KOI8-R"), russian, Code::Declared},
        // Bytes that would read as UTF-8 are ISO-8859-1's letters here.
        {"iso-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?>\r\n<a>\xC3\xA9t\xE9</a>\r\n",
         QString::fromUtf8("\u00c3\u00a9t\u00e9"), Code::Declared},
        {"utf-16le without a mark", encoded(doc("UTF-16", russian, "\r\n"), "UTF-16LE"), russian, Code::Utf16LE},
        {"utf-16be without a mark, CR", encoded(doc("UTF-16", russian, "\r"), "UTF-16BE"), russian, Code::Utf16BE},
    };
    QStringList files;
    for (const auto& c : cases) {
        files << home() + QString("/xml%1.xml").arg(files.size());
        writeFile(files.last(), c.bytes);
    }
    writeFile(tmp("parseXml.py"), kXmlReference);
    const auto parsed = [this](const QStringList& paths) {
        QProcess python;
        python.start("/usr/bin/python3", QStringList{tmp("parseXml.py")} + paths);
        if (!python.waitForFinished(120000) || python.exitCode() != 0)
            ADD_FAILURE() << "the XML reader failed: " << python.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    };
    const QJsonObject theirs = parsed(files);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(theirs[files[i]].toString(), c.text);
        const QString path = appPath() + QString("\\xml%1.xml").arg(i);
        QStringList lines;
        textfile::Form form;
        ASSERT_TRUE(textfile::readLines(path, lines, fs::cap::kMedium, form));
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[1], "<a>" + c.text + "</a>");
        EXPECT_EQ(form.code, c.code);
        EXPECT_FALSE(form.bom);
        ASSERT_TRUE(textfile::writeLines(path, lines, form));
        EXPECT_EQ(readFile(files[i]).toHex(' ').toStdString(), c.bytes.toHex(' ').toStdString());
        ASSERT_TRUE(textfile::writeLines(path, lines + QStringList{"<!-- added -->"}, form));
        ASSERT_TRUE(textfile::appendLine(path, "<!-- appended -->"));
        EXPECT_EQ(parsed({files[i]})[files[i]].toString(), c.text);
        QStringList again;
        textfile::Form formAgain;
        ASSERT_TRUE(textfile::readLines(path, again, fs::cap::kMedium, formAgain));
        EXPECT_EQ(again, (lines + QStringList{"<!-- added -->", "<!-- appended -->"}));
        EXPECT_EQ(formAgain, form);
    }
}
