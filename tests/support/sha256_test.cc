#include "tests/support/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelmar::testing {
namespace {

struct DigestCase {
  std::string name;
  std::string message;
  std::string digest;
};

// The published examples of the standard and lengths on either side of the padding's edges: 55
// bytes leave room for the length in the last block, 56 and 64 need a block of their own.
TEST(Sha256, GivesThePublishedDigests) {
  const std::vector<DigestCase> cases = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"55 bytes", std::string(55, 'a'),
       "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {"56 bytes", std::string(56, 'a'),
       "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {"64 bytes", std::string(64, 'a'),
       "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {"a million bytes", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const DigestCase& c : cases) EXPECT_EQ(Sha256Hex(c.message), c.digest) << c.name;
}

// A message fed in two pieces, cut at every place, and in bytes one by one, digests as in one
// piece.
TEST(Sha256, DigestsAMessageFedInPiecesAsInOne) {
  std::string message;
  for (int i = 0; i < 200; ++i) message += static_cast<char>((i * 7 + 3) & 0xff);
  const std::string whole = "2c7e18c942ef065b526a2d4e5546283749cd3ddfb51d8fc71f42717363685f46";
  ASSERT_EQ(Sha256Hex(message), whole);
  for (std::size_t cut = 0; cut <= message.size(); ++cut) {
    Sha256 digest;
    digest.Update(std::string_view(message).substr(0, cut));
    digest.Update(std::string_view(message).substr(cut));
    EXPECT_EQ(digest.HexDigest(), whole) << "cut after " << cut << " bytes";
  }
  Sha256 bytewise;
  for (const char ch : message) bytewise.Update(&ch, 1);
  EXPECT_EQ(bytewise.HexDigest(), whole);
}

// Integers go in least significant byte first, in the width asked for, on every host.
TEST(Sha256, TakesIntegersLeastSignificantByteFirst) {
  Sha256 digest;
  digest.UpdateLittleEndian(0x1234, 2);
  digest.UpdateLittleEndian(static_cast<std::uint32_t>(-2), 4);
  digest.UpdateLittleEndian(0xffff, 2);
  EXPECT_EQ(digest.HexDigest(), "7aa74b32eecdad8cbffbe9053b9b635f6d3c6e8583487bec0ccf220156bd1893");
}

}  // namespace
}  // namespace zelmar::testing
