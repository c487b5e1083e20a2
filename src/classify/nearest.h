// Classes by nearness: a cell that no sample claims takes the class of the
// nearest claimed cell, where one lies within a given distance in levels.
#pragma once

#include "classify/class_table.h"

constexpr int least_nearest = 1;
constexpr int most_nearest = 64;

// For every cell that no sample claims, pure white's excepted: the class of
// the nearest claimed cell, at a distance of at most `within` levels
// (√(Δr² + Δg² + Δb²) ≤ within, compared in squares), ties going to the
// sample read last (w over f over s over b). Other cells keep their class;
// `claimed_by` is left as the samples left it. The distances to the cells of
// each class are found by a squared distance transform, three passes over
// the cube per class.
void fill_by_nearness(ClassTable* class_table, int within);
