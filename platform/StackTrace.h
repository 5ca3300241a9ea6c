#pragma once

#include <QString>

// The calling thread's stack, one frame a line, for error log lines.
QString currentStackTrace();
