// Splits arbitrary text and checks that joining gives back the items: both
// for the items a split produced and for arbitrary items built from the input.
#include "model/CommaList.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
void RequireRoundTrip(const std::vector<std::string>& items) {
    if (SplitCommaList(JoinCommaList(items)) != items)
        std::abort();
}

std::vector<std::string> ItemsFrom(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    std::vector<std::string> items;
    while (provider.remaining_bytes() > 0)
        items.push_back(provider.ConsumeRandomLengthString());
    return items;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RequireRoundTrip(SplitCommaList(text));
    RequireRoundTrip(ItemsFrom(data, size));
    return 0;
}
