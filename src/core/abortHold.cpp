/*
 * Keeps one process-wide held flag and busy text, so only one abortHold at a time owns the Abort
 * button; m_taken makes the destructor undo only what its own constructor took.
 */
#include "core/abortHold.h"
#include "core/appLinks.h"
#include "core/mainModule.h"
#include <QPushButton>

namespace {
bool g_held = false;
QString g_busy; // what the holder is doing, as a refused step reads it
}

abortHold::abortHold(const QString& caption, const QString& busy)
{
    // A refused constructor returns with m_taken false, leaving the holder's flag and text as they
    // are.
    if (refused())
        return;
    m_taken = true;
    g_held = true;
    g_busy = busy;
    appLinks& links = appLinks::get();
    links.abortRandomSelection() = false;
    links.abortButton()->setText(caption);
    links.abortButton()->show();
}

abortHold::~abortHold()
{
    if (!m_taken)
        return;
    g_held = false;
    g_busy.clear();
    appLinks& links = appLinks::get();
    links.abortRandomSelection() = false;
    links.abortButton()->hide();
}

bool abortHold::refused()
{
    if (!g_held)
        return false;
    mainModule::debugLog("Not started: " + g_busy, false);
    mainModule::setStatus(g_busy, true);
    return true;
}
