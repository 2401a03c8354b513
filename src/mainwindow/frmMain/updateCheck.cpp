// The update check: the version on the maker's web site asked, compared, offered, and the updater started.
#include "mainwindow/frmMain.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/Application.h"
#include "platform/appPath.h"
#include "platform/batchThread.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/runtime.h"
#include "platform/shell.h"
#include "platform/textfile.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include "podcasts/rssMan.h"
#include <QStringDecoder>
#include <QTimer>

QString frmMain::updateHost()
{
    QString site = mainModule::makerWebSite();
    const int scheme = site.indexOf("://");
    if (scheme >= 0)
        site = site.mid(scheme + 3);
    return site.section('/', 0, 0);
}

bool frmMain::updateSecure() { return mainModule::makerWebSite().trimmed().left(8).toLower() == u"https://"; }

namespace {

// A reply (each character one of its bytes) read as text served over the web is: its head in
// ASCII, its body by its byte-order mark, else by the charset the head names, else as UTF-8
// where valid and Windows-1252 where not. A version file saved as UTF-16 by an editor still
// reads.
QString servedText(const QString& reply)
{
    const QByteArray bytes = reply.toLatin1();
    const qsizetype split = bytes.indexOf("\r\n\r\n");
    const QByteArray head = bytes.startsWith("HTTP/") && split >= 0 ? bytes.left(split + 4) : QByteArray();
    QByteArrayView body = QByteArrayView(bytes).sliced(head.size());
    QString encoding;
    for (const QByteArray& line : head.split('\n')) {
        if (!line.trimmed().toLower().startsWith("content-type:"))
            continue;
        for (const QByteArray& parameter : line.split(';').mid(1)) {
            const qsizetype eq = parameter.indexOf('=');
            if (eq > 0 && parameter.left(eq).trimmed().toLower() == "charset")
                encoding = QString::fromLatin1(parameter.mid(eq + 1).trimmed()).remove(u'"');
        }
    }
    static const std::pair<QByteArrayView, const char*> kMarks[] = {
        {QByteArrayView("\xFF\xFE\0\0", 4), "UTF-32LE"}, {QByteArrayView("\0\0\xFE\xFF", 4), "UTF-32BE"},
        {QByteArrayView("\xFF\xFE", 2), "UTF-16LE"},     {QByteArrayView("\xFE\xFF", 2), "UTF-16BE"},
        {QByteArrayView("\xEF\xBB\xBF", 3), "UTF-8"}};
    for (const auto& [mark, name] : kMarks)
        if (body.startsWith(mark)) {
            encoding = QString::fromLatin1(name);
            body = body.sliced(mark.size());
            break;
        }
    const QString text = QString::fromLatin1(head);
    if (!encoding.isEmpty() && encoding.compare(u"utf-8", Qt::CaseInsensitive) != 0) {
        const QByteArray name = encoding.toLatin1();
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return text + decoder(body);
    }
    return text + textfile::decode(body.toByteArray());
}

} // namespace

QString frmMain::versionFromReply(const QString& served, bool* found)
{
    const QString reply = servedText(served);
    const int at = reply.indexOf("zqtver:");
    if (found)
        *found = at >= 0;
    if (at < 0)
        return QString();
    QString version;
    for (int i = at + 7; i < reply.size(); ++i) {
        const QChar ch = reply[i];
        if (ch == '\r' || ch == '\n')
            break;
        if (ch.isDigit() || ch == '.')
            version += ch;
    }
    return version;
}

void frmMain::setUpdaterStarter(std::function<bool(const QString&)> starter) { m_updaterStarter = std::move(starter); }

void frmMain::takeUpdateReply(const QByteArray& data)
{
    // The version file is a line or two: anything past the cap is no version file.
    const qsizetype room = kUpdateReplyCap - m_updateReply.size();
    if (room > 0)
        m_updateReply += QString::fromLatin1(data.left(room));
}

