#pragma once
#include <QAnyStringView>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <array>
#include <utility>

// The text fields of a song, kept together in one block of memory: a library of 100,000 songs
// holds 100,000 of them, and memory is what a large library costs most (the system gives it to
// the program as the library is read, at about the cost of reading the file). A block holds the
// texts one after another with a table of where each starts; a field that is empty takes no
// room, and a tag field with the song's own text (the tag's title is the title) shares it. When
// every character of the song's texts is one of the first 256 (Latin-1: nearly every song), each
// takes one byte; otherwise, or when the texts are very long, two (UTF-16). A field of a UTF-16
// block is given out as a QString that shares the block, as a copy of a QString shares its
// text; one of a Latin-1 block as a QString of its own. Either way it stays valid, and
// unchanged, for as long as it is held, whatever happens to the song: the block goes once the
// song and every text given out of it have let go of it. A change of a field makes a new block
// (an editor makes one for many changes at once).
class songTexts {
public:
    enum Field : unsigned char {
        IDnum, ShortName, LongName, Folder, Duration, Title, Artist, Album, Genre, Mood, VolumeLabel,
        // The ID3 tag's fields.
        TrackNum, EncodedBy, URL, Copywrite, OriginalArtist, Composer, Id3Title, Id3Artist, Id3Album, Year, Comment,
        Id3Genre,
        kFields
    };

    songTexts() = default;
    songTexts(const songTexts& other) noexcept;
    songTexts(songTexts&& other) noexcept : m_d(std::exchange(other.m_d, nullptr)) {}
    songTexts& operator=(const songTexts& other) noexcept;
    songTexts& operator=(songTexts&& other) noexcept;
    ~songTexts();

    // The field's text; a null text when it is empty.
    QString get(Field f) const;
    // The field's characters (Latin-1 or UTF-16), valid while this object keeps its block.
    QAnyStringView view(Field f) const;
    bool isEmpty(Field f) const { return length(f) == 0; }
    qsizetype length(Field f) const;
    // Stores one field's text (a new block).
    void set(Field f, QStringView text);
    // The bytes of the block.
    qsizetype blockBytes() const;

    // Changes to several fields, made into one new block by commit (the fields not changed keep
    // their texts as the song holds them when the editor commits). Nothing changes before then.
    class editor {
    public:
        explicit editor(songTexts& texts) : m_texts(texts) {}
        editor(const editor&) = delete;
        editor& operator=(const editor&) = delete;
        ~editor() { commit(); }

        void set(Field f, const QString& text);
        // Plain ASCII bytes as the field's text; false (nothing stored) when a byte is not.
        bool setAscii(Field f, const char* bytes, qsizetype n);
        // The field's text as it will be: the new one when it was changed.
        QAnyStringView view(Field f) const;
        bool changes(Field f) const { return m_changes[f].source != Source::Kept; }
        void commit();

    private:
        enum class Source : unsigned char { Kept, Text, Buffer };
        struct Change {
            Source source = Source::Kept;
            qsizetype start = 0, length = 0; // in m_buffer
        };
        songTexts& m_texts;
        std::array<Change, kFields> m_changes{};
        std::array<QString, kFields> m_given; // the texts set (Source::Text)
        QVarLengthArray<char, 512> m_buffer;  // the ASCII texts set (Source::Buffer)
        bool m_changed = false;
    };

private:
    struct Range {
        qsizetype start = 0, length = 0;
    };
    Range range(Field f) const;
    const unsigned char* bytes() const;
    bool latin1() const;
    void release() noexcept;

    QTypedArrayData<char16_t>* m_d = nullptr;
};
