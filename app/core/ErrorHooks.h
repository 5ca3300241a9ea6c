#pragma once

// Routes what escapes everything else to ErrorHandler: Qt's critical and fatal messages (the
// framework's error reports) and an exception that would end the process through
// std::terminate. Other Qt messages keep their usual way. Installed once, first thing in main.
void installErrorHooks();
