#pragma once

#include <algorithm>
#include <string>

namespace kestrio::testing {

// The name of a case over one document: the document's file name, its dots
// made underscores, since a test's name takes none.
struct DocumentTestName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
  }
};

}  // namespace kestrio::testing
