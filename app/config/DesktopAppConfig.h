#pragma once

#include "foundation/config/Endpoints.h"
#include "foundation/config/FoundationConfig.h"

// The configuration the desktop application hands the foundation library: its cloud options
// (from the endpoints file) and the languages of the language table.
FoundationConfig desktopAppConfig(const Endpoints& endpoints);
