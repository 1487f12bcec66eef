// md5_file_hex on the RFC 1321 test vectors written to real files, a file larger than one
// read block, and files that cannot be read; digest_file's SHA-256 on the FIPS 180 vectors.
#include "md5.h"
#include "paths.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The last row holds a zero byte, built with the length-taking string constructor so it is kept.
// Its digest therefore differs from that of "a" alone, and a reader that stopped at the zero byte
// would fail.
TEST(Md5FileHex, MatchesTheKnownVectors) {
    const struct {
        std::string content;
        const wchar_t* digest;
    } cases[] = {
        {"", L"d41d8cd98f00b204e9800998ecf8427e"},
        {"a", L"0cc175b9c0f1b6a831c399e269772661"},
        {"abc", L"900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", L"f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", L"c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         L"d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         L"57edf4a22be3c955ac49da2e2107b67a"},
        {std::string("a\0b", 3), L"70350f6027bce3713f6b76473084309b"},
    };
    // One folder serves every row; each row rewrites the same file name before hashing it.
    TempDir dir;
    for (const auto& c : cases) {
        // md5_file_hex takes a wide path, so the narrow filesystem path is converted with
        // widen_path.
        write_text_file(dir / "file", c.content);
        EXPECT_EQ(engine::md5_file_hex(engine::widen_path((dir / "file").string())), c.digest)
            << "content of " << c.content.size() << " bytes";
    }
}

TEST(Md5FileHex, HashesFilesLargerThanOneReadBlock) {
    // A million 'a's, the long vector of the MD5 test suites, spans the reader's block edge.
    TempDir dir;
    write_text_file(dir / "big", std::string(1000000, 'a'));
    EXPECT_EQ(engine::md5_file_hex(engine::widen_path((dir / "big").string())),
              L"7707d6ae4e027c70eea2a935c2296f21");
    // One byte past 1 << 20. The expected digest is computed by md5_digest fed one full block and
    // then the last byte, so this row relies on add giving the same result however the bytes are
    // split, not on a stored vector.
    write_text_file(dir / "bigger", std::string((1 << 20) + 1, 'a'));
    engine::md5_digest pieces;
    const std::string block(1 << 20, 'a');
    pieces.add(block.data(), block.size());
    pieces.add("a", 1);
    EXPECT_EQ(engine::md5_file_hex(engine::widen_path((dir / "bigger").string())), pieces.finish_hex());
}

// Both a missing file and a directory give an empty string rather than an error or an exception.
TEST(Md5FileHex, IsEmptyForWhatCannotBeRead) {
    TempDir dir;
    EXPECT_EQ(engine::md5_file_hex(engine::widen_path((dir / "missing").string())), L"");
    EXPECT_EQ(engine::md5_file_hex(engine::widen_path(dir.path().string())), L"");
}

// digest_file returns false when it cannot read the file; otherwise it fills both hex digests and
// the byte length from one pass.
TEST(DigestFile, GivesBothDigestsAndTheLengthInOneRead) {
    const struct {
        std::string content;
        const wchar_t* md5;
        const wchar_t* sha256;
    } cases[] = {
        {"", L"d41d8cd98f00b204e9800998ecf8427e",
         L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", L"900150983cd24fb0d6963f7d28e17f72",
         L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", L"8215ef0796a20bcaaae116d3876c664a",
         L"248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // Across the reader's block edge.
        {std::string(1000000, 'a'), L"7707d6ae4e027c70eea2a935c2296f21",
         L"cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // The content length names the failing row, since the million-byte content would be too
        // long to print.
        SCOPED_TRACE(c.content.size());
        write_text_file(dir / "file", c.content);
        engine::file_digests digests;
        ASSERT_TRUE(engine::digest_file(engine::widen_path((dir / "file").string()), digests));
        EXPECT_EQ(digests.md5_hex, c.md5);
        EXPECT_EQ(digests.sha256_hex, c.sha256);
        // size is a long long, so the string length is cast to match it.
        EXPECT_EQ(digests.size, static_cast<long long>(c.content.size()));
    }
    // A fresh struct for the failing reads; only the false return is checked, not what the struct
    // holds afterwards.
    engine::file_digests digests;
    EXPECT_FALSE(engine::digest_file(engine::widen_path((dir / "missing").string()), digests));
    EXPECT_FALSE(engine::digest_file(engine::widen_path(dir.path().string()), digests));
}

} // namespace
