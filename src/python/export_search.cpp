// Python classes of the shortest-path searches.
#include <boost/python.hpp>

#include "exports.h"

void export_search() {}
