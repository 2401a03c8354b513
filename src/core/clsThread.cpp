#include "core/clsThread.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "mainwindow/frmMain.h"
#include "platform/runtime.h"

bool clsThread::batchShown() { return frmSettings::get()->chkShowBat->isChecked(); }

void clsThread::busy(Busy state, const QString& strCommand)
{
    switch (state) {
    case Busy::Started: {
        frmMain* main = frmMain::get();
        main->picHourglass->setToolTip("Thread Command:[" + strCommand + "] " +
                                       (maxAge > 0 ? "Will timeout after " + rt::str(maxAge) + " seconds."
                                                   : QString("Will never time out")));
        main->picHourglass->show();
        break;
    }
    case Busy::Looked:
        frmMain::get()->paintHourglass();
        break;
    case Busy::Ended:
        if (frmMain::exists())
            frmMain::get()->picHourglass->hide();
        break;
    }
}

void clsThread::logError(const QString& procedure, const QString& detail)
{
    mainModule::logError("clsThread." + procedure, detail);
}
