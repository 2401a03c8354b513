#include "core/toolBox.h"
#include "core/fuzzyForms.h"
#include "core/heldID.h"
#include "core/mainModule.h"
#include "core/appLinks.h"
#include "platform/binfile.h"
#include "platform/drives.h"
#include "platform/cdAudio.h"
#include "platform/durations.h"
#include "platform/PictureBox.h"
#include "platform/ui.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "platform/shell.h"
#include "platform/textfile.h"
#include <QStringBuilder>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <unistd.h>
#include <array>
#include <charconv>
#include "core/frmConfirm.h"
#include "platform/dialogs.h"
#include "platform/questions.h"
#include "platform/registry.h"
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include "platform/appPath.h"
#include "platform/batchText.h"

namespace toolBox {

// ---- Known file types

namespace {
constexpr int kMaxFileTypes = 500;
const QString kNoType = QStringLiteral("notype");

struct KnownTypes {
    bool read = false;
    QString storeFile; // the store the list was read from
    QStringList types;
    QSet<QString> lower;
};
KnownTypes g_types;

KnownTypes& knownTypes()
{
    if (!g_types.read || g_types.storeFile != registry::filePath())
        reloadFileTypes();
    return g_types;
}
}

void reloadFileTypes()
{
    g_types = KnownTypes();
    g_types.read = true;
    g_types.storeFile = registry::filePath();
    for (int n = 1; n <= kMaxFileTypes; ++n) {
        const QString v = registry::getSetting("velloquin", "fileTypes", "type" + QString::number(n), kNoType);
        if (v.toLower() == kNoType)
            break;
        g_types.types << v;
        g_types.lower.insert(v.toLower());
    }
}

QStringList fileTypes()
{
    return knownTypes().types;
}

bool isMusicFileType(const QString& extension)
{
    const QString ext = extension.toLower();
    if (ext == kNoType)
        return false;
    return knownTypes().lower.contains(ext);
}

bool saveFileType(int n, const QString& type)
{
    const bool ok = registry::saveSetting("velloquin", "fileTypes", "type" + QString::number(n), type);
    g_types.read = false; // read again at the next question
    return ok;
}

void clearFileTypes()
{
    registry::deleteSection("velloquin", "fileTypes");
    g_types = KnownTypes();
    g_types.read = true;
    g_types.storeFile = registry::filePath();
}

bool isValidFileType(const QString& type)
{
    if (type.isEmpty() || type.size() > 32)
        return false;
    for (QChar c : type)
        if (!c.isLetterOrNumber())
            return false;
    return true;
}

// ---- Text tools and path guessers

int ansiCode(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u < 0x100))
        return u;
    return static_cast<unsigned char>(textfile::toAnsi(QString(c)).at(0));
}

namespace {

// A letter of any script: "über" begins with one, as "uber" does.
bool isLetter(QChar c)
{
    if (c.unicode() < 0x80)
        return (c.unicode() >= u'A' && c.unicode() <= u'Z') || (c.unicode() >= u'a' && c.unicode() <= u'z');
    return c.isLetter();
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// titleCase of a view of a text; dotsAsBlanks: each "_" and "." is read as a blank first.
QString titleCaseOf(QStringView text, bool dotsAsBlanks = false)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar* w = out.data();
    bool capital = true;
    for (QChar c : text) {
        if (dotsAsBlanks && (c == u'_' || c == u'.'))
            c = u' ';
        const char16_t u = c.unicode();
        if (u == u' ')
            capital = true;
        if (u >= 0x80) {
            // A sign that only case mapping makes a letter of another script stays as written:
            // the micro sign of "µ-Ziq" is no Greek capital Mu.
            const QChar changed = capital ? c.toUpper() : c.toLower();
            *w++ = changed.script() == c.script() ? changed : c;
        }
        else if (capital)
            *w++ = QChar(u >= u'a' && u <= u'z' ? char16_t(u - 32) : u);
        else
            *w++ = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
        capital = capital && u == u' ';
    }
    return out;
}

// A name that would mean "this folder" or "the one above" on a device or in a batch line.
bool onlyDots(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c != u'.')
            return false;
    return true;
}

// C0 and C1 controls: U+0080..U+009F come from bytes no code page gives a character to.
bool isControl(QChar c) { return c.unicode() < 32 || (c.unicode() >= 127 && c.unicode() < 0xA0); }

QString cutExtension(const QString& name)
{
    for (int i = name.size() - 1; i >= 1; --i)
        if (name[i] == u'.')
            return name.left(i);
    return name;
}

QString dropTrailingBackslash(const QString& path)
{
    return path.endsWith(u'\\') ? path.left(path.size() - 1) : path;
}

// Which of the four argument slots of the fuzzy compares a text fills: each folds its own set.
enum class FuzzySide { EqualsFirst, EqualsSecond, ContainsFirst, ContainsSecond };

// The scripts whose marks are accents: a word written without them is the same word ("elka",
// "Ёлка"; "αθηνα", "Αθηνά"), as is a Hebrew or Arabic word without its vowel points, which
// most writing leaves out ("שלום", "שָׁלוֹם"; "كتاب", "كِتَاب"). Elsewhere a mark makes another
// letter or word (a kana voicing mark, a vowel sign of Devanagari, Thai or Bengali) and is kept.
// A mark over a digit, a blank or a sign is no part of a word.
bool marksAreAccents(QChar::Script script)
{
    return script == QChar::Script_Latin || script == QChar::Script_Greek || script == QChar::Script_Cyrillic ||
           script == QChar::Script_Hebrew || script == QChar::Script_Arabic || script == QChar::Script_Common ||
           script == QChar::Script_Inherited;
}

// A selector of how a character is drawn (emoji or text, a form of an ideograph): no letter.
bool isVariationSelector(char32_t c)
{
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x180B && c <= 0x180F);
}

