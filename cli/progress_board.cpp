#include "progress_board.h"

#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

ProgressBoard::ProgressBoard(const std::vector<std::string> &lines)
    : lines_(lines), shown_(::isatty(STDERR_FILENO) != 0) {
    if (!shown_) {
        return;
    }
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) {
        width_ = size.ws_col;
    }
    // Room for the lines first, then each is drawn in its place.
    for (size_t line = 0; line < lines_.size(); ++line) {
        std::fputc('\n', stderr);
    }
    for (size_t line = 0; line < lines_.size(); ++line) {
        draw(line);
    }
}

ProgressBoard::~ProgressBoard() {
    if (shown_) {
        std::fflush(stderr);
    }
}

void ProgressBoard::set(size_t line, const std::string &text) {
    const std::lock_guard<std::mutex> guard(mutex_);
    if (line >= lines_.size() || !shown_) {
        return;
    }
    lines_[line] = text;
    draw(line);
}

void ProgressBoard::draw(size_t line) {
    // The cursor rests below the last line; a line longer than the terminal would wrap and throw
    // the counting off, so it is cut.
    const size_t up = lines_.size() - line;
    const std::string text = lines_[line].substr(0, width_ - 1);
    std::fprintf(stderr, "\x1b[%zuA\r\x1b[2K%s\x1b[%zuB\r", up, text.c_str(), up);
    std::fflush(stderr);
}
