/*
 * Checks the minisign reader and verifier from two sides. The fixture tests sign a small file with
 * the real minisign program, then send the signature text through verify(), which parses it before
 * checking it against a key. They are skipped where minisign is not installed. The format tests
 * need no such program: they assemble texts of the right or wrong shape by hand and look only at
 * whether the parsers take them.
 */
#include "updater/minisign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/temp_folder.h"
#include "updater/signing_support.h"

namespace vm {
namespace {

using test::base64;

class MinisignSigned : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies can rely on the keys
    // and the file being there.
    if (!test::minisign_available()) GTEST_SKIP() << "minisign is not installed (scripts/deps.sh installs it)";
    key_ = test::make_signing_key(folder_.path(), "release");
    other_ = test::make_signing_key(folder_.path(), "other");
    // The literal is split after \x7f because a hex escape swallows every hex digit that follows,
    // and the E of ELF is one.
    data_ =
        "\x7f"
        "ELF the new program, version 0.3.0\n";
    file_ = folder_.path() / "vellamont";
    test::write_text(file_, data_);
  }

  // A parse failure comes back with its own prefix, so a case that expects a verification reason
  // cannot pass just because the text was unreadable.
  Status verify(const std::string& data, const std::string& sig_text, const MinisignKey& key) {
    auto sig = parse_minisign_signature(sig_text);
    if (!sig) return fail("unreadable: " + sig.error());
    return verify_minisign(data, *sig, key);
  }

  test::TempFolder folder_;
  test::SigningKey key_, other_;
  std::string data_;
  std::filesystem::path file_;
};

TEST_F(MinisignSigned, PrehashedAndLegacySignaturesVerify) {
  std::string prehashed = test::sign_file(key_, file_);
  auto sig = parse_minisign_signature(prehashed);
  ASSERT_TRUE(sig) << sig.error();
  EXPECT_TRUE(sig->prehashed);
  // The comment is the default one of sign_file, read back without its "trusted comment: " label.
  EXPECT_EQ(sig->trusted_comment, "timestamp:1790000000\tfile:vellamont");
  EXPECT_TRUE(verify(data_, prehashed, key_.key));

  // Signing again replaces the signature file on disk; the first signature lives on in its string.
  std::string legacy = test::sign_file(key_, file_, /*legacy=*/true);
  ASSERT_TRUE(parse_minisign_signature(legacy));
  EXPECT_FALSE(parse_minisign_signature(legacy)->prehashed);
  EXPECT_TRUE(verify(data_, legacy, key_.key));
}

TEST_F(MinisignSigned, EveryTamperingIsRefusedWithItsReason) {
  std::string good = test::sign_file(key_, file_);
  std::string flipped = data_;
  // Byte 5 is the t of "the": 0x74 becomes 0x75, a u. The length stays the same, so only the
  // content can give it away.
  flipped[5] ^= 0x01;
  std::string edited = good;
  // The 20 is the length of the text replaced. The file's own signature stays intact, so the
  // refusal has to come from the signature over the trusted comment.
  edited.replace(edited.find("timestamp:1790000000"), 20, "timestamp:1890000000");

  struct Case {
    const char* name;
    std::string data, sig;
    // Null stands for same_id, which is built after the table.
    const MinisignKey* key;
    const char* reason;
  } cases[] = {
      {"a flipped byte in the file", flipped, good, &key_.key, "the file does not match its signature"},
      {"a byte less", data_.substr(1), good, &key_.key, "the file does not match its signature"},
      {"another key's signature", data_, test::sign_file(other_, file_), &key_.key, "not with the update key"},
      {"an edited trusted comment", data_, edited, &key_.key, "the signature's trusted comment has been altered"},
      {"the right key id with another key's bytes", data_, good, nullptr, "the file does not match its signature"},
  };
  // Same id, wrong key: the id alone is not trusted.
  MinisignKey same_id = other_.key;
  // With the ids equal, the key id check passes and the signature itself has to fail.
  same_id.key_id = key_.key.key_id;
  for (auto& c : cases) {
    auto st = verify(c.data, c.sig, c.key ? *c.key : same_id);
    ASSERT_FALSE(st) << c.name;
    EXPECT_NE(st.error().find(c.reason), std::string::npos) << c.name << ": " << st.error();
  }
}