// A sign of the program's one-byte code page that the compares have always read as a letter
// (or, on the searched side, dropped): true when `upper` is one, with what it reads as. The
// signs are those of codes 135, 147, 152, 155, 159, 165, 175, 191 and 255.
bool codePageFold(char16_t upper, FuzzySide side, QString& reads)
{
    if (side != FuzzySide::EqualsFirst) {
        switch (upper) {
        case u'\u2021': reads = "C"; return true;  // 135
        case u'\u201C': reads = "AE"; return true; // 147
        case u'\u02DC': reads = "Y"; return true;  // 152
        case u'\u203A': reads = "E"; return true;  // 155
        case u'\u00A5': reads = "N"; return true;  // 165
        case u'\u00AF': reads = "A"; return true;  // 175
        case u'\u00FF': reads = "U"; return true;  // 255
        case u'\u0178': reads = side == FuzzySide::ContainsFirst ? "Y" : QString(); return true; // 159
        default: break;
        }
    }
    if (upper == u'\u00BF' && (side == FuzzySide::EqualsSecond || side == FuzzySide::ContainsSecond)) {
        reads = "O"; // 191
        return true;
    }
    return false;
}

// A text as the fuzzy compares read it: letters and digits of every script, upper-cased, "&"
// as "AND" (dropped when andWord is off); compatibility forms (full- and half-width forms,
// ligatures, circled digits) as the characters they stand for; the accents of the alphabetic
// scripts dropped, "ß" as "SS"; the marks of other scripts kept, composed with their letters.
QString fuzzyReduce(const QString& text, FuzzySide side, bool andWord = true)
{

    bool ascii = true;
    for (QChar ch : text)
        ascii = ascii && ch.unicode() < 0x80;
    // A letter written as a base and its accent ("e" and U+0301) reads as the one character.
    const QString composed = ascii ? QString() : text.normalized(QString::NormalizationForm_C);
    const QString& in = ascii ? text : composed;

    QString out;
    out.reserve(in.size());
    QChar::Script base = QChar::Script_Common; // the script of the last letter: a mark belongs to it
    bool decomposed = false;
    bool keptMark = false;
    auto append = [&out](char32_t c) {
        if (QChar::requiresSurrogates(c)) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(static_cast<char16_t>(c));
        }
    };
    auto add = [&](char32_t c) {
        if (c < 0x80) {
            const char16_t u = QChar(static_cast<char16_t>(c)).toUpper().unicode();
            const bool letter = u >= u'A' && u <= u'Z';
            if (letter || (u >= u'0' && u <= u'9'))
                out += QChar(u);
            else if (u == u'&' && andWord)
                out += QStringLiteral("AND");
            base = letter ? QChar::Script_Latin : QChar::Script_Common;
            return;
        }
        if (QChar::isMark(c)) {
            if (isVariationSelector(c) || marksAreAccents(base))
                return;
            append(c);
            keptMark = true;
            return;
        }
        if (!QChar::isLetterOrNumber(c)) {
            base = QChar::Script_Common;
            return;
        }
        base = QChar::script(c);
        const char32_t upper = QChar::toUpper(c);
        if (upper == 0xDF || upper == 0x1E9E)
            out += QStringLiteral("SS"); // "ß" reads as "SS"
        else
            append(upper);
    };

    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar ch = in[i];
        if (ch.unicode() < 0x80) { // the common case, without the foldings
            add(ch.unicode());
            continue;
        }
        char32_t code = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < in.size() && in[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(ch, in[i + 1]);
            ++i;
        } else if (QString reads; codePageFold(ch.toUpper().unicode(), side, reads)) {
            out += reads;
            base = QChar::Script_Latin;
            continue;
        }
        // A compatibility form reads as what it stands for; a letter of the alphabetic scripts
        // as its letter and its accents. Other letters stay whole ("ガ", a Hangul syllable).
        const QChar::Decomposition tag = QChar::decompositionTag(code);
        if (tag == QChar::NoDecomposition || (tag == QChar::Canonical && !marksAreAccents(QChar::script(code)))) {
            add(code);
            continue;
        }
        decomposed = true;
        const QString parts = QString::fromUcs4(&code, 1).normalized(QString::NormalizationForm_KD);
        for (const char32_t part : parts.toUcs4())
            add(part);
    }
    // A half-width voicing mark kept with its kana: the two read as the one voiced kana.
    if (decomposed && keptMark)
        return out.normalized(QString::NormalizationForm_C);
    return out;
}

// A text as it reads to the eye, for a search of signs alone: compatibility forms folded, case
// folded, without variation selectors and other invisible formatting characters.
QString literalForm(const QString& text)
{
    QString out;
    const QString folded = text.normalized(QString::NormalizationForm_KC);
    out.reserve(folded.size());
    for (const char32_t c : folded.toUcs4())
        if (!isVariationSelector(c) && QChar::category(c) != QChar::Other_Format)
            out += QString::fromUcs4(&c, 1);
    return out.toCaseFolded();
}

} // namespace

