// The forms the fuzzy compares of toolBox read texts in, for tables of many texts: a text is
// reduced once and looked up, where a compare would reduce it again for every other text.
#pragma once
#include <QString>

namespace toolBox {

// fuzzyEquals(a, b) is fuzzyEqualsKey(a, true) not being empty and equal to
// fuzzyEqualsKey(b, false).
QString fuzzyEqualsKey(const QString& text, bool first);

// The second text of fuzzyContains as fuzzyNeedle holds it. Unless signsAlone,
// fuzzyContains(first, second) is fuzzyHaystack(first) not being empty and holding `reduced`.
struct fuzzyNeedleForm {
    QString reduced;
    bool signsAlone = false;
};
fuzzyNeedleForm fuzzyNeedleOf(const QString& second);
QString fuzzyHaystack(const QString& first);

}
