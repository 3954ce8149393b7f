/*
 * Packs a few small bodies with Brotli into one blob, then checks that requests find the right
 * entry, that its bytes unpack whole, and that damaged sizes are refused. Lookup cases go through
 * resolve_embedded and then body_of, so a case passes only when both the choice of entry and the
 * unpacking are right. Content types and the policy's script hashes are checked without unpacking
 * anything.
 */
#include "lib/embedded_assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vm {
namespace {

// A small page table packed the way the build packs the real one.
class PageTable {
 public:
  PageTable(std::initializer_list<std::pair<const char*, std::string>> files) {
    for (const auto& [path, body] : files) {
      std::vector<unsigned char> packed(BrotliEncoderMaxCompressedSize(body.size()) + 16);
      // Goes in as the room available and comes back as the packed length, which is what the entry
      // and the blob use below.
      std::size_t size = packed.size();
      EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
                                        reinterpret_cast<const uint8_t*>(body.data()), &size, packed.data()));
      // The offset is the blob's length before this body is appended, so this line must come
      // before the insert: with a first body packed to n bytes, the second entry starts at n.
      entries_.push_back({path, blob_.size(), size, body.size(), ""});
      blob_.insert(blob_.end(), packed.begin(), packed.begin() + static_cast<long>(size));
    }
  }
  // The blob is handed out as a bare pointer into blob_, so the PageTable must outlive the table
  // made from it.
  EmbeddedTable table() const { return {entries_, blob_.data(), blob_.size()}; }
  std::vector<EmbeddedFile> entries_;
  std::vector<unsigned char> blob_;
};

std::string body_of(const EmbeddedTable& t, const EmbeddedFile* f) {
  // No page has this body, so a failed lookup shows up as a mismatch instead of a null
  // dereference.
  if (!f) return "<none>";
  auto bytes = read_embedded(t, *f);
  EXPECT_TRUE(bytes);
  return std::string(bytes->begin(), bytes->end());
}

TEST(EmbeddedAssets, PathFallbacks) {
  PageTable pages{{"/index.html", "entry"},
                  {"/about.html", "about"},
                  {"/docs/index.html", "docs"},
                  {"/assets/index-abc.js", "script"}};
  auto t = pages.table();
  struct Case {
    const char* request;
    const char* body;
  };
  const Case cases[] = {
      {"/index.html", "entry"},
      {"/index.html?view=grid", "entry"},
      {"index.html?view=grid", "entry"},
      {"/", "entry"},
      {"/about", "about"},
      {"/docs", "docs"},
      {"/docs/", "docs"},
      {"/assets/index-abc.js", "script"},
      {"/assets/index-abc.js#frag", "script"},
      {"/no/such/page", "entry"},
      {"/../../etc/passwd", "entry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(body_of(t, resolve_embedded(t, c.request)), c.body);
  }
}

TEST(EmbeddedAssets, DamagedBlobIsAnError) {
  PageTable pages{{"/index.html", "entry page body"}};
  auto t = pages.table();
  auto file = t.files[0];
  // The body is 15 bytes, so the entry now claims 16 while the blob still unpacks to 15.
  file.raw_size += 1;
  EXPECT_FALSE(read_embedded(t, file));
  file = t.files[0];
  // The entry is copied afresh so that raw_size is right again and only the packed range, one byte
  // longer than the whole blob, can cause the error.
  file.size = t.blob_size + 1;
  EXPECT_FALSE(read_embedded(t, file));
}

TEST(EmbeddedAssets, ContentTypes) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/index-x.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/index-x.css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("/favicon.png"), "image/png");
  EXPECT_EQ(content_type_for("/assets/inter-latin-400-normal-x.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("/assets/inter-latin-400-normal-x.woff"), "font/woff");
  EXPECT_EQ(content_type_for("/blob"), "application/octet-stream");
}

TEST(EmbeddedAssets, ScriptHashesJoinScriptSrc) {
  std::vector<EmbeddedFile> files{{"/a.js", 0, 0, 0, "AAA="}, {"/b.css", 0, 0, 0, ""}, {"/c.js", 0, 0, 0, "CCC="}};
  EmbeddedTable t{files, nullptr, 0};
  // Hashes join in table order at the end of script-src, and the entry with an empty hash adds
  // nothing.
  EXPECT_EQ(policy_with_script_hashes("default-src 'self'; script-src 'self'; style-src 'self'", t),
            "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-CCC='; style-src 'self'");
}

}  // namespace
}  // namespace vm