QString makeDeviceSafeName(const QString& rawText)
{
    // A name read from a disk may hold the in-program forms of characters that names on a player
    // cannot hold: they are dropped as the characters themselves are.
    const QString text = drives::toShown(rawText);
    // Plain printable ASCII with nothing to drop or replace, the common case, stays as it is.
    if (std::all_of(text.begin(), text.end(), [](QChar ch) {
            switch (ch.unicode()) {
            case u'*': case u':': case u'?': case u'/': case u'\\': case u'>': case u'|': case u'+': case u'"':
            case u'<': case u',': case u'&': case u'\'':
                return false;
            default: return ch.unicode() >= 32 && ch.unicode() < 127;
            }
        }))
        return onlyDots(text) ? QStringLiteral("_") : text;
    static const QString dropped = QStringLiteral("*:?/\\>|+\u00BF\u00AB\u00BB\"<");
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        if (dropped.contains(ch) || isControl(ch))
            continue;
        const char16_t c = ch.unicode();
        QString piece;
        if (c == u'Ç') piece = "C";
        else if (c == u'û' || c == u'ü' || c == u'ù' || c == u'ú') piece = "u";
        else if (c == u'é' || ansiCode(ch) == 130) piece = "e";
        else if (c == u'ä' || c == u'â' || c == u'à' || c == u'å' || c == u'á') piece = "a";
        else if (c == u'¢' || c == u'ç') piece = "c";
        else if (c == u'ë' || c == u'ê' || c == u'è') piece = "e";
        else if (c == u'î' || c == u'ï' || c == u'ì') piece = "i";
        else if (c == u'Å' || c == u'Ä') piece = "A";
        else if (c == u'É') piece = "E";
        else if (c == u'æ') piece = "ae";
        else if (c == u'Æ') piece = "AE";
        else if (c == u'ö' || c == u'ô' || c == u'ò' || c == u'ó') piece = "o";
        else if (c == u'ÿ') piece = "y";
        else if (c == u'Ö') piece = "O";
        else if (c == u'Ü') piece = "U";
        else if (c == u'£') piece = "L";
        else if (c == u'¥') piece = "Y";
        else if (c == u'ƒ') piece = "f";
        else if (c == u'ñ') piece = "n";
        else if (c == u'Ñ') piece = "N";
        else if (c == u'ª') piece = "a";
        else if (c == u'º') piece = "deg";
        else if (c == u'½') piece = "half";
        else if (c == u'¼') piece = "quarter";
        else if (c == u'¡') piece = "!";
        else if (c == u',' || c == u'&') piece = "_";
        else if (c == u'\'') piece = " ";
        else piece = QString(ch);
        const int code = ansiCode(piece[0]);
        if (code > 128 || code < 32)
            piece = "_";
        out += piece;
    }
    // A character of the program's stand-ins' range goes to the disk as itself.
    return onlyDots(out) ? QStringLiteral("_") : drives::fromText(out);
}

QString guessTitleFromFilename(const QString& fileName)
{
    // The name without its extension; of its parts between "-", the last one from its first
    // letter on, else the one before it so, else the whole name as it is.
    QStringView name = fileName;
    for (qsizetype i = name.size() - 1; i >= 1; --i)
        if (name[i] == u'.') {
            name.truncate(i);
            break;
        }
    const auto fromLetter = [](QStringView part) {
        const auto letter = std::find_if(part.begin(), part.end(), isLetter);
        return part.sliced(letter - part.begin());
    };
    const qsizetype last = name.lastIndexOf(QChar(u'-'));
    QStringView part = fromLetter(name.sliced(last + 1));
    if (part.isEmpty() && last >= 0) {
        const qsizetype before = last == 0 ? -1 : name.lastIndexOf(QChar(u'-'), last - 1);
        part = fromLetter(name.sliced(before + 1, last - before - 1));
    }
    // A guess is read as a text: it holds the name's own characters.
    return drives::toShown(part.isEmpty() ? titleCaseOf(name) : titleCaseOf(part, true));
}

QString guessFromFilenameParts(const QString& partName, const QString& fileName)
{
    const int wanted = partName.toLower() == u"album" ? 1 : 0;
    const QString name = cutExtension(fileName);
    int part = 0;
    bool started = false;
    QString out;
    for (QChar c : name) {
        if (c == u'-') {
            ++part;
            started = false;
            continue;
        }
        if (part != wanted)
            continue;
        if (isDigit(c)) {
            if (started)
                out += c;
        } else if (isLetter(c)) {
            out += c;
            started = true;
        } else if (c == u' ') {
            if (started)
                out += c;
        } else if (c == u'_' || c == u'.') {
            if (started)
                out += u' ';
        }
    }
    if (part == 0)
        return QStringLiteral("Misc");
    if (part == 1 && wanted == 1)
        return QStringLiteral("Misc");
    return out;
}

QString guessFromFolderName(const QString& folderPath)
{
    QStringView path = folderPath;
    if (path.endsWith(u'\\'))
        path.chop(1);
    const QString result = titleCaseOf(path.sliced(path.lastIndexOf(QChar(u'\\')) + 1));
    if (result.size() == 2 && result.endsWith(u':'))
        return QStringLiteral("???");
    return drives::toShown(result);
}

QString guessFromParentFolderName(const QString& folderPath)
{
    QStringView path = folderPath;
    if (path.endsWith(u'\\'))
        path.chop(1);
    const qsizetype last = path.lastIndexOf(QChar(u'\\'));
    if (last <= 0)
        return QStringLiteral("Misc");
    const qsizetype before = path.lastIndexOf(QChar(u'\\'), last - 1);
    if (before < 0)
        return QStringLiteral("Misc");
    const QString result = path.sliced(before + 1, last - before - 1).toString();
    if (result.size() == 2 && result.endsWith(u':'))
        return QStringLiteral("???");
    return drives::toShown(result);
}

QString titleCase(const QString& text)
{
    return titleCaseOf(text);
}

bool fuzzyEquals(const QString& first, const QString& second)
{
    const QString a = fuzzyReduce(first, FuzzySide::EqualsFirst);
    if (a.isEmpty())
        return false;
    const QString b = fuzzyReduce(second, FuzzySide::EqualsSecond);
    if (b.isEmpty())
        return false;
    return a == b;
}

bool fuzzyContains(const QString& first, const QString& second)
{
    return fuzzyNeedle(second).foundIn(first);
}

fuzzyNeedleForm fuzzyNeedleOf(const QString& second)
{
    fuzzyNeedleForm form;
    form.reduced = fuzzyReduce(second, FuzzySide::ContainsSecond);
    // Signs alone ("♥", "!!", "—", "&"): the signs themselves are looked for, never every text
    // (nor every "and").
    form.signsAlone = !second.isEmpty() &&
                      (form.reduced.isEmpty() ||
                       (second.contains(u'&') && fuzzyReduce(second, FuzzySide::ContainsSecond, false).isEmpty()));
    return form;
}

