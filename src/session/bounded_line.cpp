#include "bounded_line.h"

#include <istream>
#include <limits>
#include <vector>

namespace kv512 {

TLineRead ReadBoundedLine(std::istream& in, std::string& line, std::size_t maxLength)
{
    line.clear();
    if (!in.good() || !in.rdbuf()) {
        in.setstate(std::ios::eofbit | std::ios::failbit);
        return TLineRead::End;
    }
    // getline() and ignore() look for the line break in the stream's buffer
    // a block at a time; a character at a time costs more than the rest of
    // a frame's handling.
    thread_local std::vector<char> space;
    if (space.size() < maxLength + 1)
        space.resize(maxLength + 1);
    in.getline(space.data(), std::streamsize(maxLength + 1));
    const auto got = std::size_t(in.gcount());  // the line break included, when there was one
    if (got == 0)
        return TLineRead::End;  // getline() has said so: eof and fail
    if (in.fail()) {
        // maxLength characters and no line break yet: the rest of the line
        // goes unread.
        in.clear();
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        return TLineRead::TooLong;
    }
    line.assign(space.data(), in.eof() ? got : got - 1);
    return TLineRead::Line;
}

}  // namespace kv512
