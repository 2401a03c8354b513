/*
 * Checks the modal confirm dialog that toolBox::askConfirm opens. Each test first registers a
 * handler with expectModal; the handler inspects the "Confirm" window, presses a button, ticks the
 * checkbox or closes the window. The test then calls askConfirm and reads toolBox::confirmResult
 * for the button number and the checkbox state. The four captions go to cmd[1] to cmd[4] in order,
 * and the optional sixth argument is the checkbox caption.
 */
#include "support/fixture.h"
#include "core/frmConfirm.h"
#include "core/toolBox.h"

namespace {
// Casts the window that expectModal passes in to the dialog, so the handler can reach its
// controls.
frmConfirm* confirmOf(QWidget* w) { return qobject_cast<frmConfirm*>(w); }
}

class ConfirmDialog : public VqTest {};

TEST_F(ConfirmDialog, GivesTheButtonPressedAndTheCheckbox)
{
    // Each button is tried in turn: clicking cmd[n] must come back as button n, so n = 3 gives the
    // "No" caption's number.
    for (int n = 1; n <= 4; ++n) {
        expectModal("Confirm", [n](QWidget* w) {
            frmConfirm* f = confirmOf(w);
            EXPECT_EQ(f->lblMsg->text(), "Delete the files?");
            EXPECT_EQ(f->cmd[2]->text(), "Yes");
            for (int i = 1; i <= 4; ++i)
                EXPECT_FALSE(f->cmd[i]->isHidden());
            // No checkbox caption is passed, so the checkbox stays hidden.
            EXPECT_TRUE(f->chk->isHidden());
            f->cmd[n]->click();
            return n;
        });
        // Runs after expectModal, because the handler has to be in place before the dialog opens.
        toolBox::askConfirm("Delete the files?", "Yes to all", "Yes", "No", "No to all");
        EXPECT_EQ(toolBox::confirmResult().button, n);
        // A hidden checkbox still reports its design value.
        EXPECT_EQ(toolBox::confirmResult().checked, 1);
    }
}

TEST_F(ConfirmDialog, CheckboxIsShownCheckedAndEmptyCaptionsHideTheirButtons)
{
    expectModal("Confirm", [](QWidget* w) {
        frmConfirm* f = confirmOf(w);
        EXPECT_FALSE(f->cmd[1]->isHidden());
        EXPECT_FALSE(f->cmd[2]->isHidden());
        // The empty third and fourth captions hide those two buttons.
        EXPECT_TRUE(f->cmd[3]->isHidden());
        EXPECT_TRUE(f->cmd[4]->isHidden());
        EXPECT_FALSE(f->chk->isHidden());
        EXPECT_TRUE(f->chk->isChecked());
        EXPECT_EQ(f->chk->text(), "Check for updates on startup");
        // Unticking the box before the click makes checked come back as 0.
        f->chk->setChecked(false);
        f->cmd[2]->click();
        return 2;
    });
    toolBox::askConfirm("A new version is out.", "Update", "Ignore", "", "", "Check for updates on startup");
    EXPECT_EQ(toolBox::confirmResult().button, 2);
    EXPECT_EQ(toolBox::confirmResult().checked, 0);
    // The dialog is gone once askConfirm has returned.
    EXPECT_FALSE(frmConfirm::exists());
}

TEST_F(ConfirmDialog, ClosingWithoutAButtonGivesZeros)
{
    // With a checkbox left checked, and with no buttons at all: the close box is the only way out.
    expectModal("Confirm", [](QWidget* w) {
        confirmOf(w)->close();
        return 0;
    });
    toolBox::askConfirm("Open it?", "Always", "Yes", "No", "", "Remember");
    EXPECT_EQ(toolBox::confirmResult().button, 0);
    // A close reports checked as 0, whatever the box held.
    EXPECT_EQ(toolBox::confirmResult().checked, 0);

    expectModal("Confirm", [](QWidget* w) {
        frmConfirm* f = confirmOf(w);
        for (int i = 1; i <= 4; ++i)
            EXPECT_TRUE(f->cmd[i]->isHidden());
        f->close();
        return 0;
    });
    // All four captions are empty, so every button is hidden.
    toolBox::askConfirm("Nothing to press", "", "", "", "");
    EXPECT_EQ(toolBox::confirmResult().button, 0);
}
