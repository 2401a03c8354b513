#include "platform/Application.h"
#include "platform/ui.h"
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcutEvent>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace {
// The receivers of the events being handled on the program's thread, outermost first. They are
// only compared, never followed: a receiver may be gone by the time its event returns.
std::vector<const QObject*> g_handling;
// Deletions that wait for their object's events to return.
std::vector<QPointer<QObject>> g_held;
bool g_lookPending = false;
// The owner of the program's end (endProgram); null while the program runs.
QPointer<QObject> g_endOwner;
// True while runLoop runs the program's message loop.
bool g_looping = false;
// The refusals of the user's input that live now (refuseUserInput).
int g_refusals = 0;

bool handled(const QObject* object)
{
    return std::find(g_handling.cbegin(), g_handling.cend(), object) != g_handling.cend();
}

bool handledWithWindow(const QObject* object)
{
    if (handled(object))
        return true;
    if (object->isWidgetType())
        if (const QWindow* w = static_cast<const QWidget*>(object)->windowHandle())
            return handled(w);
    return false;
}

bool busy(const QObject* object)
{
    if (g_handling.empty() || !object)
        return false;
    if (handledWithWindow(object))
        return true;
    const QList<QObject*> children = object->findChildren<QObject*>();
    return std::any_of(children.cbegin(), children.cend(), [](const QObject* c) { return handledWithWindow(c); });
}

// Deletes the held objects whose events have all returned; the others wait for the next return.
void lookAtHeld()
{
    g_lookPending = false;
    std::vector<QPointer<QObject>> waiting;
    for (const QPointer<QObject>& held : std::exchange(g_held, {})) {
        if (!held)
            continue; // gone with its parent
        if (busy(held))
            waiting.push_back(held);
        else
            delete held.data();
    }
    for (const QPointer<QObject>& held : waiting)
        if (held)
            g_held.push_back(held);
}

void hold(QObject* object)
{
    if (std::find(g_held.cbegin(), g_held.cend(), object) == g_held.cend())
        g_held.emplace_back(object);
}

bool isUserInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

// A text box of several lines (plain or rich) the user can type into.
bool editableTextArea(const QWidget* w)
{
    if (const auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return (e->textInteractionFlags() & Qt::TextEditable) != 0;
    if (const auto* e = qobject_cast<const QTextEdit*>(w))
        return (e->textInteractionFlags() & Qt::TextEditable) != 0;
    return false;
}

// A paste into a text box of several lines from a clipboard that holds nothing: no program owns
// it, or its owner offers no form of its data. Qt 6.4's text boxes take the first of the offered
// forms without looking whether there is one, and the program would end there; as such a paste
// has nothing to insert, it ends here. The keys of a paste (Ctrl+V, Shift+Insert, and
// Ctrl+Shift+Insert, which pastes the selection) go to the box; the middle button's release,
// which pastes the selection, to the box's viewport. (A drop offers its data before the box
// takes it: one without a form is refused by the box itself.)
bool pastesNothing(const QObject* receiver, const QEvent* event)
{
    if (!receiver->isWidgetType())
        return false;
    const auto* w = static_cast<const QWidget*>(receiver);
    QClipboard::Mode mode = QClipboard::Clipboard;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<const QKeyEvent*>(event);
        if (!editableTextArea(w) || !k->matches(QKeySequence::Paste))
            return false;
        if (clipboard->supportsSelection() && k->key() == Qt::Key_Insert &&
            k->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
            mode = QClipboard::Selection;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<const QMouseEvent*>(event)->button() != Qt::MiddleButton || !clipboard->supportsSelection())
            return false;
        const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
        if (!area || area->viewport() != w || !editableTextArea(area))
            return false;
        mode = QClipboard::Selection;
    } else {
        return false;
    }
    const QMimeData* data = clipboard->mimeData(mode);
    return data && data->formats().isEmpty();
}

// The property that marks a control answering while input is refused.
constexpr char kAnswers[] = "velloquinAnswersWhileRefused";

// A box the user types into.
bool textBox(const QWidget* w)
{
    if (!w || !w->isEnabled())
        return false;
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        return !e->isReadOnly();
    if (const auto* e = qobject_cast<const QTextEdit*>(w))
        return !e->isReadOnly();
    if (const auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return !e->isReadOnly();
    if (const auto* e = qobject_cast<const QAbstractSpinBox*>(w))
        return !e->isReadOnly();
    if (const auto* e = qobject_cast<const QComboBox*>(w))
        return e->isEditable();
    return false;
}

// A key that types into a box or moves within it: not a command.
bool typing(const QKeyEvent* k)
{
    const Qt::KeyboardModifiers held =
        k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (held != Qt::NoModifier)
        return false;
    switch (k->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        break;
    }
    const QString text = k->text();
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); });
}

