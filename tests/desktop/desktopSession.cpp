#include "desktopSession.h"
#include "support/fixture.h"
#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <xcb/xcb.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace desktopSession {
namespace {

QString g_missing = "the desktop was not started";
QByteArray g_managerName; // the window manager started last
pid_t g_server = 0;
pid_t g_manager = 0;
pid_t g_bus = 0; // the session bus a window manager other than openbox keeps its settings through
std::unique_ptr<QTemporaryDir> g_config;

// A connection of the tests' own to the X server for one reading; closed at the end of its scope.
// A reading asks the X server in a few round trips, with no program started for it, so that it
// costs little on a busy machine.
struct Connection {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ~Connection() { xcb_disconnect(c); }
    bool ok() const { return !xcb_connection_has_error(c); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        free(r);
        return a;
    }
    bool viewable(xcb_window_t w) const
    {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        free(a);
        return shown;
    }
    // The window's rectangle on the screen as xwininfo gives it: its inside (its border left
    // out), at the place of its border's top-left corner; empty when the window is not there.
    QRect onScreen(xcb_window_t w) const
    {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        QRect r;
        if (g) {
            const int16_t border = int16_t(g->border_width);
            xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, w, g->root, int16_t(-border), int16_t(-border)), nullptr);
            if (at)
                r = QRect(at->dst_x, at->dst_y, g->width, g->height);
            free(at);
        }
        free(g);
        return r;
    }
    // A property's bytes, and its type and format; empty when the window has none.
    QByteArray property(xcb_window_t w, xcb_atom_t name, xcb_atom_t type, uint8_t* format = nullptr,
                        xcb_atom_t* actualType = nullptr) const
    {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 1 << 20), nullptr);
        QByteArray out;
        if (r && r->type != XCB_ATOM_NONE) {
            out = QByteArray(static_cast<const char*>(xcb_get_property_value(r)),
                             xcb_get_property_value_length(r) * (r->format / 8));
            if (format)
                *format = r->format;
            if (actualType)
                *actualType = r->type;
        }
        free(r);
        return out;
    }
};

// Starts a program with its arguments; it ends with this process. -1 when it cannot start.
// The desktop's programs live as long as the desktop, across the tests: they keep their settings
// in the desktop's own folder and run in it, never in the folder of the test that started them
// (which goes at that test's end, before they write their settings at theirs).
pid_t launch(const QByteArray& program, const QList<QByteArray>& args, int keepFd = -1)
{
    const QByteArray folder = g_config ? QFile::encodeName(g_config->path()) : QByteArray();
    std::vector<QByteArray> environment;
    if (!folder.isEmpty()) {
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
                environment.emplace_back(*e);
        environment.push_back("XDG_CONFIG_HOME=" + folder);
    }
    std::vector<char*> envp;
    for (QByteArray& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (!folder.isEmpty() && chdir(folder.constData()) == 0)
        environ = envp.data();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd)
            close(fd);
    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    execvp(program.constData(), argv.data());
    _exit(127);
}

// A window manager marks the screen as its own: _NET_SUPPORTING_WM_CHECK names a window of its.
bool managerRunning()
{
    const Connection x;
    return x.ok() && x.property(x.root(), x.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).size() >= 4;
}

// A window manager marks the screen as its own before it has finished starting, and a window
// shown meanwhile may never be framed nor shown (openbox drops about half of them): it is ready
// once it has shown a window of the test's own. Up to 20 such windows, each looked at 50 times,
// 20 ms apart.
bool managesWindows()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    bool shown = false;
    for (int probe = 0; screen && probe < 20 && !shown; ++probe) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, w);
        xcb_flush(c);
        for (int look = 0; look < 50 && !shown; ++look) {
            QThread::msleep(20);
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            free(a);
        }
        xcb_destroy_window(c, w);
        xcb_flush(c);
    }
    xcb_disconnect(c);
    return shown;
}

} // namespace