void frmMain::checkUpdates(bool showResults)
{
    if (showResults) {
        m_updateBoxShown = false;
        // Asked for by the user: whatever it finds is offered, as "Notify me if..." filters
        // only the start-up check.
        mainModule::setStartupUpdateCheck(false);
    }
    if (m_updateBoxShown)
        return;
    m_updateReply.clear();
    m_updateShowResults = showResults;
    m_updateRunning = true;
    tmrUpdateTimeout->start();
    try {
        if (net->State() != Winsock::sckClosed)
            net->Close();
        // The site's own scheme: an https site is asked over TLS, its certificate checked
        // against the system's authorities. A port in the site's address (a test server) is
        // used; the scheme's own port otherwise.
        const QString host = updateHost();
        net->Secure = updateSecure();
        net->RemoteHost = host.section(':', 0, 0);
        net->RemotePort = host.contains(':') ? host.section(':', 1).toInt() : net->Secure ? 443 : 80;
        net->Connect();
    } catch (...) {
    }
}

void frmMain::updateConnected()
{
    m_updateReply.clear();
    const QString scheme = updateSecure() ? "https://" : "http://";
    net->SendData(("GET " + scheme + updateHost() + "/velloquin/ver.txt HTTP/1.0\r\n\r\n").toLatin1());
    frmLog::get()->tLog("Checking for updates...");
}

void frmMain::updateClosed()
{
    if (!m_updateRunning)
        return;
    m_updateRunning = false;
    tmrUpdateTimeout->stop();
    takeUpdateReply(net->GetData());
    frmLog::get()->tLog(" -> Done looking for updates.");
    bool found = false;
    const QString version = versionFromReply(m_updateReply, &found);
    if (found) {
        mainModule::debugLog(" -> Version on server:" + version, false);
        if (isNewerVersion(version)) {
            if (m_updateBoxShown) {
                mainModule::debugLog("net.close() : tried to popup msgbox (a newer version is available) but a msgbox "
                                     "had already been shown in this runtime",
                                     false);
            } else {
                notifyUpdate(version);
                m_updateBoxShown = true;
            }
            return;
        }
        if (m_updateShowResults) {
            if (m_updateBoxShown) {
                mainModule::debugLog("net.close() : tried to popup msgbox (You have most recent version) but a msgbox "
                                     "had already been shown in this runtime",
                                     false);
            } else {
                dialogs::msgBox("You have the most recent version of Velloquin.", dialogs::vbOKOnly);
                m_updateBoxShown = true;
            }
            m_updateShowResults = false;
        }
        frmLog::get()->tLog(" -> You have the most recent version of Velloquin.");
        return;
    }
    reportNoVersion();
}

void frmMain::updateFailed()
{
    if (!m_updateRunning)
        return;
    m_updateRunning = false;
    tmrUpdateTimeout->stop();
    frmLog::get()->tLog(" -> Done looking for updates.");
    reportNoVersion();
}

void frmMain::reportNoVersion()
{
    if (m_updateShowResults) {
        if (m_updateBoxShown) {
            mainModule::debugLog("net.close() : tried to popup msgbox (couldn't find the most recent version #) but a "
                                 "msgbox had already been shown in this runtime",
                                 false);
        } else {
            dialogs::msgBox("Couldn't find the most recent version number, there may be a network problem.",
                            dialogs::vbOKOnly);
            m_updateBoxShown = true;
        }
        m_updateShowResults = false;
    }
    frmLog::get()->tLog(" -> Couldn't find the most recent version number, there may be a network problem.");
}

bool frmMain::isNewerVersion(const QString& version)
{
    if (!version.contains('.')) {
        mainModule::debugLog("Error in isNewerVersion, the server version doesn't contain .'s", false);
        return false;
    }
    const QStringList parts = version.split('.');
    const QStringList mine = mainModule::progVer().split('.');
    // A missing or empty part reads as 0, on either side.
    for (int i = 0; i < 3; ++i) {
        const double server = rt::val(parts.value(i));
        const double running = rt::val(mine.value(i));
        if (server > running)
            return true;
        if (server != running)
            return false;
    }
    return false;
}

