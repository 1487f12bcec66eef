// make_release: the maker's publishing step for signed updates.
//
//     make_release keygen PRIVATE.pem
//         Makes a new Ed25519 key pair, writes the private key to PRIVATE.pem (a new file, mode
//         0600) and prints the public key for -DQUARROW_UPDATE_KEY=...
//     make_release pubkey PRIVATE.pem
//         Prints that public key again.
//     make_release sign --installer FILE --key PRIVATE.pem --build N --version V --link URL
//                       [--product tolvane] [--out DIR] [--date YYYY-MM-DD]
//                       [--description TEXT] [--pad-file URL]
//         Writes DIR/release_<product>.xml with all thirteen fields: the installer's size, file
//         name, MD5 and SHA-256 digests, the product, and two signatures: "ed25519_v2" over
//         product, build, digest, size and name, which the updater checks, and "ed25519" in the
//         first form for updaters built before that.
#include "md5.h"
#include "paths.h"
#include "release_signature.h"
#include "release_signing.h"

#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

const char usage[] =
    "usage: make_release keygen PRIVATE.pem\n"
    "       make_release pubkey PRIVATE.pem\n"
    "       make_release sign --installer FILE --key PRIVATE.pem --build N --version V --link URL\n"
    "                         [--product tolvane] [--out DIR] [--date YYYY-MM-DD]\n"
    "                         [--description TEXT] [--pad-file URL]\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "make_release: %s\n", message.c_str());
    return 1;
}

std::string narrow(const std::wstring& text) {
    return engine::narrow_path(text);
}

std::wstring widen(const std::string& text) {
    return engine::widen_path(text);
}

bool is_decimal(const std::string& text) {
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// XML turns line breaks and tabs in an attribute into blanks, so a value holding one would not
// be read back as written.
bool has_control_character(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

std::string today_utc() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

int keygen(const std::string& path) {
    std::optional<engine::signing_key> key = engine::signing_key::generate();
    if (!key)
        return fail("cannot generate a key");
    std::string error;
    if (!key->save(path, error))
        return fail(error);
    std::printf("%s\n", key->public_base64().c_str());
    return 0;
}

int pubkey(const std::string& path) {
    std::string error;
    const std::optional<engine::signing_key> key = engine::signing_key::load(path, error);
    if (!key)
        return fail(error);
    std::printf("%s\n", key->public_base64().c_str());
    return 0;
}

int sign(const std::map<std::string, std::string>& options) {
    auto option = [&](const char* name, const std::string& fallback = {}) {
        const auto found = options.find(name);
        return found == options.end() ? fallback : found->second;
    };
    for (const char* required : {"--installer", "--key", "--build", "--version", "--link"}) {
        if (!options.contains(required))
            return fail(std::string("sign needs ") + required + "\n" + usage);
    }
    const std::string installer = option("--installer");
    const std::string product = option("--product", "tolvane");
    engine::release_description release;
    release.build = option("--build");
    release.version = option("--version");
    release.date = option("--date", today_utc());
    release.download_link = option("--link");
    release.pad_file = option("--pad-file");
    release.description = option("--description", "Tolvane " + release.version);

    if (!is_decimal(release.build) || std::stol(release.build) == 0)
        return fail("--build must be a whole number above 0 (Tolvane offers only such a build)");
    if (release.download_link.rfind("http://", 0) != 0 && release.download_link.rfind("https://", 0) != 0)
        return fail("--link must be an http:// or https:// address: the updater takes no other");
    for (const std::string* text :
         std::initializer_list<const std::string*>{&release.version, &release.date, &release.download_link,
                                                   &release.pad_file, &release.description, &product}) {
        if (has_control_character(*text))
            return fail("values must not contain line breaks or other control characters");
    }
    const std::string description_name = "release_" + product + ".xml";
    if (product.empty() || !engine::is_plain_file_name(widen(description_name)))
        return fail("--product must be a plain name, not '" + product + "'");

    std::string error;
    const std::optional<engine::signing_key> key = engine::signing_key::load(option("--key"), error);
    if (!key)
        return fail(error);

    const std::wstring filename = widen(std::filesystem::path(installer).filename().string());
    if (!engine::is_plain_file_name(filename))
        return fail("the installer's name cannot be a file name in the updater's folder");
    engine::file_digests digests;
    if (!engine::digest_file(widen(installer), digests))
        return fail(installer + ": cannot be read");
    // Both programs read "size" as a 32-bit number.
    if (digests.size > INT_MAX)
        return fail(installer + ": larger than a release description can declare (2 GiB)");
    const std::optional<std::string> message = engine::signed_release_message(
        {widen(product), std::stol(release.build), digests.sha256_hex, digests.size, filename});
    const std::optional<std::string> first_form =
        engine::first_form_release_message(digests.sha256_hex, digests.size, filename);
    if (!message || !first_form)
        return fail("the installer's name and the product must be printable ASCII to be signed");
    release.ed25519_v2 = key->sign_base64(*message);
    release.ed25519 = key->sign_base64(*first_form);
    // A signature that this very check refuses would only be found out by the users.
    std::vector<unsigned char> public_key, signature, first_signature;
    if (release.ed25519_v2.empty() || release.ed25519.empty() ||
        !engine::decode_base64(key->public_base64(), engine::ed25519_key_size, public_key) ||
        !engine::decode_base64(release.ed25519_v2, engine::ed25519_signature_size, signature) ||
        !engine::decode_base64(release.ed25519, engine::ed25519_signature_size, first_signature) ||
        !engine::verify_ed25519(public_key, *message, signature) ||
        !engine::verify_ed25519(public_key, *first_form, first_signature))
        return fail("the signature could not be made");
    release.product = product;
    release.size = std::to_string(digests.size);
    release.filename = narrow(filename);
    release.signature = narrow(digests.md5_hex);
    release.sha256 = narrow(digests.sha256_hex);

    // Written whole, then renamed in, so the server never serves half a description.
    const std::filesystem::path folder = option("--out", ".");
    const std::filesystem::path target = folder / description_name;
    const std::filesystem::path temp = folder / ("." + description_name + ".new");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << engine::release_description_xml(release);
        out.close();
        if (!out)
            return fail(temp.string() + ": cannot write");
    }
    std::error_code renamed;
    std::filesystem::rename(temp, target, renamed);
    if (renamed) {
        std::filesystem::remove(temp, renamed);
        return fail(target.string() + ": cannot write");
    }
    std::printf("%s\nsigned with the key whose public half is %s\n", target.string().c_str(),
                key->public_base64().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "keygen")
        return keygen(args[1]);
    if (args.size() == 2 && args[0] == "pubkey")
        return pubkey(args[1]);
    if (!args.empty() && args[0] == "sign") {
        std::map<std::string, std::string> options;
        for (std::size_t i = 1; i < args.size(); i += 2) {
            static const char* const known[] = {"--installer",   "--key",     "--build", "--version",
                                                "--link",        "--product", "--out",   "--date",
                                                "--description", "--pad-file"};
            bool is_known = false;
            for (const char* name : known)
                is_known = is_known || args[i] == name;
            if (!is_known || i + 1 >= args.size())
                return fail("unknown or incomplete option '" + args[i] + "'\n" + usage);
            options[args[i]] = args[i + 1];
        }
        return sign(options);
    }
    std::fputs(usage, stderr);
    return 2;
}