void start()
{
    for (const char* tool : {"Xvfb", "openbox"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            g_missing = QString(tool) + " is not installed (scripts/install-deps installs it)";
            qputenv("QT_QPA_PLATFORM", "offscreen");
            return;
        }
    }
    // The X server names the free display it took on the pipe.
    int fds[2];
    if (pipe(fds) != 0) {
        g_missing = "no pipe for the X server";
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return;
    }
    // The screen's size: 1280x1024, or the one VQ_SCREEN names ("1024x600", a netbook's).
    QByteArray size = qgetenv("VQ_SCREEN");
    if (!QRegularExpression("^\\d+x\\d+$").match(QString::fromLatin1(size)).hasMatch())
        size = "1280x1024";
    g_server = launch("Xvfb", {"-displayfd", QByteArray::number(fds[1]), "-screen", "0", size + "x24", "-nolisten",
                               "tcp", "-noreset"},
                      fds[1]);
    close(fds[1]);
    QByteArray display;
    pollfd pfd{fds[0], POLLIN, 0};
    QElapsedTimer t;
    t.start();
    while (!display.endsWith('\n') && t.elapsed() < 20000) {
        if (poll(&pfd, 1, 200) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1)
                break;
            display += c;
        }
    }
    close(fds[0]);
    display = display.trimmed();
    if (g_server <= 0 || display.isEmpty()) {
        g_missing = "the X server (Xvfb) did not start";
        stop();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return;
    }
    qputenv("DISPLAY", ":" + display);
    // The window manager with its own settings as installed, none of the user's.
    // A death test's child process starts a desktop of its own and ends without stopping it:
    // its settings folder goes inside its parent test's folder, which goes at that test's end.
    const QString parent = qEnvironmentVariable(VqTest::kParentRoot);
    g_config = std::make_unique<QTemporaryDir>(
        (!parent.isEmpty() && QFileInfo(parent).isDir() ? parent : QDir::tempPath()) + "/desktop-config-XXXXXX");
    qputenv("XDG_CONFIG_HOME", g_config->path().toLocal8Bit());
    if (!startManager()) {
        g_missing = "the window manager (openbox) did not start";
        stop();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    g_missing.clear();
}

void stop()
{
    for (pid_t* pid : {&g_manager, &g_bus, &g_server}) {
        if (*pid > 0) {
            kill(*pid, SIGTERM);
            waitpid(*pid, nullptr, 0);
        }
        *pid = 0;
    }
    g_config.reset();
}

void endServer()
{
    if (g_server > 0) {
        kill(g_server, SIGTERM);
        waitpid(g_server, nullptr, 0);
        g_server = 0;
    }
}

bool endManager()
{
    g_managerName.clear();
    if (g_manager <= 0)
        return false;
    kill(g_manager, SIGTERM);
    const bool ended = waitpid(g_manager, nullptr, 0) == g_manager;
    g_manager = 0;
    if (g_bus > 0) {
        kill(g_bus, SIGTERM);
        waitpid(g_bus, nullptr, 0);
        g_bus = 0;
    }
    // The mark it leaves on the screen goes too: the next one sets it once it runs.
    {
        const Connection x;
        if (x.ok()) {
            xcb_delete_property(x.c, x.root(), x.atom("_NET_SUPPORTING_WM_CHECK"));
            free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr)); // done once answered
        }
    }
    return ended && !managerRunning();
}

bool startManager() { return startManager("openbox"); }

bool startManager(const QByteArray& name)
{
    if (g_manager > 0)
        return managerRunning();
    g_managerName = name;
    if (QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty())
        return false;
    if (name == "openbox") {
        g_manager = launch("openbox", {"--sm-disable"});
    } else {
        // xfwm4 reads its settings (its defaults, in a fresh configuration) through the session
        // bus: one of its own.
        const QByteArray bus = "unix:path=" + QFile::encodeName(g_config->filePath("bus"));
        QFile::remove(g_config->filePath("bus"));
        g_bus = launch("dbus-daemon", {"--session", "--nofork", "--address=" + bus});
        // A look every 50 ms, 400 looks at most: the bus is there at once but on a busy machine.
        for (int look = 0; look < 400 && !QFile::exists(g_config->filePath("bus")); ++look)
            QThread::msleep(50);
        g_manager = launch("env", {"DBUS_SESSION_BUS_ADDRESS=" + bus, name, "--sm-client-disable", "--compositor=off"});
    }
    QElapsedTimer t;
    t.start();
    while (!managerRunning() && t.elapsed() < 20000)
        QThread::msleep(50);
    return managerRunning() && managesWindows();
}

