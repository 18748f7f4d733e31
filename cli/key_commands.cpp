// encrypt, decrypt, sign, verify, hmac: the lock computes with one of its key files.
#include "commands.h"
#include "failure.h"
#include "text_formats.h"

#include <openssl/evp.h>

#include <memory>

namespace {

// The IV for AES CBC is one 16-byte block. ivBytes refuses any other length, so --iv needs exactly
// 32 hexadecimal digits.
constexpr size_t kIvBytes = 16;
// Room for any RSA block, signature or HMAC the lock gives.
constexpr uint32_t kRsaOutputCapacity = 512;
constexpr uint32_t kSignatureCapacity = 2048;
constexpr uint32_t kHmacCapacity = 512;

// Every subcommand here binds its options to the fields of one shared KeyOptions. Only the
// subcommand that was run has its fields filled, and the rest keep their defaults. signature is
// read only by verify, hash only by sign and verify, and cbc, iv, rsa and noPadding only by
// encrypt and decrypt.
struct KeyOptions {
    std::string key;
    bool cbc = false;
    std::string iv;
    bool rsa = false;
    bool noPadding = false;
    std::string hash;
    std::string signature;
    std::string input;
    std::string output;
};

std::vector<uint8_t> ivBytes(const KeyOptions &options) {
    // parseHex gives no value for text it cannot read as hex. That case and any length other than
    // 16 bytes end in the same usage failure; for example, 30 digits give 15 bytes and are
    // refused.
    const std::optional<std::vector<uint8_t>> iv = parseHex(options.iv);
    if (!iv || iv->size() != kIvBytes) {
        throw Failure::usage("CBC needs a 16-byte IV: --iv takes 32 hexadecimal digits");
    }
    return *iv;
}

void cipherCommand(Context &context, const KeyOptions &options, bool encrypt) {
    const char *name = encrypt ? "encrypt" : "decrypt";
    // This check comes before the input is read. The parser already lets --iv come only with
    // --cbc, so together the two checks mean both or neither.
    if (options.cbc && options.iv.empty()) {
        throw Failure::usage("--cbc needs --iv HEX");
    }
    // An empty IV stands for ECB or RSA. It is passed to the lock only when cbc is set.
    const std::vector<uint8_t> iv = options.cbc ? ivBytes(options) : std::vector<uint8_t>();
    const std::vector<uint8_t> input = readInput(options.input);
    const auto inputLength = static_cast<uint32_t>(input.size());
    // RSA output gets the fixed capacity. AES output is sized like the input, with at least one
    // byte, so an empty input still gets a one-byte buffer.
    std::vector<uint8_t> output(options.rsa ? kRsaOutputCapacity : std::max<size_t>(input.size(), 1));
    withLock(context, PinNeed::user, [&](uint32_t handle, const st_vk_lock_desc &) {
        // length goes in as the buffer's capacity and comes back as the length the lock reports.
        auto length = static_cast<uint32_t>(output.size());
        uint32_t status = 0;
        if (options.rsa) {
            // Without --no-padding, RSA uses PKCS #1 padding. Each direction's lock functions have
            // the same signature, so encrypt only picks which one is called.
            const uint8_t padding = options.noPadding ? VK_PADDING_NONE : VK_PADDING_PKCS1;
            status = (encrypt ? vk_rsa_encrypt : vk_rsa_decrypt)(
                handle, options.key.c_str(), padding, input.data(), inputLength, output.data(), &length);
        } else {
            // ECB takes no IV, so a null pointer is passed for it.
            const uint8_t mode = options.cbc ? VK_MODE_CBC : VK_MODE_ECB;
            status = (encrypt ? vk_sym_encrypt : vk_sym_decrypt)(
                handle, options.key.c_str(), mode, options.cbc ? iv.data() : nullptr, input.data(),
                inputLength, output.data(), &length);
        }
        check(status, name);
        // Never more than the buffer, whatever length came back.
        output.resize(std::min<size_t>(length, output.size()));
    });
    context.out.bytes(output, options.output, {{"operation", name}, {"key", options.key}});
}

// Any name besides md5 and sha1 maps to SHA-256. addHashOption lets only sha1, sha256 and md5
// through. hashAlgorithm must map the same names to the same hashes, so that a digest made here is
// the one the lock would compute itself.
uint8_t hashSelector(const std::string &hash) {
    if (hash == "md5") {
        return VK_HASH_MD5;
    }
    return hash == "sha1" ? VK_HASH_SHA1 : VK_HASH_SHA256;
}

const EVP_MD *hashAlgorithm(const std::string &hash) {
    if (hash == "md5") {
        return EVP_md5();
    }
    return hash == "sha1" ? EVP_sha1() : EVP_sha256();
}

// What the lock is given to sign or verify: the data with the hash to apply, or, beyond what the
// lock takes at once, the data's digest made here.
struct SignedInput {
    std::vector<uint8_t> bytes;
    uint8_t hash;
};

// The lock signs, or verifies a signature of, at most lockLimit bytes as they are: longer data is
// hashed here and the digest sent instead, which gives the same signature.
SignedInput signedInput(std::vector<uint8_t> data, const std::string &hash, size_t lockLimit) {
    // Data exactly at the limit still goes to the lock as it is. Only longer data is hashed here.
    if (data.size() <= lockLimit) {
        return {std::move(data), hashSelector(hash)};
    }
    // EVP_MAX_MD_SIZE fits any digest. The buffer is then cut to the length EVP_Digest reports: 32
    // bytes for sha256, 20 for sha1, 16 for md5.
    std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, hashAlgorithm(hash), nullptr) != 1) {
        throw Failure::usage("cannot hash the input");
    }
    digest.resize(length);
    return {std::move(digest), VK_HASH_PREHASHED};
}

