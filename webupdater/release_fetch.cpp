// Fetching for the updater. Interim: plain libcurl until the engine's HTTP loader and release
// description reader are available, then this file uses them.
#include "release_fetch.h"

#include "paths.h"

#include "engine/config_tree.h"

#include <curl/curl.h>

namespace engine {

namespace {

size_t keep(char* bytes, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(bytes, size * count);
    return size * count;
}

bool fetch(const std::wstring& url, std::string& body) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return false;
    const std::string address = narrow_path(url);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    return ok;
}

} // namespace

release_fetch fetch_release_description(const std::wstring& url, release_fields& release) {
    std::string body;
    if (!fetch(url, body))
        return release_fetch::not_fetched;
    config_file file;
    if (!file.load_xml(body.data(), body.size()))
        return release_fetch::unusable;
    const config_element* node = file.root().get_child_by_name(L"release", 0);
    if (node == nullptr)
        return release_fetch::unusable;
    for (const wchar_t* field : {L"build", L"version", L"date", L"download_link", L"size", L"filename",
                                 L"signature", L"pad_file", L"description"}) {
        const config_element* child = node->get_child_by_name(field, 0);
        if (child == nullptr || !child->has_property(L"value"))
            return release_fetch::unusable;
    }
    auto value = [&](const wchar_t* field) {
        return node->get_child_by_name(field, 0)->get_property(L"value");
    };
    release.download_link = value(L"download_link")->as_string();
    release.size = value(L"size")->as_int();
    release.signature = value(L"signature")->as_string();
    release.filename = value(L"filename")->as_string();
    return release_fetch::ok;
}

bool fetch_page_text(const std::wstring& url, std::wstring& text) {
    std::string body;
    if (!fetch(url, body))
        return false;
    text.clear();
    for (char c : body) {
        if (c == '\0')
            break;
        text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return true;
}

} // namespace engine
