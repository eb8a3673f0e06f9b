/*
 * Works out which places of an Office document show each picture, by plain string searches over
 * its XML texts rather than with a parser. pictureUse passes one map through three readers, and
 * each adds nothing when the texts it starts from are missing. The two Office Open XML readers go
 * from a part to its relationships file and resolve the targets found there into member paths. The
 * OpenDocument reader takes its paths straight from the image tags of the content.
 */
#include "pictures/office/PictureUse.h"

#include <algorithm>

namespace kestrio::pictures {
namespace {

constexpr std::string_view kDocument = "document";

// The value of attribute `name` in the tag that starts at `text`'s front,
// in either quotes; empty when the tag has none.
std::string attribute(std::string_view tag, std::string_view name) {
  // Views from tags() run on to the end of the text, so the cut at the first '>' keeps the search
  // from finding an attribute of a later tag.
  tag = tag.substr(0, tag.find('>'));
  for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    const std::size_t equals = at + name.size();
    // Whitespace before and '=' after make the match a whole name: a search for "Target" passes
    // over "TargetMode", where 'M' follows, and one for "id" passes over the end of "r:id".
    const bool standsAlone =
        at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n' || tag[at - 1] == '\r');
    if (!standsAlone || equals + 1 >= tag.size() || tag[equals] != '=') continue;
    const char quote = tag[equals + 1];
    if (quote != '"' && quote != '\'') continue;
    const std::size_t close = tag.find(quote, equals + 2);
    if (close == std::string_view::npos) return {};
    return std::string(tag.substr(equals + 2, close - equals - 2));
  }
  return {};
}

// Every tag of `text` that opens with `open` ("<Relationship "), front to back.
std::vector<std::string_view> tags(std::string_view text, std::string_view open) {
  // Each view starts at its tag and ends where `text` ends, not where the tag does. The views
  // borrow `text`, which must outlive them.
  std::vector<std::string_view> found;
  for (std::size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, at + 1)) {
    found.push_back(text.substr(at));
  }
  return found;
}

