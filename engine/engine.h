// The arena engine: include this to run games.
#pragma once

#include "control.h"
#include "instructions.h"
#include "loader.h"
#include "machine.h"
#include "random.h"
#include "ranking.h"
#include "records.h"
#include "repeats.h"
#include "rules.h"
