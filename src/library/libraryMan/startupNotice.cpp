// The notice shown at start-up to users of one old system.
#include "library/libraryMan.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

namespace libraryMan {

// ---- Start-up notice

void showVistaWarning()
{
    // The maker's web site is joined between the literals, and CR LF breaks the lines of the
    // message box.
    const QString text = "Notice to Windows Vista users:\r\n"
                         "You will need to run Velloquin as an administrator (right click on your shortcut and click "
                         "'Run as administrator')\r\n"
                         "Also you will need a patch from microsoft to be able to read from the help file, \r\n"
                         "However there is an online version of the help file on the web site, " +
                         mainModule::makerWebSite() + "\r\n"
                         "\r\n"
                         "Continue showing this warning on startup?";
    // Only a Yes keeps the notice. A No turns it off.
    const bool keep = dialogs::msgBox(text, dialogs::vbYesNo, "Velloquin") == dialogs::vbYes;
    frmSettings::get()->chkVistaWarning->setChecked(keep);
    // The choice goes both to the settings window's check box and to the stored setting, so the
    // two agree. It is stored as the text "True" or "False".
    registry::saveSetting("velloquin", "confirmations", "showVistaWarning", keep ? "True" : "False");
}

}
