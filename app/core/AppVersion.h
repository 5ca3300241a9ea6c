#pragma once

#include <QString>

// The running application's version as the bundle states it (the build's project version).
QString bundleVersion();
