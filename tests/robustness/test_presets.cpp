/*
 * Checks that a damaged mood-ring presets file keeps its whole presets and its unreadable text
 * through a save. Three presets are written as text lines, and damaged copies are written to the
 * presets file and loaded. Whole presets must load unchanged, and then savePreset adds a new one,
 * answered through the dialog responder. After a reload, every earlier preset must be the same and
 * the new one must be last. Text that could not be read must stand unchanged at the end of the
 * saved file.
 */
#include "moods/frmMood.h"
#include "moods/genreManager.h"
#include "platform/textfile.h"
#include "support/fixture.h"
#include "support/mutate.h"
#include <QCoreApplication>

using namespace genreManager;

namespace {

// Each preset is three header lines, then seven gnode blocks of seven lines each. The genre line
// of node n is therefore at index 3 + 7n + 5; for n = 2 that is 22. genres.value(n) is empty past
// the list's end, and only nodes with a genre are marked spawned. x = 1000 + 250n and y = 3100 -
// 125n, so node 6 sits at 2500, 2350.
QStringList presetLines(const QString& name, const QString& emo, const QStringList& genres)
{
    QStringList out{"<preset>", " name:" + name, " emo:" + emo};
    for (int n = 0; n <= 6; ++n) {
        const QString genre = genres.value(n);
        out << " <gnode>" << QString("  spawned:") + (genre.isEmpty() ? "false" : "true") << "  num:" + QString::number(n)
            << "  x:" + QString::number(1000 + 250 * n) << "  y:" + QString::number(3100 - 125 * n) << "  genre:" + genre
            << " </gnode>";
    }
    return out << "</preset>";
}

// Compares name, emo and each dot's spawned, genre, x and y; num is not compared. The loop runs
// over a's dots and indexes b's dots with the same n.
bool samePreset(const moodRingPreset& a, const moodRingPreset& b)
{
    if (a.name != b.name || a.emo != b.emo)
        return false;
    for (size_t n = 0; n < a.dots.size(); ++n) {
        const gNode& x = a.dots[n];
        const gNode& y = b.dots[n];
        if (x.spawned != y.spawned || x.genre != y.genre || x.x != y.x || x.y != y.y)
            return false;
    }
    return true;
}

const moodRingPreset* presetNamed(const QString& name)
{
    // Preset indices run from 1 to presetCount().
    for (int i = 1; i <= presetCount(); ++i)
        if (getPreset(i).name == name)
            return &getPreset(i);
    return nullptr;
}

}

class PresetRobustness : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        initMoodRing();
    }
    void TearDown() override
    {
        frmMood::unload();
        // Objects scheduled with deleteLater by the unload are destroyed here, before the next
        // test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        VqTest::TearDown();
    }
};

// A damaged presets file loses none of its text: the whole presets load as they stand, and the
// next preset saved writes them all back, readable again, with the damaged parts as they were.
TEST_F(PresetRobustness, DamagedPresetsKeepTheWholeOnesThroughASave)
{
    frmMood::get()->show();
    // Three presets: one with genres only on nodes 0 and 2, one with an accented name and only the
    // last node set, and one with an empty emo and all seven nodes set.
    const QList<QStringList> presets = {
        presetLines("evening", "0-any", {"rock", "", "jazz"}),
        presetLines("café crème", "happy", {"", "", "", "", "", "", "1-(all)"}),
        presetLines("work", "", {"blues", "pop", "ska", "punk", "soul", "funk", "trance"}),
    };
    QStringList seedLines;
    for (const QStringList& p : presets)
        seedLines += p;
    const QString file = home() + "/moodring_presets";
    // The questions: the presets that could not be read are named; the preset saved is named.
    dialogs::setResponder([](const dialogs::Question& q) -> QVariant {
        // The message naming unread presets is accepted, and the name prompt gets "Fresh One". Any
        // other question fails the test and is answered with a cancel or an empty string.
        if (q.kind == dialogs::Kind::MsgBox && q.text.contains(" could not be read:\r\n"))
            return dialogs::vbOK;
        if (q.kind == dialogs::Kind::InputBox && q.text == "Enter preset name")
            return QString("Fresh One");
        ADD_FAILURE() << "unexpected question: " << q.text.toStdString();
        return q.kind == dialogs::Kind::MsgBox ? QVariant(dialogs::vbCancel) : QVariant(QString());
    });
    mutate::run({textfile::encodeLines(seedLines)}, 1603, [&](const QByteArray& bytes) {
        writeFile(file, bytes);
        loadPresets();
        const QString text = textfile::decode(bytes);
        // Matched without regard to case because the reader lower-cases lines: there is at most
        // one preset per <preset> tag.
        ASSERT_LE(presetCount(), text.count("<preset>", Qt::CaseInsensitive));
        // Presets the damage left whole load as they stand (the reader lower-cases every line;
        // these are lower case already).
        for (const QStringList& p : presets) {
            if (!mutate::holdsLines(bytes, p))
                continue;
            // Strips the six-character prefix " name:". The emo prefix " emo:" is five characters,
            // and the genre prefix "  genre:" is eight.
            const QString name = p[1].mid(6);
            const moodRingPreset* held = presetNamed(name);
            ASSERT_TRUE(held) << name.toStdString();
            EXPECT_EQ(held->emo, p[2].mid(5));
            for (int n = 0; n <= 6; ++n)
                EXPECT_EQ(held->dots[size_t(n)].genre, p[3 + 7 * n + 5].mid(8));
        }

        // Copied before the save, since the save and the reload replace what getPreset returns.
        std::vector<moodRingPreset> before;
        for (int i = 1; i <= presetCount(); ++i)
            before.push_back(getPreset(i));
        const QStringList unread = unreadPresetText();
        savePreset();
        const QStringList saved = textfile::splitLines(textfile::decode(readFile(file)));
        ASSERT_GE(saved.size(), unread.size());
        // The unread text must fill the end of the saved file, line for line.
        ASSERT_EQ(saved.mid(saved.size() - unread.size()), unread);
        loadPresets();
        ASSERT_EQ(presetCount(), int(before.size()) + 1);
        for (size_t i = 0; i < before.size(); ++i)
            ASSERT_TRUE(samePreset(getPreset(int(i) + 1), before[i])) << "preset " << i + 1;
        // Lower case, since the reader lower-cases every line.
        EXPECT_EQ(getPreset(presetCount()).name, "fresh one");
    }, {.count = 900});
}
