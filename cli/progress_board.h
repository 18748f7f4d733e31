#ifndef VELKOR_CLI_PROGRESS_BOARD_H
#define VELKOR_CLI_PROGRESS_BOARD_H

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

// One line per lock on the terminal (stderr), each rewritten in place as its lock moves on. Quiet
// when stderr is not a terminal, so scripts and logs get only the result.
class ProgressBoard {
public:
    explicit ProgressBoard(const std::vector<std::string> &lines);
    ~ProgressBoard();
    ProgressBoard(const ProgressBoard &) = delete;
    ProgressBoard &operator=(const ProgressBoard &) = delete;

    // Safe from any thread.
    void set(size_t line, const std::string &text);

private:
    void draw(size_t line);

    std::mutex mutex_;
    std::vector<std::string> lines_;
    bool shown_;
    size_t width_ = 80;
};

#endif
