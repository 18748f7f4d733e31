#ifndef VELKOR_STATUS_TEXTS_H
#define VELKOR_STATUS_TEXTS_H

#include <cstdint>
#include <shared_mutex>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
}

// Status-code texts from errorcode.xml, for one language chosen at load.
// The program uses the process-wide instance(); tests may keep their own.
// Look-ups may run while another thread reloads.
class StatusTexts {
public:
    StatusTexts() = default;
    StatusTexts(const StatusTexts &) = delete;
    StatusTexts &operator=(const StatusTexts &) = delete;

    // Created on first use and kept until the process exits.
    static StatusTexts &instance();

    // Replaces the table with the texts of `language` ("zh-cn", "english") from
    // the file. 0 on success; -1 for a null or empty argument or a file that is
    // missing, too large or not XML, and then the table is left empty.
    int loadStatusTexts(const char *path, const char *language);

    // UTF-8 text of the first record with this name (or code); "Unkown" when
    // there is none or it has no text in the loaded language.
    std::string errorTextByName(const char *name) const;
    std::string errorTextByCode(uint64_t code) const;

private:
    struct Record {
        uint64_t code;
        std::string name;
        std::string text; // in the loaded language, empty when the file has none
    };

    static std::vector<Record> recordsOf(const tinyxml2::XMLDocument &document, const char *language);
    template <typename Matches> std::string firstText(Matches matches) const;

    mutable std::shared_mutex mutex_;
    std::vector<Record> records_;
};

#endif
