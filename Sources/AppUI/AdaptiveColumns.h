#pragma once
// The column count of a grid with adaptive columns: as many columns of at least `minimum` points,
// `spacing` apart, as fit in `width`; at least 1 (also for a width, minimum or spacing that is not
// a finite positive number), at most 64.
namespace tolva {

int adaptiveColumnCount(double width, double minimum, double spacing);

}  // namespace tolva
