/*
 * Gives the updater's batch questions the updater's own caption.
 */
#include "updater/clsUpdateThread.h"
#include "updater/modUpdateMain.h"

QString clsUpdateThread::questionTitle() const { return modUpdateMain::title(); }
