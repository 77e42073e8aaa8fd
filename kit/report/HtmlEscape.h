// Text from outside (file names, notes, captions) as it may stand in the page's
// elements and attribute values without changing their markup.
#pragma once
#include <string>
#include <string_view>

namespace report {

// &, <, >, " and ' as entities; every other byte as it is.
std::string HtmlEscape(std::string_view text);

} // namespace report
