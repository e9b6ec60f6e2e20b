#pragma once
#include <string>
#include <string_view>
#include <vector>

// Splits a text into items: commas and characters 1 to 32 separate items,
// double quotes quote an item (a doubled quote inside stands for one), a
// comma as the very last character adds an empty last item, and an empty or
// all-blank text gives no items. A quoted item whose closing quote is missing
// takes the whole rest of the text.
std::vector<std::string> SplitCommaList(std::string_view text);

// Joins items with single commas. Items holding a blank, a control
// character, a comma or a double quote are quoted, and so is a lone empty
// item, so that SplitCommaList gives the items back.
std::string JoinCommaList(const std::vector<std::string>& items);
