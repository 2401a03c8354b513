#include "fakeSessionManager.h"
#include <QFile>
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <poll.h>
#include <thread>

// Shared by the test thread and the manager's thread; only said is guarded by lock, and why and
// address are written before ready is set.
struct FakeSessionManager::State {
    std::vector<Step> script;
    std::thread thread;
    std::mutex lock;
    QStringList said;
    QString why, address;
    // Used on the manager's thread only.
    SmsConn client = nullptr;
    IceConn ice = nullptr;
    // waiting holds from the sending of a step until the program's save yourself done; cancelled
    // is the last interact done's cancel flag; closed ends the loop.
    bool registered = false, waiting = false, cancelled = false, closed = false;
    // Index into script, advanced by a WaitFor whose file exists or by saveYourselfDone.
    size_t step = 0;

    void note(const QString& what)
    {
        std::lock_guard<std::mutex> guard(lock);
        said << what;
    }
    void run(std::promise<void>& ready);
    void next();
};

namespace {

// Only programs on this machine, over local sockets, are let in.
Bool localOnly(char* hostName) { return hostName && std::strncmp(hostName, "local/", 6) == 0 ? True : False; }
// A connection that breaks is the program gone: ICE's own handlers would end the test program.
void ignoreIOError(IceConn) {}
void ignoreError(IceConn, Bool, int, unsigned long, int, int, IcePointer) {}
void ignoreSmsError(SmsConn, Bool, int, unsigned long, int, int, SmPointer) {}

FakeSessionManager::State* stateOf(SmPointer p) { return static_cast<FakeSessionManager::State*>(p); }

// Every registration gets a fresh id: a previous id is freed unused, and returning 1 accepts it.
// Once registered, next() may begin the script.
Status registerClient(SmsConn conn, SmPointer data, char* previousId)
{
    char* id = SmsGenerateClientID(conn);
    SmsRegisterClientReply(conn, id);
    std::free(id);
    if (previousId)
        std::free(previousId);
    stateOf(data)->registered = true;
    stateOf(data)->note("registered");
    return 1;
}
// Interaction is granted at once.
void interactRequest(SmsConn conn, SmPointer data, int)
{
    stateOf(data)->note("interact request");
    SmsInteract(conn);
}
void interactDone(SmsConn, SmPointer data, Bool cancel)
{
    stateOf(data)->cancelled = cancel;
    stateOf(data)->note(QString("interact done cancel=%1").arg(cancel ? 1 : 0));
}
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void phase2Request(SmsConn conn, SmPointer) { SmsSaveYourselfPhase2(conn); }
// Ends the current step: with waiting cleared and step advanced, next() sends the following step
// on the loop's next pass, and cancelled is reset for it.
void saveYourselfDone(SmsConn conn, SmPointer data, Bool success)
{
    FakeSessionManager::State* s = stateOf(data);
    s->note(QString("save yourself done success=%1").arg(success ? 1 : 0));
    // A program that kept the session from ending: the session goes on.
    if (s->cancelled)
        SmsShutdownCancelled(conn);
    s->cancelled = false;
    s->waiting = false;
    ++s->step;
}
void closeConnection(SmsConn, SmPointer data, int count, char** reasons)
{
    stateOf(data)->note("closed");
    stateOf(data)->closed = true;
    SmFreeReasons(count, reasons);
}
// Properties are freed unread, and getProperties always answers an empty list.
void setProperties(SmsConn, SmPointer, int count, SmProp** props)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    std::free(props);
}
void deleteProperties(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}
void getProperties(SmsConn conn, SmPointer) { SmsReturnProperties(conn, 0, nullptr); }

// The memset leaves no callback unset; the mask tells SMlib which ones are filled in.
Status newClient(SmsConn conn, SmPointer data, unsigned long* mask, SmsCallbacks* cb, char**)
{
    stateOf(data)->client = conn;
    std::memset(cb, 0, sizeof *cb);
    cb->register_client = {registerClient, data};
    cb->interact_request = {interactRequest, data};
    cb->interact_done = {interactDone, data};
    cb->save_yourself_request = {saveYourselfRequest, data};
    cb->save_yourself_phase2_request = {phase2Request, data};
    cb->save_yourself_done = {saveYourselfDone, data};
    cb->close_connection = {closeConnection, data};
    cb->set_properties = {setProperties, data};
    cb->delete_properties = {deleteProperties, data};
    cb->get_properties = {getProperties, data};
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    return 1;
}

}

