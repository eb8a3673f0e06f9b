#pragma once

#include <vector>

#include "containers/InflateBudget.h"
#include "containers/RandomAccessSource.h"
#include "containers/ZipArchive.h"

namespace kestrio::containers {

struct LocalWalk {
  std::vector<ZipMember> members;
  WalkStop stop;
};

// The members of an archive whose directory is gone (a download cut
// short), found by walking their local headers from the first byte: each
// one's data follows its header, as long as the header says, or for a
// deflated member with a data descriptor to the end of its deflate stream,
// which is inflated against the budget to find it. The walk stops at the
// first bytes that are no local header, at a member whose end it cannot
// know, and at the archive's end; a member cut by that end keeps the bytes
// there are.
LocalWalk walkLocalHeaders(RandomAccessSource& source, InflateBudget& budget);

}  // namespace kestrio::containers
