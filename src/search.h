#pragma once

#include "history_list.h"
#include "map_view.h"
#include "point.h"
