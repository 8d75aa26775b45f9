// Writing a whole buffer to a file descriptor: short writes are continued and
// interrupted ones repeated.
#pragma once

#include <string_view>

// False (errno set) when a write fails.
[[nodiscard]] bool WriteAll(int Fd, std::string_view Data);
