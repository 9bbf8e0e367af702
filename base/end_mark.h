// The end mark: the byte 26 (Ctrl-Z) ends a text file for reading, as on
// the program's home system; what follows it is not part of the text.
// doc/formats.md says where each file may hold one.
#pragma once

namespace veskar {

constexpr char kEndMark = 26;

}  // namespace veskar