fuzzyNeedle::fuzzyNeedle(const QString& second)
{
    fuzzyNeedleForm form = fuzzyNeedleOf(second);
    m_reduced = std::move(form.reduced);
    m_signsAlone = form.signsAlone;
    if (m_signsAlone)
        m_signs = literalForm(second).trimmed();
}

namespace {
// The first text of fuzzyContains reduced: a text of plain ASCII without "&" (nearly every
// field) reduces to its letters, upper-cased, and its digits, made in `room`.
QStringView reduceFirst(const QString& first, QString& room)
{
    const qsizetype n = first.size();
    room.resize(n);
    char16_t* out = reinterpret_cast<char16_t*>(room.data());
    const char16_t* in = reinterpret_cast<const char16_t*>(first.utf16());
    qsizetype kept = 0;
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = in[i];
        if (c >= 0x80 || c == u'&') {
            room = fuzzyReduce(first, FuzzySide::ContainsFirst);
            return room;
        }
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            out[kept++] = c;
    }
    return QStringView(out, kept);
}
}

bool fuzzyNeedle::foundIn(const QString& first) const
{
    if (first.isEmpty())
        return false;
    if (m_signsAlone)
        return !m_signs.isEmpty() && literalForm(first).contains(m_signs);
    static thread_local QString room;
    const QStringView a = reduceFirst(first, room);
    return !a.isEmpty() && a.contains(m_reduced);
}

QString fuzzyHaystack(const QString& first)
{
    QString room;
    return reduceFirst(first, room).toString();
}

QString fuzzyEqualsKey(const QString& text, bool first)
{
    return fuzzyReduce(text, first ? FuzzySide::EqualsFirst : FuzzySide::EqualsSecond);
}

QString stripLeadingNumber(const QString& text)
{
    bool seenNonDigit = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isLetter(c))
            return text.mid(i);
        if (!seenNonDigit && isDigit(c))
            continue;
        seenNonDigit = true;
        if (c != u'_' && c != u' ' && c != u'-')
            return text.mid(i);
    }
    return text;
}

QString replaceText(const QString& text, const QString& searched, const QString& replacement)
{
    if (searched.isEmpty())
        return text;
    QString out = text;
    const bool replacementMatches = replacement.contains(searched, Qt::CaseInsensitive);
    // Searching on from the inserted replacement lets it join the text after it in a new match.
    // A replacement that keeps the text from shrinking could do that forever ("ab" -> "xa" in
    // "abb"); after more rounds than any finite run needs, the search moves past it instead.
    const qsizetype rounds = 4 * (text.size() + 1);
    qsizetype from = 0;
    for (qsizetype round = 0;; ++round) {
        const qsizetype at = out.indexOf(searched, from, Qt::CaseInsensitive);
        if (at < 0)
            return out;
        out = out.left(at) + replacement + out.mid(at + searched.size());
        from = (replacementMatches || round >= rounds) ? at + replacement.size() : at;
    }
}

QString makeFilenameSafe(const QString& text)
{
    QString out = drives::toShown(text);
    for (const char* bad : {"?", "/", "\\", ":", "*"})
        out = replaceText(out, QString::fromLatin1(bad), QStringLiteral("_"));
    out.removeIf([](QChar c) { return c == u'"' || c == u'<' || c == u'>' || c == u'|' || isControl(c); });
    return onlyDots(out) ? QStringLiteral("_") : drives::fromText(out);
}

QString visibleName(const QString& stem)
{
    if (!stem.isEmpty() && !stem.startsWith(u'.'))
        return stem;
    qsizetype at = 0;
    while (at < stem.size() && (stem[at] == u'.' || stem[at] == u' '))
        ++at;
    return at == stem.size() ? QStringLiteral("_") : stem.mid(at);
}

// ---- File tools

void printCentered(PictureBox* box, const QString& caption)
{
    if (!box)
        return;
    // The caption reads in full: where this machine gives the box a wider font than the one the
    // buttons were drawn for, it is printed smaller, so that it keeps as far from the right
    // edge as the centring puts it from the left (30 twips to the right of the middle).
    QFont font = ui::fontToFit(box->font(), caption, ui::px(ui::width(box) - 60), box->height());
    int x = ui::width(box) / 2;
    QLabel* sizer = appLinks::get().sizerLabel();
    // Measured in the font it is printed in, every property of it (none taken from the window).
    font.setResolveMask(QFont::AllPropertiesResolved);
    sizer->setFont(font);
    sizer->setText(caption);
    sizer->adjustSize();
    x = x - ui::width(sizer) / 2 + 30;
    if (x < 20)
        x = 20;
    box->printText(x, 0, caption, font);
}

namespace {
QString g_lastFoundDrive;

struct fileError {
    int number = 0; // 0: none
    const char* text = "";
};

// Why a file cannot be opened for reading, as the old file errors name it; its length when it can.
// With `mustRead` false, only why nothing is there: a file that is there but cannot be read (no
// permission), a pipe or a device, is there.
fileError openError(const QString& path, qint64* length = nullptr, bool mustRead = true)
{
    const fs::Look l = path.isEmpty() ? fs::Look() : fs::look(path);
    const QString& h = l.host;
    if (path.isEmpty() || h.isEmpty()) {
        if (path.size() >= 2 && path[1] == ':')
            return {68, "Device unavailable"};
        return {52, "Bad file name or number"};
    }
    // The track files of an audio CD in an optical drive.
    if (h.startsWith(QLatin1String("/dev/sr"))) {
        QByteArray cda;
        if (cdAudio::trackFile(h, cda)) {
            if (length)
                *length = cda.size();
            return {};
        }
        const QString drive = QFileInfo(h).path();
        if (cdAudio::isOpticalDevice(drive))
            return cdAudio::discFiles(drive).empty() ? fileError{71, "Disk not ready"} : fileError{53, "File not found"};
    }
    if (l.kind == fs::Look::Kind::Folder)
        return {75, "Path/File access error"};
    if (l.kind == fs::Look::Kind::Nothing)
        return l.folderThere ? fileError{53, "File not found"} : fileError{76, "Path not found"};
    if (!mustRead) {
        if (length)
            *length = l.kind == fs::Look::Kind::File ? l.size : 0;
        return {};
    }
    // A pipe, socket or device is no song file, and opening a pipe would wait for a writer.
    if (l.kind != fs::Look::Kind::File)
        return {75, "Path/File access error"};
    if (!l.readable)
        return {70, "Permission denied"};
    if (length)
        *length = l.size;
    return {};
}
}

