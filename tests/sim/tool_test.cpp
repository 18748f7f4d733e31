// velkor-sim from the outside: its commands, its output and its refusals.
#include "sim_test_support.h"

#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to each spawned tool, so it inherits VELKOR_SIM_DIR and the other variables the fixture
// sets.
extern char **environ;

namespace simtest {
namespace {

using namespace vksim;

struct ToolRun {
    // Stays -1 when the spawn fails or the tool ends other than by exiting, for example by a
    // signal.
    int code = -1;
    std::string out;
    std::string err;
};

ToolRun velkor_sim(const std::vector<std::string> &args) {
    // Output files are named by this process's id, so runs must not overlap. Each run truncates
    // them, reads them after the child exits, and deletes them.
    const std::string out =
        std::filesystem::temp_directory_path() / ("vksim-out-" + std::to_string(getpid()));
    const std::string err = out + ".err";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // argv[0] is the tool's own path, followed by the arguments as given.
    std::vector<char *> argv = {const_cast<char *>(VELKOR_SIM_TOOL)};
    for (const std::string &arg : args) {
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);
    ToolRun run;
    pid_t child = 0;
    int status = 0;
    if (posix_spawn(&child, VELKOR_SIM_TOOL, &files, nullptr, argv.data(), environ) == 0 &&
        waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.code = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&files);
    run.out = file_bytes(out);
    run.err = file_bytes(err);
    unlink(out.c_str());
    unlink(err.c_str());
    return run;
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Each test gets a fresh simulator directory from SimDirTest, which the tool finds through
// VELKOR_SIM_DIR.
class Tool : public SimDirTest {};

TEST_F(Tool, CreatesListsShowsMovesAndRemovesLocks) {
    ASSERT_EQ(
        velkor_sim({"new", "a", "--pid", "0x1234", "--link", "both", "--serial", std::string(32, 'a')}).code,
        0);
    ASSERT_EQ(velkor_sim({"new", "b", "--pid", "77", "--family", "1"}).code, 0);
    const ToolRun list = velkor_sim({"list"});
    EXPECT_EQ(list.code, 0);
    // Lock a was given no --family and lists family=3; b's pid of 77 is listed as 0x0000004D.
    EXPECT_EQ(list.out.substr(0, list.out.find('\n')),
              "a\tplugged\tboth\tpid=0x00001234\tfamily=3\tserial=" + std::string(32, 'a'));
    EXPECT_TRUE(contains(list.out, "b\tplugged\thid\tpid=0x0000004D\tfamily=1\t"));

    const ToolRun show = velkor_sim({"show", "a"});
    EXPECT_EQ(show.code, 0);
    EXPECT_TRUE(contains(show.out, R"("name":"a","plugged":true)"));
    EXPECT_TRUE(contains(show.out, R"("links":["usb","hid"])"));
    EXPECT_TRUE(contains(show.out, R"("login_value":"********")"));
    EXPECT_TRUE(contains(show.out, R"("interleaved":0)"));
    // These two values must never appear in show's output.
    for (const char *secret : {"27182818", "12345678"}) {
        EXPECT_FALSE(contains(show.out, secret)) << secret;
    }

    EXPECT_EQ(velkor_sim({"unplug", "a"}).code, 0);
    EXPECT_TRUE(contains(velkor_sim({"list"}).out, "a\tunplugged\t"));
    // Unplugging a lock that is already unplugged exits with 1 and a message, and leaves nothing
    // else changed.
    const ToolRun twice = velkor_sim({"unplug", "a"});
    EXPECT_EQ(twice.code, 1);
    EXPECT_TRUE(contains(twice.err, "lock a is not plugged in")) << twice.err;
    EXPECT_EQ(velkor_sim({"plug", "a"}).code, 0);
    EXPECT_TRUE(contains(velkor_sim({"show", "a"}).out, R"("plugged":true)"));

    EXPECT_EQ(velkor_sim({"rm", "b"}).code, 0);
    EXPECT_FALSE(contains(velkor_sim({"list"}).out, "b\t"));
    const ToolRun gone = velkor_sim({"rm", "b"});
    EXPECT_EQ(gone.code, 1);
    EXPECT_TRUE(contains(gone.err, "no lock named b")) << gone.err;
    EXPECT_EQ(velkor_sim({"new", "a", "--pid", "1"}).code, 1); // names are unique
}

TEST_F(Tool, SetsAPinAsAChangeWould) {
    ASSERT_EQ(velkor_sim({"new", "a", "--pid", "1"}).code, 0);
    // tries_left is lowered first so that the reset to retry_limit after setting a PIN can be
    // seen.
    edit("a", [](LockState &s) { s.pins.developer.tries_left = 3; });
    const std::string developer_pin = "111122223333444455556666";
    ASSERT_EQ(velkor_sim({"pin", "a", "developer", developer_pin}).code, 0);
    LockState state = state_of("a");
    EXPECT_EQ(state.pins.developer.value, developer_pin);
    EXPECT_EQ(state.pins.developer.tries_left, state.pins.developer.retry_limit);
    EXPECT_TRUE(state.pins.developer_changed);
    EXPECT_FALSE(contains(velkor_sim({"show", "a"}).out, developer_pin));

    ASSERT_EQ(velkor_sim({"pin", "a", "user", "87654321"}).code, 0);
    // Setting the developer PIN back to its factory value clears developer_changed again.
    ASSERT_EQ(velkor_sim({"pin", "a", "developer", factory_pins().developer.value}).code, 0);
    state = state_of("a");
    EXPECT_EQ(state.pins.user.value, "87654321");
    EXPECT_FALSE(state.pins.developer_changed);

    const struct {
        std::vector<std::string> args;
        int code;
        const char *message;
    } refused[] = {
        {{"pin", "a", "user", "1234567"}, 2, "a user PIN has 8 characters"},
        {{"pin", "a", "developer", "12345678"}, 2, "a developer PIN has 24 characters"},
        {{"pin", "a", "admin", "12345678"}, 2, "the PIN is user or developer"},
        {{"pin", "nobody", "user", "12345678"}, 1, "no lock named nobody"},
    };
    // Malformed arguments exit with 2 and a missing lock with 1. The user PIN set above must
    // survive every refused run.
    for (const auto &c : refused) {
        const ToolRun run = velkor_sim(c.args);
        EXPECT_EQ(run.code, c.code) << c.message;
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    }
    EXPECT_EQ(state_of("a").pins.user.value, "87654321");
}

TEST_F(Tool, BadArgumentsAreRefusedClearly) {
    ASSERT_EQ(velkor_sim({"new", "x", "--pid", "1", "--link", "usb"}).code, 0);
    struct Case {
        std::vector<std::string> args;
        int code;
        const char *message;
    };
    // Usage errors exit with 2, while requests that parse but cannot be carried out on the
    // directory or lock exit with 1; lock x has only a USB link, which the corrupt and hid cases
    // rely on.
    const Case cases[] = {
        {{}, 2, "Usage: velkor-sim"},
        {{"frobnicate"}, 2, "unknown command \"frobnicate\""},
        {{"new", "y"}, 2, "new needs --pid"},
        {{"new", "y", "--pid", "-1"}, 2, "--pid must be a number"},
        {{"new", "y", "--pid", "0x100000000"}, 2, "--pid must be a number"},
        {{"new", "y", "--pid", "1", "--family", "4"}, 2, "--family must be a number from 0 to 3"},
        {{"new", "y", "--pid", "1", "--link", "serial"}, 2, "--link takes hid, usb or both"},
        {{"new", "y", "--pid", "1", "--serial", "0011"}, 2, "--serial takes 32 hex digits"},
        {{"new", "y", "--pid", "1", "--colour", "red"}, 2, "unknown option --colour"},
        {{"new", "../y", "--pid", "1"}, 1, "invalid lock name"},
        {{"new", "y/z", "--pid", "1"}, 1, "invalid lock name"},
        {{"show"}, 2, "missing arguments"},
        {{"show", "x", "y"}, 2, "unexpected argument \"y\""},
        {{"fault", "x", "status", "0x10000"}, 2, "WORD must be a number from 0 to 65535"},
        {{"fault", "x", "drop", "0"}, 2, "N must be a number from 1"},
        {{"fault", "x", "latency"}, 2, "missing arguments"},
        {{"fault", "x", "melt"}, 2, "unknown fault \"melt\""},
        {{"fault", "x", "corrupt"}, 1, "has no HID link"},
        {{"exchange", "x", "0d00zz"}, 2, "not a frame in hex"},
        {{"exchange", "x", "--link", "hid", "0400000001"}, 1, "has no hid link"},
        {{"transcript", "nobody"}, 1, "no lock named nobody"},
    };
    for (const Case &c : cases) {
        const ToolRun run = velkor_sim(c.args);
        EXPECT_EQ(run.code, c.code) << c.message;
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    }
    // An empty VELKOR_SIM_DIR turns simulated locks off, so the tool has no directory to use;
    // TearDown unsets the variable afterwards.
    setenv("VELKOR_SIM_DIR", "", 1); // simulated locks turned off
    const ToolRun no_dir = velkor_sim({"list"});
    EXPECT_EQ(no_dir.code, 2);
    EXPECT_TRUE(contains(no_dir.err, "no simulator directory")) << no_dir.err;
}

TEST_F(Tool, NewMakesTheDefaultDirectoryWithItsParents) {
    // The data home sits under the test's own directory, so everything made here is removed by
    // TearDown.
    const std::string data_home = dir().root() + "/data";
    const std::string kept_data_home = getenv("XDG_DATA_HOME");
    unsetenv("VELKOR_SIM_DIR");
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    const ToolRun made = velkor_sim({"new", "a", "--pid", "1"});
    // XDG_DATA_HOME is restored before any assertion, so a failure cannot leave it pointing into
    // the removed directory.
    setenv("XDG_DATA_HOME", kept_data_home.c_str(), 1);
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(data_home + "/velkor/sim/a.vklock"));
    for (const std::string &made_dir : {data_home, data_home + "/velkor", data_home + "/velkor/sim"}) {
        struct stat st {};
        ASSERT_EQ(stat(made_dir.c_str(), &st), 0) << made_dir;
        // Each directory the tool made, parents included, must have mode 0700 and no other
        // permission bits.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << made_dir;
    }
}

TEST_F(Tool, ExchangesFramesAndRecordsThemMasked) {
    for (const char *link : {"usb", "hid"}) {
        SCOPED_TRACE(link);
        const std::string name = std::string("x") + link;
        ASSERT_EQ(velkor_sim({"new", name, "--pid", "0x00C0FFEE", "--link", link}).code, 0);
        // An injected status of 0x0091 shows up in the first reply as 04 00 00 00 91 00: a 4-byte
        // body with no payload.
        ASSERT_EQ(velkor_sim({"fault", name, "status", "0x0091", "1"}).code, 0);
        const Bytes pin = {'1', '2', '3', '4', '5', '6', '7', '8'};
        const Bytes verify =
            execute_request(kZeroKey, "entry.qxx", parameter_block("root", command_record(0x21, 1, pin)));
        const ToolRun run = velkor_sim(
            {"exchange", name, to_hex(info_request(65)), to_hex(info_request(65)), to_hex(verify)});
        ASSERT_EQ(run.code, 0) << run.err;

        std::vector<Bytes> replies;
        // The tool prints one reply per line in hex; every line must decode.
        for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
            replies.emplace_back();
            ASSERT_TRUE(from_hex(run.out.substr(at, end - at), replies.back()));
        }
        ASSERT_EQ(replies.size(), 3u);
        EXPECT_EQ(replies[0], Bytes({0x04, 0x00, 0x00, 0x00, 0x91, 0x00}));
        // The info reply ends with the pid little-endian, so 0x00C0FFEE is read as ee ff c0 00.
        EXPECT_EQ(to_hex(replies[1]).substr(replies[1].size() * 2 - 8), "eeffc000");
        Reply reply;
        ASSERT_TRUE(open_reply(kZeroKey, replies[2], reply));
        EXPECT_EQ(program_reply(reply.payload).record_status, 0xA006); // not the user PIN

        const ToolRun transcript = velkor_sim({"transcript", name});
        const std::string link_key = std::string(R"("link":")") + link + "\"";
        // The transcript names the injected fault on the reply it changed.
        EXPECT_TRUE(
            contains(transcript.out,
                     R"({"seq":1,)" + link_key +
                         R"(,"class":"0x01","code":"0x41","enc":false,"status":"0x0091","fault":"status"})"));
        // The execute payload is recorded only as 16 asterisks, two for each of the 8 data bytes,
        // and the PIN's hex must not appear anywhere.
        EXPECT_TRUE(contains(
            transcript.out,
            R"({"seq":3,)" + link_key +
                R"(,"class":"0x37","code":"0x00","enc":true,"status":"0x0000","opcode":"0x21","flag":"0x01","data_length":8,"payload":"****************"})"))
            << transcript.out;
        EXPECT_FALSE(contains(transcript.out, to_hex(pin)));

        ASSERT_EQ(velkor_sim({"unplug", name}).code, 0); // the transcript stays with the lock
        ASSERT_EQ(velkor_sim({"plug", name}).code, 0);
        // --clear prints the transcript and then empties it, so the next read is empty.
        EXPECT_EQ(velkor_sim({"transcript", name, "--clear"}).out, transcript.out);
        EXPECT_EQ(velkor_sim({"transcript", name}).out, "");
    }
}

TEST_F(Tool, JsonIsValidWhateverTheLockHolds) {
    ASSERT_EQ(velkor_sim({"new", "j", "--pid", "9", "--capacity", "1048576"}).code, 0);
    edit("j", [](LockState &s) {
        // A file name with bytes that are not valid UTF-8 must still give valid JSON; show reports
        // it as name_hex.
        s.fs.files.push_back(LockFileEntry{"caf\xE9\xFF", kDataFile, 2, 0, Bytes(3, 1)});
    });
    ASSERT_EQ(velkor_sim({"transcript", "j", "--limit", "8192"}).code, 0);
    // A transcript limit of 8192 is accepted, and 100 is refused as a usage error.
    EXPECT_EQ(velkor_sim({"transcript", "j", "--limit", "100"}).code, 2)
        << "below the least a transcript keeps";

    const ToolRun show = velkor_sim({"show", "j"});
    ASSERT_EQ(show.code, 0);
    const nlohmann::json shown =
        nlohmann::json::parse(show.out); // throws on text that is not JSON or not UTF-8
    EXPECT_EQ(shown["filesystem"]["capacity"], 1048576);
    EXPECT_EQ(shown["filesystem"]["files"][0]["name_hex"], "636166e9ff");
    EXPECT_EQ(shown["transcript_limit"], 8192);

    const ToolRun list = velkor_sim({"list", "--json"});
    ASSERT_EQ(list.code, 0);
    const nlohmann::json listed = nlohmann::json::parse(list.out);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["name"], "j");
    // In the JSON list the pid is a hex string of 8 digits, not a number.
    EXPECT_EQ(listed[0]["pid"], "0x00000009");
    EXPECT_EQ(listed[0]["damaged"], false);
}

TEST_F(Tool, ExchangeReportsALockThatDoesNotAnswer) {
    ASSERT_EQ(velkor_sim({"new", "quiet", "--pid", "1", "--link", "hid"}).code, 0);
    // With one drop fault set, the first exchange exits with 1 after its retries, and a later
    // exchange gets an answer again.
    ASSERT_EQ(velkor_sim({"fault", "quiet", "drop", "1"}).code, 0);
    const ToolRun run = velkor_sim({"exchange", "quiet", to_hex(info_request(65))});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(contains(run.err, "no good reply after repeated tries")) << run.err;
    EXPECT_EQ(velkor_sim({"exchange", "quiet", to_hex(info_request(65))}).code, 0);
}

} // namespace
} // namespace simtest