void frmMain::notifyUpdate(const QString& newVer)
{
    const QString progVer = mainModule::progVer();
    // An answer that comes while the program ends is not offered.
    if (newVer == progVer || ending())
        return;
    // While a step walks a list and holds the user's commands, the offer (whose Update ends the
    // program for the updater) waits for the step's end, as the user's own exit would.
    if (Application::userInputRefused()) {
        QTimer::singleShot(100, this, [this, newVer] { notifyUpdate(newVer); });
        return;
    }
    frmSettings* s = frmSettings::get();
    if (mainModule::startupUpdateCheck() && !s->opnUpdateNotify[2]->isChecked()) {
        const QStringList a = newVer.split('.');
        const QStringList b = progVer.split('.');
        bool tell = false;
        if (a.size() != 3 || b.size() != 3) {
            mainModule::debugLog("Error in frmMain.notifyUpdate() : either progVer (current program version) or newVer "
                                 "(from the web site) isn't in the x.x.x format",
                                 true);
        } else if (s->opnUpdateNotify[1]->isChecked()) {
            tell = a[0] != b[0] || a[1] != b[1];
        } else if (s->opnUpdateNotify[0]->isChecked()) {
            tell = a[0] != b[0];
        }
        if (!tell) {
            mainModule::debugLog("New program version available online : " + newVer +
                                     ", however you didn't want me to tell you that.",
                                 false);
            mainModule::setStartupUpdateCheck(false);
            return;
        }
    }
    toolBox::askConfirm("There is a newer version of Velloquin available\r\nThe Version " + newVer +
                            " is available from \r\n" + mainModule::makerWebSite() + "\r\nDownload the update now?",
                        "Update", "Ignore", "", "", "Check for updates on startup");
    const toolBox::ConfirmResult r = toolBox::confirmResult();
    // Closing the question without a button leaves the setting as it was.
    if (r.button > 0)
        s->chkCheckUpdate->setChecked(r.checked == 1);
    if (r.button == 1 && startUpdater())
        return;
    mainModule::setStartupUpdateCheck(false);
}

bool frmMain::startUpdater()
{
    if (ending())
        return false;
    const QString updater = App::Path() + "\\update.exe";
    auto cannotStart = [&updater] {
        mainModule::logError("frmMain.notifyUpdate", "the updater could not be started: " + drives::toShown(updater));
        dialogs::msgBox("The updater could not be started (" + drives::toShown(updater) +
                            ").\r\nVelloquin keeps running; the new "
                            "version can also be downloaded from " +
                            mainModule::makerWebSite(),
                        dialogs::vbOKOnly | dialogs::vbExclamation);
        return false;
    };
    // Without an updater beside the program there is nothing to ask about.
    if (!m_updaterStarter && shell::programFile(updater).isEmpty())
        return cannotStart();
    // Edits still open go where they belong first, so that the question covers them.
    storeOpenEdits();
    // What would be lost is said first, as on any exit; Cancel keeps the program running.
    const QString question = mainModule::exitQuestion({libraryMan::isDirty(), mp3man::unsyncedChanges(),
                                                       mixDiscMan::unsyncedChanges(), playlistMan::isDirty(),
                                                       rssMan::isDirty(), trashMan::hasFilesToDelete()});
    if (!mainModule::exitConfirmed(question))
        return false;
    // The settings, the dynamic buttons among them, are kept for the new version (a failed save
    // is said; the update goes on).
    mainModule::saveSettingsOrShowError();
    // The clean-up of an exit comes only once the updater runs: a program that keeps running
    // keeps its music, its batch runs and its podcast downloads. Its work files are those there
    // before the start: the updater writes batch and lock files of its own into the same folder.
    const QStringList work = workFiles();
    const QString argument = "getFilename=Velloquin.exe&";
    const bool started = m_updaterStarter ? m_updaterStarter(updater + " " + argument)
                                          : shell::startProgram(updater, {argument});
    if (!started)
        return cannotStart();
    // As at an exit: the outside programs end, and nothing they were making is kept.
    batchThread::endAll();
    deleteWorkFiles(work);
    if (m_updaterStarter)
        return true; // tests: the start stands in for the end as well
    // The updater replaces the program: it ends at once.
    m_ending = true;
    Application::endProgram(this);
    return true;
}
