#pragma once

#include "app/models/LogEntry.h"

#include <QList>

// `count` server log lines of the kinds phones cause, made by the functions the servers write
// them with, 9 seconds apart, the last a moment ago; oldest first.
QList<LogEntry> recentLog(int count);
