#pragma once
// The regions the job site's search knows, by name and by the code its search address carries
// ("120000" is 山东省). 全国 (000000) searches the whole country.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

struct SearchRegion {
    std::string_view code;  // six digits
    std::string_view name;  // UTF-8
};

// The 36 regions, 全国 first, in the site's order.
const std::vector<SearchRegion>& searchRegions();
// The region of a code; nothing for a code the site does not know.
std::optional<SearchRegion> regionOfCode(std::string_view code);
// The region of a name (UTF-8, as listed); nothing for another name.
std::optional<SearchRegion> regionOfName(std::string_view name);
// The name of a known code as GBK text; the code itself for an unknown one.
Text regionNameText(std::string_view code);
