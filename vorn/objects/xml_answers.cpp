// The store's XML answers, read with expat into a small tree of elements
// and taken apart by the names S3's answers use.
#include "vorn/objects/xml_answers.h"

#include <charconv>

#include "vorn/objects/curl_library.h"

namespace vorn::objects {

namespace {

// The name after a namespace prefix: the store's answers may carry one.
std::string_view LocalName(const char* name) {
  // Cut at the last colon, "s3:Error" gives "Error". The view points into the parser's own text,
  // so the handlers copy it into the element.
  std::string_view text(name);
  const std::size_t colon = text.rfind(':');
  return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

// The handlers' shared state. The open path is empty both before the root starts and after it
// ends; started tells the two apart. The path points into root, so the builder must stay where it
// is while parsing runs.
struct TreeBuilder {
  XmlElement root;
  std::vector<XmlElement*> open;  // the path from the root to the current element
  bool started = false;
  bool broken = false;  // a second root
};

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** /*attributes*/) {
  auto* builder = static_cast<TreeBuilder*>(data);
  if (builder->open.empty()) {
    if (builder->started) {
      // Nothing is pushed for a second root, so its text is dropped and its children end here too;
      // ReadXml then refuses the document.
      builder->broken = true;
      return;
    }
    builder->started = true;
    builder->root.name = LocalName(name);
    builder->open.push_back(&builder->root);
    return;
  }
  XmlElement& parent = *builder->open.back();
  parent.children.push_back(XmlElement{std::string(LocalName(name)), {}, {}});
  // The address is taken after the push, which may move the earlier siblings; those are closed by
  // now, and nothing in the path points at them.
  builder->open.push_back(&parent.children.back());
}

void XMLCALL EndElement(void* data, const XML_Char* /*name*/) {
  auto* builder = static_cast<TreeBuilder*>(data);
  if (!builder->open.empty()) builder->open.pop_back();
}

void XMLCALL CharacterData(void* data, const XML_Char* text, int length) {
  auto* builder = static_cast<TreeBuilder*>(data);
  // The parser may hand over one text in several calls, so each is appended. The text has no
  // terminating null and its length must be used. Blanks between child elements land in the
  // parent's text.
  if (!builder->open.empty()) builder->open.back()->text.append(text, length);
}

// Each character is looked at once, so the "&" of an entity just written is not escaped again. An
// ETag's quotes matter here: "ab" with its quotes becomes &quot;ab&quot;.
std::string EscapeXml(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The element `tag` holding `content`, which is XML already.
std::string Element(std::string_view tag, std::string_view content) {
  std::string element;
  element.append("<").append(tag).append(">").append(content);
  element.append("</").append(tag).append(">");
  return element;
}

// The completion's names, as the store's schema spells them: one element
// for each uploaded piece of the object, with its number and its ETag.
constexpr std::string_view kUploadedPieceTag = "Part";
constexpr std::string_view kPieceNumberTag = "PartNumber";
constexpr std::string_view kETagTag = "ETag";

// A well-formed document with another root counts as not read, so an Error document in place of
// the expected answer is never taken for an empty result.
std::optional<XmlElement> ReadRoot(std::string_view document, std::string_view root) {
  std::optional<XmlElement> read = ReadXml(document);
  if (!read || read->name != root) return std::nullopt;
  return read;
}

}  // namespace

// Looks at direct children only. The pointer leads into this element's children and lasts only
// while they are neither changed nor destroyed.
const XmlElement* XmlElement::Child(std::string_view child_name) const {
  for (const XmlElement& child : children) {
    if (child.name == child_name) return &child;
  }
  return nullptr;
}

// A missing child and an empty one both give "", so callers that need a value test for empty.
std::string XmlElement::ChildText(std::string_view child_name) const {
  const XmlElement* child = Child(child_name);
  return child != nullptr ? child->text : std::string();
}

std::optional<XmlElement> ReadXml(std::string_view document) {
  std::string what, why;
  const ExpatFunctions* f = Expat(what, why);
  if (f == nullptr) return std::nullopt;
  // Without an encoding given, the parser goes by the document's own. Names arrive with their
  // prefixes, which LocalName cuts off.
  XML_Parser parser = f->parser_create(nullptr);
  if (parser == nullptr) return std::nullopt;
  TreeBuilder builder;
  f->set_user_data(parser, &builder);
  f->set_element_handler(parser, StartElement, EndElement);
  f->set_character_data_handler(parser, CharacterData);
  // The elements' addresses stay put while a child is open: a parent's
  // children grow only while it is the innermost open element.
  bool done = true;
  std::string_view rest = document;
  constexpr std::size_t kChunk = 1 << 30;  // XML_Parse takes an int's length
  // The body runs at least once, so an empty document still gets its final call and fails as one
  // without a root. A document of 2.5 GiB goes in as 1, 1 and 0.5 GiB, the last marked final; one
  // of exactly 1 GiB is final at once.
  do {
    const std::size_t count = rest.size() < kChunk ? rest.size() : kChunk;
    const bool last = count == rest.size();
    if (f->parse(parser, rest.data(), static_cast<int>(count), last ? 1 : 0) != XML_STATUS_OK) {
      done = false;
      // Leaves the loop rather than the function, so that the parser is freed on this path too.
      break;
    }
    rest.remove_prefix(count);
  } while (!rest.empty());
  f->parser_free(parser);
  if (!done || builder.broken || !builder.started) return std::nullopt;
  return std::move(builder.root);
}

bool ReadStoreError(std::string_view document, StoreError& error) {
  const std::optional<XmlElement> root = ReadRoot(document, "Error");
  // The caller's error stays untouched when the document is something else; an Error without a
  // Code is still true, with an empty code.
  if (!root) return false;
  error.code = root->ChildText("Code");
  error.message = root->ChildText("Message");
  return true;
}

bool ReadUploadId(std::string_view document, std::string& upload_id) {
  const std::optional<XmlElement> root = ReadRoot(document, "InitiateMultipartUploadResult");
  if (!root) return false;
  upload_id = root->ChildText("UploadId");
  // An answer without an id is a failure, as the parts and the completion have to name the upload.
  return !upload_id.empty();
}

bool ReadResultETag(std::string_view document, std::string_view root_name, std::string& etag) {
  const std::optional<XmlElement> root = ReadRoot(document, root_name);
  if (!root) return false;
  // Entities are already decoded and any quotes around the ETag are kept; CompleteUploadXml
  // escapes them again.
  etag = root->ChildText("ETag");
  return !etag.empty();
}

bool ReadUploadList(std::string_view document, UploadList& list) {
  const std::optional<XmlElement> root = ReadRoot(document, "ListMultipartUploadsResult");
  if (!root) return false;
  // Cleared only once the root is right, so a list reused for the next page carries nothing over
  // from the one before.
  list = UploadList{};
  for (const XmlElement& child : root->children) {
    // The entries stand beside the paging fields under the root, so they are picked by name in a
    // loop; Child would give only the first.
    if (child.name != "Upload") continue;
    list.uploads.push_back(OpenUpload{child.ChildText("Key"), child.ChildText("UploadId")});
  }
  // Only the exact text "true" means more pages; a missing element reads as the last page, and
  // absent markers as "".
  list.truncated = root->ChildText("IsTruncated") == "true";
  list.next_key_marker = root->ChildText("NextKeyMarker");
  list.next_upload_id_marker = root->ChildText("NextUploadIdMarker");
  return true;
}

bool ReadObjectList(std::string_view document, ObjectList& list) {
  const std::optional<XmlElement> root = ReadRoot(document, "ListBucketResult");
  if (!root) return false;
  list = ObjectList{};
  for (const XmlElement& child : root->children) {
    if (child.name != "Contents") continue;
    ListedObject object{child.ChildText("Key"), 0, child.ChildText("ETag")};
    const std::string size = child.ChildText("Size");
    const auto [end, problem] =
        std::from_chars(size.data(), size.data() + size.size(), object.size);
    // The whole text must be a number from 0 up: "12" passes, while "", "12x", "-1" and a value
    // beyond 64 bits fail. One bad size fails the page, and the list then holds just the entries
    // before it.
    if (problem != std::errc() || end != size.data() + size.size() || object.size < 0) return false;
    list.objects.push_back(std::move(object));
  }
  list.truncated = root->ChildText("IsTruncated") == "true";
  list.next_continuation_token = root->ChildText("NextContinuationToken");
  return true;
}

std::string CompleteUploadXml(const std::vector<CompletedPart>& parts) {
  std::string xml = "<CompleteMultipartUpload xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">";
  // The parts are written in the order given and not sorted here; the store wants ascending part
  // numbers, so the caller must supply them so.
  for (const CompletedPart& piece : parts) {
    xml += Element(kUploadedPieceTag, Element(kPieceNumberTag, std::to_string(piece.part_number)) +
                                          Element(kETagTag, EscapeXml(piece.etag)));
  }
  xml += "</CompleteMultipartUpload>";
  return xml;
}

}  // namespace vorn::objects