// Called after each poll pass, about every 50 ms. It does nothing before registration, while a
// step is answered, once the script is done, or without a client.
void FakeSessionManager::State::next()
{
    if (!registered || waiting || step >= script.size() || !client)
        return;
    const Step& s = script[step];
    // A WaitFor step sends nothing; it is checked again on each pass until its file exists.
    if (s.kind == Step::WaitFor) {
        if (QFile::exists(s.file))
            ++step;
        return;
    }
    waiting = true;
    if (s.kind == Step::SaveYourself) {
        note(QString("asked to save, interact style %1").arg(s.interactStyle));
        // Asks for a global and local save with shutdown set, in the step's interact style, not
        // fast.
        SmsSaveYourself(client, SmSaveBoth, True, s.interactStyle, False);
    } else {
        note("die");
        SmsDie(client);
    }
}

void FakeSessionManager::State::run(std::promise<void>& ready)
{
    char error[256] = {};
    int count = 0;
    IceListenObj* listeners = nullptr;
    IceSetIOErrorHandler(ignoreIOError);
    IceSetErrorHandler(ignoreError);
    SmsSetErrorHandler(ignoreSmsError);
    // localOnly serves as the host check for the session protocol and, below, for each listener.
    if (!SmsInitialize("velloquin-tests", "1.0", newClient, this, localOnly, sizeof error, error) ||
        !IceListenForConnections(&count, &listeners, sizeof error, error)) {
        why = QString("the session manager could not listen: ") + error;
        ready.set_value();
        return;
    }
    // Only listeners whose network id starts with "local/" are kept. With none, why is set but
    // ready is still signalled, so start() returns false and the loop does not run.
    std::vector<IceListenObj> local;
    for (int i = 0; i < count; ++i) {
        IceSetHostBasedAuthProc(listeners[i], localOnly);
        char* where = IceGetListenConnectionString(listeners[i]);
        if (where && std::strncmp(where, "local/", 6) == 0)
            local.push_back(listeners[i]);
        std::free(where);
    }
    if (local.empty()) {
        why = "the session manager has no local socket";
    } else {
        char* ids = IceComposeNetworkIdList(static_cast<int>(local.size()), local.data());
        address = QString::fromLocal8Bit(ids);
        std::free(ids);
    }
    ready.set_value();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!local.empty() && !closed && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> fds;
        for (IceListenObj l : local)
            fds.push_back({IceGetListenConnectionNumber(l), POLLIN, 0});
        if (ice)
            fds.push_back({IceConnectionNumber(ice), POLLIN, 0});
        poll(fds.data(), fds.size(), 50);
        for (size_t i = 0; i < local.size(); ++i) {
            // One connection at a time: while ice is held, listeners are not accepted from.
            if (!(fds[i].revents & POLLIN) || ice)
                continue;
            IceAcceptStatus accepted;
            IceConn c = IceAcceptConnection(local[i], &accepted);
            if (!c)
                continue;
            IceConnectStatus status;
            // The ICE handshake is finished here, processing messages until the connection is
            // accepted or refused.
            while ((status = IceConnectionStatus(c)) == IceConnectPending)
                if (IceProcessMessages(c, nullptr, nullptr) == IceProcessMessagesIOError)
                    break;
            if (IceConnectionStatus(c) == IceConnectAccepted)
                ice = c;
            else
                IceCloseConnection(c);
        }
        // An IO error ends the loop and notes "closed" unless closeConnection has already done so.
        if (ice && (fds.back().revents & (POLLIN | POLLHUP | POLLERR))) {
            if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError) {
                if (!closed)
                    note("closed");
                closed = true;
            }
        }
        if (!closed)
            next();
    }
    if (ice)
        IceCloseConnection(ice);
    IceFreeListenObjs(count, listeners);
}

FakeSessionManager::FakeSessionManager() : m(std::make_unique<State>()) {}

FakeSessionManager::~FakeSessionManager()
{
    // Joining here keeps the thread from using State after it is destroyed.
    if (m->thread.joinable())
        m->thread.join();
}

bool FakeSessionManager::start(std::vector<Step> script)
{
    m->script = std::move(script);
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    // The thread takes ready by reference, so start() waits on the future before ready leaves
    // scope; run sets it once on each path.
    m->thread = std::thread([this, &ready] { m->run(ready); });
    started.wait();
    return m->why.isEmpty();
}

QString FakeSessionManager::why() const { return m->why; }
QString FakeSessionManager::address() const { return m->address; }

// Blocks until the loop ends, when the connection closes or the 60 seconds pass, then copies the
// notes under the lock.
QStringList FakeSessionManager::finish()
{
    if (m->thread.joinable())
        m->thread.join();
    std::lock_guard<std::mutex> guard(m->lock);
    return m->said;
}
