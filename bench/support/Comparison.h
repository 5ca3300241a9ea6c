#pragma once

#include <functional>
#include <string>
#include <vector>

namespace halvane::bench {

// The median and the 90th percentile of a set of figures.
struct Summary {
    double median = 0;
    double p90 = 0;
    std::size_t count = 0;
};

Summary summarise(std::vector<double> values);

// One figure measured on the floor and on the product, side by side.
struct Comparison {
    std::string name; // what is measured, with its unit: "first phone served (ms)"
    std::vector<double> floor;
    std::vector<double> product;
};

// Prints both summaries and their ratio, product over floor, for the median and the p90.
void print(const Comparison& comparison);

// Runs `round` for the floor and the product by turns: a warm-up pair first whose figures are
// dropped, then `rounds` pairs, the side that goes first changing every round so that a machine
// getting busier or quieter weighs on both alike. `round(true)` measures the product.
void alternate(int rounds, const std::function<void(bool product, bool warmUp)>& round);

// What the machine was doing meanwhile: its load average and the CPUs it has.
std::string machineConditions();

} // namespace halvane::bench
