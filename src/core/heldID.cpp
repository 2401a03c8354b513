#include "core/heldID.h"
#include <QHash>

namespace {
// Each held number's key with the count of its holders. Never freed: songs that static lists
// hold still let go of their numbers after every other static is gone.
QHash<quint64, quint32>& held()
{
    static auto* numbers = new QHash<quint64, quint32>();
    return *numbers;
}

int digitCount(int n)
{
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

constexpr quint64 key(quint64 value, int digits) { return value * 16 + quint64(digits); }
}

heldID::heldID(const heldID& other) : m_key(other.m_key)
{
    add(m_key);
}

heldID& heldID::operator=(const heldID& other)
{
    if (other.m_key != m_key) {
        remove(m_key);
        m_key = other.m_key;
        add(m_key);
    }
    return *this;
}

heldID::~heldID()
{
    remove(m_key);
}

void heldID::hold(const QString& id)
{
    const quint64 k = keyOf(id);
    if (k == m_key)
        return;
    remove(m_key);
    m_key = k;
    add(m_key);
}

int heldID::holders(const QString& id)
{
    const quint64 k = keyOf(id);
    return k == 0 ? 0 : int(held().value(k));
}

bool heldID::isHeld(int second, int n)
{
    return held().contains(key(quint64(second) * 100000 + quint64(n), digitCount(second) + 5));
}

quint64 heldID::keyOf(const QString& id)
{
    const qsizetype size = id.size();
    if (size < 6 || size > 10)
        return 0;
    quint64 value = 0;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return 0;
        value = value * 10 + (u - u'0');
    }
    return key(value, int(size));
}

void heldID::add(quint64 key)
{
    if (key != 0)
        ++held()[key];
}

void heldID::remove(quint64 key)
{
    if (key == 0)
        return;
    QHash<quint64, quint32>& numbers = held();
    const auto it = numbers.find(key);
    if (it == numbers.end())
        return;
    if (--*it == 0)
        numbers.erase(it);
}