void signCommand(Context &context, const KeyOptions &options) {
    // sign and verify each pass their own limit, VK_MAX_SIGN_DATA or VK_MAX_VERIFY_MESSAGE, which
    // decides whether the data is hashed here first.
    const SignedInput input = signedInput(readInput(options.input), options.hash, VK_MAX_SIGN_DATA);
    std::vector<uint8_t> signature(kSignatureCapacity);
    withLock(context, PinNeed::user, [&](uint32_t handle, const st_vk_lock_desc &) {
        auto length = static_cast<uint32_t>(signature.size());
        check(vk_sign(handle, options.key.c_str(), input.hash, input.bytes.data(),
                      static_cast<uint32_t>(input.bytes.size()), signature.data(), &length),
              "sign");
        // The lock's reported length can only shorten the buffer, never grow it.
        signature.resize(std::min<size_t>(length, signature.size()));
    });
    context.out.bytes(signature, options.output,
                      {{"operation", "sign"}, {"key", options.key}, {"hash", options.hash}});
}

void verifyCommand(Context &context, const KeyOptions &options) {
    const SignedInput input = signedInput(readInput(options.input), options.hash, VK_MAX_VERIFY_MESSAGE);
    // The signature is read whole from its file and passed with whatever length the file has.
    const std::vector<uint8_t> signature = readInput(options.signature);
    withLock(context, PinNeed::user, [&](uint32_t handle, const st_vk_lock_desc &) {
        const uint32_t status = vk_verify(handle, options.key.c_str(), input.hash, input.bytes.data(),
                                          static_cast<uint32_t>(input.bytes.size()), signature.data(),
                                          static_cast<uint32_t>(signature.size()));
        // The lock answers a signature it does not accept with this status, whose own text is
        // about something else.
        if (status == VK_ERROR_REQ_IDENTIFY) {
            // The refusal carries "verified": false, the same field that success reports as true.
            throw Failure::refused(status, "verify", "the signature does not verify", {{"verified", false}});
        }
        check(status, "verify");
    });
    context.out.report(
        {{"operation", "verify"}, {"key", options.key}, {"hash", options.hash}, {"verified", true}},
        "signature verified" + onLock(context) + "\n");
}

