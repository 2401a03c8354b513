#include "platform/dialogs.h"
#include "platform/Application.h"
#include "platform/events.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/questions.h"
#include <QDialog>
#include <algorithm>
#include <QFileDialog>
#include <QInputDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace dialogs {
namespace {
Responder g_responder;

QString titleOr(const QString& t) { return t.isEmpty() ? QStringLiteral("Velloquin") : t; }

// "Library Files (*.vql)|*.vql|All Files (*.*)|*.*" -> "Library Files (*.vql);;All Files (*)"
QString qtFilter(const QString& filter)
{
    const QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pats = parts[i + 1];
        pats.replace(';', ' ').replace("*.*", "*");
        out << parts[i].section('(', 0, 0).trimmed() + " (" + pats + ")";
    }
    return out.join(";;");
}

// The answer of a box closed without a button: Cancel where the box has it or has several
// buttons, else its only button (OK).
int closedAnswer(int buttons)
{
    const int set = buttons & 7;
    return set >= vbOKCancel && set <= vbRetryCancel ? vbCancel : vbOK;
}

// The answer of a box once the program has ended: the one that stops the caller's work. Abort
// where the box has it, so that a loop that retries until Abort or Ignore ends.
int endedAnswer(int buttons)
{
    return (buttons & 7) == vbAbortRetryIgnore ? vbAbort : closedAnswer(buttons);
}

QString hostStart(const QString& initial)
{
    if (initial.isEmpty())
        return QString();
    const QString h = drives::toHost(initial);
    return h.isEmpty() ? initial : h;
}
}

void setResponder(Responder responder) { g_responder = std::move(responder); }

namespace {
// A box whose text is too long for the screen's work area (a list of files on a netbook's screen),
// or has a line too wide for it that cannot be wrapped (a long path or address without blanks),
// shows the text in a pane that scrolls, its buttons in sight: the box with its frame fits.
void fitToWorkArea(QMessageBox& box)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    if (!screen || !grid || !label)
        return;
    // Room for the title bar and borders a window manager puts round it.
    constexpr int kFrameRoom = 64;
    constexpr int kSideRoom = 16;
    const QRect area = screen->availableGeometry();
    // What the box holds beside and below its text (margins, icon, buttons).
    label->setWordWrap(false);
    const QSize around = box.sizeHint() - label->sizeHint();
    const int room = area.height() - kFrameRoom;
    const int over = box.sizeHint().height() - room;
    const int widthRoom = area.width() - kSideRoom - std::max(0, around.width());
    // Wrapped at its blanks, the text is still as wide as its longest word.
    label->setWordWrap(true);
    const int widest = label->minimumSizeHint().width();
    const bool tooWide = widest > widthRoom;
    if (over <= 0 && !tooWide)
        return;
    const int at = grid->indexOf(label);
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    grid->removeWidget(label);
    auto* pane = new QScrollArea(&box);
    pane->setObjectName("msgBoxTextPane");
    pane->setFrameShape(QFrame::NoFrame);
    pane->setWidgetResizable(true);
    pane->setWidget(label);
    const int bar = pane->verticalScrollBar()->sizeHint().width();
    if (tooWide) {
        // As wide as the work area leaves it; the long line scrolls across.
        pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        const int width = std::max(label->fontMetrics().averageCharWidth() * 20, widthRoom);
        pane->setFixedWidth(width);
        const int textHeight = label->heightForWidth(widest) + pane->horizontalScrollBar()->sizeHint().height();
        const int heightRoom = room - std::max(0, around.height());
        pane->setFixedHeight(std::max(label->fontMetrics().height() * 3, std::min(textHeight, heightRoom)));
    } else {
        pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pane->setMinimumWidth(label->sizeHint().width() + bar);
        pane->setFixedHeight(std::max(label->fontMetrics().height() * 3, label->sizeHint().height() - over));
    }
    grid->addWidget(pane, row, column, rows, columns);
}
} // namespace

int msgBox(const QString& text, int buttons, const QString& title) { return msgBox(text, buttons, title, {}); }

int msgBox(const QString& text, int buttons, const QString& title, const std::function<void(int)>& onAnswer)
{
    // Once the program has ended nothing is asked: the box counts as closed.
    if (!questions::awaitTurn())
        return endedAnswer(buttons);
    if (g_responder) {
        const int answer = g_responder({Kind::MsgBox, text, titleOr(title), buttons, {}, {}, nullptr}).toInt();
        if (onAnswer)
            onAnswer(answer);
        return answer;
    }

    QMessageBox box;
    box.setWindowTitle(titleOr(title));
    box.setTextFormat(Qt::PlainText); // messages quote tags, names and feed texts as they are
    box.setText(text);
    const int icon = buttons & 0x70;
    box.setIcon(icon == vbCritical ? QMessageBox::Critical
                : icon == vbQuestion ? QMessageBox::Question
                : icon == vbExclamation ? QMessageBox::Warning
                : icon == vbInformation ? QMessageBox::Information
                                        : QMessageBox::NoIcon);
    struct B { QMessageBox::StandardButton qt; int code; };
    std::vector<B> set;
    switch (buttons & 7) {
    case vbOKCancel: set = {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}}; break;
    case vbAbortRetryIgnore: set = {{QMessageBox::Abort, vbAbort}, {QMessageBox::Retry, vbRetry}, {QMessageBox::Ignore, vbIgnore}}; break;
    case vbYesNoCancel: set = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}}; break;
    case vbYesNo: set = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}}; break;
    case vbRetryCancel: set = {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}}; break;
    default: set = {{QMessageBox::Ok, vbOK}}; break;
    }
    QMessageBox::StandardButtons all;
    for (const B& b : set)
        all |= b.qt;
    box.setStandardButtons(all);
    const int def = (buttons >> 8) & 3;
    if (def < static_cast<int>(set.size()))
        box.setDefaultButton(set[def].qt);
    // The answer of the box as it stands: the button clicked, or the box closed.
    const auto answerNow = [&box, &set, buttons] {
        if (Application::programEnded())
            return endedAnswer(buttons); // closed by the program's end: the answer that stops the caller's work
        for (const B& b : set)
            if (box.clickedButton() && box.standardButton(box.clickedButton()) == b.qt)
                return b.code;
        return closedAnswer(buttons);
    };
    fitToWorkArea(box);
    const questions::Asking asking(&box, [&] {
        if (onAnswer)
            onAnswer(answerNow());
    });
    box.exec();
    return answerNow();
}

