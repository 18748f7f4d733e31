#include "sim_transcript.h"

namespace vksim {

std::string transcript_line(const TranscriptEntry &) {
    return std::string();
}
bool append_transcript(const std::string &, const std::string &, uint32_t &, uint32_t) {
    return true;
}

} // namespace vksim
