// Test support: builders of map-file pieces for the tests that read trailers.
#ifndef TESTS_SUPPORT_TEST_MAPS_H_
#define TESTS_SUPPORT_TEST_MAPS_H_

#include <initializer_list>
#include <string_view>
#include <utility>

#include "mapfile/map_format.h"

namespace test_support {

// A trailer with the given fields set as they are stored: the length byte is the text's size, at
// most the field's capacity (the rest is cut), and every other byte is zero.
mapfile::MapTrailer MakeTrailer(std::initializer_list<std::pair<int, std::string_view>> fields);

}  // namespace test_support

#endif  // TESTS_SUPPORT_TEST_MAPS_H_
