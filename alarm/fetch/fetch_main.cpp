// tolvane-fetch: fetches one URL with the engine's loader and writes the body to standard output.
//
// Tolvane asks the maker's server once per start whether a newer release exists. Doing that in
// Tolvane itself would keep libcurl and its TLS, crypto and protocol libraries loaded all day in
// a program that sits in the tray, for one request; this program carries them instead and ends
// when the answer is in. Tolvane starts it from its own folder with an argument vector (never
// through a shell) and reads its output (update/update_check.cpp). The command line is in
// fetch/fetch_options.h.
#include "fetch/fetch_options.h"
#include "fetch/fetch_platform.h"

#include "release_version.h"

#include "engine/byte_text.h"
#include "engine/url_loader.h"

#include <cstdio>
#include <string>

namespace {

// One line on standard error: control characters, line breaks included, become spaces.
void report(const std::string& text) {
    std::string line = "tolvane-fetch: ";
    for (char c : text)
        line.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::string narrow(const std::wstring& wide) {
    std::string bytes;
    for (wchar_t c : wide)
        bytes.push_back(static_cast<unsigned long>(c) <= 0xFF ? static_cast<char>(c) : '?');
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    // Should Tolvane end without waiting for the answer, nobody is left to read it.
    end_with_parent_process();

    // The release this program belongs to, as Tolvane's About box and the package name it.
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("tolvane-fetch %s (build %d)\n", TOLVANE_VERSION, TOLVANE_BUILD_NUMBER);
        return 0;
    }

    std::string url;
    UpdateFetchBounds bounds;
    std::string error;
    if (!parse_fetch_program_arguments(argc, argv, url, bounds, error)) {
        report(error);
        return fetch_usage_exit_code;
    }

    engine::url_loader loader;
    static_cast<engine::transfer_bounds&>(loader) = bounds;
    // The loader reads each character as the byte of the same code, so the bytes pass unchanged.
    if (!loader.load(engine::widen_bytes(url))) {
        report(narrow(loader.error_text));
        return fetch_failed_exit_code;
    }
    if (!write_to_standard_output(loader.data, static_cast<std::size_t>(loader.size))) {
        report("cannot write the body to standard output");
        return fetch_failed_exit_code;
    }
    return 0;
}
