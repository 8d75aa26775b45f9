/*
 * Supplies the table of test rows by value.
 */
#include "core/TestSets.h"

std::vector<TTestSet> BuildTestSets() { return {}; }
