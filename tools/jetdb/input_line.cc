#include "tools/jetdb/input_line.h"

namespace jetdb {

LineRead readBoundedLine(std::istream& input, std::string& line, size_t limit) {
    line.clear();
    std::streambuf* buffer = input.rdbuf();
    bool any = false;
    while (true) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            input.setstate(std::ios::eofbit);
            return any ? LineRead::Line : LineRead::End;
        }
        any = true;
        if (c == '\n') return LineRead::Line;
        if (line.size() == limit) return LineRead::TooLong;
        line.push_back(static_cast<char>(c));
    }
}

std::string lineTooLong() {
    return "the line is longer than " + std::to_string(kMaxInputLineBytes >> 20) +
           " MiB, the longest an import takes";
}

}  // namespace jetdb
