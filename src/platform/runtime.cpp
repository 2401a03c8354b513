/*
 * Implements the rt functions: text to number, rounding and range-checked integer conversion,
 * number to text, a clock and tick source that tests can replace, and a 24-bit linear congruential
 * random generator. When g_clock or g_ticks is set, it replaces the system clock or tick count for
 * every reading. randomize() sets g_seed and rnd() advances it, so a given seed always yields the
 * same sequence. timeOfDay() and timeText() keep static caches keyed by the current second.
 */
#include "platform/runtime.h"
#include <QElapsedTimer>
#include <cmath>
#include <cstring>
#include <limits>

namespace rt {
namespace {
std::function<QDateTime()> g_clock;
std::function<qint64()> g_ticks;
// The state rnd() starts from when randomize() has not been called.
quint32 g_seed = 0x50000;

bool skippable(QChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}

double val(const QString& text)
{
    // Blanks are removed before parsing, so " 1 2" is read as "12".
    QString s;
    s.reserve(text.size());
    for (QChar c : text)
        if (!skippable(c))
            s += c;
    // Digits stop at the first one invalid for the base: "&H1F" is 31, while "&O19" stops at the 9
    // and gives 1.
    if (s.startsWith("&H", Qt::CaseInsensitive) || s.startsWith("&O", Qt::CaseInsensitive)) {
        const int base = s[1].toUpper() == 'H' ? 16 : 8;
        quint64 v = 0; // wraps on runaway digits instead of overflowing
        for (int i = 2; i < s.size(); ++i) {
            const int d = s[i].isDigit() ? s[i].digitValue()
                          : (base == 16 && s[i].toUpper() >= 'A' && s[i].toUpper() <= 'F') ? s[i].toUpper().unicode() - 'A' + 10
                                                                                              : -1;
            if (d < 0 || d >= base)
                break;
            v = v * base + d;
        }
        // Going through qint64 makes a value with the top bit set negative: "&HFFFFFFFFFFFFFFFF"
        // is -1.
        return static_cast<double>(static_cast<qint64>(v));
    }
    int i = 0;
    QString num;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        num += s[i++];
    // Only the first point is taken, so "1.2.3" reads as 1.2.
    bool digits = false, point = false;
    while (i < s.size()) {
        if (s[i].isDigit() && s[i].unicode() < 128) {
            num += s[i++];
            digits = true;
        } else if (s[i] == '.' && !point) {
            num += s[i++];
            point = true;
        } else {
            break;
        }
    }
    // A lone sign or point, such as "-" or ".", gives 0.
    if (!digits)
        return 0;
    if (i < s.size() && (s[i].toUpper() == 'E' || s[i].toUpper() == 'D')) {
        QString exp = "e";
        int j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            exp += s[j++];
        bool expDigits = false;
        while (j < s.size() && s[j].isDigit() && s[j].unicode() < 128) {
            exp += s[j++];
            expDigits = true;
        }
        if (expDigits)
            num += exp;
    }
    return num.toDouble();
}

double roundHalfEven(double x)
{
    // This relies on the floating-point rounding mode being left at its default.
    return std::nearbyint(x); // the default rounding mode is to nearest, ties to even
}

double round(double x, int decimals)
{
    if (decimals <= 0)
        return roundHalfEven(x);
    // For example, round(0.125, 2) scales to 12.5, rounds to 12 and returns 0.12.
    const double f = std::pow(10.0, decimals);
    return roundHalfEven(x * f) / f;
}

int cInt(double x, bool* overflow)
{
    const double r = roundHalfEven(x);
    // The negated test also fails NaN, which is then reported as overflow. cInt(32767.5) rounds to
    // 32768 and overflows.
    const bool bad = !(r >= -32768.0 && r <= 32767.0);
    if (overflow)
        *overflow = bad;
    return bad ? 0 : static_cast<int>(r);
}

qint32 cLng(double x, bool* overflow)
{
    const double r = roundHalfEven(x);
    const bool bad = !(r >= -2147483648.0 && r <= 2147483647.0);
    if (overflow)
        *overflow = bad;
    return bad ? 0 : static_cast<qint32>(r);
}

double intPart(double x) { return std::floor(x); }
double fix(double x) { return std::trunc(x); }

QString str(double x)
{
    // This also covers -0, which prints as "0".
    if (x == 0)
        return "0";
    if (!std::isfinite(x))
        return x > 0 ? "Infinity" : (x < 0 ? "-Infinity" : "NaN");
    const double ax = std::fabs(x);
    // Here 1e16 prints as "1.00000000000000E+16"; the mantissa trims to "1" and the result is
    // "1E+16". For 1e-5 the exponent keeps two digits: "1E-05".
    if (ax >= 1e15 || ax < 1e-4) {
        QString s = QString::number(x, 'E', 14);
        const int e = s.indexOf('E');
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        if (mant.contains('.')) {
            while (mant.endsWith('0'))
                mant.chop(1);
            if (mant.endsWith('.'))
                mant.chop(1);
        }
        const QChar sign = exp[0];
        exp = exp.mid(1);
        while (exp.size() > 2 && exp.startsWith('0'))
            exp.remove(0, 1);
        return mant + "E" + sign + exp;
    }
    // The decimals are 14 minus floor(log10), which gives 15 significant digits. For 2.5 that is
    // 14 decimals, trimmed to "2.5".
    QString s = QString::number(x, 'f', std::max(0, 14 - static_cast<int>(std::floor(std::log10(ax)))));
    if (s.contains('.')) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
    return s;
}

QString format(double x, const QString& pattern)
{
    const int dot = pattern.indexOf('.');
    const QString intPat = dot < 0 ? pattern : pattern.left(dot);
    const QString fracPat = dot < 0 ? QString() : pattern.mid(dot + 1);
    const bool group = intPat.contains(',');
    const int minInt = intPat.count('0');
    const int maxFrac = fracPat.count('0') + fracPat.count('#');
    const int minFrac = fracPat.count('0');

    // Format rounds half away from zero.
    const double f = std::pow(10.0, maxFrac);
    // The 1e-9 nudge makes halves that fall a hair short after scaling still round up. Example:
    // 1234.5 with "#,##0" gives scaled 1235, printed as "1,235".
    const double scaled = std::floor(std::fabs(x) * f + 0.5 + 1e-9);
    QString digits = QString::number(scaled, 'f', 0);
    // The padding keeps at least one integer digit: 0.05 with "0.00" gives "005", so ip is "0" and
    // fp is "05".
    while (digits.size() <= maxFrac)
        digits.prepend('0');
    QString ip = digits.left(digits.size() - maxFrac);
    QString fp = digits.mid(digits.size() - maxFrac);
    while (fp.size() > minFrac && fp.endsWith('0'))
        fp.chop(1);
    // Leading zeros are stripped and then restored up to minInt, so a pattern of only "#" prints 0
    // as an empty string.
    qsizetype zeros = 0;
    while (zeros < ip.size() && ip[zeros] == u'0')
        ++zeros;
    ip.remove(0, zeros);
    while (ip.size() < minInt)
        ip.prepend('0');
    if (group && ip.size() > 3) {
        for (int i = ip.size() - 3; i > 0; i -= 3)
            ip.insert(i, ',');
    }
    QString out = ip;
    // The point is shown when fraction digits remain or when the pattern ends in ".".
    if (dot >= 0 && (!fp.isEmpty() || pattern.endsWith('.')))
        out += "." + fp;
    // This avoids "-0": -0.001 with "0.00" scales to 0 and prints "0.00".
    const bool negative = x < 0 && (scaled != 0);
    return negative ? "-" + out : out;
}

QDateTime now()
{
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

QDate today() { return now().date(); }

namespace {
// The local time of day, as now() gives it. The system's conversion to local time looks at the
// time zone file each time; within one second of UTC the local second is the same (offsets are
// whole seconds), so one conversion a second serves every clock reading of that second.
QTime timeOfDay()
{
    // A fixed clock bypasses the per-second cache.
    if (g_clock)
        return g_clock().time();
    static qint64 convertedSecond = -1;
    static int secondStartMs = 0;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = ms / 1000;
    if (second != convertedSecond) {
        // Only the start of the second is converted to local time; the milliseconds are added back
        // below.
        secondStartMs = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::LocalTime).time().msecsSinceStartOfDay();
        convertedSecond = second;
    }
    return QTime::fromMSecsSinceStartOfDay(secondStartMs + int(ms - second * 1000));
}
}

double timer()
{
    return timeOfDay().msecsSinceStartOfDay() / 1000.0;
}

qint64 tickCount()
{
    if (g_ticks)
        return g_ticks();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

QString timeText(const QTime& t)
{
    // As t.toString("HH:mm:ss") writes it, without reading a format each time (the log asks
    // for one a line).
    if (!t.isValid())
        return QString();
    // Each part has two digits, written over the ':' filler at positions 0-1, 3-4 and 6-7.
    const int parts[3] = {t.hour(), t.minute(), t.second()};
    QString out(8, ':');
    for (int i = 0; i < 3; ++i) {
        out[3 * i] = QChar(char16_t('0' + parts[i] / 10));
        out[3 * i + 1] = QChar(char16_t('0' + parts[i] % 10));
    }
    return out;
}
QString timeText()
{
    // Made once a second: the log asks for it a line.
    static int shownSecond = -1;
    static QString shown;
    const QTime t = timeOfDay();
    // An invalid time gives -1, so the text is rebuilt on every such call.
    const int second = t.isValid() ? t.msecsSinceStartOfDay() / 1000 : -1;
    if (second < 0 || second != shownSecond) {
        shown = timeText(t);
        shownSecond = second;
    }
    return shown;
}
QString dateText() { return today().toString("MM-dd-yyyy"); }

void setClock(std::function<QDateTime()> clock) { g_clock = std::move(clock); }
void setTickSource(std::function<qint64()> ticks) { g_ticks = std::move(ticks); }

void randomize(double seed)
{
    // The seed's single-precision bits, folded into the state: the same seed gives the same sequence.
    const float f = static_cast<float>(seed);
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    const quint32 folded = ((bits >> 16) ^ bits) & 0xFFFF;
    // The state keeps 24 bits: 16 folded from the float's two halves and its low byte.
    g_seed = ((folded << 8) | (bits & 0xFF)) & 0xFFFFFF;
}

double rnd()
{
    // A step of a 24-bit generator; dividing by 2^24 keeps the result below 1.
    g_seed = (g_seed * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    return g_seed / 16777216.0;
}

}