QString missing() { return g_missing; }

QByteArray managerName() { return g_manager > 0 ? g_managerName : QByteArray(); }

bool useManager(const QByteArray& name)
{
    if (managerName() == name && (name.isEmpty() || managerRunning()))
        return true;
    if (g_manager > 0 && !endManager())
        return false;
    return name.isEmpty() || startManager(name);
}


QRect outerOnScreen(const QWidget* window) { return outerOnScreen(static_cast<unsigned long>(window->winId())); }

namespace {
// The window's title as xwininfo names it: _NET_WM_NAME (UTF-8), else WM_NAME.
QString titleOf(const Connection& x, xcb_window_t w, xcb_atom_t netName, xcb_atom_t utf8)
{
    const QByteArray net = x.property(w, netName, utf8);
    if (!net.isEmpty())
        return QString::fromUtf8(net);
    return QString::fromLatin1(x.property(w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY));
}

// The first shown window with that title in the tree below `parent`, each window before those
// below it, bottom of the stacking order first (the order of xwininfo's tree); 0 for none.
xcb_window_t findTitled(const Connection& x, xcb_window_t parent, const QString& title, xcb_atom_t netName,
                        xcb_atom_t utf8, int depth)
{
    if (depth > 16)
        return 0;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.c, xcb_query_tree(x.c, parent), nullptr);
    if (!tree)
        return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    std::vector<xcb_window_t> list(children, children + xcb_query_tree_children_length(tree));
    free(tree);
    for (const xcb_window_t w : list) {
        if (titleOf(x, w, netName, utf8) == title && x.viewable(w))
            return w;
        if (const xcb_window_t inside = findTitled(x, w, title, netName, utf8, depth + 1))
            return inside;
    }
    return 0;
}
} // namespace

unsigned long windowTitled(const QString& title)
{
    const Connection x;
    if (!x.ok())
        return 0;
    return findTitled(x, x.root(), title, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"), 0);
}

QRect outerOnScreen(unsigned long windowId)
{
    const Connection x;
    if (!x.ok())
        return QRect();
    const auto w = xcb_window_t(windowId);
    // The inside on the screen, and the frame the window manager put round it:
    // _NET_FRAME_EXTENTS, left, right, top, bottom.
    const QRect inside = x.onScreen(w);
    uint8_t format = 0;
    const QByteArray e = x.property(w, x.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, &format);
    if (inside.isNull() || format != 32 || e.size() < 16)
        return QRect();
    const auto* v = reinterpret_cast<const uint32_t*>(e.constData());
    return inside.adjusted(-int(v[0]), -int(v[2]), int(v[1]), int(v[3]));
}

QRect shownOnScreen(const QWidget* window) { return shownOnScreen(static_cast<unsigned long>(window->winId())); }

QRect shownOnScreen(unsigned long windowId)
{
    const Connection x;
    const auto w = xcb_window_t(windowId);
    if (!x.ok() || !x.viewable(w))
        return QRect();
    return x.onScreen(w);
}

QRect outerNow(const QWidget* window)
{
    const Connection x;
    const auto w = xcb_window_t(window->winId());
    if (!x.ok() || !x.viewable(w))
        return QRect();
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(x.c, xcb_translate_coordinates(x.c, w, x.root(), 0, 0), nullptr);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, w), nullptr);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.c, xcb_query_tree(x.c, w), nullptr);
    // The frame round it, where a window manager framed it: left, right, top, bottom.
    xcb_get_property_reply_t* e = xcb_get_property_reply(
        x.c, xcb_get_property(x.c, 0, w, x.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
    QRect outer;
    if (at && g && tree) {
        outer = QRect(at->dst_x, at->dst_y, g->width, g->height);
        if (tree->parent != tree->root && e && e->format == 32 && xcb_get_property_value_length(e) == 16) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(e));
            outer.adjust(-int(v[0]), -int(v[2]), int(v[1]), int(v[3]));
        }
    }
    free(at);
    free(g);
    free(tree);
    free(e);
    return outer;
}