QString inputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    if (!questions::awaitTurn())
        return QString();
    if (g_responder)
        return g_responder({Kind::InputBox, prompt, titleOr(title), 0, defaultText, {}, nullptr}).toString();
    QInputDialog box;
    box.setWindowTitle(titleOr(title));
    box.setLabelText(prompt);
    box.setTextValue(defaultText);
    const questions::Asking asking(&box);
    const bool ok = box.exec() == QDialog::Accepted && !Application::programEnded();
    return ok ? box.textValue() : QString();
}

// The drive form of a file chosen in a file window; one where no drive letter reaches is named
// to the user and counts as no choice.
static QString chosenFile(const QString& hostPath)
{
    if (hostPath.isEmpty())
        return QString();
    const drives::Typed typed = drives::fromTyped(hostPath);
    if (!typed.error.isEmpty())
        msgBox(typed.error, vbOKOnly | vbExclamation);
    return typed.path;
}

QString getOpenFileName(const QString& title, const QString& filter, const QString& initialPath)
{
    if (!questions::awaitTurn())
        return QString();
    if (g_responder)
        return g_responder({Kind::OpenFile, title, title, 0, initialPath, filter, nullptr}).toString();
    QFileDialog box(nullptr, title, hostStart(initialPath), qtFilter(filter));
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setFileMode(QFileDialog::ExistingFile);
    const questions::Asking asking(&box);
    if (box.exec() != QDialog::Accepted || Application::programEnded() || box.selectedFiles().isEmpty())
        return QString();
    return chosenFile(box.selectedFiles().first());
}

QString getSaveFileName(const QString& title, const QString& filter, const QString& initialPath, bool confirmOverwrite)
{
    if (!questions::awaitTurn())
        return QString();
    if (g_responder)
        return g_responder({Kind::SaveFile, title, title, 0, initialPath, filter, nullptr, confirmOverwrite}).toString();
    QFileDialog box(nullptr, title, hostStart(initialPath), qtFilter(filter));
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setFileMode(QFileDialog::AnyFile);
    if (!confirmOverwrite)
        box.setOption(QFileDialog::DontConfirmOverwrite);
    const questions::Asking asking(&box);
    if (box.exec() != QDialog::Accepted || Application::programEnded() || box.selectedFiles().isEmpty())
        return QString();
    return chosenFile(box.selectedFiles().first());
}

QString getSaveFileNameOfKind(const QString& title, const QString& filter, const QString& initialPath,
                              bool confirmOverwrite)
{
    // The kind's extensions: ".m3u" of "*.m3u", from the first pattern list of the filter.
    QStringList extensions;
    for (const QString& pattern : filter.section('|', 1, 1).split(';', Qt::SkipEmptyParts)) {
        const QString p = pattern.trimmed();
        if (p.startsWith("*.") && p.size() > 2 && !p.mid(2).contains('*') && !p.mid(2).contains('?'))
            extensions << p.mid(1);
    }
    QString start = initialPath;
    while (true) {
        const QString typed = getSaveFileName(title, filter, start, confirmOverwrite);
        if (typed.isEmpty() || extensions.isEmpty())
            return typed;
        const bool ofKind = std::any_of(extensions.begin(), extensions.end(), [&typed](const QString& e) {
            return typed.endsWith(e, Qt::CaseInsensitive);
        });
        if (ofKind)
            return typed;
        const QString path = typed + extensions.first().toLower();
        if (!confirmOverwrite || !fs::exists(path))
            return path;
        const QString name = path.mid(path.lastIndexOf('\\') + 1);
        if (msgBox(drives::toShown(name) + " already exists.\r\nDo you want to replace it?", vbYesNo | vbExclamation,
                   title) == vbYes)
            return path;
        start = typed;
    }
}

int showModal(QWidget* window)
{
    if (!window || Application::programEnded())
        return 0;
    if (g_responder)
        return g_responder({Kind::Modal, window->windowTitle(), window->windowTitle(), 0, {}, {}, window}).toInt();
    if (auto* dlg = qobject_cast<QDialog*>(window))
        return dlg->exec();
    // A plain window: show it application-modal and wait until it is hidden or destroyed.
    QPointer<QWidget> w(window);
    const Qt::WindowModality old = window->windowModality();
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    waitWhile([w] { return w && w->isVisible(); });
    if (w)
        w->setWindowModality(old);
    return 0;
}

}