namespace {
// The answer of fileExists and fileReadable: the drive of a file found is remembered, an error
// other than "file not found" logged.
bool found(const QString& path, const fileError& e)
{
    if (e.number == 0) {
        if (path.size() >= 2 && path[1] == ':')
            g_lastFoundDrive = path.left(1);
        return true;
    }
    if (e.number != 53) {
        char number[8];
        const char* end = std::to_chars(number, number + sizeof number, e.number).ptr;
        const QString error = QLatin1StringView(number, end) % u" : " % QLatin1StringView(e.text);
        // A step that looks at a list of files that are gone meets this error for each of them.
        mainModule::debugLogAlike(u"Error accessing file [" % drives::toShown(path) % u"].  " % error,
                                  u"Error accessing file [...].  " % error, true);
    }
    return false;
}
}

bool fileExists(const QString& path, qint64* length)
{
    return found(path, openError(path, length, false));
}

bool fileReadable(const QString& path, qint64* length)
{
    return found(path, openError(path, length));
}

bool fileReadableUnlogged(const QString& path)
{
    const fileError e = openError(path);
    return e.number == 0 && found(path, e);
}

readError whyNotReadable(const QString& path)
{
    const fileError e = openError(path);
    return {e.number, QString::fromLatin1(e.text)};
}

QString lastFoundDrive()
{
    return g_lastFoundDrive;
}

bool killAndConfirm(const QString& path)
{
    fs::remove(path);
    doEvents();
    const fileError e = openError(path);
    if (e.number == 0)
        return false;
    if (e.number == 53)
        return true;
    mainModule::logError("toolBox.killAndConfirm", QString::number(e.number) + " " + e.text);
    return false;
}

void removeEmptyFolders(const QString& folder)
{
    // C:\a\b\c removes C:\a\b\c, then C:\a\b\, then C:\a\; a folder that stays keeps its parents.
    QString path = folder;
    for (int i = path.size() - 1; i >= 0; --i) {
        if (path[i] != '\\')
            continue;
        fs::removeDir(path);
        path = path.left(i + 1);
    }
}

QString makeFolderIn(const QString& parent, const QString& name, const QString& title, const QString& procedure)
{
    auto refuse = [&title](const QString& why) {
        dialogs::msgBox(why, dialogs::vbOKOnly | dialogs::vbExclamation, title);
        return QString();
    };
    if (parent.isEmpty())
        return refuse("Choose a drive that is ready first: the new folder is made inside the folder shown.");
    // A name is one folder: none of the characters Windows keeps out of names, and not "." or "..".
    static const QString kForbidden = QStringLiteral("\\/:*?\"<>|");
    const QString trimmed = name.trimmed();
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return kForbidden.contains(c) || c < QChar(32); }) ||
        trimmed == "." || trimmed == ".." || trimmed.isEmpty())
        return refuse("\"" + name + "\" cannot be the name of a folder: a name is not \".\" or \"..\" and holds none of "
                      "the characters \\ / : * ? \" < > |.");
    const QString folder = (parent.endsWith('\\') ? parent : parent + '\\') + name;
    if (fs::exists(folder))
        return refuse("There is already a folder or file named \"" + name + "\" in " + drives::toShown(parent) + ".");
    if (!fs::makeDir(folder) || !fs::dirExists(folder)) {
        mainModule::logError(procedure, "could not make the folder " + drives::toShown(folder));
        return refuse("The folder " + drives::toShown(folder) +
                      " could not be made: the drive may be full, read-only or not yours to "
                      "write to.");
    }
    return folder;
}

QString getFileExtension(const QString& name)
{
    const int p = name.lastIndexOf('.');
    return p < 0 ? name : name.mid(p + 1);
}

namespace {
// The most bytes of a name a file system holds.
constexpr qsizetype kNameBytes = 255;

// The bytes a name takes on the disk: a character held for a byte or a forbidden character
// (the stand-ins, U+F000..U+F0FF) is one byte there, any other its UTF-8.
qsizetype charBytes(QStringView s, qsizetype i, qsizetype& step)
{
    const char16_t c = s[i].unicode();
    step = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        step = 2;
        return 4;
    }
    if (c >= 0xF000 && c <= 0xF0FF)
        return 1;
    return c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
}

qsizetype nameBytes(QStringView s)
{
    qsizetype bytes = 0, step = 1;
    for (qsizetype i = 0; i < s.size(); i += step)
        bytes += charBytes(s, i, step);
    return bytes;
}

// The whole characters from the start of s that take at most `room` bytes.
QStringView cutToBytes(QStringView s, qsizetype room)
{
    qsizetype bytes = 0, step = 1, i = 0;
    for (; i < s.size(); i += step) {
        const qsizetype width = charBytes(s, i, step);
        if (bytes + width > room)
            break;
        bytes += width;
    }
    return s.left(i);
}

// The extension of a name to keep through a cut (with its dot): a short one only.
qsizetype extensionStart(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && name.size() - dot <= 16 ? dot : name.size();
}
}

