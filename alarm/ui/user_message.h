// The words of a message box, as the logic decides them; the window layer shows them with
// the helpers of message_boxes_wx.h.
#pragma once

#include <string>

struct UserMessage {
    std::wstring caption;
    std::wstring text;
};
