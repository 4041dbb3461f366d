// The store's XML answers as expat reads them: errors, upload ids, ETags,
// the lists of uploads and objects, and the completion's body.
#include <gtest/gtest.h>

#include "vorn/objects/xml_answers.h"

namespace vorn::objects {
namespace {

// Feeds literal XML documents to the store's readers and checks what comes back. Each reader
// returns whether the document is the answer it expects and fills an out parameter, so the tests
// look at the result first and at the fields after a success. Documents are refused for a wrong
// root, broken XML, a missing element or a bad number. The last test runs the other way: it builds
// a request body and parses it with ReadXml. The tests share no state, but within most of them one
// out object serves several calls.
TEST(ObjectsXml, StoreErrors) {
  struct Case {
    const char* document;
    bool is_error;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>NoSuchKey</Code>"
       "<Message>The specified key does not exist.</Message><Key>a/b</Key></Error>",
       true, "NoSuchKey", "The specified key does not exist."},
      // Entities decoded, text split by expat across calls joined.
      {"<Error><Code>AccessDenied</Code><Message>a &amp; b &lt;c&gt;</Message></Error>", true,
       "AccessDenied", "a & b <c>"},
      // A namespace prefix on the elements.
      {"<s3:Error xmlns:s3=\"x\"><s3:Code>SlowDown</s3:Code></s3:Error>", true, "SlowDown", ""},
      // Not an error: another root, a broken document, nothing.
      {"<CopyPartResult><ETag>\"e\"</ETag></CopyPartResult>", false, "", ""},
      {"<Error><Code>NoSuchKey</Code>", false, "", ""},
      {"<Error><Code>x</Code></Error><Error/>", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    // Made anew for each row, so the empty message expected for SlowDown can't be met or spoiled
    // by text from the row before.
    StoreError error;
    ASSERT_EQ(ReadStoreError(c.document, error), c.is_error);
    // What a refused document leaves in the error is not checked; the empty strings in those rows
    // only fill the table.
    if (!c.is_error) continue;
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.message, c.message);
  }
}

TEST(ObjectsXml, UploadIdAndETags) {
  std::string id;
  EXPECT_TRUE(ReadUploadId(
      "<InitiateMultipartUploadResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
      "<Bucket>b</Bucket><Key>k</Key><UploadId>VXBsb2FkIElE</UploadId>"
      "</InitiateMultipartUploadResult>",
      id));
  EXPECT_EQ(id, "VXBsb2FkIElE");
  // The right root without an upload id, then an upload id under the wrong root: both must be
  // refused. The id keeps no promised value after either.
  EXPECT_FALSE(ReadUploadId("<InitiateMultipartUploadResult/>", id));
  EXPECT_FALSE(ReadUploadId("<Error><UploadId>x</UploadId></Error>", id));

  std::string etag;
  EXPECT_TRUE(
      ReadResultETag("<CopyPartResult><LastModified>t</LastModified>"
                     "<ETag>&quot;9b2cf535f27731c974343645a3985328&quot;</ETag>"
                     "</CopyPartResult>",
                     "CopyPartResult", etag));
  // The quotes belong to the ETag: each &quot; decodes to one, giving 32 digits between two
  // quotes.
  EXPECT_EQ(etag, "\"9b2cf535f27731c974343645a3985328\"");
  EXPECT_TRUE(
      ReadResultETag("<CompleteMultipartUploadResult><Location>l</Location>"
                     "<ETag>\"3858f62230ac3c915f300c664312c11f-3\"</ETag>"
                     "</CompleteMultipartUploadResult>",
                     "CompleteMultipartUploadResult", etag));
  EXPECT_EQ(etag, "\"3858f62230ac3c915f300c664312c11f-3\"");
  // The ETag of a nested element is not the result's.
  EXPECT_FALSE(ReadResultETag("<CopyPartResult><X><ETag>e</ETag></X></CopyPartResult>",
                              "CopyPartResult", etag));
  // Here the ETag is a direct child, but the root is not the one the caller named.
  EXPECT_FALSE(ReadResultETag("<CopyObjectResult><ETag>e</ETag></CopyObjectResult>",
                              "CopyPartResult", etag));
}

TEST(ObjectsXml, UploadList) {
  UploadList list;
  ASSERT_TRUE(ReadUploadList(
      "<ListMultipartUploadsResult><Bucket>b</Bucket><KeyMarker></KeyMarker>"
      "<NextKeyMarker>p/2</NextKeyMarker><NextUploadIdMarker>u2</NextUploadIdMarker>"
      "<IsTruncated>true</IsTruncated>"
      "<Upload><Key>p/1</Key><UploadId>u1</UploadId><Initiator><ID>i</ID></Initiator></Upload>"
      "<Upload><Key>p/2</Key><UploadId>u2</UploadId></Upload>"
      "</ListMultipartUploadsResult>",
      list));
  // An assertion, because the indexing below needs both elements to exist.
  ASSERT_EQ(list.uploads.size(), 2u);
  EXPECT_EQ(list.uploads[0].key, "p/1");
  EXPECT_EQ(list.uploads[0].upload_id, "u1");
  EXPECT_EQ(list.uploads[1].key, "p/2");
  EXPECT_TRUE(list.truncated);
  EXPECT_EQ(list.next_key_marker, "p/2");
  EXPECT_EQ(list.next_upload_id_marker, "u2");

  // The list still holds two uploads and a true flag from the first read, so this passes only if
  // the reader replaces them instead of appending.
  ASSERT_TRUE(ReadUploadList(
      "<ListMultipartUploadsResult><IsTruncated>false</IsTruncated></ListMultipartUploadsResult>",
      list));
  EXPECT_TRUE(list.uploads.empty());
  EXPECT_FALSE(list.truncated);
}

TEST(ObjectsXml, ObjectList) {
  ObjectList list;
  ASSERT_TRUE(ReadObjectList(
      "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Name>b</Name>"
      "<Prefix>p/</Prefix><KeyCount>2</KeyCount><IsTruncated>true</IsTruncated>"
      "<NextContinuationToken>tok</NextContinuationToken>"
      "<Contents><Key>p/a</Key><Size>5368709120</Size><ETag>\"e1\"</ETag></Contents>"
      "<Contents><Key>p/b c</Key><Size>0</Size><ETag>\"e2\"</ETag></Contents>"
      "</ListBucketResult>",
      list));
  ASSERT_EQ(list.objects.size(), 2u);
  EXPECT_EQ(list.objects[0].key, "p/a");
  // Cut to 32 bits, this size would come back as 1073741824.
  EXPECT_EQ(list.objects[0].size, 5368709120);  // past 32 bits
  EXPECT_EQ(list.objects[0].etag, "\"e1\"");
  EXPECT_EQ(list.objects[1].key, "p/b c");
  EXPECT_EQ(list.objects[1].size, 0);
  EXPECT_TRUE(list.truncated);
  EXPECT_EQ(list.next_continuation_token, "tok");
  // A size that is not a count is not a list.
  for (const char* size : {"", "-1", "12x", "x"}) {
    SCOPED_TRACE(size);
    // "12x" begins with digits, so a parse that stopped at the first bad character would wrongly
    // accept it as 12.
    EXPECT_FALSE(ReadObjectList(std::string("<ListBucketResult><Contents><Key>k</Key><Size>") +
                                    size + "</Size></Contents></ListBucketResult>",
                                list));
  }
}

TEST(ObjectsXml, CompletionBodyReadsBack) {
  // The ampersand in the second ETag must be escaped in the body, or the XML would be malformed
  // and ReadXml would give no root.
  const std::string xml = CompleteUploadXml({{1, "\"a\""}, {2, "\"b&c\""}});
  const std::optional<XmlElement> root = ReadXml(xml);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, "CompleteMultipartUpload");
  ASSERT_EQ(root->children.size(), 2u);
  // The parts must come back in the order they were given, with the number as plain decimal text.
  EXPECT_EQ(root->children[0].ChildText("PartNumber"), "1");
  EXPECT_EQ(root->children[0].ChildText("ETag"), "\"a\"");
  EXPECT_EQ(root->children[1].ChildText("PartNumber"), "2");
  EXPECT_EQ(root->children[1].ChildText("ETag"), "\"b&c\"");
}

}  // namespace
}  // namespace vorn::objects