void hmacCommand(Context &context, const KeyOptions &options) {
    const std::vector<uint8_t> input = readInput(options.input);
    // HMAC takes no --hash option, so only the key file decides the algorithm. The buffer starts
    // at the fixed capacity and is cut to the reported length.
    std::vector<uint8_t> mac(kHmacCapacity);
    withLock(context, PinNeed::user, [&](uint32_t handle, const st_vk_lock_desc &) {
        auto length = static_cast<uint32_t>(mac.size());
        check(vk_hmac(handle, options.key.c_str(), input.data(), static_cast<uint32_t>(input.size()),
                      mac.data(), &length),
              "hmac");
        mac.resize(std::min<size_t>(length, mac.size()));
    });
    context.out.bytes(mac, options.output, {{"operation", "hmac"}, {"key", options.key}});
}

// Every key command takes the key file name as a required positional argument, plus -i. Each
// caller adds -o itself because the help text differs, and verify has no -o.
CLI::App *addKeyCommand(CLI::App &app, const char *name, const char *description, KeyOptions &options) {
    CLI::App *command = app.add_subcommand(name, description);
    command->add_option("key", options.key, "Key file on the lock")->type_name("KEY")->required();
    command->add_option("-i,--input", options.input, "Read the data from this file instead of stdin")
        ->type_name("FILE");
    return command;
}

void addHashOption(CLI::App *command, KeyOptions &options) {
    // IsMember refuses any other word at parse time, so the hash mappings below only ever see
    // these three names.
    command->add_option("--hash", options.hash, "sha1, sha256 or md5")
        ->type_name("HASH")
        ->required()
        ->check(CLI::IsMember({"sha1", "sha256", "md5"}));
}

} // namespace

void addKeyCommands(CLI::App &app, CommandTable &table) {
    // One KeyOptions serves all five subcommands. CLI11 writes into its fields while parsing, and
    // each handler lambda holds the shared_ptr, so the options stay alive after this function
    // returns.
    auto options = std::make_shared<KeyOptions>();
    // encrypt and decrypt get identical options. Only the direction passed to cipherCommand
    // differs.
    for (const bool encrypt : {true, false}) {
        CLI::App *command =
            addKeyCommand(app, encrypt ? "encrypt" : "decrypt",
                          encrypt ? "Encrypt with a key file: AES (ECB, or CBC with --iv) or RSA"
                                  : "Decrypt with a key file: AES (ECB, or CBC with --iv) or RSA",
                          *options);
        CLI::Option *cbc = command->add_flag("--cbc", options->cbc, "AES in CBC mode (else ECB); needs --iv");
        // needs(cbc) makes the parser reject --iv given without --cbc.
        command->add_option("--iv", options->iv, "The 16-byte IV as 32 hexadecimal digits")
            ->type_name("HEX")
            ->needs(cbc);
        CLI::Option *rsa =
            command->add_flag("--rsa", options->rsa, "RSA (PKCS #1 v1.5 padding unless --no-padding)");
        // RSA and CBC cannot be combined, and --no-padding is accepted only together with --rsa.
        rsa->excludes(cbc);
        command->add_flag("--no-padding", options->noPadding, "RSA without padding")->needs(rsa);
        command->add_option("-o,--output", options->output, "Write to this file instead of stdout")
            ->type_name("FILE");
        table.add(command,
                  [options, encrypt](Context &context) { cipherCommand(context, *options, encrypt); });
    }

    CLI::App *sign = addKeyCommand(app, "sign", "Sign with a private key file", *options);
    addHashOption(sign, *options);
    sign->add_option("-o,--output", options->output, "Write the signature to this file instead of stdout")
        ->type_name("FILE");
    table.add(sign, [options](Context &context) { signCommand(context, *options); });

    CLI::App *verify = addKeyCommand(app, "verify", "Verify a signature with a key file", *options);
    addHashOption(verify, *options);
    verify->add_option("--signature", options->signature, "File with the signature")
        ->type_name("FILE")
        ->required();
    table.add(verify, [options](Context &context) { verifyCommand(context, *options); });

    CLI::App *hmac = addKeyCommand(app, "hmac", "HMAC with an HMAC key file", *options);
    hmac->add_option("-o,--output", options->output, "Write the HMAC to this file instead of stdout")
        ->type_name("FILE");
    table.add(hmac, [options](Context &context) { hmacCommand(context, *options); });
}
