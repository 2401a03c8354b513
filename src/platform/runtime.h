#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <functional>

// The old runtime's semantics that the program relies on, in one place: numeric value of
// text, rounding, number texts, the clock and the random generator.
namespace rt {

// Value of the leading number of a text: blanks, tabs and line feeds are skipped anywhere,
// then an optional sign, digits, a decimal point and an exponent ("E" or "D"); "&H" and "&O"
// prefixes read hex and octal. "12abc" is 12, "abc" is 0, " 1 2" is 12.
double val(const QString& text);

// Rounding half to even, as the old conversions do: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
double roundHalfEven(double x);
// Round to a number of decimals, half to even.
double round(double x, int decimals = 0);
// To a 16-bit integer (the old Integer) or a 32-bit one (Long), rounding half to even;
// *overflow is set (and 0 returned) when the value does not fit.
int cInt(double x, bool* overflow = nullptr);
qint32 cLng(double x, bool* overflow = nullptr);
// Largest whole number not above x (the old Int), and x without its fraction (Fix).
double intPart(double x);
double fix(double x);

// A number as text without a leading blank: up to 15 significant digits, no trailing zeros,
// "2.5" stays "2.5", 1E+16 and 1E-05 in the old exponent form.
QString str(double x);
// The Format patterns the program uses on numbers: digits "0" and "#", one ".", grouping ","
// (for example "0", "00", "0.00", "#,##0", "#,##0.00", "0.#"); rounds half away from zero as Format does.
QString format(double x, const QString& pattern);

// The clock. Tests fix it with setClock; the tick count is monotonic milliseconds.
QDateTime now();
QDate today();
// Seconds since midnight, with the fraction (the old Timer).
double timer();
// Milliseconds of a monotonic clock (the old GetTickCount).
qint64 tickCount();
// "hh:mm:ss", 24-hour.
QString timeText();
QString timeText(const QTime& t);
// "mm-dd-yyyy".
QString dateText();
void setClock(std::function<QDateTime()> clock);      // empty function: the real clock
void setTickSource(std::function<qint64()> ticks);    // empty function: the real one

// One random generator for the program (the old Rnd / Randomize).
void randomize(double seed);
// A number in [0, 1).
double rnd();

}