bool frameShown(const QWidget* window)
{
    const Connection x;
    if (!x.ok())
        return false;
    // The window's ancestor that is a child of the screen's root: the frame, or itself.
    auto top = xcb_window_t(window->winId());
    for (int depth = 0; depth < 16; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.c, xcb_query_tree(x.c, top), nullptr);
        if (!tree)
            return false;
        const bool atRoot = tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE;
        if (!atRoot)
            top = tree->parent;
        free(tree);
        if (atRoot)
            break;
    }
    return x.viewable(top);
}

namespace {
// The X server's time now, as the time of the user's click that a request carries: the time of a
// property change on a window of the connection's own.
xcb_timestamp_t serverTime(xcb_connection_t* c, const xcb_screen_t* screen)
{
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, 0, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &events);
    xcb_change_property(c, XCB_PROP_MODE_APPEND, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(c);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        const bool changed = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        if (changed)
            time = reinterpret_cast<const xcb_property_notify_event_t*>(e)->time;
        free(e);
        if (changed)
            break;
    }
    xcb_destroy_window(c, w);
    return time;
}

// Sends a request of the user's to the window manager about the window (a client message to the
// screen's root, as a task bar or pager sends it), through a connection of its own.
// Each word of the message is a number, the name of an atom ("_NET_..."), or "now" (the time).
bool askManager(unsigned long window, const char* message, std::initializer_list<const char*> words)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return false;
    }
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        free(r);
        return a;
    };
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    bool sent = false;
    if (screen) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = xcb_window_t(window);
        e.type = atom(message);
        int i = 0;
        for (const char* word : words)
            e.data.data32[i++] = word[0] == '_'               ? atom(word)
                                 : std::strcmp(word, "now") == 0 ? serverTime(c, screen)
                                                                 : uint32_t(std::strtoul(word, nullptr, 10));
        // Checked: the server has taken the request before this connection closes (a server
        // that sees the connection close first drops what it had not read yet).
        const xcb_void_cookie_t cookie =
            xcb_send_event_checked(c, 0, screen->root,
                                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                   reinterpret_cast<const char*>(&e));
        xcb_generic_error_t* error = xcb_request_check(c, cookie);
        sent = !error && !xcb_connection_has_error(c);
        free(error);
    }
    xcb_disconnect(c);
    return sent;
}
} // namespace

bool restoreFromTaskBar(const QWidget* window) { return restoreFromTaskBar(static_cast<unsigned long>(window->winId())); }

bool restoreFromTaskBar(unsigned long windowId)
{
    // _NET_ACTIVE_WINDOW from a task bar (source 2, the user's own request), with the time of the
    // click, as a task bar sends it.
    return askManager(windowId, "_NET_ACTIVE_WINDOW", {"2", "now"});
}

bool moveByUser(const QWidget* window, const QPoint& framePlace)
{
    // _NET_MOVERESIZE_WINDOW: the frame's top-left corner (north-west gravity), x and y given,
    // from a pager (source 2, the user's own request).
    const QByteArray flags = QByteArray::number(1 | 1 << 8 | 1 << 9 | 2 << 12);
    const QByteArray x = QByteArray::number(framePlace.x()), y = QByteArray::number(framePlace.y());
    return askManager(window->winId(), "_NET_MOVERESIZE_WINDOW", {flags.constData(), x.constData(), y.constData(), "0", "0"});
}

bool resizeByUser(const QWidget* window, const QSize& inside)
{
    // _NET_MOVERESIZE_WINDOW: width and height given (north-west gravity), from a pager (source 2).
    const QByteArray flags = QByteArray::number(1 | 1 << 10 | 1 << 11 | 2 << 12);
    const QByteArray w = QByteArray::number(inside.width()), h = QByteArray::number(inside.height());
    return askManager(window->winId(), "_NET_MOVERESIZE_WINDOW", {flags.constData(), "0", "0", w.constData(), h.constData()});
}

bool maximiseFromTitleBar(const QWidget* window)
{
    // _NET_WM_STATE: add (1) both maximised states, from the user's side (source 2).
    return askManager(window->winId(), "_NET_WM_STATE",
                      {"1", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "2"});
}

bool minimiseFromTitleBar(const QWidget* window) { return minimiseFromTitleBar(static_cast<unsigned long>(window->winId())); }

