// What a click on a link in the release notes does. Pure: the panel applies the answer.
#pragma once

#include <string>

namespace engine {

enum class link_action {
    ignore, // not a web address: the panel never navigates by itself
    update, // a release description: download and install what it names
    browse, // any other web page: the user's browser
};

// The extension of a link target: the text after its last ".", upper-cased, with blanks
// trimmed from both ends of the target first; empty when there is no ".".
std::wstring link_extension(const std::wstring& target);

link_action classify_link(const std::wstring& target);

// The address to fetch or open for a followed link: the target trimmed of blanks like its
// extension. HTTP clients refuse an address that ends in a blank, so the untrimmed target would
// turn a link the rule accepts into a failed update.
std::wstring link_address(const std::wstring& target);

} // namespace engine
