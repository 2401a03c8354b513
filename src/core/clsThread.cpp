#include "core/clsThread.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/appLinks.h"
#include "core/toolBox.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include <QLabel>
#include <QRegularExpression>

clsThread::~clsThread()
{
    if (!m_resultFile.isEmpty() && !isOpen())
        fs::remove(m_resultFile);
}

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

bool clsThread::launchScript(const QString& script, double maxAgeInSeconds)
{
    // "exit", "exit N" and "exit /b N", alone or as the command of an "if" line or block.
    static const QRegularExpression exitLine(
        "^(\\s*@?\\s*(?:if\\s.*\\S\\s+)?\\(?\\s*)exit(?:\\s+/b)?(?:\\s+(-?\\d+))?\\s*(\\)?)\\s*$",
        QRegularExpression::CaseInsensitiveOption);
    if (!m_resultFile.isEmpty())
        fs::remove(m_resultFile);
    // Named apart from every other run's: the program's end removes what a run leaves ("~*.lst").
    m_resultFile = App::Path() + "\\~pluginResult" + toolBox::makeRandomID() + ".lst";
    fs::remove(m_resultFile);
    QStringList lines;
    for (const QString& line : textfile::splitLines(script)) {
        const QRegularExpressionMatch m = exitLine.match(line);
        if (!m.hasMatch()) {
            lines << line;
            continue;
        }
        const QString code = m.captured(2);
        const QString label = code.isEmpty() ? "vqScriptResult" : code.toInt() == 0 ? "vqScriptDone" : "vqScriptFailed";
        lines << m.captured(1) + "goto " + label + m.captured(3);
    }
    const QString to = "> \"" + batchText::clean(m_resultFile) + '"';
    lines << ":vqScriptResult" << "if not errorlevel 1 echo done" + to << "if errorlevel 1 echo failed" + to
          << "if errorlevel 9009 echo not found" + to << "goto vqScriptEnd" << ":vqScriptDone" << "echo done" + to
          << "goto vqScriptEnd" << ":vqScriptFailed" << "echo failed" + to << ":vqScriptEnd";
    removeWhenEnded({m_resultFile});
    return launch(lines.join("\r\n"), maxAgeInSeconds);
}

clsThread::Result clsThread::scriptResult()
{
    if (m_resultFile.isEmpty() || isOpen() || stopped() || lost())
        return Result::Unknown;
    QStringList said;
    textfile::readLines(m_resultFile, said, fs::cap::kSmall);
    fs::remove(m_resultFile);
    const QString result = said.value(0).trimmed();
    return result == u"done"        ? Result::Done
           : result == u"failed"    ? Result::Failed
           : result == u"not found" ? Result::NotFound
                                    : Result::Unknown;
}

QString clsThread::failureText(Result result, const QString& plugin)
{
    switch (result) {
    case Result::Done: return QString();
    case Result::Failed: return "the " + plugin + " ended with an error";
    case Result::NotFound: return "the " + plugin + " program was not found";
    case Result::Unknown: break;
    }
    return "the " + plugin + " did not run to its end";
}
