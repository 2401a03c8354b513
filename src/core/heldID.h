#pragma once
#include <QAnyStringView>
#include <QString>
#include <QtGlobal>

// An ID number held by a song or a feed item. While any heldID holds a number, makeRandomID
// (toolBox) gives it to no one else: a scan or a load that makes thousands of numbers within one
// second, and a number made at the same second of another day, never repeat one that is held.
//
// Only numbers of the form makeRandomID makes are counted (six to ten digits); any other text (a
// CD track's id, "-1") can never be made, so it needs no holding. Copies hold the number too. The
// numbers are kept for the user-interface thread, which makes and holds them all.
class heldID {
public:
    heldID() = default;
    heldID(const heldID& other);
    heldID& operator=(const heldID& other);
    ~heldID();

    // Holds id in place of the number held so far.
    void hold(QAnyStringView id);

    // How many objects hold the number (0 for a text of another form).
    static int holders(const QString& id);
    // Whether the text is of the form counted here (holders then says how many hold it).
    static bool counts(const QString& id);
    // Whether the number of the seconds since midnight `second` followed by the five digits of n
    // (10000 to 99999), as makeRandomID writes it, is held.
    static bool isHeld(int second, int n);
    // How many numbers have stopped being held so far (their last holder let go).
    static quint64 releases();
    // Room for this many more numbers, made at once (a large load makes the table grow in one
    // step before it starts, rather than again and again while it runs).
    static void reserve(qsizetype more);
    // Has the place of the number in the table fetched into the cache: a load that will hold a
    // number once it has read the rest of the record asks for it as the record begins, and the
    // memory is read meanwhile.
    static void prefetch(QAnyStringView id);

private:
    // The number as a key: its value and its count of digits; 0 for a text of another form.
    static quint64 keyOf(QAnyStringView id);
    static void add(quint64 key);
    static void remove(quint64 key);

    quint64 m_key = 0;
};
