#pragma once

#include <QString>

// The calling thread's stack as text, one frame per line, for error reports. Function names
// appear where the executable exports its symbols (the host does).
QString currentStackTrace(int skipFrames = 1);