QString fitFilename(const QString& name)
{
    if (name.size() * 3 <= kNameBytes || nameBytes(name) <= kNameBytes)
        return name;
    const qsizetype at = extensionStart(name);
    const QString extension = name.mid(at);
    const QString mark = "~" + QString::fromLatin1(
                                   QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    const qsizetype room = kNameBytes - nameBytes(mark + extension);
    return cutToBytes(QStringView(name).left(at), room).toString() + mark + extension;
}

QString numberedFilename(const QString& name, int n)
{
    const qsizetype dot = name.lastIndexOf('.');
    const QString suffix = " (" + QString::number(n) + ")";
    const QString numbered = dot > 0 ? name.left(dot) + suffix + name.mid(dot) : name + suffix;
    if (numbered.size() * 3 <= kNameBytes || nameBytes(numbered) <= kNameBytes)
        return numbered;
    const qsizetype at = extensionStart(name);
    const QString extension = name.mid(at);
    return cutToBytes(QStringView(name).left(at), kNameBytes - nameBytes(suffix + extension)).toString() + suffix +
           extension;
}

bool copyArrived(const QString& where, const QString& source, qint64 sourceLength, const QString& target)
{
    const qint64 copied = fs::length(target);
    if (copied >= 0 && copied == sourceLength)
        return true;
    const QString shownTarget = drives::toShown(target), shownSource = drives::toShown(source);
    mainModule::logError(where, copied < 0
                                    ? "the copy [" + shownTarget + "] of [" + shownSource + "] is missing"
                                    : "the copy [" + shownTarget + "] has " + QString::number(copied) +
                                          " bytes, its source [" + shownSource + "] " + QString::number(sourceLength));
    return false;
}

bool holdsMpegAudio(const QString& path)
{
    binfile::FileSource src(path);
    return src.isOpen() && durations::mpegMs(src) > 0;
}

bool verifyFileSize(const QString& path, double size)
{
    const fileError e = openError(path);
    if (e.number != 0) {
        mainModule::logError("toolBox.verifyFileSize", QString::number(e.number) + " " + e.text);
        return false;
    }
    return static_cast<double>(fs::length(path)) == size;
}

bool isHttpAddress(const QString& text)
{
    if (text.isEmpty() || (text.front() != u'h' && text.front() != u'H'))
        return false; // nearly every line of a list
    return text.startsWith(u"http://", Qt::CaseInsensitive) || text.startsWith(u"https://", Qt::CaseInsensitive);
}

namespace {
// Any control character, and the line and paragraph separators, which break a line as well.
bool isAnyControl(QChar c)
{
    return c.category() == QChar::Other_Control || c.unicode() == 0x2028 || c.unicode() == 0x2029;
}
}

bool hasControls(const QString& text)
{
    return std::any_of(text.begin(), text.end(), isAnyControl);
}

QString escapeControls(const QString& text)
{
    if (!hasControls(text))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (!isAnyControl(c))
            out += c;
        else if (c == u'\r')
            out += u"\\r";
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\t')
            out += u"\\t";
        else if (c.unicode() < 0x100)
            out += QString("\\x") + QString::number(c.unicode(), 16).rightJustified(2, u'0').toUpper();
        else
            out += QString("\\u") + QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper();
    }
    return out;
}

namespace {
quint64 g_lookedForControls = 0;
}

quint64 charactersLookedForControls() { return g_lookedForControls; }

QString blankControls(const QString& text)
{
    g_lookedForControls += static_cast<quint64>(text.size());
    if (!hasControls(text))
        return text;
    QString out = text;
    for (QChar& c : out)
        if (isAnyControl(c))
            c = u' ';
    return out;
}

namespace {
int g_playsAsked = 0;
}

int askPlay() { return ++g_playsAsked; }

bool lastPlayAsked(int play) { return play == g_playsAsked; }

bool openWithSystemPlayer(const QString& where, const QString& pathOrAddress)
{
    if (appLinks::get().programEnding())
        return false;
    if (shell::openDocument(pathOrAddress))
        return true;
    // A file's path is shown as the user reads it; a web address holds no such names.
    const QString shown = drives::toShown(pathOrAddress);
    mainModule::logError(where, "no program of this computer took [" + shown + "]");
    // Where the built-in player is the one chosen and cannot play now, it is no way out.
    const QString wayOut = mainModule::fellBack()
                               ? ". The built-in player, which the settings choose, cannot play on this computer "
                                 "now (" + mainModule::fellBackReason() + ")."
                               : ", or choose the built in player in the settings.";
    dialogs::msgBox("No program on this computer opens " + shown +
                        "\r\nChoose a default player for this kind of file on your desktop" + wayOut,
                    dialogs::vbOKOnly | dialogs::vbExclamation);
    return false;
}

QString compareVersion(const QString& line)
{
    return compareVersion(line, mainModule::progVer());
}

QString compareVersion(const QString& line, const QString& programVersion)
{
    QString v = line.toLower();
    if (v.startsWith("<ver>"))
        v = v.mid(5);
    if (v.endsWith("</ver>"))
        v.chop(6);
    const QStringList theirs = v.split('.');
    const QStringList ours = programVersion.toLower().split('.');
    for (int i = 0; i < std::max(theirs.size(), ours.size()); ++i) {
        const QString a = i < theirs.size() ? theirs[i] : QString("0");
        const QString b = i < ours.size() ? ours[i] : QString("0");
        bool okA = false, okB = false;
        const qlonglong na = a.toLongLong(&okA);
        const qlonglong nb = b.toLongLong(&okB);
        int c = 0;
        if (okA && okB)
            c = na < nb ? -1 : (na > nb ? 1 : 0);
        else
            c = a.compare(b);
        if (c != 0)
            return c > 0 ? ">" : "<";
    }
    return "=";
}

QString readDeviceTag(const QString& driveLetter)
{
    mainModule::debugLog("Looking for device type tag on " + driveLetter, false);
    // The marker is one short line; whatever else stands on a player under that name (a huge
    // file, a folder, a pipe) is no marker and must not hold up the start.
    constexpr qint64 kMost = 4096;
    QByteArray bytes;
    if (!fs::readHead(driveLetter + ":\\vlqn.nfo", kMost, bytes) || bytes.isEmpty())
        return QString();
    // Read in the code of the file (a mark's UTF-16 too) before it is cut at its first line end.
    const QString text = textfile::decode(bytes);
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    if (end == text.size() && bytes.size() == kMost) // no line that short
        return QString();
    return text.left(end);
}