bool minimiseFromTitleBar(unsigned long windowId)
{
    // WM_CHANGE_STATE with IconicState (3), as a client's own minimise is asked for.
    return askManager(windowId, "WM_CHANGE_STATE", {"3"});
}

namespace {
// A property of 32-bit values of the window (or of the root when window is none).
std::vector<uint32_t> property32(const Connection& x, xcb_window_t w, const char* name)
{
    std::vector<uint32_t> out;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(x.c, xcb_get_property(x.c, 0, w, x.atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                               nullptr);
    if (r && r->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    free(r);
    return out;
}
} // namespace

bool iconic(const QWidget* window) { return iconic(static_cast<unsigned long>(window->winId())); }

bool iconic(unsigned long windowId)
{
    const Connection x;
    if (!x.ok())
        return false;
    const auto w = xcb_window_t(windowId);
    // WM_STATE: the state (1 normal, 3 iconic) and the icon window.
    const std::vector<uint32_t> state = property32(x, w, "WM_STATE");
    if (!state.empty() && state[0] == 3)
        return true;
    const std::vector<uint32_t> net = property32(x, w, "_NET_WM_STATE");
    return std::find(net.begin(), net.end(), uint32_t(x.atom("_NET_WM_STATE_HIDDEN"))) != net.end();
}

QStringList allowedActions(const QWidget* window)
{
    const Connection x;
    QStringList names;
    if (!x.ok())
        return names;
    for (const uint32_t atom : property32(x, xcb_window_t(window->winId()), "_NET_WM_ALLOWED_ACTIONS")) {
        xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(x.c, xcb_get_atom_name(x.c, atom), nullptr);
        if (r)
            names << QString::fromLatin1(xcb_get_atom_name_name(r), xcb_get_atom_name_name_length(r));
        free(r);
    }
    return names;
}

std::vector<uint32_t> motifHints(const QWidget* window)
{
    const Connection x;
    return x.ok() ? property32(x, xcb_window_t(window->winId()), "_MOTIF_WM_HINTS") : std::vector<uint32_t>{};
}

int stackingPlace(const QWidget* window)
{
    const Connection x;
    if (!x.ok())
        return -1;
    const std::vector<uint32_t> order = property32(x, x.root(), "_NET_CLIENT_LIST_STACKING");
    const auto it = std::find(order.begin(), order.end(), uint32_t(window->winId()));
    return it == order.end() ? -1 : int(it - order.begin());
}

namespace {
xcb_connection_t* g_dock = nullptr; // the dock lives while its connection does
}

bool addDock(int height)
{
    removeDock();
    g_dock = xcb_connect(nullptr, nullptr);
    if (!g_dock || xcb_connection_has_error(g_dock)) {
        removeDock();
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(g_dock)).data;
    const auto atom = [](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(g_dock, xcb_intern_atom(g_dock, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        free(r);
        return a;
    };
    const int width = screen->width_in_pixels, bottom = screen->height_in_pixels;
    const xcb_window_t w = xcb_generate_id(g_dock);
    xcb_create_window(g_dock, XCB_COPY_FROM_PARENT, w, screen->root, 0, int16_t(bottom - height), uint16_t(width),
                      uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const xcb_atom_t dockType = atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(g_dock, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &dockType);
    // left, right, top, bottom; then the start and end of each along its edge.
    const uint32_t strut[12] = {0, 0, 0, uint32_t(height), 0, 0, 0, 0, 0, 0, 0, uint32_t(width - 1)};
    xcb_change_property(g_dock, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12,
                        strut);
    xcb_change_property(g_dock, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
    xcb_map_window(g_dock, w);
    xcb_flush(g_dock);
    return !xcb_connection_has_error(g_dock);
}

void removeDock()
{
    if (g_dock)
        xcb_disconnect(g_dock);
    g_dock = nullptr;
}

bool xdotool(const QStringList& args)
{
    // Run without waiting in a loop of its own: the program answers the events meanwhile.
    QProcess p;
    p.start("xdotool", args);
    if (!p.waitForStarted(5000))
        return false;
    waitFor([&p] { return p.state() == QProcess::NotRunning; }, 30000);
    return p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool waitFor(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (true) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (pred())
            return true;
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
}

} // namespace desktopSession
