// The real make_release program on real files: the key pair it makes, the description it writes
// (read back with the updater's own reader and checked with the updater's own checks), and the
// requests it refuses without writing anything.
#include "engine/config_tree.h"
#include "engine/release_info.h"
#include "md5.h"
#include "paths.h"
#include "release_signature.h"
#include "release_signing.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct outcome {
    int exit_code = -1;
    std::string out;
};

std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

outcome make_release(const std::vector<std::string>& args) {
    std::string command = quoted(MAKE_RELEASE_PROGRAM);
    for (const auto& a : args)
        command += " " + quoted(a);
    outcome result;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        result.out += buffer;
    const int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class MakeRelease : public ::testing::Test {
  protected:
    void SetUp() override {
        const outcome made = make_release({"keygen", key_path().string()});
        ASSERT_EQ(made.exit_code, 0);
        public_key = made.out.substr(0, made.out.find('\n'));
        write_text_file(dir / "tolvane-1.1.run", "#!/bin/sh\nexit 0\n");
        fs::create_directories(dir / "meta");
    }

    fs::path key_path() const { return dir / "maker.pem"; }

    std::vector<std::string> sign_args() const {
        return {"sign",
                "--installer",
                (dir / "tolvane-1.1.run").string(),
                "--key",
                key_path().string(),
                "--build",
                "7",
                "--version",
                "1.1",
                "--link",
                "https://downloads.quarrow.example/tolvane-1.1.run",
                "--out",
                (dir / "meta").string()};
    }

    TempDir dir;
    std::string public_key;
};

TEST_F(MakeRelease, KeygenWritesAPrivateFileOnceAndPrintsThePublicKey) {
    std::vector<unsigned char> raw;
    EXPECT_TRUE(engine::decode_base64(public_key, engine::ed25519_key_size, raw)) << public_key;
    struct stat info {};
    ASSERT_EQ(stat(key_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(make_release({"pubkey", key_path().string()}).out, public_key + "\n");

    // A key is never overwritten: the one that signed the shipped updaters would be lost.
    const std::string before = read_text_file(key_path());
    EXPECT_NE(make_release({"keygen", key_path().string()}).exit_code, 0);
    EXPECT_EQ(read_text_file(key_path()), before);
    // Each key pair is new.
    const outcome other = make_release({"keygen", (dir / "other.pem").string()});
    EXPECT_EQ(other.exit_code, 0);
    EXPECT_NE(other.out.substr(0, 44), public_key);
}

TEST_F(MakeRelease, SignWritesAllThirteenFieldsThatTheUpdaterAccepts) {
    std::vector<std::string> args = sign_args();
    args.insert(args.end(), {"--date", "2026-12-01", "--description", "Tolvane 1.1 & \"more\" <soon>",
                             "--pad-file", "https://www.quarrow.example/pad.xml?a=1&b=2"});
    ASSERT_EQ(make_release(args).exit_code, 0);

    const std::string xml = read_text_file(dir / "meta" / "release_tolvane.xml");
    engine::config_file file;
    ASSERT_TRUE(file.load_xml(xml.data(), xml.size())) << xml;
    const std::optional<engine::ReleaseInfo> info = engine::read_release_info(&file.root());
    ASSERT_TRUE(info.has_value()) << xml;
    engine::file_digests digests;
    ASSERT_TRUE(engine::digest_file(engine::widen_path((dir / "tolvane-1.1.run").string()), digests));
    EXPECT_EQ(info->build, 7);
    EXPECT_EQ(info->version, L"1.1");
    EXPECT_EQ(info->date, L"2026-12-01");
    EXPECT_EQ(info->download_link, L"https://downloads.quarrow.example/tolvane-1.1.run");
    EXPECT_EQ(info->size, digests.size);
    EXPECT_EQ(info->filename, L"tolvane-1.1.run");
    EXPECT_EQ(info->signature, digests.md5_hex);
    EXPECT_EQ(info->pad_file, L"https://www.quarrow.example/pad.xml?a=1&b=2");
    EXPECT_EQ(info->description, L"Tolvane 1.1 & \"more\" <soon>");
    EXPECT_EQ(info->sha256, digests.sha256_hex);
    EXPECT_EQ(info->product, L"tolvane");
    ASSERT_TRUE(info->ed25519.has_value());
    ASSERT_TRUE(info->ed25519_v2.has_value());

    engine::release_fields release{info->download_link, info->size,    info->signature,
                                   info->filename,      info->build,   info->sha256,
                                   info->ed25519,       info->product, info->ed25519_v2};
    const engine::installer_facts facts{digests.md5_hex, digests.sha256_hex, digests.size};
    const std::string other = make_release({"keygen", (dir / "other.pem").string()}).out.substr(0, 44);
    using check = engine::installer_check;
    const struct {
        engine::release_requirements requirements;
        check expected;
    } cases[] = {
        {{public_key, L"tolvane", std::nullopt}, check::passed},
        {{public_key, L"tolvane", 6}, check::passed},
        {{public_key, L"tolvane", 7}, check::build_not_newer},
        {{public_key, L"quarrow-clock", std::nullopt}, check::wrong_product},
        {{other, L"tolvane", std::nullopt}, check::signature_wrong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(engine::narrow_path(c.requirements.product) + " " + c.requirements.update_key + " " +
                     std::to_string(c.requirements.installed_build.value_or(-1)));
        EXPECT_EQ(engine::check_installer(release, facts, c.requirements), c.expected);
    }

    // The first form, for updaters built before product and build were signed, verifies too.
    const std::optional<std::string> first_form =
        engine::first_form_release_message(digests.sha256_hex, digests.size, L"tolvane-1.1.run");
    ASSERT_TRUE(first_form.has_value());
    std::vector<unsigned char> key, signature;
    ASSERT_TRUE(engine::decode_base64(public_key, engine::ed25519_key_size, key));
    ASSERT_TRUE(engine::decode_base64(engine::narrow_path(*info->ed25519), engine::ed25519_signature_size,
                                      signature));
    EXPECT_TRUE(engine::verify_ed25519(key, *first_form, signature));
}

TEST_F(MakeRelease, SignsTheProductAndBuildItWasGiven) {
    std::vector<std::string> args = sign_args();
    args.insert(args.end(), {"--product", "quarrow-clock"});
    args[std::find(args.begin(), args.end(), "--build") - args.begin() + 1] = "12";
    ASSERT_EQ(make_release(args).exit_code, 0);
    EXPECT_FALSE(fs::exists(dir / "meta" / "release_tolvane.xml"));

    const std::string xml = read_text_file(dir / "meta" / "release_quarrow-clock.xml");
    engine::config_file file;
    ASSERT_TRUE(file.load_xml(xml.data(), xml.size())) << xml;
    const std::optional<engine::ReleaseInfo> info = engine::read_release_info(&file.root());
    ASSERT_TRUE(info.has_value()) << xml;
    EXPECT_EQ(info->product, L"quarrow-clock");
    EXPECT_EQ(info->build, 12);
    engine::file_digests digests;
    ASSERT_TRUE(engine::digest_file(engine::widen_path((dir / "tolvane-1.1.run").string()), digests));
    const engine::release_fields release{info->download_link, info->size,    info->signature,
                                         info->filename,      info->build,   info->sha256,
                                         info->ed25519,       info->product, info->ed25519_v2};
    const engine::installer_facts facts{digests.md5_hex, digests.sha256_hex, digests.size};
    EXPECT_EQ(engine::check_installer(release, facts, {public_key, L"quarrow-clock", 11}),
              engine::installer_check::passed);
    EXPECT_EQ(engine::check_installer(release, facts, {public_key, L"tolvane", 11}),
              engine::installer_check::wrong_product);
    EXPECT_EQ(engine::check_installer(release, facts, {public_key, L"quarrow-clock", 12}),
              engine::installer_check::build_not_newer);
}

TEST_F(MakeRelease, RefusesWhatWouldMakeAnUnusableDescriptionAndWritesNothing) {
    write_text_file(dir / "not-a-key.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    write_text_file(dir / "caf\xc3\xa9.run", "#!/bin/sh\nexit 0\n");
    const struct {
        const char* what;
        const char* option;
        std::string value; // empty: the option is left out
    } cases[] = {
        {"no link", "--link", ""},
        {"a link of another scheme", "--link", "ftp://downloads.quarrow.example/tolvane-1.1.run"},
        {"build 0", "--build", "0"},
        {"a build that is not a number", "--build", "7a"},
        {"a version with a line break", "--version", "1.1\n2"},
        {"a missing installer", "--installer", (dir / "missing.run").string()},
        {"an installer name that is not ASCII", "--installer", (dir / "caf\xc3\xa9.run").string()},
        {"a missing key", "--key", (dir / "missing.pem").string()},
        {"a file that holds no key", "--key", (dir / "not-a-key.pem").string()},
        {"a product that is a path", "--product", "../tolvane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args;
        const std::vector<std::string> base = sign_args();
        for (std::size_t i = 0; i < base.size(); ++i) {
            if (base[i] == c.option) {
                if (!c.value.empty())
                    args.insert(args.end(), {base[i], c.value});
                ++i;
                continue;
            }
            args.push_back(base[i]);
        }
        if (std::string(c.option) == "--product")
            args.insert(args.end(), {"--product", c.value});
        EXPECT_NE(make_release(args).exit_code, 0);
        EXPECT_TRUE(fs::is_empty(dir / "meta"));
    }
    EXPECT_EQ(make_release(sign_args()).exit_code, 0);
    EXPECT_TRUE(fs::exists(dir / "meta" / "release_tolvane.xml"));
}

} // namespace
