#include "core/frmLog.h"
#include "platform/Application.h"
#include "platform/faces.h"
#include "core/mainModule.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>

namespace {
frmLog* g_instance = nullptr;
}

frmLog* frmLog::get()
{
    if (!g_instance)
        g_instance = new frmLog();
    return g_instance;
}

bool frmLog::exists() { return g_instance != nullptr; }

void frmLog::unload()
{
    Application::deleteWindow(std::exchange(g_instance, nullptr));
}

frmLog::frmLog(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmLog");
    setWindowTitle("Status Messages Log");
    QFont f = faces::font("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);
    resize(ui::px(7785), ui::px(3135));
    txtLog = new QPlainTextEdit(this);
    txtLog->setObjectName("txtLog");
    txtLog->setReadOnly(true);
    txtLog->setUndoRedoEnabled(false); // text added to the log is not kept a second time to undo
    txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette p = txtLog->palette();
    p.setColor(QPalette::Base, QColor(160, 158, 241));
    txtLog->setPalette(p);
    txtLog->setGeometry(rect());
    // No smaller than the text box with its scroll bars and a few lines of a few words each.
    const QFontMetrics fm(txtLog->font());
    const int frame = 2 * txtLog->frameWidth();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, txtLog);
    setMinimumSize(frame + bar + 2 * fm.horizontalAdvance("00:00:00: Status"), frame + bar + 3 * fm.lineSpacing());
}

void frmLog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The text box fills the window's inside (the old outer size less its borders).
    txtLog->setGeometry(rect());
}

void frmLog::showEvent(QShowEvent* event)
{
    if (m_boxBehind)
        fillBox();
    QWidget::showEvent(event);
}

void frmLog::fillBox()
{
    m_boxBehind = false;
    QString shown = m_text;
    shown.replace("\r\n", "\n");
    txtLog->setPlainText(shown);
    txtLog->moveCursor(QTextCursor::End);
    txtLog->ensureCursorVisible();
}

void frmLog::setText(const QString& text)
{
    // A step that says much as it goes (a scan's count after each song) would spend its time
    // laying out a box nobody sees.
    if (!isVisible() || m_boxBehind) {
        m_text = text;
        if (isVisible())
            fillBox();
        else
            m_boxBehind = true;
        return;
    }
    // Nearly always the text held with a message added: only the message goes into the box, so
    // that a message costs what it holds, not what the log holds (a CR left at the end could
    // pair with an LF that comes next: then the box is filled anew).
    const bool adds = !m_text.isEmpty() && !m_text.endsWith('\r') && text.size() >= m_text.size() &&
                      QStringView(text).first(m_text.size()) == m_text;
    QString shown = adds ? text.mid(m_text.size()) : text;
    m_text = text;
    shown.replace("\r\n", "\n");
    if (adds) {
        QTextCursor end(txtLog->document());
        end.movePosition(QTextCursor::End);
        end.insertText(shown);
    } else {
        txtLog->setPlainText(shown);
    }
    txtLog->moveCursor(QTextCursor::End);
    txtLog->ensureCursorVisible();
}

void frmLog::tLog(const QString& strMessage)
{
    mainModule::debugLog(strMessage, false);
    const QString line = rt::timeText() + ": " + strMessage + "\r\n";
    QString text = m_text + line;
    if (text.size() > 32699)
        text = line;
    setText(text);
}
