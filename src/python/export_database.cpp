// Python class of the road database helper.
#include <boost/python.hpp>

#include "exports.h"

void export_database() {}
