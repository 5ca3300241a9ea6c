#pragma once

#include "app/models/LogEntry.h"

#include <QList>

// `count` server log lines of the kinds a phone causes, 37 seconds apart, oldest first.
QList<LogEntry> sampleLog(int count);
