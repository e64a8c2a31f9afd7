#pragma once

// The windows' host is the engines' host (burst/BurstHost.h).

#include "burst/BurstHost.h"
