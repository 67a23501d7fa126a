#ifndef MEDIAN_H
#define MEDIAN_H

#include <algorithm>

// The median of a benchmark's figures: the middle one, or the mean of the
// two middle ones of an even count; 0 for none.
template<typename Values>
double median(Values values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    if (values.size() % 2 == 1)
        return values[middle];
    return (double(values[middle - 1]) + double(values[middle])) / 2;
}

#endif // MEDIAN_H
