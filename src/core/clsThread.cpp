#include "core/clsThread.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/appLinks.h"
#include "platform/runtime.h"
#include <QLabel>

bool clsThread::batchShown() { return frmSettings::get()->chkShowBat->isChecked(); }

void clsThread::busy(Busy state, const QString& strCommand)
{
    switch (state) {
    case Busy::Started: {
        QLabel* hourglass = appLinks::get().hourglass();
        hourglass->setToolTip("Thread Command:[" + strCommand + "] " +
                                       (maxAge > 0 ? "Will timeout after " + rt::str(maxAge) + " seconds."
                                                   : QString("Will never time out")));
        hourglass->show();
        break;
    }
    case Busy::Looked:
        appLinks::get().paintHourglass();
        break;
    case Busy::Ended:
        if (appLinks::get().mainWindowExists())
            appLinks::get().hourglass()->hide();
        break;
    }
}

void clsThread::logError(const QString& procedure, const QString& detail)
{
    mainModule::logError("clsThread." + procedure, detail);
}

bool clsThread::ending() { return batchThread::ending() || appLinks::get().programEnding(); }