// `target` taken from the folder `base` ("ppt/slides/"), ".." and "." resolved.
std::string resolved(std::string_view base, std::string_view target) {
  std::string joined =
      target.starts_with('/') ? std::string(target.substr(1)) : std::string(base) + std::string(target);
  std::vector<std::string> parts;
  std::size_t start = 0;
  // With base "ppt/slides/" and target "../media/a.png", the parts grow to ppt, slides, lose
  // slides to "..", then gain media and a.png, giving "ppt/media/a.png". When no slash is left,
  // `slash` is clamped to the size, so the next start passes it and ends the loop.
  while (start <= joined.size()) {
    const std::size_t slash = std::min(joined.find('/', start), joined.size());
    const std::string part = joined.substr(start, slash - start);
    if (part == "..") {
      // A ".." with no folder left to leave is dropped.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string path;
  for (const std::string& part : parts) path += (path.empty() ? "" : "/") + part;
  return path;
}

// The slash stays on, so callers can append a name directly; a path without a folder gives an
// empty string.
std::string folderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// The relationships file of a part: "ppt/slides/slide1.xml" has
// "ppt/slides/_rels/slide1.xml.rels".
std::string relationshipsOf(std::string_view part) {
  return folderOf(part) + "_rels/" + std::string(part.substr(folderOf(part).size())) + ".rels";
}

struct Relationship {
  std::string id;
  std::string target;  // resolved from the part's folder
};

std::vector<Relationship> relationships(const UseTexts& texts, std::string_view part) {
  std::vector<Relationship> found;
  const auto text = texts.find(relationshipsOf(part));
  if (text == texts.end()) return found;
  for (const std::string_view tag : tags(text->second, "<Relationship ")) {
    // An external target lies outside the ZIP, so it names no member.
    if (attribute(tag, "TargetMode") == "External") continue;
    found.push_back({attribute(tag, "Id"), resolved(folderOf(part), attribute(tag, "Target"))});
  }
  return found;
}

// Places keep the order in which they are first met, and a repeat is dropped.
void addUse(std::map<std::string, std::vector<std::string>>& use, const std::string& member, std::string where) {
  std::vector<std::string>& places = use[member];
  if (std::find(places.begin(), places.end(), where) == places.end()) places.push_back(std::move(where));
}

void presentationUse(const UseTexts& texts, std::map<std::string, std::vector<std::string>>& use) {
  const auto presentation = texts.find("ppt/presentation.xml");
  if (presentation == texts.end()) return;
  const std::vector<Relationship> parts = relationships(texts, "ppt/presentation.xml");
  std::size_t number = 0;
  // The space after the name keeps the enclosing "<p:sldIdLst>" from matching.
  for (const std::string_view slideId : tags(presentation->second, "<p:sldId ")) {
    const std::string id = attribute(slideId, "r:id");
    const auto slide = std::find_if(parts.begin(), parts.end(), [&](const auto& part) { return part.id == id; });
    // Counted before the check, so a slide whose relationship is missing still takes its number
    // and later slides keep theirs.
    ++number;
    if (slide == parts.end()) continue;
    for (const Relationship& picture : relationships(texts, slide->target)) {
      addUse(use, picture.target, std::to_string(number));
    }
  }
}

void wordUse(const UseTexts& texts, std::map<std::string, std::vector<std::string>>& use) {
  for (const auto& [member, text] : texts) {
    if (!member.starts_with("word/_rels/") || !member.ends_with(".rels")) continue;
    // 11 is the length of "word/_rels/" and 5 that of ".rels": "word/_rels/document.xml.rels"
    // becomes "word/document.xml", which relationshipsOf turns back into the same member. The
    // prefix ends in a slash and the suffix has none, so they cannot overlap and the length cannot
    // underflow.
    const std::string part = "word/" + member.substr(11, member.size() - 11 - 5);  // without ".rels"
    for (const Relationship& picture : relationships(texts, part)) addUse(use, picture.target, std::string(kDocument));
  }
}

void openDocumentUse(const UseTexts& texts, std::map<std::string, std::vector<std::string>>& use) {
  const auto content = texts.find("content.xml");
  if (content == texts.end()) return;
  const std::string_view text = content->second;
  const auto type = texts.find("mimetype");
  const bool presentation =
      type != texts.end() && type->second.starts_with("application/vnd.oasis.opendocument.presentation");
  // Matching by prefix also takes in longer types, such as "text-template".
  const bool textDocument = type != texts.end() && type->second.starts_with("application/vnd.oasis.opendocument.text");
  if (!presentation && !textDocument) return;
  // Each page runs to the next page's start; a text document is one place.
  const std::vector<std::string_view> pages = presentation ? tags(text, "<draw:page ") : std::vector{text};
  for (std::size_t index = 0; index < pages.size(); ++index) {
    std::string_view page = pages[index];
    // Both views end where the text ends, so the difference of their sizes is the distance between
    // their starts: views of 900 and 600 bytes give a page of 300. The last page keeps the rest of
    // the text.
    if (index + 1 < pages.size()) page = page.substr(0, page.size() - pages[index + 1].size());
    for (const std::string_view image : tags(page, "<draw:image ")) {
      const std::string target = resolved("", attribute(image, "xlink:href"));
      addUse(use, target, presentation ? std::to_string(index + 1) : std::string(kDocument));
    }
  }
}

}  // namespace

bool saysWherePicturesAreUsed(std::string_view member) {
  // These are the members the three readers look up; a reader that comes to need another must have
  // it accepted here too.
  return member == "ppt/presentation.xml" || member == "ppt/_rels/presentation.xml.rels" ||
         (member.starts_with("ppt/slides/_rels/") && member.ends_with(".rels")) ||
         (member.starts_with("word/_rels/") && member.ends_with(".rels")) || member == "content.xml" ||
         member == "mimetype";
}

std::map<std::string, std::vector<std::string>> pictureUse(const UseTexts& texts) {
  std::map<std::string, std::vector<std::string>> use;
  presentationUse(texts, use);
  wordUse(texts, use);
  openDocumentUse(texts, use);
  return use;
}

}  // namespace kestrio::pictures
