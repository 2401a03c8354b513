/*
 * Tests the search assistant: each term is built by picking a field, running its click handler,
 * typing a value and adding it, and the checks read the filter text built up and what reaches the
 * main window's search box.
 */
#include "mainWindowTest.h"

namespace {
class SearchAssistant : public MainWindowTest {
protected:
    void add(frmSearchAssist* a, const QString& field, const QString& value)
    {
        // The value is typed only after the click handler has run, because that handler clears the
        // value box.
        a->cmbField->setCurrentIndex(a->cmbField->findText(field));
        a->cmbFieldClick();
        a->txtValue->setText(value);
        a->addTerm();
    }
};
}

TEST_F(SearchAssistant, TermsAreJoinedBySemicolons)
{
    frmSearchAssist* a = frmSearchAssist::get();
    EXPECT_EQ(a->cmbField->count(), 31);
    EXPECT_EQ(a->cmbField->currentText(), "(Select Field Type)");
    add(a, "Artist", "Nova");
    add(a, "Is checkmarked", "ignored");
    add(a, "Duration Greater than (minutes)", "5");
    // "Is checkmarked" drops its value, giving "checked:", and every term is joined by a
    // semicolon.
    EXPECT_EQ(a->txtFilter->text(), "artist:Nova;checked:;dur>:5");
    add(a, "Album", "");
    add(a, "(Select Field Type)", "x");
    // An empty Album value still adds "album:", while the placeholder field adds only a trailing
    // separator.
    EXPECT_EQ(a->txtFilter->text(), "artist:Nova;checked:;dur>:5;album:;");
}

TEST_F(SearchAssistant, StartsFromTheSearchBoxAndAppliesOnClose)
{
    openNumbered(3);
    f->txtFilter->setText("rock");
    frmSearchAssist* a = frmSearchAssist::get();
    EXPECT_EQ(a->txtFilter->text(), "rock");
    add(a, "Genre", "pop");
    EXPECT_TRUE(a->pbGenreMan->isVisibleTo(a));
    a->txtValue->setText("kept");
    a->cmbField->setCurrentIndex(a->cmbField->findText("Title"));
    a->cmbFieldClick();
    // Picking another field clears the typed value and hides the genre button.
    EXPECT_EQ(a->txtValue->text(), "");
    EXPECT_FALSE(a->pbGenreMan->isVisibleTo(a));
    EXPECT_EQ(a->txtFilter->text(), "rock;genre:pop");

    a->txtFilter->setText("title:Song 2");
    a->closeAndApply();
    EXPECT_FALSE(frmSearchAssist::exists());
    EXPECT_EQ(f->txtFilter->text(), "title:Song 2");
    // Of the three songs, only song 2 matches the applied filter.
    EXPECT_EQ(libraryMan::viewOrder(), QVector<int>({2}));
}

TEST_F(SearchAssistant, ClosedWithoutApplyingItStartsFreshNextTime)
{
    f->txtFilter->setText("rock");
    frmSearchAssist* a = frmSearchAssist::get();
    a->show();
    add(a, "Genre", "pop");
    a->close(); // the close box: nothing is applied
    EXPECT_FALSE(frmSearchAssist::exists());
    EXPECT_EQ(f->txtFilter->text(), "rock");
    a = frmSearchAssist::get();
    EXPECT_EQ(a->txtFilter->text(), "rock");
    EXPECT_EQ(a->cmbField->currentText(), "(Select Field Type)");
}