TEST_F(MinisignSigned, TheKeyReadsFromItsFileAndFromBase64) {
  auto from_file = parse_minisign_key_file(test::read_text(key_.public_file));
  // This text is base64 of the whole public-key file, comment line included, not of the key line
  // alone.
  auto from_base64 = parse_minisign_key_base64(key_.public_base64);
  ASSERT_TRUE(from_file);
  ASSERT_TRUE(from_base64);
  EXPECT_EQ(from_file->public_key, from_base64->public_key);
  // The id minisign prints in the comment line is the one read from the key bytes. It prints
  // the number without leading zeros, so one key in sixteen shows fewer than sixteen digits.
  std::string id = key_id_hex(from_file->key_id);
  // Strips the leading zeros but keeps at least one digit: for an id of zeros only, the search
  // finds nothing and the minimum falls back to size - 1.
  id.erase(0, std::min(id.find_first_not_of('0'), id.size() - 1));
  EXPECT_NE(test::read_text(key_.public_file).find("minisign public key " + id + "\n"), std::string::npos)
      << test::read_text(key_.public_file);
}

TEST(MinisignFormat, TheConfiguredUpdateKeyReads) {
  std::ifstream in(std::string(VM_SOURCE_DIR) + "/config/app.json");
  auto config = nlohmann::json::parse(in);
  auto key = parse_minisign_key_base64(config["updater"]["pubkey"].get<std::string>());
  ASSERT_TRUE(key) << key.error();
  // Pins the key id, so a new pubkey in app.json needs this value changed with it.
  EXPECT_EQ(key_id_hex(key->key_id), "2802DFA73DD475E7");
}

TEST(MinisignFormat, MalformedTextsAreRefused) {
  // A signature line holds 74 bytes: 2 for the algorithm, 8 for the key id, 64 for the signature.
  // The filler has the right shape, which is enough for the parser.
  const std::string sig_line = base64(std::string("ED") + std::string(8, 'k') + std::string(64, 's'));
  const std::string global = base64(std::string(64, 'g'));
  struct Case {
    const char* name;
    std::string text;
  } signatures[] = {
      {"empty", ""},
      {"three lines", "untrusted comment: x\n" + sig_line + "\ntrusted comment: t\n"},
      {"no trusted comment label", "untrusted comment: x\n" + sig_line + "\ncomment: t\n" + global + "\n"},
      {"a short signature", "untrusted comment: x\n" + base64("EDshort") + "\ntrusted comment: t\n" + global},
      {"an unknown algorithm",
       "untrusted comment: x\n" + base64(std::string("XX") + std::string(72, 'a')) + "\ntrusted comment: t\n" + global},
      {"a short global signature", "untrusted comment: x\n" + sig_line + "\ntrusted comment: t\n" + base64("g")},
      {"not base64", "untrusted comment: x\n" + sig_line + "!\ntrusted comment: t\n" + global},
  };
  for (auto& c : signatures) EXPECT_FALSE(parse_minisign_signature(c.text)) << c.name;
  // CRLF line ends read as well.
  EXPECT_TRUE(
      parse_minisign_signature("untrusted comment: x\r\n" + sig_line + "\r\ntrusted comment: t\r\n" + global + "\r\n"));

  EXPECT_FALSE(parse_minisign_key_base64("not base64 at all"));
  // A public key holds 42 bytes: 2 for the algorithm, 8 for the id, 32 for the key. This one has
  // 41; the next has the right length but an unknown algorithm.
  EXPECT_FALSE(parse_minisign_key_file("untrusted comment: x\n" + base64(std::string("Ed") + std::string(39, 'k'))));
  EXPECT_FALSE(parse_minisign_key_file("untrusted comment: x\n" + base64(std::string("Xx") + std::string(40, 'k'))));
  // The comment line may be absent from a key file.
  EXPECT_TRUE(parse_minisign_key_file(base64(std::string("Ed") + std::string(40, 'k'))));
}

}  // namespace
}  // namespace vm