QString getHostFromURL(const QString& address)
{
    const int a = address.indexOf("//");
    if (a < 0)
        return QString();
    const int b = address.indexOf('/', a + 2);
    if (b < 0)
        return QString();
    return address.mid(a + 2, b - a - 2);
}

QString makeRandomID()
{
    constexpr int kSeconds = 86400;
    constexpr int kLeast = 10000, kMost = 99999;
    // Draws a number from 10,000 to 99,999, as the old generator did.
    const auto draw = [] {
        int n = 0;
        do {
            n = static_cast<int>(rt::intPart(rt::rnd() * 99999 + 10000));
        } while (n > kMost);
        return n;
    };
    // A number no song or feed item holds. A scan or a load makes thousands within one second and
    // the second comes back every day: a held number is drawn again, and once the second's
    // numbers keep being held (its 90,000 fill up), the draws go on in the seconds after it. While
    // the clock stays in its second, the draws begin in the second they last went on to: a second
    // found crowded is not drawn from again and again (until numbers are let go).
    constexpr int kDrawsASecond = 4;
    static int drawnAt = -1;     // the clock's second at the last call
    static quint64 released = 0; // the numbers let go by then
    static int from = -1;        // the second the draws begin in while both stay
    const int now = static_cast<int>(rt::intPart(rt::timer())) % kSeconds;
    if (now != drawnAt || heldID::releases() != released) {
        drawnAt = now;
        released = heldID::releases();
        from = now;
    }
    int second = from;
    int n = 0;
    bool found = false;
    for (int step = 0; step < kSeconds && !found; ++step) {
        second = (from + step) % kSeconds;
        for (int d = 0; d < kDrawsASecond && !found; ++d) {
            n = draw();
            found = !heldID::isHeld(second, n);
        }
    }
    if (found)
        from = second;
    // Draws in every second found held numbers: the first free number in order.
    for (int step = 0; step < kSeconds && !found; ++step) {
        second = (from + step) % kSeconds;
        for (n = kLeast; n <= kMost && !found; ++n)
            found = !heldID::isHeld(second, n);
        if (found)
            --n;
    }
    // The second's text is made once for each second: a load gives thousands of songs their numbers.
    static int textSecond = -1;
    static QString secondText;
    if (second != textSecond || secondText.isNull()) {
        secondText = rt::str(second);
        textSecond = second;
    }
    char digits[8];
    const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return secondText % QLatin1StringView(digits, end);
}

QString makeDerivedID(const QString& seed, const std::function<bool(const QString&)>& taken)
{
    // FNV-1a over the seed's UTF-16 code units, then a step of a 64-bit LCG for each refusal.
    quint64 h = 0xcbf29ce484222325ull;
    for (const QChar c : seed) {
        h ^= c.unicode();
        h *= 0x100000001b3ull;
    }
    constexpr int kTries = 1000;
    for (int i = 0; i < kTries; ++i) {
        // The high bits are the better mixed.
        const quint64 v = h >> 16;
        const int second = static_cast<int>(v % 86400);
        const int n = 10000 + static_cast<int>((v / 86400) % 90000);
        const QString id = rt::str(second) + QString::number(n);
        if (!taken(id))
            return id;
        h = h * 6364136223846793005ull + 1442695040888963407ull;
    }
    return makeRandomID();
}

// ---- Durations and CD track files