// A key that opens a menu of the menu bar: Alt with a letter or figure (its shortcut, or the key
// itself where no shortcut took it).
bool opensMenu(const QEvent* event)
{
    constexpr Qt::KeyboardModifiers others = Qt::ControlModifier | Qt::MetaModifier;
    if (event->type() == QEvent::Shortcut) {
        const QKeySequence keys = static_cast<const QShortcutEvent*>(event)->key();
        return keys.count() == 1 && (keys[0].keyboardModifiers() & Qt::AltModifier) &&
               !(keys[0].keyboardModifiers() & others);
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* k = static_cast<const QKeyEvent*>(event);
    return (k->modifiers() & Qt::AltModifier) && !(k->modifiers() & others) &&
           ((k->key() >= Qt::Key_0 && k->key() <= Qt::Key_9) || (k->key() >= Qt::Key_A && k->key() <= Qt::Key_Z));
}

// A key that ends an open menu: its item's letter, Return or Escape (not an arrow, nor a
// modifier pressed alone).
bool closesMenu(const QKeyEvent* k)
{
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        break;
    }
    const QString text = k->text();
    return !(k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && !text.isEmpty() &&
           std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); });
}

QWidget* widgetOfWindow(const QObject* window)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window)
            return w;
    return nullptr;
}

bool answers(const QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (w->property(kAnswers).toBool())
            return !w->isHidden() && w->isEnabled();
    return false;
}

// Lets the user's input through only to a modal box shown since the refusal began (not to a
// modal window that was open then: the window a long command runs from), to a control marked to
// answer meanwhile, and the typing into a text box.
class InputRefusal : public QObject {
public:
    explicit InputRefusal(QObject* owner) : QObject(owner), m_modalBefore(QApplication::activeModalWidget())
    {
        ++g_refusals;
    }
    ~InputRefusal() override { --g_refusals; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A move with a button held is part of a drag: a command too.
        const bool dragMove = event->type() == QEvent::MouseMove &&
                              static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
        if (!isUserInput(event->type()) && !dragMove)
            return false;
        if (event->type() == QEvent::MouseButtonPress)
            m_inMenu = false; // a click closes a menu
        if (m_inMenu && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
            // A menu key was refused: what the user typed for the menu it would have opened goes
            // nowhere else (the "n" of Alt+L N is not typed into the box that has the focus), up to
            // the key that would have closed it.
            if (event->type() == QEvent::KeyPress && closesMenu(static_cast<QKeyEvent*>(event)))
                m_inMenu = false;
            return true;
        }
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            // A key goes to the window, then to its focus, then up to the focus's parents when the
            // focus leaves it: each step looks at the box itself, so a key the box passes on to
            // the window around it is refused there.
            const QWidget* box = watched->isWidgetType()   ? static_cast<const QWidget*>(watched)
                                 : watched->isWindowType() ? QApplication::focusWidget()
                                                           : nullptr;
            if (textBox(box) && typing(static_cast<QKeyEvent*>(event)))
                return false;
        }
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
            event->type() == QEvent::MouseButtonDblClick || dragMove) {
            if (watched->isWidgetType() && answers(static_cast<const QWidget*>(watched))) {
                if (event->type() == QEvent::MouseButtonRelease)
                    m_pressed = nullptr;
                return false;
            }
            if (watched->isWindowType()) {
                // The release goes where the press went, wherever the pointer is now.
                if (event->type() == QEvent::MouseButtonRelease && m_pressed)
                    return false;
                if (QWidget* top = widgetOfWindow(watched)) {
                    QWidget* at = top->childAt(static_cast<QMouseEvent*>(event)->position().toPoint());
                    if (answers(at)) {
                        m_pressed = at;
                        return false;
                    }
                }
            }
        }
        if (const QWidget* modal = QApplication::activeModalWidget(); modal && modal != m_modalBefore) {
            if (watched->isWidgetType()) {
                const auto* w = static_cast<const QWidget*>(watched);
                if (w == modal || modal->isAncestorOf(w))
                    return false;
            } else if (watched->isWindowType() && watched == modal->windowHandle()) {
                return false;
            }
        }
        if (opensMenu(event))
            m_inMenu = true;
        return true;
    }

