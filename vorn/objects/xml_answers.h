// The store's XML answers read with expat: its errors, the upload id of a
// new multipart upload, the ETags of parts and of completed objects, and
// the lists of uploads and of objects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::objects {

// An element of an answer: its name without a namespace prefix, the text
// directly inside it, and its child elements in order.
struct XmlElement {
  std::string name;
  std::string text;
  std::vector<XmlElement> children;
  // The first child of that name, or nullptr.
  const XmlElement* Child(std::string_view child_name) const;
  // The text of the first child of that name; "" without one.
  std::string ChildText(std::string_view child_name) const;
};

// Reads a whole document; nothing when it is not well formed or expat
// cannot be loaded.
std::optional<XmlElement> ReadXml(std::string_view document);

// <Error><Code>..</Code><Message>..</Message></Error>: true when the
// document is one.
struct StoreError {
  std::string code;
  std::string message;
};
bool ReadStoreError(std::string_view document, StoreError& error);

// InitiateMultipartUploadResult's UploadId.
bool ReadUploadId(std::string_view document, std::string& upload_id);
// The ETag of CopyPartResult (UploadPartCopy), CopyObjectResult or
// CompleteMultipartUploadResult, by the root's name.
bool ReadResultETag(std::string_view document, std::string_view root, std::string& etag);

struct OpenUpload {
  std::string key;
  std::string upload_id;
};
struct UploadList {
  std::vector<OpenUpload> uploads;
  bool truncated = false;
  std::string next_key_marker;
  std::string next_upload_id_marker;
};
bool ReadUploadList(std::string_view document, UploadList& list);

struct ListedObject {
  std::string key;
  int64_t size = 0;
  std::string etag;
};
struct ObjectList {
  std::vector<ListedObject> objects;
  bool truncated = false;
  std::string next_continuation_token;
};
bool ReadObjectList(std::string_view document, ObjectList& list);

// The parts of CompleteMultipartUpload's body, in part-number order.
struct CompletedPart {
  int part_number = 0;
  std::string etag;
};
std::string CompleteUploadXml(const std::vector<CompletedPart>& parts);

}  // namespace vorn::objects
