// The engine system library: everything in one include.
#pragma once

#include "vemo_system/audio.h"
#include "vemo_system/color.h"
#include "vemo_system/config.h"
#include "vemo_system/files.h"
#include "vemo_system/image.h"
#include "vemo_system/misc.h"
