#pragma once
// Precompiled headers: the Qt headers nearly every file includes.
#include <QtCore>
#include <QtGui>
#include <QtWidgets>
#include <memory>
#include <vector>
#include <functional>
