// The program's icon, compiled in: a copy of the program started from another folder has no
// data folder beside it.
#pragma once

#include <cstddef>
#include <vector>

namespace engine {

struct embedded_png {
    const unsigned char* bytes;
    std::size_t size;
};

// The icon at each of its sizes, smallest first.
std::vector<embedded_png> app_icon_images();

} // namespace engine
