#pragma once
#include "core/frmSettings.h"
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QWidget>
#include <array>

// The Genres window: edits a copy of the genre list; Save writes genres.txt and reloads it.
class frmGenreList : public QWidget {
    Q_OBJECT
public:
    using LabelButton = frmSettings::LabelButton;

    static frmGenreList* get();
    static bool exists();
    static void unload();

    LabelButton* lbcSave = nullptr;
    LabelButton* lbcCancel = nullptr;
    LabelButton* lbcExpand = nullptr;
    QLineEdit* txtNewGenre = nullptr;
    LabelButton* lbcAdd = nullptr;
    QListWidget* lstGenres = nullptr; // sorted as entries are added; several can be selected
    LabelButton* lbcDelete = nullptr;
    QGroupBox* frameTools = nullptr;
    std::array<LabelButton*, 4> lbcTool{};

    // The entries in list order.
    QStringList entries() const;
    // How many rows of the list box entries() and addEntry have read since the start (tests: an
    // add of thousands of genres reads the list a few times, not once for each of them).
    static quint64 rowsRead();
    // Adds an entry in its sorted place.
    void addEntry(const QString& text);
    // Adds, each in its sorted place, the texts that no entry equals in lower case; the texts
    // are distinct in lower case. Returns how many were added.
    int addEntries(const QStringList& texts);
    // The same in two steps, so that the window can answer between them (thousands of entries
    // take tens of milliseconds to sort and as many to put in the list box): what the list
    // would hold, then the list filled with it. The fill checks that the list is still as it
    // was read, else it adds the texts anew.
    struct Additions {
        QStringList before; // the entries as they were read
        QStringList added;  // the texts not among them
        QStringList sorted; // before and added in sorted order; empty when the entries were not sorted
    };
    Additions additions(const QStringList& texts) const;
    int addEntries(const Additions& additions);
    // Removes the entries whose lower case is not among `lowered`; the others keep their order,
    // selection and the current entry. Returns how many were removed.
    int removeEntriesNotIn(const QSet<QString>& lowered);

    // Every opening starts as the window was made: Save unchanged, the tools folded away, the
    // text box empty.
    void formLoad();

    void saveGenres();
    void addGenre();
    void deleteSelected();
    void cancel();
    void toggleTools();

private:
    explicit frmGenreList(QWidget* parent = nullptr);
    void entryDoubleClicked(QListWidgetItem* item);
};
