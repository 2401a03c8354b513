#pragma once
#include "support/fixture.h"
#include "core/frmSettings.h"
#include "support/mutate.h"
#include <QCoreApplication>
#include <QFile>

// A robustness test: the program folder, settings and drives of every test, and every question
// answered at once. A damaged input may well bring a message; it must never bring a crash, a
// hang or lost records.
class RobustTest : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        frmSettings::get()->chkNoDissolve->setChecked(true);
        frmSettings::get()->opnDebugLog[1]->setChecked(true); // errors only
        dialogs::setResponder([this](const dialogs::Question& q) -> QVariant {
            ++questions;
            askedTexts << q.text;
            switch (q.kind) {
            case dialogs::Kind::MsgBox: return dialogs::vbOK;
            case dialogs::Kind::Modal: return 0;
            default: return QString();
            }
        });
    }
    QString debugLog() const { return QString::fromUtf8(readFile(home() + "/debug.log")); }
    void clearLog() const { QFile::remove(home() + "/debug.log"); }
    // Deletes the windows and controls that were let go of.
    static void dropDeleted() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    int questions = 0;
    QStringList askedTexts;
};