QString getCDABytes(const QString& path)
{
    QByteArray bytes;
    const fs::ReadResult read = fs::fileExists(path) ? fs::readAll(path, bytes, fs::cap::kTrackFile) : fs::ReadResult{};
    if (!read) {
        mainModule::logError("toolBox.getCDABytes", read.tooLarge() ? read.refusal(path) : "53 File not found");
        return {};
    }
    if (bytes.isEmpty()) {
        mainModule::debugLog("Error in toolBox.getCDABytes() : 62 Input past end of file", true);
        return {};
    }
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString byteToBinary(unsigned char b)
{
    QString out(8, u'0');
    for (int i = 0; i < 8; ++i)
        if (b & (0x80 >> i))
            out[i] = u'1';
    return out;
}

QString byteToHex(unsigned char b)
{
    return QString::asprintf("%02X", b);
}

double mp3Seconds(binfile::Source& src)
{
    // The frames themselves give the playing length: MPEG-1, 2 and 2.5 alike, behind any ID3v2
    // tags (and the cover art in them), from a Xing, Info or VBRI frame count when there is one.
    // A file whose content is another format (a WAV file named ".mp3") is measured as what it is.
    const qint64 ms = durations::ofSource(src);
    if (ms > 0)
        return double(ms) / 1000.0;
    // No frame that its neighbour confirms: an estimate from the first header that looks like one,
    // over the bytes between the tags. A rate index without a rate (free format, or the reserved
    // 1111) counts as 128 kbit/s.
    static const int kRates[16] = {128, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 128};
    binfile::Scanner scan(src);
    qint64 start = 0, end = 0;
    durations::mpegAudioRange(src, start, end);
    const qint64 length = end - start;
    int third = 0;
    bool firstCandidate = true;
    bool xing = false;
    QByteArray after; // the 155 bytes after the first candidate
    for (qint64 p = start; p < end; ++p) {
        // A huge file without a header in its first megabytes (a zeroed download) is not
        // walked to its end: its length is unknown, as for a file that cannot be read.
        if (p - start > durations::kMaxFrameGap)
            return 0;
        const int b1 = scan.byteAt(p);
        if (b1 < 0)
            break;
        if (b1 != 0xFF)
            continue;
        const int b2 = scan.byteAt(p + 1);
        if (b2 < 0)
            break;
        if (b2 != 0xFA && b2 != 0xFB)
            continue;
        if (firstCandidate) {
            firstCandidate = false;
            after = src.read(p + 2, 155);
            after.append(QByteArray(155 - after.size(), ' ')); // past the end reads as blanks
            if (after.toLower().contains("xing")) {
                const int b3 = scan.byteAt(p + 2);
                if (b3 >= 0)
                    third = b3;
                xing = true;
                break;
            }
        }
        const int b3 = scan.byteAt(p + 2);
        if (b3 < 0)
            break;
        third = b3;
        if ((third >> 4) != 15 && ((third >> 2) & 3) != 3)
            break;
    }

    double bitrate = 0;
    if (xing) {
        const qsizetype at = std::max<qsizetype>(after.indexOf("Xing"), 0);
        const QByteArray block = after.mid(at) + QByteArray(16, ' ');
        const qint32 frames = static_cast<qint32>(binfile::be32(block, 8));
        const qint32 bytes = static_cast<qint32>(binfile::be32(block, 12));
        if (frames > 0 && bytes > 0) {
            const int srIndex = (third >> 2) & 3;
            const double sampleRate = srIndex == 0 ? 44100 : (srIndex == 1 ? 48000 : 32000);
            const double frameSize = rt::roundHalfEven(double(bytes) / frames);
            bitrate = 1000 * rt::roundHalfEven(sampleRate * frameSize / 144 / 1000);
        }
    }
    if (!(bitrate > 0))
        bitrate = kRates[third >> 4] * 1000.0;
    return 8.0 * double(length) / bitrate;
}

double getMp3Duration(const QString& path)
{
    binfile::FileSource src(path);
    if (src.isOpen())
        return mp3Seconds(src);
    // A pipe, socket or device is no song file: refused unopened, as any reader of files does.
    const QString why = src.notAFile() ? "75 Path/File access error (" + src.errorString() + ")" : "53 File not found";
    const QString error = "Error in toolbox.getMp3Duration() : " + why;
    mainModule::debugLogAlike(error + "\r\n" + drives::toShown(path), error, true);
    return 0;
}

qint32 getAnyDuration(const QString& path, bool* measured)
{
    if (measured)
        *measured = false;
    const qint64 ms = durations::ofFile(path);
    if (ms <= 0) {
        const QString error = "Error in toolbox.getAnyDuration() : 13 Type mismatch";
        mainModule::debugLogAlike(error, error, true);
        return 0;
    }
    bool overflow = false;
    const qint32 seconds = rt::cLng(double(ms) / 1000.0, &overflow);
    if (measured)
        *measured = !overflow;
    return overflow ? 0 : seconds;
}

// ---- ID3v1 write

qint64 disableID3v2Tag(const QString& path)
{
    QFile f;
    if (path.isEmpty() || !fs::fileExists(path))
        throw fileIOError(53, "File not found");
    if (!fs::openExisting(path, f, QIODevice::ReadWrite | QIODevice::Unbuffered))
        throw fileIOError(75, "Path/File access error");
    const qint64 length = f.size();
    qint64 start = 0;
    {
        binfile::FileSource src(path);
        if (!src.isOpen())
            throw fileIOError(75, "Path/File access error");
        start = durations::afterLeadingTags(src);
    }
    if (start <= 0 || start >= length)
        return 0;
    // Forward a block at a time: each block is read before the place it goes to is written. A
    // long file on a slow player takes a while: the window answers meanwhile, the user's
    // commands held.
    const commandHold held;
    constexpr qint64 kBlock = qint64(1) << 20;
    constexpr qint64 kTurnMs = 20;
    QByteArray block;
    for (qint64 from = start; from < length; from += kBlock) {
        const qint64 n = std::min(kBlock, length - from);
        if (!f.seek(from) || (block = f.read(n)).size() != n || !f.seek(from - start) || f.write(block) != n)
            throw fileIOError(75, "Path/File access error: the sound could not be moved to the start of the file");
        if (msSinceEvents() >= kTurnMs)
            doEvents();
    }
    if (!f.resize(length - start) || !fs::syncToDisk(f.handle(), [] { doEvents(); }))
        throw fileIOError(75, "Path/File access error: the file could not be cut after its sound");
    return start;
}

QByteArray makeID3v1Tag(const QString& title, const QString& artist, const QString& album, const QString& year,
                        const QString& comment, unsigned char genre)
{
    auto field = [](const QString& text, int width) {
        QByteArray b = textfile::toAnsi(text).left(width);
        return b + QByteArray(width - b.size(), ' ');
    };
    QByteArray tag = "TAG";
    tag += field(title, 30);
    tag += field(artist, 30);
    tag += field(album, 30);
    tag += field(year, 4);
    tag += field(comment, 30);
    tag += static_cast<char>(genre);
    return tag;
}

// ---- Confirm dialog

namespace {
ConfirmResult g_confirmResult;
}

const ConfirmResult& confirmResult()
{
    return g_confirmResult;
}

void askConfirm(const QString& message, const QString& caption1, const QString& caption2,
                const QString& caption3, const QString& caption4, const QString& checkboxCaption)
{
    // This question's own answer: another question may use the window once this one is
    // answered, before this call returns (one asked meanwhile by a timer or a network reply
    // waits for this one, and is shown before the wait of this one has returned).
    ConfirmResult answer;
    const auto giveAnswer = qScopeGuard([&answer] { g_confirmResult = answer; });
    // A question open now is answered first: the window is that question's until then.
    if (!questions::awaitTurn())
        return;
    frmConfirm::unload(); // every question starts from the design state
    QPointer<frmConfirm> f = frmConfirm::get();
    const QString captions[4] = {caption1, caption2, caption3, caption4};
    for (int n = 1; n <= 4; ++n) {
        f->cmd[n]->setVisible(!captions[n - 1].isEmpty());
        f->cmd[n]->setText(captions[n - 1]);
    }
    if (!checkboxCaption.isEmpty()) {
        f->chk->setText(checkboxCaption);
        f->chk->setChecked(true);
        f->chk->show();
    } else {
        f->chk->hide();
    }
    f->lblMsg->setText(message);
    questions::askModal(f, [f, &answer] {
        if (f)
            answer = {f->button, f->checked};
    });
    if (f && frmConfirm::exists() && frmConfirm::get() == f)
        frmConfirm::unload();
}

}
