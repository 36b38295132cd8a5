// SHA-256 of the backend's system hashing, against the standard's test
// vectors, whole and fed in pieces, and of files read through the System.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/sha256.h"
#include "tests/platform/contract/contract_fixture.h"

namespace contract {
namespace {

namespace code = platform::code;

struct Vector {
    const char* what;
    std::string message;
    const char* digest;
};

// FIPS 180-2 examples, and the digest of the empty message.
const std::vector<Vector>& vectors() {
    static const std::vector<Vector> v = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // Longer than the file walk's 64 KiB buffer, so it takes several reads.
        {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    return v;
}

std::string digest_of(const std::string& message, std::size_t piece) {
    platform::Sha256 hasher;
    for (std::size_t at = 0; at < message.size(); at += piece)
        if (!hasher.update(message.data() + at, std::min(piece, message.size() - at))) return "<update failed>";
    platform::Sha256Digest d{};
    if (!hasher.finish(d)) return "<finish failed>";
    return platform::to_hex(d);
}

TEST(Sha256, StandardVectorsWholeAndInPieces) {
    for (const auto& v : vectors()) {
        SCOPED_TRACE(v.what);
        for (std::size_t piece : {std::size_t{1000000}, std::size_t{1}, std::size_t{63}, std::size_t{65536}}) {
            if (piece == 1 && v.message.size() > 1000) continue;  // byte by byte only for the short ones
            EXPECT_EQ(digest_of(v.message, piece), v.digest) << "pieces of " << piece;
        }
    }
}

TEST(Sha256, HexRoundTripAndRefusals) {
    platform::Sha256Digest d{};
    ASSERT_TRUE(platform::from_hex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", d));
    EXPECT_EQ(platform::to_hex(d), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    for (const char* bad : {"", "ba7816bf", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015a",
                            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015adX",
                            "ga7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
                            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015 d"})
        EXPECT_FALSE(platform::from_hex(bad, d)) << bad;
}

class FileHash : public ContractTest {};

TEST_F(FileHash, FilesGiveTheStandardDigests) {
    for (const auto& v : vectors()) {
        SCOPED_TRACE(v.what);
        ASSERT_EQ(put("\\message.bin", v.message), code::ok);
        platform::Sha256Digest d{};
        ASSERT_EQ(platform::sha256_file(sys(), "\\message.bin", d), code::ok);
        EXPECT_EQ(platform::to_hex(d), v.digest);
    }
}

TEST_F(FileHash, AFileThatCannotBeReadAnswersTheSystemsResult) {
    platform::Sha256Digest d{};
    EXPECT_EQ(platform::sha256_file(sys(), "\\missing.bin", d), code::file_not_found);
    EXPECT_EQ(platform::sha256_file(sys(), "\\no folder\\missing.bin", d), code::path_not_found);
    ASSERT_EQ(put("\\held.bin", "abc"), code::ok);
    auto held = env().hold_in_use(here() + "\\held.bin");
    if (!held) GTEST_SKIP() << "the backend cannot hold a file in use";
    EXPECT_EQ(platform::sha256_file(sys(), "\\held.bin", d), code::sharing_violation);
}

}  // namespace
}  // namespace contract
