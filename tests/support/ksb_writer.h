// Writer of compiled script images (".KSB") for tests, from a few lines of
// description, one block per line:
//
//   set "count" "+1"
//   loop 2
//     print "A"
//   end
//   if get 4 "name" == "door"
//   move <1 2 3> 500
//   wait random 100 200
//   print flags=1 "B"
//
// A line is a block name (or a block ID number), an optional flags=N, then
// its members: "text" (string), c"text" (char), id"text" (identifier),
// a number (float), i:N (int), <x y z> (the vector marker and three floats),
// vec, get, random, tag (markers), > < == != (operators), and
// raw:<type>:<size>:<hex bytes> for a member written exactly as given (its
// size field need not match its bytes). Text after '#' is a comment; a text
// member's "\n" is a line feed. The format's own numbers are repeated here on
// purpose, so the writer does not lean on the reader it tests.
#pragma once

#include <cstdint>
#include <string>

namespace ksbw {

// The 8-byte header: "KSB", a NUL and the float 1.57.
std::string Header();
// Header plus the described blocks. A malformed description throws
// std::invalid_argument naming the line.
std::string Image(const std::string &description);
// The described blocks without the header.
std::string Blocks(const std::string &description);

// Little-endian pieces for hand-patched images.
std::string Int(int32_t v);
std::string Float(float v);

}  // namespace ksbw
