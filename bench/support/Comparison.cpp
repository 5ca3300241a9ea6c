/*
 * Turns figures measured on a floor and on a product into a printed comparison, and sets the order
 * in which they are measured. print passes both sides through summarise and divides the results.
 * alternate only calls the round it is given, so that callback must store the figures itself and
 * drop those flagged as warm-up.
 */
#include "bench/support/Comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace halvane::bench {

Summary summarise(std::vector<double> values) {
    // With no values, the clamp below would get the bounds 1 and 0, and there would be no element
    // to pick.
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    // The nearest rank: the value below which the given share of the figures lies.
    auto at = [&](double share) {
        // Ranks count from 1: of ten values, p90 is the 9th, at index 8. Of four values the median
        // is the 2nd, the lower of the middle two and not their mean.
        const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
        return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
    };
    return {at(0.5), at(0.9), values.size()};
}

void print(const Comparison& comparison) {
    const Summary floor = summarise(comparison.floor);
    const Summary product = summarise(comparison.product);
    auto ratio = [](double product, double floor) -> std::string {
        // Dividing by a zero floor would print inf or nan, so the result is put in words.
        if (floor == 0)
            return product == 0 ? "equal (both 0)" : "none (the floor is 0)";
        char text[32];
        std::snprintf(text, sizeof text, "%.2f×", product / floor);
        return text;
    };
    std::printf("%s\n", comparison.name.c_str());
    std::printf("  floor    median %10.2f   p90 %10.2f   (%zu figures)\n", floor.median, floor.p90,
                floor.count);
    std::printf("  product  median %10.2f   p90 %10.2f   (%zu figures)\n", product.median, product.p90,
                product.count);
    std::printf("  product / floor: median %s, p90 %s\n", ratio(product.median, floor.median).c_str(),
                ratio(product.p90, floor.p90).c_str());
    std::fflush(stdout);
}

void alternate(int rounds, const std::function<void(bool product, bool warmUp)>& round) {
    round(false, true);
    round(true, true);
    for (int i = 0; i < rounds; ++i) {
        // Two rounds run floor, product, product, floor.
        const bool productFirst = i % 2 == 1;
        round(productFirst, false);
        round(!productFirst, false);
    }
}

// If the load file cannot be read, both averages stay 0 and are printed as such; the CPU count is
// 0 where the library cannot tell it.
std::string machineConditions() {
    std::ifstream file("/proc/loadavg");
    double one = 0;
    double five = 0;
    file >> one >> five;
    char text[160];
    std::snprintf(text, sizeof text, "load average %.1f (1 min), %.1f (5 min) on %u CPUs", one, five,
                  std::thread::hardware_concurrency());
    return text;
}

} // namespace halvane::bench
