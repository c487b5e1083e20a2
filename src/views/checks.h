// The checks: how the maps score on the user's check areas. One line per
// check area the run made, then the confusion of classes (an area's class
// by the class the maps give its pixels) and the agreement over all.
#pragma once

#include <string>
#include <vector>

#include "classify/areas.h"
#include "common/tile_name.h"

extern const char* const checks_header;

// "area,tile,left,top,width,height,class,pixels,agree,b,s,f,w,other", the
// area named by its line in the areas file; then "total b" to "total w",
// each class's areas summed (the confusion's rows), and "total".
std::string checks_text(const std::vector<Area>& areas, const std::vector<CheckCounts>& counts,
                        const TileGrid* grid);
