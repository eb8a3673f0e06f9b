#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kestrio::pictures {

// The texts of a ZIP document's members that say where its pictures are
// used, by member path.
using UseTexts = std::map<std::string, std::string, std::less<>>;

// Whether `member` is one of those texts: the relationships and the
// presentation of an Office Open XML file, the content and the type of an
// OpenDocument file.
bool saysWherePicturesAreUsed(std::string_view member);

// For each picture member that the texts name, where it is used: the numbers
// of the slides that show it, in the presentation's order (.pptx through its
// relationships, .odp through the order of its draw:page elements), or
// "document" for a text document's pictures (.docx, .odt).
std::map<std::string, std::vector<std::string>> pictureUse(const UseTexts& texts);

}  // namespace kestrio::pictures
