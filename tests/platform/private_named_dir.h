// Each test keeps its named objects in a directory of its own.
#ifndef VELKOR_TESTS_PLATFORM_PRIVATE_NAMED_DIR_H
#define VELKOR_TESTS_PLATFORM_PRIVATE_NAMED_DIR_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class PrivateNamedDir : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the six X characters in place and creates the directory, so each test
        // gets a unique root; if it fails, the assertion ends SetUp early.
        char pattern[] = "/tmp/velkor-named-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        // Only the path of the named directory is exported; SetUp does not create the directory
        // itself.
        directory_ = root_ / "named";
        ::setenv("VELKOR_NAMED_DIR", directory_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VELKOR_NAMED_DIR");
        std::filesystem::remove_all(root_);
    }

    std::filesystem::path root_;
    std::filesystem::path directory_;
};

#endif