private:
    const QPointer<QWidget> m_modalBefore;
    bool m_inMenu = false; // a menu key was refused, and the keys of its menu follow
    QPointer<QWidget> m_pressed; // a control that answers, pressed and not yet released
};
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    ui::keepTitleBarsOnScreen();
    ui::keepUnminimisableInSight();
    ui::keepToolTipsOnScreen();
    ui::keepTextReadable();
}

Application::~Application()
{
    g_held.clear();
    g_handling.clear();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    if (QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);
    if (event->type() == QEvent::DeferredDelete && busy(receiver)) {
        hold(receiver);
        return true;
    }
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonRelease) &&
        pastesNothing(receiver, event)) {
        event->accept();
        return true;
    }
    bool result = false;
    {
        struct Frame {
            explicit Frame(const QObject* r) { g_handling.push_back(r); }
            ~Frame() { g_handling.pop_back(); }
        } frame(receiver);
        result = QApplication::notify(receiver, event);
    }
    if (!g_held.empty() && !g_lookPending) {
        g_lookPending = true;
        QTimer::singleShot(0, this, [] { lookAtHeld(); });
    }
    return result;
}

bool Application::handlingEventOf(const QObject* object)
{
    return dynamic_cast<Application*>(QCoreApplication::instance()) && busy(object);
}

void Application::deleteWindow(QWidget* window)
{
    if (!window)
        return;
    if (!handlingEventOf(window)) {
        delete window;
        return;
    }
    window->hide();
    hold(window);
}

void Application::refuseUserInput(QObject* owner)
{
    if (QCoreApplication::instance() && owner)
        QCoreApplication::instance()->installEventFilter(new InputRefusal(owner));
}

bool Application::userInputRefused()
{
    return g_refusals > 0;
}

void Application::answerWhileRefused(QWidget* control)
{
    if (control)
        control->setProperty(kAnswers, true);
}

void Application::endProgram(QObject* owner, int returnCode)
{
    if (!owner)
        return;
    g_endOwner = owner;
    // Every event loop running now is told to return, and none started from now on runs. Only
    // while the program's loop runs: before it (an end during the start-up, or tests that run
    // the stages themselves) there is no loop to end, and the call would keep every later loop
    // of the thread from running at all.
    if (g_looping)
        QCoreApplication::exit(returnCode);
    // The boxes and modal windows that wait for the user now close, also those of the start-up,
    // before the loop runs: each one's wait returns, and its caller reads the answer of a box
    // closed once the program has ended.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isModal())
            w->hide();
}

bool Application::programEnded() { return !g_endOwner.isNull(); }

int Application::runLoop()
{
    g_looping = true;
    const int code = QCoreApplication::exec();
    g_looping = false;
    return code;
}
